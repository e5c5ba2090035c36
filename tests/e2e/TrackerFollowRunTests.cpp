// A cube that follows a tracker in the built program, headless, in a network namespace of the
// test's own: the project holds a receiver on 127.0.0.1, a cube primitive whose three
// tracker-follow points name what they follow, and a projector that looks at the cube. A
// Python source plays the tracker held still at a pose of the run's choosing; the projector's
// picture shows the cube where the source put it, and a run with another pose shows it
// elsewhere. Two trackers: a BlackTrax trackable whose LEDs 0, 1 and 2 the points name, and a
// FreeD camera (camera 1, named by every point), whose pose the cube takes whole.
#include "e2e/OwnNetwork.h"
#include "e2e/PngImage.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

constexpr int kPort = 24002;
constexpr int kFreeDPort = 30261;
constexpr int kProjectorW = 320, kProjectorH = 180;
constexpr double kProjectorVFov = 40.0;
constexpr double kProjectorDistance = 6.0;
constexpr double kPi = 3.14159265358979323846;

// The projector's program: its rendered picture straight to its output.
std::string ProjectorSetup(int projector)
{
    const std::string tick = Node(20, 1, "Tick", 24.0f, "", "", Pin(20, "ProjTickRunOutAa", 9, "Run", true), projector);
    const std::string input =
        Node(21, 53, "Input texture", 24.0f, "", "", Pin(21, "ProjInputTexture", 7, "Texture", true), projector);
    const std::string output = Node(22, 54, "Output texture", 480.0f,
                                    R"(, "InLife": )" + Pin(22, "ProjOutputInLife", 9, "", false),
                                    Pin(22, "ProjOutputTextur", 7, "Texture", false), "", projector);
    return R"({"VXId": )" + std::to_string(projector + 1) + R"(, "Variables": [], "Nodes": [)" + tick + "," + input +
           "," + output + R"(], "Connections": [)" + Wire(23, "ProjTickRunOutAa", "ProjOutputInLife", projector) + "," +
           Wire(24, "ProjInputTexture", "ProjOutputTextur", projector) + R"(], "Comments": []})";
}

// The tracker a run follows: its receiver, the marker name of point `i` and its source.
struct Followed
{
    const char* what;
    int32_t type;
    const char* receiverName;
    std::string receiverData;
    std::string (*marker)(int point);
    std::string script;
    std::string (*arguments)(double x, double y);
    // The received lines a run waits for before its picture is taken (see RunWithPose).
    int receivedLines;
};

const Followed kBlackTrax{
    "BlackTrax trackable",
    10015,
    "BlackTrax receiver 0",
    R"({"Address": "", "Local Port": )" + std::to_string(kPort) +
        R"(, "Data types": [{"Position": true}, {"Orientation": true}, {"Acceleration": true}, )"
        R"({"Velocity": true}, {"LEDs": true}], "Interpolate": false, "Delay": 5000, "Multicast": false})",
    // The three points sit where the source's still trackable carries its LEDs 0, 1 and 2.
    [](int point) { return "Mic1-" + std::to_string(point); },
    "/rttrp/rttrp_sender.py",
    [](double x, double y) {
        return "127.0.0.1 " + std::to_string(kPort) + " 100000 big 10 pose=" + std::to_string(x) + "," +
               std::to_string(y) + ",0 orphan-stop";
    },
    // At most one line a second: three span two seconds of the stream.
    3,
};
const Followed kFreeDCamera{
    "FreeD camera",
    10017,
    "FreeD receiver 0",
    R"({"Address": "", "Local Port": )" + std::to_string(kFreeDPort) + R"(, "Latency": 0})",
    // Every point names camera 1: the camera's pose places them all.
    [](int) { return std::string("1"); },
    "/tracking/camera_tracker_sender.py",
    [](double x, double y) {
        return "freed 127.0.0.1 " + std::to_string(kFreeDPort) + " 0 10 good pose=" + std::to_string(x) + "," +
               std::to_string(y) + ",0,0,0,0 orphan-stop";
    },
    // A line for each frame that took data.
    10,
};

std::string Point(const Followed& followed, int id, int point, const char* pos)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 21, "Name": "CTP-0)" + std::to_string(point + 1) +
           R"(", "Pos": )" + pos + R"(, "EditColor": [1.0, 0.0, 0.0], "Names": ")" + followed.marker(point) +
           R"(", "Owner": 7102})";
}

std::string FollowProject(const Followed& followed)
{
    const std::string receiver =
        vxtest::DeviceRecord(9101, followed.type, followed.receiverName, false, followed.receiverData);
    const std::string capture = R"({"VFov": )" + std::to_string(kProjectorVFov) +
                                R"(, "VShift": 0.0, "HShift": 0.0, "Near": 0.1, "Far": 100.0})";
    return std::string(R"({
  "Version": "4.0.0-dev",
  "Devices": {"Nodes": [)") +
           receiver + R"(], "Comments": []},
  "Viewport": {"Objects": [
    {"VXId": 7102, "VXType": 0, "Type": 11, "Name": "Cube", "Pos": [0, 3, 0], "Color": [0.9, 0.1, 0.1], "RenderMode": 1,
     "Apply": true, "TrackFolDevice": 9101, "TrackFolObjPts": [)" +
           Point(followed, 7110, 0, "[-0.25, -0.25, 0.25]") + ", " + Point(followed, 7111, 1, "[0.25, -0.25, 0.25]") +
           ", " + Point(followed, 7112, 2, "[0.25, 0.25, 0.25]") + R"(],
     "Data": {"Type": 1, "Autoblend": false, "Data": {"UI": 1, "Sub0": 1, "Sub1": 1, "Sub2": 1, "Sub3": 1, "Rad0": 0.5, "Rad1": 0.5}}},
    {"VXId": 7103, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": [0, 0, )" +
           std::to_string(kProjectorDistance) + R"(],
     "Data": {"Resolution": [)" + std::to_string(kProjectorW) + ", " + std::to_string(kProjectorH) +
           R"(], "Viewport": true, "Sources": [7102], "Setup": )" + ProjectorSetup(7103) + R"(, "Capture": )" + capture +
           R"(}}]}
})";
}

struct Blob
{
    int count = 0;
    double x = 0.0, y = 0.0;
};

// The centre of the pixels that differ from the picture's corner (the background).
Blob LitBlob(const vxtest::PngImage& image)
{
    Blob b;
    const unsigned char* corner = image.At(0, 0);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const unsigned char* p = image.At(x, y);
            if (std::abs(p[0] - corner[0]) + std::abs(p[1] - corner[1]) + std::abs(p[2] - corner[2]) < 48) continue;
            ++b.count;
            b.x += x;
            b.y += y;
        }
    if (b.count > 0)
    {
        b.x /= b.count;
        b.y /= b.count;
    }
    return b;
}

// Where a point of the stage lands in the projector's picture (the projector looks down -z).
void Expected(double wx, double wy, double& px, double& py)
{
    const double halfH = kProjectorDistance * std::tan(kProjectorVFov / 2.0 * kPi / 180.0);
    const double halfW = halfH * kProjectorW / kProjectorH;
    px = (0.5 + 0.5 * wx / halfW) * kProjectorW;
    py = (0.5 - 0.5 * wy / halfH) * kProjectorH;
}

// One run with the tracker held at (x, y, 0): the projector's picture, the log in `log`.
vxtest::PngImage RunWithPose(const Followed& followed, double x, double y, std::string& log)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Follow";
    const fs::path shots = run.Folder().Path() / "shots";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Follow.vx", FollowProject(followed));
    vxtest::StandIn source;
    source.script = std::string(VX_TEST_DATA_DIR) + followed.script;
    source.arguments = followed.arguments(x, y);
    source.name = "source";
    const bool started = run.StartWrapped(vxtest::OwnMulticastNetworkWithStandIn(source, run.Folder().Path()),
                                          {"-headless", "-frames", "100000", "-project",
                                           (project / "Follow.vx").string(), "-screenshot", shots.string()});
    // The picture is taken at the end. The receiver's lines come from frames that took the
    // pose, so once a few of them are logged, the cube has stood there for frames since.
    const std::string received = std::string(followed.receiverName) + "\" received \"";
    auto steps = [&] {
        const std::string text = vxtest::ProgramRun::AllLogsIn(project / "Logs") + run.LatestLog();
        int count = 0;
        for (size_t at = text.find(received); at != std::string::npos; at = text.find(received, at + 1)) ++count;
        return count;
    };
    for (int i = 0; started && i < 3600 && run.Running() && steps() < followed.receivedLines; ++i)
        std::this_thread::sleep_for(50ms);
    run.Signal(SIGTERM);
    const bool ran = started && run.Wait(240s);
    log = vxtest::ProgramRun::AllLogsIn(project / "Logs") + run.LatestLog();
    EXPECT_TRUE(ran) << run.Err().substr(0, 4000);
    EXPECT_EQ(run.ExitCode(), 0) << run.Err().substr(0, 4000);
    return vxtest::LoadPng(shots / "Projector.png");
}
}  // namespace

TEST(ProgramTrackerFollowRun, TheCubeStandsInTheProjectorWhereTheTrackerIs)
{
    if (!vxtest::CanMakeOwnMulticastNetwork()) GTEST_SKIP() << "no user and network namespaces on this machine";
    struct Pose
    {
        double x, y;
    };
    const Pose poses[] = {{-1.0, 0.5}, {1.25, -0.5}};
    for (const Followed* followed : {&kBlackTrax, &kFreeDCamera})
    {
        Blob blobs[2];
        for (int i = 0; i < 2; ++i)
        {
            std::string log;
            const vxtest::PngImage picture = RunWithPose(*followed, poses[i].x, poses[i].y, log);
            ASSERT_EQ(picture.width, kProjectorW) << followed->what << ": no projector picture\n" << log.substr(0, 6000);
            EXPECT_NE(log.find(std::string(followed->receiverName) + "\" received \""), std::string::npos)
                << followed->what << "\n" << log.substr(0, 6000);
            blobs[i] = LitBlob(picture);
            ASSERT_GT(blobs[i].count, 1000) << followed->what << ": the cube is not in the picture\n" << log.substr(0, 4000);
            // The points sit a quarter metre off the cube's centre, as the LEDs off the
            // trackable's origin (or round the camera's): the cube's red face is centred where
            // the pose puts that origin.
            double px = 0.0, py = 0.0;
            Expected(poses[i].x, poses[i].y, px, py);
            EXPECT_NEAR(blobs[i].x, px, 6.0) << followed->what << ", pose " << i;
            EXPECT_NEAR(blobs[i].y, py, 6.0) << followed->what << ", pose " << i;
        }
        EXPECT_GT(blobs[1].x - blobs[0].x, 40.0) << followed->what << ": the second pose lies to the right";
    }
}
