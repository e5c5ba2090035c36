// Ctrl+Q on a fresh start (no project named), pressed as real X key events: after an edit (the
// timeline renamed) the program asks "Save changes?" and stays until it is answered, Don't save
// ends it; with no edit it ends at once.
#include "e2e/DesktopDriver.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(QuitDesktopRun, CtrlQAfterAnEditOfAFreshStartAsksToSaveChanges)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error();

    // The edit: the timeline's name field, all of it selected, replaced and confirmed.
    vxtest::TextMatch name;
    ASSERT_TRUE(desktop.WaitForText("Timeline 1", {}, 30s, &name)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(name.box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.Key("ctrl+a")) << desktop.Error();
    ASSERT_TRUE(desktop.Type("Show A")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Show A", {name.box.x - 8, name.box.y - 8, 200, 32}, 5s)) << desktop.Error();

    ASSERT_TRUE(desktop.Key("ctrl+q")) << desktop.Error();
    vxtest::TextMatch question;
    ASSERT_TRUE(desktop.WaitForText("Save changes before closing?", {}, 10s, &question)) << desktop.Error();
    desktop.Screenshot(desktop.Program().Folder().Path() / "save-changes.png");
    desktop.WaitFrames(10);
    EXPECT_TRUE(desktop.Program().Running());
    // The button's width cuts its label short ("Don't sav"); the start of it is searched.
    const std::vector<vxtest::TextMatch> dontSave =
        desktop.FindText("Don't sav", {question.box.x - 60, question.box.y, 500, 120});
    ASSERT_FALSE(dontSave.empty()) << desktop.Error();
    ASSERT_TRUE(desktop.Click(dontSave.front().box.Centre())) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s)) << "Don't save did not end the run";
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}

TEST(QuitDesktopRun, CtrlQOnAnUntouchedFreshStartEndsTheProgramAtOnce)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    ASSERT_TRUE(desktop.Start()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Timeline 1", {}, 30s)) << desktop.Error();
    // The virtual screen goes with the program, possibly before the keys are up again: only
    // the end of the run tells.
    desktop.Key("ctrl+q");
    ASSERT_TRUE(desktop.WaitForExit(60s)) << "Ctrl+Q did not end the run; " << desktop.Error();
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
