// The MIDI sender device: opens one MIDI output port on the machine that runs it and, from a
// thread of its own, sends MIDI timecode quarter frames of its send time, four per frame period
// of its timecode rate, evenly spaced. The Send MTC node writes the send time.
#pragma once

#include "devices/ScrollingLog.h"
#include "devices/VDeviceNode.h"
#include "platform_midi/MidiPorts.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace vxapp
{
class Clock;
}

inline constexpr uint32_t kMidiRatePropertyId = 220;

// The time the sender thread sends, written on the main thread. The four fields share one
// atomic word, so the thread reads a time that was set as a whole, never the hours of one time
// with the minutes of the next (10:59:59:29 then 11:00:00:00 must not send 10:00:00:00).
class MtcSendTime
{
public:
    struct Fields
    {
        int32_t hours = 0;
        int32_t minutes = 0;
        int32_t seconds = 0;
        int32_t frames = 0;
    };
    void Store(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames)
    {
        mWord.store(Pack(hours) << 48 | Pack(minutes) << 32 | Pack(seconds) << 16 | Pack(frames));
    }
    Fields Load() const
    {
        const uint64_t word = mWord.load();
        return {Unpack(word >> 48), Unpack(word >> 32), Unpack(word >> 16), Unpack(word)};
    }

private:
    // Each field keeps 16 bits, sign included: far beyond any timecode field.
    static uint64_t Pack(int32_t value) { return static_cast<uint16_t>(static_cast<int16_t>(value)); }
    static int32_t Unpack(uint64_t bits) { return static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF)); }
    std::atomic<uint64_t> mWord{0};
};

class MIDISenderDeviceNode : public VDeviceNode
{
public:
    MIDISenderDeviceNode(uint32_t id, const glm::vec2& position);
    ~MIDISenderDeviceNode() override;

    void RefreshStatus() override;
    void Disable() override;
    void DrawSettings() override;
    void DrawNodeControls() override;
    void WriteDeviceJson(JsonWriter& writer) override;
    void ReadDeviceJson(const JsonValue& value) override;
    ScrollingLog* DataLog() override { return &mLog; }

    // The open step of RefreshStatus: Enable with family 4 names the port, OpenPortNamed opens it.
    bool Open();
    // The port-taken check, the look-up in the output's own port list, OpenPort and the start
    // of the sender thread; the failure lines of each step.
    bool OpenPortNamed(const std::string& portName);
    // Opens output port n of the output OpenPortNamed made, under the client name followed by
    // "Output " and n.
    bool OpenPort(int n);
    // The sender thread's body, at the rate read when the device opened.
    void SendMtcLoop(int32_t rate);

    bool IsOpen() const { return mOpen; }
    // -1 while no port is open; the Send MTC node writes only while it is not.
    int OpenedPortIndex() const { return mOpenedIndex; }
    const std::string& OpenedPortName() const { return mOpenedName; }
    const std::string& SelectedPort() const { return mSelectedPort; }
    // The rate index 0..3 (the stored value is kept in range when read).
    int32_t RateIndex() const;
    // The rate the sender thread sends at while a port is open (read when it opened: a Rate
    // changed since waits for the next open), else Rate. The Send MTC node converts its
    // frames at this rate, so the frames it hands over count at the rate they are sent with.
    int32_t SendingRateIndex() const;

    // The Send MTC node hands the send time over here; on a Backup machine it is dropped
    // (false) and the sent time stays as it was.
    bool SetSendTime(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames);
    // True while the sender thread holds its quarter frames because this machine is a Backup
    // (taken in when the port opens and at every device frame).
    bool HeldOnBackup() const { return mHeldOnBackup.load(); }

    // The clock the sender thread paces its quarter frames with (the steady clock unless a test
    // sets another before the device opens; not owned).
    void SetSendClock(vxapp::Clock* clock);

    VXProperty<int32_t> Rate;  // 220: 0 "24 fps", 1 "25 fps", 2 "30D fps", 3 "30 fps"
    MtcSendTime sendTime;

private:
    std::string mClientName;
    std::unique_ptr<vxplatform::MidiOutputPort> mOutput;
    std::string mSelectedPort;
    int mOpenedIndex = -1;
    std::string mOpenedName;
    ScrollingLog mLog;
    bool mOpen = false;
    std::atomic<bool> mHeldOnBackup{false};
    std::unique_ptr<std::thread> mThread;
    int32_t mThreadRate = 0;  // the Rate the sender thread read when it started
    // A quarter frame is a status and one data byte: a third byte would stand alone in the
    // stream, a data byte without status, which the ALSA sequencer refuses with a warning for
    // every quarter frame and other receivers may take for part of a message.
    std::array<uint8_t, 2> mMessage{0xF1, 0x00};
    vxapp::Clock* mClock = nullptr;
};

// The labels of the four rates, by rate index.
extern const char* const kMtcRateLabels[4];
