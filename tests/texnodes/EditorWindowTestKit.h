// What the tests of the texture nodes' editor windows share: a real Dear ImGui context on top
// of the texture fixture, with the arrow keys mapped, a test clock for key repeats, and frames
// in which the node runs and then draws its editor at the screen's top left.
#pragma once

#include "TextureTestKit.h"
#include "ui/KeyboardState.h"
#include "ui/TooltipText.h"
#include "ui/UiStyle.h"
#include "ui/VWindowBase.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <string>

namespace texturetest
{
class EditorWindowTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        imgui = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(1280, 720);
        io.DeltaTime = 1.0f / 60.0f;
        io.KeyMap[ImGuiKey_Escape] = UiKey_Escape;
        io.KeyMap[ImGuiKey_UpArrow] = UiKey_Up;
        io.KeyMap[ImGuiKey_DownArrow] = UiKey_Down;
        io.KeyMap[ImGuiKey_RightArrow] = UiKey_Right;
        io.KeyMap[ImGuiKey_LeftArrow] = UiKey_Left;
        io.KeyMap[ImGuiKey_Delete] = kKeyDelete;
        io.KeyMap[ImGuiKey_Enter] = UiKey_Enter;
        InitUiStyle(1.0f);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        SetKeyboardClock([this] { return clockMs; });
    }
    void TearDown() override
    {
        SetKeyboardClock(nullptr);
        ImGui::DestroyContext(imgui);
        TextureNodeTest::TearDown();
    }
    // One frame: the node runs, then `body` (if any), then its editor in a 1200 x 700 window.
    void Frame(VLayerNode* node, const std::function<void()>& body = {})
    {
        if (node) Run(node);
        ImGui::NewFrame();
        UpdateKeyboardState();
        if (body) body();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        if (node) node->DrawEditor();
        ImGui::Render();
        clockMs += 16;
    }
    void MouseTo(glm::vec2 p) { ImGui::GetIO().MousePos = ImVec2(p.x, p.y); }
    void Button(bool down, int button = 0) { ImGui::GetIO().MouseDown[button] = down; }
    void Key(int code, bool down) { ImGui::GetIO().KeysDown[code] = down; }
    void Ctrl(bool down) { ImGui::GetIO().KeyCtrl = down; }
    void Shift(bool down) { ImGui::GetIO().KeyShift = down; }
    // Press at `from`, move in `steps` equal frames to `to`, release there.
    void Drag(VLayerNode* node, glm::vec2 from, glm::vec2 to, int steps = 4)
    {
        MouseTo(from);
        Frame(node);
        Button(true);
        Frame(node);
        for (int i = 1; i <= steps; ++i)
        {
            MouseTo(from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
            Frame(node);
        }
        Button(false);
        Frame(node);
    }
    void Click(VLayerNode* node, glm::vec2 at, int button = 0)
    {
        MouseTo(at);
        Frame(node);
        Button(true, button);
        Frame(node);
        Button(false, button);
        Frame(node);
    }
    // A key pressed for one frame and released in the next.
    void Tap(VLayerNode* node, int code)
    {
        Key(code, true);
        Frame(node);
        Key(code, false);
        Frame(node);
    }
    // Opens the editor and lets it lay out; zoom 12 shows one image pixel per screen pixel.
    void OpenEditor(VLayerNode* node, VWindowBase& window)
    {
        window.view->zoomLevel = 12.0f;
        window.view->pan = glm::vec2(0.0f);
        node->OpenEditor();
        Frame(node);
        Frame(node);
    }

    static constexpr int kKeyDelete = 127;
    ImGuiContext* imgui = nullptr;
    int64_t clockMs = 1000;
};

// The text the windows of an editor drew in the last frame, read back from their glyphs, a line
// a window: it covers what the canvas draws into its draw list, which Dear ImGui's log does not
// see.
inline std::string EditorGlyphText(const char* uniqueId)
{
    std::string text;
    for (ImGuiWindow* w : GImGui->Windows)
    {
        if (!w->Active || !w->RootWindow || !std::strstr(w->RootWindow->Name, uniqueId)) continue;
        text += DrawListGlyphText(*w->DrawList) + '\n';
    }
    return text;
}
}  // namespace texturetest
