// What the user-interface framework plugs into the program: its shared records, the workspace
// manager, the floating-window arrangement, the log, console and debugger window bodies and
// the workspace save at shut-down, and the program's own file dialog.
#pragma once

#include <functional>

class Registrar;

// What the main window's draw calls of the user-interface framework, once per frame.
struct UiAppSeams
{
    // The program's own file dialog, over everything else the main window drew.
    std::function<void()> drawFileDialog;
};
UiAppSeams& GetUiAppSeams();

void RegisterUserInterface(Registrar& registrar);
void UnregisterUserInterface();
