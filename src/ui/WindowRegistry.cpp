// Building the window registry and the operations on all of its entries.
#include "ui/WindowRegistry.h"

#include "ui/Buttons.h"
#include "ui/WindowRegistryTable.h"

// Builds the fixed table of tool windows and serves the rest of the editor through index-checked
// calls. Window state is reached through the entries, while body drawers, begin flags and
// owner-drawn marks sit in arrays of their own under the same index, so they can be set before the
// table is built. Drawing one window runs from BeginOpenRegistryWindow through its body to
// ImGui::End. A focus request is held as a name until ServeWindowFocusRequest takes it.
static_assert(kWindowRegistryRowCount == kWindowCount);

WindowRegistryArray* WindowRegistry = nullptr;

// `window` takes its pointer from `ownWindow`, which works because the class declares `ownWindow`
// first and members are initialised in declaration order.
WindowRegistryEntry::WindowRegistryEntry(const char* display, const char* windowTitle)
    : displayName(display), title(windowTitle), ownWindow(std::make_unique<VWindowBase>()),
      window(ownWindow.get())
{
}

WindowRegistryArray* BuildWindowRegistry()
{
    // Entries are never freed: windows and workspace files refer to them until exit. A second
    // call keeps the table that is there, so window states handed out stay valid.
    if (WindowRegistry) return WindowRegistry;
    auto* registry = new WindowRegistryArray();
    for (int i = 0; i < kWindowCount; ++i)
        (*registry)[i] = new WindowRegistryEntry(kWindowRegistryRows[i].displayName, kWindowRegistryRows[i].title);
    // Published only after the loop, so RegistryEntry gives null until the slots are filled.
    WindowRegistry = registry;
    return registry;
}

WindowRegistryEntry* RegistryEntry(int index)
{
    if (!WindowRegistry || index < 0 || index >= kWindowCount) return nullptr;
    return (*WindowRegistry)[index];
}

void AdoptRegistryWindow(int index, VWindowBase* window)
{
    WindowRegistryEntry* entry = RegistryEntry(index);
    if (!entry) return;
    if (window)
    {
        // The open flag has to be copied before the pointer moves, as the old state is reached
        // only through the entry.
        if (entry->window) window->open = entry->window->open;
        entry->window = window;
    }
    else
    {
        if (entry->ownWindow && entry->window) entry->ownWindow->open = entry->window->open;
        entry->window = entry->ownWindow.get();
    }
}

VWindowBase** WindowStateSlot(int index)
{
    WindowRegistryEntry* e = RegistryEntry(index);
    return e ? &e->window : nullptr;
}

void CloseAllWindows()
{
    if (!WindowRegistry) return;
    for (WindowRegistryEntry* e : *WindowRegistry)
    {
        if (e && e->window) e->window->open = false;
    }
}

namespace
{
// A function-local static is made on first use, so a drawer can be registered during static
// initialisation of another file.
std::array<WindowBodyDrawer, kWindowCount>& Drawers()
{
    static std::array<WindowBodyDrawer, kWindowCount> drawers;
    return drawers;
}
std::array<bool, kWindowCount>& OwnerDrawn()
{
    static std::array<bool, kWindowCount> owner{};
    return owner;
}
std::array<ImGuiWindowFlags, kWindowCount>& BeginFlags()
{
    static std::array<ImGuiWindowFlags, kWindowCount> flags{};
    return flags;
}
}  // namespace

void SetRegistryWindowFlags(int index, ImGuiWindowFlags flags)
{
    if (index >= 0 && index < kWindowCount) BeginFlags()[index] = flags;
}

void SetRegistryWindowDrawer(int index, WindowBodyDrawer drawer)
{
    if (index >= 0 && index < kWindowCount) Drawers()[index] = std::move(drawer);
}

bool HasRegistryWindowDrawer(int index) { return index >= 0 && index < kWindowCount && static_cast<bool>(Drawers()[index]); }

void SetRegistryWindowOwnerDrawn(int index, bool ownerDrawn)
{
    if (index >= 0 && index < kWindowCount) OwnerDrawn()[index] = ownerDrawn;
}

bool IsRegistryWindowOwnerDrawn(int index) { return index >= 0 && index < kWindowCount && OwnerDrawn()[index]; }

bool BeginOpenRegistryWindow(int index, int options)
{
    WindowRegistryEntry* e = RegistryEntry(index);
    // RegistryEntry has already turned away an index outside the table, so OwnerDrawn() is read
    // only with a valid one.
    if (!e || !e->window || !e->window->open || OwnerDrawn()[index]) return false;
    return e->window->Begin(e->title.c_str(), BeginFlags()[index], options);
}

void DrawRegistryWindowBody(int index)
{
    if (HasRegistryWindowDrawer(index)) Drawers()[index]();
}

void DrawRegistryWindow(int index, int options)
{
    // On false ImGui::End must not be called here.
    if (!BeginOpenRegistryWindow(index, options)) return;
    DrawRegistryWindowBody(index);
    ImGui::End();
}

namespace
{
std::string& FocusRequest()
{
    static std::string request;
    return request;
}
}  // namespace

void RequestWindowFocus(const std::string& windowName) { FocusRequest() = windowName; }

void ServeWindowFocusRequest()
{
    std::string& request = FocusRequest();
    if (request.empty()) return;
    ExpandAndFocusWindow(request.c_str());
    // Cleared after the call, because the pointer handed over points into this string.
    request.clear();
}
