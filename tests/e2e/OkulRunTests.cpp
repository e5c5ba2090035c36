// A headless run of the built program whose layer fires a "Run Okul calibration" node every
// frame, on a stage without a streaming Okul camera: the calibration is refused with the
// controller's own line, nothing starts and the program ends normally.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Value;
using vxtest::Wire;

std::string RunOkulProject()
{
    const std::string inputs = Pin(2, "OkulRunClearAaaa", 3, "Clear export directory", false, Value("true")) + "," +
                               Pin(2, "OkulRunRegenAaaa", 3, "Regenerate virtual points", false, Value("false")) + "," +
                               Pin(2, "OkulRunSpacingAa", 2, "Spacing [px]", false, Value("96")) + "," +
                               Pin(2, "OkulRunCompZeroA", 16, "Component 0", false) + "," +
                               Pin(2, "OkulRunCompOneAa", 16, "Component 1", false);
    const std::string run = Node(2, 180, "Run Okul calibration", 400.0f, vxtest::LifePins(2, "OkulRu"), inputs,
                                 Pin(2, "OkulRunDoneAaaaa", 9, "Completed", true));
    const std::string nodes = vxtest::TickNode() + "," + run;
    const std::string wires = Wire(10, "TickRunOutputAaa", "OkulRuInLifeAaaa");
    std::string show = vxtest::CanvasOnOutputShow(64, 36, nodes, wires);
    // The project's calibration settings, as an earlier save wrote them.
    const std::string section =
        R"("Okul": {"Virtual": false,"ViewType": 0,"SelectionType": 0,"HelperShow": true,"HelperLabels": false,)"
        R"("IncludeOkulPts": true,"Spacing": 64,"ProjectorLoop": 2,"CameraLoop": 1,"Kernel": 14,"Iterations": 30,)"
        R"("Epsilon": 0.0001,"Range": [20.0, 150.0],"Advanced": false,"Thr.White": 128,"Thr.Black": 196,)"
        R"("Thr.Auto": true,"Delta.Fix": true,"Delta": 10,"Expert": false,"Zoom.0": 2.0,"Zoom.1": 2.0,)"
        R"("Pan.0": [-128.0, -64.0],"Pan.1": [-128.0, -64.0]})";
    const size_t open = show.find('{');
    show.insert(open + 1, section + ",");
    return show;
}
}  // namespace

TEST(OkulRun, RunOkulCalibrationWithoutAStreamingCameraIsRefusedWithItsLine)
{
    vxtest::ProgramRun run;
    const fs::path project = run.Folder().Path() / "Okul";
    fs::create_directories(project);
    vxtest::WriteFile(project / "Okul.vx", RunOkulProject());
    ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-project", (project / "Okul.vx").string()}, 180s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
    ASSERT_NE(log.find("Loading project file"), std::string::npos) << log;
    EXPECT_NE(log.find("Error while calibrating: No active Okul camera component detected."), std::string::npos) << log;
    EXPECT_EQ(log.find("Calibration worker"), std::string::npos) << "nothing started\n" << log;
}
