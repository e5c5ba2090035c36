// The MIDI receiver device: opens one MIDI input port on the machine that runs it, keeps the
// last message and the MIDI timecode it assembles, and hands a per-frame snapshot of them to
// the read-MIDI nodes, the MIDI bindings of variables and, through GetTimecode, to timeline
// groups.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "devices/midi/MidiReceiveState.h"
#include "platform_midi/MidiPorts.h"
#include "timeline/TimecodeSource.h"

#include <atomic>
#include <memory>
#include <string>

inline constexpr uint32_t kMidiOffsetPropertyId = 208;
inline constexpr uint32_t kMidiOffsetNegativePropertyId = 209;
inline constexpr uint32_t kMidiOldThresholdPropertyId = 126;

class MIDIReceiverDeviceNode : public VDeviceNode, public TimecodeDeviceSource
{
public:
    MIDIReceiverDeviceNode(uint32_t id, const glm::vec2& position);
    ~MIDIReceiverDeviceNode() override;

    // ---- device slots ----
    void Update(VLayerNode* loopSource) override;
    void RefreshStatus() override;
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void OnFrameStart() override;
    bool GetTimecode(TimecodeReading& out) override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &mLog; }

    // ---- TimecodeDeviceSource ----
    std::string TimecodeSourceName() const override { return NameText(); }
    int32_t TimecodeDeviceType() const override { return kMidiTimecodeReceiverType; }
    VXProperty<timecodeHMSF>* TimecodeOffsetProperty() override { return &OffsetV2; }
    VXProperty<bool>* TimecodeOffsetNegativeProperty() override { return &OffsetNegative; }
    VXCallbackProperty<std::string>* TimecodeNameProperty() override { return &Name; }

    // The open step of RefreshStatus: Enable with family 3 names the port, OpenPortNamed opens it.
    bool Open();
    // Opens the input port of that name (the port-taken check, the look-up in the input's own
    // port list, the open) and connects the message callback; the failure lines of each step.
    bool OpenPortNamed(const std::string& portName);
    // Releases the input object and makes a new one, which lists the ports anew.
    void CreateInput();
    void ReleaseInput();
    // The callback of the input thread.
    void OnMessage(const vxplatform::MidiMessage& message);

    bool IsOpen() const { return mOpen; }
    const std::string& PortName() const { return mPortName; }

    // ---- read by nodes and bindings on the main thread ----
    const MidiMessageFields& Snapshot() const { return mState.Snapshot(); }
    const MidiOutputTimecode& OutputTimecode() const { return mState.Output(); }
    int64_t LastMessageFrame() const { return mState.LastMessageFrame(); }
    MidiMessageFields LiveFields() const { return mState.Live(); }
    // The last value each control-change number (0-127, any channel) had, as of this device
    // frame's snapshot; -1 for a control that has not been seen. -1 outside 0-127.
    int32_t ControlValue(int32_t control) const;
    // Whether a control change of that number reached this frame's snapshot, i.e. the snapshot
    // of this device frame took a new message that was a control change of that number.
    bool ControlChangedThisFrame(int32_t control) const;

    VXProperty<timecodeHMSF> OffsetV2;  // 208
    VXProperty<int32_t> OldThreshold;   // 126
    // The offset's sign, saved as the fifth element of "OffsetV2".
    VXProperty<bool> OffsetNegative;

private:
    MidiReceiveState mState;
    ScrollingLog mLog;
    std::unique_ptr<vxplatform::MidiInputPort> mInput;
    std::string mPortName;
    bool mOpen = false;
    // The application frame as of this frame's start: what the input thread stamps messages with.
    std::atomic<int64_t> mCurrentFrame{0};
    int32_t mControlValues[128];
    int32_t mLastControlCount = 0;
    int32_t mChangedControl = -1;
};
