// The pass that draws the main window's tool windows once per frame in one fixed order: each
// step's window is drawn by its owner through the step's slot or, for registry windows, begun
// here through its registry entry and drawn by its registered body.
#pragma once

#include <functional>

constexpr int kToolWindowStepCount = 37;

// The rules a step adds to the way its window is drawn.
enum ToolWindowStepRule : int
{
    ToolStepRule_None = 0,
    // On a machine that is not Primary the window holds only the step's notice.
    ToolStepRule_PrimaryOnly = 1 << 0,
    // Escape pressed while the window is hovered runs the step's escape slot.
    ToolStepRule_EscapeClears = 1 << 1,
    // Inner window spacing 8 x 8 around the whole step while its active slot answers yes.
    ToolStepRule_LayerSpacing = 1 << 2,
    // The network-scan button above the owner's list (the PJLink window).
    ToolStepRule_ScanButton = 1 << 3,
    // The library's demo window while the demo switch is on.
    ToolStepRule_DemoWindow = 1 << 4,
};

struct ToolWindowStepRow
{
    int number;             // 1 to 37, the position in the pass
    const char* name;       // what the step draws
    int windows[3];         // registry windows begun by this step (-1 for none)
    int rules;              // ToolWindowStepRule bits
    const char* notice;     // the text of a Primary-only window elsewhere
};

extern const ToolWindowStepRow kToolWindowSteps[kToolWindowStepCount];

// What the owners bind for a step. With `draw` bound the owner draws the step whole (begin
// included); without it a registry step begins its windows here and draws their bodies.
struct ToolWindowStepSlots
{
    std::function<void()> draw;
    // Step 6: true while there is at least one layer owner.
    std::function<bool()> active;
    // Escape over the window: clears the owner's node selection.
    std::function<void()> escape;
};

// The slots of step `number` (1 to 37); a number outside the table gets a scratch record.
ToolWindowStepSlots& ToolWindowStep(int number);

class Registrar;
// A registry window that its step draws whole: the body becomes the window's registered body
// (the wiring check and the window's other users draw it from there) and the step begins the
// window, draws that body and ends it. One call instead of a body and a step drawer of its own.
void RegisterStepDrawnWindow(Registrar& registrar, int step, int window, std::function<void()> body);
bool IsToolWindowStepBound(int number);
// Every slot of every step unbound (unregistration and tests).
void ClearToolWindowSteps();

// What the PJLink window reads of its controller.
struct PJLinkWindowLinks
{
    std::function<bool()> scanning;
    std::function<void()> sendSearch;
    std::function<void()> drawWindow;
};
PJLinkWindowLinks& GetPJLinkWindowLinks();

// The switch of the undo debug window that shows the library's demo window.
bool& ImGuiDemoWindowSwitch();

// Registry windows without a step of their own first (in registry order, leaving the
// windows their controllers draw themselves), then the 37 steps in their order.
void DrawToolWindows();

// The step that begins a registry window; 0 when the window has no step of its own.
int ToolWindowStepOfRegistryWindow(int registryIndex);
