#include "mapping/WarpPerspectiveBase.h"

#include "core/object/UndoController.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "mapping/WarpRenderPass.h"
#include "render/shaders/Smaa.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <limits>

bool CornerListProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    std::vector<glm::vec2> before = items;
    if (!VXCollectionProperty<glm::vec2>::DeserializeChange(json, usePrevious)) return false;
    if (items.size() == WarpPerspectiveBase::kCornerCount) return true;
    items = std::move(before);
    return false;
}

WarpPerspectiveBase::WarpPerspectiveBase(uint32_t id)
    : VXObject(id, VXType_NodeInnerObject),
      Engine(warping::MakeWarpPerspective()),
      Nodes(this, Prop_Nodes, RecordPropertyChange, QueueLiveEditCallback),
      Render(this, Prop_Render, false, RecordPropertyChange),
      RenderSize(this, Prop_RenderSize, 16, RecordPropertyChange),
      Smaa(this, Prop_Smaa, true, RecordPropertyChange)
{
    for (VXCallbackPropertyBase* p :
         std::initializer_list<VXCallbackPropertyBase*>{&Smaa, &Nodes, &Render, &RenderSize})
        AddProperty(p);
    SyncNodesFromEngine();
}

WarpPerspectiveBase::~WarpPerspectiveBase() { ReleaseGpuResources(); }

void WarpPerspectiveBase::SetEngineCorner(size_t k, glm::vec2 value)
{
    if (k < Engine->GetNumControlPoints()) Engine->SetControlPoint(k, value);
}

void WarpPerspectiveBase::SyncNodesFromEngine()
{
    Engine->DeselectControlPoint();
    Nodes.items = Engine->GetControlPoints();
    if (Render.Value() && Engine->GetNumControlPoints() > 0 && Engine->GetSelectedControlPoint() != 0)
        Engine->SelectControlPoint(0);
    Engine->ShowGrid = Render.Value();
}

void WarpPerspectiveBase::ReleaseGpuResources()
{
    if (Engine) Engine->ReleaseGpuResources();
    InputTexture.reset();
    IntermediateFbo.reset();
    OutputFbo.reset();
    mOutputTexture.reset();
    mOutputTextureFbo = nullptr;
}

NodeTextureRef WarpPerspectiveBase::GetOutputTexture()
{
    if (OutputFbo.get() != mOutputTextureFbo)
    {
        mOutputTextureFbo = OutputFbo.get();
        mOutputTexture = OutputFbo ? NodeTexture::OfFramebuffer(OutputFbo) : nullptr;
    }
    return mOutputTexture;
}

void WarpPerspectiveBase::EmitFramebufferSignal()
{
    for (const auto& slot : FramebufferSignal)
        if (slot) slot();
}

// ---- the frame --------------------------------------------------------------------------------

WarpFrame WarpPerspectiveBase::ProcessTexture(const NodeTextureRef& input, const std::array<bool, 4>& driven,
                                              const std::array<glm::ivec2, 4>& pixels, bool transparent)
{
    if (!input || input->GetWidth() < 1 || input->GetHeight() < 1) return WarpFrame::Unchanged;
    InputTexture = input;
    const int W = input->GetWidth(), H = input->GetHeight();
    if (Engine->GetContentSize() != glm::vec2(static_cast<float>(W), static_cast<float>(H)))
        Engine->SetSize(static_cast<float>(W), static_cast<float>(H));
    ApplyDrivenCorners(driven, pixels, glm::vec2(static_cast<float>(W), static_cast<float>(H)));
    // Anti-aliasing switched off gives back its pass and framebuffer at this frame, also when
    // the input is handed on undrawn.
    if (!Smaa.Value())
    {
        IntermediateFbo.reset();
        AntiAliasing.reset();
    }
    // The corners where they started and no anti-aliasing: the input is the result. Drawn over
    // opaque black it would lose its transparency, so that is left to a draw unless it has none.
    // With anti-aliasing on the result is the smoothed input, which only a draw gives.
    if (!Render.Value() && !Smaa.Value() && Engine->MapsOntoItself() && (transparent || input->KnownOpaque()))
        return WarpFrame::HandedOn;
    if (OutputFbo && (OutputFbo->GetWidth() != W || OutputFbo->GetHeight() != H)) OutputFbo.reset();
    if (!OutputFbo)
    {
        EnsureFbo(W, H, OutputFbo, 0);
        EmitFramebufferSignal();
    }
    if (!OutputFbo) return WarpFrame::Unchanged;
    if (Smaa.Value() && (!IntermediateFbo || IntermediateFbo->GetWidth() != W || IntermediateFbo->GetHeight() != H))
    {
        EnsureFbo(W, H, IntermediateFbo, 0);
        EmitFramebufferSignal();
    }
    const bool savedTransparent = Engine->Transparent;
    const GlFboRef& target = Smaa.Value() && IntermediateFbo ? IntermediateFbo : OutputFbo;
    {
        WarpRenderPass pass(*target, transparent);
        FrameBudgetPass budget(W, H, "Perspective warp %u", static_cast<unsigned>(VXId()));
        Engine->Transparent = transparent;
        Engine->DrawTextured(warping::WarpTexture::Of(*input), warping::WarpArea{0, 0, W, H},
                             GlRect{0.0f, 0.0f, Engine->GetContentSize().x, Engine->GetContentSize().y});
        Engine->Transparent = savedTransparent;
    }
    FinishWarpAntiAliasing(Smaa.Value(), AntiAliasing, IntermediateFbo, *OutputFbo);
    // Drawn over opaque black: every pixel's alpha is 1.
    if (!transparent) OutputFbo->MarkOpaque();
    ++RenderCount;
    return WarpFrame::Drawn;
}

void WarpPerspectiveBase::ApplyDrivenCorners(const std::array<bool, 4>& driven, const std::array<glm::ivec2, 4>& pixels,
                                             glm::vec2 size)
{
    // Driven corners move only the engine; "Nodes" keeps the hand-set corners.
    for (size_t s = 0; s < kCornerCount; ++s)
    {
        const size_t k = static_cast<size_t>(kInputCorner[s]);
        if (driven[s])
        {
            if (!CornerDriven[k]) SavedCorners[k] = Engine->GetControlPoint(k);
            const glm::vec2 target(static_cast<float>(pixels[s].x) / size.x, static_cast<float>(pixels[s].y) / size.y);
            if (k < Engine->GetNumControlPoints() && Engine->GetControlPoint(k) != target) SetEngineCorner(k, target);
            CornerDriven[k] = true;
        }
        else
        {
            if (CornerDriven[k]) SetEngineCorner(k, SavedCorners[k]);
            CornerDriven[k] = false;
        }
    }
}

// ---- settings panel -----------------------------------------------------------------------------

void WarpPerspectiveBase::DrawSetupPanel()
{
    if (!ImGui::CollapsingHeader("Setup", ImGuiTreeNodeFlags_DefaultOpen)) return;
    CheckboxProperty("Antialiasing", Smaa);
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Apply Anti-Aliasing.", false);
    if (CheckboxProperty("Render mesh##mwarp", Render)) OnPropertyChanged(Prop_Render);
    if (ImGui::IsItemHovered())
        DelayedTooltip(nullptr, "If checked, the mesh grid is going to be rendered onto the texture.", false);
    if (Render.Value())
    {
        // The same range as the mesh warp's field: below 1 no marker is seen.
        const bool changed = DragIntProperty("Helper size##mwarp", RenderSize, 1.0f, 1, 128);
        const bool ended = ImGui::IsItemDeactivatedAfterEdit();
        if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, "Adjusts the size of the rendered grid points.", false);
        // The marker batch is built at one radius: it is built again for each new size, so that
        // the output's markers follow the field. Released only when the edit ended, the node
        // (which draws again only on a change) kept showing them at the old size.
        if (changed) Engine->MarkerRadius = RenderSize.Value();
        if (changed || ended) Engine->ReleaseControlPointBatch();
    }
    ImGui::Separator();
    if (ImGui::Button("Reset", ImVec2(ImGui::GetContentRegionAvail().x, 0.0f))) ResetCorners();
}

void WarpPerspectiveBase::ResetCorners()
{
    ScopedUndoStep step("");
    // A corner driven by its pin stays at the pin's place; the unit square's corner is kept
    // for when the pin lets go.
    const std::vector<glm::vec2> before = Engine->GetControlPoints();
    Engine->Reset();
    Engine->DeselectControlPoint();
    Nodes.BeginBatch();
    for (size_t i = 0; i < kCornerCount && i < Engine->GetNumControlPoints(); ++i)
    {
        const glm::vec2 corner = Engine->GetControlPoint(i);
        Nodes.SetAt(i, corner);
        SavedCorners[i] = corner;
        if (CornerDriven[i] && i < before.size()) SetEngineCorner(i, before[i]);
    }
    Nodes.FlushChanges(PropFlag_Edit);
}

// ---- undo, redo and readers ---------------------------------------------------------------------

void WarpPerspectiveBase::OnPropertyChanged(int id)
{
    switch (id)
    {
    case Prop_Nodes:
        // A driven corner stays where its pin puts it: the frames that draw nothing new (the
        // node draws again only on a change of what it reads) would otherwise show and pick it
        // at the hand-set place. That place waits for the pin to let go.
        for (size_t i = 0; i < Nodes.items.size() && i < kCornerCount; ++i)
        {
            if (CornerDriven[i]) SavedCorners[i] = Nodes.items[i];
            else SetEngineCorner(i, Nodes.items[i]);
        }
        break;
    case Prop_Render:
        Engine->ShowGrid = Render.Value();
        Engine->Editing = Render.Value();
        break;
    case Prop_RenderSize:
        Engine->MarkerRadius = RenderSize.Value();
        Engine->ReleaseControlPointBatch();
        break;
    default: break;
    }
}

void WarpPerspectiveBase::WriteJson(JsonWriter& w)
{
    w.Key("SMAA");
    w.Bool(Smaa.Value());
    w.Key("Nodes");
    w.StartArray();
    // As floats, with the fewest digits that read back as the same float: cut from its exact
    // value as a double at the file's decimal places, a corner below 0.125 came back one float
    // lower at every save.
    for (const glm::vec2& p : Nodes.items)
    {
        w.Float(p.x);
        w.Float(p.y);
    }
    w.EndArray();
    w.Key("Render");
    w.Bool(Render.Value());
    w.Key("Render.Size");
    w.Int(RenderSize.Value());
}

void WarpPerspectiveBase::ReadJson(const JsonValue& object)
{
    if (!object.IsObject()) return;
    if (const JsonValue* v = FindJsonMember("SMAA", object)) Smaa.SetSilently(v->IsTrue());
    // Taken as committed values too, so that the next edit of either is recorded against what
    // was read.
    if (const JsonValue* v = FindJsonMember("Render", object)) Render.SetSilently(v->IsTrue());
    if (const JsonValue* v = FindJsonMember("Render.Size", object); v && v->IsInt())
        RenderSize.SetSilently(v->GetInt());
    SyncNodesFromEngine();
    // The engine shows a driven corner at its pin's place; "Nodes" keeps the hand-set one, so
    // that a record without a usable corner list leaves the place the corner goes back to.
    for (size_t i = 0; i < kCornerCount && i < Nodes.items.size(); ++i)
        if (CornerDriven[i]) Nodes.items[i] = SavedCorners[i];

    if (const JsonValue* nodes = FindJsonMember("Nodes", object); nodes && nodes->IsArray())
    {
        // Numbers a float holds only: a corner at infinity is no place, the engine refuses it,
        // and the list would then disagree with the picture and be saved as 1.
        std::array<float, 2 * kCornerCount> numbers{};
        bool valid = nodes->Size() == 2 * kCornerCount;
        for (rapidjson::SizeType i = 0; valid && i < nodes->Size(); ++i) valid = JsonNumberAsFloat((*nodes)[i], numbers[i]);
        if (!valid)
            LogMessage("Warp", LogLevel_Warning,
                       "The stored perspective corners are not four pairs of numbers; the corners are kept.");
        else
        {
            Nodes.items.clear();
            for (size_t i = 0; i + 1 < numbers.size(); i += 2) Nodes.items.emplace_back(numbers[i], numbers[i + 1]);
            OnPropertyChanged(Prop_Nodes);
        }
    }
    for (size_t i = 0; i < kCornerCount && i < Nodes.items.size(); ++i) SavedCorners[i] = Nodes.items[i];
    OnPropertyChanged(Prop_Render);
    OnPropertyChanged(Prop_RenderSize);
}
