// The fixture editor in the running desktop program, driven with real X input: TOOLS > "Fixture
// editor" opens it on its blank 4 x 4 model, the context menu connects it in snake order,
// "Save" asks for a name and "Create" writes the fixture file with the connected order.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// Frames until the file is there (bounded by frames drawn, not by the clock).
bool WaitForFile(vxtest::DesktopDriver& desktop, const fs::path& file, int frames = 600)
{
    for (int i = 0; i < frames / 10; ++i)
    {
        if (fs::exists(file)) return true;
        desktop.WaitFrames(10);
    }
    return fs::exists(file);
}

int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
}  // namespace

TEST(FixtureEditorDesktopRun, TheBlankModelIsConnectedAndSavedUnderAName)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    ASSERT_TRUE(desktop.ClickMenuItem("TOOLS", "Fixture editor")) << desktop.Error();
    // The width label stands 30 pixels above the panel, centred on it.
    vxtest::TextMatch width;
    ASSERT_TRUE(desktop.WaitForText("100.00 cm", {}, 20s, &width)) << desktop.Error();
    const vxtest::ScreenPoint panel{width.box.Centre().x + 3, width.box.y + 30 + 50};
    ASSERT_TRUE(desktop.RightClick(panel)) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("Smart connect")) << desktop.Error();
    ASSERT_TRUE(desktop.ClickPopupItem("R->D->L->D")) << desktop.Error();
    desktop.WaitFrames(5);
    const fs::path shot = desktop.Program().Folder().Path() / "fixture-editor-desktop.png";
    desktop.Screenshot(shot);
    if (const char* keep = std::getenv("VX_E2E_SHOTS"); keep && *keep)
        fs::copy_file(shot, fs::path(keep) / shot.filename(), fs::copy_options::overwrite_existing);

    // "Save" of a model without a file asks for its name; the empty field's warning stands just
    // below the field and above "Create".
    ASSERT_TRUE(desktop.ClickText("Save")) << desktop.Error();
    vxtest::TextMatch warning;
    ASSERT_TRUE(desktop.WaitForText("Invalid name. Pick a new one.", {}, 10s, &warning)) << desktop.Error();
    const int line = warning.box.h;
    ASSERT_TRUE(desktop.Click({warning.box.x + 40, warning.box.y - line / 2 - 4})) << desktop.Error();
    ASSERT_TRUE(desktop.Type("Strip")) << desktop.Error();
    ASSERT_TRUE(desktop.ClickText("Create", {warning.box.x - 20, warning.box.y, warning.box.w + 40, 4 * line}))
        << desktop.Error();
    const fs::path file = desktop.Program().DataDir() / "fixtures" / "Strip.xml";
    ASSERT_TRUE(WaitForFile(desktop, file)) << desktop.Error();
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();

    const std::string text = vxtest::ReadFile(file);
    EXPECT_EQ(Count(text, "<pixel i="), 16) << text;
    EXPECT_NE(text.find("<order>0;1;2;3;7;6;5;4;8;9;10;11;15;14;13;12</order>"), std::string::npos) << text;
    EXPECT_EQ(vxtest::CommandOutput("xmllint --noout '" + file.string() + "' 2>&1 && echo OK"), "OK");
    const std::string logs = vxtest::ReadLogFilesBelow(desktop.Program().Folder().Path());
    EXPECT_NE(logs.find("Fixture template \"Strip\" created"), std::string::npos) << logs;
}
