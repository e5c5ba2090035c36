// MIDI timecode (MTC): the four rate codes, the assembly of quarter-frame messages into a
// timecode, and the eight quarter frames that send one.
#pragma once

#include <array>
#include <cstdint>

// Rate codes of MTC (quarter-frame piece 7 and the full frame's hours byte).
enum MtcRateCode : int32_t
{
    MtcRate_24 = 0,
    MtcRate_25 = 1,
    MtcRate_30Drop = 2,
    MtcRate_30 = 3,
};

// The rate fraction of a code: 24000/1000, 25000/1000, 30000/1001, 30000/1000. False, leaving
// both untouched, for any other code.
bool MtcRateFraction(int32_t code, int32_t& numerator, int32_t& denominator);

// Frame numbers per second of a code, the base of timecode arithmetic: 24, 25, 30 (drop-frame
// timecode still numbers its frames 0 to 29), 30; 30 for any other code.
int MtcFrameNumbersPerSecond(int32_t code);
// The same from a timecode rate fraction (24000/1000, 30000/1001, ...); 30 without a rate.
int MtcFrameNumbersPerSecondOfRate(int32_t numerator, int32_t denominator);

struct MtcTimecode
{
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t frames = 0;
    int32_t rateCode = 0;
};

// Moves a timecode on by `count` frames at its rate code: frames carry into seconds, minutes
// and hours, the day wraps after 23:59:59, and at 30 drop-frame the frame numbers 0 and 1 that
// the first second of a minute skips (all minutes but every tenth) are stepped over.
void MtcAddFrames(MtcTimecode& time, int count);

// Collects quarter-frame pieces. The eighth piece (7) completes a timecode only when pieces 0
// to 7 came one after the other: a cycle joined part way (a receiver switched on while the
// sender runs) or with a piece lost would mix the pieces of two times. The eight pieces carry
// the time of the frame in which piece 0 was sent and take two frames to arrive, so the time
// handed out is that one plus two frames: the frame that begins as piece 7 is read.
class MtcQuarterFrameAssembler
{
public:
    // Stores the piece of a quarter-frame data byte; true, with the timecode in `out`, when it
    // was piece 7 and ended an unbroken cycle.
    bool Push(uint8_t dataByte, MtcTimecode& out);

private:
    std::array<uint8_t, 8> mPieces{};
    // How many pieces of the current cycle came in order from piece 0 (0: none, or broken).
    int mInOrder = 0;
};

// The senders' rate index (0 "24 fps", 1 "25 fps", 2 "30D fps", 3 "30 fps") kept in 0..3.
int32_t ClampMtcRateIndex(int32_t rate);
// Frames per second of a rate index: 24, 25, 29.97, 30; any other index 30.
double MtcRateFramesPerSecond(int32_t rate);
// The time between two quarter frames at a rate index: a quarter of its frame period
// (30000/1001 frames a second at 30 drop-frame).
double MtcQuarterFrameSeconds(int32_t rate);

// The eight quarter-frame data bytes ((piece << 4) | nibble) of a timecode at a rate index, in
// the order they are sent; hours above 31 and a rate outside 0..3 cannot spill into the piece
// number.
std::array<uint8_t, 8> MtcQuarterFrameBytes(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames,
                                            int32_t rate);
