// A node as a box on its node window's canvas: body, header, status frame and marks; the pin
// rows and header icons in a draw pass, and the same geometry again for the mouse.
#include "graph/nodes/NodeDrawing.h"
#include "graph/nodes/NodeTypeRecord.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/PinRows.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "graph/wires/VConnection.h"
#include "ui/DrawingHelpers.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/VecConversions.h"

#include <imgui_internal.h>

#include <algorithm>

namespace
{
// Layout of a node, in canvas units.
constexpr float kSidePadding = 12.0f;
constexpr float kTopPadding = 8.0f;
constexpr float kHeader = 14.0f;
constexpr float kRow = 24.0f;
constexpr float kIconStep = 18.0f;
constexpr float kIconSize = 16.0f;
constexpr float kRounding = 4.0f;
constexpr float kIconWidth = 22.0f;   // what one icon adds to the header
constexpr float kLifelineWidth = 16.0f;

constexpr int kPaletteText = 2;
constexpr int kPaletteSelection = 3;
constexpr int kPaletteBody = 9;
constexpr int kPaletteEvaluateLast = 10;
constexpr int kPaletteWarning = 13;
constexpr int kPaletteError = 14;
constexpr int kPaletteBypassed = 27;
constexpr int kPaletteNotes = 7;

constexpr uint32_t kWarningNodeFlags = NodeFlag_Development | NodeFlag_PerformanceHeavy | NodeFlag_Busy |
                                       NodeFlag_MutedBackup;

ImU32 Palette(int index, float alpha = 1.0f)
{
    if (index < 0 || index >= kPaletteSize) index = kPaletteText;
    if (alpha == 1.0f) return UiPalette.packed[index];  // packed from the same colours
    ImVec4 c = UiPalette.floats[index];
    c.w *= alpha;
    return ImGui::ColorConvertFloat4ToU32(c);
}

bool HiddenByCollapsedGroup(const VNodeInputOutput* pin)
{
    if (pin->DataTypeId() == PinDataType_GroupName) return false;
    if (pin->isOutput) return pin->outputGroup && pin->outputGroup->collapsed;
    return pin->group && pin->group->collapsed;
}

int RowIndexOfGroup(const VNodeInputOutput* pin)
{
    return pin->isOutput ? pin->outputGroup->rowIndex : pin->group->rowIndex;
}

// The places of the header icons, right to left: delete, preview, bypass.
struct IconPlaces
{
    ImVec2 del{0, 0}, preview{0, 0}, bypass{0, 0};
    bool hasDelete = false, hasPreview = false, hasBypass = false;
};

IconPlaces PlaceIcons(VLayerNode& node, ImVec2 outLifePoint, float k)
{
    IconPlaces places;
    ImVec2 p = outLifePoint;
    if (node.HasOutLife()) p.x -= kIconStep * k;
    auto next = [&](ImVec2& out) {
        out = p - ImVec2(12.0f * k, 8.0f * k);
        p.x -= kIconStep * k;
    };
    places.hasDelete = !(node.nodeFlags & NodeFlag_NoDelete);
    places.hasPreview = (node.nodeFlags & NodeFlag_PreviewIcon) != 0;
    places.hasBypass = (node.nodeFlags & NodeFlag_BypassIcon) != 0;
    if (places.hasDelete) next(places.del);
    if (places.hasPreview) next(places.preview);
    if (places.hasBypass) next(places.bypass);
    return places;
}

// The icon tint: lit or not, on a selected node or not.
ImU32 IconTint(bool lit, bool selected)
{
    if (selected) return Palette(lit ? 2 : 24);
    return Palette(lit ? 34 : 2);
}

void DrawDeleteGlyph(ImDrawList* dl, ImVec2 min, float size, ImU32 colour)
{
    const float m = size * 0.25f;
    dl->AddLine(min + ImVec2(m, m), min + ImVec2(size - m, size - m), colour, std::max(1.0f, size / 8.0f));
    dl->AddLine(min + ImVec2(size - m, m), min + ImVec2(m, size - m), colour, std::max(1.0f, size / 8.0f));
}

void DrawPreviewGlyph(ImDrawList* dl, ImVec2 min, float size, ImU32 colour)
{
    const float m = size * 0.2f;
    dl->AddRect(min + ImVec2(m, m * 1.5f), min + ImVec2(size - m, size - m * 1.5f), colour, 0.0f, ImDrawFlags_None,
                std::max(1.0f, size / 10.0f));
}

void DrawBypassGlyph(ImDrawList* dl, ImVec2 min, float size, ImU32 colour)
{
    const float m = size * 0.2f;
    const float t = std::max(1.0f, size / 10.0f);
    dl->AddLine(min + ImVec2(m, size * 0.5f), min + ImVec2(size - m, size * 0.5f), colour, t);
    dl->AddLine(min + ImVec2(size - 2.5f * m, size * 0.3f), min + ImVec2(size - m, size * 0.5f), colour, t);
    dl->AddLine(min + ImVec2(size - 2.5f * m, size * 0.7f), min + ImVec2(size - m, size * 0.5f), colour, t);
}

void DrawWarningGlyph(ImDrawList* dl, ImVec2 min, float size)
{
    const ImU32 c = Palette(kPaletteWarning);
    dl->AddTriangleFilled(min + ImVec2(size * 0.5f, 0.0f), min + ImVec2(size, size), min + ImVec2(0.0f, size), c);
    dl->AddLine(min + ImVec2(size * 0.5f, size * 0.3f), min + ImVec2(size * 0.5f, size * 0.7f), Palette(0),
                std::max(1.0f, size / 8.0f));
}

bool NeedsWarningIcon(VLayerNode& node)
{
    const bool deprecated = node.catalogueEntry && node.catalogueEntry->IsDeprecated();
    return node.statusBits != 0 || node.legacyBuild || node.closedLoop || deprecated ||
           (node.nodeFlags & kWarningNodeFlags) != 0;
}
}  // namespace

int NodeFramePalette(const VNode& node, float& thickness)
{
    thickness = 2.0f;
    if (node.statusBits) return (node.statusBits & NodeStatusWarningMask) ? kPaletteWarning : kPaletteError;
    if (node.IsSelectedOnCanvas()) return kPaletteSelection;
    thickness = 1.0f;
    return const_cast<VNode&>(node).GetDisplayType();
}

void VNode::ComputeScreenPosition()
{
    const glm::vec3 p = Position.Value();
    screenPosition = CurrentNodeCanvas().ToScreen(glm::vec2(p.x, p.y));
}

glm::vec2 VNode::ContentScreenOrigin() const
{
    const float k = PinRowScale();
    return screenPosition + glm::vec2(kSidePadding * k, (2.0f * kTopPadding + kHeader) * k);
}

void VNode::GrowBoxToScreenBottom(float bottom)
{
    const float s = CurrentNodeCanvas().Scale();
    if (s <= 0.0f) return;
    // The box's height on screen is (top padding + size.y) * scale, so a size.y of the
    // content's height leaves one top padding under the content.
    const float needed = (bottom - screenPosition.y) / s;
    const glm::vec3 size = Size.Value();
    if (needed > size.y) Size.SetSilently(glm::vec3(size.x, needed, size.z));
}

void VNode::DrawBody(ImDrawList* dl)
{
    const float k = PinRowScale(), s = CurrentNodeCanvas().Scale(), u = UiScale;
    const glm::vec3 size = Size.Value();
    const ImVec2 at = Im(screenPosition);
    const bool selected = IsSelectedOnCanvas();
    const ImVec2 boxMax = at + ImVec2((2.0f * kSidePadding * u + size.x) * s, (kTopPadding * u + size.y) * s);
    const float rounding = kRounding * k;

    dl->AddRectFilled(at, boxMax, Palette(kPaletteBody, selected ? 1.0f : 242.0f / 255.0f), rounding,
                      ImDrawFlags_RoundCornersBottom);

    const ImVec2 headerMax(boxMax.x, at.y + (2.0f * kTopPadding + kHeader) * k);
    int headerColour = Passthrough.Value() ? kPaletteBypassed : GetDisplayType();
    if (selected) headerColour = kPaletteSelection;
    // The header gradient image of the theme is not loaded on every system; a flat header in
    // the same colour marks the node just as well (and is what a hovered node shows).
    dl->AddRectFilled(at, headerMax, Palette(headerColour, hoveredMark || selected ? 1.0f : 0.85f));

    ImVec2 title = at + ImVec2(kSidePadding * k, kTopPadding * k);
    if (HasInLife()) title.x += kLifelineWidth * k;
    std::string titleText = GetTypeName();
    if (TypeId() == 75 || TypeId() == 77)
        if (auto* ln = dynamic_cast<VLayerNode*>(this)) titleText = ln->GetOperationLabel();
    dl->AddText(title, Palette(kPaletteText), titleText.c_str());

    float thickness = 1.0f;
    const ImU32 frame = Palette(NodeFramePalette(*this, thickness));

    if (!Notes.Value().empty() && ShowNotes.Value())
    {
        const ImVec2 textSize = ImGui::CalcTextSize(Notes.Value().c_str());
        const ImVec2 nMin(at.x, at.y - textSize.y - 12.0f * k);
        const ImVec2 nMax(at.x + textSize.x + 8.0f * k, at.y - 4.0f * k);
        dl->AddRectFilled(nMin, nMax, Palette(kPaletteNotes, 0.9f), rounding);
        dl->AddRect(nMin, nMax, frame, rounding);
        dl->AddText(nMin + ImVec2(4.0f * k, 4.0f * k), Palette(kPaletteText), Notes.Value().c_str());
    }

    if (nodeFlags & NodeFlag_RemoteMachine)
    {
        const ImVec2 iMin = at - ImVec2(0.0f, 20.0f * k);
        dl->AddRect(iMin, iMin + ImVec2(20.0f * k, 20.0f * k), Palette(kPaletteText), 2.0f * k);
        // The mark is no item: its tooltip is known by an id of the node's own.
        if (ImGui::IsMouseHoveringRect(iMin, iMin + ImVec2(20.0f * k, 20.0f * k)))
        {
            ImGui::PushID(static_cast<int>(VXId()));
            DelayedTooltipOver(ImGui::GetID("remoteMachineMark"), "Running on another machine");
            ImGui::PopID();
        }
    }

    dl->AddRect(at, boxMax, frame, rounding, ImDrawFlags_RoundCornersBottom, thickness * k);

    if (EvaluateLast.Value())
    {
        const ImVec2 grow(8.0f * k, 8.0f * k);
        dl->AddRect(at - grow, boxMax + grow, Palette(kPaletteEvaluateLast), rounding, ImDrawFlags_None, 1.0f * k);
    }

    if (selected)
    {
        char text[96];
        if (vramMB != 0.0f)
            std::snprintf(text, sizeof(text), "Update: %.3fms\nVRAM: %.3fMB", updateMs, vramMB);
        else
            std::snprintf(text, sizeof(text), "Update: %.3fms", updateMs);
        const ImVec2 textSize = ImGui::CalcTextSize(text);
        dl->AddText(ImVec2(at.x, at.y - textSize.y - 4.0f * k), Palette(kPaletteText), text);
    }
}

float VLayerNode::GetHeaderWidth()
{
    const float s = CurrentNodeCanvas().Scale(), u = UiScale;
    const std::string title = (TypeId() == 75 || TypeId() == 77) ? GetOperationLabel() : GetTypeName();
    float w = s > 0.0f ? ImGui::CalcTextSize(title.c_str()).x / s : 0.0f;
    if (InLife) w += kLifelineWidth * u;
    if (OutLife) w += kLifelineWidth * u;
    if (!(nodeFlags & NodeFlag_NoDelete)) w += kIconWidth * u;
    if (nodeFlags & NodeFlag_PreviewIcon) w += kIconWidth * u;
    if (nodeFlags & NodeFlag_BypassIcon) w += kIconWidth * u;
    return w;
}

void VLayerNode::Draw(ImDrawList* drawList)
{
    DrawBody(drawList);
    DrawPinsAndIcons(drawList, canvasDrawFlags);
}

namespace
{
// The row of every pin as the layout gives it (the wires' ends follow them); returns the rows
// shown on each side.
// A pin moved to another row moves the ends of its wires.
void SetRowIndex(VNodeInputOutput* pin, int32_t row)
{
    if (pin->rowIndex == row) return;
    pin->rowIndex = row;
    MarkWireGeometryChanged();
}

void AssignRowIndices(VLayerNode& node, int& inputRows, int& outputRows)
{
    outputRows = inputRows = 0;
    for (VNodeOutput* pin : node.outputs) SetRowIndex(pin, HiddenByCollapsedGroup(pin) ? RowIndexOfGroup(pin) : outputRows++);
    for (VNodeInput* pin : node.inputs) SetRowIndex(pin, HiddenByCollapsedGroup(pin) ? RowIndexOfGroup(pin) : inputRows++);
}
} // namespace

int PinCanvasRow(const VNodeInputOutput& pin)
{
    const VLayerNode* node = pin.ownerNode;
    if (!node) return -1;
    auto rowIn = [](const auto& pins, const VNodeInputOutput* wanted) {
        int row = 0;
        for (const auto* p : pins)
        {
            const bool hidden = HiddenByCollapsedGroup(p);
            if (p == wanted) return hidden ? -2 : row;
            if (!hidden) ++row;
        }
        return -1;
    };
    int row = pin.isOutput ? rowIn(node->outputs, &pin) : rowIn(node->inputs, &pin);
    if (row != -2) return row;
    // Hidden: the row of the group's own pin, which a collapse never hides.
    const VNodeInputOutput* group = pin.isOutput ? static_cast<const VNodeInputOutput*>(pin.outputGroup)
                                                 : static_cast<const VNodeInputOutput*>(pin.group);
    return pin.isOutput ? rowIn(node->outputs, group) : rowIn(node->inputs, group);
}

bool VNode::TakeWireGeometryChange()
{
    const glm::vec3 p = Position.Value();
    const glm::vec3 g(p.x, p.y, Size.Value().x);
    if (g == wireGeometry) return false;
    wireGeometry = g;
    return true;
}

void VLayerNode::DrawPinsAndIcons(ImDrawList* dl, int drawFlags)
{
    const float k = PinRowScale(), s = CurrentNodeCanvas().Scale(), u = UiScale;
    const ImVec2 at = Im(screenPosition);
    glm::vec3 size = Size.Value();
    const float rowsTop = (kTopPadding + kHeader + kRow) * k;

    // Below the readable zoom no row is drawn and the icons, the warning mark and the node's
    // own controls would be specks of a pixel or two: the box, title and wires carry the
    // picture, and the size found by the last layout stands unless the rows changed since.
    if (CurrentNodeCanvas().zoomLevel < kPinRowMinimumZoom)
    {
        int inputRows = 0, outputRows = 0;
        AssignRowIndices(*this, inputRows, outputRows);
        if (inputRows == laidOutInputRows && outputRows == laidOutOutputRows) return;
    }

    ImGui::PushID(static_cast<int>(VXId()));
    ImGui::SetCursorScreenPos(at + ImVec2(kSidePadding * k, kTopPadding * k));
    ImGui::BeginGroup();

    float widestOut = 0.0f, widestIn = 0.0f;
    int outputsDrawn = 0, inputsDrawn = 0;
    ImVec2 p(at.x + (kSidePadding * u + size.x) * s, at.y + rowsTop);
    for (VNodeOutput* pin : outputs)
    {
        if (HiddenByCollapsedGroup(pin))
        {
            SetRowIndex(pin, RowIndexOfGroup(pin));
            continue;
        }
        SetRowIndex(pin, outputsDrawn++);
        pin->Draw(dl, p, drawFlags);
        p.y += kRow * k;
        widestOut = std::max(widestOut, pin->GetRowWidth());
    }
    p = ImVec2(at.x + kSidePadding * k, at.y + rowsTop);
    for (VNodeInput* pin : inputs)
    {
        if (HiddenByCollapsedGroup(pin))
        {
            SetRowIndex(pin, RowIndexOfGroup(pin));
            continue;
        }
        SetRowIndex(pin, inputsDrawn++);
        pin->Draw(dl, p, drawFlags);
        p.y += kRow * k;
        widestIn = std::max(widestIn, pin->GetRowWidth());
    }
    laidOutInputRows = inputsDrawn;
    laidOutOutputRows = outputsDrawn;
    // Every output counts for the height, also those of a collapsed group.
    const int rows = std::max(inputsDrawn, static_cast<int>(outputs.size()));
    size.x = kSidePadding * u + std::max(widestIn + widestOut, GetHeaderWidth());

    ImGui::SetCursorScreenPos(at + ImVec2(kSidePadding * k, kTopPadding * k + (rows + 1) * kRow * k));
    rowBlockHeight = (rows + 1) * kRow * u;
    contentWidth = size.x * s;
    // The node's own controls lay out from below the pin rows, across the body's width.
    SetNodeBodyCursor(ImGui::GetCursorScreenPos());
    SetNodeBodyWidth(contentWidth);
    DrawNodeUi();

    if (NeedsWarningIcon(*this))
    {
        const ImVec2 w = ImGui::GetCursorScreenPos();
        const float side = kIconSize * k;
        DrawWarningGlyph(dl, w, side);
        ImGui::Dummy(ImVec2(side, side));
        if (ImGui::IsItemHovered()) DelayedTooltip("Warning", statusText.c_str(), false);
    }
    ImGui::Dummy(ImVec2(0.0f, 2.0f * k));
    ImGui::EndGroup();
    const float groupHeight = ImGui::GetItemRectSize().y;
    if (s > 0.0f) size.y = groupHeight / s;
    if (size != Size.Value())
    {
        Size.SetSilently(size);
        MarkWireGeometryChanged();
    }

    const ImVec2 inLife(at.x + kSidePadding * k, at.y + 2.0f * kTopPadding * k);
    const ImVec2 outLife(at.x + (kSidePadding * u + size.x) * s, inLife.y);
    if (InLife) static_cast<VNodeInput*>(InLife)->Draw(dl, inLife, drawFlags);
    if (OutLife) static_cast<VNodeOutput*>(OutLife)->Draw(dl, outLife, drawFlags);

    const IconPlaces icons = PlaceIcons(*this, outLife, k);
    const float side = kIconSize * k;
    const bool selected = IsSelectedOnCanvas();
    // The icons' buttons come in the mouse pass, after this one: each tooltip is known by its
    // button's id and shown while the mouse pass found the button hovered.
    if (icons.hasDelete)
    {
        DrawDeleteGlyph(dl, icons.del, side, Palette(deleteIconHovered ? kPaletteError : kPaletteText));
        if (deleteIconHovered) DelayedTooltipOver(ImGui::GetID("deleteIconEvent"), "Delete");
    }
    if (icons.hasPreview)
    {
        DrawPreviewGlyph(dl, icons.preview, side, IconTint(preview, selected));
        if (previewIconHovered) DelayedTooltipOver(ImGui::GetID("thumbnailIconEvent"), "Preview");
    }
    if (icons.hasBypass)
    {
        DrawBypassGlyph(dl, icons.bypass, side, IconTint(Passthrough.Value() || forcedBypass, selected));
        if (bypassIconHovered) DelayedTooltipOver(ImGui::GetID("passthroughIconEvent"), "Bypass");
    }
    ImGui::PopID();
}

void VLayerNode::InteractPinsAndIcons()
{
    const float k = PinRowScale(), s = CurrentNodeCanvas().Scale(), u = UiScale;
    const ImVec2 at = Im(screenPosition);
    const glm::vec3 size = Size.Value();
    const float rowsTop = (kTopPadding + kHeader + kRow) * k;
    const ImVec2 inLife(at.x + kSidePadding * k, at.y + 2.0f * kTopPadding * k);
    const ImVec2 outLife(at.x + (kSidePadding * u + size.x) * s, inLife.y);

    ImGui::PushID(static_cast<int>(VXId()));
    if (InLife)
    {
        InLife->PushUidIdScope();
        InteractInputRow(static_cast<VNodeInput*>(InLife), inLife);
        ImGui::PopID();
    }
    if (OutLife)
    {
        OutLife->PushUidIdScope();
        InteractOutputRow(static_cast<VNodeOutput*>(OutLife), outLife);
        ImGui::PopID();
    }
    // By index: a wire let go on a row may retype the node (a placeholder taking the wire's
    // type), which replaces its pin lists under the loop.
    ImVec2 p(at.x + kSidePadding * k, at.y + rowsTop);
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        VNodeInput* pin = inputs[i];
        if (HiddenByCollapsedGroup(pin)) continue;
        pin->PushUidIdScope();
        InteractInputRow(pin, p);
        ImGui::PopID();
        p.y += kRow * k;
    }
    p = ImVec2(at.x + (kSidePadding * u + size.x) * s, at.y + rowsTop);
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        VNodeOutput* pin = outputs[i];
        if (HiddenByCollapsedGroup(pin)) continue;
        pin->PushUidIdScope();
        InteractOutputRow(pin, p);
        ImGui::PopID();
        p.y += kRow * k;
    }

    // Below the readable zoom the icons are not drawn (a few pixels each); a click on the
    // header there is for the header, never a delete or bypass at a place that shows nothing.
    if (CurrentNodeCanvas().zoomLevel < kPinRowMinimumZoom)
    {
        deleteIconHovered = previewIconHovered = bypassIconHovered = false;
        ImGui::PopID();
        return;
    }
    const IconPlaces icons = PlaceIcons(*this, outLife, k);
    const ImVec2 side(kIconSize * k, kIconSize * k);
    auto iconButton = [&](const char* id, ImVec2 place, bool& hovered) {
        ImGui::SetCursorScreenPos(place);
        const bool pressed = ImGui::InvisibleButton(id, ImMax(side, ImVec2(1, 1)));
        hovered = false;
        if (ImGui::IsItemHovered() && !NodeCanvasHoverTaken())
        {
            hovered = true;
            NodeCanvasHoverTaken() = true;
        }
        return pressed;
    };
    if (icons.hasDelete && iconButton("deleteIconEvent", icons.del, deleteIconHovered)) deleteRequested = true;
    if (icons.hasPreview && iconButton("thumbnailIconEvent", icons.preview, previewIconHovered)) preview = !preview;
    if (icons.hasBypass && iconButton("passthroughIconEvent", icons.bypass, bypassIconHovered))
        Passthrough.Set(!Passthrough.Value());
    ImGui::PopID();
}

bool VLayerNode::NodeButton(const char* label)
{
    const float k = PinRowScale();
    const bool pressed = ImGui::Button(label, ImVec2(contentWidth, kRow * k));
    // The tooltip repeats what the button shows: the text before its "##" id part.
    const std::string shown(label, ImGui::FindRenderedTextEnd(label));
    if (ImGui::IsItemHovered()) DelayedTooltip(nullptr, shown.c_str(), false);
    return pressed;
}
