// The nDisplay commands of a Primary as the real start-up plugs them in: a Secondary carries out
// "GenUEConfigFile", "GenUECommand", "LaunchUE" and "KillUE" with its own Unreal Engine bridge
// and answers each with the line its Primary shows.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "assets/PresenceAssets.h"
#include "cluster/MachineList.h"
#include "cluster/VornetController.h"
#include "core/object/MasterObjectList.h"
#include "cluster/PeerDocumentKit.h"
#include "support/TestFolders.h"
#include "unreal/UnrealEngineBridge.h"

#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct Reply
{
    std::string message;
    bool handled = false;
    std::string report;
    std::string generatedCommand;
};

class NDisplayCommandsProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 2) return;
        VornetController* controller = GetVornetController();
        UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        if (!controller || !bridge) return;
        ready = true;
        MachineList& list = GetMachineList();
        const int32_t role = list.Local().info.role;
        const std::string group = list.Local().GroupName();
        VorexaDeviceNode& primary = vxtest::BecomeSecondaryOfStageA();

        // A packaged game and a config file naming this machine as a node.
        const fs::path game = folder / "Game.exe";
        std::ofstream(game) << "game";
        const fs::path config = folder / "show.ndisplay";
        std::ofstream(config) << R"({"nDisplay": {"cluster": {"nodes": {"Node A": {"host": ")" + list.Local().DataAddr()
                              << R"("}}}}})";
        bridge->launchSettings.SetConfigPath(config.string());
        auto* asset = CreateObjectWithNewId<VUEAsset>(game);
        bridge->projectAsset.SetSilently(asset);

        auto run = [&](const std::string& message) {
            Reply r;
            r.message = message;
            controller->pendingReport.clear();
            r.handled = controller->HandlePrimaryCommand(message, primary);
            r.report = controller->pendingReport;
            r.generatedCommand = bridge->launchSettings.generatedCommand;
            replies.push_back(r);
        };
        // The stage has no projector to export: the config file cannot be made.
        run("GenUEConfigFile|empty|");
        run("GenUECommand|empty|");
        run("KillUE|empty|");
        // Without a selected Unreal asset nothing is launched.
        bridge->projectAsset.SetSilently(nullptr);
        run("LaunchUE|empty|");

        controller->pendingReport.clear();
        list.ClearPeers();
        list.SetLocalRole(role);
        list.Local().SetGroupName(group);
    }
    int updates = 0;
    bool ready = false;
    fs::path folder;
    std::vector<Reply> replies;
};
}  // namespace

TEST(NDisplayCommandsRegistration, ASecondaryRunsThePrimarysNDisplayCommandsWithItsBridgeAndAnswers)
{
    vxtest::ScopedAppFolders folders;
    NDisplayCommandsProbe app;
    app.folder = folders.Folder().Path();
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataNDisplayTest_" + std::to_string(getpid()), 4), 0);
    ASSERT_TRUE(app.ready);
    struct Want
    {
        const char* report;
    };
    const Want wants[] = {
        {"Failed to generate nDisplay config file"},
        {"nDisplay launch command generated"},
        {"nDisplay killed"},
        {"Failed to launch nDisplay"},
    };
    ASSERT_EQ(app.replies.size(), std::size(wants));
    for (size_t i = 0; i < std::size(wants); ++i)
    {
        const Reply& r = app.replies[i];
        EXPECT_NE(r.report.find(wants[i].report), std::string::npos) << r.message << ": " << r.report;
        if (std::string(wants[i].report).rfind("Failed", 0) != 0)
        {
            EXPECT_EQ(r.report.find("Failed"), std::string::npos) << r.message << ": " << r.report;
        }
    }
    // The command was generated from this machine's own settings and node.
    EXPECT_NE(app.replies[1].generatedCommand.find("Game.exe\" -game"), std::string::npos) << app.replies[1].generatedCommand;
    EXPECT_NE(app.replies[1].generatedCommand.find(" -dc_node=Node_A"), std::string::npos) << app.replies[1].generatedCommand;
    EXPECT_TRUE(app.replies[0].generatedCommand.empty()) << "nothing generated before the command";
}
