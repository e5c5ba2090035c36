// The Deltacast controller on the test boards: enumeration, labels and the kept selection; the
// set-ups' waits (SDI lock bounded, DVI-D waits for its own mode) and failure texts; running
// streams counted in frames: the rate and timecode of a receive channel, signal loss and
// return, the newest of two frames, a transmit port looped back into a receive port a given
// number of frames late, and closing that frees the channel for the next open.
#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "devices/cameras/CameraDeviceWorld.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform/sdk/deltacast/DeltacastTestSdk.h"
#include "support/StepUntil.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

namespace
{
using namespace deltacast;
using vxdc::DeltacastTestSdk;

constexpr uint32_t kSdiBoard = 0, kHdmiBoard = 1, kDpBoard = 2;
// On the manual clock a card frame comes whenever the test gives one: it waits for the picture
// being read back however slow the machine (the sanitizer's build, two cores).
constexpr int kCardWaitsForTheReadMs = 20000;

// A picture of one grey level, opaque.
NodeTextureRef Grey(uint8_t level, int width, int height)
{
    NodeTextureRef t = NodeTexture::Create(width, height, GL_RGBA8);
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 4, level);
    for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 255;
    glBindTexture(GL_TEXTURE_2D, t->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return t;
}

std::shared_ptr<ChannelInfo> Channel(const BoardInfo& board, bool receive, uint32_t index)
{
    const auto& list = receive ? board.receiveChannels : board.transmitChannels;
    return index < list.size() ? list[index] : nullptr;
}

class DeltacastWorld : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gl.Create(vxapp::RendererOptions{}));
        sdk.SetManualClock(true);
        sdk.SetSlotTimeoutMs(20);
    }
    std::unique_ptr<DeltacastController> Make()
    {
        auto c = std::make_unique<DeltacastController>(&sdk);
        c->waits.pollMs = 1;
        c->waits.hdmiSettleMs = 0;
        c->waits.sendReadMs = kCardWaitsForTheReadMs;
        c->RefreshBoards();
        return c;
    }
    void Choose(DeltacastController& c, uint32_t board, bool receive, uint32_t channel)
    {
        const auto& b = c.Boards().at(board);
        c.Select(b, Channel(*b, receive, channel));
    }
    // Hands one frame to a board's streams and picks it up once the controller counted it.
    bool NextFrame(DeltacastController& c, int board)
    {
        const uint32_t before = c.FrameCounter();
        sdk.DeliverFrames(1, board);
        if (!vxtest::StepUntil([&] { return c.FrameCounter() != before; }, [] {}, std::chrono::seconds(20))) return false;
        return c.PickUpFrame(true);
    }

    vxapp::EglHeadlessContext gl;
    DeltacastTestSdk sdk;
    vxtest::LogCapture log;
};

TEST_F(DeltacastWorld, BoardsAreListedWithTheirChannelsAndTheSelectionSurvivesJsonAndRefresh)
{
    auto c = Make();
    ASSERT_EQ(c->Boards().size(), 3u);
    EXPECT_EQ(c->SdkMajor(), 6u);
    const BoardInfo& sdi = *c->Boards()[kSdiBoard];
    EXPECT_EQ(sdi.serial, "0x000000000000000000000101");
    EXPECT_EQ(sdi.version, "v01.02.0048");
    ASSERT_EQ(sdi.receiveChannels.size(), 2u);
    EXPECT_EQ(sdi.receiveChannels[1]->label, "RX1=3G-SDI");
    EXPECT_EQ(sdi.transmitChannels[0]->label, "TX0=3G-SDI");
    EXPECT_FALSE(sdi.transmitChannels[0]->receive);
    EXPECT_EQ(c->Boards()[kHdmiBoard]->receiveChannels[0]->label, "RX0=HDMI");
    EXPECT_EQ(c->Boards()[kDpBoard]->receiveChannels[0]->label, "RX0=DisplayPort");
    EXPECT_TRUE(c->Boards()[kDpBoard]->transmitChannels.empty());

    Choose(*c, kSdiBoard, true, 1);
    std::string json;
    JsonWriter w(json);
    c->WriteJson(w);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc.IsObject());
    EXPECT_STREQ(doc["Model"].GetString(), "DELTA-3G-elp-d 4c (test)");
    EXPECT_STREQ(doc["Label"].GetString(), "RX1=3G-SDI");
    EXPECT_EQ(doc["Index"].GetInt(), 1);

    auto other = Make();
    other->ReadJson(doc);
    ASSERT_TRUE(other->SelectedChannel());
    EXPECT_EQ(other->SelectedChannel()->label, "RX1=3G-SDI");
    // A refresh keeps the choice; keys of another machine's board leave it as it is.
    other->RefreshBoards();
    EXPECT_EQ(other->SelectedChannel()->label, "RX1=3G-SDI");
    rapidjson::Document foreign;
    foreign.Parse(R"({"Model":"DELTA-12G","Serial":"0x1","Label":"RX0=12G-SDI","Index":0})");
    other->ReadJson(foreign);
    EXPECT_EQ(other->SelectedChannel()->label, "RX1=3G-SDI");

    // A board that cannot be opened is left out.
    sdk.Boards()[kHdmiBoard].failsToOpen = true;
    other->RefreshBoards();
    EXPECT_EQ(other->Boards().size(), 2u);
    EXPECT_EQ(sdk.OpenBoardHandles(), 0);
}

// A project made on the show machine and saved again on one without its board (an editing
// machine, or a Primary whose outputs are on another machine) names the same board and channel,
// and takes them as soon as a refresh finds that board; the user's own choice replaces them.
TEST_F(DeltacastWorld, AChoiceOfABoardThisMachineLacksIsSavedAgainAndTakenWhenTheBoardAppears)
{
    const std::string saved =
        R"j({"Model": "DELTA-3G-elp-d 4c (test)","Serial": "0x000000000000000000000101","Label": "RX1=3G-SDI","Index": 1})j";
    const std::vector<vxdc::TestBoard> boards = sdk.Boards();
    sdk.Boards().clear();
    auto c = Make();
    ASSERT_TRUE(c->Boards().empty());
    rapidjson::Document doc;
    doc.Parse(saved.c_str());
    c->ReadJson(doc);
    EXPECT_FALSE(c->SelectedBoard());
    std::string text;
    EXPECT_FALSE(c->Open(0, Encoding_Yuv422, false, text));
    EXPECT_EQ(text, "No selected board\n");
    auto written = [&] {
        std::string json;
        JsonWriter w(json);
        c->WriteJson(w);
        return json;
    };
    EXPECT_EQ(written(), saved);
    c->RefreshBoards();
    EXPECT_EQ(written(), saved);

    sdk.Boards() = boards;
    c->RefreshBoards();
    ASSERT_TRUE(c->SelectedChannel());
    EXPECT_EQ(c->SelectedBoard()->serial, "0x000000000000000000000101");
    EXPECT_EQ(c->SelectedChannel()->label, "RX1=3G-SDI");
    EXPECT_EQ(written(), saved);

    // A file that names no board, or the user's own pick, leaves nothing of the old keys.
    sdk.Boards().clear();
    auto fresh = Make();
    fresh->ReadJson(doc);
    rapidjson::Document none;
    none.Parse(R"({"Model": "","Serial": "","Label": "","Index": -1})");
    fresh->ReadJson(none);
    {
        std::string json;
        JsonWriter w(json);
        fresh->WriteJson(w);
        EXPECT_EQ(json, R"({"Model": "","Serial": "","Label": "","Index": -1})");
    }
    fresh->ReadJson(doc);
    sdk.Boards() = boards;
    fresh->RefreshBoards();
    Choose(*fresh, kHdmiBoard, true, 0);
    std::string json;
    JsonWriter w(json);
    fresh->WriteJson(w);
    EXPECT_NE(json.find("\"Label\": \"RX0=HDMI\""), std::string::npos) << json;
}

TEST_F(DeltacastWorld, OpenWithoutAChoiceOrOnAChannelWithoutSetUpFailsWithItsText)
{
    auto c = Make();
    std::string text;
    EXPECT_FALSE(c->Open(0, 0, false, text));
    EXPECT_EQ(text, "No selected board\n");
    c->Select(c->Boards()[kSdiBoard], nullptr);
    EXPECT_FALSE(c->Open(0, 0, false, text));
    EXPECT_EQ(text, "No selected channel\n");
    sdk.Boards()[kSdiBoard].rxTypes[1] = vxdc::ChannelType_HdSdi;
    c->RefreshBoards();
    Choose(*c, kSdiBoard, true, 1);
    EXPECT_FALSE(c->Open(0, 0, false, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(c->Close()) << "nothing was opened";
    EXPECT_EQ(sdk.OpenBoardHandles(), 0);
}

// Channel kinds that have no set-up in their direction fail quietly, before any board opens:
// a DisplayPort port that transmits, an HD-SDI port, an ASI port, a port of an unknown kind.
TEST_F(DeltacastWorld, ChannelKindsWithoutASetUpInTheirDirectionFailWithAnEmptyText)
{
    struct Row
    {
        const char* what;
        uint32_t kind;
        bool receive;
    };
    const Row rows[] = {
        {"DisplayPort transmit", vxdc::ChannelType_DisplayPort, false},
        {"HD-SDI transmit", vxdc::ChannelType_HdSdi, false},
        {"ASI receive", vxdc::ChannelType_Asi, true},
        {"unknown kind receive", 99, true},
    };
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        (r.receive ? sdk.Boards()[kSdiBoard].rxTypes : sdk.Boards()[kSdiBoard].txTypes)[0] = r.kind;
        auto c = Make();
        Choose(*c, kSdiBoard, r.receive, 0);
        ASSERT_TRUE(c->SelectedChannel());
        std::string text = "left from before";
        EXPECT_FALSE(c->Open(0, Encoding_Yuv422, false, text));
        EXPECT_EQ(text, "");
        EXPECT_FALSE(c->IsRunning());
        EXPECT_EQ(sdk.OpenBoardHandles(), 0);
    }
}

// Two boards of one model and serial: the later one in the list takes the saved choice.
TEST_F(DeltacastWorld, OfTwoBoardsWithTheSameModelAndSerialTheLaterTakesTheSavedChoice)
{
    sdk.Boards().push_back(sdk.Boards()[kSdiBoard]);
    auto c = Make();
    ASSERT_EQ(c->Boards().size(), 4u);
    rapidjson::Document doc;
    doc.Parse(R"j({"Model": "DELTA-3G-elp-d 4c (test)","Serial": "0x000000000000000000000101","Label": "RX1=3G-SDI","Index": 1})j");
    c->ReadJson(doc);
    EXPECT_EQ(c->SelectedBoard(), c->Boards()[3]);
    ASSERT_TRUE(c->SelectedChannel());
    EXPECT_EQ(c->SelectedChannel()->label, "RX1=3G-SDI");
}

TEST_F(DeltacastWorld, StandardsGiveTheirPictures)
{
    auto c = Make();
    struct Row
    {
        uint32_t standard;
        int width, height, rate;
    };
    const Row rows[] = {{0, 1920, 1080, 25},  {7, 720, 487, 0},    {37, 720, 480, 0},  {15, 1280, 720, 25},
                        {25, 2048, 1080, 48}, {34, 4096, 2160, 48}, {30, 3840, 2160, 60}};
    for (const Row& r : rows)
    {
        c->ApplyVideoStandard(r.standard);
        EXPECT_EQ(c->Width(), r.width) << r.standard;
        EXPECT_EQ(c->Height(), r.height) << r.standard;
        EXPECT_EQ(c->FrameRate(), r.rate) << r.standard;
    }
    c->ApplyVideoStandard(50);  // 8K: the picture stays
    EXPECT_EQ(c->Width(), 3840);
    EXPECT_STREQ(VideoStandardName(34), "4096x2160p @ 48Hz");
    EXPECT_STREQ(VideoStandardName(99), "Unknown video standard");
    EXPECT_STREQ(ErrorText(22), "Time-out occurred");
    EXPECT_STREQ(InterfaceName(24), "12G SMPTE 2082-10");
}

// A standard whose picture this system does not know (the 8192-pixel ones) is refused with its
// name, never opened at the size of the stream before it: the card would run at one size while
// the show sends, or reads its buffers as, another.
TEST_F(DeltacastWorld, AStandardWithoutAKnownPictureIsRefusedNotOpenedAtTheLastStreamsSize)
{
    struct Row
    {
        const char* what;
        uint32_t board;
        bool receive;
        uint32_t standard;
        const char* text;
    };
    const Row rows[] = {
        {"HDMI transmit", kHdmiBoard, false, 50,
         "Cannot open TX1 stream: no picture size for video standard 8192x4320p @ 25Hz\n"},
        {"SDI receive", kSdiBoard, true, 52, "Cannot receive incoming video standard from RX: 8192x4320p @ 48Hz"},
    };
    for (const Row& r : rows)
    {
        auto c = Make();
        Choose(*c, r.board, r.receive, 0);
        std::string text;
        // A stream of a known standard first: 720p at 25.
        sdk.Input(kSdiBoard, 0).standard = 15;
        ASSERT_TRUE(c->Open(15, 0, false, text)) << r.what << ": " << text;
        EXPECT_EQ(c->Width(), 1280) << r.what;
        ASSERT_TRUE(c->Close());
        sdk.Input(kSdiBoard, 0).standard = r.standard;
        EXPECT_FALSE(c->Open(r.standard, 0, false, text)) << r.what << " ran at " << c->Width() << " x " << c->Height();
        EXPECT_EQ(text, r.text) << r.what;
        EXPECT_FALSE(c->IsRunning()) << r.what;
        EXPECT_EQ(sdk.OpenBoardHandles(), 0) << r.what;
    }
}

TEST_F(DeltacastWorld, AnSdiInputWithoutSignalEndsTheLockWaitAtItsBound)
{
    auto c = Make();
    c->waits.sdiLockPolls = 7;
    sdk.Input(kSdiBoard, 0).signal = false;
    Choose(*c, kSdiBoard, true, 0);
    std::string text;
    EXPECT_FALSE(c->Open(0, 0, false, text));
    EXPECT_EQ(text, "Cannot detect incoming clock system from RX. Result = 24 Bad input signal, or unsupported standard");
    EXPECT_EQ(sdk.StatusReads(kSdiBoard, 0), 7);
    EXPECT_EQ(sdk.OpenBoardHandles(), 0);
    EXPECT_EQ(sdk.OpenStreamHandles(), 0);

    // An input that locks on its fourth status read opens at once after it.
    sdk.Input(kSdiBoard, 1).lockReadsBeforeLock = 3;
    Choose(*c, kSdiBoard, true, 1);
    ASSERT_TRUE(c->Open(0, 0, false, text)) << text;
    EXPECT_EQ(sdk.StatusReads(kSdiBoard, 1), 4);
    EXPECT_EQ(c->Width(), 1280);
    EXPECT_EQ(c->FrameRate(), 25);
    EXPECT_TRUE(c->Close());
}

TEST_F(DeltacastWorld, HdmiReceiveWaitsForTheInputToReadAsHdmiEvenWithDviDForced)
{
    struct Row
    {
        const char* what;
        bool dviD;
        uint32_t inputMode;
        int readsBeforeReady;
        bool opens;
        const char* text;
    };
    const char* notHdmi = "ERROR : Cannot detect if incoming mode is HDMI. Result = 0 No error\n";
    const Row rows[] = {
        {"HDMI at once", false, vxdc::kDvModeHdmi, 0, true, ""},
        {"HDMI after settling", false, vxdc::kDvModeHdmi, 5, true, ""},
        {"DVI-D forced, the input reads as HDMI", true, vxdc::kDvModeHdmi, 0, true, ""},
        {"DVI-D forced, the input reads as DVI-D", true, vxdc::kDvModeDviD, 0, false, notHdmi},
        {"never settles", false, vxdc::kDvModeHdmi, 1000, false,
         "ERROR : Cannot detect if incoming mode is HDMI. Result = 2 Operation failed (undefined error)\n"},
    };
    for (const Row& r : rows)
    {
        sdk.Input(kHdmiBoard, 0).modeReadsBeforeReady = r.readsBeforeReady;
        sdk.Input(kHdmiBoard, 0).mode = r.inputMode;
        auto c = Make();
        c->waits.hdmiModePolls = 8;
        Choose(*c, kHdmiBoard, true, 0);
        std::string text;
        EXPECT_EQ(c->Open(0, Encoding_Rgb24, r.dviD, text), r.opens) << r.what << ": " << text;
        EXPECT_EQ(text, r.text) << r.what;
        if (r.opens)
        {
            EXPECT_EQ(c->Width(), 320) << r.what;
            EXPECT_EQ(c->FrameRate(), 25) << r.what;
        }
        c->Close();
        EXPECT_EQ(sdk.OpenBoardHandles(), 0) << r.what;
    }
}

// The picture size an HDMI or DisplayPort input reports is the card's word: a size no texture
// holds is refused with the size it gave, and an odd width only where the picture comes as
// 4:2:2 pairs; a 24-bit picture of odd width is received like any other.
TEST_F(DeltacastWorld, AnIncomingPictureSizeIsTakenWhereTheChosenPackingHoldsIt)
{
    struct Row
    {
        const char* what;
        uint32_t board;
        int width, height, encoding;
        const char* text;  // "" when it opens
    };
    const Row rows[] = {
        {"no width", kHdmiBoard, 0, 240, Encoding_Rgb24, "ERROR : Incoming picture size 0x240 cannot be received\n"},
        {"past any texture", kHdmiBoard, 20000, 240, Encoding_Rgb24,
         "ERROR : Incoming picture size 20000x240 cannot be received\n"},
        {"odd width, 4:2:2", kHdmiBoard, 321, 240, Encoding_Yuv422,
         "ERROR : Incoming picture size 321x240 cannot be received\n"},
        {"odd width, 4:2:2 on DisplayPort", kDpBoard, 321, 240, Encoding_Yuv422,
         "ERROR : Incoming picture size 321x240 cannot be received"},
        {"odd width, 24-bit", kHdmiBoard, 321, 240, Encoding_Rgb24, ""},
        {"odd width, 24-bit on DisplayPort", kDpBoard, 321, 240, Encoding_Rgb24, ""},
    };
    for (const Row& r : rows)
    {
        vxdc::TestInput& in = sdk.Input(r.board, 0);
        in.width = r.width;
        in.height = r.height;
        if (r.board == kDpBoard) in.mode = vxdc::kDvModeDisplayPort;
        auto c = Make();
        Choose(*c, r.board, true, 0);
        std::string text;
        const bool opens = *r.text == 0;
        const bool opened = c->Open(0, r.encoding, false, text);
        EXPECT_EQ(opened, opens) << r.what << ": " << text;
        EXPECT_EQ(text, r.text) << r.what;
        if (opened && opens)
        {
            ASSERT_TRUE(NextFrame(*c, int(r.board))) << r.what;
            ASSERT_TRUE(NextFrame(*c, int(r.board))) << r.what;  // the first buffer only makes the texture
            const NodeTextureRef texture = c->CurrentTexture();
            ASSERT_TRUE(texture) << r.what;
            EXPECT_EQ(texture->GetWidth(), r.width) << r.what;
            EXPECT_EQ(texture->GetHeight(), r.height) << r.what;
        }
        c->Close();
        EXPECT_EQ(sdk.OpenBoardHandles(), 0) << r.what;
    }
}

TEST_F(DeltacastWorld, AnSdiInputCountsFramesAtItsRateWithTheirTimecode)
{
    auto c = Make();
    vxdc::TestInput& in = sdk.Input(kSdiBoard, 0);
    in.startHours = 1, in.startMinutes = 2, in.startSeconds = 3, in.startFrames = 20;
    Choose(*c, kSdiBoard, true, 0);
    std::string text;
    ASSERT_TRUE(c->Open(0, 0, false, text)) << text;
    // 25 frames a second: the fifth frame after 01:02:03:20 is 01:02:04:00.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(NextFrame(*c, kSdiBoard));
    EXPECT_EQ(c->FrameCounter(), 5u);
    ASSERT_TRUE(c->TimecodeValid());
    vxdc::SlotTimecode tc = c->Timecode();
    EXPECT_EQ(int(tc.seconds), 3);
    EXPECT_EQ(int(tc.frames), 24);
    ASSERT_TRUE(NextFrame(*c, kSdiBoard));
    tc = c->Timecode();
    EXPECT_EQ((std::vector<int>{tc.hours, tc.minutes, tc.seconds, tc.frames}), (std::vector<int>{1, 2, 4, 0}));

    // The picked-up picture is the board's grey ramp, upright in a 1280 × 720 texture.
    const NodeTextureRef texture = c->CurrentTexture();
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetWidth(), 1280);
    EXPECT_EQ(texture->GetHeight(), 720);
    // The card's bytes went to the GPU as they were: one texel a UYVY pair, drawn into the
    // framebuffer whose colour texture is handed on.
    ASSERT_TRUE(c->Converter().Texture());
    EXPECT_EQ(c->Converter().Texture()->GetWidth(), 640);
    ASSERT_TRUE(c->Converter().OutputFramebuffer());
    EXPECT_EQ(texture->GetId(), c->Converter().OutputFramebuffer()->GetColourTexture());
    // In the texture the white band is the top row in GL's sense: the highest v, read back
    // first; below it the ramp rises to the right.
    const cameratest::Pixels upright = cameratest::ReadBack(*texture);
    EXPECT_EQ(upright.At(640, 0)[0], 255) << "the white band on top (luma 235 is white)";
    EXPECT_LT(upright.At(640, 719)[0], 200);
    EXPECT_LT(upright.At(0, 719)[0], upright.At(640, 719)[0]) << "the ramp rises to the right";

    // Two frames before one pick-up: only the newer is shown.
    const uint32_t before = c->FrameCounter();
    sdk.DeliverFrames(2, kSdiBoard);
    ASSERT_TRUE(vxtest::StepUntil([&] { return c->FrameCounter() == before + 2; }, [] {}, std::chrono::seconds(20)));
    c->PickUpFrame(false);
    EXPECT_EQ(int(c->Timecode().frames), 2);
    EXPECT_TRUE(c->Close());
}

TEST_F(DeltacastWorld, SignalLossTimesOutAndTheStreamComesBack)
{
    auto c = Make();
    Choose(*c, kHdmiBoard, true, 0);
    std::string text;
    ASSERT_TRUE(c->Open(0, Encoding_Rgb24, false, text)) << text;
    ASSERT_TRUE(NextFrame(*c, kHdmiBoard));
    sdk.SetSignal(kHdmiBoard, 0, false);
    sdk.DeliverFrames(3, kHdmiBoard);  // lost: not received
    ASSERT_TRUE(vxtest::StepUntil([&] { return c->TimedOut(); }, [] {}, std::chrono::seconds(20)));
    EXPECT_EQ(c->FrameCounter(), 1u);
    sdk.SetSignal(kHdmiBoard, 0, true);
    ASSERT_TRUE(vxtest::StepUntil([&] { return c->FrameCounter() > 1; }, [] {}, std::chrono::seconds(20)));
    ASSERT_TRUE(vxtest::StepUntil([&] { return !c->TimedOut() || c->FrameCounter() >= 4; }, [] {}, std::chrono::seconds(20)));
    EXPECT_TRUE(c->Close());
    EXPECT_FALSE(c->TimedOut());
}

TEST_F(DeltacastWorld, ATransmitPortLoopedIntoAnInputArrivesTheGivenFramesLate)
{
    // SDI transmit (1080p, UYVY) cabled into the HDMI input, three frames late.
    constexpr int kDelay = 3;
    vxdc::TestInput& in = sdk.Input(kHdmiBoard, 0);
    in.width = 1920, in.height = 1080;
    in.loopBoard = int(kSdiBoard), in.loopChannel = 0, in.loopDelay = kDelay;
    sdk.Boards()[kSdiBoard].transmitSlotPadding = 4096;  // a card slot larger than the picture
    auto sender = Make();
    auto receiver = Make();
    Choose(*sender, kSdiBoard, false, 0);
    Choose(*receiver, kHdmiBoard, true, 0);
    std::string text;
    ASSERT_TRUE(sender->Open(0, 0, false, text)) << text;
    ASSERT_EQ(sender->Width(), 1920);
    ASSERT_TRUE(sender->PackedOutput());
    ASSERT_TRUE(receiver->Open(0, Encoding_Yuv422, false, text)) << text;

    const int w = 1920, h = 1080;
    for (int n = 0; n < 8; ++n)
    {
        // Frame n is a grey of level 20 + 20 n, handed over as the sender device hands over a
        // layer's texture and sent late in the same program frame.
        sender->SendFrame(Grey(uint8_t(20 + 20 * n), w, h));
        sender->FinishSend();
        const uint32_t sent = sdk.SentFrames(kSdiBoard, 0);
        sdk.DeliverFrames(1, int(kSdiBoard));
        ASSERT_TRUE(vxtest::StepUntil([&] { return sdk.SentFrames(kSdiBoard, 0) == sent + 1; }, [] {},
                                      std::chrono::seconds(20)));
        ASSERT_TRUE(NextFrame(*receiver, int(kHdmiBoard)));
        // What the receiver device offers its readers (and the latency tool reads).
        const NodeTextureRef got = receiver->CurrentTexture();
        ASSERT_TRUE(got) << "frame " << n;
        ASSERT_EQ(got->GetWidth(), w);
        const int expected = n >= kDelay ? 20 + 20 * (n - kDelay) : 0;
        EXPECT_NEAR(cameratest::ReadBack(*got).At(w / 2, h / 2)[0], expected, 2) << "frame " << n;
    }
    const std::vector<uint8_t> slot = sdk.LastSent(kSdiBoard, 0);
    ASSERT_EQ(slot.size(), UyvyFrameBytes(w, h) + 4096);
    EXPECT_EQ(slot.back(), 0) << "the copy stops at the picture's end";
    EXPECT_TRUE(sender->Close());
    EXPECT_TRUE(receiver->Close());
}

// The converted picture is read back on a thread of the controller's own, in a GL context
// beside the main one: it reaches the card while the main thread never comes back to the send
// (no FinishSend), byte for byte as the conversion drew it, sends that come faster than the
// reads leave the newest, and a close with a read under way is clean for the next open; without
// that thread the late step reads back. SDI (UYVY pairs) and HDMI (BGR bytes).
TEST_F(DeltacastWorld, TheSentPictureIsReadBackOffTheMainThreadAndReachesTheCard)
{
    struct Row
    {
        const char* what;
        uint32_t board, standard;
        int encoding;
    };
    for (const Row& r : {Row{"SDI", kSdiBoard, 0, Encoding_Yuv422}, Row{"HDMI", kHdmiBoard, 15, Encoding_Rgb24}})
    {
        auto c = Make();
        Choose(*c, r.board, false, 0);
        std::string text;
        ASSERT_TRUE(c->Open(r.standard, r.encoding, false, text)) << r.what << ": " << text;
        const int w = c->Width(), h = c->Height();
        // The card's first bytes for a grey picture, as the CPU reference lays them out.
        auto expected = [&](uint8_t level) {
            std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, level), card;
            for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
            DeltacastConverter::Pack(rgba.data(), rgba.size(), w, h, w, h, c->PackedOutput(), card);
            return std::vector<uint8_t>(card.begin(), card.begin() + 4);
        };
        auto cardShows = [&](uint8_t level) {
            const std::vector<uint8_t> want = expected(level);
            return vxtest::StepUntil(
                [&] {
                    const std::vector<uint8_t> slot = sdk.LastSent(r.board, 0);
                    if (slot.size() < 4) return false;
                    for (int i = 0; i < 4; ++i)
                        if (std::abs(int(slot[size_t(i)]) - int(want[size_t(i)])) > 2) return false;
                    return true;
                },
                [&] { sdk.DeliverFrames(1, int(r.board)); }, std::chrono::seconds(10));
        };
        for (uint8_t level : {60, 180})
        {
            c->SendFrame(Grey(level, w, h));
            ASSERT_TRUE(c->ReadsBackOnItsOwnThread()) << r.what << ": " << log.Text();
            EXPECT_TRUE(cardShows(level)) << r.what << ", level " << int(level) << ": never read back without FinishSend";
        }
        {
            // A picture of every value: the card gets the very bytes the conversion drew.
            NodeTextureRef pattern = NodeTexture::Create(w, h, GL_RGBA8);
            std::vector<uint8_t> bytes(size_t(w) * size_t(h) * 4);
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t((i * 7) ^ (i >> 9));
            glBindTexture(GL_TEXTURE_2D, pattern->GetId());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            c->SendFrame(pattern);
            c->FinishSend();
            std::vector<uint8_t> drawn;
            ASSERT_TRUE(c->Converter().ReadCardBuffer(drawn));
            ASSERT_TRUE(vxtest::StepUntil(
                [&] {
                    const std::vector<uint8_t> slot = sdk.LastSent(r.board, 0);
                    return slot.size() >= drawn.size() && std::equal(drawn.begin(), drawn.end(), slot.begin());
                },
                [&] { sdk.DeliverFrames(1, int(r.board)); }, std::chrono::seconds(10)))
                << r.what << ": the card's bytes are not the conversion's";
        }
        for (uint8_t level : {10, 20, 30, 40, 90}) c->SendFrame(Grey(level, w, h));
        c->FinishSend();
        EXPECT_TRUE(cardShows(90)) << r.what << ": the newest of sends faster than the reads";
        c->SendFrame(Grey(120, w, h));
        EXPECT_TRUE(c->Close()) << r.what;
        ASSERT_TRUE(c->Open(r.standard, r.encoding, false, text)) << r.what << ": " << text;
        c->SendFrame(Grey(200, w, h));
        c->FinishSend();
        EXPECT_TRUE(cardShows(200)) << r.what << ": after a close with a read under way";
        EXPECT_TRUE(c->Close());

        // Where no second context can be made, the late step reads back itself.
        c->readBackThread = false;
        ASSERT_TRUE(c->Open(r.standard, r.encoding, false, text)) << r.what << ": " << text;
        for (uint8_t level : {70, 140})
        {
            c->SendFrame(Grey(level, w, h));
            EXPECT_FALSE(c->ReadsBackOnItsOwnThread()) << r.what;
            c->FinishSend();
            EXPECT_TRUE(cardShows(level)) << r.what << ", level " << int(level) << ": read back by the late step";
        }
        EXPECT_TRUE(c->Close());
    }
    EXPECT_FALSE(log.Contains("main thread")) << log.Text();
}

TEST_F(DeltacastWorld, CloseFreesTheChannelAndRestoresTheBypassForTheNextOpen)
{
    auto c = Make();
    Choose(*c, kSdiBoard, true, 0);
    std::string text;
    for (int round = 0; round < 2; ++round)
    {
        ASSERT_TRUE(c->Open(0, 0, false, text)) << "round " << round << ": " << text;
        EXPECT_TRUE(c->IsRunning());
        EXPECT_EQ(sdk.BoardPropertySet(kSdiBoard, vxdc::kBoardByPassRelay), 0u) << "loopback off while open";
        ASSERT_TRUE(NextFrame(*c, kSdiBoard));
        EXPECT_TRUE(c->Close());
        EXPECT_FALSE(c->IsRunning());
        EXPECT_EQ(sdk.OpenStreamHandles(), 0);
        EXPECT_EQ(sdk.OpenBoardHandles(), 0);
        EXPECT_EQ(sdk.BoardPropertySet(kSdiBoard, vxdc::kBoardByPassRelay), 1u);
        EXPECT_FALSE(c->CurrentTexture()) << "the converter was reset";
    }
    EXPECT_FALSE(c->Close());
}

TEST_F(DeltacastWorld, ABoardWithoutReceiveChannelsIsReconfiguredForOne)
{
    vxdc::TestBoard& b = sdk.Boards()[kSdiBoard];
    b.txTypes.assign(4, vxdc::ChannelType_3gSdi);
    b.rxTypes.clear();
    b.inputs.clear();
    auto c = Make();
    // The transmit channel's board: the set-up reconfigures it before opening a receive stream.
    auto board = c->Boards()[kSdiBoard];
    auto channel = std::make_shared<ChannelInfo>();
    channel->label = "RX0=3G-SDI";
    channel->type = vxdc::ChannelType_3gSdi;
    c->Select(board, channel);
    std::string text;
    EXPECT_TRUE(c->Open(0, 0, false, text)) << text;
    EXPECT_EQ(sdk.BiDirConfiguration(kSdiBoard), 3);
    c->Close();
}
}  // namespace

namespace
{
TEST_F(DeltacastWorld, SdiTransmitTakesTheStandardOfItsChannelsKind)
{
    struct Row
    {
        uint32_t type;
        int width, height, rate;
    };
    const Row rows[] = {{vxdc::ChannelType_12gSdi, 3840, 2160, 60}, {vxdc::ChannelType_3gSdi, 1920, 1080, 60}};
    for (const Row& r : rows)
    {
        sdk.Boards()[kSdiBoard].txTypes[0] = r.type;
        auto c = Make();
        Choose(*c, kSdiBoard, false, 0);
        std::string text;
        ASSERT_TRUE(c->Open(0, 0, false, text)) << text;
        EXPECT_EQ(c->Width(), r.width);
        EXPECT_EQ(c->Height(), r.height);
        EXPECT_EQ(c->FrameRate(), r.rate);
        EXPECT_TRUE(c->PackedOutput());
        // Before the first picture a free slot goes back to the card unfilled.
        const uint32_t sent = sdk.SentFrames(kSdiBoard, 0);
        sdk.DeliverFrames(1, int(kSdiBoard));
        ASSERT_TRUE(vxtest::StepUntil([&] { return sdk.SentFrames(kSdiBoard, 0) > sent; }, [] {}, std::chrono::seconds(20)));
        const std::vector<uint8_t> slot = sdk.LastSent(kSdiBoard, 0);
        EXPECT_EQ(slot.size(), UyvyFrameBytes(r.width, r.height));
        EXPECT_EQ(slot[1], 0);
        EXPECT_TRUE(c->Close());
        sdk.Boards()[kSdiBoard].txTypes[0] = vxdc::ChannelType_3gSdi;
    }
}

TEST_F(DeltacastWorld, TheLoopOptionCablesOutputsIntoInputs)
{
    struct Row
    {
        const char* options;
        bool known;
    };
    for (const Row& r : {Row{"", true}, Row{":loop=2", true}, Row{":loop=", false}, Row{":loop=x", false},
                         Row{":fast", false}, Row{":loop=123", false}})
    {
        vxdc::DeltacastTestSdk fresh;
        EXPECT_EQ(fresh.Configure(r.options), r.known) << r.options;
    }
    ASSERT_TRUE(sdk.Configure(":loop=2"));
    EXPECT_EQ(sdk.Input(kHdmiBoard, 0).loopDelay, 2);
    EXPECT_EQ(sdk.Input(kHdmiBoard, 0).width, 1920);
    EXPECT_EQ(sdk.Input(kSdiBoard, 1).loopChannel, 1);
    EXPECT_NE(sdk.Description().find("2 frames late"), std::string::npos);
}

TEST(DeltacastAbsentLibrary, ListsNoBoardAndOpensNothing)
{
    DeltacastController c;  // the library installed: the absent one in tests
    c.RefreshBoards();
    EXPECT_TRUE(c.Boards().empty());
    std::string text;
    EXPECT_FALSE(c.Open(0, 0, false, text));
    EXPECT_EQ(text, "No selected board\n");
    EXPECT_EQ(vxdc::GetDeltacastSdk().Description(), vxdc::kDeltacastNotAvailable);
}
}  // namespace

namespace
{
// An SDI input whose board or signal the set-up cannot use says why, with the code the card
// gave (0 where no call failed), and leaves the board as it found it: no handle left open, and
// the input's bypass back on where the set-up had turned it off.
TEST_F(DeltacastWorld, AnSdiReceiveThatCannotStartSaysWhyAndLeavesTheBoardAsItWas)
{
    struct Row
    {
        const char* what;
        uint32_t channel;
        std::function<void(vxdc::TestBoard&)> shape;
        bool boardWasOpened;  // the set-up got as far as turning the bypass off
        const char* text;
    };
    const Row rows[] = {
        {"no standard detected", 0, [](vxdc::TestBoard& b) { b.inputs[0].standard = vxdc::kSdiStandardUnknown; }, true,
         "Cannot detect incoming video standard from RX. Result = 0 No error"},
        {"no interface detected", 0, [](vxdc::TestBoard& b) { b.inputs[0].sdiInterface = vxdc::kSdiInterfaceNone; },
         true, "Cannot detect incoming interface from RX. Result = 0 No error"},
        {"the board does not open", 1, [](vxdc::TestBoard& b) { b.failsToOpen = true; }, false,
         "Cannot detect incoming clock system RX1. Result = 12 Board is not available"},
        {"no receive channel and no way to make one", 0,
         [](vxdc::TestBoard& b) {
             b.rxTypes.clear();
             b.inputs.clear();
             b.bidirectional = false;
         },
         false, "Cannot detect incoming clock system RX0. Result = 0 No error"},
    };
    const vxdc::TestBoard untouched = sdk.Boards()[kSdiBoard];
    for (const Row& r : rows)
    {
        sdk.Boards()[kSdiBoard] = untouched;
        auto c = Make();
        Choose(*c, kSdiBoard, true, r.channel);
        r.shape(sdk.Boards()[kSdiBoard]);
        std::string text;
        EXPECT_FALSE(c->Open(0, 0, false, text)) << r.what;
        EXPECT_EQ(text, r.text) << r.what;
        EXPECT_FALSE(c->IsRunning()) << r.what;
        EXPECT_EQ(sdk.OpenBoardHandles(), 0) << r.what;
        EXPECT_EQ(sdk.OpenStreamHandles(), 0) << r.what;
        if (r.boardWasOpened)
            EXPECT_EQ(sdk.BoardPropertySet(kSdiBoard, vxdc::kBoardByPassRelay), 1u) << r.what;
        else
            EXPECT_NE(sdk.BoardPropertySet(kSdiBoard, vxdc::kBoardByPassRelay), 0u) << r.what << ": bypass untouched";
    }
    sdk.Boards()[kSdiBoard] = untouched;
}

// A set-up whose board or port turns out to be of another kind than the one chosen (the board
// was swapped or reconfigured since the list was made), or whose board does not open, says why
// in the words the device logs, and leaves no handle open: the next open finds the card free.
TEST_F(DeltacastWorld, ASetUpOnABoardOrPortOfAnotherKindSaysWhyAndLeavesNoHandleOpen)
{
    struct Row
    {
        const char* what;
        uint32_t board;
        bool receive;
        std::function<void(vxdc::TestBoard&)> shape;
        const char* text;
    };
    const Row rows[] = {
        {"SDI input on a port that reads as HDMI", kSdiBoard, true,
         [](vxdc::TestBoard& b) { b.rxTypes[0] = vxdc::ChannelType_Hdmi; }, "The selected channel is not an SDI one"},
        {"SDI output on a port that reads as HDMI", kSdiBoard, false,
         [](vxdc::TestBoard& b) { b.txTypes[0] = vxdc::ChannelType_Hdmi; }, "The selected channel is not an SDI one"},
        {"HDMI input on a board of another kind", kHdmiBoard, true, [](vxdc::TestBoard& b) { b.type = 0; },
         "ERROR : The selected board is not a HDMI or DVI board\n"},
        {"HDMI input on a board that does not open", kHdmiBoard, true, [](vxdc::TestBoard& b) { b.failsToOpen = true; },
         "ERROR : Cannot open DELTA board 1 handle.Result = 12 Board is not available\n"},
        {"DisplayPort input on a board of another kind", kDpBoard, true, [](vxdc::TestBoard& b) { b.type = 5; },
         "ERROR : The selected board is not a FLEX-dp board"},
        {"DisplayPort input on a board that does not open", kDpBoard, true,
         [](vxdc::TestBoard& b) { b.failsToOpen = true; },
         "ERROR : Cannot open FLEX-dp board handle. Result = 12 Board is not available"},
        {"DisplayPort input that never reads as DisplayPort", kDpBoard, true,
         [](vxdc::TestBoard& b) { b.inputs[0].mode = vxdc::kDvModeHdmi; },
         "ERROR : Cannot detect if incoming mode is DisplayPort. Result = 0 No error"},
    };
    const std::vector<vxdc::TestBoard> untouched = sdk.Boards();
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.what);
        sdk.Boards() = untouched;
        auto c = Make();
        Choose(*c, r.board, r.receive, 0);
        ASSERT_TRUE(c->SelectedChannel());
        r.shape(sdk.Boards()[r.board]);
        std::string text;
        EXPECT_FALSE(c->Open(0, Encoding_Rgb24, false, text));
        EXPECT_EQ(text, r.text);
        EXPECT_FALSE(c->IsRunning());
        EXPECT_EQ(sdk.OpenBoardHandles(), 0);
        EXPECT_EQ(sdk.OpenStreamHandles(), 0);
        EXPECT_FALSE(c->Close()) << "no stream was opened";

        // The same port of the kind it was chosen as opens again at once.
        sdk.Boards() = untouched;
        ASSERT_TRUE(c->Open(0, Encoding_Rgb24, false, text)) << text;
        EXPECT_TRUE(c->Close());
        EXPECT_EQ(sdk.OpenBoardHandles(), 0);
    }
    sdk.Boards() = untouched;
}
}  // namespace
