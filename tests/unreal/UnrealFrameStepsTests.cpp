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
#include "support/StandInMachineEntry.h"
#include "support/TestFolders.h"
#include "unreal/UnrealEngineBridge.h"
#include "unreal/UnrealProcessControl.h"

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
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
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
        registrar.reset();
        GetUnrealProcessLinks() = UnrealProcessLinks{};
        MachineEntryList().clear();
        ReleaseAllObjects();
        SetGlobalObject(nullptr);
        SetUndoController(nullptr);
        undo.reset();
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
