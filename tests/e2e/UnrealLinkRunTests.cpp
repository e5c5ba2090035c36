// The Unreal link in the built program, headless, in a network and mount namespace of its own
// (its own loopback, its own /dev/shm): a project with LiveLink and "Send timecode to UE" on and
// two projectors; a Python stand-in of the engine's plugin receives the LiveLink datagrams on
// 127.0.0.1:20000, connects to 20001 and reads the timecode block the program wrote.
#include "e2e/LinkedShowText.h"
#include "e2e/OwnNetwork.h"
#include "e2e/ProgramRun.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr int kFrames = 90;

std::string UnrealLinkShow()
{
    return "{\n  \"Version\": \"4.0.0-dev\",\n  \"ProjectSettings\": {\"ApplicationFramerate\": [25, 1]},\n  " +
           vxtest::UnrealLinkOnSection() + "\"Viewport\": {\"Objects\": [\n    " + vxtest::UnrealSubjectProjectors() +
           "]}\n}";
}
}  // namespace

TEST(UnrealLinkRun, ThePluginGetsOneLiveLinkDatagramPerProjectorPerFrameAndTheTimecodeBlock)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespace here";
    vxtest::ProgramRun run;
    const fs::path folder = run.Folder().Path() / "Show";
    const fs::path shm = run.Folder().Path() / "shm";
    fs::create_directories(folder);
    fs::create_directories(shm);
    vxtest::WriteFile(folder / "Show.vx", UnrealLinkShow());
    ASSERT_TRUE(run.StartWrapped(vxtest::BesideUnrealPluginStandIn(folder, shm),
                                 {"-headless", "-frames", std::to_string(kFrames), "-project", (folder / "Show.vx").string()}));
    const auto all = [&] {
        return run.LatestLog() + "\nstand-in: " + vxtest::ReadFile(folder / "peer.out") +
               vxtest::ReadFile(folder / "peer.err");
    };
    ASSERT_TRUE(run.Wait(240s)) << all();
    EXPECT_EQ(run.ExitCode(), 0) << all();
    ASSERT_EQ(vxtest::ReadFile(folder / "peer.rc"), "0\n") << all();

    std::istringstream lines(vxtest::ReadFile(folder / "peer.out"));
    std::string line, last;
    while (std::getline(lines, line))
        if (!line.empty()) last = line;
    rapidjson::Document d;
    d.Parse(last.c_str());
    ASSERT_FALSE(d.HasParseError()) << all();

    // One 120-byte datagram per projector and frame: the same count for both, each frame's pair
    // in the stage's order.
    std::map<int, int> perSubject;
    const auto& datagrams = d["datagrams"];
    for (const auto& g : datagrams.GetArray())
    {
        EXPECT_EQ(g["len"].GetInt(), 120);
        EXPECT_EQ(g["flags"].GetInt(), 0x8003);
        EXPECT_EQ(g["rate"][0].GetInt(), 25);
        EXPECT_EQ(g["rate"][1].GetInt(), 1);
        ++perSubject[g["id"].GetInt()];
    }
    ASSERT_EQ(perSubject.size(), 2u) << all();
    EXPECT_EQ(perSubject[7301], perSubject[7302]);
    // Sent from the frame after the staged load on, at most once per frame of the run.
    EXPECT_GE(perSubject[7301], kFrames / 3) << all();
    EXPECT_LE(perSubject[7301], kFrames) << all();
    for (rapidjson::SizeType i = 0; i + 1 < datagrams.Size(); i += 2)
    {
        EXPECT_EQ(datagrams[i]["id"].GetInt(), 7301);
        EXPECT_EQ(datagrams[i + 1]["id"].GetInt(), 7302);
    }
    // Left stands at x = -1 m: -100 cm on the first axis of the fourth column; y and z swapped.
    const auto& m = datagrams[0]["matrix"];
    EXPECT_NEAR(m[12].GetDouble(), -100.0, 1e-3);
    EXPECT_NEAR(m[13].GetDouble(), 300.0, 1e-3);
    EXPECT_NEAR(m[14].GetDouble(), 200.0, 1e-3);
    EXPECT_EQ(datagrams[0]["size"][0].GetInt(), 64);

    // The timecode block: no parent timeline, so zero timecode, and the project rate 25/1.
    ASSERT_TRUE(d["block"].IsString()) << all();
    EXPECT_EQ(std::string(d["block"].GetString()), "00000000" "19000000" "01000000" "00000000") << all();
}
