// The undo debug window ("Debug##undoController"): the undo history's records as text, the
// switch of the library's demo window and the front-panel display's command tab.
#pragma once

// Its step of the tool windows pass.
inline constexpr int kUndoDebugToolWindowStep = 36;

// Whether the window shows; it is drawn by its step of the tool windows pass.
bool& UndoDebugWindowOpen();
void DrawUndoDebugWindow();
