// The cluster as the real start-up plugs it in: one switch, set by the launch options, read by
// the send seam, the video outputs and the Preferences window, and written into the project.
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/VornetController.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "outputs/VideoOutputController.h"
#include "support/TestFolders.h"
#include "ui/panels/settings/PreferencesWindow.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <unistd.h>

namespace
{
// Values are copied out while the app still runs, because the app is destroyed before the test
// compares them.
struct Seen
{
    bool linkEnabled = false, outputsEnabled = false, preferencesEnabled = false;
    int32_t localRole = -1;
    std::string projectText;
    // Starts true so that a run which never reaches the switch-off, or finds no controller, fails
    // the test's expectation of false.
    bool linkEnabledAfterSwitchOff = true;
};

class ClusterProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        // Samples once, on the second call, after the base update has done its work. The frame
        // count passed in RunWith has to leave room for two updates.
        if (++updates != 2) return;
        seen.linkEnabled = GetClusterLink().IsEnabled();
        // A callback that is not bound leaves the flag false, the same as a cluster that is off,
        // so only the cases expecting true prove the binding.
        if (const VideoOutputController* outputs = GetVideoOutputController())
            seen.outputsEnabled = outputs->Environment.clusterEnabled && outputs->Environment.clusterEnabled();
        const PreferencesWindowLinks& links = GetPreferencesWindowLinks();
        seen.preferencesEnabled = links.clusterEnabled && links.clusterEnabled();
        if (!MachineEntryList().empty()) seen.localRole = MachineEntryList().front()->NodeRole();
        // Built before the switch is cleared below; afterwards the text could no longer show what
        // the launch options set.
        if (ProjectManager* pm = GetProjectManager()) seen.projectText = pm->BuildProjectText(false);
        // The cluster window's switch is the same one.
        if (VornetController* controller = GetVornetController())
        {
            controller->enabled = false;
            seen.linkEnabledAfterSwitchOff = GetClusterLink().IsEnabled();
        }
    }
    int updates = 0;
    Seen seen;
};

Seen RunWith(const std::vector<std::string>& extra)
{
    // Declared before the app, so it is destroyed after it and the folders outlast the app's own
    // teardown.
    vxtest::ScopedAppFolders folders;
    ClusterProbe app;
    app.SetOptionsFolder(folders.Folder() / "program");
    // The process id keeps test processes running at the same time from sharing one block name.
    app.SetRunDataBlockName("VXRunShDataClusterTest_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-frames", "3"};
    settings.arguments.insert(settings.arguments.end(), extra.begin(), extra.end());
    vxapp::ReadAppLayerOptions(settings);
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which this function cannot
    // do.
    EXPECT_EQ(app.run(settings), 0);
    return app.seen;
}
}  // namespace

TEST(ClusterRegistration, TheLaunchOptionsSetTheOneClusterSwitch)
{
    struct Case
    {
        std::vector<std::string> arguments;
        bool enabled;
        int32_t role;
    };
    // The last case passes "-secondary" without "-vornet" and still expects the cluster on, so the
    // role option alone must switch it on.
    const Case cases[] = {
        {{}, false, MachineRole_Primary},
        {{"-vornet"}, true, MachineRole_Primary},
        {{"-secondary"}, true, MachineRole_Secondary},
    };
    for (const Case& c : cases)
    {
        const std::string name = c.arguments.empty() ? "no option" : c.arguments.front();
        const Seen seen = RunWith(c.arguments);
        EXPECT_EQ(seen.linkEnabled, c.enabled) << name;
        EXPECT_EQ(seen.outputsEnabled, c.enabled) << name;
        EXPECT_EQ(seen.preferencesEnabled, c.enabled) << name;
        EXPECT_EQ(seen.localRole, c.role) << name;
        rapidjson::Document doc;
        doc.Parse(seen.projectText.c_str());
        // An empty text, left when there was no project manager, is a parse error and ends the
        // test here, before members are looked up.
        ASSERT_FALSE(doc.HasParseError()) << name;
        ASSERT_TRUE(doc.HasMember("Vornet") && doc["Vornet"].IsObject()) << name;
        ASSERT_TRUE(doc["Vornet"].HasMember("Enabled")) << name;
        EXPECT_EQ(doc["Vornet"]["Enabled"].GetBool(), c.enabled) << name;
        EXPECT_FALSE(seen.linkEnabledAfterSwitchOff) << name;
    }
    // Gone with the start-up that made it: the recording link answers again.
    EXPECT_EQ(GetVornetController(), nullptr);
    EXPECT_EQ(&GetClusterLink(), &DefaultClusterLink());
}
