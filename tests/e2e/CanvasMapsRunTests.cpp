// The canvas maps' view kept by the built program across save, load and save: a show whose
// layer saves a copy of the project every frame is run twice, the second time from the copy.
// The copy's "Canvases" holds what the show gave, and the second save writes it unchanged.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string SavingShow(const fs::path& copy, const std::string& canvases)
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
    show.replace(show.find('{'), 1, "{\n  \"Canvases\": " + canvases + ",");
    return show;
}
}  // namespace

TEST(CanvasMapsRun, TheCanvasesSectionIsTheSameAcrossSaveLoadAndSave)
{
    vxtest::ProgramRun first;
    const fs::path folder = first.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    const fs::path copy = folder / "Saved copy.vx";
    // Padding below the least is raised on read; the other values are kept as given.
    vxtest::WriteFile(project, SavingShow(copy, R"({"Padding": 3, "Zoom": [1.5, 0.75], "Pan.Content": [-40, 12],
        "Pan.Target": [10.5, -64], "Labels": false, "Indicator": true, "Indicator.FX": true})"));

    ASSERT_TRUE(first.Run({"-headless", "-frames", "200", "-project", project.string()}, 120s)) << first.Err();
    EXPECT_EQ(first.ExitCode(), 0) << first.Err();
    ASSERT_TRUE(fs::exists(copy)) << vxtest::ProgramRun::AllLogsIn(folder / "Logs");
    const std::string saved = vxtest::Jq(".Canvases", copy);
    EXPECT_EQ(saved,
              R"({"Padding":8,"Zoom":[1.5,0.75],"Pan.Content":[-40,12],"Pan.Target":[10.5,-64],"Labels":false,)"
              R"("Indicator":true,"Indicator.FX":true})");

    // The copy opened under another name; its layer saves it again to the copy's path.
    const fs::path reopened = folder / "Reopened.vx";
    fs::rename(copy, reopened);
    vxtest::ProgramRun second;
    ASSERT_TRUE(second.Run({"-headless", "-frames", "200", "-project", reopened.string()}, 120s)) << second.Err();
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(vxtest::Jq(".Canvases", copy), saved);
    EXPECT_EQ(vxtest::Jq(".Groups[0].Timelines[0].Name", copy), "\"Pattern show\"");
}
