// The nDisplay part of the "UnrealLink" window in real Dear ImGui frames with synthetic mouse
// input, over a real bridge with the process links the start-up installs: the config path
// through the (scripted) save dialog, "Generate command" with the advanced switches, "Launch
// nDisplay" starting the tests' engine program and "Kill nDisplay" leaving no process.
#include "assets/PresenceAssets.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FileDialogService.h"
#include "core/util/MachineEntry.h"
#include "core/util/ObjectHousekeeping.h"
#include "unreal/UnrealEngineBridge.h"
#include "unreal/UnrealLaunchPanel.h"
#include "unreal/UnrealProcessControl.h"
#include "stage/SceneRoot.h"
#include "stage/objects/VProjector.h"
#include "support/ScopedDisplay.h"
#include "support/StandInMachineEntry.h"
#include "support/StepUntil.h"
#include "support/TestFolders.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include <imgui_internal.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UnrealLaunchPanelFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        MachineEntryList() = {&local};
        InstallUnrealProcessLinks();
        bridge = std::make_unique<UnrealEngineBridge>();
        SetUnrealEngineBridge(bridge.get());
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(1280, 1600);
        SetFileDialogService(&dialogs);
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        dialogs.Close();
        CollectFileDialogResult();
        SetFileDialogService(nullptr);
        bridge->KillProcess();
        SetUnrealEngineBridge(nullptr);
        bridge.reset();
        GetUnrealProcessLinks() = UnrealProcessLinks{};
        MachineEntryList().clear();
        ReleaseAllObjects();
        SetGlobalObject(nullptr);
        SetUndoController(nullptr);
        undo.reset();
        unsetenv("VX_TEST_ENGINE_RECORD");
        DefaultClusterLink().enabled = false;
        DefaultClusterLink().sent.clear();
    }

    void Frame()
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(700, 1500));
        ImGui::Begin("UnrealLink", nullptr, ImGuiWindowFlags_NoDecoration);
        DrawUnrealLaunchSection(*bridge);
        ImGui::End();
        ImGui::Render();
        // The frame's late step, as the program runs it.
        bridge->UpdateStopRequest();
    }
    // The id of the section's item with this label.
    ImGuiID SectionItemId(const char* label)
    {
        Frame();
        ImGuiWindow* window = ImGui::FindWindowByName("UnrealLink");
        return ImHashStr(label, 0, window->GetID("unrealLaunch"));
    }
    // The id of the section's asset choice in this place of the list: a name row under its place.
    ImGuiID AssetChoiceId(int place)
    {
        Frame();
        ImGuiWindow* window = ImGui::FindWindowByName("UnrealLink");
        return ImHashStr("##name", 0, ImHashData(&place, sizeof place, window->GetID("unrealLaunch")));
    }
    // Moves the mouse over the window until the item is hovered (disabled items are found too).
    bool FindItem(const char* label, ImVec2& at) { return FindItem(SectionItemId(label), at); }
    bool FindItem(ImGuiID item, ImVec2& at)
    {
        // Away first, so that no hover of an earlier click is taken for this item's.
        ImGui::GetIO().MousePos = ImVec2(-100.0f, -100.0f);
        Frame();
        Frame();
        for (float y = 3; y < 1500; y += 6)
            for (float x = 8; x < 680; x += 30)
            {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredIdPreviousFrame == item || GImGui->HoveredId == item ||
                    (GImGui->HoveredIdDisabled && GImGui->LastItemData.ID == item))
                {
                    at = ImVec2(x, y);
                    return true;
                }
            }
        return false;
    }
    void Click(const char* label) { Click(SectionItemId(label), label); }
    void Click(ImGuiID item, const char* what)
    {
        ImVec2 at;
        ASSERT_TRUE(FindItem(item, at)) << what;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
        Frame();
    }
    // A packaged game (the tests' engine program) as the selected asset and a config whose one
    // node is this machine.
    void StageWithGame()
    {
        const std::filesystem::path game = folder / "Game.exe";
        std::filesystem::copy_file(VX_TEST_UNREAL_ENGINE, game);
        asset = CreateObjectWithNewId<VUEAsset>(game);
        ASSERT_TRUE(asset);
        config = folder / "show.ndisplay";
        std::ofstream(config) << R"({"nDisplay": {"cluster": {"nodes": {"Node A": {"host": "127.0.0.1"}}}}})";
        bridge->launchSettings.SetConfigPath(config.string());
    }
    bool Logged(const std::string& text) const { return bridge->log.Text().find(text) != std::string::npos; }

    vxtest::TempFolder folder;
    StandInMachineEntry local;
    ScriptedFileDialogService dialogs;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<UnrealEngineBridge> bridge;
    VUEAsset* asset = nullptr;
    std::filesystem::path config;
};
}  // namespace

TEST_F(UnrealLaunchPanelFrames, GenerateAskForAPathWhenTheConfigIsNoNDisplayFile)
{
    bridge->launchSettings.SetConfigPath((folder / "show.cfg").string());
    Click("Generate config file##uelink");
    ASSERT_TRUE(dialogs.WaitForCalls(1, std::chrono::seconds(30)));
    EXPECT_EQ(dialogs.Calls().front().kind, FileDialog_SaveFile);
    EXPECT_EQ(dialogs.Calls().front().filters, std::vector<std::string>{"ndisplay"});
    dialogs.PushAnswer({folder / "chosen dir" / "stage.cfg"});
    ASSERT_TRUE(vxtest::StepUntil([&] { return bridge->launchSettings.ConfigPath().find("stage") != std::string::npos; },
                                  [&] {
                                      CollectFileDialogResult();
                                      usleep(1000);
                                  }));
    EXPECT_EQ(bridge->launchSettings.ConfigPath(), (folder / "chosen dir" / "stage.cfg.ndisplay").string());
    EXPECT_TRUE(bridge->launchSettings.configPathHasBlank);

    // With a proper path and nothing on the stage the export says why it failed.
    bridge->launchSettings.SetConfigPath((folder / "stage.ndisplay").string());
    Click("Generate config file##uelink");
    EXPECT_TRUE(Logged("Error exporting nDisplay file: No projectors/throwers for reference")) << bridge->log.Text();
    EXPECT_FALSE(std::filesystem::exists(folder / "stage.ndisplay"));
}

// A second ask for the config path while the first dialog is still open does not take the
// first dialog's answer away: the path chosen there lands.
TEST_F(UnrealLaunchPanelFrames, AnAskWhileTheConfigDialogIsOpenKeepsItsAnswer)
{
    bridge->launchSettings.SetConfigPath((folder / "show.cfg").string());
    Click("Generate config file##uelink");
    ASSERT_TRUE(dialogs.WaitForCalls(1, std::chrono::seconds(30)));
    Click("Generate config file##uelink");
    dialogs.PushAnswer({folder / "first.ndisplay"});
    ASSERT_TRUE(vxtest::StepUntil([&] { return bridge->launchSettings.ConfigPath().find("first") != std::string::npos; },
                                  [&] {
                                      CollectFileDialogResult();
                                      usleep(1000);
                                  }))
        << bridge->launchSettings.ConfigPath();
    EXPECT_EQ(bridge->launchSettings.ConfigPath(), (folder / "first.ndisplay").string());
    EXPECT_EQ(dialogs.Calls().size(), 1u);
}

// "Copy to clipboard" hands the launch command as it stands, edits by hand included, to the
// program's clipboard, from which it is pasted into a shell or another machine's window.
TEST_F(UnrealLaunchPanelFrames, CopyToClipboardTakesTheLaunchCommandAsItStands)
{
    SetClipboardText("something else");
    bridge->launchSettings.generatedCommand = "\"D:/Show/Game.exe\" -game -dc_node=Node_A -ExecCmds=\"stat fps\"";
    Click("Copy to clipboard");
    EXPECT_EQ(GetClipboardText(), bridge->launchSettings.generatedCommand);
    EXPECT_TRUE(undo->History().empty()) << "copying changes nothing of the project";
}

TEST_F(UnrealLaunchPanelFrames, LaunchNeedsAnAssetAndKillNeedsAProcess)
{
    // Both buttons are disabled: clicking them starts and stops nothing.
    Click("Launch nDisplay");
    Click("Kill nDisplay");
    EXPECT_FALSE(bridge->ProcessRunning());
    EXPECT_FALSE(bridge->killRequested);
    EXPECT_FALSE(Logged("Launching"));
}

TEST_F(UnrealLaunchPanelFrames, GenerateLaunchAndKillTheEngine)
{
    StageWithGame();
    const std::filesystem::path record = folder / "argv.txt";
    setenv("VX_TEST_ENGINE_RECORD", record.string().c_str(), 1);

    Click(AssetChoiceId(0), asset->GetName());
    EXPECT_EQ(bridge->projectAsset.Value(), asset);
    EXPECT_EQ(undo->History().size(), 1u);
    Click("Show advanced settings##uelink");
    EXPECT_TRUE(bridge->launchSettings.showAdvanced);
    Click("Enable mGPU##uelink");
    EXPECT_TRUE(bridge->launchSettings.enableMultiGpu);
    Click("Generate command");
    const std::string command = bridge->launchSettings.generatedCommand;
    EXPECT_EQ(command.rfind("\"" + asset->GetPath().string() + "\" -game -nosplash", 0), 0u) << command;
    EXPECT_NE(command.find(" -maxgpucount=2"), std::string::npos);
    EXPECT_NE(command.find(" -dc_node=Node_A"), std::string::npos);
    EXPECT_TRUE(Logged("Launch command generated")) << bridge->log.Text();

    Click("Launch nDisplay");
    ASSERT_TRUE(bridge->ProcessRunning()) << bridge->log.Text();
    const pid_t pid = bridge->process->process.Pid();
    ASSERT_TRUE(vxtest::StepUntil([&] { return std::filesystem::exists(record); }, [] { usleep(2000); }));
    const std::string argv = ReadAll(record);
    EXPECT_EQ(argv.rfind(asset->GetPath().string() + "\n-game\n-nosplash\n", 0), 0u) << argv;
    EXPECT_NE(argv.find("\n-launchedwithvorexa\n"), std::string::npos);

    // The kill is carried out in the late step of the next frame.
    Click("Kill nDisplay");
    EXPECT_FALSE(bridge->ProcessRunning());
    EXPECT_TRUE(Logged("Process killed"));
    EXPECT_NE(::kill(pid, 0), 0);
}

// Asset names are the operator's: one holding "##" is shown whole beside its radio button, and
// two that agree up to it are two choices, each selecting its own asset.
TEST_F(UnrealLaunchPanelFrames, AssetNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    StageWithGame();
    const std::filesystem::path other = folder / "Other.exe";
    std::filesystem::copy_file(VX_TEST_UNREAL_ENGINE, other);
    VUEAsset* second = CreateObjectWithNewId<VUEAsset>(other);
    ASSERT_TRUE(second);
    asset->Name.SetText("Game##left");
    second->Name.SetText("Game##right");
    Frame();
    const std::string shown = LettersDrawnInWindow(ImGui::FindWindowByName("UnrealLink"));
    EXPECT_NE(shown.find("Game##left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Game##right"), std::string::npos) << shown;
    Click(AssetChoiceId(1), "the second asset's choice");
    EXPECT_EQ(bridge->projectAsset.Value(), second);
}

TEST_F(UnrealLaunchPanelFrames, ConfigFileFromTheStagesExportedProjectors)
{
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());
    auto* exported = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    auto* hidden = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 2);
    for (VProjector* p : {exported, hidden})
    {
        p->UpdateWorldMatrix();
        p->UpdateCamera(false);
        root->AddActor(p);
    }
    hidden->NDisplayEnabled.SetSilently(false);
    exported->ShareName.SetText("Front");

    NDisplayViewportInfo info;
    bool enabled = true;
    EXPECT_TRUE(GetNDisplayViewport(hidden, info, enabled));
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(GetNDisplayViewport(nullptr, info, enabled));

    const NDisplayExportInput in = CollectNDisplayExportInput(*bridge);
    ASSERT_EQ(in.actors.size(), 1u);
    const NDisplayActorRecord& a = in.actors.front();
    EXPECT_EQ(a.shareName, "Front");
    EXPECT_EQ(a.resolution, glm::ivec2(1920, 1080));
    EXPECT_EQ(glm::vec3(a.world[3]), glm::vec3(1.0f, 2.0f, 3.0f));
    // The near rectangle sits 1 cm in front of the lens, as wide as the aspect says.
    const glm::vec3 centre = (a.nearCorners[0] + a.nearCorners[1] + a.nearCorners[2] + a.nearCorners[3]) / 4.0f;
    EXPECT_NEAR(glm::distance(centre, glm::vec3(1.0f, 2.0f, 3.0f)), 0.01f, 1e-4f);
    EXPECT_NEAR(glm::distance(a.nearCorners[0], a.nearCorners[1]) / glm::distance(a.nearCorners[0], a.nearCorners[2]),
                a.aspect, 1e-3f);
    ASSERT_EQ(in.machines.size(), 1u);
    EXPECT_EQ(in.machines.front().dataAddress, "127.0.0.1");

    // The file the button writes names this machine's node and the projector's viewport.
    bridge->launchSettings.SetConfigPath((folder / "stage.ndisplay").string());
    Click("Generate config file##uelink");
    EXPECT_TRUE(Logged("nDisplay config file generated: " + (folder / "stage.ndisplay").string())) << bridge->log.Text();
    std::vector<NDisplayClusterNode> nodes;
    ASSERT_TRUE(ReadNDisplayClusterNodes(folder / "stage.ndisplay", nodes));
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].host, "127.0.0.1");
    EXPECT_NE(ReadAll(folder / "stage.ndisplay").find("\"Front_camera\""), std::string::npos);

    ReleaseAllObjects();
    SetSceneRoot(nullptr);
}

// A projector inside a turned and moved group: its screen lies 1 cm in front of its lens where
// the world has it, as its camera does, not where its own place within the group would put it.
TEST_F(UnrealLaunchPanelFrames, AGroupedProjectorsScreenIsInFrontOfItsLensInTheWorld)
{
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());
    auto* group = CreateObjectWithNewId<VProjector>(glm::vec3(10.0f, 0.0f, 0.0f), 2);
    auto* inside = CreateObjectWithNewId<VProjector>(glm::vec3(1.0f, 2.0f, 3.0f), 2);
    group->NDisplayEnabled.SetSilently(false);
    group->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
    inside->Parent.SetSilently(group);
    for (VProjector* p : {group, inside})
    {
        p->UpdateWorldMatrix();
        p->UpdateCamera(false);
        root->AddActor(p);
    }

    const NDisplayExportInput in = CollectNDisplayExportInput(*bridge);
    ASSERT_EQ(in.actors.size(), 1u);
    const NDisplayActorRecord& a = in.actors.front();
    const glm::vec3 lens(13.0f, 2.0f, -1.0f);  // (10, 0, 0) + the quarter turn of (1, 2, 3)
    ASSERT_LT(glm::distance(glm::vec3(a.world[3]), lens), 1e-4f);
    const glm::vec3 centre = (a.nearCorners[0] + a.nearCorners[1] + a.nearCorners[2] + a.nearCorners[3]) / 4.0f;
    // The lens looks down its -z, which the group's turn points along the world's -x.
    EXPECT_LT(glm::distance(centre, lens + glm::vec3(-0.01f, 0.0f, 0.0f)), 1e-4f)
        << centre.x << ", " << centre.y << ", " << centre.z;

    ReleaseAllObjects();
    SetSceneRoot(nullptr);
}

TEST_F(UnrealLaunchPanelFrames, TheNodesLaunchGeneratesWithItsTextsAndPutsTheSettingsBack)
{
    StageWithGame();
    bridge->projectAsset.SetSilently(asset);
    const std::filesystem::path record = folder / "argv.txt";
    setenv("VX_TEST_ENGINE_RECORD", record.string().c_str(), 1);
    UnrealLaunchSettings& l = bridge->launchSettings;
    l.commandLineArguments = "-mine";
    l.consoleCommands = "stat unit";
    l.generatedCommand = "edited by hand";

    ASSERT_TRUE(bridge->LaunchWithArguments("-fromnode", "stat fps")) << bridge->log.Text();
    ASSERT_TRUE(bridge->ProcessRunning());
    ASSERT_TRUE(vxtest::StepUntil([&] { return std::filesystem::exists(record); }, [] { usleep(2000); }));
    const std::string argv = ReadAll(record);
    EXPECT_NE(argv.find("\n-fromnode\n"), std::string::npos) << argv;
    EXPECT_NE(argv.find("\n-ExecCmds=stat fps\n"), std::string::npos) << argv;
    EXPECT_EQ(argv.find("-mine"), std::string::npos);
    EXPECT_EQ(l.commandLineArguments, "-mine");
    EXPECT_EQ(l.consoleCommands, "stat unit");
    EXPECT_EQ(l.generatedCommand, "edited by hand");

    // The window's launch runs the command as it stands, hand edits included.
    std::filesystem::remove(record);
    l.generatedCommand = "\"" + asset->GetPath().string() + "\" -handmade";
    Click("Launch nDisplay");
    ASSERT_TRUE(vxtest::StepUntil([&] { return std::filesystem::exists(record); }, [] { usleep(2000); }));
    EXPECT_EQ(ReadAll(record), asset->GetPath().string() + "\n-handmade\n-launchedwithvorexa\n");
    bridge->KillProcess();
    EXPECT_FALSE(bridge->ProcessRunning());
}

// On the Primary of an enabled cluster each nDisplay action of the window is sent on to the
// other machines: the config file and the command only when they were made, the launch and
// the kill on every press, and a node's launch asks for the command. Without the cluster, or
// on another machine, nothing is sent.
TEST_F(UnrealLaunchPanelFrames, ThePrimaryOfAClusterSendsItsNDisplayActionsOn)
{
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());
    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f, 1.0f, 5.0f), 2);
    projector->UpdateWorldMatrix();
    projector->UpdateCamera(false);
    root->AddActor(projector);
    StageWithGame();
    bridge->projectAsset.SetSilently(asset);
    setenv("VX_TEST_ENGINE_RECORD", (folder / "argv.txt").string().c_str(), 1);
    RecordingClusterLink& link = DefaultClusterLink();
    struct Case
    {
        const char* what;
        bool clusterOn;
        int32_t role;
        std::vector<int> sent;
    };
    const Case cases[] = {
        {"the Primary of an enabled cluster", true, MachineRole_Primary, {12, 13, 14, 15, 13}},
        {"the cluster switched off", false, MachineRole_Primary, {}},
        {"a Secondary", true, MachineRole_Secondary, {}},
    };
    for (const Case& c : cases)
    {
        link.enabled = c.clusterOn;
        local.SetRole(c.role);
        link.sent.clear();
        // A config file that cannot be made (no projector exported) is not sent on.
        projector->NDisplayEnabled.SetSilently(false);
        Click("Generate config file##uelink");
        EXPECT_TRUE(link.sent.empty()) << c.what << ": a failed export";
        projector->NDisplayEnabled.SetSilently(true);
        // A made config file with a selected game regenerates the launch command too.
        bridge->launchSettings.generatedCommand.clear();
        Click("Generate config file##uelink");
        EXPECT_NE(bridge->launchSettings.generatedCommand.find(" -dc_node="), std::string::npos)
            << c.what << "\n" << bridge->log.Text();
        Click("Generate command");
        Click("Launch nDisplay");
        ASSERT_TRUE(bridge->ProcessRunning()) << c.what << "\n" << bridge->log.Text();
        Click("Kill nDisplay");
        EXPECT_FALSE(bridge->ProcessRunning()) << c.what;
        // A Launch NDisplay node's launch makes the other machines generate their commands.
        EXPECT_TRUE(bridge->LaunchWithArguments("-fromnode", "")) << c.what << "\n" << bridge->log.Text();
        bridge->KillProcess();
        std::vector<int> sent;
        for (const SentClusterMessage& m : link.sent)
        {
            sent.push_back(m.command);
            EXPECT_EQ(m.payload, "") << c.what;
        }
        EXPECT_EQ(sent, c.sent) << c.what;
    }
    ReleaseAllObjects();
    SetSceneRoot(nullptr);
}

// A stored text longer than any fixed field (a project's own arguments, commands or launch
// command) is edited whole: a character taken off its end keeps everything before it.
TEST_F(UnrealLaunchPanelFrames, ALongTextEditedKeepsItsWholeLength)
{
    struct Case
    {
        const char* label;
        std::string UnrealLaunchSettings::*text;
    };
    const Case cases[] = {
        {"Exec cmd line Arg", &UnrealLaunchSettings::commandLineArguments},
        {"Custom ExecCmds", &UnrealLaunchSettings::consoleCommands},
        {"###generatedLaunchCommand", &UnrealLaunchSettings::generatedCommand},
    };
    ImGuiIO& io = ImGui::GetIO();
    constexpr int kEndKey = 300, kBackspaceKey = 301;  // free slots of the key array
    io.KeyMap[ImGuiKey_End] = kEndKey;
    io.KeyMap[ImGuiKey_Backspace] = kBackspaceKey;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        std::string stored;
        for (int i = 0; stored.size() < 5000; ++i) stored += " -arg" + std::to_string(i);
        bridge->launchSettings.*c.text = stored;
        Click(c.label);
        for (int key : {kEndKey, kBackspaceKey})
        {
            io.KeysDown[key] = true;
            Frame();
            io.KeysDown[key] = false;
            Frame();
        }
        ImGui::ClearActiveID();
        Frame();
        const std::string& edited = bridge->launchSettings.*c.text;
        EXPECT_EQ(edited.size(), stored.size() - 1);
        EXPECT_TRUE(edited == stored.substr(0, stored.size() - 1)) << edited.substr(edited.size() > 40 ? edited.size() - 40 : 0);
    }
}

// "Show selected in Explorer" opens the folder of the selected asset's file; an asset with no
// file on this machine (a Secondary keeps none for a game it does not run) opens nothing, where
// its empty folder was the program's working folder, and the operator is told.
TEST_F(UnrealLaunchPanelFrames, ShowSelectedInExplorerOpensTheAssetsFolderOrNothingWithoutAFile)
{
    std::vector<std::string> notices;
    GetAppHooks().notifyOperator = [&](int, const std::string& text) { notices.push_back(text); };
    // A desktop opener that writes down what it was given.
    const std::filesystem::path opened = folder / "opened.txt";
    const std::filesystem::path opener = folder / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << opened.string() << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    vxtest::ScopedDisplay display(":99");
    SetShellOpenProgram(opener.string());
    const auto openedText = [&] {
        // The opener runs on its own: its end is waited for.
        EXPECT_TRUE(vxtest::StepUntil([] { return ReapShellOpenChildren() == 0; }, [] { usleep(1000); }));
        return ReadAll(opened);
    };

    StageWithGame();
    Click(AssetChoiceId(0), asset->GetName());
    ASSERT_EQ(bridge->projectAsset.Value(), asset);
    const ImGuiID button = SectionItemId("Show selected in Explorer##uelink");
    Click(button, "Show selected in Explorer");
    EXPECT_EQ(openedText(), std::filesystem::absolute(asset->GetPath().parent_path()).string() + "\n");
    EXPECT_TRUE(notices.empty());

    std::filesystem::remove(opened);
    asset->currentPath.clear();
    asset->fileFound = 0;
    Click(button, "Show selected in Explorer");
    EXPECT_EQ(openedText(), "");
    EXPECT_EQ(notices, std::vector<std::string>{DesktopOpenNotice(DesktopOpenFailure::Missing)});
    SetShellOpenProgram("xdg-open");
    GetAppHooks().notifyOperator = nullptr;
}
