// What the typed-pin tests share: the pin "Data" record as text, reading one from text, and a
// real Dear ImGui context in which a pin's value widget is drawn in a panel, clicked and
// dragged with synthetic mouse input.
#pragma once

#include "GraphTestKit.h"

#include "graph/pins/PinFactories.h"

#include "ui/HeadlessImGui.h"

#include <imgui_internal.h>

#include <functional>
#include <memory>
#include <string>

class TypedPinTest : public GraphTest
{
protected:
    static std::string DataJson(VNodeInputOutput& pin)
    {
        std::string out;
        JsonWriter w(out);
        pin.WriteData(w);
        return out;
    }
    static void ReadDataText(VNodeInputOutput& pin, const std::string& text)
    {
        rapidjson::Document d = Parse(text);
        ASSERT_FALSE(d.HasParseError()) << text;
        pin.ReadData(d);
    }
    template <class Pin>
    static std::unique_ptr<Pin> Make(int32_t type, VLayerNode* node, int32_t index = 0)
    {
        std::unique_ptr<VNodeInput> in = CreateInputPin(type, "In", node, index);
        return std::unique_ptr<Pin>(dynamic_cast<Pin*>(in.release()));
    }
    template <class Pin>
    static std::unique_ptr<Pin> MakeOutput(int32_t type, VLayerNode* node)
    {
        std::unique_ptr<VNodeOutput> out = CreateOutputPin(type, "Out", node);
        return std::unique_ptr<Pin>(dynamic_cast<Pin*>(out.release()));
    }
};

// Draws in one panel window; remembers the rectangle of the last item the draw call makes.
struct WidgetPanel
{
    HeadlessImGui ui;
    ImVec2 min{0, 0}, max{0, 0};

    void Frame(const std::function<void()>& draw, ImVec2 mouse, bool down)
    {
        ui.Mouse(mouse, down);
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(10, 10));
            ImGui::SetNextWindowSize(ImVec2(500, 500));
            ImGui::Begin("panel");
            draw();
            min = ImGui::GetItemRectMin();
            max = ImGui::GetItemRectMax();
            ImGui::End();
        });
    }
    ImVec2 Centre() const { return ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2); }
    void Idle(const std::function<void()>& draw) { Frame(draw, ImVec2(-100, -100), false); }
    // Press and release at a point.
    void Click(const std::function<void()>& draw, ImVec2 at)
    {
        Frame(draw, at, false);
        Frame(draw, at, true);
        Frame(draw, at, false);
    }
    // The centre of row k of the open combo popup: rows of one line, `spacing` apart (the
    // value widgets push a spacing of 8 at UI scale 1).
    ImVec2 ComboRow(int k, float spacing = 8.0f) const
    {
        ImGuiWindow* popup = nullptr;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if ((w->Flags & ImGuiWindowFlags_Popup) && w->Active && w->WasActive) popup = w;
        if (!popup) return ImVec2(-100, -100);
        const float line = ImGui::GetFontSize();
        const ImVec2 start = popup->DC.CursorStartPos;
        return ImVec2(start.x + 10.0f, start.y + k * (line + spacing) + line / 2);
    }
    // Press at `from`, move right by dx in steps with the button held, release.
    void DragRight(const std::function<void()>& draw, ImVec2 from, float dx, int steps = 6)
    {
        Frame(draw, from, false);
        Frame(draw, from, true);
        for (int i = 1; i <= steps; ++i) Frame(draw, ImVec2(from.x + dx * i / steps, from.y), true);
        Frame(draw, ImVec2(from.x + dx, from.y), false);
        Frame(draw, ImVec2(from.x + dx, from.y), false);
    }
};
