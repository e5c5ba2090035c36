// What the tests of the DMX windows share: a fresh object world with the global object, an undo
// controller and the output nodes' undo handlers; the process-wide DMX controller talking only
// on the loopback; a headless Dear ImGui context whose frames draw one window body; finding a
// widget by hovering it; and the window's picture drawn by Dear ImGui's GL back end.
#pragma once

#include "dmx/DmxController.h"
#include "dmx/DmxNodeWrapper.h"
#include "dmx/DmxOutFlags.h"
#include "dmx/DmxTestKit.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "ui/CapturedLog.h"
#include "ui/FrameDriverKit.h"
#include "ui/UiTestKit.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"

#include <backends/imgui_impl_opengl3.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

namespace dmxtest
{
class DmxWindowTest : public ::testing::Test, public FrameDriver
{
protected:
    static constexpr float kWidth = 1200.0f, kHeight = 900.0f;

    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        RegisterObjectUndoHandlers(VXType_DmxNode,
                                   ObjectUndoHandlers{vxdmx::RecreateDmxNodeForUndo, vxdmx::RemoveDmxNodeForUndo});
        dmx = std::make_unique<vxdmx::DMXController>();
        vxdmx::SetDmxController(dmx.get());
        vxdmx::AttachDmxSettingProperties();
        dmx->Network().receiverIp = "127.0.0.1";
        artNetPort = FreeUdpPort();
        sacnPort = FreeUdpPort();
        broadcastPort = FreeUdpPort();
        dmx->Engine().SetEndpoints(artNetPort, sacnPort, "127.0.0.1", broadcastPort);
        dmx->Engine().localDataAddress = [] { return std::string("127.0.0.1"); };
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        vxdmx::DetachDmxSettingProperties();
        dmx->Reset(false);
        dmx.reset();
        vxdmx::SetDmxController(nullptr);
        UnregisterObjectUndoHandlers(VXType_DmxNode);
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
    }

    // The body under test, drawn in one window at the top-left corner.
    virtual void DrawBody() = 0;
    virtual const char* WindowName() const = 0;

    void Frame() override
    {
        if (beforeFrame) beforeFrame();
        dmx->Update();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin(WindowName(), nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        DrawBody();
        ImGui::End();
        ImGui::Render();
    }

    ImGuiWindow* Window() const { return ImGui::FindWindowByName(WindowName()); }
    // The id of a widget reached through the labels of the id stack from the window's own id
    // (or the given window's, a popup's).
    static ImGuiID IdOf(ImGuiWindow* window, std::initializer_list<const char*> path)
    {
        ImGuiID id = window ? window->ID : 0;
        for (const char* label : path) id = ImHashStr(label, 0, id);
        return id;
    }
    // Where the pointer hovers the widget: the window (or popup) swept down in columns at
    // these fractions of its width. The rectangle is read again after every frame: a popup
    // that has just opened or grown finds its place and size meanwhile. (-1, -1) when none.
    ImVec2 Find(ImGuiID id, ImGuiWindow* within = nullptr, std::vector<float> columns = {})
    {
        if (columns.empty())
            columns = {0.5f, 0.15f, 0.3f, 0.7f, 0.85f, 0.05f, 0.95f, 0.4f, 0.6f, 0.22f, 0.78f, 0.965f, 0.975f, 0.985f};
        if (!id) return ImVec2(-1, -1);
        Frame();
        for (float fx : columns)
        {
            for (float fy = 0.0f; fy < 1.0f;)
            {
                ImGuiWindow* w = within ? within : Window();
                if (!w || w->Size.y < 1.0f) return ImVec2(-1, -1);
                const ImVec2 at(w->Pos.x + w->Size.x * fx, w->Pos.y + 2.0f + (w->Size.y - 2.0f) * fy);
                MouseTo(at);
                Frame();
                if (GImGui->HoveredIdPreviousFrame == id) return at;
                fy += 3.0f / std::max(w->Size.y, 3.0f);
            }
        }
        return ImVec2(-1, -1);
    }
    bool ClickId(ImGuiID id, ImGuiWindow* within = nullptr)
    {
        const ImVec2 at = Find(id, within);
        if (at.x < 0) return false;
        Click(at);
        return true;
    }

    // The window as Dear ImGui's GL back end draws it, in a headless GL context, saved as PNG.
    bool SaveScreenshot(const std::filesystem::path& file)
    {
        vxapp::EglHeadlessContext context;
        if (!context.Create(vxapp::RendererOptions{})) return false;
        vxtest::ImGuiOffscreen target(static_cast<int>(kWidth), static_cast<int>(kHeight));
        if (!target.Ready()) return false;
        MouseTo(ImVec2(kWidth - 5.0f, kHeight - 5.0f));
        for (int i = 0; i < 3; ++i)
        {
            target.NewFrame();
            Frame();
        }
        const vxapp::WindowImage image = target.Draw();
        std::filesystem::create_directories(file.parent_path());
        return vxapp::WriteWindowImagePng(file, image);
    }

    // Nodes are sent to on the port of the receiver that plays them, bound before it is named;
    // before sending starts.
    void UseArtNetPort(uint16_t port)
    {
        artNetPort = port;
        dmx->Engine().SetEndpoints(artNetPort, sacnPort, "127.0.0.1", broadcastPort);
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<vxdmx::DMXController> dmx;
    uint16_t artNetPort = 0, sacnPort = 0, broadcastPort = 0;
    // Run before each frame's DMX step (a Set DMX source feeding the queue).
    std::function<void()> beforeFrame;
};
}  // namespace dmxtest
