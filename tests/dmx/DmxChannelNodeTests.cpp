// The DMX channel nodes in a real node window, evaluated frame by frame, against a real DMX
// controller reached through the links the DMX registration binds: Set DMX writes travel to a
// desk over loopback Art-Net, Get DMX reads what a desk sent, the state nodes switch the
// receivers on their two-second stopwatch.
#include "dmx/DmxController.h"
#include "dmx/DmxNodeWrapper.h"
#include "app/dmx/DmxNodeRegistration.h"
#include "dmx/DmxTestKit.h"
#include "devicenodes/dmx/DmxChannelNodes.h"
#include "logic/EventNodes.h"
#include "logic/LogicTestKit.h"
#include "ui/HeadlessImGui.h"
#include "graph/nodes/NodeFactories.h"
#include "support/ObjectRecordText.h"

#include <rapidjson/document.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

using namespace vxdmx;
using dmxtest::UdpPeer;
using dmxtest::WaitFor;
using namespace std::chrono_literals;

namespace
{
class DmxChannelNodesTest : public logictest::LogicNodesTest
{
protected:
    void SetUp() override
    {
        LogicNodesTest::SetUp();
        RegisterDmxChannelNodeMakers();
        dmx = std::make_unique<DMXController>();
        SetDmxController(dmx.get());
        dmx->Network().receiverIp = "127.0.0.1";
        dmx->Engine().localMachineName = [] { return std::string("rig"); };
        dmx->Engine().SetEndpoints(artNetPort, sacnPort, "127.0.0.1");
        registrar->Register(Subsystem_Dmx, RegisterDmxNodeLinks, UnregisterDmxNodeLinks);
        registrar->Run(ControllerRow::DmxController);
    }
    void TearDown() override
    {
        dmx->Reset(false);
        window.reset();
        registrar.reset();
        SetDmxController(nullptr);
        dmx.reset();
        UnregisterDmxChannelNodeMakers();
        LogicNodesTest::TearDown();
    }
    // A node of the type fired by the window's tick node every frame.
    VLayerNode* Ticked(int32_t type)
    {
        if (!tick) tick = Make(kOnTickNodeType);
        VLayerNode* node = Make(type);
        Wire(Life(tick, 0), node->InLife);
        return node;
    }
    // One frame: the node program, then the DMX step.
    void DmxFrame()
    {
        Frame();
        dmx->Update();
    }

    uint16_t artNetPort = dmxtest::FreeUdpPort();
    uint16_t sacnPort = dmxtest::FreeUdpPort();
    std::unique_ptr<DMXController> dmx;
    VLayerNode* tick = nullptr;
};

// A node whose one Integer output the test sets.
class IntegerSource : public VLayerNode
{
public:
    IntegerSource(uint32_t id, const glm::vec2& position) : VLayerNode(id, 71, position)
    {
        AddOutput(PinDataType_Integer, "Value");
    }
    VIntegerOutput* Out() { return static_cast<VIntegerOutput*>(outputs[0]); }
};

// The pins of a new Get DMX and Set DMX node, and what one "Add channel" adds to them.
struct ChannelRow
{
    int32_t type;
    size_t inputs, outputs;            // a new node's
    size_t addedInputs, addedOutputs;  // per "Add channel"
};
constexpr ChannelRow kChannelRows[] = {
    {kGetDmxNodeType, 2, 2, 1, 1},
    {kSetDmxNodeType, 3, 0, 2, 0},
};

std::vector<uint8_t> ArtDmx(int universe, const std::vector<std::pair<int, uint8_t>>& levels)
{
    ArtNetPacket p = ArtNetTemplate();
    uint8_t bytes[512] = {};
    for (const auto& [channel, level] : levels) bytes[channel - 1] = level;
    PatchArtDmx(p, 0, 0, universe, bytes);
    return std::vector<uint8_t>(p.begin(), p.end());
}
}  // namespace

TEST_F(DmxChannelNodesTest, SetDmxWritesWaitWhileSendingIsOffOnePerChannelAndThenReachTheDesk)
{
    UdpPeer desk(artNetPort);
    ASSERT_TRUE(desk.bound);
    VLayerNode* set = Ticked(kSetDmxNodeType);
    ASSERT_EQ(set->inputs.size(), 3u);
    EXPECT_EQ(static_cast<VIntegerInput*>(set->inputs[1])->GetValue(), 1);
    EXPECT_EQ(static_cast<VIntegerInput*>(set->inputs[2])->GetValue(), 128);
    static_cast<VSetDMXNode*>(set)->AddChannel();
    static_cast<VSetDMXNode*>(set)->AddChannel();
    ASSERT_EQ(set->inputs.size(), 7u);
    SetInt(set, 0, 3);
    SetInt(set, 3, 513);  // no channel: skipped
    SetInt(set, 4, 99);
    SetInt(set, 5, 2);
    SetInt(set, 6, 300);  // the low eight bits: 44

    // Sending is off: a program that writes every frame keeps one write per channel, the last.
    for (int frame = 0; frame < 200; ++frame)
    {
        SetInt(set, 2, frame);
        DmxFrame();
    }
    EXPECT_EQ(dmx->QueuedWriteCount(), 2u);
    EXPECT_EQ(dmx->Universes().Out(3)[0], 0);

    DmxNodeRecord record;
    record.ip = "127.0.0.1";
    record.portUniverses = {3};
    dmx->AppendNode(CreateDmxNodeWrapper(7001, record), false);
    dmx->Engine().SendDMX = true;
    dmx->Update();  // starts the sending; the queued writes go at the next step
    ASSERT_TRUE(dmx->Engine().IsSending());
    dmx->Update();
    EXPECT_EQ(dmx->Universes().Out(3)[0], 199);
    EXPECT_EQ(dmx->Universes().Out(3)[1], 44);
    EXPECT_EQ(dmx->QueuedWriteCount(), 0u);

    // Faded by the master fade, every frame, on the wire.
    dmx->Engine().masterFade = [] { return 0.5f; };
    SetInt(set, 2, 255);
    bool seen = false;
    for (int i = 0; i < 200 && !seen; ++i)
    {
        DmxFrame();
        const std::vector<uint8_t> d = desk.Receive(200);
        const ReceivedDatagram r = ReadArtNet(d.data(), d.size());
        seen = r.kind == ReceivedKind::ArtDmx && r.universe == 3 && d[18] == 127 && d[19] == 150;
    }
    EXPECT_TRUE(seen) << "ArtDmx of universe 3 with 127, 150";
}

TEST_F(DmxChannelNodesTest, TwoSetDmxNodesOnOneChannelLeaveTheLaterOne)
{
    VLayerNode* first = Ticked(kSetDmxNodeType);
    VLayerNode* second = Ticked(kSetDmxNodeType);
    SetInt(first, 2, 10);
    SetInt(second, 2, 20);
    dmx->Engine().SendDMX = true;
    dmx->Update();
    ASSERT_TRUE(dmx->Engine().IsSending());
    DmxFrame();
    EXPECT_EQ(dmx->Universes().Out(1)[0], 20);
}

TEST_F(DmxChannelNodesTest, GetDmxReadsWhatADeskSentOverUdp)
{
    auto* get = static_cast<VGetDMXNode*>(Make(kGetDmxNodeType));
    ASSERT_EQ(get->outputs.size(), 2u);
    EXPECT_EQ(get->outputs[0]->DataTypeId(), PinDataType_Blank);
    get->AddChannel();
    get->AddChannel();
    EXPECT_FALSE(get->RemoveChannel() && get->RemoveChannel() && get->RemoveChannel()) << "one channel stays";
    ASSERT_EQ(get->inputs.size(), 2u);
    get->AddChannel();
    get->AddChannel();
    ASSERT_EQ(get->inputs.size(), 4u);
    SetInt(get, 0, 1);
    SetInt(get, 1, 1);
    SetInt(get, 2, 512);
    SetInt(get, 3, 0);  // no channel: its output keeps its value
    WriteIntegerOutput(get->outputs[3], 5);
    // A probe that the tick fires pulls the node, which fills every output.
    tick = Make(kOnTickNodeType);
    logictest::ProbeNode* probe = Probe("out1");
    Wire(Life(tick, 0), probe->InLife);
    Wire(get->outputs[1], probe->inputs[0]);
    const auto outputs = [&] {
        std::vector<int> values;
        for (size_t i = 1; i < 4; ++i) values.push_back(static_cast<VIntegerOutput*>(get->outputs[i])->value);
        return values;
    };

    dmx->Engine().ReadDMX = true;
    dmx->Update();
    ASSERT_TRUE(dmx->Engine().IsReceivingArtNet());
    UdpPeer desk;
    ASSERT_TRUE(WaitFor([&] {
        desk.Send(ArtDmx(1, {{1, 77}, {512, 9}}), artNetPort);
        return dmx->Universes().In(1, 0) == 77;
    }));
    log.clear();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"out1:77"}));
    EXPECT_EQ(outputs(), (std::vector<int>{77, 9, 5}));

    // A connected universe outside 0..65535 changes no output.
    auto* source = CreateObjectWithNewId<IntegerSource>(glm::vec2(0.0f));
    window->AddNode(source);
    source->Out()->value = 70000;
    Wire(source->Out(), get->inputs[0]);
    desk.Send(ArtDmx(1, {{1, 1}}), artNetPort);
    ASSERT_TRUE(WaitFor([&] { return dmx->Universes().In(1, 0) == 1; }));
    log.clear();
    Frame();
    EXPECT_EQ(log, (std::vector<std::string>{"out1:77"}));
    EXPECT_EQ(outputs(), (std::vector<int>{77, 9, 5}));
}

TEST_F(DmxChannelNodesTest, AGetDmxNodeSavedWithoutTheBlankOutputFillsOutputIMinusOne)
{
    auto* get = CreateObjectWithNewId<VGetDMXNode>(glm::vec2(0.0f), false);
    window->AddNode(get);
    get->AddInput(PinDataType_Integer, "Universe index");
    get->AddInput(PinDataType_Integer, "Channel index");
    get->AddOutput(PinDataType_Integer, "Channel value");
    SetInt(get, 0, 4);
    SetInt(get, 1, 2);
    dmx->Universes().WriteIn(4, std::vector<uint8_t>{0, 66}.data(), 2);
    get->Update(nullptr);
    EXPECT_EQ(static_cast<VIntegerOutput*>(get->outputs[0])->value, 66);
}

// Fired every frame with a changing wish, each state node changes its receiver's setting at
// most once every two seconds, and not in its first two; the status nodes read the setting and
// the DMX step starts and stops the receiver.
TEST_F(DmxChannelNodesTest, TheStateNodesSwitchTheReceiversAtMostEveryTwoSeconds)
{
    struct Row
    {
        int32_t setType, getType;
        DmxReceiver receiver;
        std::function<bool()> running;
    } rows[] = {
        {kSetArtNetInStateNodeType, kGetArtNetInStatusNodeType, DmxReceiver::ArtNet,
         [this] { return dmx->Engine().IsReceivingArtNet(); }},
        {kSetSacnInStateNodeType, kGetSacnInStatusNodeType, DmxReceiver::Sacn,
         [this] { return dmx->Engine().IsReceivingSacn(); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.setType);
        VLayerNode* set = Ticked(row.setType);
        VLayerNode* status = Make(row.getType);
        ASSERT_EQ(status->outputs.size(), 1u);
        const auto enabled = [&] {
            status->Update(nullptr);
            return static_cast<VBooleanOutput*>(status->outputs[0])->value;
        };
        // Milliseconds since the node was made, the wish, the setting after the frame.
        const std::vector<std::tuple<int, bool, bool>> steps = {
            {0, true, false}, {1000, true, false}, {2000, true, false}, {2001, true, true},
            {2500, false, true}, {4000, false, true}, {4002, false, false}, {4100, true, false},
            {6003, true, true},
        };
        int at = 0;
        for (const auto& [ms, wish, after] : steps)
        {
            clock.Advance(std::chrono::milliseconds(ms - at));
            at = ms;
            SetBool(set, 0, wish);
            DmxFrame();
            EXPECT_EQ(enabled(), after) << ms;
            EXPECT_EQ(row.running(), after) << ms;
        }
        GetDmxNodeLinks().setReceiverEnabled(row.receiver, false);
        dmx->Update();
    }
}

// The node bodies' buttons in real Dear ImGui frames with synthetic clicks: "Add channel" adds a
// pair in one undo step, "Remove channel" takes the last pair away unless it is wired or the
// only one.
TEST_F(DmxChannelNodesTest, TheBodyButtonsAddAndRemoveChannelsInOneUndoStepEach)
{
    HeadlessImGui imgui;
    ImVec2 origin{0, 0}, last{0, 0};
    const auto body = [&](VLayerNode* node) {
        imgui.Frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Node", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
            origin = ImGui::GetCursorScreenPos();
            node->contentWidth = 200.0f;
            node->DrawNodeUi();
            last = ImGui::GetItemRectMin();  // the room under "Remove channel"
            ImGui::End();
        });
    };
    const auto click = [&](VLayerNode* node, int button) {
        body(node);
        // Two buttons of height h, each followed by a spacer of half an item spacing.
        const float s = ImGui::GetStyle().ItemSpacing.y;
        const float h = (last.y - origin.y - 3.5f * s) / 2.0f;
        const ImVec2 at(origin.x + 20.0f, origin.y + h / 2.0f + button * (h + 2.5f * s));
        for (bool down : {false, true, false})
        {
            imgui.Mouse(at, down);
            body(node);
        }
    };
    for (const ChannelRow& row : kChannelRows)
    {
        SCOPED_TRACE(row.type);
        VLayerNode* node = Make(row.type);
        ASSERT_EQ(node->inputs.size(), row.inputs);
        click(node, 1);
        EXPECT_EQ(node->inputs.size(), row.inputs) << "the only channel stays";
        click(node, 0);
        ASSERT_EQ(node->inputs.size(), row.inputs + row.addedInputs);
        ASSERT_EQ(node->outputs.size(), row.outputs + row.addedOutputs);
        if (row.type == kSetDmxNodeType)
        {
            EXPECT_EQ(static_cast<VIntegerInput*>(node->inputs.back())->GetValue(), 128);
        }
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(node->inputs.size(), row.inputs) << "one step for the pair";
        EXPECT_EQ(node->outputs.size(), row.outputs);
        click(node, 0);
        // A wired last pin keeps the pair.
        auto* source = CreateObjectWithNewId<IntegerSource>(glm::vec2(0.0f));
        window->AddNode(source);
        Wire(source->Out(), node->inputs.back());
        click(node, 1);
        EXPECT_EQ(node->inputs.size(), row.inputs + row.addedInputs);
    }
}

// Writes queued while sending is off belong to their project: a new project starts without them.
TEST_F(DmxChannelNodesTest, ANewProjectDropsTheWritesStillQueued)
{
    VLayerNode* set = Ticked(kSetDmxNodeType);
    SetInt(set, 2, 99);
    DmxFrame();
    ASSERT_EQ(dmx->QueuedWriteCount(), 1u);
    dmx->Reset(true);
    EXPECT_EQ(dmx->QueuedWriteCount(), 0u);
    dmx->Engine().SendDMX = true;
    dmx->Update();
    dmx->Update();
    EXPECT_EQ(dmx->Universes().Out(1)[0], 0);
}

// A Get DMX node read back from its record opens with the channels it was saved with, and its
// valueless first output keeps the look of the Integer pins beside it.
TEST_F(DmxChannelNodesTest, AGetDmxNodeReadBackKeepsItsChannelsAndTheLookOfItsBlankOutput)
{
    auto* get = CreateObjectWithNewId<VGetDMXNode>(glm::vec2(0.0f), true);
    get->AddChannel();
    ASSERT_EQ(get->outputs.size(), 3u);
    ASSERT_EQ(get->outputs[0]->DataTypeId(), PinDataType_Blank);
    EXPECT_EQ(get->outputs[0]->displayType, 39);
    const std::string text = vxtest::ObjectRecordText(*get);
    rapidjson::Document record;
    record.Parse(text.c_str());
    ASSERT_TRUE(record.IsObject()) << text;
    const uint32_t id = get->VXId();
    RemoveObject(get);

    VLayerNode* copy = CreateNodeWithId(id, record, kGetDmxNodeType, nullptr, glm::vec2(0));
    ASSERT_NE(copy, nullptr) << text;
    ASSERT_EQ(copy->inputs.size(), 3u);
    ASSERT_EQ(copy->outputs.size(), 3u);
    ASSERT_EQ(copy->outputs[0]->DataTypeId(), PinDataType_Blank);
    EXPECT_EQ(copy->outputs[0]->displayType, 39);
    RemoveObject(copy);
}

// A channel added or removed from the node body comes back through undo and redo as it was: the
// pins with their names, values and bounds, and for Get DMX its output beside each channel.
TEST_F(DmxChannelNodesTest, ChannelsAddedAndRemovedComeBackThroughUndoAndRedoWithTheirValues)
{
    const auto add = [](VLayerNode* node) {
        if (auto* get = dynamic_cast<VGetDMXNode*>(node)) get->AddChannel();
        if (auto* set = dynamic_cast<VSetDMXNode*>(node)) set->AddChannel();
    };
    const auto remove = [](VLayerNode* node) {
        if (auto* get = dynamic_cast<VGetDMXNode*>(node)) return get->RemoveChannel();
        auto* set = dynamic_cast<VSetDMXNode*>(node);
        return set && set->RemoveChannel();
    };
    const auto integer = [](VLayerNode* node, size_t i) { return dynamic_cast<VIntegerInput*>(node->inputs.at(i)); };
    for (const ChannelRow& row : kChannelRows)
    {
        SCOPED_TRACE(row.type);
        VLayerNode* node = Make(row.type);
        ASSERT_NE(node, nullptr);
        const size_t inputs = row.inputs + row.addedInputs, outputs = row.outputs + row.addedOutputs;
        add(node);
        ASSERT_TRUE(undo->Undo());
        ASSERT_EQ(node->inputs.size(), row.inputs);
        ASSERT_TRUE(undo->Redo());
        ASSERT_EQ(node->inputs.size(), inputs);
        ASSERT_EQ(node->outputs.size(), outputs);
        // The last input is the new channel (Get DMX) or the new pair's value (Set DMX).
        VIntegerInput* last = integer(node, inputs - 1);
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->name, row.type == kGetDmxNodeType ? "Channel index" : "Channel value");
        EXPECT_EQ(last->minimum.Value(), row.type == kGetDmxNodeType ? 1 : 0);
        if (row.type == kSetDmxNodeType)
        {
            EXPECT_EQ(last->GetValue(), 128);
            EXPECT_EQ(last->maximum.Value(), 255);
        }

        last->value.Set(200);
        ASSERT_TRUE(remove(node));
        ASSERT_EQ(node->inputs.size(), row.inputs);
        ASSERT_TRUE(undo->Undo());
        ASSERT_EQ(node->inputs.size(), inputs) << "one step brings the channel back";
        ASSERT_EQ(node->outputs.size(), outputs);
        EXPECT_EQ(integer(node, inputs - 1)->GetValue(), 200);
        if (row.type == kGetDmxNodeType)
        {
            EXPECT_EQ(node->outputs[0]->DataTypeId(), PinDataType_Blank);
            EXPECT_EQ(node->outputs.back()->DataTypeId(), PinDataType_Integer);
        }
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(node->inputs.size(), row.inputs);
        EXPECT_EQ(node->outputs.size(), row.outputs);
    }
}
