// What a MIDI receiver keeps of the messages it receives: the fourteen fields of the last
// message, with the last control change and the last note beside them, as the input thread
// writes them (the live fields), the copy the main thread takes once per device frame (the
// snapshot), the quarter-frame pieces and the timecode with the receiver's offset. There is no
// queue: a frame sees the last message before it.
#pragma once

#include "core/util/Timecode.h"
#include "devices/midi/MtcCodec.h"
#include "platform_midi/MidiMessage.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct MidiMessageFields
{
    int32_t status = 0;
    int32_t pitch = 0;
    int32_t velocity = 0;
    int32_t control = 0;
    int32_t value = 0;
    int32_t channel = 0;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;
    int32_t rateCode = -1;
    // -1 until the first message (the first one counts 1): the readers tell "nothing received"
    // by it, since a fresh receiver's other fields and message frame are 0 like a real message's.
    int32_t messageCount = -1;
    // The last control change, kept apart from the last message: the timecode's quarter frames
    // and the other messages that come between control changes neither hide one nor repeat it.
    // controlCount is the message count of that control change, -1 before the first.
    int32_t controlChannel = 0;
    int32_t controlNumber = 0;
    int32_t controlValue = 0;
    int32_t controlCount = -1;
    // The last note on or note off, kept apart the same way: a held note is not ended by the
    // quarter frames or control changes that come while it is held. noteStatus is 0x80 or 0x90,
    // 0 before the first note.
    int32_t noteStatus = 0;
    int32_t notePitch = 0;
    int32_t noteVelocity = 0;

    // Every field -1: what readers see of a closed receiver (no message).
    static MidiMessageFields Closed();
};

// The timecode a receiver hands out: the snapshot's plus the offset, with its sign and rate.
struct MidiOutputTimecode
{
    timecodeHMSF time;
    int32_t rateNumerator = 0;
    int32_t rateDenominator = 0;
    bool negative = false;
};

class MidiReceiveState
{
public:
    // The input thread, once per message, under the mutex. `appFrame` is the application
    // frame at which it came.
    void OnMessage(const vxplatform::MidiMessage& message, int64_t appFrame);
    // The main thread, once per device frame: copies the live fields into the snapshot (not
    // while they are reset) and computes the output timecode with the offset.
    void Update(const timecodeHMSF& offset, bool offsetNegative);
    // Sets the live and snapshot fields to -1 (the receiver closed).
    void Reset();
    // The live rate cleared (a stale timecode): it stays 0 until the next full timecode.
    void ClearLiveRate();

    // Read on the main thread without the mutex: written there only.
    const MidiMessageFields& Snapshot() const { return mSnapshot; }
    const MidiOutputTimecode& Output() const { return mOutput; }
    // The application frame of the last message; 0 before the first.
    int64_t LastMessageFrame() const { return mLastMessageFrame.load(); }
    // A copy of the live fields, under the mutex (tests and the data log).
    MidiMessageFields Live() const;

private:
    void SetTimecode(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t rateCode);

    mutable std::mutex mMutex;
    MidiMessageFields mLive;
    MtcQuarterFrameAssembler mQuarterFrames;
    int32_t mCounter = 0;
    std::atomic<int64_t> mLastMessageFrame{0};
    MidiMessageFields mSnapshot;
    MidiOutputTimecode mOutput;
};
