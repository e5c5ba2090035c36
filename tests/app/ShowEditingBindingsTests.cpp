// What the real start-up binds for the operator's hands on a running show: a marker is not
// fired by being passed while the playhead is dragged in the timeline editor, Ctrl+S in an
// output window saves the project, and areas dragged in the maps snap within the "Snapping"
// distance of the preferences.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/util/Preferences.h"
#include "panels/settings/PreferencesWindow.h"
#include "platform_app/AppWindow.h"
#include "platform_app/KeyCodes.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "support/TestFolders.h"
#include "timeline/VMarker.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditor.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/WindowRegistry.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::string BlockName(const char* stem) { return std::string(stem) + std::to_string(getpid()); }

int RunHeadless(Vorexa4App& app, const vxtest::ScopedAppFolders& folders, const char* stem, int frames)
{
    return vxtest::RunHeadless(app, folders.Folder() / "program", BlockName(stem), frames);
}

// Two timelines in groups of their own: "Show" plays over a marker at 2 s while the operator
// holds the playhead of "Scrub" in the timeline editor's ruler; after the release "Show" plays
// over the marker again.
class MarkerDragProbe : public Vorexa4App
{
public:
    enum Phase
    {
        Setup,
        Press,
        Aim,
        Grabbed,
        Held,
        Released,
        Done,
    };
    void update() override
    {
        Vorexa4App::update();
        ++frames;
        TimelineManager* manager = GetTimelineManager();
        ProjectManager* pm = GetProjectManager();
        if (!manager || !pm || pm->IsLoading() || frames < 3) return;
        switch (phase)
        {
        case Setup:
        {
            VXTimelineGroup* scrubGroup = manager->MakeGroup("Scrub");
            scrub = scrubGroup->CreateTimeline("");
            scrubGroup->Timelines.PushBack(scrub);
            VXTimelineGroup* showGroup = manager->MakeGroup("Show");
            show = showGroup->CreateTimeline("");
            showGroup->Timelines.PushBack(show);
            manager->Groups.PushBack(scrubGroup);
            manager->Groups.PushBack(showGroup);
            marker = CreateObject<VMarker>(AllocateObjectId(), show, 2.0f);
            show->Markers.PushBack(marker);
            show->SortMarkers();
            manager->FocusTimeline(scrub);
            ShowToolWindow(Window_TimelineEditor);
            phase = Press;
            break;
        }
        case Press:
        {
            // The pointer goes to the ruler of "Scrub" once the editor shows it and has drawn
            // it twice in the same place: a press aimed at a ruler still being placed would
            // land beside it.
            const TimelineEditorLayout& l = GetTimelineEditorLayout();
            const ImVec2 at{l.timeAreaOrigin.x + 200.0f, l.timeAreaOrigin.y + l.L + l.B * 0.5f};
            const bool settled = at.x == aimedAt.x && at.y == aimedAt.y;
            aimedAt = at;
            if (!l.lanesDrawn || l.visibleWidth < 300.0f || manager->GetFocusedTimeline() != scrub || !settled) break;
            pointer = at;
            Mouse(vxapp::MouseEvent_Move);
            phase = Aim;
            break;
        }
        case Aim:
        {
            // A press in the ruler jumps the playhead there and goes on as a drag of it; it is
            // made once the interface has taken the pointer in where it was put.
            const ImVec2 seen = ImGui::GetIO().MousePos;
            if (seen.x != pointer.x || seen.y != pointer.y) break;
            Mouse(vxapp::MouseEvent_Down);
            phase = Grabbed;
            break;
        }
        case Grabbed:
            // The press has reached the ruler once the dragged playhead went where it was made;
            // then the show plays.
            if (scrub->GetPlayhead(true) < 0.5) break;
            scrubbedTo = scrub->GetPlayhead(true);
            show->JumpTo(1.4f);
            show->EnterPlayState(PlayheadMode_Play);
            phase = Held;
            break;
        case Held:
            // The operator's hand is not quite still.
            pointer.x += (frames % 2) ? 1.0f : -1.0f;
            Mouse(vxapp::MouseEvent_Move);
            if (marker->TriggerCount >= 0) firedWhileHeld = true;
            if (show->GetPlayhead(true) > 2.4)
            {
                Mouse(vxapp::MouseEvent_Up);
                heldFramesAfterTheMarker = frames;
                phase = Released;
            }
            break;
        case Released:
            if (frames == heldFramesAfterTheMarker + 3) show->JumpTo(1.6f);
            if (frames > heldFramesAfterTheMarker + 3 && show->GetPlayhead(true) > 2.4)
            {
                countAfterRelease = marker->TriggerCount;
                phase = Done;
                quit();
            }
            break;
        case Done:
            break;
        }
        if (frames > 3000) quit();
    }
    void Mouse(vxapp::MouseEventKind kind)
    {
        vxapp::MouseEvent e;
        e.kind = kind;
        e.x = pointer.x;
        e.y = pointer.y;
        getWindow()->DeliverMouse(e);
    }

    int frames = 0;
    Phase phase = Setup;
    VXTimeline* scrub = nullptr;
    VXTimeline* show = nullptr;
    VMarker* marker = nullptr;
    ImVec2 pointer{0, 0};
    ImVec2 aimedAt{-1, -1};
    bool firedWhileHeld = false;
    double scrubbedTo = -1.0;
    int heldFramesAfterTheMarker = 0;
    int countAfterRelease = -2;
};
}  // namespace

TEST(ShowEditingBindings, AMarkerPassedWhileThePlayheadIsDraggedInTheEditorDoesNotFire)
{
    vxtest::ScopedAppFolders folders;
    MarkerDragProbe app;
    ASSERT_EQ(RunHeadless(app, folders, "VXRunShDataMarkerDrag_", 100000), 0);
    ASSERT_EQ(app.phase, MarkerDragProbe::Done) << "the run ended in phase " << app.phase;
    // The press reached the ruler: the dragged playhead went where it was pressed.
    EXPECT_GT(app.scrubbedTo, 0.5);
    EXPECT_FALSE(app.firedWhileHeld);
    // Let go, the same marker fires as the show plays over it again.
    EXPECT_EQ(app.countAfterRelease, 0);
}

namespace
{
const char* kSavedShow = R"({
  "Version": "4.0.0-dev",
  "Video.Output": {"Outputs": [
      {"VXId": 7201, "VXType": 5, "Name": "Stage left", "Bound": true, "Mapped": true, "vSync": false,
       "HostAddr": "127.0.0.1", "PosSize": [0, 0, 64, 36], "Blocks.Root": 7211, "Hash": "StageLeftOutputA",
       "Blocks": []}]}
})";

std::string FileText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Once the project is open and its output's window is up, Ctrl+S is pressed in that window;
// the run ends when the project file on disk is no longer the one written by hand.
class OutputSaveProbe : public Vorexa4App
{
public:
    fs::path file;
    std::string original;
    bool loadSeen = false, pressed = false, saved = false;
    int pressedAt = 0, frames = 0;

    void update() override
    {
        Vorexa4App::update();
        ++frames;
        if (!pressed)
        {
            VideoOutputController* maps = GetVideoOutputController();
            if (!vxtest::ProjectOpenEnded(loadSeen) || !maps || maps->Outputs.empty() || !maps->Outputs[0]->HasWindow())
                return;
            vxapp::AppWindow& window = *maps->Outputs[0]->GetWindow();
            window.DeliverKey(KeyCode_LeftControl, 0, true, false);
            window.DeliverKey('s', 0, true, false);
            window.DeliverKey('s', 0, false, false);
            window.DeliverKey(KeyCode_LeftControl, 0, false, false);
            pressed = true;
            pressedAt = frames;
            return;
        }
        if (FileText(file) != original)
        {
            saved = true;
            quit();
        }
        else if (frames > pressedAt + 300)
            quit();
    }
};
}  // namespace

TEST(ShowEditingBindings, CtrlSInAnOutputWindowSavesTheProject)
{
    vxtest::ScopedAppFolders folders;
    OutputSaveProbe app;
    app.file = folders.Folder() / "show" / "Show.vx";
    fs::create_directories(app.file.parent_path());
    app.original = kSavedShow;
    std::ofstream(app.file, std::ios::binary) << app.original;
    ASSERT_EQ(vxtest::RunHeadlessOnProject(app, folders.Folder() / "program", app.file, "VXRunShDataOutputSave"), 0);
    ASSERT_TRUE(app.pressed) << "the output's window never came up";
    EXPECT_TRUE(app.saved);
    // What was written is the program's project file, output included.
    const std::string written = FileText(app.file);
    EXPECT_NE(written.find("\"Stage left\""), std::string::npos);
}

namespace
{
// After the start-up, an output area 400 x 100 at (100, 500) on a 2048 x 1024 output drawn at
// one screen pixel per pixel is dragged 10 px to the right, its left edge to 110, with one snap
// point `distance` px further right (its centre and its right edge stay far from it); first at
// the stored preference, then at the value the preferences window's field writes.
class AreaSnapProbe : public Vorexa4App
{
public:
    struct Drag
    {
        int preference;  // 0: as stored
        float distance;
        bool snapped = false;
    };
    std::vector<Drag> drags;
    bool ran = false;

    void update() override
    {
        Vorexa4App::update();
        if (++frames != 2) return;
        ran = true;
        constexpr float kW = 2048.0f, kH = 1024.0f;
        for (Drag& drag : drags)
        {
            if (drag.preference > 0) *GetPreferencesWindowLinks().values.snapping = drag.preference;
            auto* area = CreateObjectWithNewId<OutputContentArea>(nullptr);
            area->UlDock.SetSilently({100, 500});
            area->Resolution.SetSilently({400, 100});
            area->OwnerResolution = glm::vec2(kW, kH);
            area->ViewScale = glm::vec2(kW, kH);
            area->UpdateRelativeRect();
            area->RefreshCorners();
            glm::vec2 moved;
            drag.snapped = area->MoveWithSnap({10.0f, 0.0f}, {{(110.0f + drag.distance) / kW, 5.0f}}, moved).SnappedX;
            RemoveObject(area);
        }
    }

private:
    int frames = 0;
};
}  // namespace

TEST(ShowEditingBindings, AreasSnapWithinTheSnappingDistanceOfThePreferences)
{
    vxtest::ScopedAppFolders folders;
    ASSERT_TRUE(SetPreferenceInt("Snapping", 64));
    AreaSnapProbe app;
    // 16 px, the distance without the preference, would take none of the first three and both
    // of the last two.
    app.drags = {{0, 40.0f}, {0, 63.5f}, {0, 64.0f}, {4, 10.0f}, {4, 3.0f}};
    ASSERT_EQ(RunHeadless(app, folders, "VXRunShDataAreaSnap_", 3), 0);
    ASSERT_TRUE(app.ran);
    const bool expected[] = {true, true, false, false, true};
    for (std::size_t i = 0; i < app.drags.size(); ++i)
        EXPECT_EQ(app.drags[i].snapped, expected[i]) << "preference " << app.drags[i].preference << ", point "
                                                     << app.drags[i].distance << " px away";
}
