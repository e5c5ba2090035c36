// Send UE data and Read UE data over the program's own Unreal Engine data devices: a sender and
// a receiver opened on one real named memory block, so that what the Send nodes queue in a frame
// is the object the Read node takes its values from.
#include "DeviceNodeTestKit.h"

#include "core/util/MachineEntry.h"
#include "devices/unreal/UEDataDeviceNodes.h"
#include "graph/pins/StringPins.h"
#include "graph/pins/ValuePins.h"
#include "support/StandInMachineEntry.h"

#include <unistd.h>

using namespace devicenodetest;

namespace
{
class UEDataOverBlockTest : public DeviceNodesTest
{
protected:
    void SetUp() override
    {
        DeviceNodesTest::SetUp();
        MachineEntryList() = {&mLocal};
    }
    void TearDown() override
    {
        // The devices let go of the block before the machine list goes.
        DeviceNodesTest::TearDown();
        MachineEntryList().clear();
    }
    static void SetKey(VLayerNode* n, size_t i, const char* key) { static_cast<VStringInput*>(n->inputs.at(i))->SetValue(key); }
    StandInMachineEntry mLocal;
};
}  // namespace

TEST_F(UEDataOverBlockTest, WhatTheSendNodesQueueInAFrameIsWhatTheReadNodeFinds)
{
    const std::string block = "VXUEPairs_test_" + std::to_string(getpid());
    auto* sender = CreateObjectWithNewId<UEDataSenderNode>(glm::vec2(0.0f));
    auto* receiver = CreateObjectWithNewId<UEDataReceiverNode>(glm::vec2(0.0f));
    ASSERT_TRUE(sender->SetBlockName(block) && receiver->SetBlockName(block));
    for (VDeviceNode* device : {static_cast<VDeviceNode*>(sender), static_cast<VDeviceNode*>(receiver)})
    {
        device->Running.SetSilently(true);
        device->EnabledState = true;
        device->RefreshStatus();
    }
    ASSERT_TRUE(sender->IsOpen() && receiver->IsOpen());

    // Two Send nodes of one frame: an Integer and a Float pair, then a String pair.
    VLayerNode* first = Make(kSendUEDataNodeType);
    GiveDevice(first, sender);
    SetKey(first, 1, "count");
    SetInt(first, 2, 7);
    ASSERT_TRUE(static_cast<VSendUEDataNode*>(first)->AddPair(PinDataType_Float));
    SetKey(first, 3, "speed");
    SetFloat(first, 4, 2.0f);
    VLayerNode* second = Make(kSendUEDataNodeType);
    GiveDevice(second, sender);
    ASSERT_TRUE(static_cast<VSendUEDataNode*>(second)->AddPair(PinDataType_String));
    SetKey(second, 3, "name");
    static_cast<VStringInput*>(second->inputs.at(4))->SetValue("A");
    for (VLayerNode* n : {first, second})
    {
        n->ranThisFrame = false;
        n->Execute(nullptr);
    }
    sender->Update(nullptr);
    ASSERT_EQ(sender->Status(), UEDataSenderNode::Written);
    receiver->Update(nullptr);
    ASSERT_TRUE(receiver->DataValid()) << receiver->BufferText();

    // The Read node's pairs by type: the whole 2.0 is still a Float, and "count" an Integer.
    auto* read = static_cast<VReadUEDataNode*>(Make(kReadUEDataNodeType));
    GiveDevice(read, receiver);
    SetKey(read, 1, "speed");
    ASSERT_TRUE(read->AddPair(PinDataType_Integer));
    SetKey(read, 2, "count");
    ASSERT_TRUE(read->AddPair(PinDataType_String));
    SetKey(read, 3, "name");
    ASSERT_TRUE(read->AddPair(PinDataType_Float));
    SetKey(read, 4, "count");  // an integer number is no Float: this output stays as it was
    static_cast<VXFloatOutput*>(read->outputs.at(4))->value = -1.0f;
    logictest::ProbeNode* probe = Probe("fired");
    Wire(read->outputs[0], probe->InLife);
    Frame();
    EXPECT_EQ(probe->runs, 1);
    EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(read->outputs[1])->value, 2.0f);
    EXPECT_EQ(static_cast<VIntegerOutput*>(read->outputs[2])->value, 7);
    EXPECT_EQ(static_cast<VStringOutput*>(read->outputs[3])->value, "A");
    EXPECT_FLOAT_EQ(static_cast<VXFloatOutput*>(read->outputs[4])->value, -1.0f);

    // "Auto populate" lists the block's keys with the types their JSON forms give.
    ASSERT_TRUE(read->AutoPopulate());
    ASSERT_EQ(read->inputs.size(), 4u);
    const struct
    {
        const char* key;
        int32_t type;
    } listed[] = {{"count", PinDataType_Integer}, {"speed", PinDataType_Float}, {"name", PinDataType_String}};
    for (size_t i = 0; i < std::size(listed); ++i)
    {
        EXPECT_EQ(static_cast<VStringInput*>(read->inputs[i + 1])->ValueText(), listed[i].key);
        EXPECT_EQ(read->outputs.at(i + 1)->DataTypeId(), listed[i].type) << listed[i].key;
    }
}
