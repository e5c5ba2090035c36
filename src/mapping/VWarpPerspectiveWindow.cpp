#include "mapping/VWarpPerspectiveWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "mapping/WarpPerspectiveBase.h"
#include "ui/KeyboardState.h"
#include "ui/windows/MappingEditorFrame.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

namespace
{
// Ctrl with an arrow key walks the corners of a perspective warp: Up and Down to the corner
// above or below, Left and Right round 0, 1, 3, 2.
int32_t NeighbourCorner(int32_t corner, ArrowKey key)
{
    static constexpr int32_t kVertical[4] = {3, 2, 1, 0};
    static constexpr int32_t kHorizontal[4] = {1, 3, 0, 2};
    if (corner < 0 || corner > 3) return -1;
    return key == ArrowKey::Up || key == ArrowKey::Down ? kVertical[corner] : kHorizontal[corner];
}
}  // namespace

VWarpPerspectiveWindow::VWarpPerspectiveWindow(WarpPerspectiveBase* warp)
    : VSetupWindow("Perspective warp setup"), Warp(warp)
{
    quickTipsButton = true;
}

VWarpPerspectiveWindow::~VWarpPerspectiveWindow()
{
    Selection.Clear();
    // At shut-down every object is released at once and the object goes by itself.
    if (Warp && IsObjectListed(Warp))
    {
        Warp->ReleaseGpuResources();
        RemoveObject(Warp);
    }
    Warp = nullptr;
}

void VWarpPerspectiveWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    WriteEditColour(writer);
    if (Warp) WriteEditorObject(writer, "Warping", *Warp);
    writer.EndObject();
}

void VWarpPerspectiveWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    if (const JsonValue* warping = FindEditorObject(value, "Warping"); warping && Warp) Warp->ReadJson(*warping);
}

bool VWarpPerspectiveWindow::IsOverlayRendered() { return Warp && Warp->Render.Value(); }

void VWarpPerspectiveWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    ScopedEditorPanel panel(*this);
    DrawEditColourUi();
    if (Warp) Warp->DrawSetupPanel();
}

// ---- edits ------------------------------------------------------------------------------------

void VWarpPerspectiveWindow::MoveCorner(int32_t k, glm::vec2 step)
{
    if (!Warp || k < 0 || static_cast<size_t>(k) >= Warp->Nodes.items.size()) return;
    const size_t i = static_cast<size_t>(k);
    Warp->Nodes.SetAt(i, Warp->Nodes.items[i] + step);
    // A driven corner stays where its pin puts it; what the hand has set is kept for when the
    // pin lets go, and is the value the corner list saves.
    if (i < Warp->CornerDriven.size() && Warp->CornerDriven[i])
        Warp->SavedCorners[i] = Warp->Nodes.items[i];
    else if (i < Warp->Engine->GetNumControlPoints())
        Warp->Engine->SetControlPoint(i, Warp->Nodes.items[i]);
    Warp->Nodes.NotifySecond();
}

void VWarpPerspectiveWindow::BeginCornerEdit()
{
    if (Warp && !Warp->Nodes.HasOpenBatch()) Warp->Nodes.BeginBatch();
}

void VWarpPerspectiveWindow::CommitCornerEdit()
{
    if (Warp) Warp->Nodes.FlushChanges(PropFlag_Edit);
}

void VWarpPerspectiveWindow::EndCornerEdits()
{
    EndCutShortEdit(mNudge, Warp && Warp->Nodes.HasOpenBatch(), [this] { CommitCornerEdit(); });
}

// ---- canvas -----------------------------------------------------------------------------------

bool VWarpPerspectiveWindow::CurrentImage(MappingImage& image) const
{
    if (!Warp || !Warp->InputTexture) return false;
    image = PlaceMappingImage(*this, CanvasOrigin, Warp->InputTexture->GetWidth(), Warp->InputTexture->GetHeight());
    return true;
}

glm::vec2 VWarpPerspectiveWindow::CornerOnScreen(int32_t k) const
{
    MappingImage image;
    if (!CurrentImage(image) || k < 0 || static_cast<size_t>(k) >= Warp->Engine->GetNumControlPoints()) return {};
    return image.ToScreen(Warp->Engine->GetControlPoint(static_cast<size_t>(k)));
}

void VWarpPerspectiveWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    (void)size;
    PrepareMappingCanvas(drawList);
    CanvasOrigin = origin;
    MappingImage image;
    if (!CurrentImage(image))
    {
        EndCornerEdits();
        DrawConnectMessage(drawList, origin, false);
        return;
    }
    if (Overridden) DrawOverriddenMessage(drawList, image, false);
    DrawMappingImage(drawList, image, MappingTextureId(Warp->InputTexture->GetId()));
    if (!DrivenByNode)
    {
        EndCornerEdits();
        DrawBypassMessage(drawList, image);
        return;
    }
    warping::Warp& engine = *Warp->Engine;
    const size_t corners = std::min<size_t>(WarpPerspectiveBase::kCornerCount, engine.GetNumControlPoints());

    // The quadrilateral as the warp draws it (driven corners where their pins put them).
    const ImU32 inverse = InverseEditColourU32(EditColour);
    for (size_t i = 0; i < corners; ++i)
    {
        const glm::vec2 a = image.ToScreen(engine.GetControlPoint(i));
        const glm::vec2 b = image.ToScreen(engine.GetControlPoint((i + 1) % corners));
        drawList->AddLine(ImVec2(a.x, a.y), ImVec2(b.x, b.y), inverse, 2.0f);
    }

    const float r = MappingHandleRadius();
    HandleLook look;
    look.filledRadius = 1.5f * r;
    look.outlineRadius = r;
    look.outlineThickness = 2.0f;
    look.ringRadius = 2.0f * r;
    look.ringThickness = 2.0f;
    bool dragging = false;
    for (size_t j = 0; j < corners; ++j)
    {
        const int32_t id = static_cast<int32_t>(j);
        ImGui::PushID(id);
        const glm::vec2 centre = image.ToScreen(engine.GetControlPoint(j));
        const HandleResponse h = SubmitMappingHandle(centre, r);
        if (h.activated)
        {
            Selection.Press(id, IsControlDown);
            engine.SelectControlPoint(static_cast<uint32_t>(j));
            BeginCornerEdit();
        }
        if (h.deactivated) CommitCornerEdit();
        dragging = dragging || h.active;
        const ImU32 colour = Warp->CornerDriven[j] ? OverriddenHandleU32() : EditColourU32(EditColour);
        DrawMappingHandle(drawList, centre, h, Selection.Contains(id), look, colour);
        ImGui::PopID();
    }

    glm::vec2 step(0.0f);
    const glm::vec2 delta = HandleDragDelta(dragging);
    if (delta != glm::vec2(0.0f) && image.DeltaToUnits(delta, step))
    {
        // A run of nudges that ended at the press took the batch with it; without one every
        // frame of the drag would be an undo step.
        BeginCornerEdit();
        for (int32_t k : Selection.ids) MoveCorner(k, step);
        Warp->Nodes.NotifySecond();
    }

    DrawArrowKeys();
}

void VWarpPerspectiveWindow::DrawArrowKeys()
{
    glm::vec2 nudge(0.0f);
    const bool hovered = ImGui::IsWindowHovered();
    switch (mNudge.Update(hovered, nudge))
    {
    case ArrowNudgeRun::Action::Step:
    {
        BeginCornerEdit();
        // One step is one texture pixel, whatever the zoom.
        const glm::vec2 texture(static_cast<float>(Warp->InputTexture->GetWidth()),
                                static_cast<float>(Warp->InputTexture->GetHeight()));
        if (nudge != glm::vec2(0.0f))
            for (int32_t k : Selection.ids) MoveCorner(k, nudge / texture);
        return;
    }
    case ArrowNudgeRun::Action::Commit: CommitCornerEdit(); return;
    case ArrowNudgeRun::Action::None: break;
    }

    // Keys meant for another window (a word jump in a text field) leave the corners alone.
    if (!hovered) return;
    warping::Warp& engine = *Warp->Engine;
    // Each arrow pressed this frame takes its own step, from the corner the one before it chose.
    for (const ArrowKey key : CtrlArrowsPressed())
    {
        const uint32_t selected = engine.GetSelectedControlPoint();
        if (selected == warping::Warp::kNoPoint) return;
        const int32_t next = NeighbourCorner(static_cast<int32_t>(selected), key);
        if (next < 0 || static_cast<size_t>(next) >= engine.GetNumControlPoints()) return;
        engine.SelectControlPoint(static_cast<uint32_t>(next));
        Selection.Clear();
        Selection.Add(next);
        arrowKeysUsedThisFrame = true;
    }
}

void VWarpPerspectiveWindow::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    MappingImage image;
    if (!CurrentImage(image)) return;
    Selection.Clear();
    const size_t corners = std::min<size_t>(WarpPerspectiveBase::kCornerCount, Warp->Engine->GetNumControlPoints());
    for (size_t k = 0; k < corners; ++k)
        if (InsideSelectRect(image.ToScreen(Warp->Engine->GetControlPoint(k)), start, end))
            Selection.Add(static_cast<int32_t>(k));
}

void VWarpPerspectiveWindow::ClearSelection()
{
    Selection.Clear();
    if (Warp) Warp->Engine->DeselectControlPoint();
}
