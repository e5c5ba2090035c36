// Buttons and small widgets.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "ui/Buttons.h"

#include "ui/UiStyle.h"
#include "ui/WindowRegistry.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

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

bool ImageButtonCore(ImGuiID id, ImTextureID texture, ImVec2 size, ImVec2 uv0, ImVec2 uv1, ImVec2 inset,
                     ImVec4 tint, bool disabled, bool noHoverFrame, bool cornerMark)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(bb, -1.0f);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool pressed = false, hovered = false, held = false;
    if (!disabled) pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if ((hovered || held) && !noHoverFrame)
    {
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
        ImGui::PushStyleColor(ImGuiCol_Border, tint);
        ImGui::RenderFrameBorder(bb.Min, bb.Max, 0.0f);
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    const ImU32 col = ImGui::GetColorU32(tint);
    if (uv0.x >= 0.0f && uv0.y >= 0.0f && texture)
        window->DrawList->AddImage(texture, bb.Min + inset, bb.Max - inset, uv0, uv1, col);
    if (cornerMark)
    {
        const ImVec2 mx = bb.Max;
        window->DrawList->AddTriangleFilled(mx, ImVec2(mx.x, mx.y - size.y / 4), ImVec2(mx.x - size.x / 4, mx.y), col);
    }
    return pressed && !disabled;
}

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

void AtlasIconCornerUvs(int iconIndex, float rotationDeg, ImVec2 out[4])
{
    const ImVec2 a = IconUv(iconIndex);
    const ImVec2 b = a + IconUvSize(false);
    ImVec2 uv[4] = {a, ImVec2(b.x, a.y), b, ImVec2(a.x, b.y)};
    int turns = 0;
    if (rotationDeg == 90.0f) turns = 1;
    else if (rotationDeg == 180.0f) turns = 2;
    else if (rotationDeg == 270.0f) turns = 3;
    // Turning the picture clockwise moves each corner's uv to the next corner clockwise.
    for (int i = 0; i < 4; ++i) out[(i + turns) % 4] = uv[i];
}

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

bool IconTextButton(const char* label, ImVec2 size, ImTextureID texture, int iconIndex)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    ImVec2 item = ImGui::CalcItemSize(size, labelSize.x + style.FramePadding.x * 2.0f, labelSize.y + style.FramePadding.y * 2.0f);
    item.x += item.y + style.FramePadding.x;
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + item);
    ImGui::ItemSize(item, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    ImGuiButtonFlags flags = 0;
    if (GImGui->CurrentItemFlags & ImGuiItemFlags_ButtonRepeat) flags |= ImGuiButtonFlags_Repeat;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags);
    const ImU32 col = ImGui::GetColorU32(held && hovered ? ImGuiCol_ButtonActive : hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    ImGui::RenderNavHighlight(bb, id);
    ImGui::RenderFrame(bb.Min, bb.Max, col, true, style.FrameRounding);
    const float icon = item.y - 2.0f * style.FramePadding.y;
    const ImVec2 iconMin(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
    if (texture)
    {
        ImVec2 uv0, uv1;
        IconUvPair(iconIndex, uv0, uv1);
        window->DrawList->AddImage(texture, iconMin, iconMin + ImVec2(icon, icon), uv0, uv1, PaletteColorU32(28));
    }
    ImGui::RenderTextClipped(ImVec2(bb.Min.x + style.FramePadding.x + item.y, bb.Min.y), bb.Max - style.FramePadding,
                             label, nullptr, &labelSize, style.ButtonTextAlign, &bb);
    return pressed;
}

bool ShowInExplorerButton(ImVec2 size, ImTextureID texture) { return IconTextButton("Show in Explorer", size, texture, 67); }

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
    const ImVec2 c = bb.GetCenter() - ImVec2(0.5f, 0.5f);
    if (hovered)
        window->DrawList->AddCircleFilled(c, std::max(2.0f, size.x * 0.5f + 1.0f),
                                          ImGui::GetColorU32(held ? ImGuiCol_ButtonActive : ImGuiCol_ButtonHovered), 12);
    const float e = size.x * 0.4f * 0.7071f - 1.0f;
    const float th = size.x > 12.0f ? 2.0f : 1.0f;
    window->DrawList->AddLine(c + ImVec2(e, e), c - ImVec2(e, e), colour, th);
    window->DrawList->AddLine(c + ImVec2(e, -e), c - ImVec2(e, -e), colour, th);
    return pressed;
}

bool ActiveButton(const char* label, bool active)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const ImVec2 size = ImGui::CalcItemSize(ImVec2(-1.0f, 0.0f), labelSize.x, labelSize.y + style.FramePadding.y * 2.0f);
    const ImRect bb(window->DC.CursorPos, window->DC.CursorPos + size);
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const bool lit = active || hovered || held;
    const ImDrawFlags corners = ImDrawFlags_RoundCornersTopLeft | ImDrawFlags_RoundCornersBottomLeft;
    window->DrawList->AddRectFilled(bb.Min, bb.Max, ImGui::GetColorU32(lit ? ImGuiCol_ButtonActive : ImGuiCol_Button),
                                    style.TabRounding, corners);
    if (style.FrameBorderSize > 0.0f)
    {
        window->DrawList->AddRect(bb.Min + ImVec2(1, 1), bb.Max + ImVec2(1, 1), PaletteColorU32(80), style.TabRounding, corners);
        window->DrawList->AddRect(bb.Min, bb.Max, PaletteColorU32(77), style.TabRounding, corners);
    }
    if (lit) ImGui::PushStyleColor(ImGuiCol_Text, PaletteColorU32(24));
    ImGui::RenderTextClipped(bb.Min + style.FramePadding, bb.Max - style.FramePadding, label, nullptr, &labelSize,
                             style.ButtonTextAlign, &bb);
    if (lit) ImGui::PopStyleColor();
    return pressed;
}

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
    if (keyIndex != -1 && !ImGui::IsAnyItemActive() && ImGui::IsKeyPressed(keyIndex, true)) r = true;
    return r;
}

bool InvisibleButtonF(ImVec2 size, ImGuiButtonFlags flags, const char* format, ...)
{
    char id[96];
    va_list args;
    va_start(args, format);
    if (std::vsnprintf(id, sizeof(id), format, args) < 0) id[0] = 0;
    va_end(args);
    return ImGui::InvisibleButton(id, size, flags);
}

bool ImageCheckbox(const char* label, bool* value, ImTextureID texture, int iconIndex, ImVec4 colour, bool disabled)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float h = ImGui::GetFrameHeight();
    const ImRect check(window->DC.CursorPos, window->DC.CursorPos + ImVec2(h, h));
    const ImRect total(check.Min, check.Max + ImVec2(labelSize.x > 0 ? style.ItemInnerSpacing.x + labelSize.x : 0.0f, 0.0f));
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, id)) return false;
    bool hovered = false, held = false, pressed = false;
    if (!disabled) pressed = ImGui::ButtonBehavior(total, id, &hovered, &held);
    if (pressed)
    {
        *value = !*value;
        ImGui::MarkItemEdited(id);
    }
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
    if (!ImGui::ItemAdd(total, 0)) return false;
    window->DrawList->AddRectFilled(check.Min, check.Max, PaletteColorU32(26), style.FrameRounding);
    if (*value)
    {
        const float pad = std::max(1.0f, std::trunc(h / 6.0f));
        ImGui::RenderCheckMark(window->DrawList, check.Min + ImVec2(pad, pad), PaletteColorU32(78), h - pad * 2.0f);
    }
    if (labelSize.x > 0)
        ImGui::RenderText(ImVec2(check.Max.x + style.ItemInnerSpacing.x, check.Min.y + style.FramePadding.y), label);
    return false;
}

int CollapsableButton(ImDrawList* drawList, const char* id, ImVec2 position, ImVec2 size, bool* open)
{
    int result = 0;
    ImGui::PushID(id);
    ImGui::SetCursorScreenPos(position);
    const ImVec2 buttonSize = *open ? size : ImVec2(size.x, size.y * 2.0f);
    if (ImGui::InvisibleButton("CollapsableButton_button", buttonSize)) *open = !*open;
    const bool hovered = ImGui::IsItemHovered(), active = ImGui::IsItemActive();
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) ImGui::OpenPopup("CollapsableButton_contextMenu");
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
    if (drawList)
        drawList->AddRectFilled(position, position + buttonSize, col, UiMetrics[0],
                                *open ? ImDrawFlags_RoundCornersTop : ImDrawFlags_RoundCornersAll);
    ImGui::PopID();
    return result;
}

void ExpandAndFocusWindow(const char* windowName)
{
    ImGuiWindow* w = ImGui::FindWindowByName(windowName);
    if (!w) return;
    w->Collapsed = false;
    ImGui::FocusWindow(w);
}

bool OpenWindowMenuItem(ImVec2 size, ImTextureID texture, int windowIndex)
{
    WindowRegistryEntry* e = RegistryEntry(windowIndex);
    if (!e) return false;
    char label[64];
    std::snprintf(label, sizeof(label), "Open %s window", e->displayName.c_str());
    const bool pressed = texture ? IconTextButton(label, size, texture, 67) : ImGui::Button(label, size);
    if (pressed)
    {
        if (e->window) e->window->open = true;
        ExpandAndFocusWindow(e->title.c_str());
    }
    return pressed;
}
