// Project and asset transfer: which machines get which files where, the queues run to their
// end with real copies into the machines' Samba shares (one real server answering for 10.0.0.5,
// .6, .7 and .9 in a network namespace the test has joined; 10.0.0.8 does not answer, and
// 10.0.0.10 is there with its SMB port left to the test), the
// write tests of the machines' projects folders, and the network paths a peer may name.
#include "cluster/VornetTransfer.h"

#include "assets/AssetFactory.h"
#include "assets/AssetHooks.h"
#include "assets/AssetVersion.h"
#include "assets/AssetsRegistration.h"
#include "assets/VAsset.h"
#include "cluster/MachineList.h"
#include "cluster/PeerDocumentKit.h"
#include "cluster/VornetController.h"
#include "cluster/VornetDataConnection.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXItemCollection.h"
#include "core/util/MachineSelection.h"
#include "core/util/ProjectPath.h"
#include "core/util/SharePath.h"
#include "devicenodes/dmx/DmxByUvNode.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StringPins.h"
#include "layers/VLayer.h"
#include "platform_share/NetworkShare.h"
#include "support/SambaNetwork.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"
#include "texnodes/TextureLutNode.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace fs = std::filesystem;

namespace
{
class TransferQueueTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ENTER_SAMBA_NETWORK_OR_SKIP(*samba);
        project = folders.Folder() / "work" / "Show" / "Show.vx";
        vxtest::WriteFile(project, "{\"project\": 1}");
        SetCurrentProjectPath(project);
        SetVornetController(&controller);
        GetTransferHooks().notify = [this](int level, const std::string& text) {
            notifications.push_back(std::to_string(level) + " " + text);
        };
        GetMachineList().ClearPeers();
    }
    void TearDown() override
    {
        samba->Leave();
        GetMachineList().ClearPeers();
        GetTransferHooks() = TransferHooks{};
        GetAssetHooks() = AssetHooks{};
        SetVornetController(nullptr);
        SetCurrentProjectPath({});
        ReleaseAllObjects();
    }

    VorexaDeviceNode& Peer(const char* address, int32_t role, const std::string& vnpp, const char* name)
    {
        VorexaDeviceNode& peer = GetMachineList().Append();
        peer.info.DataAddr = address;
        peer.info.role = role;
        peer.info.MachineName = name;
        peer.SetName(name);
        peer.info.VNPP = vnpp;
        return peer;
    }

    // The queues run until both are empty; each job's own state moves them on.
    void RunQueues()
    {
        while (!controller.transferQueue.empty() || !controller.accessTestQueue.empty())
        {
            controller.TransferProjects();
            std::this_thread::yield();
        }
    }

    // A clip in the media folder `under` as an asset that plays on the machine named "left"
    // alone, its file found; null when no asset is made of it.
    VAsset* ClipForLeft(const char* under, fs::path& clip)
    {
        RegisterAssetClasses();
        clip = folders.Folder() / "media" / under / "clip.mp4";
        vxtest::WriteFile(clip, "clip");
        VAsset* asset = CreateAssetForFile(clip);
        if (!asset) return nullptr;
        asset->WorkOn.SetSilently({"left"});
        asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
        asset->fileFound = 1;
        return asset;
    }

    vxtest::ScopedAppFolders folders;
    vxtest::LogText log;
    VornetController controller;
    fs::path project;
    std::vector<std::string> notifications;
    // Four machines share their projects folders; 10.0.0.8 announces a share no one serves.
    // One server serves the whole suite.
    static void SetUpTestSuite()
    {
        samba = new vxtest::SuiteSambaNetwork({"ProjA", "ProjB", "ProjC", "Local"},
                                              {"10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.9"}, {"10.0.0.10"});
    }
    static void TearDownTestSuite()
    {
        delete samba;
        samba = nullptr;
    }
    static fs::path Share(const char* name) { return samba->Share(name); }
    static vxtest::SuiteSambaNetwork* samba;
};
vxtest::SuiteSambaNetwork* TransferQueueTest::samba = nullptr;
}  // namespace

TEST(VornetTransfer, UncHostsAndAccessFileNames)
{
    struct Case
    {
        const char* path;
        bool found;
        const char* host;
    };
    const Case cases[] = {
        {"\\\\10.0.0.5\\Projects\\Show", true, "10.0.0.5"},
        {"\\\\10.0.0.5\\", true, "10.0.0.5"},
        {"\\\\10.0.0.5", false, ""},
        {"\\\\server\\Projects\\", false, ""},
        {"D:\\Shows\\Gala.vx", false, ""},
    };
    for (const Case& c : cases)
    {
        std::string host;
        EXPECT_EQ(ExtractUncHost(c.path, host), c.found) << c.path;
        if (c.found)
        {
            EXPECT_EQ(host, c.host) << c.path;
        }
    }
    EXPECT_EQ(AccessCheckFileName("10.0.0.5"), "_accessCheck_10005.test");
}

// A projects folder comes from a peer's announcement and is not bounded by any file system: a
// host part of a hundred thousand characters is read like a short one, and no path takes the
// program down.
TEST(VornetTransfer, VeryLongUncPathsAreReadWhole)
{
    const std::string digits(200000, '7');
    struct Case
    {
        std::string path;
        bool found;
        std::string host;
    };
    const Case cases[] = {
        {"\\\\" + digits + "\\Projects\\", true, digits},
        {"\\\\" + digits, false, ""},
        {"\\\\" + digits + "x\\", false, ""},
        {std::string(100000, '\\') + "1.2\\", true, "1.2"},
        {"D:\\" + std::string(100000, '.') + "\\\\10.0.0.7\\Share", true, "10.0.0.7"},
        {"\\\\\\10.0.0.8\\", true, "10.0.0.8"},
        {"\\\\server\\x\\\\10.1.1.1\\", true, "10.1.1.1"},
    };
    for (const Case& c : cases)
    {
        std::string host;
        EXPECT_EQ(ExtractUncHost(c.path, host), c.found) << c.path.substr(0, 24);
        if (c.found)
        {
            EXPECT_EQ(host, c.host) << c.path.substr(0, 24);
        }
    }
}

namespace
{
// A node that names one file, as a LUT or a script node does.
class FileNamingNode : public VLayerNode
{
public:
    FileNamingNode(uint32_t id, std::string file) : VLayerNode(id, 1, glm::vec2(0.0f)), file(std::move(file)) {}
    std::vector<std::string> GetReferencedFiles() override { return {file}; }
    std::string file;
};

// A saved project at work/Show/Show.vx with no peers, a controller, and one timeline
// ("Acts" / "Opening") for the layers whose files are sent; all of it forgotten at the end.
struct LayerTransferScene
{
    LayerTransferScene()
    {
        ReleaseAllObjects();
        project = folders.Folder() / "work" / "Show" / "Show.vx";
        vxtest::WriteFile(project, "{}");
        SetCurrentProjectPath(project);
        GetMachineList().ClearPeers();
        SetVornetController(&controller);
        manager = CreateTimelineManager();
        if (!manager) return;
        VXTimelineGroup* group = manager->MakeGroup("Acts");
        manager->Groups.items.push_back(group);
        timeline = group->CreateTimeline("Opening");
        group->Timelines.items.push_back(timeline);
    }
    ~LayerTransferScene()
    {
        DestroyTimelineManager();
        SetVornetController(nullptr);
        SetCurrentProjectPath({});
        GetMachineList().ClearPeers();
        ReleaseAllObjects();
    }

    // A layer of ten seconds on the timeline, after the ones before it.
    VLayer* NextLayer()
    {
        VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, start, 10.0f, 0.0f);
        start += 10.0f;
        timeline->Layers.Items().push_back(layer);
        return layer;
    }

    vxtest::ScopedAppFolders folders;
    fs::path project;
    VornetController controller;
    TimelineManager* manager = nullptr;
    VXTimeline* timeline = nullptr;
    float start = 0.0f;
};
}  // namespace

// The files that layer nodes name go to the machines that run those layers: a layer picked for
// one machine by hand, or mapped onto its outputs, sends its files there whether or not this
// machine runs it too. The jobs are only built here; nothing is copied.
TEST(VornetTransfer, EachMachineGetsTheFilesOfTheLayersItRuns)
{
    LayerTransferScene scene;
    ASSERT_NE(scene.manager, nullptr);
    vxtest::ScopedAppFolders& folders = scene.folders;
    VornetController& controller = scene.controller;
    MachineList& list = GetMachineList();

    auto peer = [&list](const char* address, const char* share) -> VorexaDeviceNode& {
        VorexaDeviceNode& entry = list.Append();
        entry.info.DataAddr = address;
        entry.info.role = MachineRole_Secondary;
        entry.info.VNPP = share;
        return entry;
    };
    VorexaDeviceNode& left = peer("10.0.0.5", "\\\\10.0.0.5\\ProjA\\");
    VorexaDeviceNode& right = peer("10.0.0.6", "\\\\10.0.0.6\\ProjB\\");

    // A layer per way of running: picked for the left machine, mapped to the right one's
    // outputs, and mapped nowhere (so run everywhere).
    struct LayerCase
    {
        const char* file;
        int32_t mode;
        std::vector<std::string> chosen, automatic;
    };
    const LayerCase layers[] = {
        {"left.cube", AutoWorkMode_Manual, {"10.0.0.5"}, {}},
        {"right.cube", AutoWorkMode_Automatic, {}, {"10.0.0.6"}},
        {"all.cube", AutoWorkMode_Automatic, {}, {}},
    };
    for (const LayerCase& c : layers)
    {
        const fs::path file = folders.Folder() / "media" / c.file;
        vxtest::WriteFile(file, c.file);
        VLayer* layer = scene.NextLayer();
        layer->AutoWorkMode.SetSilently(c.mode);
        layer->WorkOn.SetSilently(c.chosen);
        layer->automaticMachines = c.automatic;
        ASSERT_TRUE(layer->AddNode(CreateObjectWithNewId<FileNamingNode>(file.string())));
    }

    controller.transferFlagB = false;
    EXPECT_EQ(controller.StartTransfer({&left, &right}), 6);
    // "source name -> destination" of every job, in queue order.
    std::vector<std::string> jobs;
    for (const auto& job : controller.transferQueue)
        jobs.push_back(job->source.filename().string() + " -> " + job->destination.string());
    const std::vector<std::string> expected = {
        "Show.vx -> \\\\10.0.0.5\\ProjA\\Show",    "left.cube -> \\\\10.0.0.5\\ProjA\\Show",
        "all.cube -> \\\\10.0.0.5\\ProjA\\Show",   "Show.vx -> \\\\10.0.0.6\\ProjB\\Show",
        "right.cube -> \\\\10.0.0.6\\ProjB\\Show", "all.cube -> \\\\10.0.0.6\\ProjB\\Show",
    };
    EXPECT_EQ(jobs, expected);
    EXPECT_EQ(vxtest::CountOf(controller.transferLog.Text(), "Adding 2 other files ..."), 2u) << controller.transferLog.Text();
    controller.transferQueue.clear();
}

// A LUT or pixel map that a node reads from the project's own folders, while its stored path
// reaches no file from here (a path relative to the project, or one written on another
// machine), is the file the node uses: it goes to the machine with the project, from where the
// node finds it, rather than being left out because the stored text names nothing in the
// program's working folder.
TEST(VornetTransfer, AFileANodeFindsInTheProjectGoesWithIt)
{
    LayerTransferScene scene;
    ASSERT_NE(scene.manager, nullptr);
    VornetController& controller = scene.controller;
    const fs::path show = scene.project.parent_path();
    VorexaDeviceNode& peer = GetMachineList().Append();
    peer.info.DataAddr = "10.0.0.5";
    peer.info.role = MachineRole_Secondary;
    peer.info.VNPP = "\\\\10.0.0.5\\ProjA\\";

    const struct
    {
        bool lut;           // a "Texture LUT" node, else a "DMX by UV" node
        const char* stored; // the node's path
        fs::path file;      // where the file lies
    } cases[] = {
        {true, "grade.cube", show / "grade.cube"},
        {true, "D:\\Grades\\look.cube", show / "_Other" / "look.cube"},
        {false, "pixels.csv", show / "pixels.csv"},
        {false, "D:\\Maps\\wall.csv", show / "wall.csv"},
    };
    std::vector<std::string> expected = {"Show.vx"};
    for (const auto& c : cases)
    {
        vxtest::WriteFile(c.file, "u,v,universe,channel\n");
        VLayer* layer = scene.NextLayer();
        VLayerNode* node = nullptr;
        if (c.lut)
        {
            auto* lut = CreateObjectWithNewId<VTextureLUTNode>(glm::vec2(0.0f));
            lut->LutPath.SetText(c.stored);
            node = lut;
        }
        else
        {
            auto* map = CreateObjectWithNewId<VDMXByUVNode>(glm::vec2(0.0f), true);
            ASSERT_NE(map->csvPathPin, nullptr);
            map->csvPathPin->value.SetSilently(c.stored);
            node = map;
        }
        ASSERT_TRUE(layer->AddNode(node));
        expected.push_back(c.file.string());
    }

    controller.transferFlagB = false;
    EXPECT_EQ(controller.StartTransfer({&peer}), 5);
    std::vector<std::string> jobs;
    for (const auto& job : controller.transferQueue)
    {
        EXPECT_EQ(job->destination.string(), "\\\\10.0.0.5\\ProjA\\Show");
        jobs.push_back(jobs.empty() ? job->source.filename().string() : job->source.string());
    }
    EXPECT_EQ(jobs, expected);
    controller.transferQueue.clear();
}

// A peer announces where its projects folder is; files go only to a folder of that very peer,
// named plainly, so that no announcement sends them elsewhere or out of the share.
TEST_F(TransferQueueTest, OnlyAMachinesOwnPlainShareIsADestination)
{
    struct Case
    {
        const char* vnpp;
        bool own;
    };
    const Case cases[] = {
        {"\\\\10.0.0.5\\Projects\\", true},
        {"\\\\10.0.0.9\\Projects\\", false},
        {"\\\\10.0.0.5\\Projects", false},
        {"\\\\10.0.0.5\\\\", false},
        {"\\\\10.0.0.5\\..\\", false},
        {"\\\\10.0.0.5\\a\\b\\", false},
        {"\\\\10.0.0.5\\P\" /PURGE \"\\", false},
        {"//10.0.0.5/Projects/", false},
        {"", false},
    };
    VorexaDeviceNode& peer = Peer("10.0.0.5", MachineRole_Secondary, "", "left");
    for (const Case& c : cases)
    {
        peer.info.VNPP = c.vnpp;
        std::string share;
        EXPECT_EQ(MachineProjectsShare(peer, share), c.own) << c.vnpp;
        if (c.own)
        {
            EXPECT_EQ(share, c.vnpp);
        }
    }
    EXPECT_TRUE(log.Has("is not a folder of \\\\10.0.0.5\\"));
}

TEST_F(TransferQueueTest, TheProjectIsCopiedToEachMachineThenTheyOpenIt)
{
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    VorexaDeviceNode& b = Peer("10.0.0.6", MachineRole_Backup, "\\\\10.0.0.6\\ProjB\\", "right");
    // Names another host's folder: left out.
    VorexaDeviceNode& c = Peer("10.0.0.7", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "rogue");
    controller.transferFlagB = false;
    EXPECT_EQ(controller.StartTransfer({&a, &b, &c}), 2);
    RunQueues();
    EXPECT_EQ(vxtest::ReadFile(Share("ProjA") / "Show" / "Show.vx"), "{\"project\": 1}");
    EXPECT_EQ(vxtest::ReadFile(Share("ProjB") / "Show" / "Show.vx"), "{\"project\": 1}");
    EXPECT_EQ(controller.transferResult, 0);
    const std::string text = controller.transferLog.Text();
    EXPECT_EQ(vxtest::CountOf(text, "Adding Project file ..."), 2u) << text;
    EXPECT_NE(text.find("Transfering \"Show.vx\" to \"10.0.0.5 (left)\" ... Completed!"), std::string::npos) << text;
    EXPECT_NE(text.find("Transfers completed\nOpening projects ..."), std::string::npos) << text;
    EXPECT_TRUE(log.Has("Transfer of \"" + project.string() + "\" completed (Copied:1 )")) << log.Text();
    EXPECT_EQ(notifications, std::vector<std::string>{"0 Files transfer completed."});
}

// The Unreal Engine bridge's configuration goes beside the project file on each machine, while
// it exists; a configuration named but not on disk makes no job.
TEST_F(TransferQueueTest, TheUnrealConfigurationGoesBesideTheProjectOnEachMachine)
{
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    VorexaDeviceNode& b = Peer("10.0.0.6", MachineRole_Secondary, "\\\\10.0.0.6\\ProjB\\", "right");
    const fs::path config = project.parent_path() / "nDisplay" / "wall.ndisplay";
    GetTransferHooks().unrealConfigFile = [&config] { return config; };
    controller.transferFlagB = false;
    struct Case
    {
        bool exists;
        int jobs;
    };
    for (const Case c : {Case{false, 2}, Case{true, 4}})
    {
        if (c.exists) vxtest::WriteFile(config, "{\"nDisplay\": 1}");
        EXPECT_EQ(controller.StartTransfer({&a, &b}), c.jobs) << c.exists;
        EXPECT_EQ(vxtest::CountOf(controller.transferLog.Text(), "Adding UE Config file ..."), c.exists ? 2u : 0u);
        RunQueues();
        EXPECT_EQ(controller.transferResult, 0);
        for (const char* share : {"ProjA", "ProjB"})
        {
            EXPECT_TRUE(fs::exists(Share(share) / "Show" / "Show.vx")) << share;
            EXPECT_EQ(fs::exists(Share(share) / "Show" / "wall.ndisplay"), c.exists) << share;
        }
    }
}

// An Editor's request for all assets while the project is still being copied picks assets alone
// for what it adds; the machines still open the project that was copied to them once the queue
// is through.
TEST_F(TransferQueueTest, AnAssetRequestDuringAProjectTransferStillOpensTheProject)
{
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    EXPECT_EQ(controller.StartProjectTransfer({&a}), 1);
    std::string error;
    ASSERT_TRUE(controller.ParseAssetTransferRequest("{\"AID\": 0}", error)) << error;
    EXPECT_FALSE(controller.transferFlagA);
    RunQueues();
    EXPECT_TRUE(fs::exists(Share("ProjA") / "Show" / "Show.vx"));
    const std::string text = controller.transferLog.Text();
    EXPECT_NE(text.find("Transfers completed\nOpening projects ..."), std::string::npos) << text;

    // An assets-only transfer after it asks for the assets' presence, as ever.
    fs::path clip;
    VAsset* asset = ClipForLeft("A", clip);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, {&a}, false), 1);
    RunQueues();
    EXPECT_TRUE(fs::exists(Share("ProjA") / "Show" / "Assets" / clip.relative_path()));
    EXPECT_EQ(controller.transferLog.Text().find("Opening projects ...", text.size()), std::string::npos)
        << controller.transferLog.Text();
}

// A transfer started while another still runs joins it: a copy that failed before stays failed
// in the verdict and the log, so the end of the queue reports the error, not a success.
TEST_F(TransferQueueTest, ATransferJoiningARunningOneKeepsItsFailure)
{
    VorexaDeviceNode& lost = Peer("10.0.0.8", MachineRole_Secondary, "\\\\10.0.0.8\\Gone\\", "lost");
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    EXPECT_EQ(controller.StartProjectTransfer({&lost, &a}), 2);
    ASSERT_TRUE(vxtest::StepUntil([&] { return controller.transferQueue.size() == 1; },
                                  [&] {
                                      controller.TransferProjects();
                                      std::this_thread::yield();
                                  },
                                  std::chrono::seconds(60)));
    ASSERT_EQ(controller.transferResult, 2);
    EXPECT_EQ(controller.StartProjectTransfer({&a}), 1);
    RunQueues();
    EXPECT_EQ(controller.transferResult, 2);
    const std::string text = controller.transferLog.Text();
    EXPECT_EQ(vxtest::CountOf(text, "Failed!"), 1u) << text;
    EXPECT_NE(text.find("Transfers completed with error\n"), std::string::npos) << text;
    EXPECT_EQ(notifications,
              std::vector<std::string>{"2 Error during files transfer: The network path was not found."});

    // The next transfer, with the queue through, starts afresh.
    notifications.clear();
    EXPECT_EQ(controller.StartProjectTransfer({&a}), 1);
    EXPECT_EQ(controller.transferResult, 0);
    EXPECT_EQ(controller.transferLog.Text().find("Failed!"), std::string::npos);
    RunQueues();
    EXPECT_EQ(notifications, std::vector<std::string>{"0 Files transfer completed."});
}

// One asset sent on its own (its row's button, an Editor's request) after a transfer that failed
// is a transfer of its own: its success is reported as one, not as the failure before it.
TEST_F(TransferQueueTest, AnAssetSentAfterAFailedTransferIsReportedOnItsOwn)
{
    VorexaDeviceNode& lost = Peer("10.0.0.8", MachineRole_Secondary, "\\\\10.0.0.8\\Gone\\", "lost");
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    EXPECT_EQ(controller.StartProjectTransfer({&lost}), 1);
    RunQueues();
    ASSERT_EQ(controller.transferResult, 2);
    notifications.clear();

    fs::path clip;
    VAsset* asset = ClipForLeft("S", clip);
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, {&a}, false), 1);
    RunQueues();
    EXPECT_TRUE(fs::exists(Share("ProjA") / "Show" / "Assets" / clip.relative_path()));
    EXPECT_EQ(controller.transferResult, 0);
    EXPECT_EQ(notifications, std::vector<std::string>{"0 Files transfer completed."});
}

TEST_F(TransferQueueTest, OneFailedCopyIsReportedAndTheOthersStillRun)
{
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    VorexaDeviceNode& lost = Peer("10.0.0.8", MachineRole_Secondary, "\\\\10.0.0.8\\Gone\\", "lost");
    VorexaDeviceNode& b = Peer("10.0.0.6", MachineRole_Secondary, "\\\\10.0.0.6\\ProjB\\", "right");
    controller.transferFlagB = false;
    EXPECT_EQ(controller.StartTransfer({&a, &lost, &b}), 3);
    RunQueues();
    EXPECT_TRUE(fs::exists(Share("ProjA") / "Show" / "Show.vx"));
    EXPECT_TRUE(fs::exists(Share("ProjB") / "Show" / "Show.vx"));
    EXPECT_EQ(controller.transferResult, 2);
    const std::string text = controller.transferLog.Text();
    EXPECT_EQ(vxtest::CountOf(text, "Failed!"), 1u) << text;
    EXPECT_EQ(vxtest::CountOf(text, "Completed!"), 2u) << text;
    EXPECT_NE(text.find("Transfers completed with error\nOpening projects ..."), std::string::npos) << text;
    EXPECT_TRUE(log.Has("Failed to transfer \"" + project.string() + "\"")) << log.Text();
    // The notice names why the lost machine's copy failed.
    EXPECT_EQ(notifications,
              std::vector<std::string>{"2 Error during files transfer: The network path was not found."});
}

// A job that does not start is finished as failed and taken off the queue, so the jobs behind
// it still run.
TEST_F(TransferQueueTest, ARefusedJobDoesNotStallTheQueue)
{
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    controller.transferQueue.push_back(std::make_unique<TransferJob>(project, "\\\\10.0.0.5\\ProjA\\\"x"));
    ASSERT_TRUE(controller.transferQueue.front()->command.empty());
    controller.transferFlagB = false;
    controller.transferQueue.push_back(std::make_unique<TransferJob>(project, "\\\\10.0.0.5\\ProjA\\Show"));
    (void)a;
    // A bounded number of frames; a running copy is waited for, so only a stalled head of the
    // queue can use them up.
    for (int frame = 0; frame < 100 && !controller.transferQueue.empty(); ++frame)
    {
        controller.TransferProjects();
        if (controller.transferQueue.empty()) break;
        const TransferJob& head = *controller.transferQueue.front();
        if (head.State() == TransferJob_Running)
            while (head.State() != TransferJob_Finished) std::this_thread::yield();
    }
    ASSERT_TRUE(controller.transferQueue.empty());
    EXPECT_EQ(controller.transferResult, 2);
    EXPECT_TRUE(fs::exists(Share("ProjA") / "Show" / "Show.vx"));
    EXPECT_TRUE(log.Has("Failed to transfer")) << log.Text();
}

TEST_F(TransferQueueTest, NothingToTransferTellsNobody)
{
    controller.transferFlagB = false;
    EXPECT_EQ(controller.StartTransfer({}), 0);
    RunQueues();
    controller.TransferProjects();
    EXPECT_TRUE(notifications.empty());
    EXPECT_EQ(controller.transferLog.Text(), "Collecting files...\n");
}

TEST_F(TransferQueueTest, AnUnsavedProjectIsNotTransferred)
{
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    controller.transferFlagB = false;
    // The save failed: the file on disk is not what the user has.
    GetTransferHooks().saveProject = [] { return false; };
    EXPECT_EQ(controller.StartTransfer({&a}), 0);
    EXPECT_TRUE(log.Has("Project not saved"));
    // Never saved at all.
    GetTransferHooks().saveProject = [] { return true; };
    SetCurrentProjectPath({});
    EXPECT_EQ(controller.StartTransfer({&a}), 0);
    EXPECT_EQ(vxtest::CountOf(log.Text(), "Project not saved"), 2u);
    EXPECT_TRUE(controller.transferQueue.empty());
}

TEST_F(TransferQueueTest, AWriteTestGrantsAccessAndCleansUp)
{
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    VorexaDeviceNode& lost = Peer("10.0.0.8", MachineRole_Secondary, "\\\\10.0.0.8\\Gone\\", "lost");
    VorexaDeviceNode& unset = Peer("10.0.0.9", MachineRole_Secondary, "", "unset");
    // An absent computer naming a share that this machine has too: its test never lands here.
    VorexaDeviceNode& absent = Peer("10.0.0.66", MachineRole_Secondary, "\\\\10.0.0.66\\Here\\", "absent");
    fs::create_directories(folders.Folder() / "Here");
    vxtest::WriteFile(folders.Folder() / "smb.conf", "[Here]\n   path = " + (folders.Folder() / "Here").string() + "\n");
    SetShareTableSources({folders.Folder() / "smb.conf", folders.Folder() / "usershares"});
    a.accessGranted = lost.accessGranted = absent.accessGranted = true;
    controller.CheckProjectsDirectoryAccess(a);
    controller.CheckProjectsDirectoryAccess(lost);
    controller.CheckProjectsDirectoryAccess(unset);
    controller.CheckProjectsDirectoryAccess(absent);
    ASSERT_EQ(controller.accessTestQueue.size(), 3u);
    EXPECT_EQ(vxtest::ReadFile(AccessCheckFolder() / "_accessCheck_10005.test"), "_accessCheck_10005.test");
    EXPECT_FALSE(a.accessGranted);
    RunQueues();
    SetShareTableSources({});
    EXPECT_TRUE(a.accessGranted);
    EXPECT_FALSE(lost.accessGranted);
    EXPECT_FALSE(absent.accessGranted);
    EXPECT_EQ(vxtest::CountEntriesIn(folders.Folder() / "Here"), 0);
    EXPECT_TRUE(log.Has("Write access to \"\\\\10.0.0.66\\Here\" failed")) << log.Text();
    // The test file went to the machine's share and was removed there again.
    EXPECT_FALSE(fs::exists(Share("ProjA") / "_accessCheck_10005.test"));
    EXPECT_FALSE(fs::exists(AccessCheckFolder() / "_accessCheck_10005.test"));
    EXPECT_FALSE(fs::exists(AccessCheckFolder() / "_accessCheck_10008.test"));
    EXPECT_TRUE(log.Has("Access file to \"\\\\10.0.0.5\\ProjA\" successful")) << log.Text();
    EXPECT_TRUE(log.Has("Write access to \"\\\\10.0.0.8\\Gone\" failed"));
    EXPECT_TRUE(log.Has("\"unset\": Vornet projects directory not set"));
    EXPECT_EQ(notifications, (std::vector<std::string>{"2 Write access to \"\\\\10.0.0.8\\Gone\" failed",
                                                        "2 Write access to \"\\\\10.0.0.66\\Here\" failed"}));

    // This machine's own projects folder loses the test files Primaries left in it.
    vxtest::WriteFile(Share("ProjA") / "_accessCheck_10005.test", "left by a Primary");
    controller.OnProjectsFolderChosen({Share("ProjA")});
    vxtest::WriteFile(Share("ProjA") / "keep.vx", "x");
    // An operator's own files of that extension are not write tests.
    vxtest::WriteFile(Share("ProjA") / "show.test", "x");
    vxtest::WriteFile(Share("ProjA") / "_accessCheck_notes.test", "x");
    RemoveAccessCheckFiles("");
    EXPECT_FALSE(fs::exists(Share("ProjA") / "_accessCheck_10005.test"));
    EXPECT_TRUE(fs::exists(Share("ProjA") / "keep.vx"));
    EXPECT_TRUE(fs::exists(Share("ProjA") / "show.test"));
    EXPECT_TRUE(fs::exists(Share("ProjA") / "_accessCheck_notes.test"));
}

// "Access check" pressed again (or the establishment's check) while a write test of that machine
// waits or runs: the one test answers both, so the second neither rewrites the test file under
// the running copy nor finds it gone once the first test cleaned up, and no failure is reported
// for a folder that is writable.
TEST_F(TransferQueueTest, AnAccessCheckRepeatedWhileOneIsQueuedIsAnsweredByIt)
{
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    VorexaDeviceNode& b = Peer("10.0.0.6", MachineRole_Secondary, "\\\\10.0.0.6\\ProjB\\", "right");
    for (bool started : {false, true})
    {
        vxtest::LogText seen;
        notifications.clear();
        controller.CheckProjectsDirectoryAccess(a);
        if (started)
        {
            controller.TransferProjects();
            ASSERT_NE(controller.accessTestQueue.front()->State(), TransferJob_New);
        }
        controller.CheckProjectsDirectoryAccess(b);
        controller.CheckProjectsDirectoryAccess(a);
        EXPECT_EQ(controller.accessTestQueue.size(), 2u) << "started " << started;
        RunQueues();
        EXPECT_TRUE(a.accessGranted) << "started " << started << "\n" << seen.Text();
        EXPECT_TRUE(b.accessGranted) << "started " << started;
        EXPECT_TRUE(seen.Has("Write access to \"\\\\10.0.0.5\\ProjA\" is being tested already")) << seen.Text();
        EXPECT_FALSE(seen.Has("failed")) << "started " << started << "\n" << seen.Text();
        EXPECT_EQ(notifications, std::vector<std::string>{}) << "started " << started;
        EXPECT_EQ(vxtest::CountOf(seen.Text(), "Access file to \"\\\\10.0.0.5\\ProjA\" successful"), 1u) << seen.Text();
        EXPECT_FALSE(fs::exists(AccessCheckFolder() / "_accessCheck_10005.test"));
        EXPECT_FALSE(fs::exists(Share("ProjA") / "_accessCheck_10005.test"));
    }
}

// A copy held up by a machine that took its connection and never answers the share's client
// leaves the other machines' write tests to run as ever: the access check of the cluster's
// establishment, which waits a second, finds access granted while that copy still waits. A
// cleared queue then lets go of that machine at once.
TEST_F(TransferQueueTest, AMachineThatNeverAnswersHoldsUpOnlyItsOwnCopy)
{
    vxtest::UnansweringShareHost mute("10.0.0.10");
    ASSERT_TRUE(mute.Listening());
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    Peer("10.0.0.10", MachineRole_Secondary, "\\\\10.0.0.10\\ProjB\\", "mute");
    controller.transferQueue.push_back(std::make_unique<TransferJob>(project, "\\\\10.0.0.10\\ProjB\\Show"));
    controller.TransferProjects();
    const TransferJob& held = *controller.transferQueue.front();
    ASSERT_EQ(held.State(), TransferJob_Running);
    ASSERT_TRUE(vxtest::StepUntil([&] { return mute.RequestWaiting(); }, [] { std::this_thread::yield(); },
                                  std::chrono::seconds(20)));

    controller.CheckProjectsDirectoryAccess(a);
    ASSERT_FALSE(a.accessGranted);
    // Frames until the write test is through, or the held copy is given up first.
    ASSERT_TRUE(vxtest::StepUntil(
        [&] { return a.accessGranted || held.State() == TransferJob_Finished; },
        [&] {
            controller.TransferProjects();
            std::this_thread::yield();
        },
        std::chrono::seconds(60)));
    EXPECT_TRUE(a.accessGranted) << "the write test waited for the held copy to be given up\n" << log.Text();
    EXPECT_EQ(held.State(), TransferJob_Running);
    EXPECT_TRUE(log.Has("Access file to \"\\\\10.0.0.5\\ProjA\" successful")) << log.Text();

    controller.transferQueue.clear();
    EXPECT_FALSE(mute.ClientConnected());
}

// Switched off in the cluster window, the cluster serves no machine: the copy under way into a
// machine's share stops (its part file goes with it) and those queued behind it for the machines
// never start, so no share is left holding a project it was to open, and no machine is told to
// open one. A copy into this machine's own folder goes on, and the stop is reported as the
// transfer's failure.
TEST_F(TransferQueueTest, SwitchingTheClusterOffStopsTheCopiesToTheMachines)
{
    vxtest::UnansweringShareHost mute("10.0.0.10");
    ASSERT_TRUE(mute.Listening());
    VorexaDeviceNode& held = Peer("10.0.0.10", MachineRole_Secondary, "\\\\10.0.0.10\\ProjB\\", "mute");
    VorexaDeviceNode& left = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    controller.enabled = true;
    controller.transferFlagB = false;
    ASSERT_EQ(controller.StartTransfer({&held, &left}), 2);
    const fs::path here = folders.Folder() / "here";
    controller.QueueTransferJob(std::make_unique<TransferJob>(project, here));
    controller.TransferProjects();
    ASSERT_EQ(controller.transferQueue.front()->State(), TransferJob_Running);
    ASSERT_TRUE(vxtest::StepUntil([&] { return mute.RequestWaiting(); }, [] { std::this_thread::yield(); },
                                  std::chrono::seconds(20)));

    controller.AnnounceLeaving();  // the window's switch
    controller.enabled = false;
    ASSERT_TRUE(vxtest::StepUntil([&] { return controller.transferQueue.empty(); }, [&] {
        controller.TransferProjects();
        std::this_thread::yield();
    }));
    EXPECT_FALSE(fs::exists(Share("ProjA") / "Show")) << "a copy queued for a machine ran with the cluster off";
    EXPECT_FALSE(mute.ClientConnected()) << "the copy under way went on";
    EXPECT_EQ(vxtest::ReadFile(here / "Show.vx"), "{\"project\": 1}");
    const std::string text = controller.transferLog.Text();
    EXPECT_EQ(text.find("Opening projects"), std::string::npos) << text;
    EXPECT_FALSE(controller.projectFilesQueued);
    EXPECT_EQ(notifications, std::vector<std::string>{"2 Error during files transfer: the cluster was switched off"});
}

// The write tests run one after another. One to a computer that takes the connection and then
// never answers gives that computer the job's answer limit per request and fails alone, so the
// write test queued behind it is through long before the library would have given the computer
// up by its own time-out: within the cluster's access checks.
TEST_F(TransferQueueTest, AWriteTestToAMachineThatNeverAnswersFailsAloneAndTheNextRunsInTime)
{
    vxtest::UnansweringShareHost mute("10.0.0.10");
    ASSERT_TRUE(mute.Listening());
    VorexaDeviceNode& a = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    VorexaDeviceNode& held = Peer("10.0.0.10", MachineRole_Secondary, "\\\\10.0.0.10\\ProjB\\", "mute");
    const auto start = std::chrono::steady_clock::now();
    controller.CheckProjectsDirectoryAccess(held);
    controller.CheckProjectsDirectoryAccess(a);
    ASSERT_TRUE(vxtest::StepUntil([&] { return a.accessGranted; },
                                  [&] {
                                      controller.TransferProjects();
                                      std::this_thread::yield();
                                  },
                                  std::chrono::seconds(120)))
        << log.Text();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(vxplatform::kShareRequestLimitMs))
        << "the write test behind the silent computer waited for the library's own time-out\n" << log.Text();
    EXPECT_FALSE(held.accessGranted);
    EXPECT_TRUE(log.Has("Write access to \"\\\\10.0.0.10\\ProjB\" failed")) << log.Text();
    EXPECT_TRUE(log.Has("Access file to \"\\\\10.0.0.5\\ProjA\" successful")) << log.Text();
}

// An asset goes to the machines that run it, to every Editor and to a Backup that covers one of
// them, each under its own folder with drive colons dropped; with "AlwaysTransferAllAsssets"
// to every machine.
TEST_F(TransferQueueTest, AnAssetGoesWhereItRuns)
{
    RegisterAssetClasses();
    const fs::path clip = folders.Folder() / "media" / "D" / "clip.mp4";
    vxtest::WriteFile(clip, "clip");
    VorexaDeviceNode& runs = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    VorexaDeviceNode& idle = Peer("10.0.0.6", MachineRole_Secondary, "\\\\10.0.0.6\\ProjB\\", "right");
    VorexaDeviceNode& backup = Peer("10.0.0.7", MachineRole_Backup, "\\\\10.0.0.7\\ProjC\\", "spare");
    backup.SetAutoFailover(true);
    backup.SetFailoverCandidates({"10.0.0.5"});
    VorexaDeviceNode& editor = Peer("10.0.0.9", MachineRole_Editor, "\\\\10.0.0.9\\Local\\", "desk");
    VAsset* asset = CreateAssetForFile(clip);
    ASSERT_NE(asset, nullptr);
    asset->WorkOn.SetSilently({"left"});
    asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    asset->fileFound = 1;
    const std::vector<VorexaDeviceNode*> machines{&runs, &idle, &backup, &editor};

    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, machines, true), 3);
    EXPECT_EQ(controller.AssetTransferState(asset->VXId()), 2);
    float percent = -1.0f;
    EXPECT_TRUE(controller.AssetTransferProgress(asset->VXId(), percent)) << "three copies are under way";
    EXPECT_GE(percent, 0.0f);
    EXPECT_LE(percent, 100.0f);
    controller.SettleAssetTransfer(asset->VXId());
    EXPECT_EQ(controller.AssetTransferState(asset->VXId()), 2) << "a transfer under way is not settled";
    RunQueues();
    EXPECT_FALSE(controller.AssetTransferProgress(asset->VXId(), percent)) << "no copy is left";
    const fs::path below = fs::path("Show") / "Assets" / clip.relative_path().parent_path();
    EXPECT_EQ(vxtest::ReadFile(Share("ProjA") / below / "clip.mp4"), "clip");
    EXPECT_TRUE(fs::exists(Share("ProjC") / below / "clip.mp4"));
    EXPECT_TRUE(fs::exists(Share("Local") / below / "clip.mp4"));
    EXPECT_FALSE(fs::exists(Share("ProjB") / "Show"));
    EXPECT_EQ(controller.AssetTransferState(asset->VXId()), TransferResult_Copied);
    // Announced once, then sent off on the next frame with an empty queue.
    EXPECT_EQ(controller.assetsToAnnounce.size(), 0u) << "the asset lists are not set: nothing to announce";
    EXPECT_EQ(vxtest::CountOf(controller.transferLog.Text(), "Adding  clip.mp4"), 3u) << controller.transferLog.Text();

    GetAssetHooks().projectSettingBool = [](const char* name) { return std::string(name) == "AlwaysTransferAllAsssets"; };
    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, machines, false), 4);
    RunQueues();
    EXPECT_TRUE(fs::exists(Share("ProjB") / below / "clip.mp4"));
    // The machines that had it skipped it; the one that had not got it.
    EXPECT_EQ(controller.AssetTransferState(asset->VXId()), TransferResult_Copied);
    // The outcome seen, the asset is idle again.
    controller.SettleAssetTransfer(asset->VXId());
    EXPECT_EQ(controller.AssetTransferState(asset->VXId()), 2);

    // A missing file makes no job.
    asset->fileFound = 0;
    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, machines, false), 0);
}

// Each machine gets the files of an asset that its role plays: a Secondary the full-size file,
// an Editor only its smallest proxy (the greatest scale), a Backup every file, so that it can
// take over from any machine.
TEST_F(TransferQueueTest, EachRoleGetsTheProxiesItPlays)
{
    RegisterAssetClasses();
    const fs::path folder = folders.Folder() / "media" / "P";
    const fs::path full = folder / "clip.mp4";
    vxtest::WriteFile(full, "full");
    VorexaDeviceNode& runs = Peer("10.0.0.5", MachineRole_Secondary, "\\\\10.0.0.5\\ProjA\\", "left");
    VorexaDeviceNode& backup = Peer("10.0.0.7", MachineRole_Backup, "\\\\10.0.0.7\\ProjC\\", "spare");
    VorexaDeviceNode& editor = Peer("10.0.0.9", MachineRole_Editor, "\\\\10.0.0.9\\Local\\", "desk");
    VAsset* asset = CreateAssetForFile(full);
    ASSERT_NE(asset, nullptr);
    ASSERT_EQ(asset->Versions.Items().size(), 1u);
    VXAssetVersion& version = *asset->Versions.Items()[0];
    for (const char* proxy : {"clip_prx2.mp4", "clip_prx4.mp4"})
    {
        vxtest::WriteFile(folder / proxy, proxy);
        ASSERT_TRUE(version.AddProxyFromPath(folder / proxy)) << proxy;
    }
    asset->WorkOn.SetSilently({"left", "spare"});
    asset->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    asset->fileFound = 1;

    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, {&runs, &backup, &editor}, false), 1 + 3 + 1);
    RunQueues();
    EXPECT_EQ(controller.transferResult, 0);
    const fs::path below = fs::path("Show") / "Assets" / folder.relative_path();
    struct Case
    {
        const char* share;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"ProjA", {"clip.mp4"}},
        {"ProjC", {"clip.mp4", "clip_prx2.mp4", "clip_prx4.mp4"}},
        {"Local", {"clip_prx4.mp4"}},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> got;
        for (const auto& entry : fs::directory_iterator(Share(c.share) / below)) got.push_back(entry.path().filename().string());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.files) << c.share;
    }
}

// A file the repository still sees being written is not sent half written: it makes no job,
// "All assets everywhere" and a request alike, and goes once the repository finds it whole.
TEST_F(TransferQueueTest, AnAssetStillBeingWrittenIsLeftOutOfTheTransfer)
{
    RegisterAssetClasses();
    const fs::path clip = folders.Folder() / "media" / "W" / "growing.mp4";
    vxtest::WriteFile(clip, "half");
    VorexaDeviceNode& editor = Peer("10.0.0.9", MachineRole_Editor, "\\\\10.0.0.9\\Local\\", "desk");
    VAsset* asset = CreateAssetForFile(clip);
    ASSERT_NE(asset, nullptr);
    asset->fileFound = 1;
    asset->state = AssetState_Repository;
    const std::vector<VorexaDeviceNode*> machines{&editor};

    vxtest::LogText log;
    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, machines, false), 0) << "a half-written file is not sent";
    EXPECT_TRUE(log.Has("\"" + std::string(asset->Name.Text()) + "\" is still being written: left out of the transfer"))
        << log.Text();
    EXPECT_EQ(controller.AssetTransferState(asset->VXId()), 0) << "no transfer is under way for it";
    RunQueues();
    const fs::path below = fs::path("Show") / "Assets" / clip.relative_path().parent_path();
    EXPECT_FALSE(fs::exists(Share("Local") / below / "growing.mp4"));

    vxtest::WriteFile(clip, "whole");
    asset->state = AssetState_Loaded;
    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, machines, false), 1);
    RunQueues();
    EXPECT_EQ(vxtest::ReadFile(Share("Local") / below / "growing.mp4"), "whole");
}

TEST_F(TransferQueueTest, ALastingObjectCountDifferenceIsReportedAtTheFourthCheck)
{
    // The count comparison needs connected peers; without any the projects count as consistent
    // and a warning shown earlier goes at the next check.
    SteppedClock clock;
    controller.consistencyStopwatch = Stopwatch(&clock);
    controller.enabled = true;
    controller.projectsConsistent = false;
    controller.consistencyCountdown = 1;
    controller.MonitorProjectConsistency();
    EXPECT_FALSE(controller.projectsConsistent) << "the first call only starts the stopwatch";
    clock.Advance(std::chrono::milliseconds(3334));
    controller.MonitorProjectConsistency();
    EXPECT_TRUE(controller.projectsConsistent);
    EXPECT_EQ(controller.consistencyCountdown, 3);
}

// A repository asset goes under its collection's folder, unless this machine found its file
// elsewhere (state 2); any other asset under the folder it came from.
TEST_F(TransferQueueTest, AssetFoldersFollowTheRepository)
{
    RegisterAssetClasses();
    auto* collection = CreateObject<VXAssetCollection>(700);
    collection->RepositoryPath = "/repo/Clips";
    VAsset* asset = CreateAssetForFile("/media/D/clip.mp4");
    ASSERT_NE(asset, nullptr);
    asset->Parent.SetSilently(collection);
    struct Case
    {
        bool repo;
        int fileFound;
        fs::path folder;
    };
    const Case cases[] = {
        {false, 1, "/media/D"},
        {true, 1, "/repo/Clips"},
        {true, 2, "/media/D"},
    };
    for (const Case& c : cases)
    {
        asset->Repo = c.repo;
        asset->fileFound = c.fileFound;
        EXPECT_EQ(AssetTransferFolder("/media/D", *asset), c.folder) << c.repo << " " << c.fileFound;
    }
}

// The Primary compares every connected member's reported object count with its own: a
// difference that lasts is reported at the fourth check (and only then), and a matching count
// clears the warning at the next one. The member is linked over a real loopback connection.
TEST(VornetTransfer, AConnectedMemberWhoseCountDiffersIsReportedAtTheFourthCheck)
{
    MachineList& list = GetMachineList();
    list.ResetForStart();
    list.Local().info.MachineName = "lead";
    VornetController controller;
    SetVornetController(&controller);
    std::vector<std::string> notifications;
    GetTransferHooks().notify = [&](int level, const std::string& text) {
        notifications.push_back(std::to_string(level) + " " + text);
    };
    VornetDataConnection far;
    VorexaDeviceNode& member = list.Append();
    member.info.DataAddr = "127.0.0.1";
    member.info.role = MachineRole_Secondary;
    member.info.MachineName = "left";
    member.SetName("left");
    member.SetGroupName(list.Local().GetAddress());
    int32_t port = -1;
    ASSERT_TRUE(far.Listen("127.0.0.1", port));
    ASSERT_TRUE(member.dataConnection->Connect("127.0.0.1", "127.0.0.1", port));
    ASSERT_TRUE(vxtest::PolledUntil([&] { return member.IsConnected(false) && far.Announced(); },
                                    {member.dataConnection.get(), &far}));

    SteppedClock clock;
    controller.consistencyStopwatch = Stopwatch(&clock);
    controller.enabled = true;
    member.reportedObjectCount = static_cast<int32_t>(MasterObjectCount()) + 5;
    vxtest::LogText log;
    const std::string warning = "Inconsistent project files in the cluster. Transfer again in Project transfer window.";
    controller.MonitorProjectConsistency();  // starts the stopwatch
    for (int check = 1; check <= 3; ++check)
    {
        clock.Advance(std::chrono::milliseconds(3334));
        controller.MonitorProjectConsistency();
        EXPECT_TRUE(controller.projectsConsistent) << "check " << check;
        EXPECT_FALSE(log.Has(warning)) << "check " << check;
    }
    clock.Advance(std::chrono::milliseconds(3334));
    controller.MonitorProjectConsistency();
    EXPECT_FALSE(controller.projectsConsistent);
    EXPECT_TRUE(log.Has(warning)) << log.Text();
    EXPECT_EQ(notifications, std::vector<std::string>{"1 Inconsistent projects"});

    member.reportedObjectCount = static_cast<int32_t>(MasterObjectCount());
    clock.Advance(std::chrono::milliseconds(3334));
    controller.MonitorProjectConsistency();
    EXPECT_TRUE(controller.projectsConsistent) << "a matching count clears the warning";
    EXPECT_EQ(controller.consistencyCountdown, 3);

    member.dataConnection->Cancel();
    far.Cancel();
    list.ResetForStart();
    GetTransferHooks() = TransferHooks{};
    SetVornetController(nullptr);
}

// An asset this machine finds only elsewhere (file state 2) is also copied into the project's
// own Assets folder, under the folder it came from with ":" taken out; one found in place is
// not copied here.
TEST(VornetTransfer, AnAssetFoundElsewhereIsLocalizedIntoTheProject)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "work" / "Show" / "Show.vx";
    vxtest::WriteFile(project, "{\"project\": 1}");
    SetCurrentProjectPath(project);
    GetMachineList().ResetForStart();
    VornetController controller;
    SetVornetController(&controller);
    GetAssetHooks().projectSettingBool = [](const char* name) { return std::string(name) == "AlwaysTransferAllAsssets"; };
    RegisterAssetClasses();
    const fs::path clip = folders.Folder() / "share" / "E" / "clip.mp4";
    vxtest::WriteFile(clip, "clip");
    VAsset* asset = CreateAssetForFile(clip);
    ASSERT_NE(asset, nullptr);

    asset->fileFound = 1;
    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, {}, false), 0) << "a file found in place stays where it is";

    asset->fileFound = 2;
    EXPECT_EQ(controller.LocalizeAssetPaths(*asset, {}, false), 1);
    EXPECT_EQ(vxtest::CountOf(controller.transferLog.Text(), "Localizing  clip.mp4"), 1u) << controller.transferLog.Text();
    ASSERT_TRUE(vxtest::StepUntil([&] { return controller.transferQueue.empty(); }, [&] { controller.TransferProjects(); }));
    const fs::path placed = project.parent_path() / "Assets" / clip.relative_path().parent_path() / "clip.mp4";
    EXPECT_EQ(vxtest::ReadFile(placed), "clip");
    EXPECT_EQ(controller.transferResult, 0);

    GetAssetHooks() = AssetHooks{};
    SetVornetController(nullptr);
    SetCurrentProjectPath({});
    GetMachineList().ResetForStart();
    ReleaseAllObjects();
}

// The machines told to open the project once the copies are through are the ones it was copied
// to: a transfer to one machine (an Editor's request, a row's "Transfer project") leaves every
// other machine of the cluster on its show, in its Vorsync session, and its loss a failure.
TEST(VornetTransfer, OnlyTheMachinesTheProjectWasCopiedToAreToldToOpenIt)
{
    vxtest::ScopedAppFolders folders;
    const fs::path project = folders.Folder() / "work" / "Show" / "Show.vx";
    vxtest::WriteFile(project, "{\"project\": 1}");
    SetCurrentProjectPath(project);
    MachineList& list = GetMachineList();
    list.ResetForStart();
    list.Local().info.MachineName = "lead";
    VornetController controller(true);
    SetVornetController(&controller);
    struct Member
    {
        VorexaDeviceNode* entry;
        VornetDataConnection far;
    };
    Member members[2];
    const char* addresses[] = {"127.0.0.2", "127.0.0.3"};
    for (int i = 0; i < 2; ++i)
    {
        VorexaDeviceNode& entry = list.Append();
        entry.info.DataAddr = addresses[i];
        entry.info.role = MachineRole_Secondary;
        entry.info.MachineName = i == 0 ? "left" : "right";
        entry.SetName(entry.info.MachineName);
        entry.SetGroupName(list.Local().GetAddress());
        entry.info.VNPP = std::string("\\\\") + addresses[i] + "\\Projects\\";
        int32_t port = -1;
        ASSERT_TRUE(members[i].far.Listen(addresses[i], port));
        ASSERT_TRUE(entry.dataConnection->Connect("127.0.0.1", addresses[i], port));
        members[i].entry = &entry;
    }
    ASSERT_TRUE(vxtest::PolledUntil(
        [&] { return members[0].entry->IsConnected(false) && members[1].entry->IsConnected(false) &&
                     members[0].far.Announced() && members[1].far.Announced(); },
        {members[0].entry->dataConnection.get(), members[1].entry->dataConnection.get(), &members[0].far,
         &members[1].far}));

    ASSERT_EQ(controller.StartProjectTransfer({members[0].entry}), 1);
    // The copy itself is not what this is about: it ends at once, failed, and the machines are
    // told to open what they have all the same.
    controller.transferQueue.front()->MarkRefused("no share here");
    ASSERT_TRUE(vxtest::StepUntil([&] { return controller.transferQueue.empty(); }, [&] { controller.TransferProjects(); }));
    EXPECT_NE(controller.transferLog.Text().find("Opening projects ..."), std::string::npos) << controller.transferLog.Text();

    std::string told;
    ASSERT_TRUE(vxtest::PolledUntil([&] { return members[0].far.PopMessage(told); }, {&members[0].far}));
    EXPECT_EQ(told.rfind("OpenProject|", 0), 0u) << told;
    EXPECT_EQ(members[0].entry->disconnectMemo, kMemoExpected);
    EXPECT_NE(members[1].entry->disconnectMemo, kMemoExpected) << "right was not sent the project";
    members[1].far.Update();
    std::string other;
    EXPECT_FALSE(members[1].far.PopMessage(other)) << other;

    for (Member& m : members)
    {
        m.entry->dataConnection->Cancel();
        m.far.Cancel();
    }
    list.ResetForStart();
    SetVornetController(nullptr);
    SetCurrentProjectPath({});
}
