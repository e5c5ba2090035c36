// Synthetic mouse and key input for fixtures that draw whole application frames in a headless
// Dear ImGui context: each gesture feeds ImGuiIO and runs the fixture's Step(), whose frame
// ends (after ImGui::Render) with EndFrameInput().
#pragma once

#include "core/util/DragDropState.h"

#include <glm/glm.hpp>
#include <imgui.h>

#include <vector>

namespace vxtest
{
class FrameInput
{
public:
    virtual ~FrameInput() = default;
    // One application frame.
    virtual void Step() = 0;

    void Mouse(glm::vec2 p, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        if (held && !down) released = true;
        io.MousePos = ImVec2(p.x, p.y);
        io.MouseDown[0] = held = down;
    }
    // Down for one frame, then a frame to act on it.
    void Press(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        pressedOnce.push_back(key);
        Step();
        Step();
    }
    void RightClick(glm::vec2 p)
    {
        ImGuiIO& io = ImGui::GetIO();
        Mouse(p, false);
        Step();
        io.MouseDown[1] = true;
        Step();
        io.MouseDown[1] = false;
        Step();
        Step();
    }
    void Click(glm::vec2 p)
    {
        Mouse(p, false);
        Step();
        Mouse(p, true);
        Step();
        Mouse(p, false);
        Step();
    }
    // Pressed at `from`, moved to `to` in equal steps, released there, then one more frame.
    void Drag(glm::vec2 from, glm::vec2 to, int steps = 4)
    {
        Mouse(from, false);
        Step();
        Mouse(from, true);
        Step();
        for (int i = 1; i <= steps; ++i)
        {
            Mouse(from + (to - from) * (float(i) / steps), true);
            Step();
        }
        Mouse(to, false);
        Step();
        Step();
    }

protected:
    // The end of a frame: its drag ends (dropping when the button came up), the held button
    // carries over to the next frame and the keys pressed once go up.
    void EndFrameInput()
    {
        ImGuiIO& io = ImGui::GetIO();
        EndDragFrame(released);
        released = false;
        io.MouseDown[0] = held;
        for (int k : pressedOnce) io.KeysDown[k] = false;
        pressedOnce.clear();
    }

    bool held = false;
    bool released = false;
    std::vector<int> pressedOnce;
};
}  // namespace vxtest
