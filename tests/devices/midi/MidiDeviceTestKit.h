// What the MIDI device and node tests share: the in-process test ports installed as the
// process's MIDI layer (an input "Test In", an output "Test Out"), the application frame
// counter, and device frames stepped as the device controller steps them.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/LogCapture.h"
#include "core/util/MachineEntry.h"
#include "devices/midi/MIDIReceiverDeviceNode.h"
#include "devices/midi/MIDISenderDeviceNode.h"
#include "devices/midi/MidiDeviceHooks.h"
#include "platform_midi/TestMidiPorts.h"

#include <gtest/gtest.h>

#include <vector>

namespace miditest
{
// This machine's entry with a role of the test's choice.
class RoleMachine : public MachineEntry
{
public:
    int32_t NodeRole() const override { return role; }
    const std::string& MachineName() const override { return name; }
    std::string GroupName() const override { return name; }
    std::string Name() const override { return name; }
    const std::string& DataAddr() const override { return name; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    int32_t role = MachineRole_Primary;
    std::string name = "local";
};

class MidiDeviceFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        ports.AddInputPort("Test In");
        ports.AddOutputPort("Test Out");
        vxplatform::SetMidiPortLayer(&ports);
        RecordProperty("MidiLayer", vxplatform::GetMidiPortLayer().LayerName());
        GetAppHooks().applicationFrameNumber = [this] { return frame; };
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        GetMidiDeviceHooks().isPortUsedElsewhere = nullptr;
        GetAppHooks().applicationFrameNumber = nullptr;
        vxplatform::SetMidiPortLayer(nullptr);
    }

    MIDIReceiverDeviceNode* MakeReceiver() { return CreateObjectWithNewId<MIDIReceiverDeviceNode>(glm::vec2(0.0f)); }
    MIDISenderDeviceNode* MakeSender() { return CreateObjectWithNewId<MIDISenderDeviceNode>(glm::vec2(0.0f)); }

    // A receiver running on "Test In", as its enable step leaves it once the port opened.
    MIDIReceiverDeviceNode* OpenReceiver()
    {
        MIDIReceiverDeviceNode* receiver = MakeReceiver();
        receiver->Running.SetSilently(true);
        EXPECT_TRUE(receiver->OpenPortNamed("Test In")) << receiver->DataLog()->Text();
        receiver->EnabledState = true;
        receiver->OnFrameStart();
        return receiver;
    }

    // Messages into "Test In", through the port's input thread, all delivered on return.
    void Deliver(const std::vector<std::vector<uint8_t>>& messages)
    {
        for (const auto& bytes : messages) ASSERT_TRUE(ports.Deliver("Test In", bytes));
        ASSERT_TRUE(ports.WaitUntilDelivered("Test In"));
    }

    // The next application frame for a receiver: frame start, the messages of this frame
    // arrive, enable step, update.
    void DeviceFrame(MIDIReceiverDeviceNode& receiver, const std::vector<std::vector<uint8_t>>& messages = {})
    {
        ++frame;
        receiver.OnFrameStart();
        if (!messages.empty()) Deliver(messages);
        receiver.RefreshStatus();
        receiver.Update(nullptr);
    }

    vxplatform::TestMidiPortLayer ports;
    int64_t frame = 100;
    vxtest::LogCapture logs;
};

// A full frame for h:m:s:f at a rate code.
inline std::vector<uint8_t> FullFrame(int h, int m, int s, int f, int code)
{
    return {0xF0, 0x7F, 0x7F, 0x01, 0x01, static_cast<uint8_t>(h + 32 * code), static_cast<uint8_t>(m),
            static_cast<uint8_t>(s), static_cast<uint8_t>(f), 0xF7};
}
}
