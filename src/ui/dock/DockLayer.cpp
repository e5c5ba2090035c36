// Dock layer: settings hooks, per-frame layout, splitters, tab bars, drop targets.
//
// Contents
//   Settings hooks     "Docking" handler; "DockId=" read into and written from the "Window" entries
//   Nodes              lookup, creation, split, merge
//   Frame              dock space layout, splitters, drop targets, Begin/End, tab bars
//   Queries and menus
#include "ui/dock/DockLayer.h"

#include "core/util/LogMessage.h"
#include "ui/dock/DockSettingsText.h"
#include "ui/VWindowBase.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Keeps a tree of dock nodes and a table of window entries, joined by ids: an entry names its
// leaf, and each leaf's live window list is rebuilt from the entries once a frame. DockSpace must
// run inside a host window; it gathers, marks visibility, lays out, then serves splitters and
// drops. Begin looks up the window's leaf, fixes the window to that rectangle or leaves it
// floating, and draws the tab bar for the selected tab. Loading and saving go through hooks on
// Dear ImGui's settings handlers, which find the layer in UserData.
constexpr const char* kDockingTypeName = "Docking";
constexpr const char* kLogCategory = "Workspace";  // the dock tree is the workspace's layout
// The deepest node a settings text may place. Layouts split a few levels deep; the tree is
// walked recursively every frame, so a text nesting thousands of levels would end the program.
constexpr int kMaxReadDepth = 128;

ImGuiSettingsHandler* FindHandler(ImGuiContext& g, const char* typeName)
{
    const ImGuiID hash = ImHashStr(typeName);
    for (ImGuiSettingsHandler& h : g.SettingsHandlers)
        if (h.TypeHash == hash)
            return &h;
    return nullptr;
}

// The result indexes an ImVec2: 0 for x, 1 for y. DockSplit::None also gives 0, so callers test
// for a leaf first.
int Axis(DockSplit split) { return split == DockSplit::Y ? 1 : 0; }

// The far edges are excluded, so two rectangles that touch do not share a point: with 0 to 100 and
// 100 to 200, x = 100 belongs to the second only.
bool Contains(ImVec2 min, ImVec2 max, ImVec2 p) { return p.x >= min.x && p.y >= min.y && p.x < max.x && p.y < max.y; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings hooks
// ---------------------------------------------------------------------------------------------

struct DockSettingsHooks
{
    // Works for both hooked handlers, since the constructor puts the layer into the UserData of
    // each.
    static DockLayer* Self(ImGuiSettingsHandler* h) { return static_cast<DockLayer*>(h->UserData); }

    static void Clear(ImGuiContext*, ImGuiSettingsHandler* h) { Self(h)->ClearSettings(); }

    // Dear ImGui hands the returned pointer to the line reader and skips the lines while it is
    // null. The 1 only means accepted; Line ignores it, and it must not be dereferenced.
    static void* Open(ImGuiContext*, ImGuiSettingsHandler*, const char* name)
    {
        // One entry, "[Docking][Data]"; lines of any other entry are skipped.
        return std::strcmp(name, "Data") == 0 ? reinterpret_cast<void*>(1) : nullptr;
    }

    static void Line(ImGuiContext*, ImGuiSettingsHandler* h, void*, const char* line) { Self(h)->ReadSettingsLine(line); }

    static void Write(ImGuiContext*, ImGuiSettingsHandler* h, ImGuiTextBuffer* out)
    {
        std::string text;
        Self(h)->WriteSettings(text);
        out->append(text.c_str(), text.c_str() + text.size());
    }

    // Takes the dock line out of a window entry and passes the other lines to the reader that was
    // installed before.
    static void WindowLine(ImGuiContext* ctx, ImGuiSettingsHandler* h, void* entry, const char* line)
    {
        DockLayer* self = Self(h);
        if (std::strncmp(line, "DockId=", 7) == 0)
        {
            auto* settings = static_cast<ImGuiWindowSettings*>(entry);
            unsigned id = 0;
            int order = -1;
            // "DockId=0x00000003,2" reads two values, node 3 and order 2; "DockId=0x00000003"
            // reads one and leaves the order at -1.
            const int n = std::sscanf(line, "DockId=0x%X,%d", &id, &order);
            if (n >= 1)
            {
                DockLayer::WindowEntry& e = self->Entry(settings->ID, settings->GetName());
                e.dockId = id;
                e.order = n == 2 ? order : -1;
                // The stamp lets GatherLiveWindows keep a selection loaded with the layout
                // although this window has not been begun yet.
                e.selectFrame = ImGui::GetFrameCount();
            }
            return;
        }
        self->windowReadLine_(ctx, h, entry, line);
    }

    static void WindowWrite(ImGuiContext* ctx, ImGuiSettingsHandler* h, ImGuiTextBuffer* out)
    {
        DockLayer* self = Self(h);
        // The previous writer fills a buffer of its own, because `out` may already hold other
        // handlers' text and the dock lines must be inserted between the window lines.
        ImGuiTextBuffer own;
        self->windowWriteAll_(ctx, h, &own);
        const std::string text = self->AddDockIdLines(own.c_str());
        out->append(text.c_str(), text.c_str() + text.size());
    }
};

DockLayer::DockLayer(ImGuiContext* context) : context_(context)
{
    ImGuiContext& g = *context_;
    // The pointer leads into the context's handler vector, so it is used up before the push_back
    // below, which may move that vector's storage.
    if (ImGuiSettingsHandler* window = FindHandler(g, "Window"))
    {
        windowReadLine_ = window->ReadLineFn;
        windowWriteAll_ = window->WriteAllFn;
        window->ReadLineFn = DockSettingsHooks::WindowLine;
        window->WriteAllFn = DockSettingsHooks::WindowWrite;
        window->UserData = this;
    }
    ImGuiSettingsHandler docking;
    docking.TypeName = kDockingTypeName;
    docking.TypeHash = ImHashStr(kDockingTypeName);
    docking.ClearAllFn = DockSettingsHooks::Clear;
    // Clearing is also the read-init step, so a load starts from an empty tree and does not take
    // old nodes for duplicates.
    docking.ReadInitFn = DockSettingsHooks::Clear;
    docking.ReadOpenFn = DockSettingsHooks::Open;
    docking.ReadLineFn = DockSettingsHooks::Line;
    docking.WriteAllFn = DockSettingsHooks::Write;
    docking.UserData = this;
    g.SettingsHandlers.push_back(docking);
    // The windows' pins and fold places ride in the same text, after the dock tree.
    InstallWindowStateSettings(context_);
}

// Needs the context to be alive still: it takes the handler out and gives the "Window" entries
// their former functions back.
DockLayer::~DockLayer()
{
    RemoveWindowStateSettings(context_);
    ImGuiContext& g = *context_;
    for (int i = 0; i < g.SettingsHandlers.Size; ++i)
    {
        if (g.SettingsHandlers[i].UserData == this && g.SettingsHandlers[i].TypeHash == ImHashStr(kDockingTypeName))
        {
            // Erasing shifts the handlers behind it, so the loop stops here and the window handler
            // is looked up afresh afterwards.
            g.SettingsHandlers.erase(g.SettingsHandlers.Data + i);
            break;
        }
    }
    // The UserData test keeps this layer from undoing hooks that another one has installed since.
    if (ImGuiSettingsHandler* window = FindHandler(g, "Window"); window && window->UserData == this)
    {
        window->ReadLineFn = windowReadLine_;
        window->WriteAllFn = windowWriteAll_;
        window->UserData = nullptr;
    }
}

void DockLayer::ClearSettings()
{
    // Loading replaces the whole layout: windows that the new text does not dock float.
    nodes_.clear();
    roots_.clear();
    // The entries themselves stay, with their names and frame stamps; only their place in the tree
    // is dropped.
    for (auto& [id, e] : windows_)
    {
        e.dockId = 0;
        e.order = -1;
    }
    // A splitter or window drag in progress refers to the old layout and ends here. Resetting
    // gatheredFrame_ makes the next DockSpace gather again, even within the same frame.
    splitterNode_ = 0;
    draggedWindow_ = 0;
    gatheredFrame_ = -1;
}

void DockLayer::ReadSettingsLine(const char* line)
{
    // A line that cannot take its place in the tree is left out, and said so: the windows
    // docked into it float instead, which the user would otherwise not understand.
    if (line[std::strspn(line, " \t\r\n")] == '\0')
        return;
    // The tree is changed only after the checks have passed, so a rejected line leaves no
    // half-linked node behind.
    DockNode node;
    if (!ParseDockLine(line, node) || node.id == 0)
    {
        LogMessage(kLogCategory, LogLevel_Warning, "Docking settings line \"%s\" is not a dock node; it is left out.", line);
        return;
    }
    // Tested before anything is linked: storing a second node under the same id would free the
    // first one while its parent and children still refer to it.
    if (Find(node.id))
    {
        LogMessage(kLogCategory, LogLevel_Warning, "Dock node 0x%08X is listed twice; the second one is left out.", node.id);
        return;
    }
    if (node.parentId != 0)
    {
        // Children follow their parent (depth first); the first one read is the first child.
        DockNode* parent = Find(node.parentId);
        // A rejected node is not stored, so its own children, read later, end here too.
        if (!parent)
        {
            LogMessage(kLogCategory, LogLevel_Warning,
                       "Dock node 0x%08X comes before its parent 0x%08X; it is left out.", node.id, node.parentId);
            return;
        }
        // Counts the levels below the root: a child of a root gets 1, a grandchild 2. Depth 128 is
        // still accepted; at 129 the walk stops and the node is left out.
        int depth = 1;
        for (const DockNode* up = parent; up && up->parentId != 0 && depth <= kMaxReadDepth; up = Find(up->parentId))
            ++depth;
        if (depth > kMaxReadDepth)
        {
            LogMessage(kLogCategory, LogLevel_Warning,
                       "Dock node 0x%08X lies deeper than %d levels; it is left out.", node.id, kMaxReadDepth);
            return;
        }
        // The first free child slot, or -1 when both are taken. The slot decides the side, since
        // Layout places child 0 to the left or on top.
        int slot = parent->children[0] == 0 ? 0 : parent->children[1] == 0 ? 1 : -1;
        if (slot < 0)
        {
            LogMessage(kLogCategory, LogLevel_Warning,
                       "Dock node 0x%08X is a third child of 0x%08X; it is left out.", node.id, node.parentId);
            return;
        }
        parent->children[slot] = node.id;
    }
    else
    {
        roots_.push_back(node.id);
    }
    nodes_[node.id] = std::make_unique<DockNode>(node);
}

void DockLayer::WriteSettings(std::string& out) const
{
    // Without a root no header is written either, so the text gets no empty entry.
    if (roots_.empty())
        return;
    out += "[Docking][Data]\n";
    for (ImGuiID id : roots_)
        if (auto it = nodes_.find(id); it != nodes_.end())
            WriteSubtree(*it->second, out);
    out += "\n";
}

void DockLayer::WriteSubtree(const DockNode& node, std::string& out) const
{
    // The parent goes out before its children, and child 0 before child 1, because
    // ReadSettingsLine looks up the parent and fills the slots in the order it reads.
    out += FormatDockLine(node);
    out += "\n";
    for (ImGuiID child : node.children)
        if (auto it = nodes_.find(child); child != 0 && it != nodes_.end())
            WriteSubtree(*it->second, out);
}

std::string DockLayer::AddDockIdLines(const char* text) const
{
    // Dear ImGui's own window entries end with an empty line; the dock id goes just before it.
    std::string out;
    ImGuiID current = 0;
    const char* p = text;
    while (*p)
    {
        const char* end = std::strchr(p, '\n');
        if (!end)
            end = p + std::strlen(p);
        std::string line(p, end);
        if (line.rfind("[Window][", 0) == 0)
        {
            size_t close = line.rfind(']');
            // The name starts after the nine characters of "[Window][". In "[Window][Logs]" the
            // last bracket is at 13, so four characters are taken. Searching from the end keeps a
            // name that contains a bracket whole; without a closing bracket the rest of the line
            // is used. The hash is the key of windows_.
            current = ImHashStr(line.substr(9, close == std::string::npos || close < 9 ? std::string::npos : close - 9).c_str());
        }
        else if (line.empty() && current != 0)
        {
            auto it = windows_.find(current);
            if (it != windows_.end() && it->second.dockId != 0)
            {
                char buffer[48];
                // A negative order means none is known, and the line is written without it, the
                // short form WindowLine also reads.
                if (it->second.order >= 0)
                    std::snprintf(buffer, sizeof(buffer), "DockId=0x%08X,%d\n", it->second.dockId, it->second.order);
                else
                    std::snprintf(buffer, sizeof(buffer), "DockId=0x%08X\n", it->second.dockId);
                out += buffer;
            }
            // Forgetting the window makes further empty lines pass through without a second DockId
            // line.
            current = 0;
        }
        out += line;
        if (*end == '\n')
            out += '\n';
        // At the end of the text `p` stays on the terminating zero, which ends the loop; otherwise
        // it steps over the line break.
        p = *end ? end + 1 : end;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Nodes
// ---------------------------------------------------------------------------------------------

DockNode* DockLayer::Find(ImGuiID id)
{
    // Nodes are held by unique_ptr, so the pointer stays good while others are added and ends only
    // when this node is erased. An unknown id gives null.
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
}

const DockNode* DockLayer::FindNode(ImGuiID id) const
{
    auto it = nodes_.find(id);
    return it == nodes_.end() ? nullptr : it->second.get();
}

DockLayer::WindowEntry& DockLayer::Entry(ImGuiID windowId, const char* name)
{
    // Creates the entry on first use. The name is stored only while the entry has none; tab
    // labels, menus and drops read it from here.
    WindowEntry& e = windows_[windowId];
    if (e.name.empty())
        e.name = name;
    return e;
}

const DockLayer::WindowEntry* DockLayer::FindEntry(const char* name) const
{
    auto it = windows_.find(ImHashStr(name));
    return it == windows_.end() ? nullptr : &it->second;
}

ImGuiID DockLayer::GenerateNodeId() const
{
    // Small ids counted up from 1, as the docking branch numbers its nodes.
    ImGuiID id = 1;
    // Takes the lowest free number, so ids of removed nodes come back into use: with 1, 2 and 4
    // taken the next one is 3.
    while (nodes_.count(id))
        ++id;
    return id;
}

DockNode* DockLayer::NewNode(ImGuiID parentId)
{
    auto node = std::make_unique<DockNode>();
    node->id = GenerateNodeId();
    node->parentId = parentId;
    DockNode* raw = node.get();
    nodes_[raw->id] = std::move(node);
    return raw;
}

// Looks through the whole subtree. Layout asks this to find the side that should absorb changes of
// size.
bool DockLayer::ContainsCentral(const DockNode& node)
{
    if (node.Has(DockNodeFlag_CentralNode))
        return true;
    for (ImGuiID child : node.children)
        if (DockNode* c = child ? Find(child) : nullptr; c && ContainsCentral(*c))
            return true;
    return false;
}

DockNode* DockLayer::SplitLeaf(DockNode& leaf, ImGuiDir side)
{
    // The leaf becomes a split node; its windows, flags and selection move to one new child,
    // the other new child (on `side`) is returned empty.
    const DockSplit split = (side == ImGuiDir_Left || side == ImGuiDir_Right) ? DockSplit::X : DockSplit::Y;
    const int axis = Axis(split);
    const ImGuiID leafId = leaf.id;
    // The split leaf keeps its own id, so the link from its parent and its place in roots_ need no
    // change; both children get new ids.
    DockNode* old = NewNode(leafId);
    DockNode* added = NewNode(leafId);
    DockNode& parent = *Find(leafId);
    // The flags move along, the central mark among them, because the central node has to remain a
    // leaf.
    old->flags = parent.flags;
    old->selectedTabId = parent.selectedTabId;
    old->windows = std::move(parent.windows);
    parent.flags = 0;
    parent.selectedTabId = 0;
    parent.windows.clear();
    parent.split = split;

    ImVec2 full = parent.size;
    // A node that has not been laid out has no size yet; its reference size stands in, or 400 by
    // 300 for a root.
    if (full.x <= 0 || full.y <= 0)
        full = parent.parentId ? parent.sizeRef : ImVec2(400, 300);
    // Rounded down, with the odd pixel going to the old content: a width of 401 gives the new side
    // 200 and the old one 201.
    const float half = std::floor(full[axis] * 0.5f);
    old->sizeRef = full;
    added->sizeRef = full;
    old->sizeRef[axis] = full[axis] - half;
    added->sizeRef[axis] = half;
    old->pos = added->pos = parent.pos;
    old->size = old->sizeRef;
    added->size = added->sizeRef;

    // Child 0 is laid out left or on top, so a new leaf on the left or upper side must take that
    // slot.
    const bool addedFirst = side == ImGuiDir_Left || side == ImGuiDir_Up;
    parent.children[0] = addedFirst ? added->id : old->id;
    parent.children[1] = addedFirst ? old->id : added->id;
    // Entries must name a leaf. Left on the old id they would point at a split node, and LiveLeaf
    // would let their windows float.
    for (auto& [id, e] : windows_)
        if (e.dockId == leafId)
            e.dockId = old->id;
    return added;
}

void DockLayer::RemoveIfEmpty(ImGuiID leafId)
{
    // An emptied leaf gives its space back: the parent takes over the sibling's content.
    DockNode* leaf = Find(leafId);
    // A root or a central leaf stays even when empty, since it has no sibling to hand its space to
    // or must remain as the free area.
    if (!leaf || !leaf->IsLeaf() || leaf->parentId == 0 || leaf->Has(DockNodeFlag_CentralNode))
        return;
    // Asks the entries, not the leaf's live list: a docked window that is closed at the moment
    // still holds its place.
    for (const auto& [id, e] : windows_)
        if (e.dockId == leafId)
            return;
    DockNode* parent = Find(leaf->parentId);
    if (!parent)
        return;
    // The parent keeps its id and reference size and takes over the rest. For split 1 with leaves
    // 2 and 3, emptying 2 turns node 1 into the leaf with 3's windows, moves the entries from 3 to
    // 1 and erases both children. What surrounds node 1 is not touched.
    const ImGuiID siblingId = parent->children[0] == leafId ? parent->children[1] : parent->children[0];
    DockNode* sibling = Find(siblingId);
    parent->children[0] = parent->children[1] = 0;
    parent->split = DockSplit::None;
    if (sibling)
    {
        parent->split = sibling->split;
        parent->flags = sibling->flags;
        parent->selectedTabId = sibling->selectedTabId;
        parent->children[0] = sibling->children[0];
        parent->children[1] = sibling->children[1];
        parent->windows = sibling->windows;
        // When the sibling was a split itself, its children must learn their new parent before the
        // sibling is erased.
        for (ImGuiID child : parent->children)
            if (DockNode* c = child ? Find(child) : nullptr)
                c->parentId = parent->id;
        for (auto& [id, e] : windows_)
            if (e.dockId == siblingId)
                e.dockId = parent->id;
        // Erased only now, because the copies above read from it.
        nodes_.erase(siblingId);
    }
    nodes_.erase(leafId);
}

void DockLayer::DockInto(WindowEntry& entry, ImGuiID windowId, DockNode& leaf)
{
    // The new tab goes behind the last one: orders 0, 1 and 4 give 5, and an empty leaf gives 0.
    // The window's own former order does not count.
    int order = -1;
    for (const auto& [id, e] : windows_)
        if (e.dockId == leaf.id && id != windowId)
            order = std::max(order, e.order);
    entry.dockId = leaf.id;
    entry.order = order + 1;
    // Cancels a floating place still waiting from an undock, which a later Begin would otherwise
    // apply.
    entry.floatNext = false;
    entry.selectFrame = ImGui::GetFrameCount();
    // The docked window becomes the selected tab; together with selectFrame this holds until it
    // has been begun.
    leaf.selectedTabId = TabId(windowId);
    if (std::find(leaf.windows.begin(), leaf.windows.end(), windowId) == leaf.windows.end())
        leaf.windows.push_back(windowId);
}

DockNode* DockLayer::TargetLeaf(DockNode& node)
{
    if (node.IsLeaf())
        return &node;
    DockNode* first = nullptr;
    // Depth first without recursion. The second child is pushed first, so the first child is
    // looked at first. A central leaf wins at once; otherwise the first leaf found is taken.
    std::vector<DockNode*> stack{&node};
    while (!stack.empty())
    {
        DockNode* n = stack.back();
        stack.pop_back();
        if (n->IsLeaf())
        {
            if (n->Has(DockNodeFlag_CentralNode))
                return n;
            if (!first)
                first = n;
            continue;
        }
        for (int i = 1; i >= 0; --i)
            if (DockNode* c = n->children[i] ? Find(n->children[i]) : nullptr)
                stack.push_back(c);
    }
    return first;
}

bool DockLayer::DockWindow(const char* name, ImGuiID nodeId, ImGuiDir side)
{
    DockNode* target = Find(nodeId);
    DockNode* leaf = target ? TargetLeaf(*target) : nullptr;
    // Leaves before anything has changed, for an unknown node or one without a leaf.
    if (!leaf)
        return false;
    nodeId = leaf->id;
    const ImGuiID windowId = ImHashStr(name);
    WindowEntry& entry = Entry(windowId, name);
    const ImGuiID previous = entry.dockId;
    // The live list of the old leaf is corrected at once, as it would otherwise name the window
    // until the next gathering.
    if (previous != 0)
        if (DockNode* from = Find(previous))
            from->windows.erase(std::remove(from->windows.begin(), from->windows.end(), windowId), from->windows.end());
    if (side != ImGuiDir_None)
    {
        DockNode* added = SplitLeaf(*leaf, side);
        // `nodeId` is now the split node, so the child that is not the added one holds the leaf's
        // former content.
        const ImGuiID oldChild = Find(nodeId)->children[0] == added->id ? Find(nodeId)->children[1] : Find(nodeId)->children[0];
        const ImGuiID addedId = added->id;
        entry.dockId = 0;
        DockInto(entry, windowId, *added);
        RemoveIfEmpty(oldChild);  // the window was alone in the leaf it split
        // The removal may have folded the split back. A window alone in non-central leaf 1,
        // dropped on that leaf's own left side, makes children 2 (empty) and 3; 2 goes, 3 merges
        // into 1, and the entry points at 1 again.
        if (Find(addedId) == nullptr)
            return true;
    }
    else
    {
        entry.dockId = 0;
        DockInto(entry, windowId, *leaf);
    }
    // Clears up the leaf the window came from. If that was the leaf just split, it is no longer a
    // leaf and RemoveIfEmpty leaves it alone.
    if (previous != 0 && previous != entry.dockId)
        RemoveIfEmpty(previous);
    return true;
}

bool DockLayer::SelectTab(const char* name)
{
    auto it = windows_.find(ImHashStr(name));
    // False for an unknown or floating window; nothing is selected then.
    if (it == windows_.end() || it->second.dockId == 0)
        return false;
    DockNode* leaf = Find(it->second.dockId);
    if (!leaf || !leaf->IsLeaf())
        return false;
    leaf->selectedTabId = TabId(it->first);
    // Without the stamp the next gathering would give the selection to the first tab if this
    // window has not been begun recently.
    it->second.selectFrame = ImGui::GetFrameCount();
    return true;
}

void DockLayer::UndockWindow(const char* name)
{
    const ImGuiID windowId = ImHashStr(name);
    auto it = windows_.find(windowId);
    if (it == windows_.end() || it->second.dockId == 0)
        return;
    WindowEntry& e = it->second;
    const ImGuiID from = e.dockId;
    DockNode* leaf = Find(from);
    // Only noted here; the next PrepareBegin applies place and size once, after which the user can
    // move the window freely.
    e.floatNext = true;
    // Read from the leaf now, because RemoveIfEmpty below may free it. The window appears 32
    // pixels in from the leaf's corner, at least 200 by 150 large.
    e.floatPos = leaf ? ImVec2(leaf->pos.x + 32, leaf->pos.y + 32) : ImVec2(60, 60);
    e.floatSize = leaf ? ImMax(leaf->size, ImVec2(200, 150)) : ImVec2(400, 300);
    // Must come before RemoveIfEmpty, which counts the entries that still name the leaf.
    e.dockId = 0;
    e.order = -1;
    if (leaf)
        leaf->windows.erase(std::remove(leaf->windows.begin(), leaf->windows.end(), windowId), leaf->windows.end());
    RemoveIfEmpty(from);
}

// ---------------------------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------------------------

void DockLayer::GatherLiveWindows()
{
    // A window counts in its leaf when it was begun since the previous frame's dock space: in
    // the previous frame, or already in this one before the dock space (the docking branch has
    // the same one-frame delay).
    const int frame = ImGui::GetFrameCount();
    for (auto& [id, node] : nodes_)
        node->windows.clear();
    // The windows begun as docked in this frame or the previous one. DockSpace pushes them behind
    // the floating ones, and the splitters accept the mouse over them.
    lastDocked_.clear();
    for (const auto& [id, e] : windows_)
    {
        if (e.dockId != 0 && e.lastFrame >= frame - 1)
            if (DockNode* leaf = Find(e.dockId); leaf && leaf->IsLeaf())
                leaf->windows.push_back(id);
        if (e.dockedFrame >= frame - 1)
            lastDocked_.push_back(id);
    }
    for (auto& [id, node] : nodes_)
    {
        // Equal orders fall back to the window id, so tabs keep a steady sequence from frame to
        // frame.
        std::sort(node->windows.begin(), node->windows.end(), [this](ImGuiID a, ImGuiID b) {
            const int oa = windows_[a].order, ob = windows_[b].order;
            return oa != ob ? oa < ob : a < b;
        });
        if (node->windows.empty())
            continue;
        // The selection stays with a live window, and for one frame with a window it was just
        // given to (docked or loaded with the layout) that has not been begun yet.
        bool selectedLive = false;
        for (ImGuiID w : node->windows)
            selectedLive |= TabId(w) == node->selectedTabId;
        for (const auto& [windowId, e] : windows_)
            selectedLive |= e.dockId == node->id && e.selectFrame >= frame - 1 && TabId(windowId) == node->selectedTabId;
        // The selected window is gone, so the first tab takes over; otherwise no tab of this leaf
        // would be drawn.
        if (!selectedLive)
            node->selectedTabId = TabId(node->windows.front());
    }
}

// Works upwards from the leaves and must run after the gathering, as it depends on the live lists.
// A split is visible as soon as one of its children is.
void DockLayer::UpdateVisible(DockNode& node)
{
    if (node.IsLeaf())
    {
        node.visible = !node.windows.empty() || node.Has(DockNodeFlag_CentralNode);
        return;
    }
    node.visible = false;
    for (ImGuiID child : node.children)
        if (DockNode* c = child ? Find(child) : nullptr)
        {
            // Called for both children without a shortcut, so that a second child's flags do not
            // keep last frame's values.
            UpdateVisible(*c);
            node.visible |= c->visible;
        }
}

void DockLayer::Layout(DockNode& node, ImVec2 pos, ImVec2 size)
{
    node.pos = pos;
    node.size = size;
    // LiveLeaf reads this stamp to tell a leaf of a drawn dock space from one whose dock space is
    // no longer submitted.
    node.layoutFrame = ImGui::GetFrameCount();
    if (node.IsLeaf())
        return;
    DockNode* a = node.children[0] ? Find(node.children[0]) : nullptr;
    DockNode* b = node.children[1] ? Find(node.children[1]) : nullptr;
    if (!a || !b)
    {
        // With one child missing, the other gets the whole rectangle.
        if (a)
            Layout(*a, pos, size);
        if (b)
            Layout(*b, pos, size);
        return;
    }
    if (!(a->visible && b->visible))
    {
        // A hidden side gives all its space to the other.
        Layout(*a, pos, size);
        Layout(*b, pos, size);
        return;
    }
    const int axis = Axis(node.split);
    const float avail = std::max(size[axis] - kSplitterSize, 0.0f);
    // The smallest share of a side, never more than half of what there is: with a minimum window
    // size of 32, 500 pixels give 32 and 40 pixels give 20.
    const float minEach = std::floor(std::min(avail, ImGui::GetStyle().WindowMinSize[axis] * 2.0f) * 0.5f);
    // The first child's share. With the central node in the second child, a reference size of 250
    // and 1000 pixels available, it gets 250 and the central side 750; widening the main window
    // then widens only the central side.
    float s0 = 0;
    // The side that holds the central node takes what the other side's reference size leaves.
    if (a->sizeRef[axis] > 0 && !ContainsCentral(*a) && ContainsCentral(*b))
        s0 = std::min(avail - minEach, a->sizeRef[axis]);
    else if (b->sizeRef[axis] > 0 && !ContainsCentral(*b) && ContainsCentral(*a))
        s0 = avail - std::min(avail - minEach, b->sizeRef[axis]);
    else
    {
        // Without such a fixed side the reference sizes count as a proportion: 300 and 100 share
        // 800 pixels as 600 and 200. If both are zero, the space is halved.
        const float sum = a->sizeRef[axis] + b->sizeRef[axis];
        const float ratio = sum > 0 ? a->sizeRef[axis] / sum : 0.5f;
        s0 = std::max(minEach, std::floor(avail * ratio + 0.5f));
    }
    // Holds the share between 0 and the available length, so the second side cannot become
    // negative.
    s0 = std::max(0.0f, std::min(s0, avail));
    ImVec2 size0 = size, size1 = size, pos1 = pos;
    size0[axis] = s0;
    size1[axis] = avail - s0;
    // The second side starts behind the bar; the gap left here is what SplitterRect reports.
    pos1[axis] += s0 + kSplitterSize;
    Layout(*a, pos, size0);
    Layout(*b, pos1, size1);
}

bool DockLayer::SplitterRect(ImGuiID splitNodeId, ImVec2& min, ImVec2& max) const
{
    const DockNode* node = FindNode(splitNodeId);
    if (!node || node->IsLeaf())
        return false;
    const DockNode* a = FindNode(node->children[0]);
    const DockNode* b = FindNode(node->children[1]);
    // With one side hidden the other covers the whole node, so there is no bar to grab.
    if (!a || !b || !a->visible || !b->visible)
        return false;
    const int axis = Axis(node->split);
    min = node->pos;
    max = ImVec2(node->pos.x + node->size.x, node->pos.y + node->size.y);
    // Along the split the bar runs from the end of the first child to the start of the second;
    // across it, it spans the node. Both come from the last Layout.
    min[axis] = a->pos[axis] + a->size[axis];
    max[axis] = b->pos[axis];
    return true;
}

void DockLayer::UpdateSplitters(DockNode& node)
{
    if (node.IsLeaf() || !node.visible)
        return;
    ImVec2 min, max;
    if (SplitterRect(node.id, min, max))
    {
        ImGuiContext& g = *context_;
        ImGuiIO& io = g.IO;
        const int axis = Axis(node.split);
        DockNode& a = *Find(node.children[0]);
        DockNode& b = *Find(node.children[1]);
        // The bar is only kSplitterSize wide; grabbing reaches a few pixels into both sides.
        ImVec2 hitMin = min, hitMax = max;
        hitMin[axis] -= 3;
        hitMax[axis] += 3;
        // The bar can be grabbed when the mouse is over nothing, over the host window (the current
        // one here) or over a docked window. A floating window covering the bar keeps the mouse to
        // itself.
        bool overDock = g.HoveredWindow == nullptr || g.HoveredWindow->RootWindow == g.CurrentWindow->RootWindow;
        if (!overDock)
            for (ImGuiID id : lastDocked_)
                overDock |= g.HoveredWindow->RootWindow->ID == id;
        // While one splitter is held, no other can be hovered, so a fast drag across a second bar
        // does not pick it up.
        const bool hovered = splitterNode_ == 0 && overDock && g.MovingWindow == nullptr &&
                             Contains(hitMin, hitMax, io.MousePos) && !node.Has(DockNodeFlag_NoResize);
        if (hovered && io.MouseClicked[0])
        {
            splitterNode_ = node.id;
            // The drag is measured from these sizes and the click point, not from frame to frame,
            // so rounding does not add up.
            splitterStart_[0] = a.size[axis];
            splitterStart_[1] = b.size[axis];
            splitterClick_ = io.MousePos[axis];
        }
        const bool held = splitterNode_ == node.id;
        // The button is up: the drag ends and the last sizes stay.
        if (held && !io.MouseDown[0])
            splitterNode_ = 0;
        else if (held)
        {
            const float total = splitterStart_[0] + splitterStart_[1];
            const float minEach = std::floor(std::min(total, ImGui::GetStyle().WindowMinSize[axis] * 2.0f) * 0.5f);
            // Start sizes 300 and 500, clicked at 310 with the mouse now at 350, give 340 and 460.
            // The upper limit is held at or above the lower one, as std::clamp requires.
            const float s0 = std::floor(std::clamp(splitterStart_[0] + io.MousePos[axis] - splitterClick_, minEach, std::max(minEach, total - minEach)));
            // Both reference sizes are written and keep the total, so later layouts work from the
            // dragged sizes.
            a.sizeRef[axis] = s0;
            b.sizeRef[axis] = total - s0;
            // Laid out again at once, so the splitters further down and the windows begun after
            // this use the new rectangles in the same frame.
            Layout(node, node.pos, node.size);
            SplitterRect(node.id, min, max);
        }
        if (hovered || held)
        {
            ImGui::SetMouseCursor(axis == 0 ? ImGuiMouseCursor_ResizeEW : ImGuiMouseCursor_ResizeNS);
            ImGui::GetWindowDrawList()->AddRectFilled(min, max, ImGui::GetColorU32(held ? ImGuiCol_SeparatorActive : ImGuiCol_SeparatorHovered));
        }
    }
    for (ImGuiID child : node.children)
        if (DockNode* c = child ? Find(child) : nullptr)
            UpdateSplitters(*c);
}

DockNode* DockLayer::LeafAt(DockNode& node, ImVec2 point)
{
    // Hidden nodes must be skipped here, since Layout may give them the same rectangle as their
    // visible sibling.
    if (!node.visible || !Contains(node.pos, ImVec2(node.pos.x + node.size.x, node.pos.y + node.size.y), point))
        return nullptr;
    if (node.IsLeaf())
        return &node;
    for (ImGuiID child : node.children)
        if (DockNode* c = child ? Find(child) : nullptr)
            if (DockNode* hit = LeafAt(*c, point))
                return hit;
    // Reached for a point on the splitter bar, which belongs to neither child.
    return nullptr;
}

bool DockLayer::DropTargetRect(ImGuiID leafId, ImGuiDir side, ImVec2& min, ImVec2& max) const
{
    const DockNode* leaf = FindNode(leafId);
    if (!leaf || !leaf->IsLeaf())
        return false;
    ImVec2 c(std::floor(leaf->pos.x + leaf->size.x * 0.5f), std::floor(leaf->pos.y + leaf->size.y * 0.5f));
    // Centre to centre the targets are 8 pixels more than their size apart, so the five squares
    // form a cross with gaps. ImGuiDir_None keeps the centre.
    const float step = kDropTargetSize + 8;
    switch (side)
    {
    case ImGuiDir_Left: c.x -= step; break;
    case ImGuiDir_Right: c.x += step; break;
    case ImGuiDir_Up: c.y -= step; break;
    case ImGuiDir_Down: c.y += step; break;
    default: break;
    }
    const float half = kDropTargetSize * 0.5f;
    min = ImVec2(c.x - half, c.y - half);
    max = ImVec2(c.x + half, c.y + half);
    return true;
}

void DockLayer::UpdateDropTargets(DockNode& root)
{
    if (draggedWindow_ == 0)
        return;
    ImGuiIO& io = context_->IO;
    DockNode* leaf = LeafAt(root, io.MousePos);
    if (!leaf)
        return;
    static constexpr ImGuiDir kSides[] = {ImGuiDir_None, ImGuiDir_Left, ImGuiDir_Right, ImGuiDir_Up, ImGuiDir_Down};
    // Means no target is hovered. ImGuiDir_None cannot serve for that, as it is the middle target,
    // which adds a tab without splitting.
    ImGuiDir hoveredSide = ImGuiDir_COUNT;
    for (ImGuiDir side : kSides)
    {
        ImVec2 min, max;
        DropTargetRect(leaf->id, side, min, max);
        if (Contains(min, max, io.MousePos))
            hoveredSide = side;
    }
    // A release is seen here only while draggedWindow_ is still set. FinishBegin clears it when
    // the dragged window is begun with the button up, so the dock space has to come before that
    // window in the frame.
    if (!io.MouseDown[0])
    {
        // Released over a target: dock there.
        const ImGuiID windowId = draggedWindow_;
        // Cleared whether or not a target was hit, so a release elsewhere in the leaf just leaves
        // the window floating.
        draggedWindow_ = 0;
        auto it = windows_.find(windowId);
        if (it != windows_.end() && hoveredSide != ImGuiDir_COUNT)
            DockWindow(it->second.name.c_str(), leaf->id, hoveredSide);
        return;
    }
    // The foreground list lies above the windows, so the dragged window does not hide the targets.
    ImDrawList* draw = ImGui::GetForegroundDrawList();
    for (ImGuiDir side : kSides)
    {
        ImVec2 min, max;
        DropTargetRect(leaf->id, side, min, max);
        draw->AddRectFilled(min, max, ImGui::GetColorU32(side == hoveredSide ? ImGuiCol_ButtonActive : ImGuiCol_Button));
    }
    if (hoveredSide != ImGuiDir_COUNT)
        draw->AddRectFilled(leaf->pos, ImVec2(leaf->pos.x + leaf->size.x, leaf->pos.y + leaf->size.y), ImGui::GetColorU32(ImGuiCol_DragDropTarget, 0.25f));
}

ImGuiID DockLayer::MainDockSpace(const char* hostName, const char* dockSpaceName)
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                   ImGuiWindowFlags_NoNavFocus | ImGuiWindowFlags_NoBackground;
    // The host draws no background: the docked windows cover it, and the main window is
    // cleared with the style's window colour, so the gaps between them look the same.
    ImGui::Begin(hostName, nullptr, flags);
    // Dear ImGui takes these values over during Begin, so they are popped at once and do not reach
    // what is drawn inside.
    ImGui::PopStyleVar(3);
    // Must be asked for inside the host, whose id seeds the hash. Saved layouts refer to the root
    // by this id, so changing either name makes DockSpace start a new, empty root beside the saved
    // one.
    const ImGuiID id = ImGui::GetID(dockSpaceName);
    DockSpace(id);
    ImGui::End();
    return id;
}

void DockLayer::DockSpace(ImGuiID id)
{
    ImGuiContext& g = *context_;
    const int frame = ImGui::GetFrameCount();
    // The live lists are shared by the dock spaces, so a second one in the same frame does not
    // rebuild them.
    if (gatheredFrame_ != frame)
    {
        GatherLiveWindows();
        gatheredFrame_ = frame;
    }
    DockNode* root = Find(id);
    // No layout was loaded for this id: the space begins as one central leaf that stays when
    // empty.
    if (!root)
    {
        auto node = std::make_unique<DockNode>();
        node->id = id;
        node->flags = DockNodeFlag_CentralNode;
        root = node.get();
        nodes_[id] = std::move(node);
        roots_.push_back(id);
    }
    root->isDockSpace = true;
    root->hostWindowId = g.CurrentWindow->ID;
    // Whole pixels for the root, from which the node rectangles are divided.
    const ImVec2 pos = ImFloor(ImGui::GetCursorScreenPos());
    const ImVec2 size = ImFloor(ImMax(ImGui::GetContentRegionAvail(), ImVec2(1, 1)));
    // Display order, back to front: the host, the docked windows, everything floating. A docked
    // window that took focus last frame went in front of the floating ones; it goes back here.
    for (ImGuiID windowId : lastDocked_)
        if (ImGuiWindow* window = ImGui::FindWindowByID(windowId))
            ImGui::BringWindowToDisplayBack(window);
    // Comes last because each call puts its window at the very back; earlier, the docked windows
    // would end up behind the host.
    ImGui::BringWindowToDisplayBack(g.CurrentWindow->RootWindow);

    // The order matters: Layout needs the visibility, the splitters need the rectangles, and the
    // drop targets need those the splitters may have moved.
    UpdateVisible(*root);
    // Even a root without live windows counts as visible, or LeafAt would refuse it and nothing
    // could be dropped there.
    root->visible = true;
    Layout(*root, pos, size);
    UpdateSplitters(*root);
    UpdateDropTargets(*root);
}

DockNode* DockLayer::LiveLeaf(const WindowEntry& entry)
{
    // A leaf laid out in this frame, or in the previous one for a window begun before the dock
    // space: it keeps last frame's rectangle instead of floating for a frame.
    DockNode* leaf = entry.dockId ? Find(entry.dockId) : nullptr;
    // When the dock space has stopped being submitted, the stamp grows old and the window floats,
    // but its entry keeps the dock id for later.
    if (!leaf || !leaf->IsLeaf() || leaf->layoutFrame < ImGui::GetFrameCount() - 1)
        return nullptr;
    return leaf;
}

DockLayer::Placement DockLayer::PrepareBegin(const char* name, ImGuiWindowFlags& flags)
{
    const int frame = ImGui::GetFrameCount();
    const ImGuiID windowId = ImHashStr(name);
    WindowEntry& e = Entry(windowId, name);
    // Stamped before the tab test, so a hidden tab counts as live too and keeps its place in the
    // bar.
    e.lastFrame = frame;

    if (DockNode* leaf = LiveLeaf(e))
    {
        // A window opened after this frame's gathering is added here, so its tab shows without
        // waiting a frame.
        if (std::find(leaf->windows.begin(), leaf->windows.end(), windowId) == leaf->windows.end())
            leaf->windows.push_back(windowId);
        // Also set for a hidden tab: DockedLeaf and the display order go by it, not by whether the
        // window is drawn.
        e.dockedFrame = frame;
        if (leaf->selectedTabId != TabId(windowId))
        {
            // The window is not begun this frame: a place or size its caller set for it would
            // otherwise stay standing for whichever window begins next (a dialog opening now
            // would come up where this tab's window was to be, at its size).
            context_->NextWindowData.ClearFlags();
            return Placement::HiddenTab;
        }
        // Replaces a place or size the caller set before, since the leaf decides both for a docked
        // window.
        ImGui::SetNextWindowPos(leaf->pos);
        ImGui::SetNextWindowSize(leaf->size);
        ImGui::SetNextWindowCollapsed(false);
        // Changes the caller's flags through the reference; they must be the ones passed on to
        // ImGui::Begin.
        flags |= ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                 ImGuiWindowFlags_NoCollapse;
        return Placement::Docked;
    }

    if (e.floatNext)
    {
        ImGui::SetNextWindowPos(e.floatPos);
        ImGui::SetNextWindowSize(e.floatSize);
        ImGui::SetNextWindowCollapsed(false);
        e.floatNext = false;
    }
    return Placement::Floating;
}

void DockLayer::FinishBegin(const char* name, Placement placement, bool shown, bool titleBarMenu)
{
    ImGuiContext& g = *context_;
    const ImGuiID windowId = ImHashStr(name);
    // No window was begun for a hidden tab, so the current window is a different one and must not
    // be touched.
    if (placement == Placement::HiddenTab)
        return;
    if (placement == Placement::Docked)
    {
        DockNode* leaf = Find(windows_[windowId].dockId);
        // One window per leaf gets here, the selected one, and it draws the bar for its neighbours
        // as well.
        if (shown && leaf && !leaf->Has(DockNodeFlag_HiddenTabBar) && !leaf->Has(DockNodeFlag_NoTabBar))
            DrawTabBar(*leaf);
        return;
    }
    ImGuiWindow* window = g.CurrentWindow;
    // Waits for a real drag, so a mere click on a title bar does not bring up the drop targets.
    if (g.MovingWindow && g.MovingWindow->RootWindow == window && ImGui::IsMouseDragging(ImGuiMouseButton_Left))
        draggedWindow_ = windowId;
    else if (draggedWindow_ == windowId && !g.IO.MouseDown[0])
        draggedWindow_ = 0;
    if (titleBarMenu)
    {
        if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
            window->TitleBarRect().Contains(g.IO.MousePos))
            ImGui::OpenPopup("##DockMenu");
        if (ImGui::BeginPopup("##DockMenu"))
        {
            DockMenuItems(name);
            ImGui::EndPopup();
        }
    }
}

bool DockLayer::Begin(const char* name, bool* open, ImGuiWindowFlags flags)
{
    const Placement placement = PrepareBegin(name, flags);
    if (placement == Placement::HiddenTab)
    {
        // Remembers that ImGui::Begin was not called. End must still follow each Begin of this
        // class, whatever it returned.
        began_.push_back(false);
        return false;
    }
    const bool shown = ImGui::Begin(name, open, flags);
    // True even when the window is not shown, because ImGui::Begin asks for its End in that case
    // too.
    began_.push_back(true);
    FinishBegin(name, placement, shown, titleBarMenu_);
    return shown;
}

DockLayer* DockLayer::Current()
{
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g)
        return nullptr;
    // The handler serves as the link from context to layer, so each context finds its own one
    // without a global.
    ImGuiSettingsHandler* handler = FindHandler(*g, kDockingTypeName);
    return handler ? static_cast<DockLayer*>(handler->UserData) : nullptr;
}

bool DockLayer::IsDocked(ImGuiID windowId) const
{
    return DockedLeaf(windowId) != nullptr;
}

const DockNode* DockLayer::DockedLeaf(ImGuiID windowId) const
{
    auto it = windows_.find(windowId);
    // A dock id alone is not enough: the window must have been begun as docked in this frame or
    // the last. A closed window keeps its id but does not count.
    if (it == windows_.end() || it->second.dockId == 0 || it->second.dockedFrame < ImGui::GetFrameCount() - 1)
        return nullptr;
    const DockNode* leaf = FindNode(it->second.dockId);
    return leaf && leaf->IsLeaf() ? leaf : nullptr;
}

void DockLayer::End()
{
    IM_ASSERT(!began_.empty() && "DockLayer::End without Begin");
    if (began_.empty())
        return;
    // The stack gives the answer for the innermost Begin, so windows may be nested.
    if (began_.back())
        ImGui::End();
    began_.pop_back();
}

void DockLayer::DrawTabBar(DockNode& leaf)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ImGui::GetFrameHeight();
    const ImVec2 leafMax(leaf.pos.x + leaf.size.x, leaf.pos.y + leaf.size.y);
    // Not intersected with the current clip rectangle, as the bar covers the window from the
    // leaf's corner on, padding included.
    ImGui::PushClipRect(leaf.pos, leafMax, false);
    ImGui::GetWindowDrawList()->AddRectFilled(leaf.pos, ImVec2(leafMax.x, leaf.pos.y + height), ImGui::GetColorU32(ImGuiCol_TitleBg));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    float x = leaf.pos.x;
    // An undock is only noted inside the loop and done at the end, because it may free the leaf
    // the loop is working with.
    ImGuiID undock = 0;
    bool undockByDrag = false;
    const std::vector<ImGuiID> tabs = leaf.windows;
    for (ImGuiID windowId : tabs)
    {
        WindowEntry& e = windows_[windowId];
        const bool selected = leaf.selectedTabId == TabId(windowId);
        // Each tab's items live under the tab's own id. Pushing the window id as a number
        // would not do: inside the window of that id the hash always comes out the same, so
        // the selected tabs of every leaf shared one menu and each added its "Undock" to it.
        ImGui::PushOverrideID(TabId(windowId));
        ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetColorU32(selected ? ImGuiCol_TabActive : ImGuiCol_Tab));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImGui::GetColorU32(ImGuiCol_TabHovered));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImGui::GetColorU32(ImGuiCol_TabActive));
        const char* label = e.name.c_str();
        // Cuts the label before "##", so the id part of a window name does not show on the tab.
        const std::string text(label, ImGui::FindRenderedTextEnd(label));
        const ImVec2 textSize = ImGui::CalcTextSize(text.c_str());
        ImGui::SetCursorScreenPos(ImVec2(x, leaf.pos.y));
        if (ImGui::Button(text.c_str(), ImVec2(textSize.x + style.FramePadding.x * 2, height)))
            leaf.selectedTabId = TabId(windowId);
        // Kept for TabRect, which answers with the rectangle of the last drawing.
        e.tabMin = ImGui::GetItemRectMin();
        e.tabMax = ImGui::GetItemRectMax();
        x = e.tabMax.x + 1;
        // Pulling a tab well away from the bar takes the window out of the leaf.
        if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left) &&
            std::fabs(ImGui::GetIO().MousePos.y - (leaf.pos.y + height * 0.5f)) > height * 1.5f)
        {
            // With a bar 20 pixels high the mouse has to be more than 30 pixels above or below its
            // middle.
            undock = windowId;
            undockByDrag = true;
        }
        if (ImGui::BeginPopupContextItem("##TabMenu"))
        {
            if (ImGui::MenuItem("Undock"))
                undock = windowId;
            ImGui::EndPopup();
        }
        ImGui::PopStyleColor(3);
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    ImGui::PopClipRect();
    // The content starts below the bar and scrolls under it: its first line is placed in the
    // window's own scrolled coordinates, and the window's clip rectangle (the one its Begin
    // pushed, which its End pops) is narrowed to the part below the bar.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    ImRect below = window->ClipRect;
    below.Min.y = ImMax(below.Min.y, leaf.pos.y + height);
    ImGui::PopClipRect();
    // The lower limit on Max keeps the rectangle from turning inside out when the window is no
    // higher than the bar.
    ImGui::PushClipRect(below.Min, ImMax(below.Min, below.Max), false);
    ImGui::SetCursorPos(ImVec2(style.WindowPadding.x, height + style.WindowPadding.y));
    if (undock != 0)
    {
        WindowEntry& e = windows_[undock];
        const std::string name = e.name;
        UndockWindow(name.c_str());  // may free `leaf`
        if (undockByDrag)
        {
            // Overrides the place UndockWindow chose, so the floating window comes up with its
            // title bar under the mouse.
            e.floatPos = ImVec2(ImGui::GetIO().MousePos.x - 20, ImGui::GetIO().MousePos.y - height * 0.5f);
            // Lets go of the tab button, which would otherwise go on holding the mouse.
            ImGui::ClearActiveID();
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Queries and menus
// ---------------------------------------------------------------------------------------------

ImGuiID DockLayer::TabId(ImGuiID windowId) { return ImHashStr("#TAB", 0, windowId); }

ImGuiID DockLayer::WindowDockId(const char* name) const
{
    const WindowEntry* e = FindEntry(name);
    // 0 for an unknown window as well as for a floating one.
    return e ? e->dockId : 0;
}

int DockLayer::WindowDockOrder(const char* name) const
{
    const WindowEntry* e = FindEntry(name);
    return e ? e->order : -1;
}

bool DockLayer::TabRect(const char* name, ImVec2& min, ImVec2& max) const
{
    const WindowEntry* e = FindEntry(name);
    // A tab that has not been drawn yet has an empty rectangle and gives false.
    if (!e || e->tabMax.x <= e->tabMin.x)
        return false;
    min = e->tabMin;
    max = e->tabMax;
    return true;
}

void DockLayer::DockMenuItems(const char* name)
{
    if (WindowDockId(name) != 0)
    {
        if (ImGui::MenuItem("Undock"))
            UndockWindow(name);
        return;
    }
    if (!ImGui::BeginMenu("Dock into"))
        return;
    std::vector<ImGuiID> leaves;
    // Roots and children are pushed in reverse, so the menu lists the leaves from first to last
    // child. Hidden branches are left out.
    std::vector<ImGuiID> stack(roots_.rbegin(), roots_.rend());
    while (!stack.empty())
    {
        const DockNode* node = FindNode(stack.back());
        stack.pop_back();
        if (!node || !node->visible)
            continue;
        if (node->IsLeaf())
            leaves.push_back(node->id);
        else
            for (int i = 1; i >= 0; --i)
                if (node->children[i])
                    stack.push_back(node->children[i]);
    }
    ImGuiID target = 0;
    for (ImGuiID leafId : leaves)
    {
        const DockNode* leaf = FindNode(leafId);
        std::string label;
        for (ImGuiID w : leaf->windows)
        {
            const std::string& n = windows_[w].name;
            // A leaf is named after its live windows, as in "Logs, Console", each cut before its
            // "##" part.
            label += (label.empty() ? "" : ", ") + std::string(n.c_str(), ImGui::FindRenderedTextEnd(n.c_str()));
        }
        if (label.empty())
            label = leaf->Has(DockNodeFlag_CentralNode) ? "Central node" : "Empty node";
        // Two leaves can carry the same label, such as "Empty node"; the leaf id keeps their menu
        // items apart.
        ImGui::PushID(int(leafId));
        if (ImGui::MenuItem(label.c_str()))
            target = leafId;
        ImGui::PopID();
    }
    ImGui::EndMenu();
    // Docked only after the menu is closed and the loop is done, since docking can add or erase
    // nodes and change the live lists just read.
    if (target != 0)
        DockWindow(name, target);
}
