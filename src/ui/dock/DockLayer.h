// Docking for Dear ImGui 1.86: dock spaces split into nodes, tabbed leaves, splitters, drop
// targets, and the docking branch's settings text ("DockId=" in window entries, the
// "[Docking][Data]" entry).
#pragma once

#include "ui/dock/DockNode.h"

#include <imgui.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct ImGuiContext;
struct ImGuiSettingsHandler;

// One per Dear ImGui context; destroy it before the context. Everything runs on the thread
// that draws the context. A frame of the main window:
//
//     ImGui::NewFrame();
//     ... main menu bar ...
//     dock.MainDockSpace();                    // "Main dock space" hosting "MyDockSpace"
//     if (dock.Begin("VIEWPORT", &open)) { ... }
//     dock.End();                              // after every Begin, like ImGui::End
//     ImGui::Render();
//
// Layouts load and save through Dear ImGui's own LoadIniSettingsFromMemory and
// SaveIniSettingsToMemory; the dock layer's part of the text rides along.
//
// Settings text. The dock layer writes one canonical form: "DockId=0x%08X[,order]" as the last
// line of a window entry; in "[Docking][Data]" each root and then its subtree depth first, every
// line unindented, its settings separated by one blank in the docking branch's order (ID, then
// Parent and SizeRef for a child or Window, Pos and Size for a root, Split, the flags, Selected),
// a zero Selected left out; LF line ends. Text in the canonical form loads and saves back byte
// for byte. The text the docking branch itself writes (lines indented by node depth, the
// keyword column padded with blanks, CR LF line ends, settings in any order, settings unknown
// here) loads into the same tree and is written back in the canonical form, not as it was.
// Children must follow their parent, two at most: a node that does not fit the tree is left
// out with a log line, and windows docked into it float.
class DockLayer
{
public:
    // Registers the "Docking" settings handler and adds "DockId=" to the "Window" entries.
    explicit DockLayer(ImGuiContext* context);
    ~DockLayer();
    DockLayer(const DockLayer&) = delete;
    DockLayer& operator=(const DockLayer&) = delete;

    // The host window `hostName` on the main viewport's work area (below the main menu bar)
    // with the dock space `dockSpaceName` inside it, filling it. Returns the dock space id.
    ImGuiID MainDockSpace(const char* hostName = "Main dock space", const char* dockSpaceName = "MyDockSpace");

    // The dock space `id` fills the rest of the current window's content region. Call once per
    // frame from inside its host window, normally before the windows that dock into it are
    // begun; a docked window begun before it takes its leaf's rectangle of the last frame.
    void DockSpace(ImGuiID id);

    // In place of ImGui::Begin for every window that can dock; always pair with End. A docked
    // window that is not its leaf's selected tab returns false without beginning an ImGui window.
    bool Begin(const char* name, bool* open = nullptr, ImGuiWindowFlags flags = 0);
    void End();

    // Begin in two halves, for window code that calls ImGui::Begin itself (the tool windows'
    // VWindowBase::Begin). PrepareBegin places a docked window on its leaf and adds the flags a
    // docked window needs; HiddenTab means: do not begin the window this frame. FinishBegin,
    // right after ImGui::Begin returned `shown`, draws the tab bar of a docked window and follows
    // the drag of a floating one towards the drop targets.
    enum class Placement
    {
        Floating,
        Docked,
        HiddenTab,
    };
    Placement PrepareBegin(const char* name, ImGuiWindowFlags& flags);
    void FinishBegin(const char* name, Placement placement, bool shown, bool titleBarMenu);

    // The dock layer of the current Dear ImGui context; null when it has none.
    static DockLayer* Current();

    // Docks the window as the last tab of the leaf `nodeId` and selects it; with a direction,
    // splits the leaf first and docks into the new half on that side. A split node (a dock
    // space that holds a layout) takes the window into its central node, or into its first
    // leaf when it has none.
    bool DockWindow(const char* name, ImGuiID nodeId, ImGuiDir side = ImGuiDir_None);
    // Makes a docked window float again; an emptied leaf merges back into its parent.
    void UndockWindow(const char* name);
    // Brings a docked window to the front of its leaf (its tab becomes the selected one, also
    // when the window is opened only now). False when the window is not docked.
    bool SelectTab(const char* name);

    // Menu items for a context menu: "Undock" for a docked window, "Dock into" a visible leaf
    // for a floating one.
    void DockMenuItems(const char* name);

    // When on (the default), right-clicking the title bar of a floating window opens a popup
    // with DockMenuItems.
    void SetTitleBarMenu(bool on) { titleBarMenu_ = on; }

    ImGuiID WindowDockId(const char* name) const;
    int WindowDockOrder(const char* name) const;
    // True while the window is shown docked: begun into a leaf in this or the previous frame.
    bool IsDocked(ImGuiID windowId) const;
    // The leaf the window is docked in when it is shown docked, else null.
    const DockNode* DockedLeaf(ImGuiID windowId) const;
    const DockNode* FindNode(ImGuiID id) const;

    // Rectangles of the last frame, for pointer input.
    bool TabRect(const char* name, ImVec2& min, ImVec2& max) const;
    bool SplitterRect(ImGuiID splitNodeId, ImVec2& min, ImVec2& max) const;
    bool DropTargetRect(ImGuiID leafId, ImGuiDir side, ImVec2& min, ImVec2& max) const;

    // The docking branch's tab id of a window: "#TAB" hashed with the window id as seed.
    static ImGuiID TabId(ImGuiID windowId);

    static constexpr float kSplitterSize = 2.0f;
    static constexpr float kDropTargetSize = 32.0f;

private:
    friend struct DockSettingsHooks;

    struct WindowEntry
    {
        std::string name;
        ImGuiID dockId = 0;
        int order = -1;          // tab order in its leaf; -1 writes "DockId=" without order
        int lastFrame = -1;      // frame of the last Begin
        int dockedFrame = -1;    // frame of the last Begin into a leaf
        int selectFrame = -1;    // frame its leaf's selection was given to it (docked, or loaded)
        bool floatNext = false;  // just undocked: place it at floatPos, floatSize
        ImVec2 floatPos, floatSize;
        ImVec2 tabMin, tabMax;   // tab rectangle drawn last
    };

    DockNode* Find(ImGuiID id);
    WindowEntry& Entry(ImGuiID windowId, const char* name);
    const WindowEntry* FindEntry(const char* name) const;
    DockNode* NewNode(ImGuiID parentId);
    ImGuiID GenerateNodeId() const;
    bool ContainsCentral(const DockNode& node);
    void UpdateVisible(DockNode& node);
    void Layout(DockNode& node, ImVec2 pos, ImVec2 size);
    void UpdateSplitters(DockNode& node);
    void UpdateDropTargets(DockNode& root);
    DockNode* LeafAt(DockNode& node, ImVec2 point);
    DockNode* LiveLeaf(const WindowEntry& entry);
    DockNode* TargetLeaf(DockNode& node);
    void DockInto(WindowEntry& entry, ImGuiID windowId, DockNode& leaf);
    DockNode* SplitLeaf(DockNode& leaf, ImGuiDir side);
    void RemoveIfEmpty(ImGuiID leafId);
    void DrawTabBar(DockNode& leaf);
    void GatherLiveWindows();

    // Settings text.
    void ClearSettings();
    void ReadSettingsLine(const char* line);
    void WriteSettings(std::string& out) const;
    void WriteSubtree(const DockNode& node, std::string& out) const;
    std::string AddDockIdLines(const char* windowEntries) const;

    ImGuiContext* context_;
    std::unordered_map<ImGuiID, std::unique_ptr<DockNode>> nodes_;
    std::vector<ImGuiID> roots_;  // in settings order
    std::unordered_map<ImGuiID, WindowEntry> windows_;
    std::vector<bool> began_;     // per Begin: whether ImGui::Begin was called
    std::vector<ImGuiID> lastDocked_; // windows begun docked since the previous frame's dock space
    int gatheredFrame_ = -1;

    ImGuiID draggedWindow_ = 0;   // floating window being dragged towards a drop target
    ImGuiID splitterNode_ = 0;    // split node whose splitter is held
    float splitterStart_[2] = {0, 0};
    float splitterClick_ = 0;
    bool titleBarMenu_ = true;

    // The "Window" handler's own functions, wrapped to read and write "DockId=".
    void (*windowReadLine_)(ImGuiContext*, ImGuiSettingsHandler*, void*, const char*) = nullptr;
    void (*windowWriteAll_)(ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer*) = nullptr;
};
