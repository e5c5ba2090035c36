// Keyboard snapshot, arrow-key nudge and digit reading.
#include "ui/KeyboardState.h"

#include "core/util/ConsolePrint.h"
#include "ui/VWindowBase.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cmath>

bool IsControlDown = false;
bool IsShiftDown = false;
bool IsAltDown = false;

namespace
{
constexpr int kArrowKeys[4] = {UiKey_Up, UiKey_Down, UiKey_Right, UiKey_Left};

int64_t SteadyMs()
{
    using namespace std::chrono;
    static const steady_clock::time_point start = steady_clock::now();
    return duration_cast<milliseconds>(steady_clock::now() - start).count();
}

std::function<int64_t()>& Clock()
{
    static std::function<int64_t()> clock = SteadyMs;
    return clock;
}

int64_t NowMs32() { return static_cast<int64_t>(static_cast<uint32_t>(Clock()())); }

const char* BoolWord(bool b) { return b ? "TRUE" : "FALSE"; }

// The frame (and context) in which each key's press was last claimed.
struct KeyClaims
{
    const ImGuiContext* context = nullptr;
    int frame[IM_ARRAYSIZE(ImGuiIO::KeysDown)];
    KeyClaims() { std::fill(std::begin(frame), std::end(frame), -1); }
};
KeyClaims& Claims()
{
    static KeyClaims claims;
    return claims;
}
bool KeyInRange(int key) { return key >= 0 && key < IM_ARRAYSIZE(ImGuiIO::KeysDown); }
}  // namespace

KeyboardState& GetKeyboardState()
{
    static KeyboardState* state = new KeyboardState();  // lives until exit
    return *state;
}

void SetKeyboardClock(std::function<int64_t()> clock)
{
    Clock() = clock ? std::move(clock) : std::function<int64_t()>(SteadyMs);
}

void UpdateKeyboardState()
{
    ImGuiIO& io = ImGui::GetIO();
    const bool wasCtrl = IsControlDown, wasShift = IsShiftDown, wasAlt = IsAltDown;
    const int mods = io.KeyMods;
    IsControlDown = (mods & 1) != 0;
    IsShiftDown = (mods & 2) != 0;
    IsAltDown = (mods & 4) != 0;
    if (wasCtrl != IsControlDown) ConsolePrint("%s\tIsControlDown %s", "Key", BoolWord(IsControlDown));
    if (wasShift != IsShiftDown) ConsolePrint("%sIsShiftDown %s", "Key", BoolWord(IsShiftDown));
    if (wasAlt != IsAltDown) ConsolePrint("%sIsAltDown %s", "Key", BoolWord(IsAltDown));

    KeyboardState& ks = GetKeyboardState();
    const int64_t now = NowMs32();
    ks.heldArrowCount = 0;
    for (int i = 0; i < 4; ++i)
    {
        const int key = kArrowKeys[i];
        if (ImGui::IsKeyPressed(key, false)) ks.pressTimeMs[i] = NowMs32();
        if (ImGui::IsKeyReleased(key)) ks.repeating[i] = false;
        if (ImGui::IsKeyDown(key))
        {
            if (now >= ks.pressTimeMs[i] + ks.repeatDelayMs) ks.repeating[i] = true;
            ks.heldArrowCount += 1;
        }
    }
    const ImVec2 d = io.MouseDelta;
    ks.mouseMoved = d.x != 0.0f || d.y != 0.0f || std::isnan(d.x) || std::isnan(d.y);
}

bool GetArrowKeyNudge(ImVec2& out)
{
    if (IsControlDown) return false;
    out = ImVec2(0, 0);
    const KeyboardState& ks = GetKeyboardState();
    const float dx[4] = {0, 0, 1, -1};
    const float dy[4] = {-1, 1, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        if (ImGui::IsKeyPressed(kArrowKeys[i], true) || ks.repeating[i])
        {
            out.x += dx[i];
            out.y += dy[i];
        }
    }
    if (IsShiftDown)
    {
        out.x *= 10.0f;
        out.y *= 10.0f;
    }
    if (CurrentWindow) CurrentWindow->arrowKeysUsedThisFrame = true;
    return out.x != 0.0f || out.y != 0.0f;
}

void MoveMouseCursorBy(ImVec2 delta)
{
    ImGuiIO& io = ImGui::GetIO();
    if (!ImGui::IsMousePosValid(&io.MousePos) || (delta.x == 0.0f && delta.y == 0.0f)) return;
    io.MousePos.x += delta.x;
    io.MousePos.y += delta.y;
    // Dear ImGui's own request to the window layer: move the pointer to io.MousePos.
    io.WantSetMousePos = true;
}

int GetPressedDigit()
{
    for (int k = UiKey_1; k <= UiKey_9; ++k)
        if (ImGui::IsKeyDown(k)) return k - UiKey_1;
    if (ImGui::IsKeyDown(UiKey_0)) return 9;
    return -1;
}

void ClaimKeyPress(int key)
{
    const ImGuiContext* context = ImGui::GetCurrentContext();
    if (!context || !KeyInRange(key)) return;
    KeyClaims& claims = Claims();
    if (claims.context != context)
    {
        claims = KeyClaims();
        claims.context = context;
    }
    claims.frame[key] = ImGui::GetFrameCount();
}

bool IsKeyPressClaimed(int key)
{
    const KeyClaims& claims = Claims();
    return KeyInRange(key) && ImGui::GetCurrentContext() && claims.context == ImGui::GetCurrentContext() &&
           claims.frame[key] == ImGui::GetFrameCount();
}

bool TakeKeyPress(int key, bool repeat)
{
    if (!ImGui::IsKeyPressed(key, repeat)) return false;
    ClaimKeyPress(key);
    return true;
}
