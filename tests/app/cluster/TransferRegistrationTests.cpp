// The transfer as the real start-up plugs it in: the project manager's transfer folder and
// file-access test, and a transfer of the open project to a machine's share (a real Samba
// server for 10.0.0.5 in a network namespace the test has joined), saved and reported through
// the project manager.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "app/project/ProjectManager.h"
#include "cluster/MachineList.h"
#include "cluster/TransferJob.h"
#include "cluster/VornetController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "support/SambaNetwork.h"
#include "support/TestFolders.h"
#include "panels/AssetsWindow.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct TransferSeen
{
    fs::path transferFolder;
    bool testFileLeft = true, otherFileKept = false;
    int jobs = -1;
    bool queuedWhileRunning = false;
    bool copied = false;
    std::vector<std::string> notifications;
    std::string transferLog;
    // The outcome of an asset's transfer shown before and after the project is reset.
    int32_t assetStateBefore = -1, assetStateAfter = -1;
    // The same for an asset whose copy is still queued.
    int32_t copyingStateAfter = -1;
    bool copyingProgressAfter = true;
};

class TransferStartupProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        ProjectManager* pm = GetProjectManager();
        VornetController* controller = GetVornetController();
        if (!pm || !controller || pm->IsLoading() || ProjectManager::CurrentPath().empty()) return;
        if (!started)
        {
            started = true;
            controller->OnProjectsFolderChosen({projects});
            seen.transferFolder = pm->hooks.transferFolder ? pm->hooks.transferFolder() : fs::path();
            // A Primary's write test left its file in this machine's projects folder.
            vxtest::WriteFile(projects / "_accessCheck_10005.test", "_accessCheck_10005.test");
            vxtest::WriteFile(projects / "keep.vx", "{}");
            pm->HandleClusterCommand(VornetCommand_Test, "", true);
            seen.testFileLeft = fs::exists(projects / "_accessCheck_10005.test");
            seen.otherFileKept = fs::exists(projects / "keep.vx");

            VorexaDeviceNode& peer = GetMachineList().Append();
            peer.info.DataAddr = "10.0.0.5";
            peer.info.role = MachineRole_Secondary;
            peer.info.VNPP = "\\\\10.0.0.5\\PeerProjects\\";
            controller->transferFlagA = true;
            controller->transferFlagB = false;
            seen.jobs = controller->StartTransfer({&peer});
            const auto& queued = GetAssetsClusterHooks().transfersQueued;
            seen.queuedWhileRunning = queued && queued();
            return;
        }
        if (done) return;
        // The per-frame step of the cluster is not part of this start-up yet: the probe runs
        // the transfer's step in its place.
        controller->TransferProjects();
        if (!controller->TransfersQueued() && controller->accessTestQueue.empty())
        {
            done = true;
            seen.copied = fs::exists(peerShare / "Transfer show" / "Transfer show.vx");
            for (const Notification& n : pm->Notifications()) seen.notifications.push_back(n.text);
            seen.transferLog = controller->transferLog.Text();
            GetMachineList().ClearPeers();
            // An asset whose copies are through shows their outcome until it is seen; the
            // objects of the next project count their ids afresh, so the outcome goes with the
            // project, not onto a new asset of the same id.
            constexpr uint32_t kAssetId = 4242;
            controller->assetTransfers[kAssetId].state = 3;
            seen.assetStateBefore = controller->AssetTransferState(kAssetId);
            // A local copy of the old show's asset still queued across the reset: neither its
            // state nor its progress is the new show's asset of the same id, and its end
            // announces no asset of the new show.
            constexpr uint32_t kCopyingId = 4243;
            controller->transferQueue.push_back(std::make_unique<TransferJob>(folders / "a.mov", folders / "b.mov"));
            auto& copying = controller->assetTransfers[kCopyingId];
            copying.state = 2;
            copying.jobs.push_back(controller->transferQueue.back().get());
            pm->ClearProject();
            seen.assetStateAfter = controller->AssetTransferState(kAssetId);
            seen.copyingStateAfter = controller->AssetTransferState(kCopyingId);
            float percent = 0.0f;
            seen.copyingProgressAfter = controller->AssetTransferProgress(kCopyingId, percent);
            controller->transferQueue.clear();
        }
    }
    fs::path projects, peerShare, folders;
    bool started = false, done = false;
    TransferSeen seen;
};
}  // namespace

TEST(TransferRegistration, TheStartupBindsTheTransferToTheProjectManager)
{
    vxtest::ScopedAppFolders folders;
    vxtest::WriteOwnClusterChannels(folders.ConfigDir());
    const fs::path projects = folders.Folder() / "MyProjects";
    const fs::path peerShare = folders.Folder() / "peer";
    fs::create_directories(projects);
    fs::create_directories(peerShare);
    vxtest::SambaNetwork samba(folders.Folder() / "samba", {{"PeerProjects", peerShare}}, {"10.0.0.5"});
    ENTER_SAMBA_NETWORK_OR_SKIP(samba);

    const fs::path show = folders.Folder() / "Transfer show.vx";
    std::ofstream(show) << R"({"Version": "4.5.2-0-g0000000", "VersionTag": 202205301300, "Viewport": {}})";
    TransferStartupProbe app;
    app.projects = projects;
    app.peerShare = peerShare;
    app.folders = projects.parent_path();
    EXPECT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataTransferTest_" + std::to_string(getpid()), 200,
                                  {"-vornet", "-project", show.string()}), 0);

    const TransferSeen& seen = app.seen;
    EXPECT_EQ(seen.transferFolder, projects);
    EXPECT_FALSE(seen.testFileLeft);
    EXPECT_TRUE(seen.otherFileKept);
    EXPECT_EQ(seen.jobs, 1);
    EXPECT_TRUE(seen.queuedWhileRunning);
    ASSERT_TRUE(app.done) << "the transfer did not end within the run";
    EXPECT_TRUE(seen.copied) << seen.transferLog;
    EXPECT_NE(std::find(seen.notifications.begin(), seen.notifications.end(), "Files transfer completed."),
              seen.notifications.end());
    EXPECT_NE(seen.transferLog.find("Completed!\nTransfers completed\nOpening projects ...\n"), std::string::npos)
        << seen.transferLog;
    EXPECT_EQ(seen.assetStateBefore, 3);
    EXPECT_EQ(seen.assetStateAfter, 0) << "a reset project keeps no asset's transfer outcome";
    EXPECT_EQ(seen.copyingStateAfter, 0) << "a copy of the old show shows on no asset of the new one";
    EXPECT_FALSE(seen.copyingProgressAfter);
}
