// Layers shorter than a second as a project file holds them (older saves, other machines'
// edits): the real program, headless on a clock of the test's own, opens the file through its
// project reader and plays it. Each short layer runs its second without running into the layer
// after it on its lane: once the open is over the short layer lasts a second and its neighbour
// starts where it ends, and played through no two layers of the lane are active at once.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"

#include "layers/VLayer.h"
#include "platform_app/Clock.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// One lane: "Short" lasts 0.4 s from 0, "Next" follows it at once for 2.6 s, "Later" stands
// clear at 5 s. The timeline plays on open.
const char* const kShortLayerShow = R"({
  "Version": "4.0.0-dev",
  "Groups": [
   {"VXId": 5010, "VXType": 38, "Name": "Shows", "Timelines": [
    {"VXId": 5020, "VXType": 19, "Name": "Main", "Duration": 600.0, "AutoDuration": false,
     "PlayOnOpen": true, "BehOnOpen": 1, "PlayOnOpenTime": 0.0,
     "Lanes": [{"VXId": 5031, "VXType": 16, "Name": "Track 1"}],
     "Layers": [
      {"VXId": 5022, "VXType": 29, "Name": "Short", "Timeline": 5020, "Pos": [0.0, 0.0], "Size": 0.4},
      {"VXId": 5023, "VXType": 29, "Name": "Next", "Timeline": 5020, "Pos": [0.4, 0.0], "Size": 2.6},
      {"VXId": 5024, "VXType": 29, "Name": "Later", "Timeline": 5020, "Pos": [5.0, 0.0], "Size": 1.0}]}]}],
  "Focused": 5020
})";

struct Placed
{
    float start = -1.0f, duration = -1.0f;
};

// Once the open is over: where each layer stands; then, frame by frame while the timeline
// plays its first six seconds, which layers are active.
class ShortLayersApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (done || !vxtest::ProjectOpenEnded(loading)) return;
        TimelineManager* manager = GetTimelineManager();
        VXTimeline* timeline = manager && !manager->AllTimelines().empty() ? manager->AllTimelines().front() : nullptr;
        if (!timeline)
        {
            done = true;
            quit();
            return;
        }
        if (placed.empty())
            for (VLayer* layer : timeline->Layers.Items()) placed[layer->Name.Text()] = {layer->Start(), layer->Duration()};
        int active = 0;
        for (VLayer* layer : timeline->Layers.Items())
            if (layer->IsActive())
            {
                ++active;
                everActive[layer->Name.Text()] = true;
            }
        mostActiveAtOnce = std::max(mostActiveAtOnce, active);
        playedTo = timeline->GetPlayhead(true);
        if (playedTo > 6.5)
        {
            done = true;
            quit();
        }
    }

    std::map<std::string, Placed> placed;
    std::map<std::string, bool> everActive;
    int mostActiveAtOnce = 0;
    double playedTo = 0.0;
    bool done = false;

private:
    bool loading = false;
};
}  // namespace

TEST(ShortLayersFromAFile, AShortLayerRunsItsSecondAndTheNextLayerOfItsLaneMakesRoom)
{
    vxtest::ScopedAppFolders folders;
    const fs::path file = folders.Folder() / "show" / "Show.vx";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << kShortLayerShow;

    ShortLayersApp app;
    // Every frame a sixtieth of a second later, however long the machine takes to draw it.
    vxapp::ManualClock clock;
    vxapp::AppSettings settings;
    settings.clock = &clock;
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataShortLayers_" + std::to_string(getpid()), 2000,
                                  {"-project", file.string()}, settings), 0);
    ASSERT_TRUE(app.done) << "the project never finished opening";
    ASSERT_GT(app.playedTo, 6.5) << "the timeline did not play";

    ASSERT_EQ(app.placed.size(), 3u);
    EXPECT_FLOAT_EQ(app.placed["Short"].start, 0.0f);
    EXPECT_FLOAT_EQ(app.placed["Short"].duration, 1.0f);
    EXPECT_FLOAT_EQ(app.placed["Next"].start, 1.0f);
    EXPECT_FLOAT_EQ(app.placed["Next"].duration, 2.0f);
    EXPECT_FLOAT_EQ(app.placed["Later"].start, 5.0f);
    EXPECT_FLOAT_EQ(app.placed["Later"].duration, 1.0f);
    for (const char* name : {"Short", "Next", "Later"}) EXPECT_TRUE(app.everActive[name]) << name << " never ran";
    EXPECT_EQ(app.mostActiveAtOnce, 1) << "two layers of the lane ran at once";
}
