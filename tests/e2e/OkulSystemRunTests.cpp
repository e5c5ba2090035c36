// A show holding an Okul system, run by the built program: a layer saves a copy of the project
// every frame; the copy holds the system (settings and world points) and the "OKULV2" settings
// that name it as they were given, a saved camera that names nothing is logged and dropped, and
// a second run from the copy writes both unchanged.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kSystem =
    R"({"VXId": 7300, "VXType": 0, "Type": 19, "Name": "Rig", "Pos": [0, 1, 0], "Data": {"Cameras": [9999], )"
    R"("Projectors": [], "EmptyCameraFrames": 4, "DotBoxSize": 96, "UseRenderPointCloud": false, )"
    R"("WorldPoints": [{"VXId": 7301, "VXType": 48, "Name": "Corner", "ScreenPoints": []}], "Blob_MinArea": 64, )"
    R"("UseClipDistance": [0.5, 40]}})";

std::string SavingShow(const fs::path& copy)
{
    using namespace vxtest;
    const std::string lives = R"(, "InLife": )" + Pin(30, "SaveaaInLifeAaaa", 9, "", false, "{}") + R"(, "OutLife": )" +
                              Pin(30, "SaveaaOutLifeAaa", 9, "", true, "{}");
    const std::string path = R"({"Value": ")" + copy.string() + R"(", "Default": ""})";
    const std::string nodes = TickNode() + "," +
                              Node(30, 159, "Save project file", 200.0f, lives,
                                   Pin(30, "SaveaaPathAaaaaa", 4, "File path", false, path), "");
    const std::string wires = Wire(40, "TickRunOutputAaa", "SaveaaInLifeAaaa");
    std::string show = CanvasOnOutputShow(64, 36, nodes, wires);
    // The system beside the canvas, and the settings that make it the calibration's.
    const std::string objects = "\"Objects\": [";
    show.insert(show.find(objects) + objects.size(), std::string(kSystem) + ", ");
    show.replace(show.find('{'), 1,
                 "{\n  \"OKULV2\": {\"StoreCapturedImages\": false, \"ParentSystem\": 7300, \"PreviewIndex\": 2},");
    return show;
}
}  // namespace

TEST(OkulSystemRun, TheSystemAndItsSettingsAreTheSameAcrossSaveLoadAndSave)
{
    vxtest::ProgramRun first;
    const fs::path folder = first.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    const fs::path copy = folder / "Saved copy.vx";
    vxtest::WriteFile(project, SavingShow(copy));

    // The node saves at most once a second, the first time a second after it was made: the
    // frames keep their period, so that the run's 200 frames last long enough for a save.
    ASSERT_TRUE(first.Run({"-headless", "-frames", "200", "-project", project.string()}, 120s)) << first.Err();
    EXPECT_EQ(first.ExitCode(), 0) << first.Err();
    ASSERT_TRUE(fs::exists(copy)) << vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    // A saved camera that names nothing is logged and dropped.
    EXPECT_NE(vxtest::ReadLogFilesBelow(first.Folder().Path()).find("Okul with ID=9999 not found"), std::string::npos);
    EXPECT_EQ(vxtest::Jq(".Viewport.Objects[] | select(.Type == 19) | .Data.Cameras", copy), "[]");
    const std::string settings = vxtest::Jq(".OKULV2", copy);
    EXPECT_EQ(settings, R"({"StoreCapturedImages":false,"CaptureNew":false,"UsePatternPreview":false,)"
                        R"("UseExportPointCloud":true,"ParentSystem":7300,"PreviewIndex":2})");
    const std::string system = vxtest::Jq(".Viewport.Objects[] | select(.Type == 19) | .Data", copy);
    EXPECT_NE(system.find(R"("EmptyCameraFrames":4,)"), std::string::npos) << system;
    EXPECT_NE(system.find(R"("DotBoxSize":96,)"), std::string::npos) << system;
    EXPECT_NE(system.find(R"("UseRenderPointCloud":false,)"), std::string::npos) << system;
    EXPECT_NE(system.find(R"("WorldPoints":[{"VXId":7301,"VXType":48,"Name":"Corner")"), std::string::npos) << system;
    EXPECT_NE(system.find(R"("Blob_MinArea":64,)"), std::string::npos) << system;
    EXPECT_NE(system.find(R"("UseClipDistance":[0.5,40])"), std::string::npos) << system;

    const fs::path reopened = folder / "Reopened.vx";
    fs::rename(copy, reopened);
    vxtest::ProgramRun second;
    ASSERT_TRUE(second.Run({"-headless", "-frames", "200", "-project", reopened.string()}, 120s)) << second.Err();
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(vxtest::Jq(".OKULV2", copy), settings);
    EXPECT_EQ(vxtest::Jq(".Viewport.Objects[] | select(.Type == 19)", copy),
              vxtest::Jq(".Viewport.Objects[] | select(.Type == 19)", reopened));
}
