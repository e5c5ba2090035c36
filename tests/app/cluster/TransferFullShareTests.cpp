// A transfer of the open project into a machine's share that has no room left (a real Samba
// server for 10.0.0.5 in a network namespace the test has joined, its share a full file system
// of the test's own), as the real start-up plugs the transfer in: the transfer fails with its
// reason in the transfer log and the application log and "Error during files transfer." in the
// notification box; the machine's copy of the show from an earlier transfer stays as it was,
// and nothing half-copied is left beside it; once the share has room the next transfer
// replaces the copy with the project.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/util/Logger.h"
#include "support/SambaNetwork.h"
#include "support/SmallFileSystem.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct TransferRound
{
    int jobs = -1;
    std::vector<std::string> notifications;
    std::string transferLog;
    std::string copy;
    std::vector<std::string> besideCopy;
};

class FullShareProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        VornetController* controller = GetVornetController();
        if (!pm || !controller || pm->IsLoading() || ProjectManager::CurrentPath().empty() || ended) return;
        if (!peer)
        {
            controller->OnProjectsFolderChosen({projects});
            peer = &GetMachineList().Append();
            peer->info.DataAddr = "10.0.0.5";
            peer->info.role = MachineRole_Secondary;
            peer->info.VNPP = "\\\\10.0.0.5\\PeerProjects\\";
        }
        if (!running)
        {
            if (rounds.size() == 2)
            {
                ended = true;
                GetMachineList().ClearPeers();
                quit();
                return;
            }
            // The first transfer into the full share, the second once it has room.
            if (rounds.empty()) filled = disk->Fill();
            else disk->Free();
            pm->DismissNotification();
            while (!pm->Notifications().empty()) pm->DismissNotification();
            controller->transferFlagA = true;
            controller->transferFlagB = false;
            rounds.emplace_back();
            rounds.back().jobs = controller->StartTransfer({peer});
            running = true;
            return;
        }
        // The per-frame step of the cluster is not part of this start-up: the probe runs the
        // transfer's step in its place.
        controller->TransferProjects();
        if (controller->TransfersQueued() || !controller->accessTestQueue.empty()) return;
        running = false;
        TransferRound& round = rounds.back();
        for (const Notification& n : pm->Notifications()) round.notifications.push_back(n.text);
        round.transferLog = controller->transferLog.Text();
        round.copy = vxtest::ReadFile(copy);
        std::error_code ec;
        for (fs::directory_iterator it(copy.parent_path(), ec), end; !ec && it != end; it.increment(ec))
            if (it->path().filename() != copy.filename()) round.besideCopy.push_back(it->path().filename().string());
        if (Logger* logger = GetLogger()) log = logger->WindowText();
    }
    vxtest::SmallFileSystem* disk = nullptr;
    fs::path projects, copy;
    VorexaDeviceNode* peer = nullptr;
    bool running = false, ended = false, filled = false;
    std::vector<TransferRound> rounds;
    std::string log;
};

bool Has(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}
}  // namespace

TEST(TransferFullShare, AFullShareKeepsTheMachinesCopyAndTheNextTransferReplacesIt)
{
    vxtest::SmallFileSystem disk(4u << 20);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    const fs::path projects = folders.Folder() / "MyProjects";
    const fs::path peerShare = disk / "peer";
    fs::create_directories(projects);
    // The copy an earlier transfer left on the machine: small, so that emptying it would not
    // make room for the project.
    const fs::path copy = peerShare / "Transfer show" / "Transfer show.vx";
    const std::string earlier = R"({"Version": "4.5.2-0-g0000000", "Viewport": {}})";
    vxtest::WriteFile(copy, earlier);
    vxtest::SambaNetwork samba(folders.Folder() / "samba", {{"PeerProjects", peerShare}}, {"10.0.0.5"});
    ENTER_SAMBA_NETWORK_OR_SKIP(samba);

    // The project is larger than the pages the old copy holds.
    std::string bulk;
    for (int i = 0; bulk.size() < (256u << 10); ++i) bulk += "kept line " + std::to_string(i) + ";";
    const fs::path show = folders.Folder() / "Transfer show.vx";
    std::ofstream(show) << R"({"Version": "4.5.2-0-g0000000", "Viewport": {}, "ZKeptBySave": ")" << bulk << "\"}";
    FullShareProbe app;
    app.disk = &disk;
    app.projects = projects;
    app.copy = copy;
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataFullShareTest_" + std::to_string(getpid()), 2000,
                                  {"-vornet", "-project", show.string()}), 0);
    ASSERT_TRUE(app.filled);
    ASSERT_EQ(app.rounds.size(), 2u) << "the transfers did not end within the run";

    const TransferRound& full = app.rounds[0];
    EXPECT_EQ(full.jobs, 1);
    // The notice says why, as the log does.
    EXPECT_TRUE(Has(full.notifications, "Error during files transfer: No space left on device"))
        << (full.notifications.empty() ? std::string("no notice") : full.notifications.back()) << "\n"
        << full.transferLog;
    EXPECT_NE(full.transferLog.find("Failed!\nTransfers completed with error\n"), std::string::npos)
        << full.transferLog;
    EXPECT_NE(app.log.find("No space left on device"), std::string::npos) << app.log;
    EXPECT_TRUE(full.copy == earlier) << "the machine's copy of the show is "
                                      << (full.copy.empty() ? "gone" : "changed");
    EXPECT_TRUE(full.besideCopy.empty()) << full.besideCopy.front();

    const TransferRound& roomy = app.rounds[1];
    EXPECT_TRUE(Has(roomy.notifications, "Files transfer completed.")) << roomy.transferLog;
    EXPECT_TRUE(roomy.copy == vxtest::ReadFile(show)) << "the machine's copy is not the project";
    EXPECT_TRUE(roomy.besideCopy.empty()) << roomy.besideCopy.front();
}
