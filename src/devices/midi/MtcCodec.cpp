// MIDI timecode rate codes, quarter-frame assembly and the quarter frames a sender sends.
#include "devices/midi/MtcCodec.h"

bool MtcRateFraction(int32_t code, int32_t& numerator, int32_t& denominator)
{
    switch (code)
    {
    case MtcRate_24: numerator = 24000; denominator = 1000; return true;
    case MtcRate_25: numerator = 25000; denominator = 1000; return true;
    case MtcRate_30Drop: numerator = 30000; denominator = 1001; return true;
    case MtcRate_30: numerator = 30000; denominator = 1000; return true;
    default: return false;
    }
}

int MtcFrameNumbersPerSecond(int32_t code)
{
    switch (code)
    {
    case MtcRate_24: return 24;
    case MtcRate_25: return 25;
    default: return 30;
    }
}

int MtcFrameNumbersPerSecondOfRate(int32_t numerator, int32_t denominator)
{
    if (numerator <= 0 || denominator <= 0) return 30;
    // 30000/1001 numbers its frames 0 to 29 like 30 fps: the nearest whole rate.
    return int((int64_t(numerator) + denominator / 2) / denominator);
}

void MtcAddFrames(MtcTimecode& time, int count)
{
    const int perSecond = MtcFrameNumbersPerSecond(time.rateCode);
    for (int i = 0; i < count; ++i)
    {
        if (++time.frames < perSecond) continue;
        time.frames = 0;
        if (++time.seconds >= 60)
        {
            time.seconds = 0;
            if (++time.minutes >= 60)
            {
                time.minutes = 0;
                if (++time.hours >= 24) time.hours = 0;
            }
            if (time.rateCode == MtcRate_30Drop && time.minutes % 10 != 0) time.frames = 2;
        }
    }
}

bool MtcQuarterFrameAssembler::Push(uint8_t dataByte, MtcTimecode& out)
{
    const int piece = (dataByte >> 4) & 7;
    mPieces[piece] = dataByte & 0x0F;
    // Piece 0 starts a cycle; any piece but the next one breaks it until the next piece 0.
    mInOrder = piece == 0 ? 1 : piece == mInOrder ? mInOrder + 1 : 0;
    if (piece != 7) return false;
    const bool whole = mInOrder == 8;
    mInOrder = 0;
    if (!whole) return false;
    out.frames = mPieces[1] << 4 | mPieces[0];
    out.seconds = mPieces[3] << 4 | mPieces[2];
    out.minutes = mPieces[5] << 4 | mPieces[4];
    out.hours = (mPieces[7] & 1) << 4 | mPieces[6];
    out.rateCode = (mPieces[7] >> 1) & 3;
    MtcAddFrames(out, 2);
    return true;
}

int32_t ClampMtcRateIndex(int32_t rate) { return rate < 0 ? 0 : rate > 3 ? 3 : rate; }

double MtcRateFramesPerSecond(int32_t rate)
{
    switch (rate)
    {
    case 0: return 24.0;
    case 1: return 25.0;
    case 2: return 29.97;
    default: return 30.0;
    }
}

double MtcQuarterFrameSeconds(int32_t rate)
{
    int32_t numerator = 30000;
    int32_t denominator = 1000;
    MtcRateFraction(ClampMtcRateIndex(rate), numerator, denominator);
    return double(denominator) / double(numerator) / 4.0;
}

std::array<uint8_t, 8> MtcQuarterFrameBytes(int32_t hours, int32_t minutes, int32_t seconds, int32_t frames,
                                            int32_t rate)
{
    const int32_t code = ClampMtcRateIndex(rate);
    const uint8_t nibbles[8] = {
        static_cast<uint8_t>(frames & 0x0F),  static_cast<uint8_t>((frames >> 4) & 0x0F),
        static_cast<uint8_t>(seconds & 0x0F), static_cast<uint8_t>((seconds >> 4) & 0x0F),
        static_cast<uint8_t>(minutes & 0x0F), static_cast<uint8_t>((minutes >> 4) & 0x0F),
        static_cast<uint8_t>(hours & 0x0F),   static_cast<uint8_t>((code << 1) | ((hours >> 4) & 1)),
    };
    std::array<uint8_t, 8> bytes{};
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>((i << 4) | (nibbles[i] & 0x0F));
    return bytes;
}
