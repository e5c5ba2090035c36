// The colour matrix of the Deltacast YUV paths: BT.709 for HD pictures (wider than 720 or
// taller than 576), BT.601 for SD, limited range, the same both ways. The output program's
// UYVY bytes for the colours of the bars and a mid grey are the standards' 8-bit values, for
// a picture of the card's size and one it samples; capture of those bytes gives the colours
// back, and a neutral input stays neutral; and colour bars at 75% and 100% sent through an SDI
// loop of the test boards come back through a receiver device within one level, at 1080p (a
// sender device cabled into the input) and at 576 lines (the output's packing at that size
// played into an SD input by a generator).
#include "devices/cameras/CameraDeviceWorld.h"
#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastConverter.h"
#include "devices/video/deltacast/DeltacastDeviceNode.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"
#include "devices/video/deltacast/DeltacastSenderDeviceNode.h"

#include "core/util/LogCapture.h"
#include "devices/DeviceMakers.h"
#include "platform/sdk/deltacast/DeltacastTestSdk.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace deltacastcolour
{
using namespace deltacast;

struct Rgb
{
    uint8_t r, g, b;
};
struct Ycc
{
    int y, cb, cr;
};

// The 8-bit limited-range values of ITU-R BT.709 and BT.601 (Y 16–235, Cb and Cr 16–240 about
// 128) for the colours of 100% bars and a mid grey.
struct StandardColour
{
    const char* name;
    Rgb rgb;
    Ycc bt709, bt601;
    bool neutral;
};
const StandardColour kStandardColours[] = {
    {"white", {255, 255, 255}, {235, 128, 128}, {235, 128, 128}, true},
    {"yellow", {255, 255, 0}, {219, 16, 138}, {210, 16, 146}, false},
    {"cyan", {0, 255, 255}, {188, 154, 16}, {170, 166, 16}, false},
    {"green", {0, 255, 0}, {173, 42, 26}, {145, 54, 34}, false},
    {"magenta", {255, 0, 255}, {78, 214, 230}, {106, 202, 222}, false},
    {"red", {255, 0, 0}, {63, 102, 240}, {81, 90, 240}, false},
    {"blue", {0, 0, 255}, {32, 240, 118}, {41, 240, 110}, false},
    {"black", {0, 0, 0}, {16, 128, 128}, {16, 128, 128}, true},
    {"mid grey", {128, 128, 128}, {126, 128, 128}, {126, 128, 128}, true},
};
constexpr int kColourCount = int(std::size(kStandardColours));

// Vertical bars of equal width, an even number of columns each so that no UYVY pair straddles
// two; columns past the last whole bar take the last colour. RGBA, top row first.
int BarWidth(int width, int bars) { return width / bars / 2 * 2; }
int BarAt(int x, int width, int bars) { return std::min(x / BarWidth(width, bars), bars - 1); }

std::vector<uint8_t> Bars(const std::vector<Rgb>& colours, int width, int height)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Rgb& c = colours[size_t(BarAt(x, width, int(colours.size())))];
            uint8_t* p = &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
        }
    return rgba;
}

std::vector<Rgb> StandardRgbs()
{
    std::vector<Rgb> out;
    for (const StandardColour& c : kStandardColours) out.push_back(c.rgb);
    return out;
}

// An RGBA picture (top row first) upright in a texture: its top row at the highest v.
NodeTextureRef Upright(const std::vector<uint8_t>& rgba, int width, int height)
{
    NodeTextureRef t = NodeTexture::Create(width, height, GL_RGBA8);
    const size_t row = size_t(width) * 4;
    std::vector<uint8_t> rows(rgba.size());
    for (int y = 0; y < height; ++y) std::copy_n(&rgba[size_t(y) * row], row, &rows[size_t(height - 1 - y) * row]);
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

std::string Text(const Ycc& v)
{
    return std::to_string(v.y) + "/" + std::to_string(v.cb) + "/" + std::to_string(v.cr);
}
std::string Text(int r, int g, int b) { return std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b); }

class DeltacastColourMatrix : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(gl.Create(vxapp::RendererOptions{})); }
    vxapp::EglHeadlessContext gl;
};

// The card's UYVY bytes for each colour, from the output program as a send draws them: each
// pair holds two lumas of the colour and its chroma. A picture of the card's size is fetched
// texel for texel, one of another height is sampled: both take the matrix of the card's size.
TEST_F(DeltacastColourMatrix, TheOutputProgramPacksTheStandardsValuesForHdAndSdPictures)
{
    struct Row
    {
        const char* what;
        int width, height, pictureHeight;
        bool hd;
    };
    const Row rows[] = {
        {"1080p", 1920, 1080, 1080, true},      {"1080p from a picture of 540 rows", 1920, 1080, 540, true},
        {"720p", 1280, 720, 720, true},         {"576 lines", 720, 576, 576, false},
        {"576 lines from a picture of 288 rows", 720, 576, 288, false}, {"480 lines", 720, 480, 480, false},
    };
    for (const Row& r : rows)
    {
        DeltacastConverter output;
        output.PackForSdi(Upright(Bars(StandardRgbs(), r.width, r.pictureHeight), r.width, r.pictureHeight), r.width,
                          r.height);
        std::vector<uint8_t> card;
        ASSERT_TRUE(output.ReadCardBuffer(card)) << r.what;
        ASSERT_EQ(card.size(), UyvyFrameBytes(r.width, r.height)) << r.what;
        for (int i = 0; i < kColourCount; ++i)
        {
            const StandardColour& c = kStandardColours[i];
            const Ycc want = r.hd ? c.bt709 : c.bt601;
            const int x = i * BarWidth(r.width, kColourCount) + BarWidth(r.width, kColourCount) / 2;
            for (int row : {0, r.height / 2, r.height - 1})
            {
                const uint8_t* pair = &card[(size_t(row) * size_t(r.width) + size_t(x & ~1)) * 2];
                const Ycc got{pair[1], pair[0], pair[2]};
                EXPECT_TRUE(std::abs(got.y - want.y) <= 1 && std::abs(got.cb - want.cb) <= 1 &&
                            std::abs(got.cr - want.cr) <= 1 && pair[3] == pair[1])
                    << r.what << ", " << c.name << " (row " << row << "): Y/Cb/Cr " << Text(got) << " (second luma "
                    << int(pair[3]) << "), " << (r.hd ? "BT.709" : "BT.601") << " gives " << Text(want);
            }
        }
    }
}

// The standards' bytes of each colour, received: the colour comes back within one level, and a
// neutral input (Cb = Cr = 128) gives the same level in all three channels.
TEST_F(DeltacastColourMatrix, CaptureOfTheStandardsBytesGivesTheirColours)
{
    struct Row
    {
        const char* what;
        int width, height;
        bool hd;
    };
    for (const Row& r : {Row{"1080p", 1920, 1080, true}, Row{"720p", 1280, 720, true}, Row{"576 lines", 720, 576, false},
                         Row{"480 lines", 720, 480, false}})
    {
        std::vector<uint8_t> uyvy(UyvyFrameBytes(r.width, r.height));
        for (int row = 0; row < r.height; ++row)
            for (int x = 0; x < r.width; x += 2)
            {
                const StandardColour& c = kStandardColours[BarAt(x, r.width, kColourCount)];
                const Ycc v = r.hd ? c.bt709 : c.bt601;
                uint8_t* pair = &uyvy[(size_t(row) * size_t(r.width) + size_t(x)) * 2];
                pair[0] = uint8_t(v.cb), pair[1] = uint8_t(v.y), pair[2] = uint8_t(v.cr), pair[3] = uint8_t(v.y);
            }
        DeltacastConverter capture;
        // The first buffer of a stream only makes the targets.
        capture.UploadUyvy(uyvy.data(), uyvy.size(), r.width, r.height);
        capture.UploadUyvy(uyvy.data(), uyvy.size(), r.width, r.height);
        std::vector<uint8_t> out;
        ASSERT_TRUE(capture.ReadOutput(out, true)) << r.what;
        ASSERT_EQ(out.size(), RgbaFrameBytes(r.width, r.height)) << r.what;
        for (int i = 0; i < kColourCount; ++i)
        {
            const StandardColour& c = kStandardColours[i];
            const int x = i * BarWidth(r.width, kColourCount) + BarWidth(r.width, kColourCount) / 2;
            for (int row : {0, r.height / 2})
            {
                const uint8_t* p = &out[(size_t(row) * size_t(r.width) + size_t(x)) * 4];
                const bool close = std::abs(p[0] - c.rgb.r) <= 1 && std::abs(p[1] - c.rgb.g) <= 1 &&
                                   std::abs(p[2] - c.rgb.b) <= 1;
                const bool neutralKept = !c.neutral || (p[0] == p[1] && p[1] == p[2]);
                EXPECT_TRUE(close && neutralKept)
                    << r.what << ", " << c.name << " from " << (r.hd ? "BT.709 " : "BT.601 ")
                    << Text(r.hd ? c.bt709 : c.bt601) << ": RGB " << Text(p[0], p[1], p[2]) << " instead of "
                    << Text(c.rgb.r, c.rgb.g, c.rgb.b);
            }
        }
    }
}

// ---- colour bars through an SDI loop of the test boards ----------------------------------

constexpr uint32_t kReceiveBoard = 0;  // the SDI board's input RX0
constexpr uint32_t kSendBoard = 3;     // a second SDI board, whose output TX0 is cabled into it

// White, yellow, cyan, green, magenta, red, blue, black at the given level (191 for 75%).
std::vector<Rgb> ColourBars(uint8_t level)
{
    const uint8_t l = level;
    return {{l, l, l}, {l, l, 0}, {0, l, l}, {0, l, 0}, {l, 0, l}, {l, 0, 0}, {0, 0, l}, {0, 0, 0}};
}

class DeltacastColourLoop : public cameratest::CameraDeviceWorld
{
protected:
    void SetUp() override
    {
        CameraDeviceWorld::SetUp();
        vxdc::TestBoard second = sdk.Boards().at(0);
        second.serial[0] = 0x00000404;
        sdk.Boards().push_back(second);
        sdk.SetManualClock(true);
        sdk.SetSlotTimeoutMs(20);
        vxdc::SetDeltacastSdk(&sdk);
        RegisterDeviceMaker(DeviceType_DeltacastReceiver, &MakeDeltacastReceiver);
        RegisterDeviceMaker(DeviceType_DeltacastSender, &MakeDeltacastSender);
    }
    void TearDown() override
    {
        CameraDeviceWorld::TearDown();
        vxdc::SetDeltacastSdk(nullptr);
    }
    template <class T>
    T* AddDevice(int32_t type, const std::string& json)
    {
        T* device = AddCamera<T>(type);
        if (!device) return nullptr;
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        device->ReadDeviceJson(doc);
        device->controller->waits.pollMs = 1;
        // On the manual clock a card frame waits for the picture being read back, however slow
        // the machine.
        device->controller->waits.sendReadMs = 20000;
        return device;
    }
    DeltacastDeviceNode* AddReceiver()
    {
        return AddDevice<DeltacastDeviceNode>(
            DeviceType_DeltacastReceiver,
            R"j({"Reader": {"Model": "DELTA-3G-elp-d 4c (test)", "Serial": "0x000000000000000000000101",)j"
            R"( "Label": "RX0=3G-SDI", "Index": 0}, "Latency": 0, "Encoding": 0, "FreeRun": true})");
    }
    DeltacastSenderDeviceNode* AddSender()
    {
        return AddDevice<DeltacastSenderDeviceNode>(
            DeviceType_DeltacastSender,
            R"j({"Reader": {"Model": "DELTA-3G-elp-d 4c (test)", "Serial": "0x000000000000000000000404",)j"
            R"( "Label": "TX0=3G-SDI", "Index": 0}, "Latency": 0, "UseAlpha": false, "TX": 9})");
    }
    // One card frame on a board, waited for by what it moves: a transmit slot filled, or a
    // frame counted by the receiver.
    bool SendCardFrame()
    {
        const uint32_t sent = sdk.SentFrames(kSendBoard, 0);
        sdk.DeliverFrames(1, int(kSendBoard));
        return vxtest::StepUntil([&] { return sdk.SentFrames(kSendBoard, 0) > sent; }, [] {}, std::chrono::seconds(20));
    }
    bool ReceiveCardFrame(DeltacastDeviceNode& receiver)
    {
        const uint32_t received = receiver.controller->FrameCounter();
        sdk.DeliverFrames(1, int(kReceiveBoard));
        return vxtest::StepUntil([&] { return receiver.controller->FrameCounter() > received; }, [] {},
                                 std::chrono::seconds(20));
    }
    // The receiver's picture against the bars sent: the worst channel's difference, with where.
    static int WorstAgainst(const cameratest::Pixels& got, const std::vector<uint8_t>& sent, std::string& where)
    {
        int worst = 0;
        for (int y = 0; y < got.height; ++y)
            for (int x = 0; x < got.width; ++x)
            {
                const cameratest::Rgba8 p = got.At(x, y);
                const uint8_t* s = &sent[(size_t(y) * size_t(got.width) + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(p[size_t(c)]) - int(s[c])) > worst)
                    {
                        worst = std::abs(int(p[size_t(c)]) - int(s[c]));
                        where = "(" + std::to_string(x) + ", " + std::to_string(y) + "): RGB " + Text(p[0], p[1], p[2]) +
                                " sent as " + Text(s[0], s[1], s[2]);
                    }
            }
        return worst;
    }

    vxtest::LogCapture log;
    vxdc::DeltacastTestSdk sdk;
};

TEST_F(DeltacastColourLoop, ColourBarsComeBackWithinOneLevelAt1080pAnd576Lines)
{
    const uint8_t levels[] = {191, 255};  // 75% and 100% bars

    // 1080p: a sender device's 3G-SDI output cabled into the receiver's input, each program
    // frame as the program runs it: the devices' step (the receiver takes its newest frame),
    // the layers' picture handed to the sender, the late step that completes the send; then
    // the card's frame carries it out and in.
    {
        sdk.LoopBack(kReceiveBoard, 0, kSendBoard, 0, 0);
        DeltacastDeviceNode* receiver = AddReceiver();
        DeltacastSenderDeviceNode* sender = AddSender();
        ASSERT_TRUE(receiver && sender);
        Switch(*receiver, true);
        Switch(*sender, true);
        ASSERT_TRUE(FramesUntil([&] { return receiver->controller->IsRunning() && sender->controller->IsRunning(); }))
            << log.Text();
        ASSERT_EQ(sender->controller->Width(), 1920);
        ASSERT_EQ(receiver->controller->Height(), 1080);
        for (uint8_t level : levels)
        {
            const std::vector<uint8_t> bars = Bars(ColourBars(level), 1920, 1080);
            const NodeTextureRef picture = Upright(bars, 1920, 1080);
            for (int frame = 0; frame < 4; ++frame)
            {
                Frame();
                sender->SetFrame(picture);
                controller->FinishSends();
                ASSERT_TRUE(SendCardFrame());
                ASSERT_TRUE(ReceiveCardFrame(*receiver));
            }
            Frame();
            const NodeTextureRef got = receiver->GetTexture();
            ASSERT_TRUE(got);
            ASSERT_EQ(got->GetWidth(), 1920);
            std::string where;
            EXPECT_LE(WorstAgainst(cameratest::ReadBack(*got), bars, where), 1)
                << "1080p, bars at " << int(level) << ": worst at " << where;
        }
        Switch(*receiver, false);
        Switch(*sender, false);
        ASSERT_TRUE(FramesUntil([&] { return !receiver->controller->IsRunning() && !sender->controller->IsRunning(); }));
        controller->Clear();
    }

    // 576 lines: no SDI output of the program runs at SD, so a generator plays into a PAL input
    // the card's bytes of the bars packed by the output's conversion at 720 × 576.
    {
        vxdc::TestInput& in = sdk.Input(kReceiveBoard, 0);
        in = vxdc::TestInput{};
        in.standard = 6;  // SMPTE 259M PAL
        in.sdiInterface = 1;
        in.width = 720, in.height = 576, in.rate = 25;
        DeltacastDeviceNode* receiver = AddReceiver();
        ASSERT_TRUE(receiver);
        for (uint8_t level : levels)
        {
            const std::vector<uint8_t> bars = Bars(ColourBars(level), 720, 576);
            DeltacastConverter output;
            output.PackForSdi(Upright(bars, 720, 576), 720, 576);
            ASSERT_TRUE(output.ReadCardBuffer(in.generatorFrame));
            if (!receiver->controller->IsRunning())
            {
                Switch(*receiver, true);
                ASSERT_TRUE(FramesUntil([&] { return receiver->controller->IsRunning(); })) << log.Text();
                ASSERT_EQ(receiver->controller->Width(), 720);
                ASSERT_EQ(receiver->controller->Height(), 576);
            }
            for (int frame = 0; frame < 3; ++frame)
            {
                ASSERT_TRUE(ReceiveCardFrame(*receiver));
                Frame();
            }
            const NodeTextureRef got = receiver->GetTexture();
            ASSERT_TRUE(got);
            ASSERT_EQ(got->GetWidth(), 720);
            std::string where;
            EXPECT_LE(WorstAgainst(cameratest::ReadBack(*got), bars, where), 1)
                << "576 lines, bars at " << int(level) << ": worst at " << where;
        }
        Switch(*receiver, false);
        ASSERT_TRUE(FramesUntil([&] { return !receiver->controller->IsRunning(); }));
    }
}
}  // namespace deltacastcolour
