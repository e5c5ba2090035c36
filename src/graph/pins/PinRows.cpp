// Pin rows on a node canvas: connectors, labels, hover rows, watch boxes, row widths, the
// standard row of inputs and outputs, and the mouse handling that starts, ends and removes
// wires.
#include "graph/pins/PinRows.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/DragDropState.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/VNodeInputOutput.h"
#include "graph/wires/VConnection.h"
#include "ui/KeyboardState.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
constexpr int kPaletteText = 2;
constexpr int kPaletteWarning = 13;
constexpr int kPaletteAltHighlight = 14;
constexpr int kPaletteCanvas = 24;
constexpr int kPaletteWatchFill = 7;
constexpr int32_t kTimecodeType = 10;
constexpr int32_t kIntegerType = 2;

ImU32 Palette(int index, float alpha = 1.0f)
{
    if (index < 0 || index >= kPaletteSize) index = kPaletteText;
    if (alpha == 1.0f) return UiPalette.packed[index];  // packed from the same colours
    ImVec4 c = UiPalette.floats[index];
    c.w *= alpha;
    return ImGui::ColorConvertFloat4ToU32(c);
}

float LabelWidth(const std::string& text)
{
    return text.empty() ? 0.0f : ImGui::CalcTextSize(text.c_str()).x;
}

// An undo transaction for one user action, unless the caller already has one open.
class ActionTransaction
{
public:
    ActionTransaction() : undo(GetUndoController())
    {
        own = undo && !undo->InTransaction();
        if (own) undo->BeginTransaction("");
    }
    ~ActionTransaction()
    {
        if (own) undo->EndTransaction(true);
    }

private:
    UndoController* undo;
    bool own = false;
};

bool IsLifeline(const VNodeInputOutput* pin) { return pin && pin->DataTypeId() == PinDataType_Lifeline; }

// Pins that hold several wires: lifeline inputs and value outputs.
bool HoldsSeveralWires(const VNodeInputOutput* pin)
{
    return pin->isOutput ? !IsLifeline(pin) : IsLifeline(pin);
}

void MarkFailedDrop(VXDummyConnectionFarm& drag)
{
    for (WireDragEntry& e : drag.entries) e.target = nullptr;
    drag.done = true;
    drag.droppedOnPin = true;
    drag.carryingPickedUpWires = true;
}

// Widens a rectangle by the width of the node's type name (lifeline inputs while a wire drags).
float TypeNameWidth(VLayerNode* node) { return node ? LabelWidth(node->GetTypeName()) : 0.0f; }
}  // namespace

float PinRowScale() { return CurrentNodeCanvas().Scale() * UiScale; }

void VNodeInputOutput::PushUidIdScope() const
{
    const char* id = uid.Data();
    ImGui::PushID(id, id + strnlen(id, kUniqueIdLength));
}

float VNodeInputOutput::NameWidth()
{
    if (name.empty()) return 0.0f;
    const ImFont* font = ImGui::GetFont();
    const float size = ImGui::GetFontSize();
    if (font != measuredFont || size != measuredFontSize || name != measuredName)
    {
        measuredWidth = LabelWidth(name);
        measuredFont = font;
        measuredFontSize = size;
        measuredName = name;
    }
    return measuredWidth;
}

NodeCanvasWindow*& CurrentNodeCanvasWindow()
{
    static NodeCanvasWindow* window = nullptr;
    return window;
}

bool& NodeCanvasHoverTaken()
{
    static bool taken = false;
    return taken;
}

// ---- drawing helpers ----------------------------------------------------------------------------

int VNodeInputOutput::ConnectorShape() const
{
    switch (DataTypeId())
    {
    case PinDataType_Lifeline: return 1;
    case PinDataType_GroupName: return 4;
    case 5:
    case 12:
    case 14:
    case 82: return 2;
    default: return 0;
    }
}

void VNodeInputOutput::DrawConnector(ImDrawList* dl, const ImVec2& p, bool filled, int shape)
{
    if (flags & PinFlag_NoConnector) return;
    const float k = PinRowScale();
    const float r = kPinConnectorRadius * k;
    const ImU32 colour = Palette(displayType);
    const ImU32 background = Palette(kPaletteCanvas);
    switch (shape)
    {
    case 1:
        if (filled)
            dl->AddRectFilled(p - ImVec2(r, r), p + ImVec2(r, r), colour);
        else
        {
            dl->AddRectFilled(p - ImVec2(r, r), p + ImVec2(r, r), background);
            dl->AddRect(p - ImVec2(r, r), p + ImVec2(r, r), colour, 0.0f, ImDrawFlags_None, 2.0f * k);
        }
        break;
    case 2:
    {
        if (r < 2.0f) break;
        const float h = r * 0.5f;
        for (const ImVec2 d : {ImVec2(0, -h), ImVec2(-h, h), ImVec2(h, h)})
        {
            if (filled)
                dl->AddCircleFilled(p + d, h, colour);
            else
                dl->AddCircle(p + d, h, colour, 0, 1.0f * k);
        }
        break;
    }
    case 4:
    {
        const ImU32 text = Palette(kPaletteText);
        if (filled)
            dl->AddTriangleFilled(p + ImVec2(-r, -r), p + ImVec2(-r, r), p + ImVec2(r, 0), text);
        else
            dl->AddTriangleFilled(p + ImVec2(-r, -r), p + ImVec2(r, -r), p + ImVec2(0, r), text);
        break;
    }
    default:
        if (filled)
            dl->AddCircleFilled(p, r, colour);
        else
        {
            dl->AddCircleFilled(p, r, background);
            dl->AddCircle(p, r, colour, 0, 2.0f * k);
        }
        break;
    }
}

void VNodeInputOutput::DrawLabelText(ImDrawList* dl, const ImVec2& position)
{
    dl->AddText(position, Palette((flags & PinFlag_Warning) ? kPaletteWarning : kPaletteText), name.c_str());
}

void VNodeInputOutput::DrawRowHighlight(ImDrawList* dl, const ImVec2& minimum, const ImVec2& maximum)
{
    const float k = PinRowScale();
    const int index = IsAltDown ? kPaletteAltHighlight : displayType;
    if (IsAltDown || (IsControlDown && HoldsSeveralWires(this)))
        dl->AddRect(minimum, maximum, Palette(index), 0.0f, ImDrawFlags_None, 1.0f * k);
    dl->AddRectFilled(minimum, maximum, Palette(index, 0.25f));
    if (highlighted && !contextMenuOpen)
    {
        const std::string text = !tooltip.empty() ? tooltip : dataType ? dataType->name : std::string();
        DelayedTooltip(isOutput ? "Output" : "Input", text.c_str(), false);
    }
}

void VNodeInputOutput::DrawWatchText(ImDrawList* dl, const ImVec2& point, const char* format, ...)
{
    // Sized to the text: a list output's five lines of large numbers run to a few thousand
    // characters, and a fixed buffer showed only the first lines of them.
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(n > 0 ? static_cast<size_t>(n) : 0u, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    const float k = PinRowScale();
    const ImVec2 size = ImGui::CalcTextSize(text.c_str());
    const ImVec2 boxMin = point + ImVec2(24.0f * k, -8.0f * k);
    const ImVec2 boxMax = boxMin + ImVec2(size.x + 8.0f * k, size.y + 8.0f * k);
    dl->AddRectFilled(boxMin, boxMax, Palette(kPaletteWatchFill, 0.85f));
    dl->AddText(boxMin + ImVec2(4.0f * k, 4.0f * k), Palette(kPaletteText), text.c_str());
}

float VNodeInputOutput::GetRowWidth()
{
    const float s = CurrentNodeCanvas().Scale(), u = UiScale;
    float w = 2.0f * kPinConnectorRadius * u;
    if (!name.empty()) w += kPinLabelGap * u + (s > 0.0f ? NameWidth() / s : 0.0f);
    if (IsUnconnected() && !(flags & PinFlag_NoValue)) w += GetWidgetWidth() * u + kPinLabelGap * u;
    return w;
}

// ---- inputs ---------------------------------------------------------------------------------------

ImVec2 VNodeInput::DrawLabel(ImDrawList* dl, const ImVec2& point)
{
    if (name.empty()) return point;
    const float k = PinRowScale();
    const float r = kPinConnectorRadius * k;
    const ImVec2 label((flags & PinFlag_NoConnector) ? point.x : point.x + r + kPinLabelGap * k, point.y - 2.0f * r);
    DrawLabelText(dl, label);
    return ImVec2(label.x + NameWidth() + kPinLabelGap * k, label.y - r * 0.5f);
}

void VNodeInput::GetRowRect(const ImVec2& point, ImVec2& minimum, ImVec2& maximum)
{
    const float k = PinRowScale();
    const float r = kPinConnectorRadius * k;
    minimum = ImVec2(point.x - 2.0f * r, point.y - kPinRowHalfHeight * k);
    maximum = ImVec2(point.x + 2.0f * r, point.y + kPinRowHalfHeight * k);
    if (!name.empty()) maximum.x += kPinLabelGap * k + NameWidth();
}

void VNodeInput::DrawHover(ImDrawList* dl, const ImVec2& point)
{
    if (flags & PinFlag_NoConnector) return;
    ImVec2 a, b;
    GetRowRect(point, a, b);
    if (highlighted || ImGui::IsMouseHoveringRect(a, b, false)) DrawRowHighlight(dl, a, b);
}

void VNodeInput::DrawValueWidgetAt(ImDrawList* dl, const ImVec2& position, int drawFlags)
{
    if (flags & PinFlag_NoValue) return;
    const float s = CurrentNodeCanvas().Scale();
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, padding * s);
    DrawValueWidget(dl, position, drawFlags);
    ImGui::PopStyleVar();
}

void VNodeInput::DrawValueWidget(ImDrawList* drawList, const ImVec2& position, int drawFlags)
{
    (void)drawList, (void)position, (void)drawFlags;
}

void VNodeInput::Draw(ImDrawList* dl, const ImVec2& point, int drawFlags)
{
    if (CurrentNodeCanvas().zoomLevel < kPinRowMinimumZoom) return;
    const int32_t type = DataTypeId();
    if (type == PinDataType_Blank) return;
    if (type == PinDataType_Event)
    {
        // Only the button, a little above the row.
        DrawValueWidgetAt(dl, point - ImVec2(0.0f, 10.0f * PinRowScale()), drawFlags);
        return;
    }
    if (!(drawFlags & PinDraw_NoHoverRow)) DrawHover(dl, point);
    if (type == PinDataType_GroupName)
    {
        const auto* g = static_cast<const VXGroupSeparatorInput*>(this);
        DrawConnector(dl, point, g->collapsed, 4);
        DrawLabel(dl, point);
        return;
    }
    DrawConnector(dl, point, IsConnected(), ConnectorShape());
    const ImVec2 widget = DrawLabel(dl, point);
    if (type == PinDataType_Lifeline) return;
    if (!(flags & PinFlag_NoValue) && !IsConnected()) DrawValueWidgetAt(dl, widget, drawFlags);
}

// ---- outputs --------------------------------------------------------------------------------------

void VNodeOutput::DrawLabel(ImDrawList* dl, const ImVec2& point)
{
    if (name.empty()) return;
    const float k = PinRowScale();
    const float r = kPinConnectorRadius * k;
    DrawLabelText(dl, ImVec2(point.x - (r + kPinLabelGap * k) - NameWidth(), point.y - 2.0f * r));
}

void VNodeOutput::GetRowRect(const ImVec2& point, ImVec2& minimum, ImVec2& maximum)
{
    const float k = PinRowScale();
    const float r = kPinConnectorRadius * k;
    minimum = ImVec2(point.x - 2.0f * r, point.y - kPinRowHalfHeight * k);
    maximum = ImVec2(point.x + 2.0f * r, point.y + kPinRowHalfHeight * k);
    if (!name.empty()) minimum.x -= kPinLabelGap * k + NameWidth();
}

void VNodeOutput::DrawHover(ImDrawList* dl, const ImVec2& point)
{
    if (flags & PinFlag_NoConnector) return;
    ImVec2 a, b;
    GetRowRect(point, a, b);
    if (highlighted || ImGui::IsMouseHoveringRect(a, b, false)) DrawRowHighlight(dl, a, b);
}

void VNodeOutput::Draw(ImDrawList* dl, const ImVec2& point, int drawFlags)
{
    if (CurrentNodeCanvas().zoomLevel < kPinRowMinimumZoom) return;
    const int32_t type = DataTypeId();
    if (type == PinDataType_Blank) return;
    if (!(drawFlags & PinDraw_NoHoverRow)) DrawHover(dl, point);
    if (type == PinDataType_GroupName)
    {
        const auto* g = static_cast<const VXGroupSeparatorOutput*>(this);
        DrawConnector(dl, point, g->collapsed, 4);
        DrawLabel(dl, point);
        if (watch) DrawWatchText(dl, point, "%d members", static_cast<int>(g->members.size()));
        return;
    }
    DrawConnector(dl, point, IsConnected(), ConnectorShape());
    DrawLabel(dl, point);
    if (!watch) return;
    if (type == PinDataType_Lifeline)
        DrawWatchText(dl, point, "%s", updatedThisFrame ? "Active" : "Inactive");
    else
        DrawWatchText(dl, point, "%s", WatchText().c_str());
}

// ---- wire drags -----------------------------------------------------------------------------------

void StartWireDrag(NodeCanvasWindow& window, VNodeInputOutput* pin)
{
    auto drag = std::make_shared<VXDummyConnectionFarm>();
    WireDragEntry entry;
    entry.source = pin;
    drag->entries.push_back(entry);
    window.WireDrag() = std::move(drag);
}

void PickUpWires(NodeCanvasWindow& window, VNodeInputOutput* pin, bool all)
{
    std::vector<VConnection*> wires = window.WiresAtPin(pin);
    if (wires.empty()) return;
    // One wire: the first; erased down to it rather than resized, which never grows the list.
    if (!all) wires.erase(wires.begin() + 1, wires.end());
    auto drag = std::make_shared<VXDummyConnectionFarm>();
    for (VConnection* w : wires)
    {
        WireDragEntry entry;
        entry.source = w->pin0 == pin ? w->pin1 : w->pin0;
        drag->entries.push_back(entry);
    }
    drag->carryingPickedUpWires = true;
    window.WireDrag() = std::move(drag);
    ActionTransaction transaction;
    for (VConnection* w : wires) window.RemoveWire(w);
}

void DropWireOnRow(NodeCanvasWindow& window, VNodeInputOutput* pin)
{
    std::shared_ptr<VXDummyConnectionFarm> drag = window.WireDrag();
    if (!drag || drag->entries.empty()) return;
    for (WireDragEntry& e : drag->entries) e.target = pin;
    for (const WireDragEntry& e : drag->entries)
    {
        if (!e.source || !e.target || e.source->isOutput == e.target->isOutput || !e.source->ownerNode ||
            e.source->ownerNode == e.target->ownerNode)
        {
            MarkFailedDrop(*drag);
            return;
        }
    }
    VNodeInputOutput* from = drag->entries.front().source;
    const int32_t fromType = from->dataType ? from->DataTypeId() : -1;
    const int32_t toType = pin->dataType ? pin->DataTypeId() : -1;
    auto finishedWithTargets = [&] { drag->done = true; };
    if (pin->isOutput)
    {
        if (drag->windowFlag && !IsLifeline(pin)) return finishedWithTargets();
    }
    else if (drag->windowFlag && IsLifeline(pin))
        return finishedWithTargets();
    // A node whose pins wait for their type (a Sum added without a wire) is typed for the wire
    // by the window, which joins the new pin, whether the wire is let go on its placeholder or
    // dragged from it; a wire to the placeholder would leave the node untyped, with no output,
    // whatever the two types. Only its lone pin of that side is the placeholder: the other pins
    // of such a node (a message node's address) are wired as they are.
    if (IsTypingPlaceholder(*pin) || (drag->entries.size() == 1 && IsTypingPlaceholder(*from)))
    {
        window.CreateConnectionFromDrag(pin);
        MarkFailedDrop(*drag);
        return;
    }
    if (fromType == toType) return finishedWithTargets();
    // Pairs the node window wires itself: output type first, input type second.
    const int32_t outType = pin->isOutput ? toType : fromType;
    const int32_t inType = pin->isOutput ? fromType : toType;
    const bool direct = pin->isOutput ? (outType == 1 || outType == kIntegerType) && inType == kTimecodeType
                                      : (outType == 1 && inType == kTimecodeType) ||
                                            (outType == kTimecodeType && inType == 1) ||
                                            (outType == kIntegerType && inType == kTimecodeType);
    if (direct) return finishedWithTargets();
    window.CreateConnectionFromDrag(pin);
    MarkFailedDrop(*drag);
}

// ---- row handling ---------------------------------------------------------------------------------

namespace
{
// An object dragged from another window (a variable, an asset, a stage object) and held over a
// row belongs to the row: the row makes no button of its own this frame, and when the object is
// let go over it the row takes the drop, so the canvas behind makes nothing of it.
bool TakeObjectDropOnRow(NodeCanvasWindow& window, VNodeInputOutput* pin, const ImVec2& a, const ImVec2& b)
{
    if (!DragDropState().payload || !ImGui::IsMouseHoveringRect(a, b, false)) return false;
    if (ImGui::IsMouseReleased(0))
    {
        window.CreateConnectionFromDrag(pin);
        ClearDragPayload();
    }
    return true;
}
} // namespace

void VLayerNode::InteractInputRow(VNodeInput* pin, const ImVec2& point)
{
    NodeCanvasWindow* window = CurrentNodeCanvasWindow();
    if (!pin || (pin->flags & PinFlag_NoConnector) || !window) return;
    pin->highlighted = false;
    ImVec2 a, b;
    pin->GetRowRect(point, a, b);
    const bool dragging = window->WireDrag() != nullptr;
    if (IsLifeline(pin) && dragging) b.x += TypeNameWidth(this);
    if (dragging)
    {
        if (ImGui::IsMouseHoveringRect(a, b, false) && ImGui::IsMouseReleased(0)) DropWireOnRow(*window, pin);
        return;
    }
    if (TakeObjectDropOnRow(*window, pin, a, b)) return;
    ImGui::SetCursorScreenPos(a);
    const std::string id = "iobutton_in_" + pin->UidText();
    // Pressed on the click itself: the press starts a wire drag.
    const bool pressed = ImGui::InvisibleButton(id.c_str(), ImMax(b - a, ImVec2(1, 1)), ImGuiButtonFlags_PressedOnClick);
    if (IsAltDown && pin->IsConnected())
    {
        if (pressed)
        {
            ActionTransaction transaction;
            pin->RemoveConnections();
        }
    }
    else if (pressed)
    {
        if (IsLifeline(pin) && IsControlDown)
            PickUpWires(*window, pin, true);
        else if (pin->DataTypeId() == PinDataType_GroupName)
        {
            auto* g = static_cast<VXGroupSeparatorInput*>(pin);
            g->collapsed = !g->collapsed;
        }
        else
        {
            window->SetNodeSelected(this, false);
            if (!IsLifeline(pin) && pin->IsConnected())
                PickUpWires(*window, pin, false);
            else
                StartWireDrag(*window, pin);
        }
    }
    if (ImGui::IsItemHovered() && !NodeCanvasHoverTaken())
    {
        NodeCanvasHoverTaken() = true;
        pin->highlighted = true;
    }
    const int32_t type = pin->DataTypeId();
    if (ImGui::IsItemClicked(1) && type != PinDataType_Blank && type != PinDataType_GroupName && pin->IsConnected() &&
        this->window)
        ImGui::OpenPopup("io_input_watch_context_menu");
    PushUiSpacing(8.0f);
    if (ImGui::BeginPopup("io_input_watch_context_menu"))
    {
        ImGui::PushFont(UiFont(UiFont_Default));
        if (pin->IsConnected() && this->window && ImGui::MenuItem("Disconnect"))
        {
            ActionTransaction transaction;
            pin->RemoveConnections();
        }
        pin->contextMenuOpen = true;
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::PopFont();
        ImGui::EndPopup();
    }
    else
        pin->contextMenuOpen = false;
    PopUiSpacing();
}

bool VLayerNode::InteractOutputRow(VNodeOutput* pin, const ImVec2& point)
{
    NodeCanvasWindow* window = CurrentNodeCanvasWindow();
    if (!pin || (pin->flags & PinFlag_NoValue) || !window) return false;
    pin->highlighted = false;
    ImVec2 a, b;
    pin->GetRowRect(point, a, b);
    if (window->WireDrag())
    {
        if (ImGui::IsMouseHoveringRect(a, b, false) && ImGui::IsMouseReleased(0)) DropWireOnRow(*window, pin);
        return false;
    }
    if (TakeObjectDropOnRow(*window, pin, a, b)) return false;
    ImGui::SetCursorScreenPos(a);
    const std::string id = "iobutton_out_" + pin->UidText();
    // Pressed on the click itself: the press starts a wire drag.
    const bool pressed = ImGui::InvisibleButton(id.c_str(), ImMax(b - a, ImVec2(1, 1)), ImGuiButtonFlags_PressedOnClick);
    if (IsAltDown && pin->IsConnected())
    {
        if (pressed)
        {
            ActionTransaction transaction;
            pin->RemoveConnections();
        }
    }
    else if (pressed)
    {
        window->SetNodeSelected(this, false);
        if (IsLifeline(pin))
        {
            if (pin->IsConnected())
                PickUpWires(*window, pin, false);
            else
                StartWireDrag(*window, pin);
        }
        else if (pin->DataTypeId() == PinDataType_GroupName)
        {
            auto* g = static_cast<VXGroupSeparatorOutput*>(pin);
            g->collapsed = !g->collapsed;
        }
        else if (IsControlDown)
            PickUpWires(*window, pin, true);
        else
            StartWireDrag(*window, pin);
    }
    if (ImGui::IsItemHovered() && !NodeCanvasHoverTaken())
    {
        NodeCanvasHoverTaken() = true;
        pin->highlighted = true;
    }
    bool opened = false;
    const int32_t type = pin->DataTypeId();
    if (ImGui::IsItemClicked(1) && type != PinDataType_Blank && type != PinDataType_GroupName)
    {
        ImGui::OpenPopup("io_output_watch_context_menu");
        opened = true;
    }
    PushUiSpacing(8.0f);
    if (ImGui::BeginPopup("io_output_watch_context_menu"))
    {
        ImGui::PushFont(UiFont(UiFont_Default));
        if (ImGui::MenuItem("Watch", nullptr, pin->watch)) pin->watch = !pin->watch;
        pin->DrawContextMenuItems();
        if (pin->IsConnected() && this->window && ImGui::MenuItem("Disconnect"))
        {
            ActionTransaction transaction;
            pin->RemoveConnections();
        }
        pin->contextMenuOpen = true;
        if (ImGui::IsKeyPressed(UiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::PopFont();
        ImGui::EndPopup();
    }
    else
        pin->contextMenuOpen = false;
    PopUiSpacing();
    return opened;
}
