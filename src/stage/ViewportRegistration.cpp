#include "stage/ViewportRegistration.h"

#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "stage/StageViewport.h"
#include "stage/ViewportSection.h"
#include "stage/ViewportWindow.h"
#include "ui/WindowRegistry.h"

#include <filesystem>
#include <memory>

namespace
{
std::unique_ptr<StageViewport>& OwnedViewport()
{
    static std::unique_ptr<StageViewport> viewport;
    return viewport;
}

// The project's viewport options steer the camera each frame they are read.
void TakeSectionOptions(StageViewport& viewport)
{
    const ViewportSectionOptions& options = GetViewportSectionOptions();
    viewport.cameraMode = options.camMode;
    viewport.smoothCamera = options.camSmooth;
    viewport.look.hideVirtualObjects = options.hideVirtual;
    if (viewport.look.viewAngle != options.viewAngle && options.viewAngle > 0 && options.viewAngle < 180)
    {
        viewport.look.viewAngle = options.viewAngle;
        viewport.camera.verticalFovDegrees = static_cast<float>(options.viewAngle);
    }
}
}  // namespace

bool WriteViewportScreenshot(const char* folder)
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return false;
    if (!viewport->viewTarget) viewport->Resize(1280, 720);
    TakeSectionOptions(*viewport);
    viewport->Render(true);
    const unsigned texture = viewport->GetImageTexture();
    if (!texture) return false;
    const std::filesystem::path file = std::filesystem::path(folder) / "Viewport.png";
    if (WriteTextureAsPng(file, GlTextureView{texture, viewport->width, viewport->height})) return true;
    LogMessage("Viewport", LogLevel_Error, "Cannot write \"%s\"", file.string().c_str());
    return false;
}

void RegisterStageViewport(Registrar& r)
{
    OwnedViewport() = std::make_unique<StageViewport>();
    SetStageViewport(OwnedViewport().get());
    r.WindowBody(Window_Viewport, [] {
        if (StageViewport* viewport = GetStageViewport()) TakeSectionOptions(*viewport);
        DrawViewportPanel();
    });
    GetAppHooks().writeViewportScreenshot = [](const std::filesystem::path& folder) {
        WriteViewportScreenshot(folder.string().c_str());
    };
}

void UnregisterStageViewport()
{
    GetAppHooks().writeViewportScreenshot = nullptr;
    SetStageViewport(nullptr);
    OwnedViewport().reset();
}
