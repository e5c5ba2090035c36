// The quit as the real start-up wires it: the machine entries of the peers go with the devices,
// and the list keeps this machine's own entry alone to the end of the process.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "cluster/MachineList.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
class PeersAtQuitApp : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++frames == 3)
        {
            MachineList& list = GetMachineList();
            for (const char* address : {"10.0.0.2", "10.0.0.3"})
            {
                VorexaDeviceNode& peer = list.Append();
                peer.info.role = MachineRole_Secondary;
                peer.info.DataAddr = address;
            }
            local = &list.Local();
            entriesBefore = list.Entries().size();
        }
        else if (frames == 4)
        {
            Shutdown();
            entriesAfter = GetMachineList().Entries().size();
            localAfter = GetMachineList().Entries().empty() ? nullptr : GetMachineList().Entries().front().get();
        }
    }
    int frames = 0;
    size_t entriesBefore = 0, entriesAfter = 0;
    const VorexaDeviceNode* local = nullptr;
    const VorexaDeviceNode* localAfter = nullptr;
};
}  // namespace

TEST(ShutdownMachineEntries, ThePeersEntriesGoAndTheLocalEntryStays)
{
    vxtest::ScopedAppFolders folders;
    PeersAtQuitApp app;
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program", "VXRunShDataPeersAtQuit_" + std::to_string(getpid()), 30),
              0);
    ASSERT_TRUE(app.IsShutDown());
    EXPECT_EQ(app.entriesBefore, 3u);
    EXPECT_EQ(app.entriesAfter, 1u);
    EXPECT_EQ(app.localAfter, app.local);
}
