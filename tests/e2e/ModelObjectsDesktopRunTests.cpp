// Placing a 3D-model asset from the viewport in the running desktop program with real X input:
// a right click on the floor opens the add menu, "Imported 3D models" lists the project's model
// asset, choosing it makes one model per named object of the file, and FILE > "Save"
// writes them with their sub-mesh indexes, each a content source of the output maps.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ModelObjectsDesktopRun, ImportedModelsInTheAddMenuPlaceTheAssetsPartsThatAreSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Set";
    fs::create_directories(folder / "Assets");
    const fs::path model = folder / "Assets" / "set.obj";
    vxtest::WriteFile(model, "o Deck\nv -1 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\no Truss\nv -1 2 0\nv 1 2 0\nv 1 3 0\nf 4 5 6\n");
    const fs::path project = folder / "Set.vx";
    vxtest::WriteFile(project, R"({"Version": "4.0.0-dev", "DAssets": [{"VXId": 6100, "VXType": 12, "Type": 4,
        "Name": "Stage set", "Path": ")" + model.string() + R"("}], "RAssets": [], "Viewport": {"Objects": []}})");
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();

    ASSERT_TRUE(desktop.OpenFloorAddMenu()) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Imported 3D models")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.ClickPopupItem("Stage set")) << desktop.Error();
    desktop.WaitFrames(30);
    desktop.Screenshot(desktop.Program().Folder().Path() / "models-placed.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    const std::string models = "[.Viewport.Objects[]? | select(.Type == 12)]";
    std::string count;
    for (int i = 0; i < 100 && count != "2"; ++i)
    {
        count = vxtest::Jq(models + " | length", project);
        if (count != "2") desktop.WaitFrames(10);
    }
    EXPECT_EQ(count, "2") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(models + " | map(.Name) | join(\",\")", project), "\"Deck,Truss\"") << vxtest::Jq(".Viewport", project);
    EXPECT_EQ(vxtest::Jq(models + " | map(.Data.SubBatchIndex) | join(\",\")", project), "\"0,1\"");
    EXPECT_EQ(vxtest::Jq(models + " | map(.Data.Asset) | unique | join(\",\")", project), "\"6100\"");
    // Each part is a content source of the output maps, saved among their inputs.
    EXPECT_EQ(vxtest::Jq("[.Viewport.Objects[]? | select(.Type == 12) | .VXId] as $ids | [.\"Video.Output\".Inputs[]? | "
                         "select(.Object as $o | $ids | index($o))] | length",
                         project),
              "2")
        << vxtest::Jq(".\"Video.Output\".Inputs", project);
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
