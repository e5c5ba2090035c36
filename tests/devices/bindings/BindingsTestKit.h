// What the binding tests share: a fresh object world with the variables, timelines and the
// bindings registered as the program registers them, a scene root whose device collection holds
// test OSC and MIDI receivers (reached through the bindings' device links, as the real receivers
// are), the output maps for the master fade, and frame helpers that run a device frame and the
// dispatch the way the update does.
#pragma once

#include "BindingsRegistrar.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogCapture.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "devices/bindings/BindingDeviceLinks.h"
#include "devices/bindings/MIDIController.h"
#include "devices/bindings/OSCController.h"
#include "devices/network/OscMessage.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"
#include "support/ObjectWorldKit.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace bindtest
{
// An OSC receiver whose delivered frame the test sets.
class TestOscReceiver : public VDeviceNode
{
public:
    TestOscReceiver(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_OscReceiver, position) {}
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue&) override {}
    bool Find(const std::string& address, OscMessage& out) const
    {
        ++findCalls;
        for (const OscMessage& m : delivered)
            if (m.address == address)
            {
                out = m;
                return true;
            }
        return false;
    }
    std::vector<OscMessage> delivered;
    mutable int findCalls = 0;
};

// A MIDI receiver whose frame snapshot (latest message) the test sets.
class TestMidiReceiver : public VDeviceNode
{
public:
    TestMidiReceiver(uint32_t id, const glm::vec2& position) : VDeviceNode(id, DeviceType_MidiReceiver, position) {}
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue&) override {}
    int32_t messageCount = -1;
    int32_t control = 0;
    int32_t value = 0;
};

OscMessage Message(const std::string& address);
OscMessage FloatMessage(const std::string& address, double v);
OscMessage IntMessage(const std::string& address, int64_t n);
OscMessage TextMessage(const std::string& address, const std::string& s);
OscMessage DoubleMessage(const std::string& address, double v);

class BindingsTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    VVariable* AddGlobal(int32_t type, const std::string& name, int32_t sources);
    TestOscReceiver* AddOscReceiver(bool running = true);
    TestMidiReceiver* AddMidiReceiver(bool running = true);
    // A device frame in which the receivers deliver what the test set, then the dispatch.
    void DeviceFrame();
    // An application frame without a device frame: the delivered frames stay.
    void AppFrame();
    // Delivers these messages on the first OSC receiver in one device frame.
    void Deliver(const std::vector<OscMessage>& messages);
    OscBinding* BindOsc(VVariable* variable, const std::string& address, int32_t component = 0);

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<SceneRoot> scene;
    OSCController* osc = nullptr;
    MIDIController* midi = nullptr;
    VideoOutputController* outputs = nullptr;
    vxtest::LogCapture log;
};
} // namespace bindtest
