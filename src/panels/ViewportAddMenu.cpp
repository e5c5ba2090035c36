#include "panels/ViewportAddMenu.h"
#include "treemenus/ObjectTreeMenu.h"

#include "assets/library/AssetSelection.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "ui/Buttons.h"
#include "ui/NewObjectPopups.h"
#include "ui/Tooltips.h"
#include "ui/VWindowBase.h"
#include "panels/ModelPlacing.h"
#include "panels/StageObjectCreation.h"
#include "panels/ViewportSettingsMenu.h"
#include "panels/ViewportToolbar.h"

#include <imgui.h>

#include <string>

namespace
{
// The right button went down over the picture and has not come up yet.
bool gRightPressedHere = false;
// While it was held the camera was flown or its speed changed (wheel, fly keys), or a gizmo
// handle took the press.
bool gRightUsedForCamera = false;

// The kind's atlas icon, one text line high, before the entry drawn next on the same line. The
// entry keeps its own label (and so its id).
void EntryIcon(int icon, bool enabled = true)
{
    const float side = ImGui::GetTextLineHeight();
    const ImVec4 tint = ImGui::GetStyleColorVec4(enabled ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    DrawAtlasIcon(IconAtlasTexture, ImGui::GetCursorScreenPos(), ImVec2(side, side), ImVec2(0, 0), icon,
                  ImGui::GetColorU32(tint));
    ImGui::Dummy(ImVec2(side, side));
    ImGui::SameLine();
}

bool IconMenuItem(const char* label, int icon, bool enabled = true)
{
    EntryIcon(icon, enabled);
    return ImGui::MenuItem(label, nullptr, false, enabled);
}

// An entry naming a user's thing (a model asset, a fixture model): the name is shown whole, a
// "##" in it being no label markup.
bool IconNameMenuItem(const std::string& name, int icon, int id)
{
    EntryIcon(icon);
    return NameMenuItem(name, id);
}

bool BeginIconMenu(const char* label, int icon, bool enabled = true)
{
    EntryIcon(icon, enabled);
    return ImGui::BeginMenu(label, enabled);
}

int KindIcon(int32_t type, int32_t kind)
{
    const int32_t icon = type == ViewportActorType_VideoScreen ? VideoScreenTypeIcon(kind)
                         : type == ViewportActorType_Thrower   ? ThrowerTypeIcon(kind)
                                                               : -1;
    return icon >= 0 ? icon : ViewportActorTypeIcon(type);
}

glm::vec3 OnPlane(glm::vec2 click, float height)
{
    StageViewport* viewport = GetStageViewport();
    if (!viewport) return glm::vec3(0.0f, height, 0.0f);
    return viewport->RayHitOnPlane(click, glm::vec3(0.0f, height, 0.0f));
}

// A menu of kinds: the chosen one is made and becomes the list's default.
void KindMenu(const char* title, std::span<VLabel> kinds, int32_t type, glm::vec2 click)
{
    if (!BeginIconMenu(title, KindIcon(type, kinds.empty() ? -1 : kinds.front().value))) return;
    int chosen = -1;
    for (size_t i = 0; i < kinds.size(); ++i)
        if (IconMenuItem(kinds[i].label, KindIcon(type, kinds[i].value))) chosen = static_cast<int>(i);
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
    const int icon = ViewportActorTypeIcon(ViewportActorType_Fixture);
    if (!BeginIconMenu("DMX fixture", icon, !models.empty())) return;
    int chosen = -1;
    for (size_t i = 0; i < models.size(); ++i)
    {
        if (IconNameMenuItem(models[i].name, icon, static_cast<int>(i))) chosen = static_cast<int>(i);
    }
    ImGui::EndMenu();
    if (chosen >= 0) AddFixtureFromModel(models[static_cast<size_t>(chosen)], OnPlane(click, 1.0f));
}

void ModelsMenu(glm::vec2 click)
{
    const int icon = ViewportActorTypeIcon(ViewportActorType_Model3D);
    if (!BeginIconMenu("Imported 3D models", icon)) return;
    const NewObjectPopupHooks& hooks = GetNewObjectPopupHooks();
    const std::vector<std::string> names = hooks.modelAssetNames ? hooks.modelAssetNames() : std::vector<std::string>{};
    if (names.empty()) ImGui::MenuItem("No imported 3D models", nullptr, false, false);
    int chosen = -1;
    for (size_t i = 0; i < names.size(); ++i)
    {
        if (IconNameMenuItem(names[i], icon, static_cast<int>(i))) chosen = static_cast<int>(i);
    }
    ImGui::EndMenu();
    if (chosen < 0) return;
    // At the point under the click, 1 m above the floor, with full-HD content.
    PlaceModelAsset(ProjectModelAssetAt(chosen), OnPlane(click, 1.0f), glm::ivec2(1920, 1080));
}

void PeopleMenu(glm::vec2 click)
{
    const std::vector<std::string> people = CurrentPeopleModels();
    const int icon = ViewportActorTypeIcon(ViewportActorType_Prop);
    if (people.empty() || !BeginIconMenu("People", icon)) return;
    int chosen = -1;
    for (size_t i = 0; i < people.size(); ++i)
    {
        const std::string label = people[i] + "##" + std::to_string(i);
        if (IconMenuItem(label.c_str(), icon)) chosen = static_cast<int>(i);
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
    const int icon = ViewportActorTypeIcon(ViewportActorType_Primitive);
    if (!BeginIconMenu("Primitive", icon)) return;
    int chosen = -1;
    const std::span<const VLabel> kinds = PrimitiveKinds();
    for (size_t i = 0; i < kinds.size(); ++i)
        if (IconMenuItem(kinds[i].label, icon)) chosen = static_cast<int>(i);
    ImGui::EndMenu();
    if (chosen < 0) return;
    NewStageObjectArgs args;
    args.kind = kinds[static_cast<size_t>(chosen)].value;
    AddNewStageObject(ViewportActorType_Primitive, OnPlane(click, 1.0f), args);
}

void Item(const char* label, int32_t type, glm::vec2 click, float height = 1.0f)
{
    if (IconMenuItem(label, ViewportActorTypeIcon(type))) AddNewStageObject(type, OnPlane(click, height));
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
    // On a stage object the object tree's menu opens instead, for the object under the cursor.
    if (StageViewport* viewport = GetStageViewport(); viewport && OpenObjectMenuAtViewportClick(*viewport, at)) return;
    // Empty space: every editor's selection goes, as on a left click.
    ClearAllSelections();
    GetObjectsWindow().ClearSelection();
    OpenViewportAddMenu(at);
}

void DrawViewportAddMenu(glm::vec2 click)
{
    if (!ImGui::BeginPopup(kViewportAddMenuPopup)) return;
    bool saveCamera = false;
    ImGui::TextUnformatted("Add content objects:");
    KindMenu("Video screen", VideoScreenKinds(), ViewportActorType_VideoScreen, click);
    if (IconMenuItem("Projector", ViewportActorTypeIcon(ViewportActorType_Projector))) AddNewStageObject(ViewportActorType_Projector, OnPlane(click, 1.0f));
    KindMenu("Thrower", ThrowerKinds(), ViewportActorType_Thrower, click);
    FixtureMenu(click);
    if (IconMenuItem("DMX placement", ViewportActorTypeIcon(ViewportActorType_FixturePlacement)))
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
    if (IconMenuItem("Null object", ViewportActorTypeIcon(ViewportActorType_NullObject))) AddNewStageObject(ViewportActorType_NullObject, glm::vec3(0.0f));
    Item("ZovAdaru system", ViewportActorType_ZovAdaruSystem, click);
    Item("Marker", ViewportActorType_Marker, click);
    if (IconMenuItem("Distance measure", kMeasureToolIcon))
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
