// The Primary's state frames as the real start-up fills them, run headless: each timeline's
// entry carries the timecode of the frame the timeline's layers play, so that a follower, which
// plays the frame it is sent, shows the Primary's own picture.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/VorsyncController.h"
#include "cluster/VorsyncFrame.h"
#include "core/object/MasterObjectList.h"
#include "core/util/Timecode.h"
#include "layers/VLayer.h"
#include "support/RunDataBlockName.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The start-up's host wakes the leader's wait on the loop phase: the phase moves on by one.
class LoopPhaseProbe : public Vorexa4App
{
public:
    int before = -1, after = -1;
    void update() override
    {
        Vorexa4App::update();
        const VorsyncController* vorsync = GetVorsyncController();
        if (!vorsync || before >= 0) return;
        const VorsyncHost& host = vorsync->Host();
        if (!host.loopPhase || !host.wakeLoopPhaseWaiters) return quit();
        before = host.loopPhase();
        host.wakeLoopPhaseWaiters();
        after = host.loopPhase();
        quit();
    }
};

// A paused timeline (5020) with one layer from 0, at the default 60 frames a second.
const char kTimelineProject[] = R"({
  "Version": "4.0.0-dev",
  "Groups": [{"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Show", "Duration": 3600.0, "AutoDuration": false, "PlayOnOpen": false,
     "Lanes": [{"VXId": 5021, "VXType": 16, "Name": "Track 1"}],
     "Layers": [{"VXId": 5022, "VXType": 29, "Name": "Layer", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 3600.0,
       "Setup": {"VXId": 5022, "Variables": [], "Nodes": [], "Connections": [], "Comments": []}}]}]}],
  "Focused": 5020
})";

struct Case
{
    double playhead;
    int minutes, seconds, frames, nonNegative;
};
// Playheads inside a frame and the frame a layer plays for each: the nearest.
const Case kCases[] = {
    {10.0 + 0.25 / 60.0, 0, 10, 0, 1},
    {10.0 + 0.75 / 60.0, 0, 10, 1, 1},
    {59.0 + 59.6 / 60.0, 1, 0, 0, 1},
    {-0.75 / 60.0, 0, 0, 1, 0},
};

struct Seen
{
    std::vector<vorsync::SyncEntry> entries;
    std::vector<timecodeHMSF> layerTimecodes;
};

class EntriesProbe : public Vorexa4App
{
public:
    Seen seen;
    void update() override
    {
        Vorexa4App::update();
        const ProjectManager* pm = GetProjectManager();
        const VorsyncController* vorsync = GetVorsyncController();
        VXTimeline* timeline = dynamic_cast<VXTimeline*>(FindObjectById(5020));
        VLayer* layer = dynamic_cast<VLayer*>(FindObjectById(5022));
        if (!pm || pm->IsLoading() || !vorsync || !vorsync->Host().collectEntries || !timeline || !layer ||
            !seen.entries.empty())
            return;
        for (const Case& c : kCases)
        {
            timeline->Playhead = c.playhead;
            std::vector<vorsync::SyncEntry> timelines, freeRun;
            vorsync->Host().collectEntries(timelines, freeRun);
            for (const vorsync::SyncEntry& e : timelines)
                if (e.objectId == 5020) seen.entries.push_back(e);
            layer->UpdateTime();
            seen.layerTimecodes.push_back(layer->localTimecode);
        }
        quit();
    }
};

}  // namespace

TEST(VorsyncRegistration, AStateFramesTimelineEntryCarriesTheFrameTheTimelinesLayersPlay)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    const fs::path file = folders.Folder() / "show" / "Show.vx";
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << kTimelineProject;
    EntriesProbe app;
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("SyncEntriesTest"), 600,
                                  {"-project", file.string()}), 0);
    ASSERT_EQ(app.seen.entries.size(), std::size(kCases)) << "the timeline's entry in every case";
    for (size_t i = 0; i < std::size(kCases); ++i)
    {
        const Case& c = kCases[i];
        const vorsync::SyncEntry& e = app.seen.entries[i];
        const timecodeHMSF& played = app.seen.layerTimecodes[i];
        EXPECT_EQ(int{e.hours}, 0) << c.playhead;
        EXPECT_EQ(int{e.minutes}, c.minutes) << c.playhead;
        EXPECT_EQ(int{e.seconds}, c.seconds) << c.playhead;
        EXPECT_EQ(int{e.frames}, c.frames) << c.playhead;
        EXPECT_EQ(int{e.nonNegative}, c.nonNegative) << c.playhead;
        EXPECT_EQ(int{e.rateNumerator}, 60) << c.playhead;
        EXPECT_EQ(int{e.rateDenominator}, 1) << c.playhead;
        // The same frame as the layer under the playhead plays.
        EXPECT_EQ(played.minutes * 60 + played.seconds, e.minutes * 60 + e.seconds) << c.playhead;
        EXPECT_EQ(played.frames, int{e.frames}) << c.playhead;
    }
}

TEST(VorsyncRegistration, TheEndOfASessionMovesTheLoopPhaseOnForTheLeadersWait)
{
    ReleaseAllObjects();
    vxtest::ScopedAppFolders folders;
    LoopPhaseProbe app;
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", vxtest::RunDataBlockName("SyncLoopPhaseTest"),
                                  600), 0);
    ASSERT_GE(app.before, 0) << "the start-up binds the wake";
    EXPECT_EQ(app.after, app.before + 1);
}
