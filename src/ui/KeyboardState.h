// A per-frame snapshot of the keyboard shared by every editor window: modifier flags, held
// arrow keys and their repeat state, and whether the mouse moved; plus the arrow-key nudge.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>

extern bool IsControlDown;
extern bool IsShiftDown;
extern bool IsAltDown;

// Key codes as the window back end puts them into Dear ImGui's key array.
enum UiKeyCode
{
    UiKey_Enter = 13,
    UiKey_Escape = 27,
    UiKey_0 = 48,
    UiKey_1 = 49,
    UiKey_9 = 57,
    UiKey_Up = 273,
    UiKey_Down = 274,
    UiKey_Right = 275,
    UiKey_Left = 276,
};

struct KeyboardState
{
    int64_t repeatDelayMs = 500;
    int32_t heldArrowCount = 0;
    bool repeating[4] = {};     // Up, Down, Right, Left
    int64_t pressTimeMs[4] = {};
    bool mouseMoved = false;
};

KeyboardState& GetKeyboardState();
// The process clock in milliseconds; tests put in their own.
void SetKeyboardClock(std::function<int64_t()> clock);

void UpdateKeyboardState();
bool GetArrowKeyNudge(ImVec2& out);
// Moves the operating system's mouse cursor by `delta` window pixels (an arrow-key nudge with
// nothing to nudge): the main window puts the pointer there before its next frame.
void MoveMouseCursorBy(ImVec2 delta);
int GetPressedDigit();

// One key, one action: a window that acts on a key press claims it for the frame, and the
// main window's shortcuts, which run after the frame was drawn, leave a claimed press alone.
// A claim holds for the Dear ImGui frame it was made in.
void ClaimKeyPress(int key);
bool IsKeyPressClaimed(int key);
// ImGui::IsKeyPressed that claims the press when it reports one.
bool TakeKeyPress(int key, bool repeat = true);
