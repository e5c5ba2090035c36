// Window state of a tool window and the one place where the editor's window behaviour is added
// to Dear ImGui's Begin: first-use size, remembered position while collapsed, narrow collapsed
// title bar, maximise on double click, collapse on right click, pin button, nav suppression.
#pragma once

#include <imgui.h>

#include <functional>
#include <string>

class VWindowBase
{
public:
    virtual ~VWindowBase() = default;

    // True when the contents are to be drawn; the caller then draws and calls ImGui::End.
    // Options 1 or 2 give the window three quarters of the main viewport on first use.
    bool Begin(const char* name, ImGuiWindowFlags flags = 0, int options = 0);

    std::string name;
    bool open = false;
    bool arrowKeysUsedThisFrame = false;
    bool arrowKeysUsedPrevFrame = false;
    bool maximised = false;
    bool collapsedSizeSaved = false;
    bool sizeReset = false;
    bool resizeDragState = false;
    ImVec2 savedSize{0, 0};
    ImVec2 contentOrigin{0, 0};
    ImVec2 farCorner{0, 0};
    // Zoom units of the window's view record (node canvases); 12 draws at nominal size.
    float viewZoom = 8.0f;
};

extern VWindowBase* CurrentWindow;
// Not empty while a layout reset is in progress; new windows then appear at a fixed spot.
extern std::string LayoutResetStamp;
// Told about collapse (1) and expansion or focus (the window's ImGui id) for the arrangement.
extern std::function<void(unsigned int)> WindowArrangementSignal;

bool BeginWindowEx(const char* name, bool* open, ImGuiWindowFlags flags);
bool BeginRegistryWindow(int index, ImGuiWindowFlags flags = 0, int options = 0);
bool PinWindowButton(int iconIndex, int slot);
// The icon atlas texture the pin button and icon widgets draw from; null draws no icon.
extern ImTextureID IconAtlasTexture;
