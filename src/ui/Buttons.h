// Buttons of the widget set: icon buttons on the icon atlas, flat and state buttons, check
// boxes drawn with icons or locked, and the "Open ... window" button of registry windows.
#pragma once

#include <imgui.h>

#include <string>

// The icon atlas uv pair of an icon with the large-icon and whole-texture rules.
void IconUvPair(int index, ImVec2& uv0, ImVec2& uv1);

bool ImageButtonCore(ImGuiID id, ImTextureID texture, ImVec2 size, ImVec2 uv0, ImVec2 uv1, ImVec2 inset,
                     ImVec4 tint, bool disabled = false, bool noHoverFrame = false, bool cornerMark = false);
bool IconButton(const char* label, ImTextureID texture, ImVec2 size, ImVec2 inset, int iconIndex, ImVec4 tint,
                bool disabled = false, bool noHoverFrame = false, bool cornerMark = false);
void DrawAtlasIcon(ImTextureID texture, ImVec2 position, ImVec2 size, ImVec2 inset, int iconIndex, ImU32 colour,
                   float rotationDeg = 0.0f);
// The four corner uvs (top-left, top-right, bottom-right, bottom-left) for a rotation.
void AtlasIconCornerUvs(int iconIndex, float rotationDeg, ImVec2 out[4]);
bool IconTextButton(const char* label, ImVec2 size, ImTextureID texture, int iconIndex);
bool ShowInExplorerButton(ImVec2 size, ImTextureID texture);
bool DeleteIconButton(ImVec2 size, ImU32 colour);
bool ActiveButton(const char* label, bool active);
bool ButtonWithShortcut(const char* label, ImVec2 size, bool enabled, int keyIndex);
bool InvisibleButtonF(ImVec2 size, ImGuiButtonFlags flags, const char* format, ...) IM_FMTARGS(3);
bool ImageCheckbox(const char* label, bool* value, ImTextureID texture, int iconIndex, ImVec4 colour, bool disabled = false);
bool CheckboxLockable(const char* label, bool* value, bool locked);
// 0 nothing, 1 "Collapse all", 2 "Expand all".
int CollapsableButton(ImDrawList* drawList, const char* id, ImVec2 position, ImVec2 size, bool* open);

// The default tooltip of an icon, from the table built with the vocabulary tables.
struct IconTooltipRecord
{
    int icon;
    const char* title;
    const char* text;
};
void SetIconTooltipTable(const IconTooltipRecord* records, int count);
const IconTooltipRecord* FindIconTooltip(int icon);
// The icon's own tooltip for the item just drawn, called every frame: the title and text once
// the item has been hovered for the delay when the icon has a text, its title at once while
// hovered otherwise, nothing for an icon without one. Every icon button that has no tooltip of
// its own explains itself this way.
void IconTooltip(int icon);

bool IconButtonWithTooltip(const char* label, ImTextureID texture, ImVec2 size, ImVec2 inset, int iconIndex,
                           ImVec4 tint, const char* title = nullptr, const char* text = nullptr);
bool IconImageButton(const char* label, ImTextureID texture, ImVec2 size, ImVec2 inset, int iconIndex, ImU32 colour,
                     bool disabled = false, float rotationDeg = 0.0f);
void DrawAtlasIconAt(ImTextureID texture, ImVec2 position, ImVec2 size, ImVec2 inset, int iconIndex, ImVec4 tint);
bool LabelValueSwatchButton(const char* label, const char* valueText, ImVec2 size, ImVec4 colour);
// Value and label text colours of a swatch for a level 0..255 given as text.
void SwatchTextColours(const char* valueText, ImU32& valueColour, float& labelGrey);

bool SelectableEx(const char* label, ImTextureID texture, ImGuiSelectableFlags flags, ImVec2 size, int iconIndex, ImVec4 tint);
bool MenuItemSelectable(const char* label, ImTextureID texture, int iconIndex, ImVec4 tint);
bool BeginMenuWithIcon(const char* label, ImTextureID texture, bool enabled, int iconIndex, ImVec4 tint);
// A menu item with an atlas icon before its label that keeps ImGui's menu-item behaviour (it is
// hovered and chosen also while a sibling's submenu is open, and closes that submenu). Its id is
// that of "###" followed by the label.
bool MenuItemWithIcon(const char* label, ImTextureID texture, int iconIndex, ImVec4 tint);
// A NameSelectable row (chosen on release) with its shortcut hint drawn greyed at the row's
// right end, for a menu whose keys move a highlight over its rows.
bool MenuItemHighlighted(const std::string& name, int id, const char* shortcut, bool selected);
// A row showing a user's name (a file, an object, a layer) as whole text under the id `id`:
// a name is no label, so a "##" in it is shown and does not merge two rows.
bool NameSelectable(const std::string& name, int id, bool selected, ImGuiSelectableFlags flags = 0);
// The same row as a menu entry, greyed and inert when not enabled.
bool NameMenuItem(const std::string& name, int id, bool enabled = true, const char* shortcut = nullptr);
// A combo whose preview is a user's name, drawn whole over the combo's frame.
bool BeginNameCombo(const char* label, const std::string& preview);
// A sub-menu entry of a menu whose label is a user's name, drawn whole under the id `id`; an
// open one is closed with ImGui::EndMenu.
bool BeginNameMenu(const std::string& name, int id);
// A check box, a radio button, a collapsing header and a tree node whose label is a user's
// name, drawn whole as text under the id `id`, the widget answering over the name as over its
// own label. The tree node is unframed; an open one is closed with ImGui::TreePop.
bool NameCheckbox(const std::string& name, int id, bool* value);
bool NameRadioButton(const std::string& name, int id, bool active);
bool NameCollapsingHeader(const std::string& name, int id, ImGuiTreeNodeFlags flags = 0);
bool NameTreeNode(const std::string& name, int id, ImGuiTreeNodeFlags flags = 0);
// A button whose text holds a user's name, drawn whole and centred under the id `id`, as wide
// as the text and its frame padding.
bool NameButton(const std::string& text, int id);

bool OpenWindowMenuItem(ImVec2 size, ImTextureID texture, int windowIndex);
void ExpandAndFocusWindow(const char* windowName);
// The "Snap to vertex" checkbox of the point-capture tools, bound to the program's one
// vertex-snap flag: a change is stored at once as the preference "VertexSnap". True when
// clicked.
bool DrawVertexSnapOption();
