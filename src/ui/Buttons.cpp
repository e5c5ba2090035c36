// Buttons and small widgets.
#include "ui/Buttons.h"

#include "core/util/ObjectHousekeeping.h"

#include "ui/Tooltips.h"
#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"
#include "ui/dock/DockLayer.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

// Gives the two opposite uv corners of an icon. Indices below 102 use the common cell size; from
// 102 up the right edge lies 0.1 beyond the left one and the second v is 0. Index 112 runs to the
// right border of the texture instead, and its test has to come first because it would also pass
// the `>= 102` test.
void IconUvPair(int index, ImVec2& uv0, ImVec2& uv1)
{
    uv0 = IconUv(index);
    if (index == 112)
        uv1 = ImVec2(1.0f, 0.0f);
    else if (index >= 102)
        uv1 = ImVec2(uv0.x + 0.1f, 0.0f);
    else
        uv1 = uv0 + IconUvSize(false);
}

// Shared body of the icon buttons: reserves the space, handles the mouse, then draws frame,
// picture and corner mark. `inset` shrinks the picture but not the clickable area. A disabled
// button skips ButtonBehavior, so it reports no hover and gets no frame, yet its picture is drawn
// in the same tint.
bool ImageButtonCore(ImGuiID id, ImTextureID texture, ImVec2 size, ImVec2 uv0, ImVec2 uv1, ImVec2 inset,
                     ImVec4 tint, bool disabled, bool noHoverFrame, bool cornerMark)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    // A baseline of -1 tells ImGui not to shift the item to the text baseline of the line. The
    // space is reserved before ItemAdd, so the layout stays the same when the button is clipped
    // away.
    ImGui::ItemSize(bb, -1.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool pressed = false, hovered = false, held = false;
    if (!disabled) pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if ((hovered || held) && !noHoverFrame)
    {
        // RenderFrameBorder draws nothing at a border size of 0, so a size of 1 is forced for this
        // one call, and the border colour is borrowed for the tint.
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, tint);
        ImGui::RenderFrameBorder(bb.Min, bb.Max, 0.0f);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    const ImU32 col = ImGui::GetColorU32(tint);
    // Negative uvs mean "no picture"; IconImageButton passes -1 to get the frame and behaviour
    // alone and then draws a turned icon itself.
    if (uv0.x >= 0.0f && uv0.y >= 0.0f && texture)
        window->DrawList->AddImage(texture, bb.Min + inset, bb.Max - inset, uv0, uv1, col);
    if (cornerMark)
    {
        // The mark fills the bottom right corner with legs of a quarter of the size: 8 pixels each
        // on a 32 by 32 button.
        const ImVec2 mx = bb.Max;
        window->DrawList->AddTriangleFilled(mx, ImVec2(mx.x, mx.y - size.y / 4), ImVec2(mx.x - size.x / 4, mx.y), col);
    }
    return pressed && !disabled;
}

// The id is "#image" inside the scope of `label`, the same scheme as IconImageButton. Two icon
// buttons with equal labels in one id scope would therefore share an id and react together, so
// labels have to differ even though they are not drawn.
bool IconButton(const char* label, ImTextureID texture, ImVec2 size, ImVec2 inset, int iconIndex, ImVec4 tint,
                bool disabled, bool noHoverFrame, bool cornerMark)
{
    ImGui::PushID(label);
    const ImGuiID id = ImGui::GetID("#image");
    ImVec2 uv0, uv1;
    IconUvPair(iconIndex, uv0, uv1);
    const bool r = ImageButtonCore(id, texture, size, uv0, uv1, inset, tint, disabled, noHoverFrame, cornerMark);
    ImGui::PopID();
    return r;
}

// Fills `out` with the uvs for the screen corners in the order top left, top right, bottom right,
// bottom left, which is the order DrawAtlasIcon hands to AddImageQuad. It takes the common cell
// size for any index, without the special cases of IconUvPair.
void AtlasIconCornerUvs(int iconIndex, float rotationDeg, ImVec2 out[4])
{
    const ImVec2 a = IconUv(iconIndex);
    const ImVec2 b = a + IconUvSize(false);
    ImVec2 uv[4] = {a, ImVec2(b.x, a.y), b, ImVec2(a.x, b.y)};
    int turns = 0;
    // Exact comparison: an angle other than 90, 180 or 270, including -90 or 450, leaves the icon
    // upright. With 90 the shift is one place, so out[1] receives uv[0] and the picture's top left
    // corner appears at the top right.
    if (rotationDeg == 90.0f) turns = 1;
    else if (rotationDeg == 180.0f) turns = 2;
    else if (rotationDeg == 270.0f) turns = 3;
    // Turning the picture clockwise moves each corner's uv to the next corner clockwise.
    for (int i = 0; i < 4; ++i) out[(i + turns) % 4] = uv[i];
}

// Pure drawing at a screen position: it adds no item, does not move the cursor and takes no input.
// `colour` is already packed, so the style's alpha is not applied to it here.
void DrawAtlasIcon(ImTextureID texture, ImVec2 position, ImVec2 size, ImVec2 inset, int iconIndex, ImU32 colour,
                   float rotationDeg)
{
    if (!texture) return;
    ImVec2 uv[4];
    AtlasIconCornerUvs(iconIndex, rotationDeg, uv);
    const ImVec2 a = position + inset, b = position + size - inset;
    ImGui::GetWindowDrawList()->AddImageQuad(texture, a, ImVec2(b.x, a.y), b, ImVec2(a.x, b.y), uv[0], uv[1], uv[2],
                                             uv[3], colour);
}

// A button with an icon before its text. The height is worked out first, since both the icon's
// side and the room kept for it derive from it; without a texture that room stays empty. Example:
// a label of 80 by 14 with padding (4, 3) and size (0, 0) gives 88 by 20, widened by 20 + 4 to
// 112. The icon is then 14 pixels square and the text area starts 24 pixels from the left edge.
bool IconTextButton(const char* label, ImVec2 size, ImTextureID texture, int iconIndex)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    ImVec2 item = ImGui::CalcItemSize(size, labelSize.x + style.FramePadding.x * 2.0f, labelSize.y + style.FramePadding.y * 2.0f);
    // The icon's room widens a button of a set or fitted width; one that fills the line up to its
    // edge (a negative width) holds the icon within that width instead of running past the edge.
    if (size.x >= 0.0f) item.x += item.y + style.FramePadding.x;
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + item);
    ImGui::ItemSize(item, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    ImGuiButtonFlags flags = 0;
    // Carries over a repeat setting pushed by the caller, as ButtonBehavior here acts on the flags
    // it is handed.
    if (GImGui->CurrentItemFlags & ImGuiItemFlags_ButtonRepeat) flags |= ImGuiButtonFlags_Repeat;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags);
    const ImU32 col = ImGui::GetColorU32(held && hovered ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    ImGui::RenderNavHighlight(bb, id);
    ImGui::RenderFrame(bb.Min, bb.Max, col, true, style.FrameRounding);
    // The icon is a square as tall as the button without its vertical padding.
    const float icon = item.y - 2.0f * style.FramePadding.y;
    const ImVec2 iconMin(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
    if (texture)
    {
        ImVec2 uv0, uv1;
        IconUvPair(iconIndex, uv0, uv1);
        window->DrawList->AddImage(texture, iconMin, iconMin + ImVec2(icon, icon), uv0, uv1, PaletteColorU32(28));
    }
    // Read in the text log as a button, as ImGui's own buttons are.
    if (GImGui->LogEnabled) ImGui::LogSetNextTextDecoration("[", "]");
    // The text area begins one button height after the left padding, clear of the icon, and the
    // label is aligned within what is left by ButtonTextAlign.
    ImGui::RenderTextClipped(ImVec2(bb.Min.x + style.FramePadding.x + item.y, bb.Min.y), bb.Max - style.FramePadding,
                             label, nullptr, &labelSize, style.ButtonTextAlign, &bb);
    return pressed;
}

bool ShowInExplorerButton(ImVec2 size, ImTextureID texture) { return IconTextButton("Show in Explorer", size, texture, 67); }

// A cross with a round hover background. The id is fixed, so a caller that draws several in one
// window has to push an id for each, or they would all answer to the same click. `colour` applies
// to the cross; the circle follows the style's button colours.
bool DeleteIconButton(ImVec2 size, ImU32 colour)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID("deleteIcon");
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(bb);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // Half a pixel is taken off so that the lines and the circle share a centre on the pixel grid.
    const ImVec2 c = bb.GetCenter() - ImVec2(0.5f, 0.5f);
    // The circle reaches one pixel beyond half the width: radius 9 for a button 16 wide. It is
    // drawn before the cross, which has to lie on top.
    if (hovered)
        window->DrawList->AddCircleFilled(c, std::max(2.0f, size.x * 0.5f + 1.0f),
                                          ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered), 12);
    const float e = size.x * 0.4f * 0.7071f - 1.0f;
    const float th = size.x > 12.0f ? 2.0f : 1.0f;
    window->DrawList->AddLine(c + ImVec2(e, e), c - ImVec2(e, e), colour, th);
    window->DrawList->AddLine(c + ImVec2(e, -e), c - ImVec2(e, -e), colour, th);
    return pressed;
}

// A tab-like button across the line, rounded on its left side alone. `active` affects the look and
// not the behaviour: an active button can still be pressed and returns true, and the caller
// decides which one is active.
bool ActiveButton(const char* label, bool active)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    // A negative width is measured from the right edge of the content region, so the button ends
    // one pixel before it. The height is fitted to the label.
    const ImVec2 size = ImGui::CalcItemSize(ImVec2(-1.0f, 0.0f), labelSize.x, labelSize.y + style.FramePadding.y * 2.0f);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    // Active, hovered and held share one look, so hovering an inactive button shows it as if it
    // were active.
    const bool lit = active || hovered || held;
    const ImDrawFlags corners = ImDrawFlags_RoundCornersTopLeft | ImDrawFlags_RoundCornersBottomLeft;
    window->DrawList->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(lit ? ImGuiCol_ButtonActive : ImGuiCol_Button),
                                    style.TabRounding, corners);
    if (style.FrameBorderSize > 0.0f)
    {
        // The copy shifted by one pixel goes first, so that the real outline drawn next covers it
        // where they overlap.
        window->DrawList->AddRect(bb.Min + ImVec2(1, 1), bb.Max + ImVec2(1, 1), PaletteColorU32(80), style.TabRounding, corners);
        window->DrawList->AddRect(bb.Min, bb.Max, PaletteColorU32(77), style.TabRounding, corners);
    }
    // RenderTextClipped takes its colour from the style, hence the push. `lit` is constant, which
    // keeps this push and the pop below paired.
    if (lit) ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(24));
    ImGui::RenderTextClipped(bb.Min + style.FramePadding, bb.Max - style.FramePadding, label, nullptr, &labelSize,
                             style.ButtonTextAlign, &bb);
    if (lit) ImGui::PopStyleColor();
    return pressed;
}

// Returns true for a click or for the key, without telling which. A `keyIndex` of -1 means no
// shortcut. While not enabled the key is ignored too, and the button is painted in the popup
// background colour so that it recedes.
bool ButtonWithShortcut(const char* label, ImVec2 size, bool enabled, int keyIndex)
{
    if (!enabled)
    {
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_PopupBg));
        ImGui::BeginDisabled();
        ImGui::Button(label, size);
        ImGui::EndDisabled();
        ImGui::PopStyleColor();
        return false;
    }
    bool r = ImGui::Button(label, size);
    // The key is not tied to the button's focus: it counts in any frame in which the button is
    // drawn and no item is active, so typing in a text field does not trigger it. Key repeat is
    // on, so a held key returns true again and again; an action that must run once has to close or
    // disable its button.
    if (keyIndex != -1 && !ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(keyIndex, true)) r = true;
    return r;
}

// An invisible button whose id is printed from `format`, handy for ids with an index in them. The
// arguments have to match the format as for printf, and ImGui asserts that neither side of `size`
// is 0.
bool InvisibleButtonF(ImVec2 size, ImGuiButtonFlags flags, const char* format, ...)
{
    // Room for 95 characters; longer ids are cut, so two that differ only after that point would
    // become the same id.
    char id[96];
    va_list args;
    va_start(args, format);
    // A failed print leaves the buffer's content unreliable, so it is made an empty string before
    // being used as an id.
    if (std::vsnprintf(id, sizeof(id), format, args) < 0) id[0] = 0;
    va_end(args);
    return ImGui::InvisibleButton(id, size, flags);
}

// A check box whose mark is an icon. Ticked, the box is filled with `colour` and the icon drawn in
// a palette colour; unticked, the box has the usual frame and the icon itself takes `colour`. When
// disabled it still shows its state but ignores the mouse, and its colours stay as they are.
bool ImageCheckbox(const char* label, bool* value, ImTextureID texture, int iconIndex, ImVec4 colour, bool disabled)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float h = ImGui::GetFrameHeight();
    const ImRect check(window->DC.CursorPos, window->DC.CursorPos + ImVec2(h, h));
    // The clickable area covers the box and the label. The gap between them is added only when
    // there is visible text, so an "##id" label leaves just the square.
    const ImRect total(check.Min, check.Max + ImVec2(labelSize.x > 0 ? style.ItemInnerSpacing.x + labelSize.x : 0.0f, 0.0f));
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, id)) return false;
    bool hovered = false, held = false, pressed = false;
    if (!disabled) pressed = ImGui::ButtonBehavior(total, id, &hovered, &held);
    // The value flips before anything is drawn, so the new state shows in the frame of the click.
    if (pressed)
    {
        *value = !*value;
        ImGui::MarkItemEdited(id);
    }
    // Margin around the icon, at least one pixel: a box of 20 gives trunc(3.33) = 3 and so an icon
    // of 14.
    const float pad = std::max(1.0f, std::trunc(h / 6.0f));
    ImVec2 uv0 = IconUv(iconIndex), uv1 = uv0 + IconUvSize(false);
    if (*value)
    {
        window->DrawList->AddRectFilled(check.Min, check.Max, ImGui::GetColorU32(colour), style.FrameRounding);
        if (texture)
            window->DrawList->AddImage(texture, check.Min + ImVec2(pad, pad), check.Max - ImVec2(pad, pad), uv0, uv1, PaletteColorU32(79));
    }
    else
    {
        ImGui::RenderFrame(check.Min, check.Max,
                           ImGui::GetColorU32(held && hovered ? ImGuiCol_FrameBgActive : hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                           true, style.FrameRounding);
        if (texture)
            window->DrawList->AddImage(texture, check.Min + ImVec2(pad, pad), check.Max - ImVec2(pad, pad), uv0, uv1, ImGui::GetColorU32(colour));
    }
    if (labelSize.x > 0)
        ImGui::RenderText(ImVec2(check.Max.x + style.ItemInnerSpacing.x, check.Min.y + style.FramePadding.y), label);
    return pressed;
}

// Unlocked this is ImGui's own check box. Locked, it draws a look-alike that takes the same room,
// so that a one-line label stays where it was when the lock changes; `*value` is then read but not
// written, and the result is false.
bool CheckboxLockable(const char* label, bool* value, bool locked)
{
    if (!locked) return ImGui::Checkbox(label, value);
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float h = ImGui::GetFrameHeight();
    const ImRect check(window->DC.CursorPos, window->DC.CursorPos + ImVec2(h, h));
    const ImRect total(check.Min, check.Max + ImVec2(labelSize.x > 0 ? style.ItemInnerSpacing.x + labelSize.x : 0.0f, 0.0f));
    ImGui::ItemSize(total, style.FramePadding.y);
    // The id 0 makes it an item without interaction: it cannot become active or be reached by
    // keyboard navigation, but its rectangle still serves hover queries such as tooltips.
    if (!ImGui::ItemAdd(total, 0)) return false;
    window->DrawList->AddRectFilled(check.Min, check.Max, PaletteColorU32(26), style.FrameRounding);
    if (*value)
    {
        // The same margin as in ImageCheckbox: a box of 20 leaves a check mark of 14 with 3 pixels
        // around it.
        const float pad = std::max(1.0f, std::trunc(h / 6.0f));
        ImGui::RenderCheckMark(window->DrawList, check.Min + ImVec2(pad, pad), PaletteColorU32(78), h - pad * 2.0f);
    }
    if (labelSize.x > 0)
        ImGui::RenderText(ImVec2(check.Max.x + style.ItemInnerSpacing.x, check.Min.y + style.FramePadding.y), label);
    return false;
}

// A header bar at a given screen position that toggles `*open` by itself. The result concerns the
// context menu's wider choices, which the caller has to carry out: 1 for "Collapse all", 2 for
// "Expand all", 0 otherwise. The ImGui cursor is moved to `position` and is not put back.
int CollapsableButton(ImDrawList* drawList, const char* id, ImVec2 position, ImVec2 size, bool* open)
{
    int result = 0;
    ImGui::PushID(id);
    ImGui::SetCursorScreenPos(position);
    // A closed bar is twice as high as an open one. The height is settled before the click is
    // handled, so a toggle changes it from the next frame on.
    const ImVec2 buttonSize = *open ? size : ImVec2(size.x, size.y * 2.0f);
    if (ImGui::InvisibleButton("CollapsableButton_button", buttonSize)) *open = !*open;
    // These queries and the right-click test refer to the last item, so they have to come before
    // the popup, whose entries become the last item in turn.
    const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("CollapsableButton_contextMenu");
    // The spacing is pushed outside the `if` and popped after it, so the pair stays balanced
    // whether or not the popup is open. Opening and beginning the popup both happen inside the
    // scope of `id`, which makes their ids match.
    PushUiSpacing(8.0f);
    if (ImGui::BeginPopup("CollapsableButton_contextMenu", ImGuiWindowFlags_NoMove))
    {
        if (ImGui::MenuItem(*open ? "Collapse" : "Expand")) *open = !*open;
        ImGui::Separator();
        if (ImGui::MenuItem("Collapse all")) result = 1;
        if (ImGui::MenuItem("Expand all")) result = 2;
        ImGui::EndPopup();
    }
    PopUiSpacing();
    const ImU32 col = ImGui::GetColorU32(hovered || active ? ImGuiCol_HeaderActive : ImGuiCol_HeaderHovered);
    // Drawn into the caller's list, which may be null: the bar then works without a background.
    // The bottom corners are square while open and round when closed.
    if (drawList)
        drawList->AddRectFilled(position, position + buttonSize, col, UiMetrics[0],
                                *open ? ImDrawFlags_RoundCornersTop : ImDrawFlags_RoundCornersAll);
    ImGui::PopID();
    return result;
}

// The check box works on a local copy, so the setting is written through SetVertexSnap and only on
// a click. The tooltip call follows the check box directly and is made hovered or not, as in
// IconTooltip.
bool DrawVertexSnapOption()
{
    bool snap = GetVertexSnap();
    const bool clicked = ImGui::Checkbox(kVertexSnapLabel, &snap);
    if (clicked) SetVertexSnap(snap);
    DelayedTooltip(nullptr, kVertexSnapTooltip, false);
    return clicked;
}

// `windowName` has to be the name the window is begun with, since both the dock tab and the ImGui
// window are looked up by it.
void ExpandAndFocusWindow(const char* windowName)
{
    // A docked window comes to the front of its leaf first; it may not have been begun yet.
    if (DockLayer* dock = DockLayer::Current()) dock->SelectTab(windowName);
    ImGuiWindow* w = ImGui::FindWindowByName(windowName);
    // A window that was not begun yet has no ImGuiWindow; the tab selection above is then all that
    // happens.
    if (!w) return;
    w->Collapsed = false;
    ImGui::FocusWindow(w);
}

// A list row that shows `name` whole, even when it holds "##", which ImGui would read as the start
// of an id. The row's identity comes from `id`, so names may repeat or change while the row is in
// use; `id` has to be unique within the surrounding id scope. The other Name functions below
// follow the same pattern.
bool NameSelectable(const std::string& name, int id, bool selected, ImGuiSelectableFlags flags)
{
    ImGui::PushID(id);
    // Read before the selectable, which moves the cursor to the next line. The baseline offset
    // lines the text up with taller items on the same line.
    const ImVec2 at(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y + ImGui::GetCurrentWindow()->DC.CurrLineTextBaseOffset);
    const char* end = name.data() + name.size();
    const ImVec2 size = ImGui::CalcTextSize(name.data(), end, false);
    // The row is as wide as the whole name (a menu or list fits its rows) and spans the width.
    const bool pressed = ImGui::Selectable("##name", selected, flags | ImGuiSelectableFlags_SpanAvailWidth, ImVec2(size.x, 0.0f));
    const bool disabled = (flags & ImGuiSelectableFlags_Disabled) != 0;
    // The text is drawn by hand, so the greying that the disabled flag gives a normal label has to
    // be repeated here.
    if (disabled) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    // The plain clipped text call would take a "##" for label markup again.
    ImGui::RenderTextClippedEx(ImGui::GetWindowDrawList(), at, ImGui::GetItemRectMax(), name.data(), end, &size);
    // Text drawn directly does not reach ImGui's text log, so it is reported separately; the Name
    // functions do this wherever they draw a name themselves.
    ImGui::LogRenderedText(&at, name.data(), end);
    if (disabled) ImGui::PopStyleColor();
    ImGui::PopID();
    return pressed;
}

// A combo box whose preview is shown whole. As with BeginCombo, the caller ends the combo when,
// and only when, this returns true.
bool BeginNameCombo(const char* label, const std::string& preview)
{
    // List and position are taken before BeginCombo: an open combo makes its popup the current
    // window, and the preview would land in there.
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // The preview area is the item width without the square arrow: 200 wide and 20 high leaves
    // 180. For an item narrower than its arrow this is negative, which the clamp of `right` turns
    // into an empty area.
    const ImVec2 size(ImGui::CalcItemWidth() - ImGui::GetFrameHeight(), ImGui::GetFrameHeight());
    const bool open = ImGui::BeginCombo(label, nullptr);
    const ImVec2 padding = ImGui::GetStyle().FramePadding;
    const ImVec2 textAt(at.x + padding.x, at.y + padding.y);
    const char* end = preview.data() + preview.size();
    // Clipped where the arrow starts, as a combo's own preview is.
    const float right = std::max(at.x, at.x + size.x);
    ImGui::RenderTextClippedEx(drawList, textAt, ImVec2(right, at.y + size.y), preview.data(), end, nullptr);
    ImGui::LogRenderedText(&textAt, preview.data(), end);
    return open;
}

namespace
{
// A check box or radio button whose item spans the mark and the whole name after it; the mark
// is drawn by `drawMark` in the square at the line's start. The log reads `logMark` and the name.
bool NameMarkItem(const std::string& name, int id, bool ticked, const char* logMark,
                  void (*drawMark)(ImDrawList*, const ImRect&, ImU32 frame, bool ticked))
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    // The scope is closed as soon as the id is computed, so the early return for a clipped item
    // leaves the id stack balanced.
    ImGui::PushID(id);
    const ImGuiID itemId = window->GetID("##name");
    ImGui::PopID();
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* begin = name.data();
    const char* end = begin + name.size();
    const ImVec2 textSize = ImGui::CalcTextSize(begin, end, false);
    const float square = ImGui::GetFrameHeight();
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect mark(pos, ImVec2(pos.x + square, pos.y + square));
    // An empty name leaves just the square, without the gap.
    const float width = square + (textSize.x > 0.0f ? style.ItemInnerSpacing.x + textSize.x : 0.0f);
    const ImRect total(pos, ImVec2(pos.x + width, pos.y + std::max(square, textSize.y + style.FramePadding.y * 2.0f)));
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, itemId)) return false;
    bool hovered = false, held = false;
    // The press is returned to the caller, which changes the value afterwards. `ticked` was read
    // before that, so the mark follows in the next frame.
    const bool pressed = ImGui::ButtonBehavior(total, itemId, &hovered, &held);
    // Lets ImGui::IsItemEdited and the queries built on it report the change, as for ImGui's own
    // check box.
    if (pressed) ImGui::MarkItemEdited(itemId);
    ImGui::RenderNavHighlight(total, itemId);
    const ImU32 frame = ImGui::GetColorU32(held && hovered ? ImGuiCol_FrameBgActive
                                           : hovered       ? ImGuiCol_FrameBgHovered
                                                           : ImGuiCol_FrameBg);
    drawMark(window->DrawList, mark, frame, ticked);
    const ImVec2 at(mark.Max.x + style.ItemInnerSpacing.x, mark.Min.y + style.FramePadding.y);
    // Mark and name are logged at the same position, so the log keeps them on one line.
    ImGui::LogRenderedText(&at, logMark);
    // Drawn as plain text: a label would be cut at a "##" in the name.
    if (textSize.x > 0.0f)
    {
        window->DrawList->AddText(at, ImGui::GetColorU32(ImGuiCol_Text), begin, end);
        ImGui::LogRenderedText(&at, begin, end);
    }
    return pressed;
}

// Drawer for NameCheckbox. The margin is a sixth of the box, rounded down and at least 1: a box of
// 19 gives 3 and a check mark of 13.
void DrawCheckMarkBox(ImDrawList* drawList, const ImRect& box, ImU32 frame, bool ticked)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ImGui::RenderFrame(box.Min, box.Max, frame, true, style.FrameRounding);
    if (!ticked) return;
    const float pad = std::max(1.0f, std::floor(box.GetWidth() / 6.0f));
    ImGui::RenderCheckMark(drawList, ImVec2(box.Min.x + pad, box.Min.y + pad), ImGui::GetColorU32(ImGuiCol_CheckMark),
                           box.GetWidth() - pad * 2.0f);
}

// Drawer for NameRadioButton. A box of 19 gives a circle of radius 9 and, with a margin of 3, a
// dot of radius 6.
void DrawRadioMark(ImDrawList* drawList, const ImRect& box, ImU32 frame, bool ticked)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    // A whole-pixel centre keeps the circle and its dot even on all sides.
    const ImVec2 centre(std::round(box.GetCenter().x), std::round(box.GetCenter().y));
    const float radius = (box.GetWidth() - 1.0f) * 0.5f;
    drawList->AddCircleFilled(centre, radius, frame, 16);
    if (ticked)
    {
        const float pad = std::max(1.0f, std::floor(box.GetWidth() / 6.0f));
        drawList->AddCircleFilled(centre, radius - pad, ImGui::GetColorU32(ImGuiCol_CheckMark), 16);
    }
    if (style.FrameBorderSize > 0.0f)
    {
        // The shadow, one pixel down and right, goes under the border drawn next.
        drawList->AddCircle(ImVec2(centre.x + 1.0f, centre.y + 1.0f), radius, ImGui::GetColorU32(ImGuiCol_BorderShadow), 16,
                            style.FrameBorderSize);
        drawList->AddCircle(centre, radius, ImGui::GetColorU32(ImGuiCol_Border), 16, style.FrameBorderSize);
    }
}
}  // namespace

// Flips `*value` after drawing, so the new mark appears in the next frame. Returns true in the
// frame of the change.
bool NameCheckbox(const std::string& name, int id, bool* value)
{
    const bool pressed = NameMarkItem(name, id, *value, *value ? "[x]" : "[ ]", DrawCheckMarkBox);
    if (pressed) *value = !*value;
    return pressed;
}

// Reports the press and stores nothing: the caller sets its choice and passes the matching
// `active` next time.
bool NameRadioButton(const std::string& name, int id, bool active)
{
    return NameMarkItem(name, id, active, active ? "(x)" : "( )", DrawRadioMark);
}

// Draws ImGui's header with an empty label and then puts the whole name where the label would
// stand. Returns whether the header is open; there is nothing to pop afterwards.
bool NameCollapsingHeader(const std::string& name, int id, ImGuiTreeNodeFlags flags)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    // Where the header puts its label: after the arrow, on the line's text baseline.
    const ImVec2 cursor = window->DC.CursorPos;
    // Taken before the header moves the cursor. With a font of 13 and a horizontal padding of 4
    // the name starts 13 + 12 = 25 pixels from the left.
    const ImVec2 at(cursor.x + ImGui::GetFontSize() + style.FramePadding.x * 3.0f,
                    cursor.y + std::max(style.FramePadding.y, window->DC.CurrLineTextBaseOffset));
    ImGui::PushID(id);
    const bool open = ImGui::CollapsingHeader("##name", flags);
    ImGui::PopID();
    const char* end = name.data() + name.size();
    // Clipped to the header's rectangle, so a long name ends at its edge.
    ImGui::RenderTextClippedEx(window->DrawList, at, ImGui::GetItemRectMax(), name.data(), end, nullptr);
    ImGui::LogRenderedText(&at, name.data(), end);
    return open;
}

// An open node pushes onto the tree stack, so a true result calls for ImGui::TreePop unless
// `flags` holds NoTreePushOnOpen. The node's id depends on `id` and not on the name, so a renamed
// node stays open.
bool NameTreeNode(const std::string& name, int id, ImGuiTreeNodeFlags flags)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGui::PushID(id);
    const ImGuiID itemId = window->GetID("##name");
    ImGui::PopID();
    // Given its end, an unframed node takes the text as it is: sized, hit and drawn whole (a
    // framed one would cut it at "##" again).
    return ImGui::TreeNodeBehavior(itemId, flags & ~ImGuiTreeNodeFlags_Framed, name.data(), name.data() + name.size());
}

// A button fitted to its text. The label is empty to ImGui, so the size has to be given in full:
// text of 50 by 13 with padding (4, 3) makes 58 by 19.
bool NameButton(const std::string& text, int id)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const char* end = text.data() + text.size();
    const ImVec2 textSize = ImGui::CalcTextSize(text.data(), end, false);
    ImGui::PushID(id);
    const bool pressed =
        ImGui::Button("##name", ImVec2(textSize.x + style.FramePadding.x * 2.0f, textSize.y + style.FramePadding.y * 2.0f));
    ImGui::PopID();
    // The rectangle is read back from the button because ImGui may have lowered it to the line's
    // text baseline.
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    const ImVec2 at(min.x + style.FramePadding.x, min.y + style.FramePadding.y);
    ImGui::RenderTextClippedEx(window->DrawList, at, ImVec2(max.x - style.FramePadding.x, max.y - style.FramePadding.y),
                               text.data(), end, &textSize, style.ButtonTextAlign);
    ImGui::LogRenderedText(&at, text.data(), end);
    return pressed;
}

// A row for a vertical menu, built from a selectable since ImGui's menu item cuts names at "##".
// `shortcut` is display text: null or empty shows none, and the key itself has to be handled
// elsewhere.
bool NameMenuItem(const std::string& name, int id, bool enabled, const char* shortcut)
{
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const char* end = name.data() + name.size();
    const float labelWidth = ImGui::CalcTextSize(name.data(), end, false).x;
    const float shortcutWidth = shortcut && shortcut[0] ? ImGui::CalcTextSize(shortcut).x : 0.0f;
    // Measured in the menu's columns as every menu item is, so that the rows line up, the
    // shortcuts stand in one column and the menu is as wide as its widest entry.
    const float width = window->DC.MenuColumns.DeclColumns(0.0f, labelWidth, shortcutWidth, IM_FLOOR(g.FontSize * 1.20f));
    // Spare width of the row beyond its declared columns. With 180 available and 150 declared, the
    // shortcut moves 30 pixels right and so ends at the menu's edge.
    const float stretch = std::max(0.0f, ImGui::GetContentRegionAvail().x - width);
    const ImVec2 at = window->DC.CursorPos;
    // Covers the row and both texts, so that a disabled entry is greyed as a whole.
    ImGui::BeginDisabled(!enabled);
    ImGui::PushID(id);
    const bool pressed =
        ImGui::Selectable("##name", false,
                          ImGuiSelectableFlags_SelectOnRelease | ImGuiSelectableFlags_SetNavIdOnHover | ImGuiSelectableFlags_SpanAvailWidth,
                          ImVec2(width, 0.0f));
    ImGui::PopID();
    // The name is drawn whole: the plain label path would take a "##" in it for markup.
    const ImVec2 nameAt(at.x + window->DC.MenuColumns.OffsetLabel, at.y);
    // The last argument turns off the search for "##".
    ImGui::RenderText(nameAt, name.data(), end, false);
    if (shortcutWidth > 0.0f)
    {
        ImGui::PushStyleColor(ImGuiCol_Text, g.Style.Colors[ImGuiCol_TextDisabled]);
        ImGui::RenderText(ImVec2(at.x + window->DC.MenuColumns.OffsetShortcut + stretch, at.y), shortcut, nullptr, false);
        ImGui::PopStyleColor();
    }
    ImGui::EndDisabled();
    return pressed && enabled;
}

// A sub-menu entry for a name shown whole. A true result means that the sub-menu is the current
// window and has to be closed with ImGui::EndMenu.
bool BeginNameMenu(const std::string& name, int id)
{
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const char* end = name.data() + name.size();
    const float labelWidth = ImGui::CalcTextSize(name.data(), end, false).x;
    // The name's width joins the menu's label column, so that the menu is as wide as the name
    // and the arrow stands after it; the entry itself carries no label.
    window->DC.MenuColumns.DeclColumns(0.0f, labelWidth, 0.0f, IM_FLOOR(g.FontSize * 1.20f));
    // Taken before BeginMenuEx, which moves this window's cursor past the entry.
    const ImVec2 nameAt(window->DC.CursorPos.x + window->DC.MenuColumns.OffsetLabel,
                        window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
    // Kept for the same reason as in BeginNameCombo: the current window may change in the call
    // below.
    ImDrawList* drawList = window->DrawList;
    ImGui::PushID(id);
    const bool open = ImGui::BeginMenuEx("##name", nullptr);
    // An open sub-menu is the current window now: the name goes to the menu that holds the entry,
    // drawn over the entry's highlight like any menu label.
    drawList->AddText(g.Font, g.FontSize, nameAt, ImGui::GetColorU32(ImGuiCol_Text), name.data(), end);
    ImGui::LogRenderedText(&nameAt, name.data(), end);
    // The id scope ends in the window it began in: an open sub-menu pushed its own window.
    if (open)
        window->IDStack.pop_back();
    else
        ImGui::PopID();
    return open;
}

// A button that opens a registered window and brings it forward. An unknown index draws nothing
// and returns false. The label uses the display name, while the focus call needs the title.
bool OpenWindowMenuItem(ImVec2 size, ImTextureID texture, int windowIndex)
{
    WindowRegistryEntry* e = RegistryEntry(windowIndex);
    if (!e) return false;
    // "Open " and " window" take 12 of the 63 usable characters, which leaves 51 bytes for the
    // display name; a longer one is cut by snprintf, and the end of the label is lost.
    char label[64];
    std::snprintf(label, sizeof(label), "Open %s window", e->displayName.c_str());
    const bool pressed = texture ? IconTextButton(label, size, texture, 67) : ImGui::Button(label, size);
    if (pressed)
    {
        // The entry may have no window object; the focus request is made all the same, by title.
        if (e->window) e->window->open = true;
        ExpandAndFocusWindow(e->title.c_str());
    }
    return pressed;
}

namespace
{
// Borrowed, not copied: the table has to stay alive until another one is set.
const IconTooltipRecord* gIconTips = nullptr;
int gIconTipCount = 0;
}  // namespace

// Replaces the whole table. `count` has to match the array, as the search trusts it; a count of 0
// turns the table's tooltips off.
void SetIconTooltipTable(const IconTooltipRecord* records, int count)
{
    gIconTips = records;
    gIconTipCount = count;
}

// Linear search in which the first record wins when an icon is listed twice. The result points
// into the caller's table, and null means that the icon has no record.
const IconTooltipRecord* FindIconTooltip(int icon)
{
    for (int i = 0; i < gIconTipCount; ++i)
        if (gIconTips[i].icon == icon) return &gIconTips[i];
    return nullptr;
}

// Three cases: with `text` a delayed tooltip with the optional title, with `title` alone an
// immediate one, and with neither the icon's record from the table. Passing a title also switches
// the hover frame off.
bool IconButtonWithTooltip(const char* label, ImTextureID texture, ImVec2 size, ImVec2 inset, int iconIndex,
                           ImVec4 tint, const char* title, const char* text)
{
    const bool pressed = IconButton(label, texture, size, inset, iconIndex, tint, false, title != nullptr);
    // The tooltip refers to the last item, so no other item may come between the button and this
    // step.
    if (!text && !title)
        IconTooltip(iconIndex);
    else if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    {
        if (text)
            DelayedTooltip(title, text, false);
        else
            ImmediateTooltip(title);
    }
    return pressed;
}

// Applies to the item drawn just before. A record with text gives the delayed tooltip, one with a
// title alone the immediate one; an icon without a record gives none.
void IconTooltip(int icon)
{
    const IconTooltipRecord* r = FindIconTooltip(icon);
    if (!r) return;
    // The delayed one is told every frame, hovered or not, so that its wait starts again each
    // time the pointer comes back.
    if (r->text && r->text[0])
        DelayedTooltip(r->title, r->text, false);
    else if (r->title && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImmediateTooltip(r->title);
}

// The icon button for turned icons. The turn affects the picture alone, while frame and clickable
// area stay upright; see AtlasIconCornerUvs for the accepted angles.
bool IconImageButton(const char* label, ImTextureID texture, ImVec2 size, ImVec2 inset, int iconIndex, ImU32 colour,
                     bool disabled, float rotationDeg)
{
    ImGui::PushID(label);
    const ImGuiID id = ImGui::GetID("#image");
    // Taken before the button advances the cursor, so the icon lands on the button and not after
    // it.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // The frame and behaviour of an image button without its image; the icon is drawn turned.
    const bool pressed = ImageButtonCore(id, texture, size, ImVec2(-1, -1), ImVec2(-1, -1), inset,
                                         ImGui::ColorConvertU32ToFloat4(colour), disabled);
    DrawAtlasIcon(texture, pos, size, inset, iconIndex, colour, rotationDeg);
    ImGui::PopID();
    return pressed;
}

// The upright counterpart of DrawAtlasIcon. Its tint passes through GetColorU32, so the icon fades
// with the style's alpha, which the packed colour there does not.
void DrawAtlasIconAt(ImTextureID texture, ImVec2 position, ImVec2 size, ImVec2 inset, int iconIndex, ImVec4 tint)
{
    if (!texture) return;
    const ImVec2 uv0 = IconUv(iconIndex);
    ImGui::GetWindowDrawList()->AddImage(texture, position + inset, position + size - inset, uv0,
                                         uv0 + IconUvSize(false), ImGui::GetColorU32(tint));
}

// Picks text colours by the number at the start of `valueText`, limited to 0 to 255; null or text
// without a number counts as 0. The value's colour switches between two palette entries at 128.
// The label's grey runs from 0.5 to about 0.75 over the lower half and from about 0.3 to 0.5 over
// the upper. Example: "64" gives v = 0.251 and a grey of 0.375 + 0.251 = 0.625.
void SwatchTextColours(const char* valueText, ImU32& valueColour, float& labelGrey)
{
    const int level = ImClamp(valueText ? std::atoi(valueText) : 0, 0, 255);
    const float v = level / 255.0f;
    if (level <= 127)
    {
        valueColour = PaletteColorU32(1);
        labelGrey = (1.0f - v) * 0.5f + v;
    }
    else
    {
        valueColour = PaletteColorU32(0);
        labelGrey = (1.0f - v) * 0.1f + v * 0.5f;
    }
}

// A colour swatch with the label above a dividing line and the value below it. The text colours
// follow the number in `valueText` and not `colour`, so that number should reflect how bright the
// swatch is for the text to stay readable.
bool LabelValueSwatchButton(const char* label, const char* valueText, ImVec2 size, ImVec4 colour)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 ls = ImGui::CalcTextSize(label, nullptr, true);
    const ImVec2 vs = ImGui::CalcTextSize(valueText);
    // `size` is a minimum: the button grows to hold the wider text and two lines. With a text
    // height of 13 and a vertical padding of 3 it is at least 29 high.
    ImVec2 item(std::max(size.x, std::max(ls.x, vs.x) + 2.0f * style.FramePadding.x),
                std::max(size.y, 2.0f * ls.y + style.FramePadding.y));
    ImVec2 pos = window->DC.CursorPos;
    // Lowered to the baseline of a line whose text sits deeper than this frame's padding, as
    // ImGui aligns its baseline buttons; never raised above the cursor over the line before.
    if (style.FramePadding.y < window->DC.CurrLineTextBaseOffset)
        pos.y += window->DC.CurrLineTextBaseOffset - style.FramePadding.y;
    const ImRect bb(pos, pos + item);
    ImGui::ItemSize(item, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    ImGui::RenderFrame(bb.Min, bb.Max, ImGui::GetColorU32(colour), true, style.FrameRounding);
    if (hovered || held) window->DrawList->AddRect(bb.Min, bb.Max, PaletteColorU32(2), style.FrameRounding);
    ImU32 valueCol = 0;
    float grey = 0.0f;
    SwatchTextColours(valueText, valueCol, grey);
    const ImU32 labelCol = ImGui::ColorConvertFloat4ToU32(ImVec4(grey, grey, grey, 1.0f));
    const float midY = bb.GetCenter().y;
    // Keeps text and line within the button and within the clip area already in force.
    ImGui::PushClipRect(bb.Min, bb.Max, true);
    // AddText knows nothing of "##", so the visible end of the label is found by hand.
    const char* labelEnd = ImGui::FindRenderedTextEnd(label);
    window->DrawList->AddText(ImVec2(bb.GetCenter().x - ls.x * 0.5f, midY - ls.y), labelCol, label, labelEnd);
    window->DrawList->AddText(ImVec2(bb.GetCenter().x - vs.x * 0.5f, midY + 1.0f), valueCol, valueText);
    window->DrawList->AddLine(ImVec2(bb.Min.x + style.FramePadding.x, midY), ImVec2(bb.Max.x - style.FramePadding.x, midY), labelCol);
    ImGui::PopClipRect();
    return pressed;
}

// A selectable row with an icon before its label. The row's id comes from the full label,
// including a part after "##" that is not shown. `texture` may be null; the label keeps its place
// then.
bool SelectableEx(const char* label, ImTextureID texture, ImGuiSelectableFlags flags, ImVec2 size, int iconIndex, ImVec4 tint)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 ls = ImGui::CalcTextSize(label, nullptr, true);
    const float icon = ls.y + style.FramePadding.y;
    // A width of 0 means fitted. Example: a label of 60 by 13, padding (4, 3) and spacing 8 give
    // an icon of 16 and a width of 16 + 60 + 16 = 92; the label starts at 4 + 16 + 8 = 28 and ends
    // at 88, inside the row.
    if (size.x == 0.0f) size.x = icon + ls.x + 2.0f * style.ItemSpacing.x;
    const ImVec2 pos = window->DC.CursorPos;
    // The row behaves as ImGui's selectable without a selected state; icon and label go on top.
    ImGui::PushID(label);
    const bool pressed = ImGui::Selectable("##selectable_ex", false, flags, ImVec2(size.x, std::max(size.y, icon)));
    ImGui::PopID();
    // The icon and label are drawn by hand, so the disabled look has to be applied to both here.
    const bool disabled = (flags & ImGuiSelectableFlags_Disabled) != 0;
    const ImVec4 iconTint = disabled ? style.Colors[ImGuiCol_TextDisabled] : tint;
    if (texture)
    {
        const ImVec2 uv0 = IconUv(iconIndex);
        window->DrawList->AddImage(texture, pos + style.FramePadding, pos + style.FramePadding + ImVec2(icon, icon), uv0,
                                   uv0 + IconUvSize(false), ImGui::GetColorU32(iconTint));
    }
    const char* end = ImGui::FindRenderedTextEnd(label);
    window->DrawList->AddText(ImVec2(pos.x + style.FramePadding.x + icon + style.ItemSpacing.x, pos.y),
                              ImGui::GetColorU32(disabled ? ImGuiCol_TextDisabled : ImGuiCol_Text), label, end);
    return pressed;
}

// SelectableEx with the behaviour of a menu entry: it acts on release, and hovering moves the
// keyboard position along. It fills the width in a vertical layout but not in a horizontal one,
// where it would push its neighbours off the line.
bool MenuItemSelectable(const char* label, ImTextureID texture, int iconIndex, ImVec4 tint)
{
    ImGuiSelectableFlags flags = ImGuiSelectableFlags_SelectOnRelease | ImGuiSelectableFlags_SetNavIdOnHover;
    if (GImGui->CurrentWindow->DC.LayoutType == ImGuiLayoutType_Vertical) flags |= ImGuiSelectableFlags_SpanAvailWidth;
    return SelectableEx(label, texture, flags, ImVec2(0, 0), iconIndex, tint);
}

namespace
{
// The side of a menu entry's icon, and its label led by blanks that leave the icon room.
float MenuIconSide() { return ImGui::GetTextLineHeight() + ImGui::GetStyle().FramePadding.y; }

std::string LabelAfterIconRoom(const char* label)
{
    // The room is made of whole blanks, rounded up so that the icon does not touch the text: an
    // icon of 16 and spacing of 8 with blanks 7 wide need ceil(24 / 7) = 4. The lower bound of 1
    // avoids a division by zero with a font whose blank has no width.
    const float space = ImGui::CalcTextSize(" ").x;
    std::string padded(static_cast<size_t>(std::ceil((MenuIconSide() + ImGui::GetStyle().ItemSpacing.x) / std::max(1.0f, space))),
                       ' ');
    return padded + label;
}
}  // namespace

// A true result means that the sub-menu is open and has to be closed with ImGui::EndMenu. A
// disabled entry shows its icon in the disabled text colour.
bool BeginMenuWithIcon(const char* label, ImTextureID texture, bool enabled, int iconIndex, ImVec4 tint)
{
    // The entry keeps ImGui's menu behaviour; the icon is drawn in room left before the label.
    const ImGuiStyle& style = ImGui::GetStyle();
    const float icon = MenuIconSide();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Taken before the entry: an open sub-menu becomes the current window, and the icon drawn
    // into its list would leave the entry's row while the sub-menu shows.
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    // The padded label is a temporary that lives until this call returns, long enough for ImGui to
    // read it.
    const bool open = ImGui::BeginMenu(LabelAfterIconRoom(label).c_str(), enabled);
    if (texture)
    {
        const ImVec2 uv0 = IconUv(iconIndex);
        drawList->AddImage(texture, pos, pos + ImVec2(icon, icon), uv0, uv0 + IconUvSize(false),
                                             ImGui::GetColorU32(enabled ? tint : style.Colors[ImGuiCol_TextDisabled]));
    }
    return open;
}

bool MenuItemWithIcon(const char* label, ImTextureID texture, int iconIndex, ImVec4 tint)
{
    // As BeginMenuWithIcon: the icon goes in room left before the label; the id stays the
    // label's, whatever room that takes at this scale.
    const float icon = MenuIconSide();
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    std::string padded = LabelAfterIconRoom(label);
    // ImGui restarts the id at "###" and hides what follows, so "Copy" behind four blanks becomes
    // "    Copy###Copy": the blanks are shown but do not enter the id.
    padded += "###";
    padded += label;
    const bool chosen = ImGui::MenuItem(padded.c_str());
    if (texture)
    {
        const ImVec2 uv0 = IconUv(iconIndex);
        // The window's list can be fetched after the entry here, since a plain menu item does not
        // open another window.
        ImGui::GetWindowDrawList()->AddImage(texture, pos, pos + ImVec2(icon, icon), uv0, uv0 + IconUvSize(false),
                                             ImGui::GetColorU32(tint));
    }
    return chosen;
}

// A row with a selected state and an optional shortcut text at its right edge. The shortcut is not
// counted in the row's width, so in a narrow menu it can overlap a long name.
bool MenuItemHighlighted(const std::string& name, int id, const char* shortcut, bool selected)
{
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const bool pressed = NameSelectable(name, id, selected, ImGuiSelectableFlags_SelectOnRelease);
    if (shortcut && shortcut[0])
    {
        const ImVec2 ss = ImGui::CalcTextSize(shortcut);
        // The right edge of the selectable just drawn, which is still the last item at this point.
        const float right = ImGui::GetItemRectMax().x;
        ImGui::GetWindowDrawList()->AddText(ImVec2(right - ss.x, pos.y), ImGui::GetColorU32(ImGuiCol_TextDisabled), shortcut);
    }
    return pressed;
}
