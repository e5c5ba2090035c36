#include "ui/UiRegistration.h"

#include "core/object/vocabulary/ProjectArgumentTables.h"
#include "core/object/vocabulary/TooltipTexts.h"
#include "core/util/Logger.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "ui/Buttons.h"
#include "ui/ConsoleWindow.h"
#include "ui/DebuggerLog.h"
#include "ui/FileDialogWindow.h"
#include "ui/ToolWindowsPass.h"
#include "ui/Tooltips.h"
#include "ui/UndoDebugWindow.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "ui/WindowRegistryTable.h"
#include "ui/workspace/FloatingWindowArrangement.h"
#include "ui/workspace/WorkspaceManager.h"

#include <imgui.h>

UiAppSeams& GetUiAppSeams()
{
    static UiAppSeams seams;
    return seams;
}

namespace
{
// The icon buttons' built-in tooltips, copied from the action table in its order (the first
// record of an icon wins), so the widgets' table outlives nothing it points into.
struct IconTips
{
    std::vector<ActionInfo> actions;
    std::vector<IconTooltipRecord> records;
};
IconTips& InstalledIconTips()
{
    static IconTips tips;
    return tips;
}

void InstallTooltipTables()
{
    SetTooltipTextTable(TooltipTexts.data(), TooltipTextCount);
    IconTips& tips = InstalledIconTips();
    tips.actions.clear();
    tips.records.clear();
    for (const std::unique_ptr<ActionInfo>& action : ActionTable)
        if (action) tips.actions.push_back(*action);
    for (const ActionInfo& action : tips.actions)
        tips.records.push_back({action.id, action.name.c_str(), action.description.c_str()});
    SetIconTooltipTable(tips.records.data(), static_cast<int>(tips.records.size()));
}

void RemoveTooltipTables()
{
    SetTooltipTextTable(nullptr, 0);
    SetIconTooltipTable(nullptr, 0);
    InstalledIconTips() = IconTips{};
}
}  // namespace

void RegisterUserInterface(Registrar& r)
{
    // Tooltips by index and the icon buttons' own tooltips read the built-in texts.
    InstallTooltipTables();
    // The debugger text is made here, once, for the window to show; the console list, the drag
    // state and the keyboard state are process-wide records made on first use; their rows keep
    // their places in the order.
    r.Controller(ControllerRow::DebuggerText, [] {
        static DebuggerLogRecord record;
        if (!DebuggerLog()) DebuggerLog() = &record;
    });
    r.Controller(ControllerRow::ConsoleWindowList, [] { GetConsoleWindow(); });
    r.Controller(ControllerRow::WorkspaceManager, [] { GetWorkspaceManager().SetFolderToProgramData(); });
    r.Controller(ControllerRow::DragState, [] {});
    r.Controller(ControllerRow::KeyboardState, [] {});
    r.Controller(ControllerRow::FloatingWindowRequest, [] { ConnectWindowArrangement(GetWindowController()); });

    // Other parts open a tool window by its registry index (it opens, un-collapses and comes to
    // the front); the program's clipboard text reaches the system clipboard through Dear ImGui.
    SetShowToolWindowHook([](int index) {
        WindowRegistryEntry* entry = RegistryEntry(index);
        if (!entry || !entry->window) return;
        entry->window->open = true;
        RequestWindowFocus(entry->title);
    });
    SetSystemClipboardHook([](const std::string& text) {
        if (ImGui::GetCurrentContext()) ImGui::SetClipboardText(text.c_str());
    });

    // The dialog worker's requests to the program's own file dialog are answered in the main
    // window (the shut-down's dialog step cancels one still open).
    GetUiAppSeams().drawFileDialog = [] { GetFileDialogWindow().Draw(GetInAppFileDialog()); };

    r.Shutdown(ShutdownRow::Workspace, [] { GetWorkspaceManager().SaveCurrentWorkspace(); });

    // The undo debug window has its own step of the tool windows pass; its demo switch makes
    // the next step draw the library's demo window.
    ToolWindowStep(kUndoDebugToolWindowStep).draw = DrawUndoDebugWindow;

    // A frame after the Logs window took the arrow keys, its log gives them no navigation of
    // its own, as the window itself does.
    r.WindowBody(Window_Logs, [] {
        if (Logger* logger = GetLogger()) logger->DrawLogWindow(CurrentWindow && CurrentWindow->arrowKeysUsedPrevFrame);
    });
    r.WindowBody(Window_Console, [] { GetConsoleWindow().Draw(); });
    r.WindowBody(Window_Debugger, [] {
        if (DebuggerLogRecord* log = DebuggerLog()) DrawDebuggerWindow(*log);
    });
}

void UnregisterUserInterface()
{
    RemoveTooltipTables();
    SetShowToolWindowHook(nullptr);
    SetSystemClipboardHook(nullptr);
    GetUiAppSeams().drawFileDialog = nullptr;
    ToolWindowStep(kUndoDebugToolWindowStep) = ToolWindowStepSlots{};
    for (int index : {Window_Logs, Window_Console, Window_Debugger}) SetRegistryWindowDrawer(index, nullptr);
}
