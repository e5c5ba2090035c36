// The pointer steps of the mapping editors' window tests: idle frames, the mouse at a place
// with the left button up or down, drags in steps and clicks, each step one application frame.
#pragma once

#include <glm/vec2.hpp>
#include <gtest/gtest.h>
#include <imgui.h>

class MappingEditorPointerTest : public ::testing::Test
{
protected:
    // One application frame of the editor under test.
    virtual void Frame() = 0;

    void Idle(int frames = 2)
    {
        for (int i = 0; i < frames; ++i) Frame();
    }
    void MouseAt(glm::vec2 p, bool down)
    {
        ImGui::GetIO().MousePos = ImVec2(p.x, p.y);
        ImGui::GetIO().MouseDown[0] = down;
        Frame();
    }
    // Press at `from`, move in steps with the button held, release at `to`.
    void Drag(glm::vec2 from, glm::vec2 to, int steps = 10)
    {
        MouseAt(from, false);
        MouseAt(from, true);
        for (int i = 1; i <= steps; ++i) MouseAt(from + (to - from) * (static_cast<float>(i) / steps), true);
        MouseAt(to, false);
        MouseAt(to, false);
    }
    void Click(glm::vec2 p) { Drag(p, p, 0); }
};
