// A headless run of the built program whose layer fires a "Run Okul calibration" node every
// frame, on a stage without a streaming Okul camera: the calibration is refused with the
// controller's own line, nothing starts and the program ends normally.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
using vxtest::Node;
using vxtest::Pin;
using vxtest::Value;
using vxtest::Wire;

// objects: stage objects written into the viewport section before the show's own.
std::string RunOkulProject(const std::string& objects = "")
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
    const std::string list = R"("Objects": [)";
    if (!objects.empty()) show.insert(show.find(list) + list.size(), objects + ",\n    ");
    return show;
}
}  // namespace

TEST(OkulRun, RunOkulCalibrationWithoutAStreamingCameraIsRefusedWithItsLine)
{
    // A camera that takes part but has no device, and a projector that takes part.
    const std::string camera = R"({"VXId": 8001, "VXType": 0, "Type": 14, "Name": "Okul 0", "Pos": [0, 1.5, 4],)"
                               R"( "Data": {"Okul": true, "Resolution": [640, 360]}})";
    const std::string projector = R"({"VXId": 8101, "VXType": 0, "Type": 4, "Name": "Front", "Pos": [0, 2, 5],)"
                                  R"( "Data": {"Okul": true}})";
    struct Case
    {
        const char* what;
        std::string objects;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"no camera", "", {"Error while calibrating: No active Okul camera component detected."}},
        {"a camera without a device", camera + ",\n    " + projector,
         {"\"Okul 0\" not streaming and no offline data.", "Error while calibrating: Nothing to calibrate."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vxtest::ProgramRun run;
        const fs::path project = run.Folder().Path() / "Okul";
        fs::create_directories(project);
        vxtest::WriteFile(project / "Okul.vx", RunOkulProject(c.objects));
        ASSERT_TRUE(run.Run({"-headless", "-frames", "60", "-project", (project / "Okul.vx").string()}, 180s))
            << run.Err();
        EXPECT_EQ(run.ExitCode(), 0) << run.Err();
        const std::string log = run.LatestLog() + vxtest::ProgramRun::LatestLogIn(project / "Logs");
        ASSERT_NE(log.find("Loading project file"), std::string::npos) << log;
        for (const std::string& line : c.lines) EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
        EXPECT_EQ(log.find("Calibration worker"), std::string::npos) << "nothing started\n" << log;
    }
}
