// The real start-up, in a network of its own with two adapters (a veth pair, both ends here):
// the cluster runs on the second adapter, as the machine preference "NICData" names it, with a
// Vorsync session; a project reset (File > New, every open) leaves the cluster, ends the
// session and puts the fresh local entry back onto that adapter, not onto loopback.
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineList.h"
#include "cluster/MulticastController.h"
#include "cluster/VornetController.h"
#include "cluster/VorsyncController.h"
#include "core/util/Preferences.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "platform/app/AppSettings.h"
#include "support/OwnMulticastChild.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <cstdio>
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
        if (!vornet || !vorsync || !pm || !sources || done) return;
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
        vornetOff = !vornet->enabled && !vornet->discovery->IsOpen();
        vorsyncOff = vorsync->Session() == nullptr;
        done = true;
    }
    int updates = 0;
    bool done = false, vornetOff = false, vorsyncOff = false;
    std::string chosen, before, after, afterSync;
};
}  // namespace

TEST(ClusterProjectReset, TheResetStopsTheClusterAndKeepsTheChosenAdapter)
{
    EXPECT_CHILD_PASSED(vxtest::RunInOwnNetwork([] {
        if (std::system("/usr/sbin/ip link add vxnic0 type veth peer name vxnic1 && "
                        "/usr/sbin/ip addr add 10.61.0.1/24 dev vxnic0 && /usr/sbin/ip addr add 10.62.0.1/24 dev vxnic1 && "
                        "/usr/sbin/ip link set vxnic0 up && /usr/sbin/ip link set vxnic1 up") != 0)
            return 77;
        vxtest::ScopedAppFolders folders;
        vxtest::WriteOwnClusterChannels(folders.ConfigDir());
        ResetProbe app;
        app.SetOptionsFolder(folders.Folder() / "program");
        app.SetRunDataBlockName("VXRunShDataClusterReset_" + std::to_string(getpid()));
        vxapp::AppSettings settings;
        settings.arguments = {"vorexa", "-headless", "-vornet", "-frames", "400"};
        vxapp::ReadAppLayerOptions(settings);
        CHILD_CHECK(app.run(settings) == 0);
        std::fprintf(stderr, "chosen %s, before %s, after %s / %s, Vornet off %d, Vorsync off %d\n",
                     app.chosen.c_str(), app.before.c_str(), app.after.c_str(), app.afterSync.c_str(), app.vornetOff,
                     app.vorsyncOff);
        CHILD_CHECK(app.done);
        CHILD_CHECK(app.before == app.chosen);
        CHILD_CHECK(app.after == app.chosen);
        CHILD_CHECK(app.afterSync == app.chosen);
        CHILD_CHECK(app.vornetOff);
        CHILD_CHECK(app.vorsyncOff);
        return 0;
    }));
}
