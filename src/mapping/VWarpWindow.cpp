#include "mapping/VWarpWindow.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "mapping/WarpBase.h"
#include "ui/KeyboardState.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <set>

namespace
{
constexpr int kMinLevel = 1;
constexpr int kMaxLevel = 6;
const char* const kModeLabels[] = {"Catmul-Rom", "Linear", "Bezier"};

// One undo step around an edit of the window; nested edits join the open one.
class EditStep
{
public:
    EditStep()
    {
        UndoController* undo = GetUndoController();
        if (undo && !undo->InTransaction())
        {
            undo->BeginTransaction("");
            mUndo = undo;
        }
    }
    ~EditStep()
    {
        if (mUndo) mUndo->EndTransaction(true);
    }
    EditStep(const EditStep&) = delete;
    EditStep& operator=(const EditStep&) = delete;

private:
    UndoController* mUndo = nullptr;
};

}  // namespace

VWarpWindow::VWarpWindow(WarpBase* warp) : VSetupWindow("Mesh warp setup"), Warp(warp) {}

VWarpWindow::~VWarpWindow()
{
    mSelected.clear();
    // At shut-down every object is released at once and the object goes by itself.
    if (Warp && IsObjectListed(Warp))
    {
        Warp->ReleaseGpuResources();
        RemoveObject(Warp);
    }
    Warp = nullptr;
}

void VWarpWindow::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    WriteEditColour(writer);
    if (Warp)
    {
        writer.Key("Warping");
        writer.StartObject();
        WriteObjectIdentity(*Warp, writer);
        Warp->WriteJson(writer);
        writer.EndObject();
    }
    writer.EndObject();
}

void VWarpWindow::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadEditColour(value);
    if (const JsonValue* warping = FindJsonMember("Warping", value); warping && Warp) Warp->ReadJson(*warping);
}

// ---- canvas -----------------------------------------------------------------------------------

void VWarpWindow::DrawCanvas(const glm::vec2& origin, const glm::vec2& size, ImDrawList* drawList)
{
    if (!Warp) return;
    NodeTextureRef picture = Warp->GetOutputTexture();
    const float aspect = picture && picture->GetHeight() > 0
                             ? static_cast<float>(picture->GetWidth()) / static_cast<float>(picture->GetHeight())
                             : 16.0f / 9.0f;
    const float zoom = CanvasScale();
    glm::vec2 box(size.x * 0.8f * zoom, size.x * 0.8f * zoom / aspect);
    mPictureSize = box;
    mPictureOrigin = origin + (size - box) * 0.5f - view->pan;
    const ImVec2 a(mPictureOrigin.x, mPictureOrigin.y), b(mPictureOrigin.x + box.x, mPictureOrigin.y + box.y);
    if (picture)
        drawList->AddImage(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(picture->GetId())), a, b,
                           ImVec2(0, 1), ImVec2(1, 0));
    drawList->AddRect(a, b, PaletteColorU32(2));

    // The points as the engine holds them (after Offset and Scale).
    const std::set<size_t>& selected = mSelected;
    const float radius = 3.0f * UiScale + 2.0f;
    const ImU32 colour = ImGui::ColorConvertFloat4ToU32(ImVec4(EditColour.x, EditColour.y, EditColour.z, 1.0f));
    const ImU32 highlight = PaletteColorU32(3);
    const size_t count = std::min(Warp->Points().size(), Warp->Engine->GetNumControlPoints());
    auto toScreen = [&](glm::vec2 p) { return mPictureOrigin + p * mPictureSize; };
    for (size_t i = 0; i < count; ++i)
    {
        const glm::vec2 s = toScreen(Warp->Engine->GetControlPoint(i));
        drawList->AddCircleFilled(ImVec2(s.x, s.y), radius, selected.count(i) ? highlight : colour);
        for (int k = 0; k < 4; ++k)
        {
            if (!Warp->HasHandle(i, k)) continue;
            const glm::vec2 h = toScreen(Warp->Engine->GetHandle(i, k));
            drawList->AddLine(ImVec2(s.x, s.y), ImVec2(h.x, h.y), colour);
            drawList->AddCircle(ImVec2(h.x, h.y), radius * 0.75f, colour);
        }
    }

    // Dragging a point; the release ends the edit as one undo step.
    if (!ImGui::IsWindowHovered() && mDragPoint < 0) return;
    const glm::vec2 mouse(ImGui::GetIO().MousePos.x, ImGui::GetIO().MousePos.y);
    const glm::vec2 scale = Warp->Scale.Value(), offset = Warp->Offset.Value();
    auto toPoint = [&](glm::vec2 screen) {
        glm::vec2 n = (screen - mPictureOrigin) / glm::max(mPictureSize, glm::vec2(1.0f));
        return (n - offset) / glm::max(scale, glm::vec2(1e-6f));
    };
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left))
    {
        float best = radius * 2.0f;
        mDragPoint = -1;
        for (size_t i = 0; i < count; ++i)
        {
            const float d = glm::distance(toScreen(Warp->Engine->GetControlPoint(i)), mouse);
            if (d <= best)
            {
                best = d;
                mDragPoint = static_cast<int32_t>(i);
            }
        }
        if (mDragPoint >= 0)
        {
            mDragStart = Warp->Points()[static_cast<size_t>(mDragPoint)]->Position.Value();
            std::set<size_t>& sel = mSelected;
            if (!IsControlDown) sel.clear();
            sel.insert(static_cast<size_t>(mDragPoint));
            Warp->Engine->SelectControlPoint(static_cast<uint32_t>(mDragPoint));
        }
    }
    if (mDragPoint >= 0 && static_cast<size_t>(mDragPoint) < Warp->Points().size())
    {
        AdvancedWarpNode* point = Warp->Points()[static_cast<size_t>(mDragPoint)];
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left))
        {
            // Live while dragging; the engine follows without a record.
            point->Position.Store(toPoint(mouse));
            Warp->PushNodes();
        }
        else
        {
            const glm::vec2 end = point->Position.Value();
            point->Position.Store(mDragStart);
            MovePoint(static_cast<size_t>(mDragPoint), end);
            mDragPoint = -1;
        }
    }

    // Arrow keys nudge the selected points by one screen pixel (ten with Shift).
    glm::vec2 nudge(0.0f);
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_LeftArrow))) nudge.x -= 1.0f;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_RightArrow))) nudge.x += 1.0f;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_UpArrow))) nudge.y -= 1.0f;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_DownArrow))) nudge.y += 1.0f;
    if (nudge != glm::vec2(0.0f) && !IsControlDown)
    {
        if (IsShiftDown) nudge *= 10.0f;
        const glm::vec2 step = nudge / glm::max(mPictureSize, glm::vec2(1.0f)) / glm::max(scale, glm::vec2(1e-6f));
        EditStep edit;
        for (size_t i : mSelected)
            if (i < Warp->Points().size()) MovePoint(i, Warp->Points()[i]->Position.Value() + step);
    }
}

void VWarpWindow::SelectRect(const glm::vec2& start, const glm::vec2& end)
{
    mSelected.clear();
    SelectRectAdd(start, end);
}

void VWarpWindow::SelectRectAdd(const glm::vec2& start, const glm::vec2& end)
{
    if (!Warp) return;
    const glm::vec2 lo = glm::min(start, end), hi = glm::max(start, end);
    const size_t count = std::min(Warp->Points().size(), Warp->Engine->GetNumControlPoints());
    for (size_t i = 0; i < count; ++i)
    {
        const glm::vec2 s = mPictureOrigin + Warp->Engine->GetControlPoint(i) * mPictureSize;
        if (s.x >= lo.x && s.x <= hi.x && s.y >= lo.y && s.y <= hi.y) mSelected.insert(i);
    }
}

void VWarpWindow::ClearSelection()
{
    mSelected.clear();
    if (Warp) Warp->Engine->DeselectControlPoint();
}

// ---- edits ------------------------------------------------------------------------------------

void VWarpWindow::CommitSplits(int32_t widthLevel, int32_t heightLevel)
{
    if (!Warp) return;
    widthLevel = std::clamp(widthLevel, kMinLevel, kMaxLevel);
    heightLevel = std::clamp(heightLevel, kMinLevel, kMaxLevel);
    const int32_t w0 = Warp->SplitsW.Value(), h0 = Warp->SplitsH.Value();
    if (widthLevel == w0 && heightLevel == h0) return;
    EditStep edit;
    // One axis per resampling step: the width first, then the height.
    if (widthLevel != w0)
    {
        Warp->SplitsW.Set(widthLevel, PropFlag_Edit);
        Warp->ResampleGrid(w0, h0);
    }
    if (heightLevel != h0)
    {
        Warp->SplitsH.Set(heightLevel, PropFlag_Edit);
        Warp->ResampleGrid(Warp->SplitsW.Value(), h0);
    }
    mSelected.clear();
}

void VWarpWindow::MovePoint(size_t index, glm::vec2 position)
{
    if (!Warp || index >= Warp->Points().size()) return;
    EditStep edit;
    AdvancedWarpNode* point = Warp->Points()[index];
    const glm::vec2 delta = position - point->Position.Value();
    point->Position.Set(position, PropFlag_Edit);
    // The handles travel with their point.
    for (int k = 0; k < 4; ++k)
        if (point->Handle(k).Value() != glm::vec2(0.0f)) point->Handle(k).Set(point->Handle(k).Value() + delta, PropFlag_Edit);
    Warp->PushNodes();
}

void VWarpWindow::ResetBezierHelpers()
{
    if (!Warp) return;
    EditStep edit;
    for (size_t i = 0; i < Warp->Points().size(); ++i) Warp->InitHandles(Warp->Points(), i, false);
    Warp->PushNodes();
}

void VWarpWindow::ResetGrid(bool resetTransform)
{
    if (!Warp) return;
    EditStep edit;
    Warp->ResetGrid(resetTransform);
    mSelected.clear();
}

// ---- settings panel ---------------------------------------------------------------------------

void VWarpWindow::DrawSidePanel(unsigned options)
{
    (void)options;
    if (!Warp) return;
    WarpBase& w = *Warp;
    CheckboxProperty("Antialiasing", w.Smaa);

    int width = w.SplitsW.Value(), height = w.SplitsH.Value();
    const int lo = kMinLevel, hi = kMaxLevel;
    if (InputIntStepper("Width splits##mwarp", &width, &lo, &hi)) CommitSplits(width, w.SplitsH.Value());
    if (InputIntStepper("Height splits##mwarp", &height, &lo, &hi)) CommitSplits(w.SplitsW.Value(), height);

    if (DragVec2Property("Offset", w.Offset, 0.01f)) w.PushNodes();
    if (DragVec2Property("Scale", w.Scale, 0.01f)) w.PushNodes();
    const bool identity = w.Offset.Value() == glm::vec2(0.0f) && w.Scale.Value() == glm::vec2(1.0f);
    CheckboxProperty("Draw background", w.Background, !identity);

    int mode = std::clamp(w.Mode.Value(), 0, 2);
    if (ImGui::Combo("Mode##wmode", &mode, kModeLabels, 3))
    {
        EditStep edit;
        w.Mode.Set(mode, PropFlag_Edit);
        w.InitHandlesIfUnset();
        w.Engine->SetMode(mode);
        w.Engine->SetDirty();
    }
    if (w.Mode.Value() == 2 && ImGui::Button("Reset Bezier helpers")) ResetBezierHelpers();

    if (CheckboxProperty("Render mesh##mwarp", w.Render)) w.OnPropertyChanged(WarpBase::Prop_Render);
    if (DragIntProperty("Helper size##mwarp", w.RenderSize, 1.0f, 1, 128)) w.OnPropertyChanged(WarpBase::Prop_RenderSize);
    if (DragIntProperty("Details downsample", w.Downscale, 1.0f, 1, 128)) w.OnPropertyChanged(WarpBase::Prop_Downscale);

    if (!identity && ImGui::Button("Reset grid")) ResetGrid(false);
    if (ImGui::Button(identity ? "Reset" : "Reset everything")) ResetGrid(true);
}
