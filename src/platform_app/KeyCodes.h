// Key codes of the application layer's key events: the codes the user interface feeds into
// Dear ImGui's key array and the codes every editor tests against. Printable keys carry their
// lower-case ASCII code; the others follow the classic numbering (keypad 256.., arrows 273..).
#pragma once

enum KeyCode : int
{
    KeyCode_Unknown = 0,
    KeyCode_Backspace = 8,
    KeyCode_Tab = 9,
    KeyCode_Return = 13,
    KeyCode_Escape = 27,
    KeyCode_Space = 32,
    KeyCode_Quote = 39,
    KeyCode_Comma = 44,
    KeyCode_Minus = 45,
    KeyCode_Period = 46,
    KeyCode_Slash = 47,
    KeyCode_0 = 48, // '1' .. '9' follow: 49 .. 57
    KeyCode_9 = 57,
    KeyCode_Semicolon = 59,
    KeyCode_Equals = 61,
    KeyCode_LeftBracket = 91,
    KeyCode_Backslash = 92,
    KeyCode_RightBracket = 93,
    KeyCode_Backquote = 96,
    KeyCode_A = 97, // 'b' .. 'z' follow: 98 .. 122
    KeyCode_Z = 122,
    KeyCode_Delete = 127,
    KeyCode_Keypad0 = 256, // keypad digits 1 .. 9 follow: 257 .. 265
    KeyCode_Keypad9 = 265,
    KeyCode_KeypadPeriod = 266,
    KeyCode_KeypadDivide = 267,
    KeyCode_KeypadMultiply = 268,
    KeyCode_KeypadMinus = 269,
    KeyCode_KeypadPlus = 270,
    KeyCode_KeypadEnter = 271,
    KeyCode_KeypadEquals = 272,
    KeyCode_Up = 273,
    KeyCode_Down = 274,
    KeyCode_Right = 275,
    KeyCode_Left = 276,
    KeyCode_Insert = 277,
    KeyCode_Home = 278,
    KeyCode_End = 279,
    KeyCode_PageUp = 280,
    KeyCode_PageDown = 281,
    KeyCode_F1 = 282, // F2 .. F15 follow: 283 .. 296
    KeyCode_F12 = 293,
    KeyCode_F15 = 296,
    KeyCode_NumLock = 300,
    KeyCode_CapsLock = 301,
    KeyCode_ScrollLock = 302,
    KeyCode_RightShift = 303,
    KeyCode_LeftShift = 304,
    KeyCode_RightControl = 305,
    KeyCode_LeftControl = 306,
    KeyCode_RightAlt = 307,
    KeyCode_LeftAlt = 308,
    KeyCode_LeftSuper = 311,
    KeyCode_RightSuper = 312,
    KeyCode_Print = 316,
    KeyCode_Pause = 19,
    KeyCode_Menu = 319,
    KeyCode_Last = 323, // one past every code above; sizes key arrays
};

// Modifier bits of key and mouse events.
enum KeyModifier : unsigned
{
    KeyModifier_Shift = 1u << 0,
    KeyModifier_Control = 1u << 1,
    KeyModifier_Alt = 1u << 2,
    KeyModifier_Super = 1u << 3,
};
