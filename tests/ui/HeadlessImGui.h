// A Dear ImGui context with no renderer: frames are built and ended, input is set by hand.
#pragma once

#include "ui/dock/DockLayer.h"

#include <imgui.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class HeadlessImGui
{
public:
    explicit HeadlessImGui(ImVec2 display = ImVec2(1920, 1017))
    {
        previous_ = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        dock = std::make_unique<DockLayer>(context_);
    }
    ~HeadlessImGui()
    {
        dock.reset();
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);  // contexts nest like scopes
    }
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    void Frame(const std::function<void()>& draw)
    {
        ImGui::SetCurrentContext(context_);
        ImGui::NewFrame();
        draw();
        ImGui::Render();
    }

    // The main window the way the application draws it: menu bar, dock space, tool windows.
    void MainFrame(const std::vector<std::string>& windows)
    {
        Frame([&] {
            if (ImGui::BeginMainMenuBar())
            {
                ImGui::MenuItem("File");
                ImGui::EndMainMenuBar();
            }
            dock->MainDockSpace();
            for (const std::string& name : windows)
            {
                if (dock->Begin(name.c_str()))
                    ImGui::TextUnformatted(name.c_str());
                dock->End();
            }
        });
    }

    void Mouse(ImVec2 pos, bool down)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = pos;
        io.MouseDown[0] = down;
    }

    // Press at `from`, move to `to` in steps with the button held, release there.
    void Drag(ImVec2 from, ImVec2 to, const std::vector<std::string>& windows, int steps = 8)
    {
        Mouse(from, false);
        MainFrame(windows);
        Mouse(from, true);
        MainFrame(windows);
        for (int i = 1; i <= steps; ++i)
        {
            const float t = float(i) / float(steps);
            Mouse(ImVec2(from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t), true);
            MainFrame(windows);
        }
        Mouse(to, false);
        MainFrame(windows);
        MainFrame(windows);
    }

    std::string SaveIni() const { return ImGui::SaveIniSettingsToMemory(); }
    void LoadIni(const std::string& text) { ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size()); }

    std::unique_ptr<DockLayer> dock;

private:
    ImGuiContext* context_ = nullptr;
    ImGuiContext* previous_ = nullptr;
};
