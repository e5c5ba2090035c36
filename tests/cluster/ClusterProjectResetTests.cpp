// The real start-up, in a network of its own with two adapters (a veth pair, both ends here):
// the cluster runs on the second adapter, as the machine preference "NICData" names it, with a
// Vorsync session; a project reset (File > New, every open) leaves the cluster (its discovery
// channel closed, the session ended), puts the fresh local entry back onto that adapter, not
// onto loopback, and the cluster, still switched on, opens its channel again on it.
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"
#include "core/util/Preferences.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "platform_app/AppSettings.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <string>
#include <unistd.h>

namespace
{
class ResetProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ++updates;
        VornetController* vornet = GetVornetController();
        VorsyncController* vorsync = GetVorsyncController();
        ProjectManager* pm = GetProjectManager();
        const DeviceSourceList* sources = GetDeviceSources();
        if (!vornet || !vorsync || !pm || !sources) return;
        if (done)
        {
            reopened = reopened || vornet->discovery->IsOpen();
            return;
        }
        if (chosen.empty())
        {
            // The second adapter of the machine's list (the first is what a fresh entry would
            // take): chosen as the Preferences window chooses it.
            const std::vector<DeviceSource>& nics = *sources->GetFamilyList(DeviceFamily_Network);
            std::vector<std::string> own;
            for (const DeviceSource& nic : nics)
                if (nic.Addr.rfind("10.6", 0) == 0) own.push_back(nic.Addr);
            if (own.size() < 2 || pm->IsLoading()) return;
            chosen = own[1];
            SetPreferenceString("NICData", chosen);
            SetPreferenceString("NICSync", chosen);
            vornet->SelectNetworkInterface(chosen, 0);
            vornet->SelectNetworkInterface(chosen, 1);
            vorsync->Start(true);
            return;
        }
        const VorexaDeviceNode& local = GetMachineList().Local();
        if (!vornet->discovery->IsOpen() || !vorsync->Session()) return;
        before = local.DataAddr();
        pm->ClearProject();
        after = GetMachineList().Local().DataAddr();
        afterSync = GetMachineList().Local().info.SyncAddr;
        vornetOff = !vornet->discovery->IsOpen();
        switchKept = vornet->enabled;
        vorsyncOff = vorsync->Session() == nullptr;
        done = true;
    }
    int updates = 0;
    bool done = false, vornetOff = false, vorsyncOff = false, switchKept = false, reopened = false;
    std::string chosen, before, after, afterSync;
};
}  // namespace

// The run happens in this test program started again inside a user and network namespace of
// its own, with a veth pair's two ends as its adapters: the whole program runs there, in a
// process of its own rather than a fork of this busy one.
TEST(ClusterProjectReset, TheResetStopsTheClusterAndKeepsTheChosenAdapter)
{
    if (!std::getenv("VX_CLUSTER_RESET_INSIDE"))
    {
        char self[4096] = {};
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
        ASSERT_GT(n, 0);
        vxtest::TempFolder folder;
        const std::string out = (folder.Path() / "run.log").string();
        const std::string command =
            "VX_CLUSTER_RESET_INSIDE=1 /usr/bin/unshare -rn /bin/sh -c '"
            "/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
            "/usr/sbin/ip route add 224.0.0.0/4 dev lo && "
            "/usr/sbin/ip link add vxnic0 type veth peer name vxnic1 && "
            "/usr/sbin/ip addr add 10.61.0.1/24 dev vxnic0 && /usr/sbin/ip addr add 10.62.0.1/24 dev vxnic1 && "
            "/usr/sbin/ip link set vxnic0 up && /usr/sbin/ip link set vxnic1 up || exit 77; "
            "exec \"$0\" --gtest_filter=ClusterProjectReset.TheResetStopsTheClusterAndKeepsTheChosenAdapter' \"" +
            std::string(self) + "\" >\"" + out + "\" 2>&1";
        const int status = std::system(command.c_str());
        if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user and network namespace with veth here";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << vxtest::ReadFile(out).substr(0, 6000);
        return;
    }
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    ResetProbe app;
    app.SetOptionsFolder(folders.Folder() / "program");
    app.SetRunDataBlockName("VXRunShDataClusterReset_" + std::to_string(getpid()));
    vxapp::AppSettings settings;
    settings.arguments = {"vorexa", "-headless", "-vornet", "-frames", "200"};
    vxapp::ReadAppLayerOptions(settings);
    ASSERT_EQ(app.run(settings), 0);
    ASSERT_TRUE(app.done) << "the cluster never ran on the chosen adapter";
    EXPECT_EQ(app.before, app.chosen);
    EXPECT_EQ(app.after, app.chosen) << "the fresh local entry is back on the chosen adapter";
    EXPECT_EQ(app.afterSync, app.chosen);
    EXPECT_TRUE(app.vornetOff) << "the discovery channel closed";
    EXPECT_TRUE(app.vorsyncOff) << "the session ended";
    EXPECT_TRUE(app.switchKept);
    EXPECT_TRUE(app.reopened) << "the cluster opened its channel again";
}
