// The binding windows in the built program on the desktop back end, driven with real X input.
// The project holds a timeline "Main" whose layer "Layer 1" owns the Float variable "Dimmer",
// and the global variables "Pos Offset" (Vec3) and "spot_1.level" (Float), all three marked for
// OSC and MIDI; "spot_1.level" already has an OSC binding "/kept/by/hand" that regeneration
// keeps. This machine has no MIDI ports: the "MIDI in" window works on its table all the same.
//
// "OSC in" (TOOLS): Regenerate gives every marked variable its address and Ctrl+S saves them;
// an address typed into a field is saved; with the "Regenerate" box of that row cleared, the
// next Regenerate keeps the typed address and makes no other binding for its variable.
// "MIDI in" (TOOLS): Regenerate numbers the controls from 0 in the table's order; the "+" of a
// row's control raises it, and the next save keeps it; a second Regenerate numbers them again
// with new binding objects. Each regeneration is one step of Ctrl+Z. A variable's name typed
// into its row renames the variable.
#include "e2e/DesktopDriver.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
// A global variable of the "Custom" group (InputSource 12: OSC and MIDI).
std::string GlobalVariable(int id, int type, const char* name, const char* data)
{
    return R"({"VXId": )" + std::to_string(id) + R"(, "VXType": 6, "Name": ")" + name +
           R"(", "Globals": true, "Sublist": 1000000003, "Exposed": 1, "AsCue": 0, "Normalize": false,
        "IncludeInDMX": false, "InputSource": 12, "Removable": true, "Type": )" +
           std::to_string(type) + R"(, "Var.size": 0, "Var.offset": 0, "Data": )" + data + "}";
}

std::string Project()
{
    const char* floatData = R"({"Selected": false, "SrcData": {"Value": 0.5, "Min": [0.0], "Max": [1.0], "Scroll": 4,
        "Mode": -1, "Default": 0.0}})";
    const char* vec3Data = R"({"Selected": false, "SrcData": {"Value": [0.0, 0.0, 0.0], "Min": [-10.0, -10.0, -10.0],
        "Max": [10.0, 10.0, 10.0], "Scroll": 4, "Mode": -1, "Default": [0.0, 0.0, 0.0]}})";
    return std::string(R"({
  "Version": "4.0.0-dev",
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Main", "Duration": 600.0, "AutoDuration": false,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}],
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Layer 1", "Timeline": 7002, "Pos": [0.0, 0.0], "Size": 600.0,
         "Setup": {"VXId": 7010, "Nodes": [], "Connections": [], "Comments": [],
           "Variables": [{"VXId": 7020, "VXType": 15, "Open": true, "Layer": 7010, "_private": false, "Label": "Custom",
             "Editable": true, "Vars": [{"VXId": 7021, "VXType": 6, "Name": "Dimmer", "Layer": 7010, "Sublist": 7020,
               "Exposed": 1, "AsCue": 0, "Normalize": false, "IncludeInDMX": false, "InputSource": 12, "Removable": true,
               "Type": 1, "Var.size": 0, "Var.offset": 0, "Data": )") +
           floatData + R"(}]}]}}]}]}
  ],
  "Focused": 7002,
  "Global.Variables": {"VXId": 1000000006, "VXType": 36, "Variables": [{"VXId": 1000000003, "VXType": 15, "Open": true,
    "Globals": true, "_private": false, "Label": "Custom", "Editable": true, "Vars": [)" +
           GlobalVariable(9201, 13, "Pos Offset", vec3Data) + ", " + GlobalVariable(9202, 1, "spot_1.level", floatData) +
           R"(]}]},
  "OSC": {"Table": [{"VXId": 9101, "VXType": 10, "Address.root": "/kept/by/hand", "Label": "", "Variable": 9202,
    "Component": 0, "Regenerate": false}], "Control.Enable": false}
})";
}

// The saved OSC bindings as [address, variable, component, regenerate], sorted by address.
const char* const kOscRows =
    R"([.OSC.Table[] | [(.Address // .["Address.root"]), .Variable, .Component, .Regenerate]] | sort)";
// The saved MIDI bindings as [control, variable, component], in table order.
const char* const kMidiRows = R"([.MIDIIn.Table[]? | [.Control, .Variable, .Component]])";
const char* const kMidiIds = R"([.MIDIIn.Table[]?.VXId])";

// Ctrl+S, then waits until jq's view of the saved project is no longer `before`.
std::string SaveAndRead(vxtest::DesktopDriver& desktop, const fs::path& project, const std::string& filter,
                        const std::string& before)
{
    EXPECT_TRUE(desktop.Key("ctrl+s")) << desktop.Error();
    std::string now;
    for (int i = 0; i < 100; ++i)
    {
        now = vxtest::Jq(filter, project);
        if (now != before) break;
        desktop.WaitFrames(10);
    }
    return now;
}

struct BindingRun
{
    vxtest::DesktopDriver desktop;
    fs::path project;
    // The program keeps its log in the project's folder once the project is open.
    fs::path Logs() const { return project.parent_path() / "Logs"; }
};

// Starts the program on the project and opens the TOOLS window by its menu item; found is the
// window's title.
bool OpenWindow(BindingRun& run, const char* item, const char* title, vxtest::TextMatch& found)
{
    const fs::path folder = run.desktop.Program().Folder().Path() / "Bindings";
    fs::create_directories(folder);
    run.project = folder / "Bindings.vx";
    vxtest::WriteFile(run.project, Project());
    if (!run.desktop.Start({"-project", run.project.string()})) return false;
    if (!run.desktop.WaitForText("THUMBNAILS", {}, 60s)) return false;
    if (!run.desktop.FindText(title).empty()) return false;
    if (!run.desktop.ClickMenuItemRetrying("TOOLS", item)) return false;
    return run.desktop.WaitForText(title, {}, 10s, &found);
}

// The "Regenerate" button: the topmost "Regenerate" below the title.
bool ClickRegenerate(vxtest::DesktopDriver& desktop, const vxtest::TextMatch& title)
{
    std::vector<vxtest::TextMatch> found = desktop.FindWholeText("Regenerate", {0, title.box.y, 1920, 200});
    if (found.empty()) return false;
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.box.y < b.box.y; });
    return desktop.Click(found.front().box.Centre());
}

// The end of the program's log, for a failure's message.
std::string LogTail(const BindingRun& run)
{
    const std::string log = vxtest::ProgramRun::LatestLogIn(run.Logs());
    return log.substr(log.size() > 2000 ? log.size() - 2000 : 0);
}

void Quit(vxtest::DesktopDriver& desktop)
{
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
}  // namespace

TEST(BindingWindowsDesktopRun, OscInRegenerateAddressEditAndRegenerateBoxAreSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    BindingRun run;
    vxtest::DesktopDriver& desktop = run.desktop;
    vxtest::TextMatch title;
    ASSERT_TRUE(OpenWindow(run, "OSC in", "OSC IN", title)) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(desktop.Program().Folder().Path() / "osc-in.png");
    const std::string before = vxtest::Jq(kOscRows, run.project);
    ASSERT_EQ(before, R"([["/kept/by/hand",9202,0,false]])");

    // Regenerate: the kept binding stays, the others get their addresses.
    ASSERT_TRUE(ClickRegenerate(desktop, title)) << desktop.Error();
    // The log line counts only the new bindings.
    EXPECT_TRUE(desktop.Program().WaitForLog("4 new OSC binds created", 20s, run.Logs())) << LogTail(run);
    desktop.Screenshot(desktop.Program().Folder().Path() / "osc-in-regenerated.png");
    const std::string regenerated = SaveAndRead(desktop, run.project, kOscRows, before);
    EXPECT_EQ(regenerated, R"([["/kept/by/hand",9202,0,false],["/vx/gv/PosOffset/X",9201,0,true],)"
                           R"(["/vx/gv/PosOffset/Y",9201,1,true],["/vx/gv/PosOffset/Z",9201,2,true],)"
                           R"(["/vx/lv/Main/Layer1/Dimmer",7021,0,true]])");

    // A click on the X address selects its whole text; what is typed replaces it, and Return
    // leaves the field, which commits the address.
    vxtest::TextMatch x;
    ASSERT_TRUE(desktop.WaitForText("/vx/gv/PosOffset/X", {title.box.x, title.box.y, 1920, 600}, 10s, &x))
        << desktop.Error();
    ASSERT_TRUE(desktop.Click(x.box.Centre())) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Type("/desk/fader")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(5);
    const std::string edited = SaveAndRead(desktop, run.project, kOscRows, regenerated);
    EXPECT_EQ(edited, R"([["/desk/fader",9201,0,true],["/kept/by/hand",9202,0,false],)"
                      R"(["/vx/gv/PosOffset/Y",9201,1,true],["/vx/gv/PosOffset/Z",9201,2,true],)"
                      R"(["/vx/lv/Main/Layer1/Dimmer",7021,0,true]])");
    // The typed address is one undo step (not one per key): Ctrl+Z, Ctrl+Y.
    ASSERT_TRUE(desktop.Key("ctrl+z")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndRead(desktop, run.project, kOscRows, edited), regenerated);
    ASSERT_TRUE(desktop.Key("ctrl+y")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndRead(desktop, run.project, kOscRows, regenerated), edited);

    // The row's "Regenerate" box sits under the column's header (cut to "Regenera" by its
    // width), at the start of its cell. Cleared, the binding survives the next Regenerate with
    // its typed address, and its variable gets no other binding: Y and Z go.
    // The button's centred label lies left of the headers, which stand at the window's right.
    std::vector<vxtest::TextMatch> headers = desktop.FindText("Regenera", {title.box.x, title.box.y, 1920, 600});
    ASSERT_GE(headers.size(), 2u);
    std::sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.box.x > b.box.x; });
    const vxtest::ScreenPoint box{headers.front().box.x + 10, x.box.Centre().y};
    ASSERT_TRUE(desktop.Click(box)) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(desktop.Program().Folder().Path() / "osc-in-box-cleared.png");
    const std::string cleared = SaveAndRead(desktop, run.project, kOscRows, edited);
    EXPECT_EQ(cleared, R"([["/desk/fader",9201,0,false],["/kept/by/hand",9202,0,false],)"
                       R"(["/vx/gv/PosOffset/Y",9201,1,true],["/vx/gv/PosOffset/Z",9201,2,true],)"
                       R"(["/vx/lv/Main/Layer1/Dimmer",7021,0,true]])");
    ASSERT_TRUE(ClickRegenerate(desktop, title)) << desktop.Error();
    EXPECT_TRUE(desktop.Program().WaitForLog("1 new OSC binds created", 20s, run.Logs())) << LogTail(run);
    desktop.Screenshot(desktop.Program().Folder().Path() / "osc-in-regenerated-again.png");
    const std::string again = SaveAndRead(desktop, run.project, kOscRows, cleared);
    EXPECT_EQ(again, R"([["/desk/fader",9201,0,false],["/kept/by/hand",9202,0,false],)"
                     R"(["/vx/lv/Main/Layer1/Dimmer",7021,0,true]])");

    // The regeneration is one undo step: Ctrl+Z brings Y and Z back.
    ASSERT_TRUE(desktop.Key("ctrl+z")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndRead(desktop, run.project, kOscRows, again), cleared);

    Quit(desktop);
}

TEST(BindingWindowsDesktopRun, MidiInRegenerateNumbersTheControlsAndAStepIsSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    BindingRun run;
    vxtest::DesktopDriver& desktop = run.desktop;
    vxtest::TextMatch title;
    ASSERT_TRUE(OpenWindow(run, "MIDI in", "MIDI IN", title)) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(desktop.Program().Folder().Path() / "midi-in.png");
    const std::string before = vxtest::Jq(kMidiRows, run.project);
    ASSERT_EQ(before, "[]");

    // Regenerate: controls 0.. in the order timeline layers, global list.
    ASSERT_TRUE(ClickRegenerate(desktop, title)) << desktop.Error();
    EXPECT_TRUE(desktop.Program().WaitForLog("5 new MIDI binds created", 20s, run.Logs())) << LogTail(run);
    desktop.Screenshot(desktop.Program().Folder().Path() / "midi-in-regenerated.png");
    const std::string regenerated = SaveAndRead(desktop, run.project, kMidiRows, before);
    EXPECT_EQ(regenerated, "[[0,7021,0],[1,9201,0],[2,9201,1],[3,9201,2],[4,9202,0]]");
    const std::string firstIds = vxtest::Jq(kMidiIds, run.project);

    // The "+" right of the Dimmer row's control raises it (a slow frame may see the button held
    // past its repeat delay: by one or more).
    vxtest::TextMatch dimmer;
    ASSERT_TRUE(desktop.WaitForText("Dimmer", {title.box.x, title.box.y, 1920, 600}, 10s, &dimmer)) << desktop.Error();
    const vxtest::ScreenBox row{dimmer.box.x, dimmer.box.y - 4, 1920 - dimmer.box.x, dimmer.box.h + 8};
    std::vector<vxtest::TextMatch> plus = desktop.FindText("+", row);
    ASSERT_FALSE(plus.empty());
    std::sort(plus.begin(), plus.end(), [](const auto& a, const auto& b) { return a.box.x < b.box.x; });
    ASSERT_TRUE(desktop.Click(plus.front().box.Centre())) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(desktop.Program().Folder().Path() / "midi-in-stepped.png");
    const std::string stepped = SaveAndRead(desktop, run.project, kMidiRows, regenerated);
    EXPECT_EQ(vxtest::Jq(".MIDIIn.Table[1:] | map([.Control, .Variable, .Component])", run.project),
              "[[1,9201,0],[2,9201,1],[3,9201,2],[4,9202,0]]");
    EXPECT_EQ(vxtest::Jq(".MIDIIn.Table[0] | [.Control > 0, .Variable]", run.project), "[true,7021]") << stepped;
    // The step is undone and redone as the control's change.
    ASSERT_TRUE(desktop.Key("ctrl+z")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndRead(desktop, run.project, kMidiRows, stepped), regenerated);
    ASSERT_TRUE(desktop.Key("ctrl+y")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndRead(desktop, run.project, kMidiRows, regenerated), stepped);

    // Regenerate again: the same numbering from 0, held by new binding objects.
    ASSERT_TRUE(ClickRegenerate(desktop, title)) << desktop.Error();
    desktop.WaitFrames(5);
    const std::string renumbered = SaveAndRead(desktop, run.project, kMidiRows, stepped);
    EXPECT_EQ(renumbered, "[[0,7021,0],[1,9201,0],[2,9201,1],[3,9201,2],[4,9202,0]]");
    const std::string secondIds = vxtest::Jq(kMidiIds, run.project);
    EXPECT_EQ(vxtest::Jq("[.MIDIIn.Table[].VXId] - " + firstIds + " | length", run.project), "5")
        << firstIds << " then " << secondIds;

    // One undo step takes the regeneration back: the stepped control and the first objects.
    ASSERT_TRUE(desktop.Key("ctrl+z")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndRead(desktop, run.project, kMidiRows, renumbered), stepped);
    EXPECT_EQ(vxtest::Jq(kMidiIds, run.project), firstIds);

    // A removable variable's name is a field of its row: typed and left with Return, it
    // renames the variable.
    const char* const nameOf9202 = R"([.["Global.Variables"].Variables[].Vars[] | select(.VXId == 9202) | .Name][0])";
    ASSERT_EQ(vxtest::Jq(nameOf9202, run.project), R"("spot_1.level")");
    vxtest::TextMatch spot;
    ASSERT_TRUE(desktop.WaitForText("spot_1.level", {title.box.x, title.box.y, 1920, 600}, 10s, &spot)) << desktop.Error();
    ASSERT_TRUE(desktop.Click(spot.box.Centre())) << desktop.Error();
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Type("House lights")) << desktop.Error();
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(5);
    EXPECT_EQ(SaveAndRead(desktop, run.project, nameOf9202, R"("spot_1.level")"), R"("House lights")");
    EXPECT_EQ(vxtest::Jq(kMidiRows, run.project), stepped) << "the bindings keep their variable";

    Quit(desktop);
}
