// The box content every device draws in the Devices window and its properties panel, in real
// Dear ImGui frames: the delete and thumbnail buttons, the name field committed when editing
// ends, and "Transmit to others" only where it applies.
#include "devices/DeviceTestKit.h"

#include "devices/audio/AudioReceiverDeviceNode.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OSCSenderDeviceNode.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/mosys/MoSysReceiverDeviceNode.h"
#include "devices/tracking/natnet/OptiTrackReceiverDeviceNode.h"
#include "devices/tracking/ncam/NcamReceiverDeviceNode.h"
#include "devices/tracking/psn/PSNReceiverDeviceNode.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"
#include "graph/wires/VConnection.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/ProgramFaces.h"

namespace
{
using devtest::DeviceWorld;

// Remembers where the buttons after the overlay start.
class BoxDevice : public devtest::TestDevice
{
public:
    using TestDevice::TestDevice;
    void DrawNodeOverlay() override { buttons = ImGui::GetCursorScreenPos(); }
    ImVec2 buttons{0, 0};
};

VDeviceNode* MakeBoxDevice(uint32_t id, const glm::vec2& position)
{
    return CreateObject<BoxDevice>(id, DeviceType_NdiReceiver, position);
}

class DeviceBox : public DeviceWorld
{
protected:
    std::string Frame(const std::function<void()>& draw)
    {
        std::string text;
        ui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(600, 500));
            ImGui::Begin("Devices", nullptr, ImGuiWindowFlags_NoDecoration);
            text = TextDrawnBy(draw);
            ImGui::End();
        });
        return text;
    }
    void Click(ImVec2 at, const std::function<void()>& draw)
    {
        ui.Mouse(at, false);
        Frame(draw);
        ui.Mouse(at, true);
        Frame(draw);
        ui.Mouse(at, false);
        Frame(draw);
    }
    HeadlessImGui ui;
};

TEST_F(DeviceBox, TheDeleteAndThumbnailButtonsSetTheirFlags)
{
    RegisterDeviceMaker(DeviceType_NdiReceiver, &MakeBoxDevice);
    auto* device = Add<BoxDevice>(DeviceType_NdiReceiver);
    ASSERT_NE(device, nullptr);
    device->nodeFlags |= DeviceFlag_HasThumbnail;
    auto draw = [&] { device->DrawNodeBox(ImGui::GetWindowDrawList()); };
    Frame(draw);
    const float icon = 14.0f * ImGui::GetFontSize() / 12.0f;
    const ImVec2 del(device->buttons.x + icon / 2, device->buttons.y + icon / 2);
    const ImVec2 thumb(del.x + icon + ImGui::GetStyle().ItemSpacing.x, del.y);
    Click(thumb, draw);
    EXPECT_TRUE(device->Thumbnail);
    EXPECT_FALSE(device->deleteRequested);
    Click(thumb, draw);
    EXPECT_FALSE(device->Thumbnail);
    Click(del, draw);
    EXPECT_TRUE(device->deleteRequested);
    // The box is wide enough for the name and both buttons.
    EXPECT_GE(device->Size.Value().x, ImGui::CalcTextSize(device->NameText().c_str()).x / (ImGui::GetFontSize() / 12.0f));
}

// In the program's own face, which is wider than Dear ImGui's built-in one, a receiver's
// "Receive" checkbox and its state word "Inactive" fit inside its box.
TEST_F(DeviceBox, TheRunCheckboxAndItsStateWordFitInsideTheBoxInTheProgramsFace)
{
    UseProgramFaces();
    auto* device = CreateObjectWithNewId<OSCReceiverDeviceNode>(glm::vec2(0.0f));
    ASSERT_NE(device, nullptr);
    ASSERT_FALSE(device->Running.Value());
    device->Size.SetSilently(glm::vec3(96.0f, 24.0f, 0.0f));
    auto draw = [&] { device->DrawNodeBox(ImGui::GetWindowDrawList()); };
    for (int frame = 0; frame < 3; ++frame) Frame(draw);
    ui.Frame([&] {
        // The row as the checkbox and the word lay it out, from the content's left edge.
        const ImGuiStyle& style = ImGui::GetStyle();
        const float row = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + ImGui::CalcTextSize("Receive").x +
                          style.ItemSpacing.x + ImGui::CalcTextSize("Inactive").x;
        const float inner = device->Size.Value().x * CurrentNodeCanvas().Scale();
        EXPECT_GE(inner + 0.5f, row) << "the state word runs over the box's edge by " << row - inner << " px";
    });
}

// A box stands anywhere on the canvas: what follows its controls (the warning sign, the
// overlay and the delete and thumbnail buttons) starts at the box's own left edge, not at the
// canvas window's, with or without the warning sign.
TEST_F(DeviceBox, TheButtonsBelowTheControlsStayInsideABoxAwayFromTheCanvasEdge)
{
    UseProgramFaces();
    RegisterDeviceMaker(DeviceType_NdiReceiver, &MakeBoxDevice);
    for (const bool warning : {false, true})
    {
        auto* device = Add<BoxDevice>(DeviceType_NdiReceiver);
        ASSERT_NE(device, nullptr);
        device->nodeFlags |= DeviceFlag_HasThumbnail;
        device->statusBits = warning ? 1u : 0u;
        device->screenPosition = glm::vec2(240.0f, 120.0f);
        auto draw = [&] { device->DrawNodeBox(ImGui::GetWindowDrawList()); };
        for (int frame = 0; frame < 3; ++frame) Frame(draw);
        const glm::vec2 origin = device->ContentScreenOrigin();
        EXPECT_GE(device->buttons.x + 0.5f, origin.x)
            << (warning ? "with" : "without") << " the warning sign the buttons stand " << origin.x - device->buttons.x
            << " px left of the box";
        EXPECT_GT(device->buttons.y, origin.y);
    }
}

TEST_F(DeviceBox, TransmitToOthersIsOfferedOnlyInAClusterForDevicesThatRelay)
{
    auto* device = Add(DeviceType_OscReceiver);
    auto draw = [&] { device->DrawTransmitOption(); };
    EXPECT_EQ(Frame(draw).find("Transmit to others"), std::string::npos);
    DefaultClusterLink().enabled = true;
    EXPECT_EQ(Frame(draw).find("Transmit to others"), std::string::npos) << "not a relaying device";
    device->nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_CanTransmit;
    std::string text = Frame(draw);
    EXPECT_NE(text.find("Transmit to others"), std::string::npos);
    EXPECT_EQ(text.find("Affects only Primary node."), std::string::npos);
    local->SetRole(MachineRole_Secondary);
    EXPECT_NE(Frame(draw).find("Affects only Primary node."), std::string::npos);
}

TEST_F(DeviceBox, TheNameIsCommittedWhenEditingEnds)
{
    auto* device = Add(DeviceType_OscReceiver);
    ImVec2 field;
    auto draw = [&] {
        field = ImGui::GetCursorScreenPos();
        device->DrawProperties();
    };
    Frame(draw);
    // The field sits under the "Properties" header.
    const ImVec2 at(field.x + 40, field.y + ImGui::GetFrameHeightWithSpacing() + ImGui::GetFrameHeight() / 2);
    Click(at, draw);
    ImGuiIO& io = ImGui::GetIO();
    for (char c : std::string(" B")) io.AddInputCharacter(c);
    Frame(draw);
    // Typed where the click put the text cursor; stored while typing.
    const std::string typed = device->NameText();
    EXPECT_NE(typed, "OSC Receiver 0");
    EXPECT_EQ(typed.size(), std::string("OSC Receiver 0 B").size());
    const size_t history = undo->History().size();
    Click(ImVec2(550, 480), draw);
    EXPECT_EQ(device->NameText(), typed);
    EXPECT_EQ(undo->History().size(), history + 1) << "one undo step when editing ends";
}

// The run checkbox of a box, with its state word after it, is the Running switch itself: a
// click that takes back the one before it, however soon, is one too, and each is one undo
// step. (Only the set-device-status node and the camera owners are held to one change a
// second.)
TEST_F(DeviceBox, EachClickOfTheRunCheckboxSwitchesRunningHoweverSoonAfterTheLast)
{
    struct Case
    {
        VDeviceNode* device;
        const char* label;
        const char* activeWord;
    };
    const Case cases[] = {{CreateObjectWithNewId<OSCSenderDeviceNode>(glm::vec2(0.0f)), "Send", "Sending"},
                          {CreateObjectWithNewId<OSCReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<AudioReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<FreeDReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<MoSysReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<StypeReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<PSNReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<RTTrPReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<OptiTrackReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<NcamReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"},
                          {CreateObjectWithNewId<StagePrecisionReceiverDeviceNode>(glm::vec2(0.0f)), "Receive", "Receiving"}};
    for (const Case& c : cases)
    {
        ASSERT_NE(c.device, nullptr);
        const std::string name = c.device->NameText();
        auto draw = [&] { c.device->DrawNodeBox(ImGui::GetWindowDrawList()); };
        std::string text = Frame(draw);
        EXPECT_NE(text.find(c.label), std::string::npos) << name << ": " << text;
        EXPECT_NE(text.find("Inactive"), std::string::npos) << name << ": " << text;
        const glm::vec2 origin = c.device->ContentScreenOrigin();
        const ImVec2 box(origin.x + ImGui::GetFrameHeight() / 2, origin.y + ImGui::GetFrameHeight() / 2);
        for (const bool expected : {true, false, true})
        {
            const size_t history = undo->History().size();
            Click(box, draw);
            EXPECT_EQ(c.device->Running.Value(), expected) << name;
            EXPECT_EQ(undo->History().size(), history + 1) << name;
            text = Frame(draw);
            EXPECT_NE(text.find(expected ? c.activeWord : "Inactive"), std::string::npos) << name << ": " << text;
        }
        c.device->Running.SetSilently(false);
    }
}
}  // namespace
