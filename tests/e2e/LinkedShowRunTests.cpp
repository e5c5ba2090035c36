// One show linked every way at once, in a headless run of the built program: a NotchLC clip of
// the tests' encoder plays on the canvas "Pattern" and, through Set texture, to an NDI sender
// on the program's NDI test bus (VOREXA_NDI=testbus); LiveLink and "Send timecode to UE" are on
// for two projectors, with the engine plugin's stand-in listening in a network and mount
// namespace of the run's own; a Read UE data node sets the global variable "zoom" from the
// block the UE data stand-in writes, and a Save project file node writes the project each frame.
// The canvas picture and the sender's received picture are ffmpeg's decode within 2 levels; the
// plugin gets one 120-byte datagram per projector per frame and the timecode block; the copy of
// the project holds the variable as the block gave it.
#include "e2e/LinkedShowText.h"
#include "e2e/OwnNetwork.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/NotchLcClip.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr int kLinkedFrames = 300;
constexpr int kLinkedWidth = 320;
constexpr int kLinkedHeight = 180;

std::string LinkedShow(const fs::path& clip, const fs::path& copy)
{
    using namespace vxtest;
    const NodesAndWires zoom = ReadUeZoomNodes(8001);
    const std::string nodes = TickNode() + "," + zoom.nodes + "," + PlayVideoByPathNode(4, clip) + "," +
                              RenderTextureNode(5, "Render", "7001") + "," +
                              SetTextureOnDeviceNode(6, "Setndi", 9004, 720.0f) + "," + SaveProjectFileNode(7, copy, 960.0f);
    const std::string wires = zoom.wires + "," + Wire(12, "TickRunOutputAaa", "RenderInLifeAaaa") + "," +
                              Wire(13, "VideoTextureOutA", "RenderTextureAaa") + "," +
                              Wire(14, "RenderOutLifeAaa", "SetndiInLifeAaaa") + "," +
                              Wire(15, "VideoTextureOutA", "SetndiTextureAaa") + "," +
                              Wire(16, "SetndiOutLifeAaa", "SaveaaInLifeAaaa");
    std::string show = CanvasOnOutputShow(kLinkedWidth, kLinkedHeight, nodes, wires);
    const std::string objects = "\"Viewport\": {\"Objects\": [";
    show.insert(show.find(objects) + objects.size(), UnrealSubjectProjectors() + ",\n    ");
    show.insert(show.find('{') + 1, std::string("\n  \"ProjectSettings\": {\"ApplicationFramerate\": [25, 1]},\n  ") +
                                        UnrealLinkOnSection() + UeZoomVariableText());
    return WithDevicesSection(show, DeviceRecord(8001, 10030, "UE data receiver 0", false, "{}") + "," +
                                        NdiSenderRecord(9004, "Show out"));
}

// The largest difference of the picture's colour channels from the RGBA reference, and where.
std::string LinkedWorstDifference(const vxtest::PngImage& picture, const std::vector<uint8_t>& reference, int& worst)
{
    worst = 0;
    int worstX = 0, worstY = 0;
    for (int y = 0; y < kLinkedHeight; ++y)
        for (int x = 0; x < kLinkedWidth; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const int d = std::abs(int(picture.At(x, y)[c]) - int(reference[(size_t(y) * kLinkedWidth + x) * 4 + c]));
                if (d > worst) worst = d, worstX = x, worstY = y;
            }
    return "at " + std::to_string(worstX) + "," + std::to_string(worstY);
}
}  // namespace

TEST(LinkedShowRun, ANotchLcShowReachesTheCanvasTheNdiBusTheUnrealPluginAndTheSavedVariable)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    const fs::path shm = run.Folder().Path() / "shm";
    const fs::path sent = run.Folder().Path() / "sent";
    const fs::path shots = run.Folder().Path() / "shots";
    for (const fs::path& f : {folder, shm, sent}) fs::create_directories(f);

    // Every frame of the clip the same opaque picture: whichever frame the last one shows, it is this.
    vxtest::NotchLcEncodeOptions options;
    options.flatChroma = true;
    const std::vector<uint8_t> picture = vxtest::NotchLcTestPicture(kLinkedWidth, kLinkedHeight, 1);
    const std::vector<uint8_t> packet =
        vxtest::NotchLcLz4Packet(vxtest::EncodeNotchLcPayload(picture.data(), kLinkedWidth, kLinkedHeight, options));
    const fs::path clip = folder / "notchlc.mov";
    ASSERT_TRUE(vxtest::WriteNotchLcMovFile(clip, std::vector<std::vector<uint8_t>>(50, packet), kLinkedWidth,
                                            kLinkedHeight, 25));
    const fs::path copy = folder / "Saved copy.vx";
    vxtest::WriteFile(folder / "Show.vx", LinkedShow(clip, copy));

    run.SetEnv("VOREXA_NDI=testbus");
    run.SetEnv("VOREXA_NDI_SENT_FOLDER=" + sent.string());
    // The UE data stand-in writes {"zoom": 1234.5} into the engine's block every 10 ms.
    const std::string ueData = "/usr/bin/python3 " + std::string(VX_TEST_DATA_DIR) +
                               "/unreal/ue_data_peer.py /dev/shm UE2VXCustomData '{\"zoom\": 1234.5}'";
    ASSERT_TRUE(run.StartWrapped(vxtest::BesideUnrealPluginStandIn(folder, shm, ueData),
                                 {"-headless", "-frames", std::to_string(kLinkedFrames), "-project",
                                  (folder / "Show.vx").string(), "-screenshot", shots.string()}));
    const auto all = [&] {
        return run.LatestLog() + vxtest::ProgramRun::LatestLogIn(folder / "Logs") + "\nstand-in: " +
               vxtest::ReadFile(folder / "peer.out").substr(0, 2000) + vxtest::ReadFile(folder / "peer.err");
    };
    ASSERT_TRUE(run.Wait(300s)) << all();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err().substr(0, 4000) << all();
    ASSERT_EQ(vxtest::ReadFile(folder / "peer.rc"), "0\n") << all();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(folder / "Logs");
    EXPECT_EQ(log.find("NotchLC frame dropped"), std::string::npos) << log;
    EXPECT_NE(log.find("\"NDI Sender 0\" enabled (local)"), std::string::npos) << log;
    EXPECT_NE(log.find("\"UE data receiver 0\" enabled"), std::string::npos) << log;

    // The canvas and what the sender's receivers got: ffmpeg's decode of the clip's frame.
    vxtest::FfmpegNotchLc ffmpeg;
    const std::vector<uint8_t> reference = ffmpeg.DecodeRgba(packet);
    ASSERT_EQ(reference.size(), size_t(kLinkedWidth) * kLinkedHeight * 4);
    for (const fs::path& png : {shots / "Pattern.png", sent / "Show_out.png"})
    {
        const vxtest::PngImage got = vxtest::LoadPng(png);
        ASSERT_TRUE(got.pixels) << png << "\n" << log;
        ASSERT_EQ(got.width, kLinkedWidth) << png;
        ASSERT_EQ(got.height, kLinkedHeight) << png;
        int worst = 0;
        const std::string where = LinkedWorstDifference(got, reference, worst);
        EXPECT_LE(worst, 2) << png << " " << where;
    }

    // One 120-byte datagram per projector and frame, each frame's pair in the stage's order, and
    // the timecode block (no parent timeline: zero timecode at the project's 25/1).
    std::istringstream lines(vxtest::ReadFile(folder / "peer.out"));
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    rapidjson::Document d;
    d.Parse(last.c_str());
    ASSERT_FALSE(d.HasParseError()) << all();
    std::map<int, int> perSubject;
    const auto& datagrams = d["datagrams"];
    for (const auto& g : datagrams.GetArray())
    {
        EXPECT_EQ(g["len"].GetInt(), 120);
        ++perSubject[g["id"].GetInt()];
    }
    ASSERT_EQ(perSubject.size(), 2u) << all();
    EXPECT_EQ(perSubject[7301], perSubject[7302]);
    EXPECT_GE(perSubject[7301], kLinkedFrames / 3) << all();
    EXPECT_LE(perSubject[7301], kLinkedFrames) << all();
    for (rapidjson::SizeType i = 0; i + 1 < datagrams.Size(); i += 2)
    {
        EXPECT_EQ(datagrams[i]["id"].GetInt(), 7301);
        EXPECT_EQ(datagrams[i + 1]["id"].GetInt(), 7302);
    }
    ASSERT_TRUE(d["block"].IsString()) << all();
    EXPECT_EQ(std::string(d["block"].GetString()), "00000000" "19000000" "01000000" "00000000") << all();

    // The variable as the block set it, in the project the run saved.
    ASSERT_TRUE(fs::exists(copy)) << log;
    EXPECT_EQ(vxtest::Jq(vxtest::UeZoomQuery(), copy), "1234.5") << log;
}
