// The panels' registration: what the start-up binds.
#include "panels/PanelHooks.h"

void PanelHooks::Install() { boundInItsOwnCode = [] {}; }

void RegisterPanels()
{
    GetPanelHooks().bound = [] {};
    PanelHooks& hooks = GetPanelHooks();
    // The reference matters: a plain auto would copy the std::function, and the assignment below
    // would leave the hook itself empty.
    auto& local = hooks.boundThroughALocal;
    local = [] {};
    hooks.Install();
    GetOtherRecord().namesake = [] {};
    hooks.givenNullptr = nullptr;
    SetPanelClock(nullptr);
    GetPanelLink().SetHandler([](int) {});
    // The braces make an empty std::function, so this call leaves the link without a listener,
    // just as nullptr leaves givenNullptr empty.
    GetPanelLink().SetListener({});
    PanelCursorReader = [] {};
    PanelModifiedSink() = [] {};
}

// Called by nothing the program runs.
void BindPanelsForAlone()
{
    GetPanelHooks().boundWhereTheStartupNeverGoes = [] {};
    SetPanelRandom([] { return 0.5f; });
}
