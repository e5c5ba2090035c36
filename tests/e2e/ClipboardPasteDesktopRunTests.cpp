// A hostile paste while a show plays, in the running desktop program. Another program puts
// 1 MiB of "[" on the X clipboard (xclip); Ctrl+V over the node canvas and Ctrl+A, Ctrl+V in a
// node's text field take nothing from it (the program pastes only text it copied itself), and
// the show plays on: frames are drawn, its layer logs every frame. The same text in the show
// itself (a JSON Unpack payload the project file holds) reaches the bounded reader, which
// refuses it with its line while the rest of the layer runs. FILE > Save writes both payloads
// whole (jq) and Quit ends cleanly.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/ProjectText.h"
#include "e2e/TimelineEditorLanes.h"

#include "support/CommandOutput.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
constexpr int kLayer = 7010;
constexpr const char* kLayerName = "Paste layer";
constexpr size_t kPastedBytes = 1u << 20;

std::string Lives(const std::string& prefix, int id)
{
    return R"(, "InLife": )" + vxtest::Pin(id, (prefix + "InLifeAaaa").c_str(), 9, "", false) + R"(, "OutLife": )" +
           vxtest::Pin(id, (prefix + "OutLifeAaa").c_str(), 9, "", true);
}

// Tick runs two Write to log nodes one after the other. The first logs the "msg" member that
// a JSON Unpack reads from its payload field: "steady" every frame while the layer plays. The
// second would log what another JSON Unpack reads from a payload of 1 MiB of "[", which is
// refused, so it logs nothing. The show plays on open; the layer lies on the second lane from
// 0 s. Pin type 83 (blank) is stored one lower by files of version "4.0.0-dev".
std::string Unpack(int id, const std::string& prefix, float x, const std::string& payload)
{
    using vxtest::Pin;
    return vxtest::Node(id, 208, "JSON Unpack", x, "",
                        Pin(id, (prefix + "PayloadAaa").c_str(), 4, "JSON payload", false, vxtest::StringValue(payload)) + "," +
                            Pin(id, (prefix + "KeyAaaaaaa").c_str(), 4, "Key", false, vxtest::StringValue("msg")),
                        Pin(id, (prefix + "DummyAaaaa").c_str(), 82, "JSON.dummy", true) + "," +
                            Pin(id, (prefix + "ValueAaaaa").c_str(), 4, "Value", true),
                        kLayer);
}

std::string WriteToLog(int id, const std::string& prefix, float x)
{
    using vxtest::Pin;
    return vxtest::Node(id, 169, "Write to log", x, Lives(prefix, id),
                        Pin(id, (prefix + "TextAaaaaa").c_str(), 4, "Text", false, vxtest::StringValue("")) + "," +
                            Pin(id, (prefix + "HeadAaaaaa").c_str(), 4, "Header", false, vxtest::StringValue("Paste show")),
                        "", kLayer);
}

std::string ShowText()
{
    std::string nodes = vxtest::TickNode(101, "TickRunOutputAaa", kLayer);
    nodes += "," + Unpack(102, "Steady", 200.0f, R"({\"msg\": \"steady\"})");
    nodes += "," + Unpack(103, "Hostil", 480.0f, std::string(kPastedBytes, '['));
    nodes += "," + WriteToLog(104, "Writea", 760.0f);
    nodes += "," + WriteToLog(105, "Writeb", 1000.0f);
    const std::string wires = vxtest::Wire(120, "TickRunOutputAaa", "WriteaInLifeAaaa", kLayer) + "," +
                              vxtest::Wire(121, "WriteaOutLifeAaa", "WritebInLifeAaaa", kLayer) + "," +
                              vxtest::Wire(122, "SteadyValueAaaaa", "WriteaTextAaaaaa", kLayer) + "," +
                              vxtest::Wire(123, "HostilValueAaaaa", "WritebTextAaaaaa", kLayer);
    return R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "PlayOnOpen": true, "BehOnOpen": 1, "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7010, "VXType": 29, "Name": "Paste layer", "Timeline": 7002, "Pos": [0.0, 1.0], "Size": 590.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [)" +
           nodes + R"(], "Connections": [)" + wires + R"(], "Comments": []}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";
}

// The leftmost place of a label in a node, drawn at the canvas's zoom (in a new view about 11
// pixels high).
bool FindLeftmostNodeText(vxtest::DesktopDriver& desktop, const std::string& label, vxtest::ScreenBox within,
                          vxtest::TextMatch& found)
{
    found = {};
    const vxtest::PngImage shot = desktop.Screenshot();
    // The text face at the canvas zoom levels near the first one (8), then the older guesses.
    for (float pixels : {8 * 1.4f, 7 * 1.4f, 9 * 1.4f, 10.5f, 11.0f, 11.5f})
        for (const vxtest::TextMatch& m : vxtest::FindText(shot, label, within, 0.75, pixels))
            if (found.score == 0.0 || m.box.x < found.box.x - 4 || (m.box.x <= found.box.x + 4 && m.score > found.score))
                found = m;
    return found.score > 0.0;
}

// The log's last lines, for a failure's message.
std::string Tail(const std::string& text) { return text.size() > 3000 ? text.substr(text.size() - 3000) : text; }

}  // namespace

TEST(ClipboardPasteDesktopRun, AHostileClipboardIsNotPastedTheShowPlaysOnAndItsOwnHostileTextIsRefused)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Show";
    fs::create_directories(folder);
    const fs::path project = folder / "Show.vx";
    vxtest::WriteFile(project, ShowText());
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();
    // With a project open the program logs into the project's folder.
    const fs::path logs = folder / "Logs";
    auto log = [&] { return vxtest::ProgramRun::LatestLogIn(logs); };
    const std::string refusal =
        "JSON payload refused: the text: not readable as JSON at offset 512 (nesting deeper than 512 levels)";
    ASSERT_TRUE(desktop.Program().WaitForLog("[Paste show] steady", 60s, logs)) << Tail(log());
    ASSERT_TRUE(desktop.Program().WaitForLog(refusal, 30s, logs)) << Tail(log());

    // Another program owns the clipboard: xclip serves the text until the screen ends.
    const fs::path pasted = desktop.Program().Folder().Path() / "clipboard.txt";
    vxtest::WriteFile(pasted, std::string(kPastedBytes, '['));
    ASSERT_TRUE(desktop.RunTool({"xclip", "-selection", "clipboard", "-i", pasted.string()})) << desktop.Error();
    // xclip returns before the copy it leaves behind owns the clipboard: until then the
    // clipboard's last owner answers.
    std::string served;
    for (int attempt = 0; attempt < 100 && served.size() != kPastedBytes; ++attempt)
    {
        if (attempt > 0) desktop.WaitFrames(2);
        served.clear();
        desktop.RunTool({"xclip", "-selection", "clipboard", "-o"}, &served);
    }
    ASSERT_EQ(served.size(), kPastedBytes) << desktop.Error();

    // The layer's node window, from the timeline editor. The editor follows the playhead, so the
    // layer's label has scrolled away; the layer fills its lane all the same.
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {lane.lanesLeft + 300, lane.row})) << desktop.Error();
    vxtest::TextMatch title;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, kLayerName, title)) << desktop.Error();
    const vxtest::ScreenPoint empty{title.box.x + 300, title.box.y + 400};
    vxtest::TextMatch payload;
    // The first node's payload field, the one that holds a good payload.
    ASSERT_TRUE(FindLeftmostNodeText(desktop, "JSON payload", {title.box.x - 20, title.box.y, 1100, 760}, payload))
        << "no \"JSON payload\" on the node";
    const uint64_t framesBefore = desktop.Mark().frame;
    const size_t steadyBefore = vxtest::CountOf(log(), "[Paste show] steady");

    // Ctrl+V over the empty canvas, and Ctrl+A, Ctrl+V in a payload field.
    ASSERT_TRUE(desktop.MoveTo(empty));
    ASSERT_TRUE(desktop.Key("ctrl+v"));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Click({payload.box.x + payload.box.w + 30, payload.box.Centre().y}));
    desktop.WaitFrames(3);
    ASSERT_TRUE(desktop.Key("ctrl+a"));
    ASSERT_TRUE(desktop.Key("ctrl+v"));
    desktop.WaitFrames(3);
    desktop.Screenshot(desktop.Program().Folder().Path() / "pasted.png");
    ASSERT_TRUE(desktop.Click(empty));

    // The show plays on: frames keep being drawn and the layer keeps logging, and nothing was
    // read that needed refusing.
    bool going = false;
    for (int i = 0; i < 60 && !going; ++i)
    {
        desktop.WaitFrames(10);
        const std::string text = log();
        going = desktop.Mark().frame >= framesBefore + 60 && vxtest::CountOf(text, "[Paste show] steady") > steadyBefore + 10;
    }
    EXPECT_TRUE(going) << Tail(log());
    EXPECT_EQ(vxtest::CountOf(log(), "JSON payload refused"), 1u) << Tail(log());

    ASSERT_TRUE(desktop.ClickMenuItem("FILE", "Save")) << desktop.Error();
    const std::string payloads = "[.Groups[0].Timelines[0].Layers[0].Setup.Nodes[] | select(.Type == 208) | .Inputs[0].Data.Value | length]";
    const std::string expected = "[17," + std::to_string(kPastedBytes) + "]";
    std::string saved;
    for (int i = 0; i < 100 && saved != expected; ++i)
    {
        saved = vxtest::Jq(payloads, project);
        if (saved != expected) desktop.WaitFrames(10);
    }
    EXPECT_EQ(saved, expected);
    EXPECT_EQ(vxtest::Jq(".Groups[0].Timelines[0].Layers[0].Setup.Nodes | length", project), "5");
    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
