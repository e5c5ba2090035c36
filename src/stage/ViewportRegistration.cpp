#include "stage/ViewportRegistration.h"

#include "assets/library/AssetContentHooks.h"
#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "stage/StageInspectorPieces.h"
#include "stage/StagePicking.h"
#include "stage/StageViewport.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportPicking.h"
#include "stage/ViewportSection.h"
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

void TakeViewportSectionOptions(StageViewport& viewport) { TakeSectionOptions(viewport); }

void SetViewportCameraMode(StageViewport* viewport, int mode)
{
    LogMessage("Camera mode", LogLevel_Info, "Switching to %s mode", mode == CameraMode_Pilot ? "Pilot" : "Orbit");
    GetViewportSectionOptions().camMode = mode;
    if (viewport) viewport->cameraMode = mode;
}

std::array<float, 3> StageDropPoint(float windowX, float windowY)
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport || viewport->width <= 0 || viewport->height <= 0) return {0.0f, 0.0f, 0.0f};
    const PickView view{&viewport->camera, glm::vec2(viewport->width, viewport->height)};
    FloorGrid grid;
    grid.drawFloor = viewport->look.drawFloor;
    grid.tileSize = viewport->look.tileSize;
    grid.tileCount = viewport->look.tileCount;
    const glm::vec2 local(windowX - static_cast<float>(viewport->screenOrigin.x),
                          windowY - static_cast<float>(viewport->screenOrigin.y));
    glm::vec3 point(0.0f);
    if (!PickGridPoint(view, grid, local, point)) return {0.0f, 0.0f, 0.0f};
    return {point.x, point.y, point.z};
}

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
    // A rectangle dragged over the picture selects what it encloses.
    OwnedViewport()->links.selectInRectangle = [](glm::vec2, glm::vec2) { SelectActorsInRectangle(); };
    // The measuring tool asks the pick target what lies under the cursor.
    GetMeasureSnapHooks().actorAt = [](glm::vec2 cursor) -> ViewportActor* {
        StageViewport* viewport = GetStageViewport();
        return viewport ? viewport->PickActorAt(glm::ivec2(cursor)) : nullptr;
    };
    // The surface-point pick mode starts off; the inspector's "Add point" turns it on.
    r.Controller(ControllerRow::ViewportPickMode, [] { SurfacePointPlacing() = SurfacePointPlacingRecord{}; });
    // A file dropped on the program lands on the floor under the cursor.
    GetAssetContentHooks().stageDropPoint = &StageDropPoint;
    GetAppHooks().writeViewportScreenshot = [](const std::filesystem::path& folder) {
        WriteViewportScreenshot(folder.string().c_str());
    };
}

void UnregisterStageViewport()
{
    GetMeasureSnapHooks().actorAt = nullptr;
    GetAppHooks().writeViewportScreenshot = nullptr;
    GetAssetContentHooks().stageDropPoint = nullptr;
    SetStageViewport(nullptr);
    OwnedViewport().reset();
}
