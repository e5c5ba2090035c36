// The undo debug window ("Debug##undoController"): the undo history's records as text, the
// switch of the library's demo window and the front-panel display's command tab.
#pragma once

// Its step of the tool windows pass.
inline constexpr int kUndoDebugToolWindowStep = 36;

#include <imgui.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where the front-panel tab's commands go; unset while no display can take them.
struct UndoDebugLcdLinks
{
    std::function<bool()> attached;  // a display is there now
    std::function<void(const std::string&)> send;
};
UndoDebugLcdLinks& GetUndoDebugLcdLinks();

// The commands of a command file: one per line (LF, or CR LF, ends a line), with every
// two-character sequence backslash-n made a line break.
std::vector<std::string> LcdCommandFileLines(std::string_view text);

// The tab's own state; the centres of its fields and buttons as last drawn.
struct LcdCommandTab
{
    char command[256] = {};
    char file[512] = {};
    std::string status;
    ImVec2 commandAt, setCommandAt, fileAt, sendFileAt;
};
LcdCommandTab& UndoDebugLcdTab();
void DrawLcdCommandTab(LcdCommandTab& tab);

// Whether the window shows; it is drawn by its step of the tool windows pass.
bool& UndoDebugWindowOpen();
void DrawUndoDebugWindow();
