#include "app/render/RenderRegistration.h"

#include "assets/library/AssetContentHooks.h"
#include "cluster/VornetController.h"
#include "cluster/VornetTransfer.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "render/NotchHost.h"
#include "unreal/UnrealEngineBridge.h"
#include "unreal/UnrealLinkWindow.h"
#include "unreal/UnrealProcessControl.h"
#include "stage/ViewportActor.h"
#include "app/panels/settings/ProjectSettingsWindow.h"
#include "app/project/ProjectManager.h"

#include <memory>

namespace
{
// The process-wide Notch host, made empty in its place of the creation order.
std::unique_ptr<NotchHost> gNotchHostOwner;
// The Unreal Engine bridge, made last among the controllers.
std::unique_ptr<UnrealEngineBridge> gUnrealBridgeOwner;
// The reset step that destroys every Notch block instance when the project is cleared.
constexpr int kNotchInstancesResetStep = 22;
// The reset step of the Unreal link's settings (the engine process is stopped with them).
constexpr int kUnrealLinkResetStep = 13;
// The "UnrealLink" tool window in the window registry.
constexpr int kUnrealLinkWindow = 16;

// A Secondary carries out the Primary's nDisplay commands with its own bridge.
bool RunNDisplayCommand(int command)
{
    UnrealEngineBridge* bridge = GetUnrealEngineBridge();
    if (!bridge) return false;
    switch (command)
    {
    case VornetCommand_GenUEConfigFile: return bridge->GenerateConfigFile();
    case VornetCommand_GenUECommand: return bridge->GenerateCommand();
    case VornetCommand_LaunchUE: return bridge->Launch();
    case VornetCommand_KillUE: bridge->KillProcess(); return true;
    default: return false;
    }
}

void CreateUnrealBridge()
{
    InstallUnrealProcessLinks();
    gUnrealBridgeOwner = std::make_unique<UnrealEngineBridge>();
    SetUnrealEngineBridge(gUnrealBridgeOwner.get());
    SetNDisplayBridge(gUnrealBridgeOwner.get());
    if (VornetController* cluster = GetVornetController()) cluster->receivedLinks.nDisplayCommand = RunNDisplayCommand;
}

VXObject* RemovedObject(const RemovalPayload& payload)
{
    if (const auto* t = std::any_cast<VXTimeline*>(&payload)) return *t;
    if (const auto* a = std::any_cast<VAsset*>(&payload)) return *a;
    if (const auto* actor = std::any_cast<ViewportActor*>(&payload))
        return *actor ? ObjectCaster<ViewportActor>::ToObject(*actor) : nullptr;
    return nullptr;
}
}  // namespace

void RegisterRender(Registrar& registrar)
{
    // The shader library compiles lazily and the default textures are made by the application
    // set-up; the rows below belong to the outside-renderer hosts.
    registrar.Controller(ControllerRow::NotchHost, [] {
        gNotchHostOwner = std::make_unique<NotchHost>();
        SetNotchHost(gNotchHostOwner.get());
    });
    registrar.Reset(kNotchInstancesResetStep, [] {
        if (NotchHost* host = GetNotchHost()) host->ReleaseAll();
    });

    // ---- the Unreal Engine link ----
    registrar.Controller(ControllerRow::UnrealBridge, CreateUnrealBridge);
    registrar.Update(UpdateRow::UnrealTimecode, [] {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge())
        {
            bridge->UpdateTimecode();
            bridge->UpdateGenlock();
        }
    });
    registrar.Update(UpdateRow::UnrealLink, [] {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) bridge->UpdateLink();
    });
    registrar.Update(UpdateRow::UnrealStopRequest, [] {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) bridge->UpdateStopRequest();
    });
    registrar.Shutdown(ShutdownRow::UnrealProcess, [] {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) bridge->KillProcess();
    });
    registrar.Reset(kUnrealLinkResetStep, [] {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge())
        {
            bridge->KillProcess();
            bridge->Reset();
        }
    });
    registrar.Section(
        "UnrealLink",
        [](const rapidjson::Value& section) {
            if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) bridge->ReadJson(section);
        },
        [](JsonWriter& writer, bool) {
            if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) bridge->WriteJson(writer);
            else
            {
                writer.StartObject();
                writer.EndObject();
            }
        });
    // The timelines are read stages after the link's section: a timecode source it names and no
    // link step found by the end of the load names none of the project's timelines.
    registrar.LoadStage(ProjectManager::kStageCount, [](const rapidjson::Value&) {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) bridge->ResolvePendingTimeline(true);
    });
    registrar.Removal(RemovalStep::UnrealBridge, [](const RemovalPayload& payload) {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) bridge->OnObjectRemoved(RemovedObject(payload));
    });
    registrar.WindowBody(kUnrealLinkWindow, [] {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) DrawUnrealLinkWindow(*bridge);
    });

    AssetContentHooks& content = GetAssetContentHooks();
    content.unrealProjectAsset = []() -> VAsset* {
        UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        return bridge ? bridge->projectAsset.Value() : nullptr;
    };
    content.unrealAssetRemoved = [](VAsset& asset) {
        if (UnrealEngineBridge* bridge = GetUnrealEngineBridge()) bridge->OnObjectRemoved(&asset);
    };
    GetProjectSettingsWindowHooks().unrealEngineLaunched = [] {
        UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        return bridge && bridge->ProcessRunning();
    };
    GetTransferHooks().unrealConfigFile = []() -> std::filesystem::path {
        UnrealEngineBridge* bridge = GetUnrealEngineBridge();
        return bridge ? std::filesystem::path(bridge->launchSettings.ConfigPath()) : std::filesystem::path();
    };
}

void UnregisterRender()
{
    AssetContentHooks& content = GetAssetContentHooks();
    content.unrealProjectAsset = nullptr;
    content.unrealAssetRemoved = nullptr;
    GetProjectSettingsWindowHooks().unrealEngineLaunched = nullptr;
    GetTransferHooks().unrealConfigFile = nullptr;
    if (VornetController* cluster = GetVornetController()) cluster->receivedLinks.nDisplayCommand = nullptr;
    if (IsNDisplayBridgeInstalled()) SetNDisplayBridge(nullptr);
    SetUnrealEngineBridge(nullptr);
    gUnrealBridgeOwner.reset();
    SetNotchHost(nullptr);
    gNotchHostOwner.reset();
}
