#include "texnodes/cv/CvCombineWindow.h"
#include "ui/NumericFields.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "texnodes/PolygonObjects.h"
#include "texnodes/cv/CvCombiner.h"
#include "ui/Buttons.h"
#include "ui/KeyboardState.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"
#include "ui/windows/VScrollableNodesWindow.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace
{

float Cross(glm::vec2 a, glm::vec2 b) { return a.x * b.y - a.y * b.x; }

// The mouse movement held to the closer of the two axes.
glm::vec2 ConstrainToAxis(glm::vec2 d)
{
    return std::fabs(Cross(glm::vec2(1.0f, 0.0f), d)) <= std::fabs(Cross(glm::vec2(0.0f, 1.0f), d))
               ? glm::vec2(d.x, 0.0f)
               : glm::vec2(0.0f, d.y);
}

constexpr int kArrowKeys[4] = {UiKey_Up, UiKey_Down, UiKey_Right, UiKey_Left};
}

VCVCombineWindow::VCVCombineWindow(CVCombiner* c) : VSetupWindow("Combine CV images"), combiner(c) {}

VCVCombineWindow::~VCVCombineWindow()
{
    if (combiner && IsObjectListed(combiner)) RemoveObject(combiner);
    combiner = nullptr;
}

void VCVCombineWindow::WriteJson(JsonWriter& w)
{
    w.StartObject();
    WriteEditColour(w);
    w.Key("Labels");
    w.Bool(labels);
    if (combiner)
    {
        w.Key("Base");
        w.StartObject();
        WriteObjectIdentity(*combiner, w);
        combiner->WriteJson(w);
        w.EndObject();
    }
    w.EndObject();
}

void VCVCombineWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    if (const JsonValue* l = FindJsonMember("Labels", value)) labels = l->IsBool() && l->GetBool();
    if (const JsonValue* base = FindJsonMember("Base", value); base && combiner)
    {
        const uint32_t ownerId = combiner->owner;
        combiner->ReadJson(*base);
        combiner->SetOwner(ownerId);
    }
}

void VCVCombineWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    ImGui::PushID(uniqueId);
    if (ImGui::CollapsingHeader("UI")) ColorEditFinite("Edit color", &EditColour.x, 3);
    if (ImGui::CollapsingHeader("Setup", ImGuiTreeNodeFlags_DefaultOpen) && combiner) combiner->DrawSettings();
    ImGui::PopID();
}

void VCVCombineWindow::SelectPolygonAt(glm::vec2 normalised, bool withCorners)
{
    lastClick = normalised;
    const int index = combiner->PolygonAt(normalised);
    if (index == combiner->selectedPolygon) return;
    if (withCorners)
        combiner->SelectPolygonWithCorners(index);
    else
    {
        combiner->selectedPolygon = index;
        combiner->selectedPoints.clear();
    }
}

void VCVCombineWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* dl)
{
    (void)size;
    if (!combiner) return;
    const float s = CanvasScale();
    const glm::vec2 displayed(static_cast<float>(static_cast<int>(static_cast<float>(resolution.x) * s)),
                              static_cast<float>(static_cast<int>(static_cast<float>(resolution.y) * s)));
    const glm::vec2 o = origin - view->pan;
    pictureOrigin = o;
    pictureSize = displayed;
    if (resolution.x < 1 || resolution.y < 1 || displayed.x < 1.0f || displayed.y < 1.0f)
    {
        dl->AddText(Im(o), PaletteColorU32(13), "Connect node and set resolution");
        return;
    }
    if (combiner->preview)
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(combiner->preview->GetId())), Im(o),
                     Im(o + displayed), ImVec2(0, 1), ImVec2(1, 0));
    dl->AddRect(Im(o), Im(o + displayed), PaletteColorU32(2), 0.0f, 0, 1.0f);

    for (size_t i = 0; i < combiner->polygons.size(); ++i)
    {
        if (static_cast<int>(i) == combiner->selectedPolygon) continue;
        std::vector<ImVec2> outline;
        for (const glm::vec2& p : combiner->polygons[i]->Nodes.items) outline.push_back(Im(PictureToScreen(p)));
        if (outline.size() >= 2)
            dl->AddPolyline(outline.data(), static_cast<int>(outline.size()), PaletteColorU32(5), ImDrawFlags_Closed, 1.0f);
    }

    const float r = 4.0f * UiScale;
    VPolygonCombiner* polygon = combiner->SelectedPolygon();
    if (!polygon) CloseNudge();
    // A held corner that went away (its quad undone or deselected) never reports its release.
    if (mPointerGesture && !ImGui::IsAnyItemActive()) mPointerGesture = false;
    if (polygon)
    {
        auto& nodes = polygon->Nodes;
        const ImU32 e = ImGui::ColorConvertFloat4ToU32(ImVec4(EditColour.x, EditColour.y, EditColour.z, 1.0f));
        const ImU32 k = ImGui::ColorConvertFloat4ToU32(
            ImVec4(1.0f - EditColour.x, 1.0f - EditColour.y, 1.0f - EditColour.z, 1.0f));
        std::vector<int32_t>& selected = combiner->selectedPoints;
        const size_t n = nodes.Size();
        for (size_t i = 0; i < n; ++i)
        {
            ImGui::PushID(static_cast<int>(i));
            const glm::vec2 c = PictureToScreen(nodes.At(i));
            ImGui::SetCursorScreenPos(Im(c - glm::vec2(r)));
            ImGui::InvisibleButton("warp_point", ImVec2(2.0f * r, 2.0f * r));
            const bool isSelected = std::find(selected.begin(), selected.end(), static_cast<int32_t>(i)) != selected.end();
            if (ImGui::IsItemActivated())
            {
                // The corners hold one change batch at a time: a nudge under way is its own
                // step first, and the keys wait while the mouse holds the corner.
                CloseNudge();
                mPointerGesture = true;
                nodes.BeginBatch();
                if (IsControlDown)
                {
                    if (isSelected)
                        selected.erase(std::find(selected.begin(), selected.end(), static_cast<int32_t>(i)));
                    else
                        selected.push_back(static_cast<int32_t>(i));
                }
                else if (!isSelected)
                    selected = {static_cast<int32_t>(i)};
            }
            if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
                DragSelectedPoints(*polygon, glm::vec2(ImGui::GetIO().MouseDelta.x, ImGui::GetIO().MouseDelta.y),
                                   displayed);
            if (ImGui::IsItemDeactivated())
            {
                nodes.FlushChanges();
                polygon->meshDirty = true;
                mPointerGesture = false;
            }
            const glm::vec2 drawn = PictureToScreen(nodes.At(i));
            const bool nowSelected =
                std::find(selected.begin(), selected.end(), static_cast<int32_t>(i)) != selected.end();
            if (ImGui::IsItemHovered() || ImGui::IsItemActive())
                dl->AddCircleFilled(Im(drawn), 1.5f * r, e);
            else if (nowSelected)
            {
                dl->AddCircleFilled(Im(drawn), 1.5f * r, e);
                dl->AddCircle(Im(drawn), 2.0f * r, e, 0, 2.0f);
            }
            else
                dl->AddCircle(Im(drawn), r, k, 0, 1.0f);
            const glm::vec2 previous = PictureToScreen(nodes.At(i == 0 ? n - 1 : i - 1));
            dl->AddLine(Im(previous), Im(drawn), e, 2.0f);
            if (labels)
            {
                char text[16];
                snprintf(text, sizeof text, "%02d", static_cast<int>(i + 1));
                const glm::vec2 at = drawn + glm::vec2(12.0f, 8.0f) * UiScale;
                const ImVec2 ts = ImGui::CalcTextSize(text);
                dl->AddRectFilled(ImVec2(at.x - ts.x * 0.25f, at.y - ts.y * 0.25f),
                                  ImVec2(at.x + ts.x * 1.25f, at.y + ts.y * 1.25f), PaletteColorU32(24));
                dl->AddText(Im(at), PaletteColorU32(2), text);
            }
            ImGui::PopID();
        }
        // The keys act on the window under the pointer; a nudge the pointer leaves is over, as
        // it would be if its key were let go.
        if (ImGui::IsWindowHovered())
            HandleKeys(*polygon, displayed);
        else
            CloseNudge();

        // The move handle: the whole quad with its gradient, one undo step.
        if (n > 0)
        {
            ImGui::PushID(static_cast<int>(n));
            const glm::vec2 handle = PictureToScreen(nodes.At(0)) - glm::vec2(8.0f * r);
            const glm::vec2 handleSize(20.0f * UiScale);
            ImGui::SetCursorScreenPos(Im(handle));
            ImGui::InvisibleButton("warp_point", Im(handleSize));
            if (ImGui::IsItemActivated())
            {
                CloseNudge();
                mPointerGesture = true;
                nodes.BeginBatch();
                combiner->SelectPolygonWithCorners(combiner->selectedPolygon);
                mMoveStarted = true;
            }
            if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
            {
                glm::vec2 d(ImGui::GetIO().MouseDelta.x, ImGui::GetIO().MouseDelta.y);
                if (d != glm::vec2(0.0f))
                {
                    if (IsShiftDown) d = ConstrainToAxis(d);
                    const glm::vec2 step = d / displayed;
                    for (size_t i = 0; i < nodes.Size(); ++i) nodes.SetAt(i, nodes.At(i) + step);
                    polygon->GradientStart.Store(polygon->GradientStart.Value() + step);
                    polygon->GradientEnd.Store(polygon->GradientEnd.Value() + step);
                }
            }
            if (ImGui::IsItemDeactivated() && mMoveStarted)
            {
                mMoveStarted = false;
                mPointerGesture = false;
                ScopedUndoStep step("");
                nodes.FlushChanges();
                polygon->GradientStart.Commit();
                polygon->GradientEnd.Commit();
                polygon->meshDirty = true;
            }
            const bool held = ImGui::IsItemActive();
            dl->AddRectFilled(Im(handle), Im(handle + handleSize), PaletteColorU32(0));
            DrawAtlasIcon(IconAtlasTexture, Im(handle), Im(handleSize), ImVec2(0, 0), 52, PaletteColorU32(held ? 3 : 2));
            ImGui::PopID();
        }
    }

    // The picture itself: a click picks the quad under it, a right click opens the reshapes.
    // The left button is not the picture's, so that a press there can begin a rubber band.
    ImGui::PushID("rootArea");
    ImGui::SetCursorScreenPos(Im(o));
    ImGui::InvisibleButton("area_full", Im(displayed), ImGuiButtonFlags_MouseButtonRight);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const glm::vec2 normalised = (glm::vec2(mouse.x, mouse.y) - o) / displayed;
    const bool pressedOnPicture = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("polygon_menu");
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(8.0f * UiScale, 8.0f * UiScale));
    if (ImGui::BeginPopup("polygon_menu"))
    {
        if (VPolygonCombiner* p = combiner->SelectedPolygon())
        {
            if (ImGui::MenuItem("Fit to full")) ApplyReshape(*p, Reshape::FitToFull);
            if (ImGui::MenuItem("Scale 2x")) ApplyReshape(*p, Reshape::Scale2x);
            if (ImGui::MenuItem("Scale 0.5x")) ApplyReshape(*p, Reshape::ScaleHalf);
            if (ImGui::MenuItem("Rotate 90")) ApplyReshape(*p, Reshape::Rotate90);
            if (ImGui::MenuItem("Rotate -90")) ApplyReshape(*p, Reshape::RotateMinus90);
        }
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
    ImGui::PopID();

    // A click anywhere else in the window also picks the quad under it (none outside every
    // quad); a corner or the move handle keeps its quad. The pick waits for the button to come
    // up: a press that became a rubber band keeps the quad whose corners the band chooses.
    if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsAnyItemActive())
    {
        // The picture no longer takes the press, which brought the editor to the front.
        ImGui::SetWindowFocus();
        mPickPending = true;
        mPickAt = normalised;
        mPickOnPicture = pressedOnPicture;
    }
    if (mPickPending && !ImGui::IsMouseDown(ImGuiMouseButton_Left))
    {
        mPickPending = false;
        // A release this window did not see (it was not drawn then) picks nothing later.
        const SelectionDrag& band = GetSelectionDrag();
        const bool banded = !ImGui::IsMouseReleased(ImGuiMouseButton_Left) ||
                            (band.owner == this && glm::distance(band.start, band.end) > kPickBandMinimum);
        if (!banded && mPickOnPicture)
        {
            combiner->selectedPoints.clear();
            SelectPolygonAt(mPickAt, true);
        }
        else if (!banded)
            SelectPolygonAt(mPickAt, false);
    }
}

void VCVCombineWindow::DragSelectedPoints(VPolygonCombiner& polygon, glm::vec2 d, glm::vec2 displayed)
{
    if (d == glm::vec2(0.0f) || displayed.x <= 0.0f || displayed.y <= 0.0f) return;
    if (IsShiftDown) d = ConstrainToAxis(d);
    const glm::vec2 step = d / displayed;
    for (int32_t k : combiner->selectedPoints)
    {
        if (k < 0 || static_cast<size_t>(k) >= polygon.Nodes.Size()) continue;
        const glm::vec2 candidate = polygon.Nodes.At(static_cast<size_t>(k)) + step;
        if (polygon.CanMoveCorner(static_cast<size_t>(k), candidate, kQuadConvexTolerance))
            polygon.Nodes.SetAt(static_cast<size_t>(k), candidate);
    }
}

void VCVCombineWindow::HandleKeys(VPolygonCombiner& polygon, glm::vec2 displayed)
{
    // A corner or the move handle held by the mouse owns the corners' batch.
    if (mPointerGesture) return;
    // Keys typed into a field (a corner's number in the side panel, the quad's name) are the
    // field's, also while the pointer rests over the picture: its text cursor moves, the corners
    // and their choice stay. A nudge under way ends there as its own step.
    if (ImGui::IsAnyItemActive() || ImGui::GetIO().WantTextInput)
    {
        CloseNudge();
        return;
    }
    auto& nodes = polygon.Nodes;
    bool arrowHeld = false;
    for (int key : kArrowKeys) arrowHeld = arrowHeld || ImGui::IsKeyDown(key);
    if (arrowHeld && (!IsShiftDown || IsControlDown))
    {
        // Another quad picked while the key is held: what was nudged so far is that quad's own
        // step, and the rest of the nudge opens a batch on this one.
        if (nudgeOpen && mNudgePolygon != &polygon) CloseNudge();
        if (!nudgeOpen)
        {
            nodes.BeginBatch();
            nudgeOpen = true;
            mNudgePolygon = &polygon;
        }
        ImVec2 n;
        if (GetArrowKeyNudge(n) && displayed.x > 0.0f && displayed.y > 0.0f)
            for (int32_t k : combiner->selectedPoints)
            {
                if (k < 0 || static_cast<size_t>(k) >= nodes.Size()) continue;
                const glm::vec2 candidate = nodes.At(static_cast<size_t>(k)) + glm::vec2(n.x, n.y) / displayed;
                if (polygon.CanMoveCorner(static_cast<size_t>(k), candidate, kQuadConvexTolerance))
                    nodes.SetAt(static_cast<size_t>(k), candidate);
            }
        return;
    }
    if (nudgeOpen)
    {
        CloseNudge();
        return;
    }
    if (combiner->selectedPoints.size() != 1 || nodes.Size() == 0) return;
    const int count = static_cast<int>(nodes.Size());
    int a = combiner->selectedPoints.front();
    if (ImGui::IsKeyPressed(UiKey_Up) || ImGui::IsKeyPressed(UiKey_Right))
        a = a + 1 >= count ? 0 : a + 1;
    else if (ImGui::IsKeyPressed(UiKey_Down) || ImGui::IsKeyPressed(UiKey_Left))
        a = a - 1 < 0 ? count - 1 : a - 1;
    combiner->selectedPoints = {a};
    arrowKeysUsedThisFrame = true;
}

void VCVCombineWindow::CloseNudge()
{
    if (!nudgeOpen) return;
    nudgeOpen = false;
    VPolygonCombiner* polygon = mNudgePolygon;
    mNudgePolygon = nullptr;
    if (!polygon || !combiner ||
        std::find(combiner->polygons.begin(), combiner->polygons.end(), polygon) == combiner->polygons.end())
        return;
    polygon->Nodes.FlushChanges();
    polygon->meshDirty = true;
}

void VCVCombineWindow::ApplyReshape(VPolygonCombiner& polygon, Reshape reshape)
{
    // The polygon's own reset, one undo step: a polygon read with more points than four keeps
    // none of them past the corners, so the whole picture is covered.
    if (reshape == Reshape::FitToFull)
    {
        polygon.ResetToUnitSquare();
        return;
    }
    auto& nodes = polygon.Nodes;
    if (nodes.Size() < 4) return;
    nodes.BeginBatch();
    switch (reshape)
    {
    case Reshape::FitToFull: break;
    case Reshape::Scale2x: polygon.ScaleAboutCentroid(2.0f); break;
    case Reshape::ScaleHalf: polygon.ScaleAboutCentroid(0.5f); break;
    case Reshape::Rotate90: {
        const glm::vec2 first = nodes.At(0);
        nodes.PushBack(first);
        nodes.Erase(0);
        break;
    }
    case Reshape::RotateMinus90: {
        const glm::vec2 last = nodes.At(nodes.Size() - 1);
        nodes.InsertAt(last, 0);
        polygon.PopBackNode();
        break;
    }
    }
    nodes.FlushChanges();
    polygon.meshDirty = true;
}

void VCVCombineWindow::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    if (combiner) combiner->selectedPoints.clear();
    SelectRectAdd(start, end);
}

void VCVCombineWindow::SelectRectAdd(const glm::vec2& start, const glm::vec2& end)
{
    VPolygonCombiner* polygon = combiner ? combiner->SelectedPolygon() : nullptr;
    if (!polygon) return;
    const glm::vec2 lo = glm::min(start, end), hi = glm::max(start, end);
    std::vector<int32_t>& selected = combiner->selectedPoints;
    for (size_t i = 0; i < polygon->Nodes.Size(); ++i)
    {
        const glm::vec2 p = PictureToScreen(polygon->Nodes.At(i));
        if (p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y) continue;
        if (std::find(selected.begin(), selected.end(), static_cast<int32_t>(i)) == selected.end())
            selected.push_back(static_cast<int32_t>(i));
    }
}
