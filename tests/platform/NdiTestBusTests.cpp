// The in-process NDI bus: a source's standing picture, read on every capture when nothing was
// published, and the start-up switch that installs the bus with its test-pattern source.
#include "platform/sdk/ndi/NdiTestBus.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vxndi;

namespace
{
NdiVideoFrame Solid(int w, int h, uint8_t b, uint8_t g, uint8_t r)
{
    NdiVideoFrame f;
    f.width = w;
    f.height = h;
    f.rowBytes = w * 4;
    for (int i = 0; i < w * h; ++i) f.bgra.insert(f.bgra.end(), {b, g, r, 255});
    return f;
}
}  // namespace

TEST(NdiTestBus, StandingPictureIsReadOnEveryCaptureAfterThePublishedOnes)
{
    NdiTestBus bus;
    bus.AddSource("HOST (Cam)");
    std::unique_ptr<NdiReceiver> receiver = bus.CreateReceiver();
    std::vector<NdiSource> sources = bus.CreateFinder(true, "", "")->CurrentSources();
    ASSERT_EQ(sources.size(), 1u);
    receiver->Connect(&sources[0]);
    NdiVideoFrame got;
    EXPECT_EQ(receiver->CaptureVideo(got), NdiCapture::None);  // nothing yet

    bus.SetStandingVideo("HOST (Cam)", Solid(4, 2, 10, 20, 30));
    bus.PublishVideo("HOST (Cam)", Solid(2, 2, 1, 2, 3));
    ASSERT_EQ(receiver->CaptureVideo(got), NdiCapture::Video);
    EXPECT_EQ(got.width, 2);  // the published frame first
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(receiver->CaptureVideo(got), NdiCapture::Video);
        EXPECT_EQ(got.width, 4);
        EXPECT_EQ(got.bgra[0], 10);
        EXPECT_EQ(got.bgra[2], 30);
    }
    // A stopped stream hands out nothing, its standing picture neither.
    bus.SetStreaming("HOST (Cam)", false);
    EXPECT_EQ(receiver->CaptureVideo(got), NdiCapture::None);
    EXPECT_EQ(receiver->ConnectionCount(), 0);
}

TEST(NdiTestBus, TestPatternIsFourBarsAtItsSize)
{
    const NdiVideoFrame f = NdiTestPatternFrame();
    ASSERT_EQ(f.width, kNdiTestPatternWidth);
    ASSERT_EQ(f.height, kNdiTestPatternHeight);
    ASSERT_EQ(f.bgra.size(), size_t(f.rowBytes) * size_t(f.height));
    const uint8_t bars[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};  // BGR
    for (int bar = 0; bar < 4; ++bar)
        for (int x : {bar * f.width / 4, (bar + 1) * f.width / 4 - 1})
            for (int y : {0, f.height - 1})
            {
                const uint8_t* px = &f.bgra[size_t(y) * size_t(f.rowBytes) + size_t(x) * 4];
                EXPECT_EQ(px[0], bars[bar][0]) << x << ", " << y;
                EXPECT_EQ(px[1], bars[bar][1]) << x << ", " << y;
                EXPECT_EQ(px[2], bars[bar][2]) << x << ", " << y;
                EXPECT_EQ(px[3], 255);
            }
}

// The switch, read from this process's environment.
TEST(NdiLibraryChoice, EnvironmentSwitchInstallsTheTestBusWithItsSource)
{
    SetNdiLibrary(nullptr);
    unsetenv(kNdiVariable);
    EXPECT_EQ(SelectNdiLibraryFromEnvironment(), "NDI: NDI not available");
    EXPECT_FALSE(GetNdiLibrary().Available());
    setenv(kNdiVariable, "bus", 1);
    EXPECT_EQ(SelectNdiLibraryFromEnvironment(), "NDI: NDI not available; VOREXA_NDI value \"bus\" not known");
    EXPECT_FALSE(GetNdiLibrary().Available());

    setenv(kNdiVariable, "testbus", 1);
    EXPECT_EQ(SelectNdiLibraryFromEnvironment(), "NDI: in-process test bus (\"VOREXA (Test Pattern)\")");
    NdiLibrary& library = GetNdiLibrary();
    ASSERT_TRUE(library.Available());
    std::unique_ptr<NdiFinder> finder = library.CreateFinder(true, "", "");
    ASSERT_TRUE(finder);
    std::vector<NdiSource> sources = finder->CurrentSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].name, kNdiTestPatternSource);
    std::unique_ptr<NdiReceiver> receiver = library.CreateReceiver();
    receiver->Connect(&sources[0]);
    EXPECT_EQ(receiver->ConnectionCount(), 1);
    NdiVideoFrame got;
    for (int i = 0; i < 2; ++i)
    {
        ASSERT_EQ(receiver->CaptureVideo(got), NdiCapture::Video);
        EXPECT_EQ(got.bgra, NdiTestPatternFrame().bgra);
    }
    // Chosen again (a second start-up in one process): the same bus, still one source.
    SelectNdiLibraryFromEnvironment();
    EXPECT_EQ(&GetNdiLibrary(), &library);
    EXPECT_EQ(GetNdiLibrary().CreateFinder(true, "", "")->CurrentSources().size(), 1u);
    unsetenv(kNdiVariable);
    SetNdiLibrary(nullptr);
}

// A sender on the bus: its name is its own while it lives, a frame is read only at the next
// call (so what the caller's memory holds then is what receivers get), and the bus's own
// source of the sender shows the picture in BGRA.
TEST(NdiTestBusSenders, ANameIsTakenWhileItsSenderLivesAndFramesAreReadAtTheNextCall)
{
    vxndi::NdiTestBus bus;
    auto first = bus.CreateSender(vxndi::NdiSendSettings{"Main", "stage", false, true});
    ASSERT_TRUE(first);
    EXPECT_FALSE(bus.CreateSender(vxndi::NdiSendSettings{"Main", "", false, true}));
    EXPECT_FALSE(bus.CreateSender(vxndi::NdiSendSettings{"", "", false, true}));
    EXPECT_EQ(bus.SenderSettings("Main").groups, "stage");

    std::vector<uint8_t> pixels = {10, 20, 30, 255, 40, 50, 60, 255};  // 2 x 1 RGBA
    vxndi::NdiVideoFrameV2 frame;
    frame.xres = 2;
    frame.yres = 1;
    frame.fourCC = vxndi::kNdiFourCC_RGBA;
    frame.lineStride = 8;
    frame.data = pixels.data();
    first->SendVideoAsync(&frame);
    EXPECT_EQ(bus.DeliveredFrames("Main"), 0);  // still NDI's to read
    pixels[0] = 99;                              // rewritten before the next call
    first->SendVideoAsync(nullptr);              // the flush: the frame is read now
    ASSERT_EQ(bus.DeliveredFrames("Main"), 1);
    EXPECT_EQ(bus.LastDelivered("Main").pixels[0], 99);
    EXPECT_EQ(bus.SendCalls("Main"), 1);

    // A frame whose rows do not fit its stride is not read at all.
    frame.lineStride = 4;
    first->SendVideoAsync(&frame);
    first->SendVideoAsync(nullptr);
    EXPECT_EQ(bus.DeliveredFrames("Main"), 1);

    // Receivers of the bus find the sender as "VOREXA (Main)" in its group.
    auto finder = bus.CreateFinder(true, "stage", "");
    const std::vector<vxndi::NdiSource> sources = finder->CurrentSources();
    ASSERT_EQ(sources.size(), 1u);
    EXPECT_EQ(sources[0].name, "VOREXA (Main)");
    auto receiver = bus.CreateReceiver();
    receiver->Connect(&sources[0]);
    vxndi::NdiVideoFrame seen;
    ASSERT_EQ(receiver->CaptureVideo(seen), vxndi::NdiCapture::Video);
    EXPECT_EQ(seen.bgra[0], 30);  // blue first
    EXPECT_EQ(seen.bgra[2], 99);

    first.reset();
    EXPECT_FALSE(bus.HasSender("Main"));
    EXPECT_TRUE(bus.CreateSender(vxndi::NdiSendSettings{"Main", "", false, true}));
}
