// The application started and stopped more than once in one process, as a restarted shell
// does: each start-up opens its project (a timeline with a layer) and then opens a second one,
// and nothing the first run left behind reaches the second run's project clear.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ProjectPath.h"
#include "e2e/ProjectText.h"
#include "layers/VLayer.h"
#include "support/TestFolders.h"
#include "timeline/VXTimeline.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The names of the open timelines and of their layers, one each.
std::string TimelineNames()
{
    std::string names;
    if (TimelineManager* manager = GetTimelineManager())
        for (VXTimeline* timeline : manager->AllTimelines())
        {
            names += std::string(timeline->Name.Text()) + ":";
            for (VLayer* layer : timeline->Layers.Items())
                if (layer) names += std::string(layer->Name.Text()) + ";";
        }
    return names;
}

// Looks at the first project once it is in, asks for the second, and looks at that one too.
class RestartProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        const std::string names = TimelineNames();
        if (first.empty() && names.find("First show") != std::string::npos)
        {
            first = names;
            globalListed = GlobalObject() && IsObjectListed(GlobalObject()) &&
                           GlobalObject()->VXId() == kGlobalObjectId;
            GetProjectManager()->RequestOpenProjectFile(secondPath);
        }
        last = names;
        // The second file's version is asked about as at File > Open; the user goes ahead.
        if (ProjectManager* pm = GetProjectManager(); pm && pm->versionNoticePending) pm->AnswerVersionNotice(true);
    }
    fs::path secondPath;
    int updates = 0;
    bool globalListed = false;
    std::string first, last;
};

void WriteShow(const fs::path& path, const std::string& timeline, const std::string& layer)
{
    std::string text = vxtest::CanvasOnOutputShow(320, 180, vxtest::TickNode(), "");
    text.replace(text.find("Pattern show"), 12, timeline);
    text.replace(text.find("Pattern layer"), 13, layer);
    std::ofstream(path) << text;
}
} // namespace

TEST(AppRestart, TwoRunsInOneProcessEachOpenTheirProjectAndThenASecondOne)
{
    for (int run = 0; run < 2; ++run)
    {
        SCOPED_TRACE("run " + std::to_string(run));
        vxtest::ScopedAppFolders folders;
        const fs::path first = folders.Folder() / "First.vx";
        const fs::path second = folders.Folder() / "Second.vx";
        WriteShow(first, "First show", "First layer");
        WriteShow(second, "Second show", "Second layer");
        RestartProbe app;
        app.secondPath = second;
        ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                      "VXRunShDataRestart_" + std::to_string(getpid()) + "_" + std::to_string(run), 200,
                                      {"-project", first.string()}), 0);
        EXPECT_TRUE(app.globalListed);
        EXPECT_EQ(app.first, "First show:First layer;");
        EXPECT_EQ(app.last, "Second show:Second layer;");
    }
    // The last run's objects went with it.
    EXPECT_EQ(MasterObjectCount(), 0u);
    EXPECT_EQ(GlobalObject(), nullptr);
    // Nor is the last project still the open one.
    EXPECT_TRUE(CurrentProjectPath().empty());
}

// An application built while one that ran is still alive (as a shell restarted in place is):
// once both are gone the timelines' clock is the one they had before, not one that reads an
// application that no longer exists.
TEST(AppRestart, TheTimelineClockOutlivesNoneOfTwoApplicationsAliveAtOnce)
{
    const auto run = [](Vorexa4App& app, int index) {
        vxtest::ScopedAppFolders folders;
        return vxtest::RunHeadless(app, folders.Folder() / "program",
                                   "VXRunShDataRestartClock_" + std::to_string(getpid()) + "_" + std::to_string(index),
                                   3);
    };
    const double before = GetTimelineClocks().elapsedSeconds();
    {
        Vorexa4App first;
        ASSERT_EQ(run(first, 0), 0);
        Vorexa4App second;
        ASSERT_EQ(run(second, 1), 0);
        // Between runs the clock still reads a live application.
        EXPECT_GE(GetTimelineClocks().elapsedSeconds(), 0.0);
    }
    const double after = GetTimelineClocks().elapsedSeconds();
    EXPECT_GE(after, before);
    EXPECT_LT(after - before, 600.0);
}
