#include "render/RenderRegistration.h"

#include "core/wiring/Registrar.h"

void RegisterRender(Registrar& registrar)
{
    // The shader library compiles lazily and the default textures are made by the application
    // set-up; the rows below belong to the outside-renderer hosts.
    registrar.Awaiting(ControllerRow::NotchHost, "Notch block host");
    registrar.Awaiting(ControllerRow::UnrealBridge, "Unreal Engine bridge");
    registrar.Awaiting(UpdateRow::UnrealTimecode, "Unreal Engine bridge");
    registrar.Awaiting(UpdateRow::UnrealLink, "Unreal Engine bridge");
    registrar.Awaiting(UpdateRow::UnrealStopRequest, "Unreal Engine bridge");
    registrar.Awaiting(ShutdownRow::UnrealProcess, "Unreal Engine bridge");
}

void UnregisterRender() {}
