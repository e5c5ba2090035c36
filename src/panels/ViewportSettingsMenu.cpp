#include "panels/ViewportSettingsMenu.h"

#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/VpCaptureDevice.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportRegistration.h"
#include "stage/ViewportSection.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/NewObjectPopups.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"
#include "panels/ModelPlacing.h"
#include "panels/StageObjectCreation.h"

#include <imgui.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
// The creation popups' name is cut to what the objects' share names hold.
constexpr size_t kNewObjectNameLength = 31;
// The widest vertical view the perspective projection takes.
constexpr int kWidestViewAngle = 179;

std::string RequestName(const NewObjectDialogState& state)
{
    // Cut between letters: a name cut inside a letter would end in a broken character.
    return CutTextAtCharacter(state.Name, kNewObjectNameLength);
}

// A thrower or projector takes the popup's lens before it goes on the stage (not recorded: the
// creation record carries the values). The throw ratio is the device's own, derived from the
// horizontal angle as every other lens change and a project's load derive it: the record's
// first ratio (1.263) is a rounded one that 43.0214 degrees does not give.
void ApplyLens(VpCaptureDevice& device, const NewObjectDialogState& state)
{
    device.Resolution.SetSilently(glm::ivec2(state.Resolution[0], state.Resolution[1]));
    device.HFov.SetSilently(state.HFov);
    device.VFov.SetSilently(state.VFov);
    device.UpdateThrowRatio();
    device.HShift.SetSilently(state.HShift);
    device.VShift.SetSilently(state.VShift);
    device.UpdateCamera(true);
}

void PlaceInOneStep(ViewportActor* object)
{
    if (!object) return;
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    const bool placed = PlaceNewStageObject(object);
    if (opened) undo->EndTransaction(placed);
}

// Makes what the popup's "Add" asked for, from the popup's record.
void CreateFromPopup(int type)
{
    const NewObjectDialogState& state = GetNewObjectDialogState();
    const glm::vec3 position(state.Position[0], state.Position[1], state.Position[2]);
    NewStageObjectArgs args;
    switch (type)
    {
    case ViewportActorType_VideoScreen:
    {
        args.kind = VideoScreenKinds().empty() ? 0 : VideoScreenKinds()[0].value;
        args.pixelSize = glm::ivec2(state.Resolution[0], state.Resolution[1]);
        ViewportActor* screen = MakeNewStageObject(type, position, args);
        if (!screen) return;
        screen->Name.SetText(RequestName(state));
        // A pitch of zero or below is no size: the screen would have none, or be mirrored, so
        // it keeps one millimetre per pixel.
        // A pitch so large that the size is past what a float holds is no size either.
        const glm::vec3 size = screen->Size.current;
        const float pitch = std::isfinite(state.PixelPitch) && state.PixelPitch > 0.0f ? state.PixelPitch : 1.0f;
        const glm::vec3 pitched(size.x * pitch, size.y * pitch, size.z);
        const bool finite = std::isfinite(pitched.x) && std::isfinite(pitched.y);
        screen->Size.SetSilently(finite ? pitched : size);
        PlaceInOneStep(screen);
        return;
    }
    case ViewportActorType_Thrower:
    case ViewportActorType_Projector:
    {
        if (type == ViewportActorType_Thrower) args.kind = ThrowerKinds().empty() ? 0 : ThrowerKinds()[0].value;
        ViewportActor* object = MakeNewStageObject(type, position, args);
        if (!object) return;
        object->Name.SetText(RequestName(state));
        if (auto* device = dynamic_cast<VpCaptureDevice*>(object)) ApplyLens(*device, state);
        PlaceInOneStep(object);
        return;
    }
    case ViewportActorType_Model3D:
    {
        NewObjectPopupHooks& hooks = GetNewObjectPopupHooks();
        const size_t count = hooks.modelAssetNames ? hooks.modelAssetNames().size() : 0;
        // An index outside the asset list names no asset: nothing is made.
        if (state.ModelIndex < 0 || static_cast<size_t>(state.ModelIndex) >= count) return;
        PlaceModelAsset(ProjectModelAssetAt(state.ModelIndex), position,
                        glm::ivec2(state.Resolution[0], state.Resolution[1]));
        return;
    }
    default: return;
    }
}

glm::vec3 ChooserPosition(bool atMouse)
{
    StageViewport* viewport = GetStageViewport();
    if (!atMouse || !viewport) return RandomPointNearOrigin();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const glm::vec2 at(mouse.x - static_cast<float>(viewport->screenOrigin.x),
                       mouse.y - static_cast<float>(viewport->screenOrigin.y));
    return viewport->RayHitOnPlane(at, glm::vec3(0.0f, 1.0f, 0.0f));
}

void DrawPrimitiveChooser(bool atMouse)
{
    int chosen = -1;
    if (ImGui::BeginPopup(kPrimitiveChooserPopup))
    {
        const std::span<const VLabel> kinds = PrimitiveKinds();
        for (size_t i = 0; i < kinds.size(); ++i)
        {
            const std::string shortcut = std::to_string(i + 1);
            if (ImGui::MenuItem(kinds[i].label, shortcut.c_str())) chosen = static_cast<int>(i);
        }
        const int digit = GetPressedDigit();
        if (chosen < 0 && digit >= 0 && digit < static_cast<int>(kinds.size())) chosen = digit;
        if (chosen >= 0) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
    if (chosen < 0) return;
    NewStageObjectArgs args;
    args.kind = PrimitiveKinds()[static_cast<size_t>(chosen)].value;
    AddNewStageObject(ViewportActorType_Primitive, ChooserPosition(atMouse), args);
}

void DrawFixtureChooser(bool atMouse)
{
    int chosen = -1;
    std::vector<FixtureModelEntry> models;
    if (ImGui::BeginPopup(kFixtureChooserPopup))
    {
        models = CurrentFixtureModels();
        for (size_t i = 0; i < models.size(); ++i)
        {
            // "1" to "9" for the first nine, "0" for the tenth, nothing after.
            const std::string shortcut = i < 9 ? std::to_string(i + 1) : i == 9 ? "0" : "";
            if (NameMenuItem(models[i].name, static_cast<int>(i), true, shortcut.c_str())) chosen = static_cast<int>(i);
        }
        const int digit = GetPressedDigit();
        if (chosen < 0 && digit >= 0 && digit < static_cast<int>(models.size())) chosen = digit;
        if (chosen >= 0) ImGui::CloseCurrentPopup();
        EndPopupOnEscape();
    }
    if (chosen < 0) return;
    AddFixtureFromModel(models[static_cast<size_t>(chosen)], ChooserPosition(atMouse));
}

void RebuildProjection(StageViewport& viewport)
{
    const float aspect = viewport.height > 0 ? static_cast<float>(viewport.width) / static_cast<float>(viewport.height)
                                             : viewport.camera.aspect;
    viewport.camera.SetPerspective(static_cast<float>(viewport.look.viewAngle), aspect, 0.01f, 1000.0f);
}

void DrawStoredCamerasMenu(const ViewportMenuHooks& hooks)
{
    const int count = hooks.storedCameraCount ? hooks.storedCameraCount() : 0;
    if (count <= 0) return;
    if (!ImGui::BeginMenu("User camera positions")) return;
    int apply = -1, remove = -1;
    for (int i = 0; i < count; ++i)
    {
        const std::string name = hooks.storedCameraName ? hooks.storedCameraName(i) : std::to_string(i);
        // A stored name is the user's text: shown whole, each position under its own id.
        if (BeginNameMenu(name, i))
        {
            // Only the positions a key recalls name it.
            char shortcut[24] = {};
            if (i < kKeyRecalledCameras) std::snprintf(shortcut, sizeof shortcut, "Ctrl+KP%d", i);
            if (ImGui::MenuItem("Go", shortcut[0] ? shortcut : nullptr)) apply = i;
            if (ImGui::MenuItem("Delete")) remove = i;
            ImGui::EndMenu();
        }
    }
    ImGui::EndMenu();
    // Acted on after the loop, so the list is not changed while it is drawn.
    if (apply >= 0 && hooks.applyStoredCamera) hooks.applyStoredCamera(apply);
    if (remove >= 0 && hooks.deleteStoredCamera) hooks.deleteStoredCamera(remove);
}

void DrawSettingsMenu(StageViewport& viewport)
{
    if (!ImGui::BeginPopup(kViewportSettingsPopup)) return;
    const ViewportMenuHooks& hooks = GetViewportMenuHooks();
    ImGui::TextUnformatted("Camera:");
    if (ImGui::MenuItem("Top view")) viewport.ViewAlongAxis(glm::vec3(0.0f, 1.0f, 0.0f));
    if (ImGui::MenuItem("Front view")) viewport.ViewAlongAxis(glm::vec3(0.0f, 0.0f, 1.0f));
    if (ImGui::MenuItem("Side view")) viewport.ViewAlongAxis(glm::vec3(1.0f, 0.0f, 0.0f));
    DrawStoredCamerasMenu(hooks);

    ImGui::Separator();
    ImGui::TextUnformatted("Mode:");
    if (ImGui::RadioButton("Orbit", viewport.cameraMode == CameraMode_Orbit)) SetViewportCameraMode(&viewport, CameraMode_Orbit);
    ImGui::SameLine();
    if (ImGui::RadioButton("Pilot", viewport.cameraMode == CameraMode_Pilot)) SetViewportCameraMode(&viewport, CameraMode_Pilot);
    // The project's viewport section holds these options and hands them to the viewport
    // every frame, so the menu edits them there as well.
    ViewportSectionOptions& options = GetViewportSectionOptions();
    if (ImGui::Checkbox("Smooth camera", &viewport.smoothCamera)) options.camSmooth = viewport.smoothCamera;
    ImGui::SetNextItemWidth(140.0f * UiScale);
    // 179 at most: a view of 180 degrees has no finite half angle, its rounded one turns the
    // picture upside down, and a project or stored camera holding it is refused on load.
    if (ImGui::SliderInt("View angle##preferences", &viewport.look.viewAngle, 10, kWidestViewAngle, "%d",
                         ImGuiSliderFlags_AlwaysClamp))
    {
        options.viewAngle = viewport.look.viewAngle;
        RebuildProjection(viewport);
    }

    ImGui::Separator();
    ImGui::TextUnformatted("Objects:");
    ObjectsWindow& objects = GetObjectsWindow();
    // As the L key: the selected objects' own labels, or the stored global choice.
    if (ImGui::MenuItem("Show labels", "L", objects.ShowLabels)) objects.ToggleShowLabels();
    if (ImGui::MenuItem("Hide virtual objects", nullptr, viewport.look.hideVirtualObjects))
    {
        // What goes out of sight does not stay selected.
        objects.ClearSelection();
        viewport.look.hideVirtualObjects = !viewport.look.hideVirtualObjects;
        options.hideVirtual = viewport.look.hideVirtualObjects;
        // The pointer's hover follows the picture at once: the pick buffer is drawn again.
        viewport.pickBufferStale = true;
    }

    ImGui::Separator();
    ImGui::TextUnformatted("Coordinates:");
    const bool global = hooks.gizmoAxesGlobal ? hooks.gizmoAxesGlobal() : true;
    if (ImGui::RadioButton("Global", global) && hooks.setGizmoAxesGlobal) hooks.setGizmoAxesGlobal(true);
    ImGui::SameLine();
    if (ImGui::RadioButton("Local", !global) && hooks.setGizmoAxesGlobal) hooks.setGizmoAxesGlobal(false);

    ImGui::Separator();
    if (ImGui::BeginMenu("Viewport screenshot"))
    {
        ImGui::TextUnformatted("Scale:");
        ImGui::PushID("vpScreenshotExporter");
        for (int scale = 1; scale <= 4; ++scale)
        {
            char label[8];
            std::snprintf(label, sizeof label, "%d:1", scale);
            if (ImGui::MenuItem(label)) viewport.screenshotScale = scale;
        }
        ImGui::PopID();
        ImGui::EndMenu();
    }

    ImGui::Separator();
    if (MenuItemWithIcon("Open preferences", IconAtlasTexture, 67, ImVec4(1.0f, 1.0f, 1.0f, 1.0f)))
    {
        if (hooks.openPreferences)
            hooks.openPreferences();
        else
            ReportNotAvailable("The Preferences window");
    }
    EndPopupOnEscape();
}
}  // namespace

ViewportMenuHooks& GetViewportMenuHooks()
{
    static ViewportMenuHooks hooks;
    return hooks;
}

void DrawViewportSettingsMenu(bool atMouse)
{
    const int created = DrawNewStageObjectPopups();
    if (created != kNoNewObject) CreateFromPopup(created);

    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    DrawPrimitiveChooser(atMouse);
    DrawFixtureChooser(atMouse);
    if (StageViewport* viewport = GetStageViewport()) DrawSettingsMenu(*viewport);
    ImGui::PopStyleVar(2);
}
