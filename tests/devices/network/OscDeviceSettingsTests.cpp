// The settings panels and node controls of the OSC devices in real Dear ImGui frames: what a
// stopped and a running device show, and what the sender box's checkboxes do.
#include "OscDeviceTestKit.h"

#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OSCSenderDeviceNode.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "core/object/UndoController.h"

#include <imgui_internal.h>

#include <optional>

using namespace osctest;

namespace
{
std::string Drawn(HeadlessImGui& ui, const std::function<void()>& draw)
{
    std::string text;
    ui.Frame([&] {
        ImGui::Begin("Device");
        text = TextDrawnBy(draw);
        ImGui::End();
    });
    return text;
}

bool PanelHas(const std::string& text, const char* piece) { return text.find(piece) != std::string::npos; }
}

TEST_F(OscDeviceTest, ReceiverPanelStoppedAndRunning)
{
    HeadlessImGui ui;
    auto* device = CreateObjectWithNewId<OSCReceiverDeviceNode>(glm::vec2(0.0f));
    device->Port.SetSilently(0);
    std::string text = Drawn(ui, [&] { device->DrawSettings(); });
    EXPECT_TRUE(PanelHas(text, "Stream")) << text;
    EXPECT_TRUE(PanelHas(text, "Port")) << text;
    EXPECT_TRUE(PanelHas(text, "Log every message")) << text;
    EXPECT_TRUE(PanelHas(text, "Data")) << text;
    text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Receive")) << text;
    EXPECT_TRUE(PanelHas(text, "Inactive")) << text;

    Start(*device);
    UdpPeer peer;
    peer.SendTo(device->BoundPort(), Message("/shown", {I(3)}));
    PollAFewTimes();
    device->RefreshStatus();
    text = Drawn(ui, [&] { device->DrawSettings(); });
    EXPECT_TRUE(PanelHas(text, "Address")) << text;
    EXPECT_TRUE(PanelHas(text, "/shown")) << text;  // the device log in "Data"
    text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Receiving")) << text;
}

TEST_F(OscDeviceTest, SenderPanelStoppedAndRunning)
{
    HeadlessImGui ui;
    auto* device = CreateObjectWithNewId<OSCSenderDeviceNode>(glm::vec2(0.0f));
    std::string text = Drawn(ui, [&] { device->DrawSettings(); });
    EXPECT_TRUE(PanelHas(text, "Address")) << text;
    EXPECT_TRUE(PanelHas(text, "Port")) << text;
    text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Send")) << text;
    EXPECT_FALSE(PanelHas(text, "Send as bundle")) << text;
    EXPECT_TRUE(PanelHas(text, "Inactive")) << text;
    Start(*device);
    text = Drawn(ui, [&] { device->DrawSettings(); });
    EXPECT_TRUE(PanelHas(text, "127.0.0.1")) << text;
    EXPECT_TRUE(PanelHas(text, "30263")) << text;
    text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Send as bundle")) << text;
    EXPECT_TRUE(PanelHas(text, "Sending")) << text;
}

// The stopped sender's "Address" field keeps what was typed into it however it is left: with
// Enter, or by a click on the "Run on" list above it, which takes the focus before the field is
// drawn again. Each address typed is one undo step (the click on the list ticks its source too,
// a step of its own).
TEST_F(OscDeviceTest, SenderKeepsATypedAddressHoweverTheFieldIsLeft)
{
    UndoController undo;
    SetUndoController(&undo);
    HeadlessImGui ui;
    constexpr int kEnter = 13, kEnd = 300;  // slots of the key array, as a window back end sets them
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = kEnter;
    ImGui::GetIO().KeyMap[ImGuiKey_End] = kEnd;
    const auto press = [&](int key, const std::function<void()>& frame) {
        ImGui::GetIO().KeysDown[key] = true;
        frame();
        ImGui::GetIO().KeysDown[key] = false;
        frame();
    };
    auto* device = CreateObjectWithNewId<OSCSenderDeviceNode>(glm::vec2(0.0f));
    ImGuiID window = 0;
    const auto frame = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 400));
            ImGui::Begin("Device");
            window = ImGui::GetCurrentWindow()->ID;
            device->DrawSettings();
            ImGui::End();
        });
    };
    frame();
    // The pointer finds each item by its id, going down the panel.
    const auto findId = [&](ImGuiID id) -> std::optional<ImVec2> {
        for (float y = 2.0f; y < 400.0f; y += 3.0f)
        {
            ui.Mouse(ImVec2(60.0f, y), false);
            frame();
            if (GImGui->HoveredId == id) return ImVec2(60.0f, y);
        }
        return std::nullopt;
    };
    const auto click = [&](ImVec2 at) {
        ui.Mouse(at, true);
        frame();
        ui.Mouse(at, false);
        frame();
    };
    const auto find = [&](const char* label) { return findId(ImHashStr(label, 0, window)); };
    // The first "Run on" box: a name row under its place.
    const int firstBox = 0;
    const std::optional<ImVec2> field = find("Address##osc");
    const std::optional<ImVec2> runOn = findId(ImHashStr("##name", 0, ImHashData(&firstBox, sizeof firstBox, window)));
    ASSERT_TRUE(field && runOn);
    ASSERT_LT(runOn->y, field->y);
    struct Case
    {
        const char* leave;
        const char* typed;  // added at the end of the text
        bool byEnter;
        std::size_t steps;
    };
    for (const Case c : {Case{"Enter", "5", true, 1}, Case{"the Run on list above", "6", false, 2}})
    {
        SCOPED_TRACE(c.leave);
        const std::string before = device->DestinationAddress.Value();
        undo.ClearHistory();
        click(*field);
        ASSERT_EQ(GImGui->ActiveId, ImHashStr("Address##osc", 0, window));
        press(kEnd, frame);
        ImGui::GetIO().AddInputCharactersUTF8(c.typed);
        frame();
        frame();
        if (c.byEnter)
            press(kEnter, frame);
        else
            click(*runOn);
        frame();
        EXPECT_EQ(device->DestinationAddress.Value(), before + c.typed);
        EXPECT_EQ(undo.History().size(), c.steps);
        for (std::size_t i = 0; i < c.steps; ++i) ASSERT_TRUE(undo.Undo());
        EXPECT_EQ(device->DestinationAddress.Value(), before);
    }
    SetUndoController(nullptr);
}

// The running sender's box: a click on "Send as bundle" sets it as one undo step, and a click
// on "Send" switches the device off (also an undo step), the box then reading "Inactive"
// without the bundle choice.
TEST_F(OscDeviceTest, TheSendersBoxSwitchesBundlingAndSendingInOneUndoStepEach)
{
    UndoController undo;
    SetUndoController(&undo);
    HeadlessImGui ui;
    auto* device = CreateObjectWithNewId<OSCSenderDeviceNode>(glm::vec2(0.0f));
    Start(*device);
    ASSERT_TRUE(device->Running.Value());
    ImGuiID window = 0;
    const auto frame = [&] {
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin("Device box");
            window = ImGui::GetCurrentWindow()->ID;
            device->DrawNodeControls();
            ImGui::End();
        });
    };
    frame();
    const auto click = [&](const char* label) {
        const ImGuiID id = ImHashStr(label, 0, window);
        for (float y = 2.0f; y < 200.0f; y += 3.0f)
        {
            ui.Mouse(ImVec2(12.0f, y), false);
            frame();
            if (GImGui->HoveredId != id) continue;
            ui.Mouse(ImVec2(12.0f, y), true);
            frame();
            ui.Mouse(ImVec2(12.0f, y), false);
            frame();
            return true;
        }
        return false;
    };
    undo.ClearHistory();
    ASSERT_TRUE(click("Send as bundle"));
    EXPECT_TRUE(device->SendAsBundle.Value());
    EXPECT_EQ(undo.History().size(), 1u);
    ASSERT_TRUE(undo.Undo());
    EXPECT_FALSE(device->SendAsBundle.Value());

    undo.ClearHistory();
    ASSERT_TRUE(click("Send"));
    EXPECT_FALSE(device->Running.Value());
    EXPECT_EQ(undo.History().size(), 1u);
    const std::string text = Drawn(ui, [&] { device->DrawNodeControls(); });
    EXPECT_TRUE(PanelHas(text, "Inactive")) << text;
    EXPECT_FALSE(PanelHas(text, "Send as bundle")) << text;
    SetUndoController(nullptr);
}
