// The "Okul 1.0" window: two canvases of tiles (what each projector shows and each Okul camera
// sees, with the cameras' calibration points), a settings panel that chooses the image
// source, the pairs, the grab and calibration parameters and starts the runs, and the
// progress popups of a running capture or calibration.
#include "calibration/okul/OkulCameraLinks.h"
#include "calibration/okul/OkulController.h"
#include "calibration/okul/OkulSession.h"
#include "calibration/okul/OkulWorker.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "core/util/ObjectHousekeeping.h"
#include "panels/UiLock.h"
#include "stage/ContentDrawing.h"
#include "stage/ObjectsWindow.h"
#include "stage/ViewportSettings.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/VProjector.h"
#include "platform_app/KeyCodes.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/VWindowBase.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr int kTileGap = 64;
// The smallest spacing of the automatic calibration points, in camera pixels.
constexpr int kSmallestSpacing = 8;
// The icon-atlas cell of a projector shown on another machine (column 1 of row 1).
constexpr int kOkulTileNotHereIcon = 44;

ImTextureID TextureId(unsigned id) { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(id)); }
ImVec2 Im(const glm::vec2& v) { return ImVec2(v.x, v.y); }
glm::vec2 Gl(const ImVec2& v) { return glm::vec2(v.x, v.y); }

void DrawTexture(ImDrawList* dl, const std::shared_ptr<NodeTexture>& texture, ImVec2 min, ImVec2 max)
{
    if (texture && texture->GetId())
        dl->AddImage(TextureId(texture->GetId()), min, max, ImVec2(0, 1), ImVec2(1, 0));
    else
        dl->AddRectFilled(min, max, UiPalette.packed[0]);
}

const char* const kCanvasTitles[2] = {"PROJECTORS", "OKUL CAMERAS"};

// Where a canvas title stands from the canvas corner, and the margin of its box.
ImVec2 TitleOffset() { return ImVec2(12.0f * UiScale, 8.0f * UiScale); }

// Whether a tile's text is narrower than the tile plus the gap, the room it is drawn in.
bool LabelFits(const char* text, float tileWidth)
{
    return ImGui::CalcTextSize(text).x < tileWidth + kTileGap * ImGui::GetTextLineHeight();
}

// The label above a tile when it fits; returns its box (empty when it is not drawn).
glm::vec4 DrawLabelAbove(ImDrawList* dl, ImVec2 tileMin, float tileWidth, const char* text, ImU32 colour)
{
    if (!LabelFits(text, tileWidth)) return glm::vec4(0.0f);
    const ImVec2 size = ImGui::CalcTextSize(text);
    const ImVec2 at(tileMin.x, tileMin.y - 8.0f * UiScale - size.y);
    dl->AddText(at, colour, text);
    return glm::vec4(at.x, at.y, at.x + size.x, at.y + size.y);
}

// Writes a picture into the project's "Exports" folder under "Okul" and opens the folder;
// nothing without a picture or a project.
void ExportPicture(const std::shared_ptr<NodeTexture>& texture)
{
    if (!texture || !texture->GetId()) return;
    std::filesystem::path written;
    if (ExportTextureAsPng(GlTextureView{texture->GetId(), texture->GetWidth(), texture->GetHeight()}, "Okul", written))
        ShellOpenPathOrNotify(written.parent_path());
}

// The same picture with the calibration points marked: a white cross, a white disc, a black
// centre.
void ExportPictureWithPoints(const std::shared_ptr<NodeTexture>& texture, const std::vector<OkulCameraPoint>& points)
{
    if (points.empty())
    {
        LogMessage("Okul export", LogLevel_Warning, "No points to export");
        return;
    }
    if (!texture || !texture->GetId() || texture->GetWidth() <= 0 || texture->GetHeight() <= 0) return;
    // Top row first, as the points count their rows, in the colours the tile shows.
    cv::Mat image;
    if (!ReadTextureAsShown(GlTextureView{texture->GetId(), texture->GetWidth(), texture->GetHeight()}, image)) return;
    const cv::Scalar white(255, 255, 255, 255), black(0, 0, 0, 255);
    for (const OkulCameraPoint& p : points)
    {
        const cv::Point at(static_cast<int>(p.position.x * image.cols), static_cast<int>(p.position.y * image.rows));
        cv::line(image, at - cv::Point(16, 0), at + cv::Point(16, 0), white, 2, cv::LINE_8);
        cv::line(image, at - cv::Point(0, 16), at + cv::Point(0, 16), white, 2, cv::LINE_8);
        cv::circle(image, at, 8, white, cv::FILLED);
        cv::circle(image, at, 6, black, cv::FILLED);
    }
    cv::Mat bgra;
    cv::cvtColor(image, bgra, cv::COLOR_RGBA2BGRA);
    std::filesystem::path written;
    if (ExportMatAsPng(bgra, "Okul", written)) ShellOpenPathOrNotify(written.parent_path());
}

// A projector's label: dimmed while it shows the calibration's patterns or an override, or
// while it or a collection above it is off; in the no-source colour while it has nothing to
// show.
ImU32 OkulTileLabelColour(VProjector& projector)
{
    if (projector.CalibrationMode() != 0 || projector.ContentState == ContentState_Override ||
        IsContentSourceDisabled(&projector))
        return UiPalette.packed[10];
    if (projector.ContentState == ContentState_None) return UiPalette.packed[11];
    return UiPalette.packed[2];
}

bool TakesPart(ViewportActor& camera)
{
    const auto& f = GetOkulCameraLinks().takesPart;
    return f && f(camera);
}
}  // namespace

std::string OkulController::GetTitle() { return "Okul 1.0"; }

void OkulController::DrawWindowBody()
{
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float canvasWidth = std::max(avail.x * 0.7f, 1.0f);
    ImGui::BeginChild("okul_content", ImVec2(canvasWidth, std::max(avail.y, 1.0f)), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    DrawCanvases(Gl(ImGui::GetWindowPos()), Gl(ImGui::GetWindowSize()));
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("okul_settings", ImVec2(0.0f, std::max(avail.y, 1.0f)));
    // The fields leave their labels the room of the longest one, so that on a narrow window (a
    // laptop's screen) the labels stand whole beside them; a wide panel keeps the usual share.
    const float panel = ImGui::GetContentRegionAvail().x;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float label = ImGui::CalcTextSize("Empty projector frames").x + style.ItemInnerSpacing.x + style.ItemSpacing.x;
    ImGui::PushItemWidth(std::max(std::min(panel * 0.65f, panel - label), 1.0f));
    DrawSettingsPanel();
    ImGui::PopItemWidth();
    ImGui::EndChild();
}

void OkulController::DrawContent(const glm::vec2& origin, const glm::vec2& size, ImDrawList*)
{
    DrawCanvases(origin, size);
}

glm::vec2 OkulController::HomePan() const
{
    float titleRight = 0.0f;
    for (const char* title : kCanvasTitles)
        titleRight = std::max(titleRight, ImGui::CalcTextSize(title).x + 2.0f * TitleOffset().x);
    // A label starts at its tile's left edge; one more offset keeps it off the title's box.
    const float left = std::max(-OkulTileView::kHome.x * UiScale, titleRight + TitleOffset().x);
    return glm::vec2(-left, OkulTileView::kHome.y * UiScale);
}

bool OkulController::IsHighlighted(uint32_t id) const
{
    return std::find(Highlighted.begin(), Highlighted.end(), id) != Highlighted.end() ||
           std::find(HighlightedBefore.begin(), HighlightedBefore.end(), id) != HighlightedBefore.end();
}

void OkulController::DrawCanvases(const glm::vec2&, const glm::vec2& size)
{
    // A dragged point's handle is active until the button is let go; a handle that is no
    // longer drawn (its point or camera taken away by an undo or a peer meanwhile) lets go of
    // the active item without a release, and the drag ends here, so that the point that next
    // takes its number is not drawn and taken at the dragged place.
    if (DraggedCameraPoint >= 0 && !ImGui::IsAnyItemActive())
    {
        DraggedCameraPoint = -1;
        DraggedCamera = 0;
    }
    HighlightedBefore.swap(Highlighted);
    Highlighted.clear();
    if (!Expert) HighlightedBefore.clear();
    const float top = std::clamp(TileView.split, 0.1f, 0.9f) * size.y;
    ImGui::BeginChild("okul_projector", ImVec2(size.x, top), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMove);
    DrawCanvas(0, Gl(ImGui::GetWindowSize()));
    ImGui::EndChild();
    // The splitter between the two canvases.
    ImGui::InvisibleButton("okul_splitter", ImVec2(size.x, 6.0f * UiScale));
    if (ImGui::IsItemActive() && size.y > 0.0f)
        TileView.split = std::clamp(TileView.split + ImGui::GetIO().MouseDelta.y / size.y, 0.1f, 0.9f);
    ImGui::BeginChild("okul_camera", ImVec2(size.x, 0.0f), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoMove);
    DrawCanvas(1, Gl(ImGui::GetWindowSize()));
    ImGui::EndChild();
}

void OkulController::DrawCanvas(int which, const glm::vec2&)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const glm::vec2 corner = Gl(ImGui::GetWindowPos());
    ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsWindowHovered();
    glm::vec2& pan = TileView.pan[which];
    // The home view moves from where it is drawn, not from its stored value.
    if (hovered && pan == OkulTileView::kHome && (io.MouseWheel != 0.0f || ImGui::IsMouseDragging(ImGuiMouseButton_Middle)))
        pan = HomePan();
    if (hovered)
    {
        // Wheel zooms about the mouse, the middle button pans.
        if (io.MouseWheel != 0.0f)
        {
            const float before = TileView.zoom[which] / 24.0f;
            TileView.zoom[which] = std::clamp(TileView.zoom[which] + io.MouseWheel, 1.0f, 48.0f);
            const float after = TileView.zoom[which] / 24.0f;
            const glm::vec2 mouse = Gl(io.MousePos) - corner + TileView.pan[which];
            TileView.pan[which] += mouse * (after / before) - mouse;
            // A view carried past what a float holds comes home rather than drawing at infinity.
            if (!std::isfinite(TileView.pan[which].x) || !std::isfinite(TileView.pan[which].y))
            {
                TileView.pan[which] = OkulTileView::kHome;
                TileView.zoom[which] = 2.0f;
            }
        }
        if (ImGui::IsMouseDragging(ImGuiMouseButton_Middle)) TileView.pan[which] -= Gl(io.MouseDelta);
        if (ImGui::IsKeyPressed(KeyCode_Keypad0, true) && !ImGui::IsAnyItemActive())
        {
            TileView.pan[which] = OkulTileView::kHome;
            TileView.zoom[which] = 2.0f;
        }
    }
    const glm::vec2 origin = corner - (pan == OkulTileView::kHome ? HomePan() : pan);
    LastCanvas[which].tiles.clear();
    if (which == 0) DrawProjectorTiles(dl, origin);
    else DrawCameraTiles(dl, origin);
    // A plain click on the canvas between the tiles (no tile, point or field under it) empties
    // the stage's selection, as a click on the empty stage does.
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemHovered() && !io.KeyShift &&
        !io.KeyCtrl)
        GetObjectsWindow().ClearSelection();
    // The canvas title on its box, over the tiles that pan beneath it.
    const char* title = kCanvasTitles[which];
    const ImVec2 offset = TitleOffset();
    const ImVec2 text = ImGui::CalcTextSize(title);
    const ImVec2 at(corner.x + offset.x, corner.y + offset.y);
    const ImVec2 boxMin(at.x - offset.x, at.y - offset.y), boxMax(at.x + text.x + offset.x, at.y + text.y + offset.y);
    dl->AddRectFilled(boxMin, boxMax, PaletteColorU32(12, 0xD9 / 255.0f));
    dl->AddText(at, UiPalette.packed[2], title);
    LastCanvas[which].titleMin = Gl(boxMin);
    LastCanvas[which].titleMax = Gl(boxMax);
    const char* menu = which == 0 ? "okul_projector_window_context_menu" : "okul_camera_window_context_menu";
    if (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId))
        ImGui::OpenPopup(menu);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (ImGui::BeginPopup(menu))
    {
        if (ImGui::MenuItem("Calibrate", nullptr, false, !OkulSession())) StartCalibrationWorker(false);
        ImGui::Separator();
        if (ImGui::MenuItem("Return home"))
        {
            TileView.pan[which] = OkulTileView::kHome;
            TileView.zoom[which] = 2.0f;
            ImGui::CloseCurrentPopup();
        }
        if (ImGui::IsKeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
}

void OkulController::DrawProjectorTiles(ImDrawList* dl, const glm::vec2& origin)
{
    glm::vec2 at = origin;
    const float zoom = TileView.zoom[0] / 24.0f;
    for (ViewportActor* p : OkulProjectors(true))
    {
        DrawProjectorTile(at, dl, *p);
        at.x += (static_cast<float>(p->GetResolution().x) + kTileGap * ImGui::GetTextLineHeight()) * zoom;
    }
}

void OkulController::DrawCameraTiles(ImDrawList* dl, const glm::vec2& origin)
{
    glm::vec2 at = origin;
    const float zoom = TileView.zoom[1] / 24.0f;
    for (ViewportActor* c : OkulCameras(true))
    {
        DrawCameraTile(at, dl, *c);
        at.x += (static_cast<float>(c->GetResolution().x) + kTileGap * ImGui::GetTextLineHeight()) * zoom;
    }
}

void OkulController::DrawProjectorTile(const glm::vec2& origin, ImDrawList* dl, ViewportActor& object)
{
    auto& projector = static_cast<VProjector&>(object);
    const float zoom = TileView.zoom[0] / 24.0f;
    const glm::vec2 size = glm::vec2(projector.GetResolution()) * zoom;
    const ImVec2 min = Im(origin), max = Im(origin + size);
    DrawTexture(dl, projector.GetContentTexture(), min, max);
    const ImU32 labelColour = OkulTileLabelColour(projector);
    std::string label;
    AppendActorSourceLabel(&projector, label);
    LastCanvas[0].tiles.emplace_back(glm::vec4(min.x, min.y, max.x, max.y),
                                     DrawLabelAbove(dl, min, size.x, label.c_str(), labelColour));
    // Hit area: a click selects the projector alone, a double click opens its editor.
    ImGui::PushID(static_cast<int>(projector.VXId()));
    ImGui::SetCursorScreenPos(min);
    ImGui::InvisibleButton("defaultAreaPoint", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left))
    {
        GetObjectsWindow().ClearSelection();
        GetObjectsWindow().SelectActor(&projector, false, true);
    }
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) projector.OpenEditor();
    // With custom pairs the hovered projector shows the cameras that cover it.
    if (Expert && ImGui::IsItemHovered())
    {
        Highlighted.push_back(projector.VXId());
        const OkulCameraLinks& links = GetOkulCameraLinks();
        for (ViewportActor* camera : OkulCameras(true))
        {
            const std::vector<uint32_t> ids = links.projectors ? links.projectors(*camera) : std::vector<uint32_t>{};
            if (std::find(ids.begin(), ids.end(), projector.VXId()) != ids.end()) Highlighted.push_back(camera->VXId());
        }
    }
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
        !ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        ImGui::OpenPopup("okul_projector_context_menu");
    if (ImGui::BeginPopup("okul_projector_context_menu"))
    {
        if (ImGui::MenuItem("Export frame")) ExportPicture(projector.GetContentTexture());
        ImGui::Separator();
        projector.DrawContentContextMenu();
        if (ImGui::IsKeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopID();
    // A projector that another machine of the cluster shows carries the not-here icon where
    // the tile has room for it.
    const float icon = 20.0f * UiScale;
    if (size.x > 2.0f * icon && size.y > 2.0f * icon &&
        IsExcludedByWorkOn(WorkOnSelection{projector.WorkOn.Items(), projector.AutoWorkMode.Value(), projector.ShownOnMachines},
                           projector.HasCapability(CapabilityFlags_RunOnMachines)))
        DrawAtlasIcon(IconAtlasTexture, ImVec2((min.x + max.x - icon) * 0.5f, (min.y + max.y - icon) * 0.5f),
                      ImVec2(icon, icon), ImVec2(0, 0), kOkulTileNotHereIcon, PaletteColorU32(16));
    const glm::vec3 c = projector.Color.Value();
    if (Expert && IsHighlighted(projector.VXId()))
        dl->AddRect(min, max, UiPalette.packed[2], 0.0f, 0, 2.0f);
    else
        dl->AddRect(min, max, ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, 1.0f)), 0.0f, 0, projector.Selected ? 2.0f : 1.0f);
    float error = -1.0f;
    int pairs = 0;
    if (projector.GetReprojectionError(error, pairs) && error >= 0.0f)
    {
        char text[64];
        std::snprintf(text, sizeof text, "Reprojection error: %.3f px", error);
        // Shown where the label would be: when it is narrower than the tile and its gap.
        if (LabelFits(text, size.x))
            dl->AddText(ImVec2(min.x, max.y + 8.0f * UiScale), error > 1.0f ? UiPalette.packed[10] : labelColour, text);
    }
}

void OkulController::DrawCameraTile(const glm::vec2& origin, ImDrawList* dl, ViewportActor& camera)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    const float zoom = TileView.zoom[1] / 24.0f;
    const glm::vec2 size = glm::vec2(camera.GetResolution()) * zoom;
    const ImVec2 min = Im(origin), max = Im(origin + size);
    DrawTexture(dl, links.texture ? links.texture(camera, ViewType) : nullptr, min, max);
    ImGui::PushID(static_cast<int>(camera.VXId()));
    if (ViewType == 2)
    {
        float y = max.y + 10.0f * UiScale;
        const std::string path = links.savedImagePath ? links.savedImagePath(camera) : std::string();
        if (!path.empty())
        {
            dl->AddText(ImVec2(min.x, y), UiPalette.packed[2], std::filesystem::path(path).filename().string().c_str());
            y += ImGui::GetTextLineHeightWithSpacing();
        }
        ImGui::SetCursorScreenPos(ImVec2(min.x, y));
        ImGui::SetNextItemWidth(std::max(size.x, 40.0f));
        int index = links.savedImageIndex ? links.savedImageIndex(camera) : 0;
        if (ImGui::InputInt("Index", &index, 1, 100) && links.selectSavedImage)
        {
            index = std::max(index, 0);
            if (!links.selectSavedImage(camera, index))
            {
                LogMessage("Offline", LogLevel_Warning, "Offline image not available.");
                links.selectSavedImage(camera, 0);
            }
        }
    }
    const int32_t device = links.deviceState ? links.deviceState(camera) : OkulDevice_None;
    std::string label;
    AppendActorSourceLabel(&camera, label);
    LastCanvas[1].tiles.emplace_back(
        glm::vec4(min.x, min.y, max.x, max.y),
        DrawLabelAbove(dl, min, size.x, label.c_str(), device != OkulDevice_None ? UiPalette.packed[2] : UiPalette.packed[10]));
    DrawCameraTileActions(origin, size, camera, dl);
    ImGui::PopID();
    const glm::vec3 c = camera.Color.Value();
    if (Expert && IsHighlighted(camera.VXId()))
        dl->AddRect(min, max, UiPalette.packed[2], 0.0f, 0, 2.0f);
    else
        dl->AddRect(min, max, ImGui::GetColorU32(ImVec4(c.r, c.g, c.b, 1.0f)), 0.0f, 0, camera.Selected ? 2.0f : 1.0f);
}

void OkulController::DrawCameraTileActions(const glm::vec2& origin, const glm::vec2& size, ViewportActor& camera,
                                           ImDrawList* dl)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    const bool manual = SelectionType == 1;
    const std::vector<OkulCameraPoint> points = links.points ? links.points(camera, manual) : std::vector<OkulCameraPoint>{};
    const float h = 3.0f * UiScale;
    const glm::vec3 colour = camera.Color.Value();
    const ImU32 cameraColour = ImGui::GetColorU32(ImVec4(colour.r, colour.g, colour.b, 1.0f));
    HoveredCameraPoint = -1;
    int removeIndex = -1;
    const bool dragsHere = DraggedCamera == camera.VXId();
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
    {
        glm::vec2 position = points[static_cast<size_t>(i)].position;
        const bool dragged = dragsHere && DraggedCameraPoint == i;
        if (dragged) position = CameraPointStart;
        const glm::vec2 p = origin + size * position;
        ImGui::PushID(i);
        ImGui::SetCursorScreenPos(ImVec2(p.x - h, p.y - h));
        ImGui::InvisibleButton("btn", ImVec2(2.0f * h, 2.0f * h));
        if (ImGui::IsItemHovered())
        {
            HoveredCameraPoint = i;
            if (ImGui::IsMouseClicked(ImGuiMouseButton_Right))
            {
                ImGui::OpenPopup("okul_manual_point_context");
                MenuPointCamera = camera.VXId();
                MenuPointPosition = points[static_cast<size_t>(i)].position;
                MenuPointWorld = points[static_cast<size_t>(i)].world;
            }
        }
        if (ImGui::IsItemActivated())
        {
            CameraPointStart = points[static_cast<size_t>(i)].position;
            DraggedCameraPoint = i;
            DraggedCamera = camera.VXId();
        }
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, 0.0f) && size.x > 0.0f && size.y > 0.0f)
        {
            const glm::vec2 delta = Gl(ImGui::GetIO().MouseDelta) / size;
            CameraPointStart = glm::clamp(CameraPointStart + delta, glm::vec2(0.0f), glm::vec2(1.0f));
            DraggedCameraPoint = i;
            DraggedCamera = camera.VXId();
        }
        if (ImGui::IsItemDeactivated() && DraggedCameraPoint == i && DraggedCamera == camera.VXId())
        {
            glm::vec3 world(0.0f);
            glm::vec2 corrected = CameraPointStart;
            if (links.unproject && links.unproject(camera, CameraPointStart, world, corrected))
            {
                if (links.movePoint) links.movePoint(camera, manual, i, OkulCameraPoint{world, corrected});
            }
            else
                removeIndex = i;  // a point dragged off the stage goes
            DraggedCameraPoint = -1;
            DraggedCamera = 0;
            PointSetsDirty = true;
        }
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
        if (ImGui::BeginPopup("okul_manual_point_context"))
        {
            // The point the menu was opened on, wherever the list now has it; none when it went.
            if (ImGui::MenuItem("Delete") && MenuPointCamera == camera.VXId())
                for (size_t k = 0; k < points.size(); ++k)
                    if (points[k].position == MenuPointPosition && points[k].world == MenuPointWorld)
                    {
                        removeIndex = static_cast<int>(k);
                        break;
                    }
            if (ImGui::IsKeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
        ImGui::PopStyleVar(2);
        ImGui::PopID();
        if (DraggedCameraPoint == i && DraggedCamera == camera.VXId())
        {
            dl->AddLine(ImVec2(p.x - 2 * h, p.y), ImVec2(p.x + 2 * h, p.y), cameraColour, 2.0f);
            dl->AddLine(ImVec2(p.x, p.y - 2 * h), ImVec2(p.x, p.y + 2 * h), cameraColour, 2.0f);
        }
        else
        {
            dl->AddCircleFilled(Im(p), 4.0f, cameraColour);
            dl->AddCircle(Im(p), 4.0f, UiPalette.packed[2]);
            if (HoveredCameraPoint == i) dl->AddCircle(Im(p), 8.0f, UiPalette.packed[2]);
        }
    }
    if (removeIndex >= 0)
    {
        if (links.removePoint) links.removePoint(camera, manual, removeIndex);
        PointSetsDirty = true;
    }
    if (HoveredCameraPoint >= 0) return;
    // The tile's own actions: a click with manual points adds one where the camera sees the
    // scene; a right click offers the frame exports.
    ImGui::SetCursorScreenPos(Im(origin));
    ImGui::InvisibleButton("okul_camera_client_btn", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f)));
    // With custom pairs the hovered camera shows the projectors it covers.
    if (Expert && ImGui::IsItemHovered())
    {
        Highlighted.push_back(camera.VXId());
        if (links.projectors)
            for (uint32_t id : links.projectors(camera)) Highlighted.push_back(id);
    }
    if (ImGui::IsItemClicked(ImGuiMouseButton_Left) && manual && size.x > 0.0f && size.y > 0.0f)
    {
        const glm::vec2 n = (Gl(ImGui::GetIO().MousePos) - origin) / size;
        glm::vec3 world(0.0f);
        glm::vec2 corrected = n;
        if (links.unproject && links.unproject(camera, n, world, corrected) && links.addManualPoint)
        {
            links.addManualPoint(camera, OkulCameraPoint{world, n});
            PointSetsDirty = true;
        }
    }
    if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
        ImGui::OpenPopup("okul_component_frame_exporter_menu");
    if (ImGui::BeginPopup("okul_component_frame_exporter_menu"))
    {
        if (ImGui::MenuItem("Refresh frame") && links.refreshPreview) links.refreshPreview(camera);
        const std::shared_ptr<NodeTexture> shown = links.texture ? links.texture(camera, ViewType) : nullptr;
        if (ImGui::MenuItem("Export frame")) ExportPicture(shown);
        if (ImGui::MenuItem("Export frame + selected points")) ExportPictureWithPoints(shown, points);
        if (ImGui::IsKeyPressed(UiKey_Escape)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
}

// ---- settings panel ---------------------------------------------------------------------------------

void OkulController::DrawSettingsPanel()
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    const bool running = OkulSession() != nullptr;
    static const auto sources = LabelTexts(OkulImageSourceLabels);
    int source = std::clamp(ViewType, 0, static_cast<int>(sources.size()) - 1);
    if (ImGui::Combo("Okul source", &source, sources.data(), static_cast<int>(sources.size())))
    {
        ViewType = source;
        if (ViewType == 2 && links.selectSavedImage)
            for (ViewportActor* camera : OkulCameras(false))
            {
                const int index = links.savedImageIndex ? links.savedImageIndex(*camera) : 0;
                if (!links.selectSavedImage(*camera, index))
                {
                    LogMessage("Offline", LogLevel_Warning, "Offline image not available.");
                    links.selectSavedImage(*camera, 0);
                }
            }
    }
    if (ImGui::IsItemHovered()) DelayedTooltip("Okul view", "Sets preview type.", false);
    // Virtual mode is not kept by a project (it loads switched off): it is switched on here,
    // between runs.
    bool virtualMode = Virtual.Value();
    ImGui::BeginDisabled(running);
    if (ImGui::Checkbox("Virtual", &virtualMode))
    {
        Virtual.Store(virtualMode);
        Virtual.Commit();
    }
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        DelayedTooltip("Virtual", "Calibrates from renders of the stage instead of cameras and projectors.", false);
    ImGui::Checkbox("Custom projector camera pairs", &Expert);
    if (ImGui::IsItemHovered())
        DelayedTooltip("Custom projector camera pairs", "Enables custom projector camera pair selection.", false);

    if (ImGui::CollapsingHeader("Projectors", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const std::vector<ViewportActor*> projectors = OkulProjectors(false);
        if (projectors.empty()) ImGui::TextDisabled("No projectors in setup.");
        for (ViewportActor* a : projectors)
        {
            auto* p = static_cast<VProjector*>(a);
            // Names are the user's, drawn whole: a "##" in one is no label markup.
            bool on = p->Okul.Value();
            if (NameCheckbox(p->Name.Text(), static_cast<int>(p->VXId()), &on))
            {
                p->Okul.Store(on);
                p->Okul.Commit();
                PointSetsDirty = true;
            }
        }
    }
    if (ImGui::CollapsingHeader("Okul cameras", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const std::vector<ViewportActor*> cameras = OkulCameras(false);
        if (cameras.empty()) ImGui::TextDisabled("No Okul cameras in setup.");
        for (ViewportActor* c : cameras)
        {
            const int32_t device = links.deviceState ? links.deviceState(*c) : OkulDevice_None;
            const char* suffix = device == OkulDevice_Streaming3DCal ? " (3DCal mode!)"
                                 : device == OkulDevice_None         ? " (no device selected!)"
                                                                     : "";
            // The name and its warning whole, under the camera's id: a "##" in the name would
            // have hidden the rest of it and the warning with it.
            bool on = TakesPart(*c);
            if (NameCheckbox(std::string(c->Name.Text()) + suffix, static_cast<int>(c->VXId()), &on) &&
                links.commitTakesPart)
            {
                links.commitTakesPart(*c, on);
                PointSetsDirty = true;
            }
            if (!Expert) continue;
            ImGui::PushID(static_cast<int>(c->VXId()));
            ImGui::TextDisabled("Covered projectors:");
            const std::vector<uint32_t> covered = links.projectors ? links.projectors(*c) : std::vector<uint32_t>{};
            // Two columns under their headers: the projectors to choose from and the ones the
            // camera covers; below them the buttons that move the chosen one across.
            if (!ImGui::BeginTable("projectorsources", 2, ImGuiTableFlags_SizingStretchSame))
            {
                ImGui::PopID();
                continue;
            }
            ImGui::TableSetupColumn(" All##content");
            ImGui::TableSetupColumn(" Selected##content");
            ImGui::TableHeadersRow();
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (ImGui::BeginListBox("##allSources", ImVec2(-1.0f, 4.0f * ImGui::GetTextLineHeightWithSpacing())))
            {
                for (ViewportActor* p : OkulProjectors(true))
                {
                    if (NameSelectable(p->Name.Text(), static_cast<int>(p->VXId()), PairListSelection == p->VXId(),
                                       ImGuiSelectableFlags_AllowDoubleClick))
                    {
                        PairListSelection = p->VXId();
                        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) AddCameraProjector(*p, *c);
                    }
                }
                ImGui::EndListBox();
            }
            ImGui::TableNextColumn();
            if (ImGui::BeginListBox("##selectedSources", ImVec2(-1.0f, 4.0f * ImGui::GetTextLineHeightWithSpacing())))
            {
                for (uint32_t id : covered)
                {
                    ViewportActor* p = nullptr;
                    for (ViewportActor* candidate : OkulProjectors(false))
                        if (candidate->VXId() == id) p = candidate;
                    if (!p) continue;
                    if (NameSelectable(p->Name.Text(), static_cast<int>(id), PairListSelection == id,
                                       ImGuiSelectableFlags_AllowDoubleClick))
                    {
                        PairListSelection = id;
                        if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) RemoveCameraProjector(*p, *c);
                    }
                }
                ImGui::EndListBox();
            }
            ViewportActor* chosen = nullptr;
            for (ViewportActor* p : OkulProjectors(false))
                if (p->VXId() == PairListSelection) chosen = p;
            const float square = ImGui::GetFrameHeight();
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            if (ImGui::Button(">", ImVec2(square, square)) && chosen) AddCameraProjector(*chosen, *c);
            if (ImGui::IsItemHovered()) DelayedTooltip("Add", "Add the selected available source to the Object's sources.", false);
            ImGui::TableNextColumn();
            if (ImGui::Button("<", ImVec2(square, square)) && chosen) RemoveCameraProjector(*chosen, *c);
            if (ImGui::IsItemHovered()) DelayedTooltip("Remove", "Remove the selected source from the Object's sources.", false);
            ImGui::EndTable();
            ImGui::PopID();
        }
    }
    if (ImGui::CollapsingHeader("Image grabbing", ImGuiTreeNodeFlags_DefaultOpen))
    {
        int loop = ProjectorLoop.Value();
        if (ImGui::InputInt("Empty projector frames", &loop))
            ProjectorLoop.Store(std::clamp(loop, 0, 32767));
        if (ImGui::IsItemDeactivatedAfterEdit()) ProjectorLoop.Commit();
        if (ImGui::IsItemHovered())
            DelayedTooltip("Empty frames", "Number of empty frames before projector confirms its content is refreshed.", false);
        int cameraLoop = CameraLoop.Value();
        if (ImGui::InputInt("Empty camera frames", &cameraLoop)) CameraLoop.Store(std::clamp(cameraLoop, 0, 32767));
        if (ImGui::IsItemDeactivatedAfterEdit()) CameraLoop.Commit();
        if (ImGui::IsItemHovered())
            DelayedTooltip("Empty camera frames", "Number of empty frames before camera confirms its content is refreshed.", false);
        ImGui::BeginDisabled(running);
        if (ImGui::Button("Grab images", ImVec2(-1.0f, 0.0f)) && !running)
        {
            if (const std::function<void()>& release = GetOkulV2Links().releaseSystem) release();
            GrabState = OkulGrab_Requested;
        }
        ImGui::EndDisabled();
        if (ShowInExplorerButton(ImVec2(-FLT_MIN, 0.0f), IconAtlasTexture)) ShellOpenPathOrNotify(WorkingFolder());
    }
    if (ImGui::CollapsingHeader("Calibration", ImGuiTreeNodeFlags_DefaultOpen))
    {
        SeparatorWithText("Points");
        static const auto selections = LabelTexts(CalibrationPointModeLabels);
        int selection = std::clamp(SelectionType, 0, static_cast<int>(selections.size()) - 1);
        // The helper spheres show the chosen list: a choice redraws them.
        if (ImGui::Combo("Calibration points", &selection, selections.data(), static_cast<int>(selections.size())))
        {
            SelectionType = selection;
            PointSetsDirty = true;
        }
        if (ImGui::IsItemActive()) PointSetsDirty = true;
        if (ImGui::IsItemHovered()) DelayedTooltip("Calibration points", "Sets how calibration points are selected.", false);
        if (SelectionType == 0)
        {
            if (ImGui::InputInt("Spacing [px]", &Spacing)) Spacing = std::clamp(Spacing, kSmallestSpacing, 512);
            if (ImGui::Button("Regenerate virtual points", ImVec2(-1.0f, 0.0f))) RegenerateAutoPoints(Spacing);
        }
        else
        {
            // Manual points are picked on the scene: they may snap to the nearest vertex.
            DrawVertexSnapOption();
        }
        if (ImGui::Button("Reset all points", ImVec2(-1.0f, 0.0f)) && links.clearPoints)
        {
            ScopedUndoStep step("");
            for (ViewportActor* c : OkulCameras(true)) links.clearPoints(*c, SelectionType == 1);
            PointSetsDirty = true;
        }
        // In the warning colour: the camera's own points join the generated ones.
        ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(13));
        ImGui::Checkbox("Include Okul camera points", &IncludeOkulPts);
        ImGui::PopStyleColor();
        if (ImGui::IsItemHovered())
            DelayedTooltip("Include Okul camera points", "Includes manually selected camera points with those generated.", false);
        SeparatorWithText("Calibration");
        ImGui::Checkbox("Automated thresholds", &ThrAuto);
        // The settings' tooltips are told every frame, hovered or not, so that each one's wait
        // starts again when the pointer comes back to it.
        if (!ThrAuto)
        {
            if (ImGui::InputInt("White threshold##okul", &ThrWhite)) ThrWhite = std::clamp(ThrWhite, 0, 255);
            DelayedTooltip("White threshold",
                           "Minimum brightness difference required for valid pixels,\nbetween the graycode "
                           "pattern and its inverse images",
                           false);
            if (ImGui::InputInt("Black threshold##okul", &ThrBlack)) ThrBlack = std::clamp(ThrBlack, 0, 255);
            DelayedTooltip("Black threshold",
                           "Minimum brightness difference required for valid pixels,\nbetween the fully "
                           "illuminated (white) and the not\nilluminated images (black)",
                           false);
        }
        ImGui::Checkbox("Adjust calibration points##preferences", &DeltaFix);
        DelayedTooltip(nullptr, "Allow algorithm to adjusts calibration points (lowering reprojection error).", false);
        if (DeltaFix)
        {
            if (ImGui::InputInt("Fix delta [px]", &Delta)) Delta = std::clamp(Delta, 0, 512);
            DelayedTooltip("Fix delta", "Range for applying a fix [0, value).\nSet to <1 to skip.", false);
        }
        ImGui::Checkbox("Show advanced##okul", &Advanced);
        if (Advanced)
        {
            if (ImGui::InputInt("Kernel size##okul", &Kernel)) Kernel = std::clamp(Kernel, 2, kOkulLargestKernel);
            DelayedTooltip("Kernel size", "Number of neighbouring pixels to look\nat when looking for best result", false);
            if (ImGui::InputInt("Iterations##okul", &Iterations)) Iterations = std::clamp(Iterations, 1, 512);
            DelayedTooltip("Iterations", "Termination criteria for number of iterations", false);
            if (ImGui::InputFloat("Epsilon##okul", &Epsilon, 0.001f, 0.0f, "%.6f")) Epsilon = std::max(Epsilon, 0.00001f);
            DelayedTooltip("Epsilon", "Termination criteria for desided accuracy", false);
            ImGui::DragFloat2("Valid HFOV [deg]##projector3dcal", &Range.x, 1.0f, 0.0f, 0.0f, "%.3f");
            DelayedTooltip("Valid Field of View", "Desired FieldOfView range. If outside, transformation is skipped.",
                           false);
        }
        SeparatorWithText("Helpers");
        if (ImGui::Checkbox("Draw helper spheres", &HelperShow)) PointSetsDirty = true;
        if (HelperShow)
        {
            DrawHelperSphereRadiusSetting();
            ImGui::Checkbox("... with labels##okulmanuals", &HelperLabels);
        }
        ImGui::BeginDisabled(running);
        if (ImGui::Button("Calibrate", ImVec2(-1.0f, 2.0f * ImGui::GetFrameHeight())) && !running)
            StartCalibrationWorker(false);
        ImGui::EndDisabled();
    }
}

void OkulController::RegenerateAutoPoints(int spacing)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    const std::vector<ViewportActor*> cameras = OkulCameras(true);
    if (cameras.empty())
    {
        LogMessage("Okul", LogLevel_Warning, "No camera components in list.");
        return;
    }
    // The field's smallest spacing, as a run's start takes it: a project may hold any number,
    // and one pixel apart over a 4K camera is eight million points in one step.
    spacing = std::max(spacing, kSmallestSpacing);
    ScopedUndoStep step("");
    for (ViewportActor* camera : cameras)
    {
        std::vector<OkulCameraPoint> points;
        const glm::ivec2 r = camera->GetResolution();
        for (int i = 0; r.x > 0 && i < r.x / spacing; ++i)
            for (int j = 0; r.y > 0 && j < r.y / spacing; ++j)
            {
                const glm::vec2 n(float(i * spacing + spacing / 2) / float(r.x), float(j * spacing + spacing / 2) / float(r.y));
                if (n.x < 0.0f || n.x > 1.0f || n.y < 0.0f || n.y > 1.0f) continue;
                glm::vec3 world(0.0f);
                glm::vec2 corrected = n;
                if (links.unproject && links.unproject(*camera, n, world, corrected)) points.push_back({world, corrected});
            }
        if (links.setAutoPoints) links.setAutoPoints(*camera, points);
    }
    PointSetsDirty = true;
}

// ---- progress popups --------------------------------------------------------------------------------

void OkulController::DrawProgressPopups()
{
    // While the UI is locked, or its lock is being asked for, the lock's dialog is the only
    // modal: a popup opened now would take its place (both stand at the main window's level),
    // keep the password from being typed and offer its answers and "Abort" behind the lock. The
    // popups wait for the unlock; the run goes on meanwhile.
    if (IsUiLockShown()) return;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    auto place = [&] {
        ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
        ImGui::SetNextWindowSize(ImVec2(viewport->Size.x * 0.25f, 0.0f), ImGuiCond_Always);
    };
    const ImGuiWindowFlags flags = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove;
    auto abortButton = [&] {
        if (ImGui::Button("Abort", ImVec2(-1.0f, 24.0f * UiScale))) UserAbort = true;
    };
    // A modal that is open but no longer drawn still takes the mouse from every window: once its
    // state has passed, the popup is closed from inside its own Begin.
    auto closeIfOpen = [&](const char* name) {
        if (!ImGui::IsPopupOpen(name)) return;
        if (ImGui::BeginPopupModal(name, nullptr, flags))
        {
            ImGui::CloseCurrentPopup();
            ImGui::EndPopup();
        }
    };
    const int grab = GrabState.load();
    if (grab != OkulGrab_AskClear) closeIfOpen("Okul image grabber ...");
    if (grab != OkulGrab_Grabbing) closeIfOpen("Grabbing images ...");
    if (grab == OkulGrab_AskClear)
    {
        if (!ImGui::IsPopupOpen("Okul image grabber ...")) ImGui::OpenPopup("Okul image grabber ...");
        place();
        if (ImGui::BeginPopupModal("Okul image grabber ...", nullptr, flags))
        {
            ImGui::TextUnformatted("This will clear all previous calibration images\nin export directory. Continue?");
            if (ImGui::Button("Yes"))
            {
                GrabState = OkulGrab_Start;
                ImGui::CloseCurrentPopup();
            }
            ImGui::SameLine();
            if (ImGui::Button("No") || ImGui::IsKeyPressed(UiKey_Escape))
            {
                GrabState = OkulGrab_CleanUp;
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    else if (grab == OkulGrab_Grabbing)
    {
        if (!ImGui::IsPopupOpen("Grabbing images ...")) ImGui::OpenPopup("Grabbing images ...");
        place();
        if (ImGui::BeginPopupModal("Grabbing images ...", nullptr, flags))
        {
            ImGui::Text("Projector: %s", OkulProjectorStageLabel(ProjectorStage.load()));
            ImGui::ProgressBar(OkulProgressFraction(OkulBar_GrabbingProjector, ProjectorStage.load()));
            ImGui::Text("Camera: %s", OkulCameraStageLabel(CameraStage.load()));
            ImGui::ProgressBar(OkulProgressFraction(OkulBar_GrabbingCamera, CameraStage.load()));
            ImGui::Separator();
            const int total = ProgressTotal.load();
            ImGui::ProgressBar(total > 0 ? float(ProgressCurrent.load()) / float(total) : 0.0f);
            abortButton();
            ImGui::EndPopup();
        }
    }
    const int stage = CalibrationStage.load();
    if (stage != 0)
    {
        if (!ImGui::IsPopupOpen("Calibrating ...###okulcalibrate")) ImGui::OpenPopup("Calibrating ...###okulcalibrate");
        place();
        if (ImGui::BeginPopupModal("Calibrating ...###okulcalibrate", nullptr, flags))
        {
            ImGui::Text("Overall: %s", OkulCalibrationStageLabel(stage));
            ImGui::ProgressBar(OkulProgressFraction(OkulBar_CalibratingOverall, stage));
            ImGui::Separator();
            ImGui::Text("Projector: %s", OkulProjectorStageLabel(ProjectorStage.load()));
            ImGui::ProgressBar(OkulProgressFraction(OkulBar_CalibratingProjector, ProjectorStage.load()));
            const int camera = CameraStage.load();
            ImGui::Text("Camera: %s", OkulCameraStageLabel(camera));
            ImGui::ProgressBar(OkulProgressFraction(OkulBar_CalibratingCamera, camera));
            ImGui::Separator();
            const int total = ProgressTotal.load();
            ImGui::ProgressBar(total > 0 ? float(ProgressCurrent.load()) / float(total) : 0.0f);
            ImGui::BeginChild("calibLogger", ImVec2(-1.0f, 128.0f), false, ImGuiWindowFlags_NoScrollbar);
            ImGui::TextUnformatted(LogText().c_str());
            ImGui::EndChild();
            abortButton();
            ImGui::EndPopup();
        }
    }
    else
        closeIfOpen("Calibrating ...###okulcalibrate");
}
