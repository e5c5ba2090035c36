// The bridge's steps in the frame as the start-up registration binds them: every update row run
// in the program's order over a real bridge with the process links the start-up installs, the
// tests' engine program standing in for Unreal Engine. A kill asked for while the layers run (the
// "Kill nDisplay" node) ends the engine in the late step of the same frame; one asked for later
// in the frame (the window's button, drawn after the update) in the late step of the next.
#include "app/render/RenderRegistration.h"
#include "assets/PresenceAssets.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/MachineEntry.h"
#include "core/wiring/ProgramSteps.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "logicdata/NDisplayBridge.h"
#include "support/ObjectWorldKit.h"
#include "support/StandInMachineEntry.h"
#include "support/TestFolders.h"
#include "unreal/UnrealEngineBridge.h"
#include "unreal/UnrealProcessControl.h"
#include "timeline/VXTimeline.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <signal.h>

namespace
{
class UnrealFrameSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(worldtest::OpenObjectWorld(undo));
        CreateGlobalObject();
        MachineEntryList() = {&local};
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Render, RegisterRender, UnregisterRender);
        // What a layer's node program asks for while the layers run.
        registrar->Register(Subsystem_Variables, [this](Registrar& r) {
            r.Update(UpdateRow::VariablesAndLayers, [this] {
                if (duringLayers) duringLayers();
            });
        });
        ASSERT_TRUE(registrar->Run(ControllerRow::UnrealBridge));
        bridge = GetUnrealEngineBridge();
        ASSERT_NE(bridge, nullptr);
    }
    void TearDown() override
    {
        if (bridge) bridge->KillProcess();
        worldtest::CloseObjectWorld(registrar, undo);
        GetUnrealProcessLinks() = UnrealProcessLinks{};
        MachineEntryList().clear();
        SetGlobalObject(nullptr);
    }

    // One frame's update, every row in the program's order.
    void Update()
    {
        for (int row = 0; row < static_cast<int>(UpdateRow::Count); ++row) registrar->Run(static_cast<UpdateRow>(row));
    }
    // The tests' engine program as a packaged game, with a config whose one node is this
    // machine, launched through the bridge.
    pid_t LaunchEngine()
    {
        const std::filesystem::path game = folder / "Game.exe";
        std::error_code ec;
        if (!std::filesystem::exists(game, ec)) std::filesystem::copy_file(VX_TEST_UNREAL_ENGINE, game);
        if (!asset) asset = CreateObjectWithNewId<VUEAsset>(game);
        EXPECT_NE(asset, nullptr);
        bridge->projectAsset.SetSilently(asset);
        const std::filesystem::path config = folder / "show.ndisplay";
        std::ofstream(config) << R"({"nDisplay": {"cluster": {"nodes": {"Node A": {"host": "127.0.0.1"}}}}})";
        bridge->launchSettings.SetConfigPath(config.string());
        EXPECT_TRUE(bridge->GenerateCommand()) << bridge->log.Text();
        EXPECT_TRUE(bridge->Launch()) << bridge->log.Text();
        EXPECT_TRUE(bridge->ProcessRunning()) << bridge->log.Text();
        return bridge->ProcessRunning() ? bridge->process->process.Pid() : 0;
    }

    vxtest::TempFolder folder;
    StandInMachineEntry local;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    UnrealEngineBridge* bridge = nullptr;
    VUEAsset* asset = nullptr;
    std::function<void()> duringLayers;
};
}  // namespace

TEST_F(UnrealFrameSteps, AKillAskedWhileTheLayersRunEndsTheEngineInTheSameFrameAndOneAskedLaterInTheNext)
{
    const pid_t first = LaunchEngine();
    ASSERT_GT(first, 0);
    bool runningAfterTheAsk = false;
    duringLayers = [&] {
        GetNDisplayBridge().RequestKill();
        runningAfterTheAsk = bridge->ProcessRunning();
    };
    Update();
    EXPECT_TRUE(runningAfterTheAsk) << "the kill waits for the frame's late step";
    EXPECT_FALSE(bridge->ProcessRunning()) << "ended by the late step of the frame it was asked in";
    EXPECT_FALSE(bridge->killRequested);
    EXPECT_NE(::kill(first, 0), 0);

    duringLayers = nullptr;
    const pid_t second = LaunchEngine();
    ASSERT_GT(second, 0);
    Update();
    // Drawn after the update: the window's "Kill nDisplay".
    GetNDisplayBridge().RequestKill();
    EXPECT_TRUE(bridge->ProcessRunning()) << "the frame's late step has passed";
    Update();
    EXPECT_FALSE(bridge->ProcessRunning()) << "ended by the next frame's late step";
    EXPECT_NE(::kill(second, 0), 0);
}

// Clearing the project runs the link's reset step the start-up registers: the engine is ended,
// every link setting of the global object and every launch setting is back at its default, the
// timecode provider is gone, and the bridge's log is emptied unless it is paused.
TEST_F(UnrealFrameSteps, TheProjectResetEndsTheEngineAndPutsEveryLinkSettingBack)
{
    // The render subsystem's steps of the project clear, as the project manager runs them.
    const auto clearProject = [this] {
        for (const Registrar::ResetEntry& entry : registrar->Resets())
            if (entry.owner == Subsystem_Render) entry.work();
    };
    VXTimeline* timeline = CreateObjectWithNewId<VXTimeline>(true);
    ASSERT_NE(timeline, nullptr);

    for (const bool paused : {false, true})
    {
        SCOPED_TRACE(paused ? "log paused" : "log running");
        const pid_t engine = LaunchEngine();
        ASSERT_GT(engine, 0);
        bridge->renderSyncPolicy.SetSilently(0);
        bridge->parentTimeline.SetSilently(timeline);
        bridge->genlockUnreal.SetSilently(true);
        bridge->sendTimecode.SetSilently(true);
        bridge->waitForTexture.SetSilently(true);
        bridge->waitTimeMs.SetSilently(250);
        bridge->liveLinkEnabled.SetSilently(true);
        bridge->liveLinkAddress.SetText("10.0.0.5");
        bridge->liveLinkUdpPort.SetSilently(1);
        bridge->liveLinkTcpPort.SetSilently(2);
        bridge->liveLinkOrigin.SetSilently(glm::vec3(1.0f, 2.0f, 3.0f));
        UnrealLaunchSettings& l = bridge->launchSettings;
        l.updateEnabled = l.useAllCores = l.noTextureStreaming = l.showAdvanced = l.enableMultiGpu = true;
        l.updateXYZ = l.updatePYR = l.updateSize = l.renderOffscreen = l.outputLogs = false;
        l.commandLineArguments = "-log";
        l.consoleCommands = "stat fps";
        l.renderApi = 1;
        l.communicationType = 2;
        l.udpMessagingAddress = "230.0.0.9";
        l.udpMessagingPort = 7000;
        bridge->UpdateTimecode();
        ASSERT_TRUE(bridge->timecodeProvider);
        bridge->Log(0, "a line of the cleared project");
        bridge->log.Running = !paused;

        clearProject();

        EXPECT_FALSE(bridge->ProcessRunning());
        EXPECT_NE(::kill(engine, 0), 0);
        EXPECT_FALSE(bridge->timecodeProvider);
        EXPECT_EQ(bridge->renderSyncPolicy.Value(), 2);
        EXPECT_EQ(bridge->parentTimeline.Value(), nullptr);
        EXPECT_EQ(bridge->projectAsset.Value(), nullptr);
        EXPECT_FALSE(bridge->genlockUnreal.Value());
        EXPECT_FALSE(bridge->sendTimecode.Value());
        EXPECT_FALSE(bridge->waitForTexture.Value());
        EXPECT_EQ(bridge->waitTimeMs.Value(), 5);
        EXPECT_FALSE(bridge->liveLinkEnabled.Value());
        EXPECT_STREQ(bridge->liveLinkAddress.Text(), "127.0.0.1");
        EXPECT_EQ(bridge->liveLinkUdpPort.Value(), 20000);
        EXPECT_EQ(bridge->liveLinkTcpPort.Value(), 20001);
        EXPECT_EQ(bridge->liveLinkOrigin.Value(), glm::vec3(0.0f));
        EXPECT_FALSE(l.updateEnabled || l.useAllCores || l.noTextureStreaming || l.showAdvanced || l.enableMultiGpu);
        EXPECT_TRUE(l.updateXYZ && l.updatePYR && l.updateSize && l.renderOffscreen && l.outputLogs);
        EXPECT_EQ(l.commandLineArguments, "");
        EXPECT_EQ(l.consoleCommands, "");
        EXPECT_EQ(l.generatedCommand, "");
        EXPECT_EQ(l.ConfigPath(), "");
        EXPECT_EQ(l.renderApi, 0);
        EXPECT_EQ(l.communicationType, 0);
        EXPECT_EQ(l.udpMessagingAddress, "230.0.0.1");
        EXPECT_EQ(l.udpMessagingPort, 6666);
        EXPECT_EQ(bridge->log.Text().find("a line of the cleared project") != std::string::npos, paused)
            << bridge->log.Text();
        bridge->log.Running = true;
    }
}
