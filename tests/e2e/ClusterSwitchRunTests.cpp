// The built program's cluster switch: -vornet turns it on, the project keeps it in its "Vornet"
// section, and the next run that opens that project turns it on again without the option.
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A show that saves itself to `copy` on its first frames.
std::string SavingShow(const fs::path& copy)
{
    const std::string save = vxtest::Node(
        2, 159, "Save project file", 240.0f, vxtest::LifePins(2, "Saveaa"),
        vxtest::Pin(2, "SaveaaPathAaaaaa", 4, "File path", false, vxtest::StringValue(copy.string())), "");
    return vxtest::CanvasOnOutputShow(64, 32, vxtest::TickNode() + "," + save,
                                      vxtest::Wire(3, "TickRunOutputAaa", "SaveaaInLifeAaaa"));
}

// The saved copy's "Vornet" "Enabled"; -1 when the copy or the member is missing.
int SavedSwitch(const fs::path& copy)
{
    const std::string text = vxtest::ReadFile(copy);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Vornet") || !doc["Vornet"].IsObject()) return -1;
    const auto& vornet = doc["Vornet"];
    if (!vornet.HasMember("Enabled") || !vornet["Enabled"].IsBool()) return -1;
    return vornet["Enabled"].GetBool() ? 1 : 0;
}
}  // namespace

TEST(ProgramClusterSwitch, TheSwitchOfALaunchIsSavedAndOpensWithTheProject)
{
    vxtest::ProgramRun first;
    const fs::path folder = first.Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path copyA = folder / "CopyA.vx";
    // No "Vornet" section: the launch option's switch stays.
    vxtest::WriteFile(folder / "Show.vx", SavingShow(copyA));
    vxtest::WriteOwnClusterChannels(first.ConfigDir());
    ASSERT_TRUE(first.Run({"-headless", "-frames", "120", "-vornet", "-project", (folder / "Show.vx").string()}, 180s))
        << first.Err();
    EXPECT_EQ(first.ExitCode(), 0) << first.Err();
    ASSERT_EQ(SavedSwitch(copyA), 1) << vxtest::ReadFile(copyA).substr(0, 2000);

    // The copy saves itself again, elsewhere: opened without the option, its section turns the
    // cluster on.
    std::string copy = vxtest::ReadFile(copyA);
    const fs::path copyB = folder / "CopyB.vx";
    const std::string from = copyA.string(), to = copyB.string();
    ASSERT_NE(copy.find(from), std::string::npos);
    copy.replace(copy.find(from), from.size(), to);
    vxtest::WriteFile(folder / "Again.vx", copy);
    vxtest::ProgramRun second;
    vxtest::WriteOwnClusterChannels(second.ConfigDir());
    ASSERT_TRUE(second.Run({"-headless", "-frames", "120", "-project", (folder / "Again.vx").string()}, 180s))
        << second.Err();
    EXPECT_EQ(second.ExitCode(), 0) << second.Err();
    EXPECT_EQ(SavedSwitch(copyB), 1) << vxtest::ReadFile(copyB).substr(0, 2000);

    // Without the option and without a section, the cluster stays off.
    vxtest::ProgramRun third;
    const fs::path copyC = folder / "CopyC.vx";
    vxtest::WriteFile(folder / "Plain.vx", SavingShow(copyC));
    ASSERT_TRUE(third.Run({"-headless", "-frames", "120", "-project", (folder / "Plain.vx").string()}, 180s))
        << third.Err();
    EXPECT_EQ(SavedSwitch(copyC), 0) << vxtest::ReadFile(copyC).substr(0, 2000);
}
