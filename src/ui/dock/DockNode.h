// One node of a dock tree: a dock space root, a split node or a leaf that holds tabbed windows.
// The stored fields are exactly what a "[Docking][Data]" line carries.
#pragma once

#include <imgui.h>

#include <vector>

enum DockNodeFlag : unsigned
{
    // In the order the settings text writes them.
    DockNodeFlag_NoResize = 1u << 0,
    DockNodeFlag_CentralNode = 1u << 1,
    DockNodeFlag_NoTabBar = 1u << 2,
    DockNodeFlag_HiddenTabBar = 1u << 3,
    DockNodeFlag_NoWindowMenuButton = 1u << 4,
    DockNodeFlag_NoCloseButton = 1u << 5,
};

enum class DockSplit
{
    None,
    X,  // children side by side
    Y,  // children above each other
};

struct DockNode
{
    // Stored in the settings text.
    ImGuiID id = 0;
    ImGuiID parentId = 0;
    bool isDockSpace = false;   // "DockSpace" line: a root hosted by a window
    ImGuiID hostWindowId = 0;   // "Window=" of a dock space
    ImVec2 pos;                 // roots: "Pos="; every node: its rectangle this frame
    ImVec2 size;                // roots: "Size="; every node: its rectangle this frame
    ImVec2 sizeRef;             // children: "SizeRef=", the size the parent's split shares out
    DockSplit split = DockSplit::None;
    unsigned flags = 0;
    ImGuiID selectedTabId = 0;  // "Selected=": the tab id of the window shown in a leaf
    ImGuiID children[2] = {0, 0};

    // Live state, rebuilt every frame.
    std::vector<ImGuiID> windows;  // windows submitted into this leaf, in tab order
    bool visible = false;
    int layoutFrame = -1;  // frame of the last layout

    bool IsLeaf() const { return split == DockSplit::None; }
    bool Has(unsigned flag) const { return (flags & flag) != 0; }
};
