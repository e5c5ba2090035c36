// The Blackmagic receiver over the test card library in a real headless GL context: frames in
// each of the four pixel formats, made by ffmpeg, reach the device's texture with the colours
// ffmpeg decodes them to; the card's format detection switches the input mid-stream; signal
// loss, unsupported formats and bad frames; the source scan; and the device's settings JSON.
#include "devices/cameras/CameraDeviceWorld.h"
#include "devices/tracking/InspectorPanelText.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "devices/video/blackmagic/BlackmagicReceiverDeviceNode.h"
#include "devices/video/blackmagic/DeckLinkFrameConversion.h"
#include "platform/sdk/decklink/DeckLinkTestApi.h"
#include "render/RenderTestKit.h"
#include "support/TestFolders.h"
#include "support/TestMedia.h"

#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <fstream>
#include <iterator>

namespace
{
using namespace vxdecklink;
namespace fs = std::filesystem;

uint32_t Code(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class BlackmagicReceiverTest : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        RegisterDeviceMaker(DeviceType_BlackmagicReceiver, &MakeDevice<BlackmagicReceiverDeviceNode>);
        GetDeviceSourceScanners().blackmagicCards = ListDeckLinkCards;
    }
    void TearDown() override
    {
        CameraDeviceWorld::TearDown();
        GetDeviceSourceScanners().blackmagicCards = nullptr;
        api.reset();
    }
    DeckLinkTestApi& Api()
    {
        if (!api) api = std::make_unique<DeckLinkTestApi>();
        return *api;
    }
    // A device on the test card, format detection on, switched on.
    BlackmagicReceiverDeviceNode* AddReceiver(bool autoFormat = true)
    {
        auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
        if (!d) return nullptr;
        d->Controller().AutoFormat = autoFormat;
        OfferAndSelect(*d, DeviceFamily_Blackmagic, kTestCardName);
        Switch(*d, true);
        return d;
    }
    // Frames until the device shows a frame of the card's present signal.
    bool ShowsSignal(BlackmagicReceiverDeviceNode& d, int width, int height, uint32_t format)
    {
        const int sentBefore = Api().Recorded().signalFramesSent.load();
        return FramesUntil([&] {
            NodeTextureRef t = d.GetTexture();
            return Api().Recorded().signalFramesSent.load() >= sentBefore + 3 && t && t->GetWidth() == width &&
                   t->GetHeight() == height && d.Controller().CurrentPixelFormat().code == format;
        });
    }
    std::unique_ptr<DeckLinkTestApi> api;
    vxtest::LogCapture log;
};

struct FormatCase
{
    const char* label;
    uint32_t format;
    const char* mode;
    int width;
    int height;
    // ffmpeg's arguments that turn the test pattern into a clip of this format, and that
    // decode the clip to RGB.
    const char* encode;
    const char* decode;
    int extraRowBytes;  // padding the test adds to each row past the card's own layout
};

// Makes the frame bytes and ffmpeg's RGB of them; false when ffmpeg fails.
bool MakeFrame(const FormatCase& c, const fs::path& folder, std::vector<uint8_t>& bytes, std::vector<uint8_t>& rgb)
{
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    const fs::path clip = folder / (std::string(c.label) + ".mov");
    std::vector<std::string> encode = {"-f", "lavfi", "-i", "testsrc2=s=" + size + ":d=1", "-frames:v", "1"};
    for (const std::string& arg : {std::string("-vf"), std::string(c.encode)}) encode.push_back(arg);
    const bool rawCodec = c.format == PixelFormat_8BitYUV || c.format == PixelFormat_8BitARGB;
    encode.insert(encode.end(), {"-c:v", rawCodec ? "rawvideo" : (c.format == PixelFormat_10BitRGB ? "r210" : "v210"),
                                 clip.string()});
    const fs::path raw = folder / (std::string(c.label) + ".raw");
    const fs::path ref = folder / (std::string(c.label) + ".rgb");
    if (!vxtest::RunFfmpeg(encode)) return false;
    if (!vxtest::RunFfmpeg({"-i", clip.string(), "-c:v", "copy", "-f", "rawvideo", raw.string()})) return false;
    if (!vxtest::RunFfmpeg({"-i", clip.string(), "-vf", c.decode, "-f", "rawvideo", ref.string()})) return false;
    bytes = ReadBytes(raw);
    rgb = ReadBytes(ref);
    return rgb.size() == size_t(c.width) * size_t(c.height) * 3;
}

// The pixel formats through the card and the device, against ffmpeg's decode of the same
// bytes (its chroma taken per pair of pixels, as the card's 4:2:2 carries it). 720-wide 10-bit RGB rows are padded to 768 pixels, 1280-wide 10-bit YUV rows to 1296;
// the ARGB frame carries 64 bytes of padding per row. SD pictures take BT.601, HD BT.709.
TEST_F(BlackmagicReceiverTest, EachPixelFormatShowsWhatFfmpegDecodes)
{
    const FormatCase cases[] = {
        {"uyvy", PixelFormat_8BitYUV, "ntsc", 720, 486, "scale=out_color_matrix=bt601:out_range=tv,format=uyvy422",
         "scale=in_color_matrix=bt601:in_range=tv:flags=neighbor+accurate_rnd+bitexact+full_chroma_int,format=rgb24", 0},
        {"uyvyhd", PixelFormat_8BitYUV, "hp50", 1280, 720, "scale=out_color_matrix=bt709:out_range=tv,format=uyvy422",
         "scale=in_color_matrix=bt709:in_range=tv:flags=neighbor+accurate_rnd+bitexact+full_chroma_int,format=rgb24", 0},
        {"v210", PixelFormat_10BitYUV, "hp50", 1280, 720, "scale=out_color_matrix=bt709:out_range=tv,format=yuv422p10le",
         "scale=in_color_matrix=bt709:in_range=tv:flags=neighbor+accurate_rnd+bitexact+full_chroma_int,format=rgb24", 0},
        {"v210sd", PixelFormat_10BitYUV, "ntsc", 720, 486, "scale=out_color_matrix=bt601:out_range=tv,format=yuv422p10le",
         "scale=in_color_matrix=bt601:in_range=tv:flags=neighbor+accurate_rnd+bitexact+full_chroma_int,format=rgb24", 0},
        {"r210", PixelFormat_10BitRGB, "ntsc", 720, 486, "format=rgb48le", "scale=flags=accurate_rnd+bitexact,format=rgb24", 0},
        {"argb", PixelFormat_8BitARGB, "ntsc", 720, 486, "format=argb", "format=rgb24", 64},
    };
    vxtest::TempFolder folder;
    DeckLinkTestApi& card = Api();
    BlackmagicReceiverDeviceNode* d = AddReceiver();
    ASSERT_NE(d, nullptr);
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes, expected;
        ASSERT_TRUE(MakeFrame(c, folder.Path(), bytes, expected));
        TestSignal signal;
        signal.displayMode = Code(c.mode);
        signal.pixelFormat = c.format;
        signal.width = c.width;
        signal.height = c.height;
        const int cardRow = DefaultRowBytes(c.format, c.width);
        ASSERT_EQ(bytes.size(), size_t(cardRow) * size_t(c.height));
        signal.rowBytes = cardRow + c.extraRowBytes;
        signal.bytes.assign(size_t(signal.rowBytes) * size_t(c.height), 0xEE);
        for (int y = 0; y < c.height; ++y)
            std::copy_n(&bytes[size_t(y) * size_t(cardRow)], cardRow, &signal.bytes[size_t(y) * size_t(signal.rowBytes)]);
        card.SetSignal(signal);
        ASSERT_TRUE(ShowsSignal(*d, c.width, c.height, c.format)) << log.Text();
        EXPECT_EQ(card.Recorded().enabledFormat.load(), c.format);

        const cameratest::Pixels p = cameratest::ReadBack(*d->GetTexture());
        int worst = 0, worstX = 0, worstY = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                for (int ch = 0; ch < 3; ++ch)
                {
                    const int diff = std::abs(int(p.At(x, y)[size_t(ch)]) -
                                              int(expected[(size_t(y) * size_t(c.width) + size_t(x)) * 3 + size_t(ch)]));
                    if (diff > worst) worst = diff, worstX = x, worstY = y;
                }
        EXPECT_LE(worst, 2) << "at " << worstX << "," << worstY;
        EXPECT_EQ(p.At(c.width / 2, c.height / 2)[3], 255);
    }
}

// The card's format detection: a signal that changes mode, size and format mid-stream is
// taken up without the main thread; a 12-bit signal is refused and the input keeps its mode.
TEST_F(BlackmagicReceiverTest, AFormatChangeMidStreamIsTakenUpAndA12BitSignalIsRefused)
{
    DeckLinkTestApi& card = Api();
    BlackmagicReceiverDeviceNode* d = AddReceiver();
    ASSERT_NE(d, nullptr);
    // The default signal: HD720p50, 8-bit YUV, red left and green right under a white bar.
    ASSERT_TRUE(ShowsSignal(*d, 1280, 720, PixelFormat_8BitYUV)) << log.Text();
    EXPECT_EQ(card.Recorded().enabledMode.load(), FourCC("hp50"));
    EXPECT_EQ(card.Recorded().enabledFlags.load(), uint32_t(VideoInput_EnableFormatDetection));
    cameratest::Pixels p = cameratest::ReadBack(*d->GetTexture());
    for (auto [x, y, r, g, b] : {std::array<int, 5>{640, 20, 255, 255, 255}, {100, 400, 255, 0, 0}, {1200, 700, 0, 255, 0}})
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(p.At(x, y)[size_t(ch)], (std::array<int, 3>{r, g, b})[size_t(ch)], 2) << x;

    // Now a PAL signal in 10-bit RGB, 48 x 16 pixels, its left column blue, the rest a grey
    // of 512 / 1023.
    TestSignal rgb;
    rgb.displayMode = FourCC("pal ");
    rgb.pixelFormat = PixelFormat_10BitRGB;
    rgb.width = 48;
    rgb.height = 16;
    rgb.bytes.assign(size_t(DefaultRowBytes(PixelFormat_10BitRGB, 48)) * 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 48; ++x)
        {
            const uint32_t word = x == 0 ? 1023u : (512u << 20 | 512u << 10 | 512u);
            uint8_t* o = &rgb.bytes[size_t(y) * 256 + size_t(x) * 4];
            o[0] = uint8_t(word >> 24), o[1] = uint8_t(word >> 16), o[2] = uint8_t(word >> 8), o[3] = uint8_t(word);
        }
    const int changes = card.Recorded().formatChanges.load();
    card.SetSignal(rgb);
    ASSERT_TRUE(ShowsSignal(*d, 48, 16, PixelFormat_10BitRGB)) << log.Text();
    EXPECT_EQ(card.Recorded().formatChanges.load(), changes + 1);
    EXPECT_EQ(card.Recorded().enabledMode.load(), FourCC("pal "));
    EXPECT_EQ(d->Controller().CurrentPixelFormat().name, "10 bit RGB (4:4:4)");
    p = cameratest::ReadBack(*d->GetTexture());
    EXPECT_EQ(p.At(0, 5), (cameratest::Rgba8{0, 0, 255, 255}));
    EXPECT_NEAR(p.At(30, 5)[0], 128, 1);

    // A 12-bit signal: the detection's report is answered with an invalid argument, the input
    // stays as it was and its frames say no input source; the picture stays.
    TestSignal deep = rgb;
    deep.displayMode = FourCC("Hp25");
    deep.detectedFlags = Detected_RGB444 | Detected_12BitDepth;
    const int enables = card.Recorded().enables.load();
    card.SetSignal(deep);
    ASSERT_TRUE(FramesUntil([&] { return card.Recorded().formatChanges.load() == changes + 2; }));
    EXPECT_EQ(card.Recorded().lastFormatChangeResult.load(), int32_t(Callback_InvalidArgument));
    EXPECT_EQ(card.Recorded().enables.load(), enables);
    EXPECT_EQ(card.Recorded().enabledMode.load(), FourCC("pal "));
    ASSERT_TRUE(FramesUntil([&] { return d->Controller().InputDevice()->noInputSource.load(); }));
    ASSERT_TRUE(d->GetTexture());
    EXPECT_EQ(d->GetTexture()->GetWidth(), 48);
    EXPECT_TRUE(d->Running.Value());
}

// A project that asks for autodetection on a card without it starts in its chosen mode.
TEST_F(BlackmagicReceiverTest, AutodetectionIsAskedOnlyOfACardThatOffersIt)
{
    DeckLinkTestApi& card = Api();
    card.noFormatDetection = true;
    BlackmagicReceiverDeviceNode* d = AddReceiver(true);
    ASSERT_NE(d, nullptr);
    for (const DeckLinkFormatEntry& mode : DeckLinkDisplayModeTable())
        if (mode.name == "HD720p50") d->Controller().SelectDisplayMode(mode);
    ASSERT_TRUE(ShowsSignal(*d, 1280, 720, PixelFormat_8BitYUV)) << log.Text();
    EXPECT_EQ(card.Recorded().enabledFlags.load(), uint32_t(VideoInput_Default));
    EXPECT_EQ(card.Recorded().formatChanges.load(), 0);
    EXPECT_TRUE(d->Controller().AutoFormat);
    EXPECT_FALSE(d->Controller().SupportsFormatDetection);
}

// The signal goes and comes back: its first frame restarts the streams and is not shown.
TEST_F(BlackmagicReceiverTest, AReturningSignalRestartsTheStreamsOnce)
{
    DeckLinkTestApi& card = Api();
    BlackmagicReceiverDeviceNode* d = AddReceiver();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(ShowsSignal(*d, 1280, 720, PixelFormat_8BitYUV)) << log.Text();
    const int flushes = card.Recorded().flushes.load();
    EXPECT_GE(flushes, 1);
    card.RemoveSignal();
    ASSERT_TRUE(FramesUntil([&] { return !d->Controller().InputDevice()->hadSignal.load(); }));
    EXPECT_TRUE(d->Controller().InputDevice()->noInputSource.load());
    card.SetSignal(DefaultTestSignal());
    ASSERT_TRUE(ShowsSignal(*d, 1280, 720, PixelFormat_8BitYUV));
    EXPECT_EQ(card.Recorded().flushes.load(), flushes + 1);
    EXPECT_FALSE(d->Controller().InputDevice()->noInputSource.load());
}

// Frames the device cannot use: a format it does not unpack stops the capture with its line;
// rows that do not fit their row bytes are dropped with theirs and the capture goes on.
TEST_F(BlackmagicReceiverTest, FramesItCannotUseAreDroppedOrStopTheCapture)
{
    DeckLinkTestApi& card = Api();
    TestSignal narrow = DefaultTestSignal();
    narrow.rowBytes = 1280;  // half of what a row of 1280 pixels needs in 8-bit YUV
    card.SetSignal(narrow);
    BlackmagicReceiverDeviceNode* d = AddReceiver();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(FramesUntil([&] { return log.Contains("Error occurred while reading video data. Maybe pixel format is incorrect."); }))
        << log.Text();
    EXPECT_TRUE(d->Running.Value());
    EXPECT_TRUE(d->Capturing());

    // A driver that delivers a format it was not asked for: 8-bit BGRA, which is not unpacked.
    TestSignal bgra;
    bgra.displayMode = FourCC("hp50");
    bgra.pixelFormat = PixelFormat_8BitBGRA;
    bgra.width = 16;
    bgra.height = 8;
    card.SetSignal(bgra);
    d->Controller().InputDevice()->input->EnableVideoInput(FourCC("hp50"), PixelFormat_8BitBGRA, 0);
    ASSERT_TRUE(FramesUntil([&] { return !d->Running.Value(); })) << log.Text();
    EXPECT_TRUE(log.Contains("Unsupported video data format received. Stopping video capture..."));
    EXPECT_FALSE(d->Capturing());
    EXPECT_FALSE(d->GetTexture());
    EXPECT_FALSE(card.Recorded().streaming.load());
    EXPECT_FALSE(card.Recorded().callbackSet.load());
}

// Starts that cannot happen say why and switch Running off after one refresh, and leave the
// card's input as they found it: no callback on it and the input not enabled.
TEST_F(BlackmagicReceiverTest, AStartThatFailsSaysWhyAndSwitchesRunningOff)
{
    struct Case
    {
        const char* label;
        bool selectSource;
        bool failEnable;
        bool failStart;
        bool noCapture;
        const char* line;
    } cases[] = {
        {"no source", false, false, false, false, "Failed to initialise device: Source not selected/found"},
        {"input refuses", true, true, false, false, "Failed to initialise device: Capture failed"},
        {"streams refuse", true, false, true, false, "Failed to initialise device: Capture failed"},
        {"card cannot capture", true, false, false, true, "Failed to initialise device: Capture failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        DeckLinkTestApi& card = Api();
        card.failEnable = c.failEnable;
        card.failStart = c.failStart;
        card.noCapture = c.noCapture;
        controller->sources.Refresh(DeviceFamily_Blackmagic);
        log.Reset();
        auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
        ASSERT_NE(d, nullptr);
        if (c.selectSource) OfferAndSelect(*d, DeviceFamily_Blackmagic, kTestCardName);
        Switch(*d, true);
        Frame();  // the wish is taken
        Frame();  // the start fails
        EXPECT_FALSE(d->Running.Value());
        EXPECT_FALSE(d->Capturing());
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        EXPECT_FALSE(card.Recorded().callbackSet.load());
        EXPECT_FALSE(card.Recorded().inputEnabled.load());
        EXPECT_FALSE(card.Recorded().streaming.load());
        Frame();
        EXPECT_FALSE(d->Capturing());
        controller->Clear();
        api.reset();
    }
}

// Ticked while the card layer has not been reached: the device keeps its tick and tries the
// start again without a word, never with an error line. Where the driver cannot be had the
// family stays off, and so does the device; before the first scan, the scan that reaches the
// cards lets the next refresh start the capture.
TEST_F(BlackmagicReceiverTest, ATickBeforeTheCardsAreReachedWaitsQuietly)
{
    const auto tickAndWait = [&](BlackmagicReceiverDeviceNode& d) {
        log.Reset();
        Switch(d, true);
        for (int i = 0; i < 8; ++i) Frame();
        EXPECT_TRUE(d.Running.Value());
        EXPECT_FALSE(d.Capturing());
        EXPECT_FALSE(d.GetTexture());
        // Not even tried: nothing is enabled and nothing fails.
        EXPECT_FALSE(log.Contains("Enabling")) << log.Text();
        EXPECT_FALSE(log.Contains("Failed to initialise device")) << log.Text();
    };
    {
        SCOPED_TRACE("no driver");
        controller->sources.Refresh(DeviceFamily_Blackmagic);
        ASSERT_EQ(controller->sources.blackmagicState, 2);
        auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
        ASSERT_NE(d, nullptr);
        // Chosen in a project saved on the show machine, where the card was listed.
        OfferAndSelect(*d, DeviceFamily_Blackmagic, kTestCardName);
        tickAndWait(*d);
        controller->Clear();
    }
    {
        SCOPED_TRACE("before the first scan");
        Api();
        controller->sources.blackmagicState = -1;  // a program just started, with the driver
        auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
        ASSERT_NE(d, nullptr);
        d->Controller().AutoFormat = true;
        OfferAndSelect(*d, DeviceFamily_Blackmagic, kTestCardName);
        controller->sources.blackmagicState = -1;  // the device's own scan not come back yet
        tickAndWait(*d);
        controller->sources.Refresh(DeviceFamily_Blackmagic);
        ASSERT_EQ(controller->sources.blackmagicState, 0);
        ASSERT_TRUE(FramesUntil([&] { return d->Capturing(); }));
        EXPECT_TRUE(d->Running.Value());
        EXPECT_TRUE(ShowsSignal(*d, 1280, 720, PixelFormat_8BitYUV)) << log.Text();
        EXPECT_FALSE(log.Contains("Failed to initialise device")) << log.Text();
    }
}

// Without a card library no card is listed and the family stays off without error lines; a
// library whose iterator fails says so at each scan; the test card is listed by name.
TEST_F(BlackmagicReceiverTest, TheScanListsTheCardsOrStaysOff)
{
    {
        DeviceSourceList sources;
        sources.Refresh(DeviceFamily_Blackmagic);
        EXPECT_EQ(sources.blackmagicState, 2);
        EXPECT_TRUE(sources.GetFamilyList(DeviceFamily_Blackmagic)->empty());
        EXPECT_FALSE(log.Contains("failed"));
    }
    {
        DeckLinkTestApi two(2);
        DeviceSourceList sources;
        sources.Refresh(DeviceFamily_Blackmagic);
        EXPECT_EQ(sources.blackmagicState, 0);
        const std::vector<DeviceSource>& list = *sources.GetFamilyList(DeviceFamily_Blackmagic);
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0].Name, kTestCardName);
        EXPECT_EQ(list[1].Name, std::string(kTestCardName) + " 2");
        EXPECT_TRUE(log.Contains("2 BLACKMAGIC sources found ..."));
    }
    {
        DeckLinkTestApi failing;
        failing.failIterator = true;
        DeviceSourceList sources;
        log.Reset();
        sources.Refresh(DeviceFamily_Blackmagic);
        sources.Refresh(DeviceFamily_Blackmagic);
        EXPECT_EQ(sources.blackmagicState, 2);
        const std::string text = log.Text();
        const std::string line = "Initialization of the DeckLink driver failed - no device iterator";
        ASSERT_NE(text.find(line), std::string::npos) << text;
        EXPECT_NE(text.find(line), text.rfind(line));  // once per request
    }
}

// The identification card replaces the capture at its own resolution, whether or not a capture
// runs, and the capture's picture comes back when it is switched off.
TEST_F(BlackmagicReceiverTest, TheIdentificationCardReplacesThePicture)
{
    Api();
    BlackmagicReceiverDeviceNode* d = AddReceiver();
    ASSERT_NE(d, nullptr);
    d->EnableIDOverride.Set(true);
    d->Update(nullptr);
    ASSERT_TRUE(d->GetTexture());
    EXPECT_EQ(d->GetTexture()->GetWidth(), 960);
    EXPECT_EQ(d->GetTexture()->GetHeight(), 540);
    // The capture runs behind the card.
    ASSERT_TRUE(FramesUntil([&] { return d->IsRunning(); })) << log.Text();
    EXPECT_EQ(d->GetTexture()->GetWidth(), 960);
    d->OverrideRes.Set(glm::ivec2(320, 200));
    d->Update(nullptr);
    EXPECT_EQ(d->GetTexture()->GetWidth(), 320);
    d->EnableIDOverride.Set(false);
    d->Update(nullptr);
    ASSERT_TRUE(d->GetTexture());
    EXPECT_EQ(d->GetTexture()->GetWidth(), 1280);
}

// The card is drawn at the override size in the device colours (magenta letters on dark
// magenta in a magenta frame), once; a rename as the panel commits it, and its undo and redo,
// draw it again on the next frame.
TEST_F(BlackmagicReceiverTest, TheCardIsDrawnOnceAndAgainAfterARenameAndItsUndo)
{
    Api();
    auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
    ASSERT_NE(d, nullptr);
    d->EnableIDOverride.Set(true);
    d->OverrideRes.Set(glm::ivec2(320, 180));
    d->Update(nullptr);
    using Rgba = std::array<int, 4>;
    const Rgba full{255, 0, 255, 255}, dark{128, 0, 128, 255}, green{0, 255, 0, 255};
    auto corner = [&] {
        NodeTextureRef t = d->GetTexture();
        EXPECT_TRUE(t);
        if (!t) return Rgba{};
        EXPECT_EQ(glm::ivec2(t->GetWidth(), t->GetHeight()), glm::ivec2(320, 180));
        const vxtest::Pixels8 px = vxtest::ReadTexture8(t->GetId(), t->GetWidth(), t->GetHeight());
        // The frame is 180 / 32 = 5 pixels; the card inside it at half the colour.
        EXPECT_EQ(px.At(319, 179), px.At(0, 0));
        EXPECT_EQ(px.At(8, 8), px.At(0, 0) == full ? dark : px.At(0, 0));
        return px.At(0, 0);
    };
    // Paints over the card, as nothing but a new drawing of it would undo.
    auto paintOver = [&] {
        NodeTextureRef t = d->GetTexture();
        ASSERT_TRUE(t && t->Framebuffer());
        t->Framebuffer()->Bind();
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    EXPECT_EQ(corner(), full);
    // Drawn once: a further frame leaves the target alone.
    paintOver();
    d->Update(nullptr);
    EXPECT_EQ(corner(), green);

    d->Name.Set(std::string("Camera left"));
    d->OnPropertyChanged(71);
    d->Update(nullptr);
    EXPECT_EQ(corner(), full);
    paintOver();
    ASSERT_TRUE(undo->Undo());
    d->Update(nullptr);
    EXPECT_EQ(corner(), full);
    paintOver();
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(d->NameText(), "Camera left");
    d->Update(nullptr);
    EXPECT_EQ(corner(), full);
}

std::string DeviceJson(BlackmagicReceiverDeviceNode& d)
{
    std::string text;
    JsonWriter w(text, JsonWriter::CompactStyle());
    d.WriteDeviceJson(w);
    return text;
}

// The settings go through JSON; a saved display mode survives a load before any card was
// selected; a project opened where its card is missing keeps its choice of autodetection.
TEST_F(BlackmagicReceiverTest, ItsSettingsGoThroughJsonAndSurviveAMachineWithoutTheCard)
{
    auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(DeviceJson(*d), R"({"Reader":{"AutoFormat":false,"DeviceIdx":-1,"DisplayMode":879441456,"PixelFormat":846624121},)"
                              R"("EnableIDOverride":false,"OverrideRes":[960,540]})");
    rapidjson::Document doc;
    const std::string saved = std::string(R"({"Reader":{"AutoFormat":true,"DeviceIdx":0,"DisplayMode":)") +
                              std::to_string(FourCC("hp50")) + R"(,"PixelFormat":)" + std::to_string(FourCC("v210")) +
                              R"(},"EnableIDOverride":true,"OverrideRes":[640,360]})";
    doc.Parse(saved.c_str());
    d->ReadDeviceJson(doc);
    EXPECT_TRUE(d->Controller().AutoFormat);
    EXPECT_EQ(d->Controller().SelectedDisplayMode().name, "HD720p50");
    EXPECT_EQ(d->Controller().CurrentPixelFormat().name, "10 bit YUV (4:2:2)");
    EXPECT_FALSE(d->Controller().SelectedDevice());  // no card list yet: the index waits
    EXPECT_TRUE(d->EnableIDOverride.Value());
    EXPECT_EQ(d->OverrideRes.Value(), glm::ivec2(640, 360));
    // Running ticked on a machine without the card: refreshes come and go, the choice stays.
    OfferAndSelect(*d, DeviceFamily_Blackmagic, "Some other machine's card");
    controller->sources.GetFamilyList(DeviceFamily_Blackmagic)->clear();
    for (int i = 0; i < 3; ++i) Frame();
    const std::string again = DeviceJson(*d);
    EXPECT_NE(again.find(R"("AutoFormat":true)"), std::string::npos) << again;
    EXPECT_NE(again.find(std::string(R"("DisplayMode":)") + std::to_string(FourCC("hp50"))), std::string::npos) << again;

    // Bad members change nothing.
    for (const char* bad : {R"({"Reader":{"DisplayMode":"x","PixelFormat":12345,"DeviceIdx":99},"OverrideRes":[1]})",
                            R"({"Reader":7,"EnableIDOverride":true,"OverrideRes":[0,-5]})"})
    {
        rapidjson::Document b;
        b.Parse(bad);
        d->ReadDeviceJson(b);
    }
    EXPECT_EQ(d->Controller().SelectedDisplayMode().name, "HD720p50");
    EXPECT_EQ(d->Controller().CurrentPixelFormat().name, "10 bit YUV (4:2:2)");
    EXPECT_EQ(d->OverrideRes.Value(), glm::ivec2(1, 1));
}

// The card a device captured from is stored by its place in the driver's order and read back
// as that place: behind a card that cannot tell its name, a device read again takes the same
// card, not the one after it or none.
TEST_F(BlackmagicReceiverTest, AStoredCardIsTheSameCardWhenReadAgain)
{
    api = std::make_unique<DeckLinkTestApi>(3);
    api->HideName(0);
    for (const std::string& card : {std::string(kTestCardName) + " 2", std::string(kTestCardName) + " 3"})
    {
        SCOPED_TRACE(card);
        auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
        ASSERT_NE(d, nullptr);
        OfferAndSelect(*d, DeviceFamily_Blackmagic, card);
        Switch(*d, true);
        ASSERT_TRUE(FramesUntil([&] { return d->Controller().SelectedDevice().has_value(); })) << log.Text();
        ASSERT_EQ(d->Controller().SelectedDevice()->name, card);
        const std::string saved = DeviceJson(*d);

        // The same settings read into a device that has listed the cards (it did so to probe
        // the card chosen for it).
        auto* again = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
        ASSERT_NE(again, nullptr);
        OfferAndSelect(*again, DeviceFamily_Blackmagic, card);
        Frame();
        ASSERT_FALSE(again->Controller().DeviceList().empty());
        rapidjson::Document doc;
        doc.Parse(saved.c_str());
        again->ReadDeviceJson(doc);
        ASSERT_TRUE(again->Controller().SelectedDevice().has_value()) << saved;
        EXPECT_EQ(again->Controller().SelectedDevice()->name, card) << saved;
        Switch(*d, false);
        Frame();
    }
}

// A card place read from a project survives a save while no card was selected for it (the
// cards not listed yet, or the place missing on this machine), until the operator starts a
// card of his choice.
TEST_F(BlackmagicReceiverTest, AStoredCardPlaceSurvivesASaveWhileNoCardIsSelected)
{
    struct Case
    {
        int cards;
        bool listedBeforeRead;
    };
    const Case cases[] = {{2, false}, {1, true}, {0, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cards << " cards" << (c.listedBeforeRead ? ", listed first" : ""));
        api.reset();  // the stand-in hands the driver back to the one before it
        api = std::make_unique<DeckLinkTestApi>(c.cards);
        auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
        ASSERT_NE(d, nullptr);
        if (c.listedBeforeRead) d->Controller().EnumerateDevices();
        rapidjson::Document doc;
        doc.Parse(R"({"Reader":{"AutoFormat":false,"DeviceIdx":1}})");
        d->ReadDeviceJson(doc);
        ASSERT_FALSE(d->Controller().SelectedDevice());
        const std::string saved = DeviceJson(*d);
        EXPECT_NE(saved.find(R"("DeviceIdx":1)"), std::string::npos) << saved;
    }
    // The operator's own choice replaces it.
    api.reset();
    api = std::make_unique<DeckLinkTestApi>(1);
    auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
    ASSERT_NE(d, nullptr);
    rapidjson::Document doc;
    doc.Parse(R"({"Reader":{"DeviceIdx":1}})");
    d->ReadDeviceJson(doc);
    OfferAndSelect(*d, DeviceFamily_Blackmagic, kTestCardName);
    Switch(*d, true);
    ASSERT_TRUE(FramesUntil([&] { return d->Controller().SelectedDevice().has_value(); })) << log.Text();
    const std::string chosen = DeviceJson(*d);
    EXPECT_NE(chosen.find(R"("DeviceIdx":0)"), std::string::npos) << chosen;
    Switch(*d, false);
    ASSERT_TRUE(FramesUntil([&] { return !d->Controller().CaptureStarted(); })) << log.Text();
}

// A card that cannot tell its name is offered among the sources as "DeckLink", as the card
// itself names its input; chosen under that name, it is the card the device captures from.
TEST_F(BlackmagicReceiverTest, ACardWithoutANameIsCapturedUnderTheNameItIsOffered)
{
    api = std::make_unique<DeckLinkTestApi>(2);
    api->HideName(0);
    auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
    ASSERT_NE(d, nullptr);
    const std::vector<DeviceSource>& sources = *controller->sources.GetFamilyList(DeviceFamily_Blackmagic);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].Name, "DeckLink");
    d->Controller().AutoFormat = true;
    OfferAndSelect(*d, DeviceFamily_Blackmagic, "DeckLink");
    Switch(*d, true);
    EXPECT_TRUE(ShowsSignal(*d, 1280, 720, PixelFormat_8BitYUV)) << log.Text();
    EXPECT_FALSE(log.Contains("Source not selected/found")) << log.Text();
    ASSERT_TRUE(d->Controller().SelectedDevice().has_value());
    EXPECT_EQ(d->Controller().SelectedDevice()->index, 0);
    EXPECT_GT(Api().Recorded(0).starts.load(), 0);
    EXPECT_EQ(Api().Recorded(1).starts.load(), 0);
}

// Two cards offered under one name: the device set to one of them (by the stored place of
// the card, read before or after the cards are listed) starts that card, not the last of the
// name.
TEST_F(BlackmagicReceiverTest, OfTwoCardsOfOneNameTheStartOpensTheChosenOne)
{
    struct Case
    {
        int chosen;
        bool listedBeforeRead;
    };
    const Case cases[] = {{0, true}, {0, false}, {1, true}, {1, false}};
    api = std::make_unique<DeckLinkTestApi>(2);
    api->HideName(0);
    api->HideName(1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "card " << c.chosen << (c.listedBeforeRead ? ", listed first" : ""));
        const int startsBefore[2] = {Api().Recorded(0).starts.load(), Api().Recorded(1).starts.load()};
        auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
        ASSERT_NE(d, nullptr);
        rapidjson::Document doc;
        doc.Parse((R"({"Reader":{"AutoFormat":true,"DeviceIdx":)" + std::to_string(c.chosen) + "}}").c_str());
        if (!c.listedBeforeRead) d->ReadDeviceJson(doc);
        OfferAndSelect(*d, DeviceFamily_Blackmagic, "DeckLink");
        Frame();
        if (c.listedBeforeRead)
        {
            ASSERT_EQ(d->Controller().DeviceList().size(), 2u);
            d->ReadDeviceJson(doc);
        }
        Switch(*d, true);
        ASSERT_TRUE(FramesUntil([&] { return d->Controller().CaptureStarted(); })) << log.Text();
        ASSERT_TRUE(d->Controller().SelectedDevice().has_value());
        EXPECT_EQ(d->Controller().SelectedDevice()->index, c.chosen);
        EXPECT_GT(Api().Recorded(c.chosen).starts.load(), startsBefore[c.chosen]);
        EXPECT_EQ(Api().Recorded(1 - c.chosen).starts.load(), startsBefore[1 - c.chosen]);
        Switch(*d, false);
        ASSERT_TRUE(FramesUntil([&] { return !d->Controller().CaptureStarted(); })) << log.Text();
    }
}

// The settings panel as a user reads it: stopped (the source choice, autodetection where the
// card offers it, the display modes otherwise), capturing (the board and the pixel format,
// the warning while the chosen mode finds no signal), and the node box's status.
TEST_F(BlackmagicReceiverTest, ThePanelShowsTheChoicesStoppedAndTheBoardWhileCapturing)
{
    HeadlessImGui imgui;
    const auto panel = [&](VDeviceNode& d) { return trackertest::InspectorPanelText(imgui, d); };
    const auto box = [&](VDeviceNode& d) {
        std::string text;
        imgui.Frame([&] {
            ImGui::Begin("Devices");
            text = TextDrawnBy([&] { d.DrawNodeControls(); });
            ImGui::End();
        });
        return text;
    };
    const auto has = [](const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; };

    DeckLinkTestApi& card = Api();
    BlackmagicReceiverDeviceNode* d = AddReceiver(false);
    ASSERT_NE(d, nullptr);
    Switch(*d, false);
    Frame();  // the chosen card is probed
    std::string text = panel(*d);
    for (const char* piece : {"Stream", "Refresh", "Autodetect", "Display mode", "4K2160p60", "Pixel format: 8 bit YUV (4:2:2)",
                              "Texture", "Enable ID override"})
        EXPECT_TRUE(has(text, piece)) << piece << "\n" << text;
    EXPECT_FALSE(has(text, "Failed to initialize converter."));
    EXPECT_TRUE(has(box(*d), "Inactive"));
    // With autodetection the display modes are the card's business.
    d->Controller().AutoFormat = true;
    EXPECT_FALSE(has(panel(*d), "Display mode"));
    d->Controller().AutoFormat = false;

    // Captured in 4K while the card plays HD: no signal in that mode.
    Switch(*d, true);
    ASSERT_TRUE(FramesUntil([&] { return d->Capturing() && card.Recorded().framesSent.load() > 2; })) << log.Text();
    ASSERT_TRUE(FramesUntil([&] { return d->Controller().InputDevice()->noInputSource.load(); }));
    text = panel(*d);
    for (const char* piece : {"Board", kTestCardName, "Pixel format", "8 bit YUV (4:2:2)", "Invalid display mode"})
        EXPECT_TRUE(has(text, piece)) << piece << "\n" << text;
    EXPECT_FALSE(has(text, "Autodetect"));
    EXPECT_TRUE(has(box(*d), "Inactive"));  // nothing received yet

    // The mode the card plays: pictures arrive.
    d->Running.Set(false);
    Frame();
    Frame();
    for (const DeckLinkFormatEntry& mode : DeckLinkDisplayModeTable())
        if (mode.name == "HD720p50") d->Controller().SelectDisplayMode(mode);
    d->Running.Set(true);
    ASSERT_TRUE(ShowsSignal(*d, 1280, 720, PixelFormat_8BitYUV)) << log.Text();
    EXPECT_FALSE(has(panel(*d), "Invalid display mode"));
    EXPECT_TRUE(has(box(*d), "Receiving"));

    // Where the cards cannot be reached the conversion is not offered either.
    controller->Clear();
    api.reset();
    controller->sources.blackmagicState = -1;
    auto* without = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
    ASSERT_NE(without, nullptr);
    EXPECT_EQ(controller->sources.blackmagicState, 2);
    EXPECT_TRUE(has(panel(*without), "Failed to initialize converter.")) << panel(*without);
}

// The panel under a user's mouse: "Autodetect" ticked, a display mode picked from the list,
// "Refresh" scanning the cards again.
TEST_F(BlackmagicReceiverTest, APanelUserTicksAutodetectPicksAModeAndRefreshes)
{
    HeadlessImGui imgui;
    Api();
    BlackmagicReceiverDeviceNode* d = AddReceiver(false);
    ASSERT_NE(d, nullptr);
    Switch(*d, false);
    Frame();  // the chosen card is probed: it offers detection
    ASSERT_TRUE(d->Controller().SupportsFormatDetection);

    const auto draw = [&] {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 1000));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            d->DrawSettings();
            ImGui::End();
        });
    };
    const auto idOf = [&](const char* label) {
        ImGuiID id = 0;
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(500, 1000));
            ImGui::Begin("Inspector", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            id = ImGui::GetID(label);
            d->DrawSettings();
            ImGui::End();
        });
        return id;
    };
    // Where the widget is: the first point down the panel at which it is hovered.
    const auto find = [&](const char* label, ImVec2& at) {
        const ImGuiID id = idOf(label);
        for (float y = 2.0f; y < 1000.0f; y += 3.0f)
            for (float x : {40.0f, 200.0f})
            {
                imgui.Mouse(ImVec2(x, y), false);
                draw();
                if (ImGui::GetCurrentContext()->HoveredId == id)
                {
                    at = ImVec2(x, y);
                    return true;
                }
            }
        return false;
    };
    const auto click = [&](ImVec2 at) {
        imgui.Mouse(at, false);
        draw();
        imgui.Mouse(at, true);
        draw();
        imgui.Mouse(at, false);
        draw();
        draw();
    };
    draw();
    draw();

    // The mode list: its second row under the combo.
    ImVec2 combo;
    ASSERT_TRUE(find("Display mode", combo));
    click(combo);
    ImGuiWindow* list = ImGui::FindWindowByName("##Combo_00");
    ASSERT_TRUE(list && list->Active);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float row = ImGui::GetFontSize() + style.ItemSpacing.y;
    click(ImVec2(list->Pos.x + 40.0f, list->Pos.y + style.WindowPadding.y + row * 1.5f));
    EXPECT_EQ(d->Controller().SelectedDisplayMode().name, "4K2160p30");

    ImVec2 autodetect;
    ASSERT_TRUE(find("Autodetect", autodetect));
    click(autodetect);
    EXPECT_TRUE(d->Controller().AutoFormat);
    draw();
    ImVec2 none;
    EXPECT_FALSE(find("Display mode", none));  // the card finds the mode now

    ImVec2 refresh;
    ASSERT_TRUE(find("Refresh", refresh));
    log.Reset();
    click(refresh);
    EXPECT_TRUE(log.Contains("1 BLACKMAGIC sources found ...")) << log.Text();
}

// Chosen on another machine of the cluster: it runs there; nothing is captured here and the
// node box says so.
TEST_F(BlackmagicReceiverTest, ADeviceRunningOnAnotherMachineCapturesNothingHere)
{
    DeckLinkTestApi& card = Api();
    StandInMachineEntry peer;
    peer.SetAddress("10.0.0.9", "");
    peer.SetRole(MachineRole_Secondary);
    MachineEntryList().push_back(&peer);
    const std::vector<DeviceSource> peerCards = {{"0", kTestCardName, "10.0.0.9"}};
    GetDeviceRunOnHooks().peerSources = [&](const MachineEntry* machine, int family) {
        return machine == &peer && family == DeviceFamily_Blackmagic ? &peerCards : nullptr;
    };
    DefaultClusterLink().enabled = true;
    // The peer leaves the machine list however the test ends.
    struct Leave
    {
        StandInMachineEntry* peer;
        ~Leave()
        {
            GetDeviceRunOnHooks() = DeviceRunOnHooks();
            auto& machines = MachineEntryList();
            machines.erase(std::remove(machines.begin(), machines.end(), peer), machines.end());
        }
    } leave{&peer};
    auto* d = AddCamera<BlackmagicReceiverDeviceNode>(DeviceType_BlackmagicReceiver);
    ASSERT_NE(d, nullptr);
    d->WorkOn.AppendSilently(std::string(kTestCardName) + "~10.0.0.9");
    Switch(*d, true);
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_TRUE(log.Contains("\"Blackmagic Receiver 0\" enabled (other)")) << log.Text();
    EXPECT_TRUE(d->Capturing());
    EXPECT_TRUE(d->RunsElsewhere());
    EXPECT_TRUE(d->Running.Value());
    EXPECT_EQ(card.Recorded().starts.load(), 0);
    EXPECT_FALSE(d->GetTexture());
    EXPECT_FALSE(d->IsRunning());
    d->Running.Set(false);
    Frame();
    Frame();
    EXPECT_FALSE(d->Capturing());
    EXPECT_FALSE(d->RunsElsewhere());
    EXPECT_TRUE(log.Contains("\"Blackmagic Receiver 0\" disabled"));
    controller->Clear();
}

// A frame of the tests' own for the callback object.
class HeldFrame final : public VideoFrame
{
public:
    explicit HeldFrame(uint32_t flags) : mFlags(flags) {}
    int Width() const override { return 2; }
    int Height() const override { return 1; }
    int RowBytes() const override { return 4; }
    uint32_t PixelFormat() const override { return PixelFormat_8BitYUV; }
    uint32_t Flags() const override { return mFlags; }
    const uint8_t* Bytes() const override { return mBytes; }

private:
    uint32_t mFlags;
    uint8_t mBytes[4] = {128, 16, 128, 16};
};

// The callback object keeps only the newest frame: an older one not taken is let go; the first
// frame with a signal restarts the streams and is not kept; frames without one mark the input.
TEST_F(BlackmagicReceiverTest, TheCallbackKeepsOnlyTheNewestFrame)
{
    DeckLinkTestApi& card = Api();
    DeckLinkInputDevice device(BlackmagicController::FindDeckLinkByIndex(0));
    ASSERT_TRUE(device.Init());
    EXPECT_EQ(device.displayName, kTestCardName);
    const VideoFrameRef first = std::make_shared<HeldFrame>(0u), second = std::make_shared<HeldFrame>(0u);
    const VideoFrameRef lost = std::make_shared<HeldFrame>(uint32_t(FrameFlag_HasNoInputSource));

    EXPECT_EQ(device.VideoInputFrameArrived(first), Callback_Ok);  // the signal's first frame
    EXPECT_EQ(card.Recorded().flushes.load(), 1);
    EXPECT_TRUE(device.hadSignal.load());
    EXPECT_FALSE(device.TakeFrame());
    EXPECT_EQ(first.use_count(), 1);

    device.VideoInputFrameArrived(first);
    device.VideoInputFrameArrived(second);
    EXPECT_EQ(first.use_count(), 1);  // let go for the newer one
    EXPECT_EQ(device.TakeFrame(), second);
    EXPECT_FALSE(device.TakeFrame());
    EXPECT_FALSE(device.noInputSource.load());

    device.VideoInputFrameArrived(lost);
    EXPECT_TRUE(device.noInputSource.load());
    EXPECT_FALSE(device.hadSignal.load());
    EXPECT_FALSE(device.TakeFrame());
    EXPECT_EQ(device.VideoInputFrameArrived(nullptr), Callback_Ok);
    device.VideoInputFrameArrived(second);  // back: restarted, not kept
    EXPECT_EQ(card.Recorded().flushes.load(), 2);
    EXPECT_FALSE(device.TakeFrame());
}

// The 10-bit YUV conversion refuses what it cannot read whole, and turns limited-range black,
// white and the primaries into their 10-bit RGB words.
TEST(DeckLinkFrameConversion, ConvertsLimitedRangeAndRefusesShortOrOddFrames)
{
    struct Pixel
    {
        uint16_t cb, y, cr;
        uint32_t r, g, b;
    };
    // BT.601 (a 6 x 1 picture is SD): black, white and a pure red of the limited range.
    const Pixel pixels[] = {{512, 64, 512, 0, 0, 0}, {512, 940, 512, 1023, 1023, 1023}, {361, 326, 960, 1023, 0, 0}};
    for (const Pixel& px : pixels)
    {
        std::vector<uint8_t> v210(16);
        const uint16_t stream[12] = {px.cb, px.y, px.cr, px.y, px.cb, px.y, px.cr, px.y, px.cb, px.y, px.cr, px.y};
        for (int w = 0; w < 4; ++w)
        {
            const uint32_t word = uint32_t(stream[w * 3]) | uint32_t(stream[w * 3 + 1]) << 10 | uint32_t(stream[w * 3 + 2]) << 20;
            for (int b = 0; b < 4; ++b) v210[size_t(w * 4 + b)] = uint8_t(word >> (8 * b));
        }
        std::vector<uint8_t> out(24);
        ASSERT_TRUE(vxblackmagic::ConvertV210ToR210(v210.data(), v210.size(), 16, 6, 1, out.data(), out.size(), 24));
        const uint32_t word = uint32_t(out[20]) << 24 | uint32_t(out[21]) << 16 | uint32_t(out[22]) << 8 | out[23];
        EXPECT_NEAR(double((word >> 20) & 0x3FF), double(px.r), 3.0);
        EXPECT_NEAR(double((word >> 10) & 0x3FF), double(px.g), 3.0);
        EXPECT_NEAR(double(word & 0x3FF), double(px.b), 3.0);
    }
    std::vector<uint8_t> src(128 * 2), dst(48 * 4 * 2);
    struct Bad
    {
        size_t srcSize;
        int srcRow, width, height;
        size_t dstSize;
        int dstRow;
    } bad[] = {{src.size(), 128, 47, 2, dst.size(), 188},  // odd width
               {src.size(), 112, 48, 2, dst.size(), 192},  // a row past its row bytes
               {200, 128, 48, 2, dst.size(), 192},         // the last row past the buffer
               {src.size(), 128, 48, 2, 300, 192},         // the output too short
               {src.size(), 128, 48, 2, dst.size(), 100},  // output rows too short
               {src.size(), 128, 0, 2, dst.size(), 192}};
    for (const Bad& b : bad)
        EXPECT_FALSE(vxblackmagic::ConvertV210ToR210(src.data(), b.srcSize, b.srcRow, b.width, b.height, dst.data(), b.dstSize,
                                                     b.dstRow));
    EXPECT_EQ(vxblackmagic::PixelFormatFromDetectedFlags(Detected_RGB444 | Detected_12BitDepth), 0u);
    EXPECT_EQ(vxblackmagic::PixelFormatFromDetectedFlags(Detected_RGB444 | Detected_YCbCr422 | Detected_8BitDepth),
              uint32_t(PixelFormat_8BitARGB));
    EXPECT_EQ(vxblackmagic::PixelFormatFromDetectedFlags(Detected_YCbCr422 | Detected_10BitDepth | Detected_8BitDepth),
              uint32_t(PixelFormat_8BitYUV));
}
}  // namespace
