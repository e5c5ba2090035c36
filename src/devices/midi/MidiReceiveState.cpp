// The MIDI receiver's fields: filled per message on the input thread, copied per device frame.
#include "devices/midi/MidiReceiveState.h"

MidiMessageFields MidiMessageFields::Closed()
{
    MidiMessageFields f;
    f.status = f.pitch = f.velocity = f.control = f.value = f.channel = -1;
    f.hours = f.minutes = f.seconds = f.frames = -1;
    f.rateNumerator = f.rateDenominator = f.rateCode = f.messageCount = -1;
    f.controlChannel = f.controlNumber = f.controlValue = f.controlCount = -1;
    f.noteStatus = f.notePitch = f.noteVelocity = -1;
    return f;
}

void MidiReceiveState::SetTimecode(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames, int32_t rateCode)
{
    mLive.hours = hours;
    mLive.minutes = minutes;
    mLive.seconds = seconds;
    mLive.frames = frames;
    mLive.rateCode = rateCode;
    MtcRateFraction(rateCode, mLive.rateNumerator, mLive.rateDenominator);
}

void MidiReceiveState::OnMessage(const vxplatform::MidiMessage& message, int64_t appFrame)
{
    std::lock_guard lock(mMutex);
    // The first message after a close starts from a new receiver's fields: -1 only says
    // "closed", and what this message does not set must read as it does on a new receiver.
    if (mLive.messageCount < 0) mLive = MidiMessageFields{};
    mLive.status = message.status;
    mLive.messageCount = ++mCounter;
    if (message.status == 0xF0)
    {
        // Only a full frame carries a timecode; other System Exclusive messages leave it alone
        // rather than setting 00:00:00:00 at 24 fps.
        if (message.fullFrame)
            SetTimecode(message.hours, message.minutes, message.seconds, message.frames, message.rateCode);
    }
    else if (message.status == 0xF1)
    {
        MtcTimecode tc;
        if (mQuarterFrames.Push(static_cast<uint8_t>(message.byteOne), tc))
            SetTimecode(tc.hours, tc.minutes, tc.seconds, tc.frames, tc.rateCode);
    }
    else
    {
        mLive.pitch = message.pitch;
        mLive.velocity = message.velocity;
        mLive.control = message.control;
        mLive.value = message.value;
        mLive.channel = message.channel;
        mLive.rateCode = message.rateCode;
        if (message.status == 0x80 || message.status == 0x90)
        {
            mLive.noteStatus = message.status;
            mLive.notePitch = message.pitch;
            mLive.noteVelocity = message.velocity;
        }
        if (message.status == 0xB0)
        {
            mLive.controlChannel = message.channel;
            mLive.controlNumber = message.control;
            mLive.controlValue = message.value;
            mLive.controlCount = mLive.messageCount;
        }
    }
    mLastMessageFrame.store(appFrame);
}

void MidiReceiveState::Update(const timecodeHMSF& offset, bool offsetNegative)
{
    std::lock_guard lock(mMutex);
    if (mLive.status == -1) return;
    mSnapshot = mLive;
    const timecodeHMSF received{mSnapshot.hours, mSnapshot.minutes, mSnapshot.seconds, mSnapshot.frames};
    if (mSnapshot.rateDenominator == 0)
    {
        mOutput.negative = false;
        mOutput.time = received;
    }
    else
    {
        // Offsets count frame numbers, so drop-frame rate adds at 30 frames a second. The rate
        // is the one the last timecode set: a channel message between timecodes clears the
        // snapshot's rate code but not the timecode's rate.
        timecodeHMSF sum = received;
        bool negative = false;
        sum.Add(negative, offset, MtcFrameNumbersPerSecondOfRate(mSnapshot.rateNumerator, mSnapshot.rateDenominator),
                offsetNegative);
        mOutput.time = sum;
        mOutput.negative = negative;
    }
    mOutput.rateNumerator = mSnapshot.rateNumerator;
    mOutput.rateDenominator = mSnapshot.rateDenominator;
}

void MidiReceiveState::Reset()
{
    std::lock_guard lock(mMutex);
    mLive = MidiMessageFields::Closed();
    mSnapshot = MidiMessageFields::Closed();
    // The pieces of a cycle cut short by the close are no part of what comes after the next
    // open: joined with the later half of another time they made a time nobody sent.
    mQuarterFrames = MtcQuarterFrameAssembler{};
}

void MidiReceiveState::ClearLiveRate()
{
    std::lock_guard lock(mMutex);
    mLive.rateNumerator = 0;
    mLive.rateDenominator = 0;
}

MidiMessageFields MidiReceiveState::Live() const
{
    std::lock_guard lock(mMutex);
    return mLive;
}
