// The built program started headless with a frame count: it runs its frames, shuts down in
// order and leaves its logs and screenshots behind.
#include "e2e/ProgramRun.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(ProgramStartup, HeadlessRunEndsInOrderAndLeavesItsScreenshot)
{
    vxtest::ProgramRun run;
    const fs::path shots = run.Folder().Path() / "shots";
    ASSERT_TRUE(run.Run({"-headless", "-frames", "30", "-screenshot", shots.string()}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find("Application closing"), std::string::npos) << log;
    // Every seam and step of the built subsystems is bound: the wiring check says nothing.
    EXPECT_EQ(log.find("[Wiring]"), std::string::npos) << log;
    // The object trace reaches the console log: the global object's creation is there.
    const std::string console = run.ConsoleLog();
    EXPECT_NE(console.find("CreateObject {GlobalObject"), std::string::npos) << console;
    bool png = false;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(shots, ec)) png |= e.path().extension() == ".png";
    EXPECT_TRUE(png);
}

TEST(ProgramStartup, ModelInThePropsFolderIsLoadedAsAProp)
{
    vxtest::ProgramRun run;
    vxtest::WriteFile(run.DataDir() / "props" / "triangle.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_TRUE(run.Run({"-headless", "-frames", "30"}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find("Starting to load props..."), std::string::npos) << log;
    EXPECT_NE(log.find("(1) props loaded."), std::string::npos) << log;
    EXPECT_EQ(log.find("could not be loaded"), std::string::npos) << log;
}

namespace
{
// A four-pixel RGBW strip as the fixture editor writes it.
std::string FixturePanelText()
{
    std::string text = "<fixture>\n\t<manufacturer>\n\t\t<name>Maker</name>\n\t\t<dateofcreation>2024-01-02 03:04:05"
                       "</dateofcreation>\n\t</manufacturer>\n\t<product>\n\t\t<name>Strip</name>\n\t\t<shape>grid"
                       "</shape>\n\t\t<gridrows>1</gridrows>\n\t\t<gridcolumns>4</gridcolumns>\n\t\t<objreference/>\n"
                       "\t\t<pixel>\n\t\t\t<type>RGBW</type>\n\t\t\t<method>Average</method>\n\t\t</pixel>\n"
                       "\t\t<notes/>\n\t</product>\n\t<properties>\n\t\t<panel>\n\t\t\t<width>100</width>\n"
                       "\t\t\t<height>25</height>\n\t\t</panel>\n\t</properties>\n\t<pixels>\n";
    for (int i = 0; i < 4; ++i)
        text += "\t\t<pixel i=\"" + std::to_string(i) + "\">\n\t\t\t<rx>" + std::to_string(-0.375 + 0.25 * i) +
                "</rx>\n\t\t\t<ry>0</ry>\n\t\t</pixel>\n";
    return text + "\t</pixels>\n\t<order>0;1;2;3</order>\n</fixture>\n";
}
}  // namespace

// The fixture templates of the program-data "fixtures" folder are read with the fixture-file
// reader: a real fixture is listed, a cut-off one is refused with a line naming it, and neither
// file is changed.
TEST(ProgramStartup, ProgramFixturesAreReadAndACutFileIsRefused)
{
    vxtest::ProgramRun run;
    const fs::path folder = run.DataDir() / "fixtures";
    const std::string panel = FixturePanelText();
    const std::string cut = panel.substr(0, panel.size() / 2);
    vxtest::WriteFile(folder / "Strip.xml", panel);
    vxtest::WriteFile(folder / "Cut.xml", cut);
    ASSERT_TRUE(run.Run({"-headless", "-frames", "10"}, 120s)) << run.Err();
    EXPECT_EQ(run.ExitCode(), 0) << run.Err();
    const std::string log = run.LatestLog();
    EXPECT_NE(log.find("Finished loading fixture templates. 1 fixtures loaded."), std::string::npos) << log;
    EXPECT_NE(log.find((folder / "Cut.xml").string() + ": not readable as XML"), std::string::npos) << log;
    EXPECT_NE(log.find("Failed to load fixture from \"" + (folder / "Cut.xml").string() + "\"."), std::string::npos)
        << log;
    EXPECT_EQ(vxtest::ReadFile(folder / "Strip.xml"), panel);
    EXPECT_EQ(vxtest::ReadFile(folder / "Cut.xml"), cut);
    // The default fixture is built in memory from the program's own text: start-up writes no
    // file for it.
    EXPECT_FALSE(fs::exists(run.DataDir() / "Default 4x4RGB Fixture.xml"));
}
