// What the binding tests share: a fresh object world with the variables, timelines and the
// bindings registered as the program registers them, a scene root whose device collection holds
// real OSC receivers on ports of 127.0.0.1 the system picks (fed by real datagrams, reached
// through the OSC link the devices' registration binds) and test MIDI receivers, the output
// maps for the master fade, and frame helpers that run a device frame and the dispatch the way
// the update does.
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
#include "devices/network/OSCReceiverDeviceNode.h"
#include "devices/network/OscDeviceTestKit.h"
#include "devices/network/OscMessage.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"
#include "support/ObjectWorldKit.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace bindtest
{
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
    // A real OSC receiver on 127.0.0.1, on a port the system picks, made and started as a user
    // makes one (open when running).
    OSCReceiverDeviceNode* AddOscReceiver(bool running = true);
    TestMidiReceiver* AddMidiReceiver(bool running = true);
    // A device frame of the bindings over what the receivers delivered last (an OSC receiver
    // delivers a frame as Deliver has it take one), then the dispatch.
    void DeviceFrame();
    // An application frame without a device frame: the delivered frames stay.
    void AppFrame();
    // Delivers these messages on the first OSC receiver in one device frame.
    void Deliver(const std::vector<OscMessage>& messages);
    // One device frame in which each listed receiver delivers its messages (the others a frame
    // of nothing): each is sent its messages as datagrams of 127.0.0.1, one message each, in
    // order, and takes frames until the frame it delivers holds exactly them; then the dispatch.
    using ReceiverFrame = std::pair<OSCReceiverDeviceNode*, std::vector<OscMessage>>;
    void DeliverEach(const std::vector<ReceiverFrame>& frames);
    // How often the bindings asked this receiver for an address.
    int OscLookups(const VDeviceNode* receiver) const;
    OscBinding* BindOsc(VVariable* variable, const std::string& address, int32_t component = 0);

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    std::unique_ptr<SceneRoot> scene;
    OSCController* osc = nullptr;
    MIDIController* midi = nullptr;
    VideoOutputController* outputs = nullptr;
    vxtest::LogCapture log;

private:
    // The receivers' device frames: each running OSC receiver takes one frame, the listed ones
    // until they deliver what they were sent.
    void AdvanceOscReceivers(const std::vector<ReceiverFrame>& frames);
    osctest::LocalhostSources mSources;
    bool mSourcesInstalled = false;
    std::unique_ptr<osctest::UdpPeer> mPeer;
    std::map<const VDeviceNode*, int> mOscLookups;
};
} // namespace bindtest
