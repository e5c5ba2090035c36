// The Deltacast board library calls this system makes: the installed boards and their
// properties, the receive and transmit channels, streams opened on a channel with their
// properties, and the slots a running stream hands over one frame at a time (with the
// timecode a receive slot carries). Every call returns the library's result code, 0 for
// success. The default library stands in on machines without the vendor's driver: it lists no
// board. Tests and runs without a board install the test library (DeltacastTestSdk.h).
#pragma once

#include <cstdint>
#include <string>

namespace vxdc
{
// Handles are small numbers; 0 is none.
using Handle = uint32_t;

// Result codes the callers look at by number.
enum Result : int
{
    Result_Ok = 0,
    Result_Error = 2,
    Result_NotFound = 5,
    Result_BadArgument = 6,
    Result_InvalidHandle = 8,
    Result_InvalidProperty = 9,
    Result_InvalidStream = 10,
    Result_BoardNotAvailable = 12,
    Result_ChannelUsed = 17,
    Result_StreamUsed = 18,
    Result_ReadOnly = 19,
    Result_TimeOut = 22,
    Result_NotRunning = 23,
    Result_BadInput = 24,
};

enum ChannelKind : int
{
    Channel_Receive = 0,
    Channel_Transmit = 1,
};

// The timecode a receive slot carries. `source` set to all ones asks for any source.
struct SlotTimecode
{
    uint32_t source = 0xFFFFFFFFu;
    bool valid = false;
    uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};

class DeltacastSdk
{
public:
    virtual ~DeltacastSdk() = default;

    // The library's version word (major << 24 | minor << 16 | build) and the board count.
    virtual int GetApiInfo(uint32_t& version, uint32_t& boardCount) = 0;
    virtual int OpenBoardHandle(uint32_t boardIndex, Handle& board) = 0;
    virtual int CloseBoardHandle(Handle board) = 0;
    virtual std::string GetBoardModel(uint32_t boardIndex) = 0;
    virtual int GetPCIeIdentificationString(uint32_t boardIndex, std::string& out) = 0;
    virtual int GetBoardProperty(Handle board, uint32_t property, uint32_t& value) = 0;
    virtual int SetBoardProperty(Handle board, uint32_t property, uint32_t value) = 0;
    virtual int GetBoardCapability(Handle board, uint32_t capability, uint32_t& value) = 0;
    virtual int GetChannelProperty(Handle board, int kind, uint32_t channel, uint32_t property, uint32_t& value) = 0;
    virtual int SetChannelProperty(Handle board, int kind, uint32_t channel, uint32_t property, uint32_t value) = 0;
    // Splits a bidirectional board's channels between receive and transmit.
    virtual int SetBiDirCfg(uint32_t boardIndex, uint32_t configuration) = 0;

    virtual int OpenStreamHandle(Handle board, uint32_t streamType, uint32_t processingMode, Handle& stream) = 0;
    virtual int CloseStreamHandle(Handle stream) = 0;
    virtual int GetStreamProperty(Handle stream, uint32_t property, uint32_t& value) = 0;
    virtual int SetStreamProperty(Handle stream, uint32_t property, uint32_t value) = 0;
    virtual int PresetTimingStreamProperties(Handle stream, uint32_t timing, uint32_t width, uint32_t height,
                                             uint32_t rate) = 0;
    virtual int StartStream(Handle stream) = 0;
    virtual int StopStream(Handle stream) = 0;

    // Waits for the next filled (receive) or free (transmit) slot; Result_TimeOut when none
    // came within the stream's slot time-out.
    virtual int LockSlotHandle(Handle stream, Handle& slot) = 0;
    virtual int UnlockSlotHandle(Handle slot) = 0;
    // Buffer type 0 is the video buffer. The address stays valid until the slot is unlocked.
    virtual int GetSlotBuffer(Handle slot, int bufferType, uint8_t*& buffer, uint32_t& size) = 0;
    virtual int SlotExtractTimecode(Handle slot, SlotTimecode& timecode) = 0;

    virtual std::string Description() = 0;
};

// The library in use: the absent one unless another was installed.
DeltacastSdk& GetDeltacastSdk();
// Installs `sdk` (not owned; null restores the absent one).
void SetDeltacastSdk(DeltacastSdk* sdk);
inline constexpr const char* kDeltacastNotAvailable = "Deltacast library not available";

// The start-up switch: VOREXA_DELTACAST=test installs the test library with its SDI, HDMI
// and DisplayPort boards. Returns the line the program logs.
inline constexpr const char* kDeltacastVariable = "VOREXA_DELTACAST";
std::string SelectDeltacastSdkFromEnvironment();
}  // namespace vxdc
