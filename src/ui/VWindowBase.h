// Window state of a tool window and the one place where the editor's window behaviour is added
// to Dear ImGui's Begin: first-use size and place, remembered position while collapsed, narrow
// collapsed title bar, maximise on double click, collapse on right click, pin button, nav
// suppression.
#pragma once

#include "core/util/UniqueId.h"

#include <imgui.h>

struct ImGuiWindow;

#include <glm/vec2.hpp>

#include <cstdint>

#include <functional>
#include <string>

// The view of a window's canvas: the screen offset subtracted from content positions (pan)
// and the zoom level (12 draws at nominal size), for the first and for a second pane.
struct WindowView
{
    glm::vec2 pan{0.0f, 0.0f};
    glm::vec2 secondPan{0.0f, 0.0f};
    float zoomLevel = 8.0f;
    float secondZoomLevel = 8.0f;
    float paneSplit = 0.5f;
};

// The snap size of movable elements and the step of a node canvas's fine grid.
float UiUnit();

class VWindowBase
{
public:
    VWindowBase();
    virtual ~VWindowBase();
    VWindowBase(const VWindowBase&) = delete;
    VWindowBase& operator=(const VWindowBase&) = delete;

    // The quick-tips topic of the window; null when it has none.
    virtual const char* GetName() { return nullptr; }
    // Puts pan and zoom back to where a new window starts, for the current UI unit.
    virtual void UpdateDpiMetrics();
    // The ImGui window name: by default the unique id; derived windows return their visible
    // title, "###" and the unique id, so a shared title keeps each window its own identity.
    virtual std::string GetTitle() { return uniqueId; }
    virtual VWindowBase* Self() { return this; }

    // True when the contents are to be drawn; the caller then draws and calls ImGui::End.
    // Options 1 or 2 give the window three quarters of the main viewport on first use, placed
    // inside the main window. With 4 besides (a node canvas) the first-use height also holds a
    // new view's canvas origin and as much again below it, as far as the main window allows.
    bool Begin(const char* name, ImGuiWindowFlags flags = 0, int options = 0);

    char uniqueId[kUniqueIdLength + 1] = {};
    // The window shows the quick-tips info button on its canvas.
    bool quickTipsButton = false;
    WindowView* view = nullptr;
    // A content position the user chose for a new element (right click, Shift + A, paste).
    glm::vec2 menuPosition{0.0f, 0.0f};
    // The whole ImGui window: its screen position and position plus size, written by Begin.
    glm::vec2 windowMaximum{0.0f, 0.0f};
    glm::vec2 windowPosition{0.0f, 0.0f};
    // Which node kinds the add-node menu offers: 1 layer editor, 2 Devices window, 4 projector.
    int32_t nodeKindMask = 0;
    // The canvas's share of the window width; 1 hides the side panel. The remembered split is
    // the last one below 1, given back when the panel is shown again.
    float splitRatio = 0.75f;
    float rememberedSplit = 0.75f;
    // The operator has dragged the splitter: the split stays where it was put.
    bool splitDragged = false;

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
};

extern VWindowBase* CurrentWindow;
// Not empty while a layout reset is in progress; new windows then appear at a fixed spot.
extern std::string LayoutResetStamp;
// Told about collapse (1) and expansion or focus (the window's ImGui id) for the arrangement.
extern std::function<void(unsigned int)> WindowArrangementSignal;

bool BeginWindowEx(const char* name, bool* open, ImGuiWindowFlags flags);
// The spot where a floating tool window opens the first time: 72 * s + 128 pixels right of and
// 16 * s below the viewport window's top-left corner (the work area's corner while there is no
// viewport window). The window arrangement gives it to a window it has not placed before.
ImVec2 FirstFloatingSpot();
// Moves the rectangle at pos, size large, into the main viewport's work area, shrinking it
// where it is larger: a window placed so lies wholly inside the main window, below its menu bar.
void FitInWorkArea(ImVec2& pos, ImVec2& size);
bool BeginRegistryWindow(int index, ImGuiWindowFlags flags = 0, int options = 0);
bool PinWindowButton(int iconIndex, int slot);
// The icon atlas texture the pin button and icon widgets draw from; null draws no icon.
extern ImTextureID IconAtlasTexture;
// The grey-level image and the wide white mark, by texture id; null until the default textures
// are made.
extern ImTextureID GrayRampTexture;
extern ImTextureID WideMarkTexture;

// A window's pin and the place it remembers while folded are kept in Dear ImGui's settings
// text beside the window entries, one "[WindowState][name]" entry ("Pinned=1",
// "FoldPos=x,y") for each window that is pinned or holds a fold place, so they persist with
// the workspace. Installed and removed with the dock layer of the context.
void InstallWindowStateSettings(ImGuiContext* context);
// The key of a window's own entry `key` ("##is_pinned", "##winposx" ...) in its state storage,
// as its Begin makes it inside the window's id scope.
ImGuiID WindowStateKey(const ImGuiWindow* window, const char* key);
void RemoveWindowStateSettings(ImGuiContext* context);
// The name of those entries' type in the settings text.
constexpr const char* kWindowStateSettingsType = "WindowState";
