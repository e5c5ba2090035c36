#include "render/RenderRegistration.h"

#include "core/wiring/Registrar.h"
#include "render/NotchHost.h"
#include "render/unreal/UnrealEngineBridge.h"
#include "render/unreal/UnrealProcessControl.h"

#include <memory>

namespace
{
// The process-wide Notch host, made empty in its place of the creation order.
std::unique_ptr<NotchHost> gNotchHostOwner;
// The Unreal Engine bridge, made last among the controllers.
std::unique_ptr<UnrealEngineBridge> gUnrealBridgeOwner;
// The reset step that destroys every Notch block instance when the project is cleared.
constexpr int kNotchInstancesResetStep = 22;
}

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
    registrar.Controller(ControllerRow::UnrealBridge, [] {
        InstallUnrealProcessLinks();
        gUnrealBridgeOwner = std::make_unique<UnrealEngineBridge>();
        SetUnrealEngineBridge(gUnrealBridgeOwner.get());
    });
    registrar.Awaiting(UpdateRow::UnrealTimecode, "Unreal Engine bridge");
    registrar.Awaiting(UpdateRow::UnrealLink, "Unreal Engine bridge");
    registrar.Awaiting(UpdateRow::UnrealStopRequest, "Unreal Engine bridge");
    registrar.Awaiting(ShutdownRow::UnrealProcess, "Unreal Engine bridge");
}

void UnregisterRender()
{
    SetUnrealEngineBridge(nullptr);
    gUnrealBridgeOwner.reset();
    SetNotchHost(nullptr);
    gNotchHostOwner.reset();
}
