#include "ui/UiRegistration.h"

#include "core/util/Logger.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "ui/ConsoleWindow.h"
#include "ui/DebuggerLog.h"
#include "ui/FileDialogWindow.h"
#include "ui/ToolWindowsPass.h"
#include "ui/UndoDebugWindow.h"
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

void RegisterUserInterface(Registrar& r)
{
    // The debugger text, the console list, the drag state and the keyboard state are
    // process-wide records made on first use; their rows keep their places in the order.
    r.Controller(ControllerRow::DebuggerText, [] {});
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

    r.WindowBody(Window_Logs, [] {
        if (Logger* logger = GetLogger()) logger->DrawLogWindow();
    });
    r.WindowBody(Window_Console, [] { GetConsoleWindow().Draw(); });
    r.WindowBody(Window_Debugger, [] {
        if (DebuggerLogRecord* log = DebuggerLog()) DrawDebuggerWindow(*log);
    });
}

void UnregisterUserInterface()
{
    SetShowToolWindowHook(nullptr);
    SetSystemClipboardHook(nullptr);
    GetUiAppSeams().drawFileDialog = nullptr;
    ToolWindowStep(kUndoDebugToolWindowStep) = ToolWindowStepSlots{};
    for (int index : {Window_Logs, Window_Console, Window_Debugger}) SetRegistryWindowDrawer(index, nullptr);
}
