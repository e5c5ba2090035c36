// Stored camera positions and measures in the running program: a headless run of a project that
// holds too many stored cameras and a measure reads them without a wiring complaint, keeps the
// newest 16 and says so in the log.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramViewportCameras, AProjectWithFortyStoredCamerasAndAMeasureRunsCleanly)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Cams";
    fs::create_directories(project);
    std::string cams;
    for (int i = 0; i < 40; ++i)
        cams += std::string(i ? "," : "") + R"({"Name": "cam )" + std::to_string(i) + R"(", "Eye": [)" +
                std::to_string(i) + R"(, 2, 5], "Rot": [0, 0, 0, 1], "Angle": 50})";
    vxtest::WriteFile(project / "Cams.vx",
                      R"({"Version": "4.0.0-dev", "Viewport": {"Objects": [], "Measures": [)"
                      R"({"VXId": 500, "VXType": 27, "Name": "Stage width", "Pt1": [0, 0, 0], "Pt2": [12, 0, 0]}]},)"
                      R"( "Renderer": {"Cam": [)" +
                          cams + "]}}");
    ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-project", (project / "Cams.vx").string()}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    EXPECT_NE(log.find("40 stored camera positions, only the newest 16 are kept"), std::string::npos) << log;
    EXPECT_EQ(log.find("Wiring"), std::string::npos) << log;
}
