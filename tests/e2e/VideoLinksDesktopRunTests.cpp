// The video links set up by hand in the running desktop program, driven with real X input: F5
// opens "UNREALLINK", where "Send timecode to UE" and LiveLink's "Enabled" are ticked; F7 opens
// the Devices window, where a right click, "NDI sender" typed and Return add the sender; layer
// two of the timeline editor opened by a double-click takes a Play audio node by Shift+A, "play
// audio" and Return; FILE > "Save". The saved project, read with jq, has both Unreal link
// switches on, the sender (type 10001) in "Devices" and the Type 30 node in the layer.
#include "e2e/DesktopDriver.h"
#include "e2e/ProgramRun.h"
#include "e2e/TimelineEditorLanes.h"
#include "support/CommandOutput.h"

#include <gtest/gtest.h>

#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
const char* const kVideoLinksProject = R"({
  "Version": "4.0.0-dev",
  "TimelineBase": {"Curves.Expand": false, "ShowTrackNames": true},
  "Groups": [
    {"VXId": 7001, "VXType": 38, "Name": "Stage", "Timelines": [
      {"VXId": 7002, "VXType": 19, "Name": "Show", "Duration": 600.0, "AutoDuration": false,
       "WinPanUni": [-20.0, -600.0], "Zoom": 15.0,
       "Lanes": [{"VXId": 7003, "VXType": 16, "Name": "Track 1"}, {"VXId": 7004, "VXType": 16, "Name": "Track 2"},
                 {"VXId": 7005, "VXType": 16, "Name": "Track 3"}],
       "Layers": [{"VXId": 7008, "VXType": 29, "Name": "Layer 1", "Timeline": 7002, "Pos": [4.0, 0.0], "Size": 30.0,
         "Setup": {"VXId": 7008, "Variables": [], "Nodes": [], "Connections": [], "Comments": []}},
        {"VXId": 7010, "VXType": 29, "Name": "Layer 2", "Timeline": 7002, "Pos": [4.0, 1.0], "Size": 30.0,
         "Setup": {"VXId": 7010, "Variables": [], "Nodes": [], "Connections": [], "Comments": []}}],
       "Sections": [{"VXId": 7006, "VXType": 31, "Name": "Only", "Timeline": 7002, "Pos": [0.0, 600.0, 0.0]}]}]}
  ],
  "Focused": 7002
})";

// Saved values read until the save has written them all (or a few hundred frames have passed).
struct VideoLinksSaved
{
    std::string timecode, liveLink, devices, layer;
    bool Complete() const
    {
        return timecode == "true" && liveLink == "true" && devices == "[10001]" && layer == "[30]";
    }
};
VideoLinksSaved ReadVideoLinksSaved(const fs::path& project)
{
    return {vxtest::Jq(".UnrealLink.SendTimecode", project), vxtest::Jq(".UnrealLink.LiveLink.Enabled", project),
            vxtest::Jq("[.Devices.Nodes[]? | .Type]", project),
            vxtest::Jq("[.Groups[0].Timelines[0].Layers[1].Setup.Nodes[] | .Type]", project)};
}
}  // namespace

TEST(VideoLinksDesktopRun, UnrealLinkSwitchesAnNdiSenderAndAPlayAudioNodeMadeByHandAreSaved)
{
    ASSERT_TRUE(vxtest::HaveDesktopDriverTools()) << "scripts/setup installs xvfb, xauth, xdotool and ffmpeg";
    vxtest::DesktopDriver desktop;
    const fs::path folder = desktop.Program().Folder().Path() / "Links";
    fs::create_directories(folder);
    const fs::path project = folder / "Links.vx";
    vxtest::WriteFile(project, kVideoLinksProject);
    const fs::path shots = desktop.Program().Folder().Path();
    ASSERT_TRUE(desktop.Start({"-project", project.string()})) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("Track 1", {}, 60s)) << desktop.Error();

    // F5: the Unreal link's window; its two switches ticked by their labels.
    vxtest::TextMatch unreal;
    ASSERT_TRUE(desktop.Key("F5")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("UNREALLINK", {}, 10s, &unreal)) << desktop.Error();
    // The window opens wide: its fields' labels stand at its right.
    const vxtest::ScreenBox below{0, unreal.box.y, desktop.Window().w, 800};
    ASSERT_TRUE(desktop.ClickText("Send timecode to UE", below)) << desktop.Error();
    desktop.WaitFrames(5);
    vxtest::TextMatch liveLink;
    ASSERT_TRUE(desktop.WaitForText("LiveLink address", below, 10s, &liveLink)) << desktop.Error();
    // LiveLink's "Enabled" is the row just above its address field.
    ASSERT_TRUE(desktop.ClickText("Enabled", {below.x, liveLink.box.y - 40, below.w, 40})) << desktop.Error();
    desktop.WaitFrames(5);
    desktop.Screenshot(shots / "unreal-link.png");

    // F7: the Devices window; right click, "NDI sender", Return.
    vxtest::TextMatch devices;
    ASSERT_TRUE(desktop.Key("F7")) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForText("DEVICES", {}, 10s, &devices)) << desktop.Error();
    const vxtest::ScreenPoint canvas{devices.box.x + 240, devices.box.y + 240};
    ASSERT_TRUE(desktop.MoveTo(canvas));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.RightClick(canvas)) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("NDI sender")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(shots / "ndi-sender.png");

    // Layer 2 opened by a double-click in the timeline editor (brought to the front from the
    // WINDOW menu; the node window stacks the other floating windows collapsed); Shift+A,
    // "play audio", Return.
    vxtest::SecondLane lane;
    ASSERT_TRUE(vxtest::ReopenTimelineEditorAtSecondLane(desktop, lane)) << desktop.Error();
    vxtest::TextMatch label;
    ASSERT_TRUE(desktop.WaitForText("Layer 2", {lane.lanesLeft, lane.row - 20, 900, 40}, 10s, &label))
        << desktop.Error();
    ASSERT_TRUE(vxtest::OpenNodeWindowByDoubleClick(desktop, {label.box.x + 40, lane.row})) << desktop.Error();
    vxtest::TextMatch windowTitle;
    ASSERT_TRUE(vxtest::FindNodeWindowTitle(desktop, "Layer 2", windowTitle)) << desktop.Error();
    ASSERT_TRUE(desktop.MoveTo({windowTitle.box.x + 700, windowTitle.box.y + 420}));
    desktop.WaitFrames(5);
    ASSERT_TRUE(desktop.Key("shift+a")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Type("play audio")) << desktop.Error();
    desktop.WaitFrames(10);
    ASSERT_TRUE(desktop.Key("Return")) << desktop.Error();
    desktop.WaitFrames(10);
    desktop.Screenshot(shots / "play-audio.png");

    ASSERT_TRUE(desktop.ClickMenuItemRetrying("FILE", "Save")) << desktop.Error();
    VideoLinksSaved saved = ReadVideoLinksSaved(project);
    for (int i = 0; i < 100 && !saved.Complete(); ++i)
    {
        desktop.WaitFrames(10);
        saved = ReadVideoLinksSaved(project);
    }
    desktop.Screenshot(shots / "saved.png");
    EXPECT_EQ(saved.timecode, "true") << vxtest::Jq(".UnrealLink", project);
    EXPECT_EQ(saved.liveLink, "true") << vxtest::Jq(".UnrealLink", project);
    EXPECT_EQ(saved.devices, "[10001]") << vxtest::Jq(".Devices", project);
    EXPECT_EQ(saved.layer, "[30]") << vxtest::Jq(".Groups[0].Timelines[0].Layers[1].Setup", project);

    ASSERT_TRUE(desktop.QuitProgram()) << desktop.Error();
    ASSERT_TRUE(desktop.WaitForExit(60s));
    EXPECT_EQ(desktop.Program().ExitCode(), 0) << desktop.Program().Err();
}
