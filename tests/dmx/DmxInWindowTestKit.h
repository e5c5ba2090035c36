// What the "DMX in" window tests share: the timeline manager's world, a DMX controller on test
// ports of the loopback with its settings as properties of the global object, the real
// registration of the input nodes, and frames of the tool windows pass with synthetic mouse and
// key input; items are found where they answer the pointer.
#pragma once

#include "dmx/DmxController.h"
#include "dmx/DmxInWindow.h"
#include "dmx/DmxInputNodes.h"
#include "dmx/DmxInputRegistration.h"
#include "dmx/DmxOutFlags.h"
#include "dmx/DmxPatching.h"
#include "dmx/DmxTestKit.h"

#include "core/util/DragDropState.h"
#include "core/util/MachineEntry.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/editor/ManagerTestKit.h"
#include "timeline/editor/TimelineToolWindows.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/KeyboardState.h"
#include "ui/ToolWindowsPass.h"
#include "ui/UiTestKit.h"
#include "ui/WindowRegistry.h"

#include <imgui_internal.h>

#include <memory>
#include <string>

namespace dmxintest
{
class NamedMachine : public MachineEntry
{
public:
    int32_t NodeRole() const override { return 0; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    std::string mName = "stage-pc";
    std::string mAddress = "127.0.0.1";
};

class DmxInWindowTest : public managertest::ManagerTest
{
protected:
    static constexpr const char* kTitle = "DMX IN";

    void SetUp() override
    {
        ManagerTest::SetUp();
        context = CreateHeadlessUiContext();
        if (!WindowRegistry) BuildWindowRegistry();
        CloseAllWindows();
        ClearToolWindowSteps();
        MachineEntryList().push_back(&machine);
        dmx = std::make_unique<vxdmx::DMXController>();
        vxdmx::SetDmxController(dmx.get());
        vxdmx::AttachDmxSettingProperties();
        dmx->Network().receiverIp = "127.0.0.1";
        artNetPort = dmxtest::FreeUdpPort();
        dmx->Engine().SetEndpoints(artNetPort, dmxtest::FreeUdpPort(), "127.0.0.1");
        BindDmxInputEngine(dmx->Engine());
        registrar->Register(Subsystem_Dmx, RegisterDmxInput, UnregisterDmxInput);
        for (const Registrar::WindowEntry& entry : registrar->WindowBodies())
            if (entry.window == vxdmx::kDmxInWindow) SetRegistryWindowDrawer(entry.window, entry.draw);
        RegistryEntry(vxdmx::kDmxInWindow)->window->open = true;
        // The first frame makes the window, the next ones give it its place and size.
        Frames(3);
    }
    void TearDown() override
    {
        SetRegistryWindowDrawer(vxdmx::kDmxInWindow, nullptr);
        CloseAllWindows();
        ClearDragPayload();
        vxdmx::DetachDmxSettingProperties();
        dmx.reset();  // joins the engine's threads
        MachineEntryList().clear();
        ImGui::DestroyContext(context);
        ManagerTest::TearDown();  // runs the input nodes' unregistration with the rest
        ClearToolWindowSteps();
    }

    // One application frame as far as this window goes: the tool windows pass, the drag
    // record's end of frame, then the DMX step.
    void Frame()
    {
        ImGui::NewFrame();
        UpdateKeyboardState();
        if (ImGui::FindWindowByName(kTitle))
        {
            ImGui::SetWindowPos(kTitle, ImVec2(0.0f, 0.0f));
            ImGui::SetWindowSize(kTitle, windowSize);
        }
        DrawToolWindows();
        EndDragFrame(ImGui::IsMouseReleased(ImGuiMouseButton_Left));
        ImGui::Render();
        dmx->Update();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // What the window's body writes, without its popups and tooltips.
    std::string BodyText()
    {
        std::string text;
        SetRegistryWindowDrawer(vxdmx::kDmxInWindow, [&text] { text = TextDrawnBy(vxdmx::DrawDmxInWindowBody); });
        Frame();
        SetRegistryWindowDrawer(vxdmx::kDmxInWindow, [] { vxdmx::DrawDmxInWindowBody(); });
        return text;
    }
    void MouseTo(ImVec2 p) { ImGui::GetIO().MousePos = p; }
    void Click(ImVec2 p, int button = 0)
    {
        ImGuiIO& io = ImGui::GetIO();
        MouseTo(p);
        Frame();
        io.MouseDown[button] = true;
        Frame();
        io.MouseDown[button] = false;
        Frame();
    }
    void Press(int key)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        Frame();
        io.KeysDown[key] = false;
        Frame();
    }
    // The timecode monitor's body drawn in this window's place for two frames: the ID of its
    // Art-Net table.
    ImGuiID ShowTimecodeMonitor()
    {
        SetRegistryWindowDrawer(vxdmx::kDmxInWindow, [] { DrawTimecodeMonitor(); });
        Frames(2);
        return ImHashStr("monitor_art-net", 0, Window()->ID);
    }
    static ImGuiWindow* Window() { return ImGui::FindWindowByName(kTitle); }
    static ImGuiWindow* TopPopup()
    {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    // A point of `window` at which the item `id` is hovered, scanned down each given column;
    // false when the item is nowhere.
    bool Locate(ImGuiWindow* window, ImGuiID id, std::initializer_list<float> xs, ImVec2& at)
    {
        if (!window) return false;
        const ImVec2 min = window->Pos, max = window->Pos + window->Size;
        for (float x : xs)
            for (float y = min.y + 1.0f; y < max.y; y += 3.0f)
            {
                MouseTo(ImVec2(x, y));
                Frame();
                if (GImGui->HoveredId == id)
                {
                    at = ImVec2(x, y);
                    return true;
                }
            }
        return false;
    }
    // The first button (OK) of the dialog button row open now; false without one.
    bool ClickDialogOk()
    {
        ImGuiWindow* row = nullptr;
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).find("active_dialog") != std::string::npos) row = w;
        if (!row) return false;
        Click(ImVec2(row->Pos.x + row->Size.x * 0.25f, row->Pos.y + row->Size.y - 6.0f));
        return true;
    }
    // A top-level item of the window (label as drawn).
    ImGuiID WindowItem(const char* label) const { return ImHashStr(label, 0, Window()->ID); }
    // An item of a row of the node table.
    ImGuiID TableItem(const char* rowScope, const char* label) const
    {
        const ImGuiID table = ImHashStr("dmxInRootDevices", 0, Window()->ID);
        return ImHashStr(label, 0, ImHashStr(rowScope, 0, table));
    }
    // The left edge, plus a little, of a column of the node table.
    float TableColumnX(int column) const
    {
        const ImGuiTable* table = ImGui::TableFindByID(ImHashStr("dmxInRootDevices", 0, Window()->ID));
        return table ? table->Columns[column].MinX + 6.0f : -1.0f;
    }
    // The centre of a channel's cell (0-based) as the grid was last drawn.
    static ImVec2 Cell(int channel)
    {
        const vxdmx::DmxInGridLayout& grid = vxdmx::GetDmxInWindowState().lastGrid;
        const ImVec2 min = grid.CellMin(channel);
        return ImVec2(min.x + grid.cell.x * 0.5f, min.y + grid.cell.y * 0.5f);
    }

    // A layer on `timeline` whose variables take `channels` DMX channels: the built-in "General"
    // variables of one channel each stay in DMX up to that number.
    VLayer* AddDmxLayer(VXTimeline* timeline, const char* name, int channels)
    {
        VLayer* layer = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, float(timeline->Layers.Items().size()) * 10.0f,
                                             10.0f, 0.0f);
        timeline->Layers.Items().push_back(layer);
        timeline->SortLayers();
        layer->Name.SetText(name);
        layer->CreateNewLayerVariables();
        int left = channels;
        for (VVariableSubList* group : layer->variables->GroupList())
            for (VVariable* v : group->Variables())
            {
                if (!vxdmx::CountsForAutopatch(*v)) continue;
                if (left > 0) left -= v->DmxChannelCount();
                else v->IncludeInDMX.SetSilently(false);
            }
        EXPECT_EQ(left, 0) << name << " cannot have " << channels << " channels";
        return layer;
    }

    ImGuiContext* context = nullptr;
    NamedMachine machine;
    std::unique_ptr<vxdmx::DMXController> dmx;
    uint16_t artNetPort = 0;
    ImVec2 windowSize{900.0f, 700.0f};
};
}  // namespace dmxintest
