#include "ui/panels/ViewportAddMenu.h"
#include "ui/treemenus/ObjectTreeMenu.h"

#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "ui/NewObjectPopups.h"
#include "ui/Tooltips.h"
#include "ui/panels/ModelPlacing.h"
#include "ui/panels/StageObjectCreation.h"
#include "ui/panels/ViewportSettingsMenu.h"

#include <imgui.h>

#include <string>

namespace
{
// The right button went down over the picture and has not come up yet.
bool gRightPressedHere = false;
// While it was held the camera was flown or its speed changed (wheel, fly keys), or a gizmo
// handle took the press.
bool gRightUsedForCamera = false;

glm::vec3 OnPlane(glm::vec2 click, float height)
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return glm::vec3(0.0f, height, 0.0f);
    return RayHitOnPlane(*viewport, click, glm::vec3(0.0f, height, 0.0f));
}

// A menu of kinds: the chosen one is made and becomes the list's default.
void KindMenu(const char* title, std::vector<StageKindEntry>& kinds, int32_t type, glm::vec2 click)
{
    if (!ImGui::BeginMenu(title)) return;
    int chosen = -1;
    for (size_t i = 0; i < kinds.size(); ++i)
        if (ImGui::MenuItem(kinds[i].label)) chosen = static_cast<int>(i);
    ImGui::EndMenu();
    if (chosen < 0) return;
    NewStageObjectArgs args;
    args.kind = kinds[static_cast<size_t>(chosen)].value;
    args.preset = kMenuResolutionPreset;
    AddNewStageObject(type, OnPlane(click, 1.0f), args);
    MakeKindDefault(kinds, static_cast<size_t>(chosen));
}

void FixtureMenu(glm::vec2 click)
{
    const std::vector<FixtureModelEntry> models = CurrentFixtureModels();
    if (!ImGui::BeginMenu("DMX fixture", !models.empty())) return;
    int chosen = -1;
    for (size_t i = 0; i < models.size(); ++i)
    {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::MenuItem(models[i].name.c_str())) chosen = static_cast<int>(i);
        ImGui::PopID();
    }
    ImGui::EndMenu();
    if (chosen >= 0) AddFixtureFromModel(models[static_cast<size_t>(chosen)], OnPlane(click, 1.0f));
}

void ModelsMenu(glm::vec2 click)
{
    if (!ImGui::BeginMenu("Imported 3D models")) return;
    const NewObjectPopupHooks& hooks = GetNewObjectPopupHooks();
    const std::vector<std::string> names = hooks.modelAssetNames ? hooks.modelAssetNames() : std::vector<std::string>{};
    if (names.empty()) ImGui::MenuItem("No imported 3D models", nullptr, false, false);
    int chosen = -1;
    for (size_t i = 0; i < names.size(); ++i)
    {
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::MenuItem(names[i].c_str())) chosen = static_cast<int>(i);
        ImGui::PopID();
    }
    ImGui::EndMenu();
    if (chosen < 0) return;
    // At the point under the click, 1 m above the floor, with full-HD content.
    PlaceModelAsset(ProjectModelAssetAt(chosen), OnPlane(click, 1.0f), glm::ivec2(1920, 1080));
}

void PeopleMenu(glm::vec2 click)
{
    const std::vector<std::string> people = CurrentPeopleModels();
    if (people.empty() || !ImGui::BeginMenu("People")) return;
    int chosen = -1;
    for (size_t i = 0; i < people.size(); ++i)
    {
        const std::string label = people[i] + "##" + std::to_string(i);
        if (ImGui::MenuItem(label.c_str())) chosen = static_cast<int>(i);
    }
    ImGui::EndMenu();
    if (chosen < 0) return;
    NewStageObjectArgs args;
    args.modelIndex = chosen;
    args.people = true;
    AddNewStageObject(ViewportActorType_Prop, OnPlane(click, 0.0f), args);
}

void PrimitiveMenu(glm::vec2 click)
{
    if (!ImGui::BeginMenu("Primitive")) return;
    int chosen = -1;
    const std::vector<StageKindEntry>& kinds = PrimitiveKinds();
    for (size_t i = 0; i < kinds.size(); ++i)
        if (ImGui::MenuItem(kinds[i].label)) chosen = static_cast<int>(i);
    ImGui::EndMenu();
    if (chosen < 0) return;
    NewStageObjectArgs args;
    args.kind = kinds[static_cast<size_t>(chosen)].value;
    AddNewStageObject(ViewportActorType_Primitive, OnPlane(click, 1.0f), args);
}

void Item(const char* label, int32_t type, glm::vec2 click, float height = 1.0f)
{
    if (ImGui::MenuItem(label)) AddNewStageObject(type, OnPlane(click, height));
}
}  // namespace

ViewportAddMenuLinks& GetViewportAddMenuLinks()
{
    static ViewportAddMenuLinks links;
    return links;
}

void OpenViewportAddMenu(glm::vec2 click)
{
    LastViewportClick() = click;
    ImGui::OpenPopup(kViewportAddMenuPopup);
}

void HandleViewportRightClick(float originX, float originY, bool hovered)
{
    const ImGuiIO& io = ImGui::GetIO();
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
    {
        gRightPressedHere = true;
        gRightUsedForCamera = false;
    }
    if (gRightPressedHere && ImGui::IsMouseDown(ImGuiMouseButton_Right))
    {
        const StageViewport* viewport = GetStageViewport();
        // A press that took a gizmo handle is the gizmo's, not a click on empty space.
        if (io.MouseWheel != 0.0f || (viewport && (viewport->movedByKeys || viewport->gizmo.dragActive)))
            gRightUsedForCamera = true;
    }
    if (!ImGui::IsMouseReleased(ImGuiMouseButton_Right)) return;
    const bool pressedHere = gRightPressedHere && !gRightUsedForCamera;
    gRightPressedHere = false;
    if (!pressedHere || !hovered) return;
    // A release after the camera was turned is the end of a drag, not a click.
    const float threshold = io.MouseDragThreshold;
    if (io.MouseDragMaxDistanceSqr[ImGuiMouseButton_Right] > threshold * threshold) return;
    const ViewportMenuHooks& hooks = GetViewportMenuHooks();
    const ViewportAddMenuLinks& links = GetViewportAddMenuLinks();
    if (hooks.isMeasuring && hooks.isMeasuring()) return;
    if (links.pointPickWaiting && links.pointPickWaiting()) return;
    const glm::vec2 at(io.MousePos.x - originX, io.MousePos.y - originY);
    // On a stage object the object's own menu opens instead.
    if (StageViewport* viewport = GetStageViewport(); viewport && ViewportObjectAt(*viewport, at)) return;
    GetObjectsWindow().ClearSelection();
    OpenViewportAddMenu(at);
}

void DrawViewportAddMenu(glm::vec2 click)
{
    if (!ImGui::BeginPopup(kViewportAddMenuPopup)) return;
    bool saveCamera = false;
    ImGui::TextUnformatted("Add content objects:");
    KindMenu("Video screen", VideoScreenKinds(), ViewportActorType_VideoScreen, click);
    if (ImGui::MenuItem("Projector")) AddNewStageObject(ViewportActorType_Projector, OnPlane(click, 1.0f));
    KindMenu("Thrower", ThrowerKinds(), ViewportActorType_Thrower, click);
    FixtureMenu(click);
    if (ImGui::MenuItem("DMX placement"))
    {
        // The placement import asks where to put its fixtures itself: the click is not used.
        const StageCreationHooks& hooks = GetStageCreationHooks();
        if (hooks.requestFixturePlacement)
            hooks.requestFixturePlacement(RandomPointNearOrigin());
        else
            ReportNotAvailable(NewStageObjectKindLabel(ViewportActorType_FixturePlacement));
    }
    ModelsMenu(click);
    PrimitiveMenu(click);

    ImGui::Separator();
    ImGui::TextUnformatted("Add Vortrack & Okul:");
    Item("Vortrack system", ViewportActorType_VortrackSystem, click);
    Item("Vortrack sensor", ViewportActorType_VortrackSensor, click, 3.0f);
    Item("Okul System", ViewportActorType_OkulSystem, click);
    Item("Okul camera", ViewportActorType_Okul, click);

    ImGui::Separator();
    ImGui::TextUnformatted("Add tools:");
    // A null object starts at the origin wherever the click was.
    if (ImGui::MenuItem("Null object")) AddNewStageObject(ViewportActorType_NullObject, glm::vec3(0.0f));
    Item("ZovAdaru system", ViewportActorType_ZovAdaruSystem, click);
    Item("Marker", ViewportActorType_Marker, click);
    if (ImGui::MenuItem("Distance measure"))
    {
        const ViewportMenuHooks& hooks = GetViewportMenuHooks();
        if (hooks.toggleMeasureTool)
            hooks.toggleMeasureTool();
        else
            ReportNotAvailable("The distance measure");
    }
    PeopleMenu(click);

    ImGui::Separator();
    ImGui::TextUnformatted("Camera:");
    if (ImGui::MenuItem("Save current camera"))
    {
        saveCamera = true;
        ImGui::CloseCurrentPopup();
    }
    if (ImGui::MenuItem("Return home"))
        if (StageViewport* viewport = GetStageViewport()) viewport->LookAt({5.0f, 2.0f, 5.0f}, {0.0f, 0.0f, 0.0f});
    EndPopupOnEscape();
    // Opened after the add menu has ended, so that it opens beside it rather than inside it.
    if (saveCamera) ImGui::OpenPopup(kViewportCameraMenuPopup);
}

void DrawViewportCameraMenu(glm::vec2 click)
{
    (void)click;
    if (!ImGui::BeginPopup(kViewportCameraMenuPopup)) return;
    const ViewportMenuHooks& hooks = GetViewportMenuHooks();
    if (hooks.drawSaveCameraForm)
        hooks.drawSaveCameraForm();
    else
        ImGui::TextDisabled("Stored camera positions are not available yet");
    EndPopupOnEscape();
}

void DrawViewportCreationMenus(float originX, float originY, bool hovered)
{
    HandleViewportRightClick(originX, originY, hovered);
    DrawViewportAddMenu(LastViewportClick());
    DrawViewportCameraMenu(LastViewportClick());
    DrawViewportSettingsMenu(true);
}
