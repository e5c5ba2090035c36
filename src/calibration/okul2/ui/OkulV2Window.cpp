// The window "Okul 2.0 (Beta)": the side panel that chooses the Okul system, edits it, starts
// the flows and shows the log, the two views with one tile per projector and per camera, where
// stream references of world points are placed and dragged, and the capture's progress dialog.
#include "calibration/okul2/OKULControllerV2.h"
#include "calibration/okul2/VXOkulSystem.h"
#include "calibration/tracker/TrackerPoints.h"
#include "calibration/okul2/ui/OkulV2Previews.h"
#include "calibration/okulcamera/VOkulCamera.h"
#include "core/object/MasterObjectList.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "core/util/Paths.h"
#include "core/util/MachineSelection.h"
#include "core/util/ObjectHousekeeping.h"
#include "panels/UiLock.h"
#include "core/util/ViewZoom.h"
#include "platform_app/KeyCodes.h"
#include "stage/ContentDrawing.h"
#include "stage/StageQueries.h"
#include "stage/VpCaptureDevice.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/KeyboardState.h"
#include "ui/Plots.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <cmath>
#include <glm/common.hpp>
#include <imgui.h>

#include <algorithm>
#include <cstdint>

namespace fs = std::filesystem;

namespace
{
ImTextureID TextureOf(const std::shared_ptr<NodeTexture>& texture)
{
    return texture ? reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture->GetId())) : ImTextureID{};
}

// A combo of stage objects of one type with "None" first; true when the choice changed.
template <class T>
bool ObjectCombo(const char* label, VXObjectRefProperty<T>& property, int32_t type)
{
    T* current = property.current;
    const ViewportActor* shown = current ? static_cast<const ViewportActor*>(current) : nullptr;
    bool changed = false;
    // Object names are drawn as whole text: a "##" in one is no label markup.
    if (!BeginNameCombo(label, shown ? shown->Name.Text() : "None")) return false;
    if (ImGui::Selectable("None", current == nullptr, current == nullptr ? ImGuiSelectableFlags_Disabled : 0))
    {
        property.Set(nullptr);
        changed = true;
    }
    std::vector<ViewportActor*> candidates;
    CollectActorsOfTypes(candidates, {type});
    for (ViewportActor* a : candidates)
    {
        T* candidate = dynamic_cast<T*>(a);
        if (!candidate) continue;
        ImGui::PushID(a);
        const bool selected = candidate == current;
        if (NameSelectable(a->Name.Text(), 0, selected, selected ? ImGuiSelectableFlags_Disabled : 0))
        {
            property.Set(candidate);
            changed = true;
        }
        ImGui::PopID();
    }
    ImGui::EndCombo();
    return changed;
}
}  // namespace

glm::vec2 OKULControllerV2::TileSize(const ViewportActor& object, float zoom) const
{
    glm::ivec2 resolution = const_cast<ViewportActor&>(object).GetResolution();
    resolution = glm::max(resolution, glm::ivec2(1));
    return glm::vec2(resolution) * zoom / 24.0f;
}

void OKULControllerV2::DrawWindowBody()
{
    ForgetObjectsThatLeft();
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float canvasWidth = std::max(avail.x * 0.7f, 1.0f);
    ImGui::BeginChild("okul2_content", ImVec2(canvasWidth, std::max(avail.y, 1.0f)), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 at = ImGui::GetWindowPos();
    const ImVec2 size = ImGui::GetWindowSize();
    DrawContent(glm::vec2(at.x, at.y), glm::vec2(size.x, size.y), ImGui::GetWindowDrawList());
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("okul2_settings", ImVec2(0.0f, std::max(avail.y, 1.0f)));
    DrawSettingsPanel();
    ImGui::EndChild();
    if (ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows) && ImGui::IsKeyPressed(UiKey_Escape, false))
    {
        int key = UiKey_Escape;
        OnKey(key);
    }
}

namespace
{
const glm::vec2 kHomePan{-128.0f, -64.0f};
constexpr int32_t kHomeZoom = 2;

// A view's title at its top left on the label background.
void DrawViewTitle(ImDrawList* dl, const ImVec2& corner, const char* title)
{
    const ImVec2 pad = ImGui::GetStyle().FramePadding;
    const ImVec2 text = ImGui::CalcTextSize(title);
    dl->AddRectFilled(corner, ImVec2(corner.x + text.x + 2.0f * pad.x, corner.y + text.y + 2.0f * pad.y),
                      PaletteColorU32(12, 217.0f / 255.0f));
    dl->AddText(ImVec2(corner.x + pad.x, corner.y + pad.y), UiPalette.packed[2], title);
}

// The right-click menu of a view and its keypad-0 shortcut, both taking the view home.
void ViewMenuAndHomeKey(const char* menu, int32_t& zoom, glm::vec2& pan)
{
    const bool hovered = ImGui::IsWindowHovered();
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        ImGui::OpenPopup(menu);
    if (hovered && ImGui::IsKeyPressed(KeyCode_Keypad0, true) && !ImGui::IsAnyItemActive())
    {
        pan = kHomePan;
        zoom = kHomeZoom;
    }
    if (ImGui::BeginPopup(menu))
    {
        if (ImGui::MenuItem("Return home"))
        {
            pan = kHomePan;
            zoom = kHomeZoom;
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// The object's label above its tile when it fits beside the gap, and its reprojection error
// below, in the normal colour up to a pixel and the alert colour above.
void DrawTileTexts(ImDrawList* dl, ViewportActor& object, const ImVec2& min, const ImVec2& max, float fitWidth,
                   ImU32 labelColour)
{
    std::string label;
    AppendActorSourceLabel(&object, label);
    const ImVec2 text = ImGui::CalcTextSize(label.c_str());
    if (text.x < fitWidth) dl->AddText(ImVec2(min.x, min.y - text.y - 2.0f), labelColour, label.c_str());
    float error = -1.0f;
    int count = 0;
    if (object.GetReprojectionError(error, count) && error >= 0.0f)
    {
        char line[64];
        std::snprintf(line, sizeof line, "Reprojection error: %.3f px", error);
        if (ImGui::CalcTextSize(line).x < fitWidth)
            dl->AddText(ImVec2(min.x, max.y + 2.0f), error <= 1.0f ? UiPalette.packed[2] : UiPalette.packed[10], line);
    }
}

// The projector's label colour: alert while it shows an override or it or its folders are
// disabled, the second alert colour while it has nothing to show, else the normal colour.
ImU32 ProjectorLabelColour(ViewportActor& projector)
{
    if (projector.ContentState == ContentState_Override || IsContentSourceDisabled(&projector))
        return UiPalette.packed[10];
    if (projector.ContentState == ContentState_None) return UiPalette.packed[11];
    return UiPalette.packed[2];
}

// A world point is drawn in its tracker point's colour, grey while it has none.
glm::vec3 WorldPointColour(const OKUL2WorldPoint& point)
{
    return TrackerPointColour(point.ZovAdaru.current);
}

ImU32 TileFrameColour(const ViewportActor& object)
{
    if (object.Selected) return UiPalette.packed[2];
    const glm::vec3 c = object.Color.current;
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f));
}

// The frame around a tile: 2 pixels for the selected object and for the tile under the mouse,
// so that the operator sees which one a click or a drop would reach; 1 pixel otherwise.
void DrawTileFrame(ImDrawList* dl, const ViewportActor& object, const ImVec2& min, const ImVec2& max)
{
    const bool highlighted = ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(min, max);
    dl->AddRect(min, max, TileFrameColour(object), 0.0f, 0, object.Selected || highlighted ? 2.0f : 1.0f);
}
}  // namespace

void OKULControllerV2::HandleViewInput(const glm::vec2& viewOrigin, const glm::vec2& viewSize, int32_t& zoom,
                                       glm::vec2& pan)
{
    if (!ImGui::IsWindowHovered()) return;
    ImGuiIO& io = ImGui::GetIO();
    if (io.MouseWheel != 0.0f)
    {
        glm::vec2 mouse(io.MousePos.x, io.MousePos.y);
        int level = zoom;
        // A level per whole notch: a touchpad's parts of a notch add up in the view's child
        // window until they make one. A delta of 0 would recentre the view on the pointer.
        float& rest = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("okulZoomWheelRest"), 0.0f);
        const int delta = TakeWheelNotches(io.MouseWheel, rest);
        if (delta != 0 && ZoomCanvasAtPoint(delta, level, pan, viewSize, viewOrigin, mouse, io.KeyAlt))
            zoom = level;
    }
    if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle, 0.0f)) pan -= glm::vec2(io.MouseDelta.x, io.MouseDelta.y);
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt && !io.KeySuper)
        ClearSelections(SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                        SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
}

void OKULControllerV2::DrawContent(const glm::vec2&, const glm::vec2& size, ImDrawList*)
{
    const ImGuiWindowFlags viewFlags =
        ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMove;
    viewSplit = std::clamp(viewSplit, 0.1f, 0.9f);
    const float projectorHeight = std::max(size.y * viewSplit, 1.0f);
    ImGui::BeginChild("okul_projector", ImVec2(size.x, projectorHeight), false, viewFlags);
    {
        const ImVec2 corner = ImGui::GetWindowPos();
        DrawProjectorStrip(glm::vec2(corner.x, corner.y) - projectorPan);
        ViewMenuAndHomeKey("okul_projector_window_context_menu", projectorZoom, projectorPan);
    }
    ImGui::EndChild();

    // The bar between the views moves the share of the projectors, never past a tenth.
    if (HorizontalSplitterBar(&viewSplit, std::max(size.y, 1.0f))) viewSplit = std::clamp(viewSplit, 0.1f, 0.9f);

    ImGui::BeginChild("okul_camera", ImVec2(size.x, 0.0f), false, viewFlags);
    const ImVec2 corner = ImGui::GetWindowPos();
    const ImVec2 viewSize = ImGui::GetWindowSize();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    HandleViewInput(glm::vec2(corner.x, corner.y), glm::vec2(viewSize.x, viewSize.y), cameraZoom, cameraPan);
    DrawCameraTiles(glm::vec2(corner.x, corner.y) - cameraPan);
    if (ActiveWorldPoint)
    {
        const char* banner = "ADD STREAM REFERENCE";
        const ImVec2 text = ImGui::CalcTextSize(banner);
        const ImVec2 pad = ImGui::GetStyle().FramePadding;
        const ImVec2 at(corner.x + (viewSize.x - text.x) * 0.5f, corner.y + pad.y);
        const glm::vec3 c = WorldPointColour(*ActiveWorldPoint);
        dl->AddRectFilled(ImVec2(at.x - pad.x, at.y - pad.y), ImVec2(at.x + text.x + pad.x, at.y + text.y + pad.y),
                          ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f)));
        dl->AddText(at, UiPalette.packed[2], banner);
    }
    DrawViewTitle(dl, corner, "OKUL CAMERAS");
    ViewMenuAndHomeKey("okul_camera_window_context_menu", cameraZoom, cameraPan);
    ImGui::EndChild();
}

void OKULControllerV2::DrawProjectorStrip(const glm::vec2& origin)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 corner = ImGui::GetWindowPos();
    const ImVec2 viewSize = ImGui::GetWindowSize();
    HandleViewInput(glm::vec2(corner.x, corner.y), glm::vec2(viewSize.x, viewSize.y), projectorZoom, projectorPan);
    VXOkulSystem* system = ParentSystem.current;
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const float gap = float(tileGap) * line * float(projectorZoom) / 24.0f;
    glm::vec2 at = origin;
    if (system)
        for (ViewportActor* projector : system->Projectors.Items())
        {
            if (!projector) continue;
            const glm::vec2 tile = TileSize(*projector, float(projectorZoom));
            const ImVec2 min(at.x, at.y), max(at.x + tile.x, at.y + tile.y);
            if (ImTextureID texture = TextureOf(projector->GetContentTexture()))
                dl->AddImage(texture, min, max, ImVec2(0, 1), ImVec2(1, 0));
            else
                dl->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg));
            DrawTileTexts(dl, *projector, min, max, tile.x + float(tileGap) * line, ProjectorLabelColour(*projector));
            // A projector another machine shows carries the not-here icon where there is room.
            const float icon = 20.0f * UiScale;
            if (tile.x > 2.0f * icon && tile.y > 2.0f * icon &&
                IsExcludedByWorkOn(WorkOnSelection{projector->WorkOn.Items(), projector->AutoWorkMode.Value(),
                                                   projector->ShownOnMachines},
                                   projector->HasCapability(CapabilityFlags_RunOnMachines)))
                DrawAtlasIcon(IconAtlasTexture, ImVec2((min.x + max.x - icon) * 0.5f, (min.y + max.y - icon) * 0.5f),
                              ImVec2(icon, icon), ImVec2(0, 0), 45, PaletteColorU32(28));
            DrawTileFrame(dl, *projector, min, max);
            at.x += tile.x + gap;
        }
    DrawViewTitle(dl, corner, "PROJECTORS");
}

void OKULControllerV2::DrawCameraTiles(const glm::vec2& origin)
{
    VXOkulSystem* system = ParentSystem.current;
    if (!system) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const float marker = 8.0f * UiScale;
    const ImU32 highlight = UiPalette.packed[3];
    const float gap = float(tileGap) * line * float(cameraZoom) / 24.0f;
    // A reference is highlighted only in the frame its marker is under the mouse: markers take
    // no mouse while a world point takes references, and a camera left out draws none.
    for (OKUL2WorldPoint* point : system->WorldPoints.Items())
        if (point)
            for (OKUL2ScreenPoint* screen : point->ScreenPoints.Items())
                if (screen) screen->Highlighted = false;
    glm::vec2 at = origin;
    for (ViewportActor* actor : std::vector<ViewportActor*>(system->Cameras.Items()))
    {
        if (!actor) continue;
        VOkulCamera* camera = AsOkulCamera(actor);
        ImGui::PushID(actor);
        const glm::vec2 tile = TileSize(*actor, float(cameraZoom));
        const ImVec2 min(at.x, at.y), max(at.x + tile.x, at.y + tile.y);

        // With a preview projector chosen the tile shows what the previews loaded for that
        // projector; otherwise the live image with the rendered view laid over it.
        std::shared_ptr<NodeTexture> image;
        float opacity = 0.0f;
        if (BlobProjector.current)
            image = camera ? camera->CaptureTexture : nullptr;
        else
        {
            if (auto* device = dynamic_cast<VpCaptureDevice*>(actor)) image = device->GetCaptureTexture();
            opacity = camera ? camera->OverlayOpacity : 0.0f;
        }
        if (ImTextureID texture = TextureOf(image))
            dl->AddImage(texture, min, max, ImVec2(0, 1), ImVec2(1, 0));
        else
            dl->AddRectFilled(min, max, ImGui::GetColorU32(ImGuiCol_FrameBg));
        if (opacity != 0.0f)
            if (ImTextureID overlay = TextureOf(actor->GetContentTexture()))
            {
                const int alpha = static_cast<int>(std::clamp(opacity, 0.0f, 1.0f) * 255.0f + 0.5f);
                dl->AddImage(overlay, min, max, ImVec2(0, 1), ImVec2(1, 0), IM_COL32(255, 255, 255, alpha));
            }
        DrawTileTexts(dl, *actor, min, max, tile.x + float(tileGap) * line,
                      camera && camera->Device() ? UiPalette.packed[2] : UiPalette.packed[10]);
        DrawTileFrame(dl, *actor, min, max);

        // The whole tile as an item; the markers drawn after it may still take the mouse.
        ImGui::SetCursorScreenPos(min);
        ImGui::InvisibleButton("c_pth", ImVec2(std::max(tile.x, 1.0f), std::max(tile.y, 1.0f)));
        ImGui::SetItemAllowOverlap();
        const bool tileHovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenOverlapped);
        const ImVec2 mouse = ImGui::GetIO().MousePos;
        if (ActiveWorldPoint && tileHovered)
        {
            const glm::vec3 c = WorldPointColour(*ActiveWorldPoint);
            const ImU32 colour = ImGui::ColorConvertFloat4ToU32(ImVec4(c.x, c.y, c.z, 1.0f));
            dl->AddLine(ImVec2(mouse.x - marker * 0.5f, mouse.y), ImVec2(mouse.x + marker * 0.5f, mouse.y), colour);
            dl->AddLine(ImVec2(mouse.x, mouse.y - marker * 0.5f), ImVec2(mouse.x, mouse.y + marker * 0.5f), colour);
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                AddStreamReference(*ActiveWorldPoint, *actor,
                                   glm::vec2((mouse.x - min.x) / tile.x, (mouse.y - min.y) / tile.y));
        }
        if (!ActiveWorldPoint && !BlobProjector.current && camera && tileHovered &&
            ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
            !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
            ImGui::OpenPopup("camera_opacity_property");
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
        if (ImGui::BeginPopup("camera_opacity_property"))
        {
            if (camera) camera->DrawOverlayOpacity();
            if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::PopStyleVar(2);

        // The references in this camera: markers that can be dragged while none is being added.
        for (OKUL2WorldPoint* point : system->WorldPoints.Items())
        {
            if (!point) continue;
            const glm::vec3 pc = WorldPointColour(*point);
            const ImU32 pointColour = ImGui::ColorConvertFloat4ToU32(ImVec4(pc.x, pc.y, pc.z, 1.0f));
            for (OKUL2ScreenPoint* screen : point->ScreenPoints.Items())
            {
                if (!screen || screen->Owner.current != static_cast<VXObject*>(actor)) continue;
                const ImVec2 p(min.x + screen->ScreenPos.current.x * tile.x, min.y + screen->ScreenPos.current.y * tile.y);
                if (!ActiveWorldPoint)
                {
                    ImGui::SetCursorScreenPos(ImVec2(p.x - marker * 0.5f, p.y - marker * 0.5f));
                    ImGui::PushID(screen);
                    ImGui::InvisibleButton("m_pth", ImVec2(marker, marker));
                    screen->Highlighted = ImGui::IsItemHovered() || ImGui::IsItemActive();
                    if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f))
                    {
                        // Held inside the tile: the alignment reads the reference as a pixel of
                        // the camera's image, and a point past its edge is none.
                        const ImVec2 d = ImGui::GetIO().MouseDelta;
                        screen->ScreenPos.current = glm::clamp(
                            screen->ScreenPos.current + glm::vec2(d.x / tile.x, d.y / tile.y), glm::vec2(0.0f), glm::vec2(1.0f));
                    }
                    if (ImGui::IsItemDeactivated() && screen->ScreenPos.current != screen->ScreenPos.committed)
                    {
                        screen->ScreenPos.Commit(PropFlag_Edit);
                        RecalibrateRequest = true;
                    }
                    ImGui::PopID();
                }
                const ImU32 colour = screen->Highlighted ? highlight : pointColour;
                dl->AddLine(ImVec2(p.x - marker * 0.5f, p.y), ImVec2(p.x + marker * 0.5f, p.y), colour);
                dl->AddLine(ImVec2(p.x, p.y - marker * 0.5f), ImVec2(p.x, p.y + marker * 0.5f), colour);
                if (screen->Highlighted) dl->AddCircle(p, marker, highlight);
            }
        }
        ImGui::PopID();
        at.x += tile.x + gap;
    }
}

void OKULControllerV2::DrawSettingsPanel()
{
    ObjectCombo("Okul system", ParentSystem, ViewportActorType_OkulSystem);
    VXOkulSystem* system = ParentSystem.current;
    const bool idle = AllFlowsIdle();
    if (system)
    {
        if (ImGui::CollapsingHeader("Cameras", ImGuiTreeNodeFlags_DefaultOpen)) system->DrawCameraSection();
        if (ImGui::CollapsingHeader("Projectors", ImGuiTreeNodeFlags_DefaultOpen))
        {
            system->DrawProjectorSection();
            SeparatorWithText("Images");
            ImGui::BeginDisabled(!idle);
            if (ObjectCombo("Projector##blob_preview", BlobProjector, ViewportActorType_Projector) && BlobProjector.current)
                StartPreviews(false);
            static const char* const kImages[] = {"All blobs", "Black", "White", "Blob detection"};
            if (ImGui::BeginCombo("Image##blob_preview", kImages[std::clamp(PreviewIndex, 0, 3)]))
            {
                // The current picture is shown chosen and cannot be chosen again.
                for (int i = 0; i < 4; ++i)
                    if (ImGui::Selectable(kImages[i], i == PreviewIndex, i == PreviewIndex ? ImGuiSelectableFlags_Disabled : 0))
                    {
                        PreviewIndex = i;
                        if (BlobProjector.current) StartPreviews(false);
                    }
                ImGui::EndCombo();
            }
            if (PreviewIndex == 3 && ImGui::Button("Check", ImVec2(-1.0f, ImGui::GetFrameHeight()))) StartPreviews(true);
            if (ImGui::Button("Grab all images", ImVec2(-1.0f, 2.0f * ImGui::GetFrameHeight()))) StartCapture();
            ImGui::EndDisabled();
            if (IconTextButton("Show in Explorer", ImVec2(0.0f, ImGui::GetFrameHeight()), IconAtlasTexture, 67))
                if (fs::path folder; GetProjectSubfolder(folder, "Okul", true)) ShellOpenPathOrNotify(folder);
        }
        system->DrawActiveMarkersSection();
        if (ImGui::CollapsingHeader("Calibrate", ImGuiTreeNodeFlags_DefaultOpen))
        {
            ImGui::TextUnformatted("Cameras:");
            CheckboxProperty("Lock principal point/ lens shift##cam", system->UseFixPrincipalPointCamera);
            CheckboxProperty("Export point cloud", UseExportPointCloud);
            ImGui::Separator();
            system->DrawProjectorCalibrationOptions();
        }
        if (ImGui::CollapsingHeader("Align", ImGuiTreeNodeFlags_DefaultOpen))
        {
            const bool withButtons = true;
            system->DrawWorldPointEditor(&withButtons);
            if (ImGui::Button("Add ZovAdaru point##follower", ImVec2(-1.0f, 0.0f))) AddWorldPoint(*system);
            DelayedTooltipLines(nullptr,
                                {"Add a ZovAdaru point. Refer to online documention for more information about ZovAdaru."},
                                false, ImGui::GetColorU32(ImGuiCol_Text));
        }
        ImGui::Separator();
        ImGui::BeginDisabled(!idle);
        if (ImGui::BeginTable("calib_and_clear", 2, ImGuiTableFlags_SizingStretchSame))
        {
            ImGui::TableNextColumn();
            const bool baked = system->Cache.baked;
            ImGui::BeginDisabled(!baked);
            if (ImGui::Button("Clear cache##main", ImVec2(-1.0f, 2.0f * ImGui::GetFrameHeight()))) system->Cache.Clear();
            ImGui::EndDisabled();
            ImGui::TableNextColumn();
            if (ImGui::Button("Align Okul system##main", ImVec2(-1.0f, 2.0f * ImGui::GetFrameHeight())))
            {
                if (baked) StartCalibration();
                else
                {
                    Log(LogLevel_Info, "Unit geometry has not been baked yet. Building unit geometry.");
                    StartReconstruction();
                }
            }
            ImGui::EndTable();
        }
        ImGui::EndDisabled();
        // The dense cloud is read when a file is placed beside the dot cloud; the calibration does
        // not make one, so the button is shown without an action.
        if (ImGui::CollapsingHeader("Dense point cloud"))
        {
            ImGui::BeginDisabled();
            ImGui::Button("Generate dense point cloud", ImVec2(-1.0f, 2.0f * ImGui::GetFrameHeight()));
            ImGui::EndDisabled();
        }
    }
    if (ImGui::CollapsingHeader("Logger", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::BeginChild("okul_v2_logger", ImVec2(-1.0f, 32.0f * ImGui::GetFontSize()), false,
                          ImGuiWindowFlags_NoScrollbar);
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.Draw(true);
        ImGui::EndChild();
    }
}

void OKULControllerV2::DrawCaptureProgress()
{
    const int state = CaptureState();
    const bool running = state == OkulFlow_WarmUp || state == OkulFlow_Running;
    // Its own id beside the Okul 1.0 window's dialog of the same title.
    const char* popup = "Grabbing images ...##okul2";
    // While the UI is locked, or its lock is being asked for, the lock's dialog is the only
    // modal: opened now, this one would take its place and offer "Abort" behind the lock. It
    // waits for the unlock; the capture goes on meanwhile.
    if (IsUiLockShown()) return;
    if (running && !ImGui::IsPopupOpen(popup)) ImGui::OpenPopup(popup);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (!ImGui::BeginPopupModal(popup, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove))
    {
        ImGui::PopStyleVar(2);
        return;
    }
    const int step = stepIndex.load(), steps = stepCount.load(), item = itemIndex.load(), items = itemCount.load();
    // A step index past the list (the last steps count on) shows the last step.
    const int names = static_cast<int>(stepNames.size());
    ImGui::TextUnformatted(names > 0 ? stepNames[size_t(std::clamp(step, 0, names - 1))].c_str() : "");
    ImGui::ProgressBar(steps > 0 ? float(step) / float(steps) : 0.0f, ImVec2(-1.0f, 0.0f));
    ImGui::ProgressBar(items > 0 ? float(item) / float(items) : 0.0f, ImVec2(-1.0f, 0.0f));
    ImGui::Separator();
    if (ImGui::Button("Abort", ImVec2(-1.0f, ImGui::GetFrameHeight()))) abort = true;
    // Escape closes it only until the next frame while the capture still runs.
    if (closeProgress || !running || ImGui::IsKeyPressed(UiKey_Escape, false))
    {
        closeProgress = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
    ImGui::PopStyleVar(2);
}

void VXOkulSystem::OpenEditor()
{
    OKULControllerV2* controller = GetOkulControllerV2();
    if (!controller) return;
    if (controller->ParentSystem.current != this)
    {
        controller->ParentSystem.Set(this);
        LogMessage("Okul", LogLevel_Success, "Setting OkulSystem");
    }
    controller->open = true;
}

int LoadOkulBlobPreviews(const std::vector<std::pair<uint32_t, std::string>>& previews)
{
    int loaded = 0;
    for (const auto& [cameraId, path] : previews)
    {
        VOkulCamera* camera = AsOkulCamera(FindObjectById(cameraId));
        std::error_code ec;
        if (!camera || !fs::is_regular_file(fs::u8path(path), ec)) continue;
        camera->CaptureImagePath = fs::u8path(path);
        if (camera->LoadCaptureImage()) ++loaded;
    }
    return loaded;
}
