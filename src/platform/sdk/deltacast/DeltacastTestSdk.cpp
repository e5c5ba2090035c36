// The test boards: property tables, streams whose slots come at the input's rate (or when the
// test hands them out), grey-ramp pictures or a generator's frame, timecode counted from the
// first frame, and the loopback from a transmit port to a receive port.
#include "platform/sdk/deltacast/DeltacastTestSdk.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace vxdc
{
namespace
{
// The steady clock does not jump when the system time is changed. LockSlotHandle turns these
// values back into steady_clock time points, so both must use the same clock.
int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Slot handles are the stream's handle with this bit set.
constexpr Handle kSlotBit = 0x40000000u;

// The size and rate must agree with entry 15 of StandardPicture: callers read the standard from
// GetStreamProperty, but the buffer size comes from width and height.
TestInput SdiInput()
{
    TestInput in;
    in.standard = 15;  // 720p at 25
    in.sdiInterface = 2;
    in.width = 1280;
    in.height = 720;
    in.rate = 25;
    return in;
}
}  // namespace

// The order fixes the board indexes: 0 is SDI, 1 is HDMI, 2 is DisplayPort, and Configure relies
// on the first two. Each board needs one entry in inputs per entry in rxTypes, because channel
// numbers are checked against rxTypes and then used to index inputs.
DeltacastTestSdk::DeltacastTestSdk()
{
    TestBoard sdi;
    sdi.model = "DELTA-3G-elp-d 4c (test)";
    sdi.pcie = "PCIe Gen2 x4 (test)";
    sdi.type = 0;
    sdi.serial[0] = 0x00000101;
    sdi.serial[1] = 0x00000000;
    sdi.serial[2] = 0x00000000;
    sdi.rxTypes = {ChannelType_3gSdi, ChannelType_3gSdi};
    sdi.txTypes = {ChannelType_3gSdi, ChannelType_3gSdi};
    sdi.bidirectional = true;
    sdi.inputs = {SdiInput(), SdiInput()};
    mBoards.push_back(sdi);

    TestBoard hdmi;
    hdmi.model = "DELTA-hc-elp-d 2c (test)";
    hdmi.pcie = "PCIe Gen2 x4 (test)";
    hdmi.type = 5;
    hdmi.serial[0] = 0x00000202;
    hdmi.rxTypes = {ChannelType_Hdmi};
    hdmi.txTypes = {ChannelType_Hdmi};
    // GetBoardCapability compares for equality, so 0 matches none of the named capabilities and
    // the board reports no loopback.
    hdmi.capabilities = 0;
    TestInput hin;
    hin.width = 320;
    hin.height = 180;
    hin.rate = 25;
    hin.mode = kDvModeHdmi;
    hdmi.inputs = {hin};
    mBoards.push_back(hdmi);

    TestBoard dp;
    dp.model = "FLEX-dp (test)";
    dp.pcie = "PCIe Gen3 x8 (test)";
    dp.type = 13;
    dp.serial[0] = 0x00000303;
    dp.rxTypes = {ChannelType_DisplayPort};
    dp.capabilities = 0;
    TestInput din;
    din.width = 640;
    din.height = 360;
    din.rate = 60;
    din.mode = kDvModeDisplayPort;
    dp.inputs = {din};
    mBoards.push_back(dp);
}

DeltacastTestSdk::~DeltacastTestSdk() = default;

// Makes a receive channel show what a transmit channel sent, delay frames late. The delay stops at
// 15 because a port keeps its last 16 frames, and 15 back from the newest is the oldest of them.
// An unknown board or receive channel throws from at().
void DeltacastTestSdk::LoopBack(uint32_t rxBoard, uint32_t rxChannel, uint32_t txBoard, uint32_t txChannel, int delay)
{
    std::lock_guard lock(mMutex);
    TestInput& in = mBoards.at(rxBoard).inputs.at(rxChannel);
    in.loopBoard = int(txBoard);
    in.loopChannel = int(txChannel);
    in.loopDelay = std::clamp(delay, 0, 15);
    // The input takes on 1080p at 60, the picture StandardPicture gives for standard 9, so a
    // receiver that reads the standard and one that reads the size agree.
    in.width = 1920;
    in.height = 1080;
    in.rate = 60;
    in.standard = 9;
    in.sdiInterface = 4;
}

// Accepts an empty string or ":loop=" with one or two digits. ":loop=3" loops with 3 frames of
// delay; ":loop=" and ":loop=100" are refused before anything is changed.
bool DeltacastTestSdk::Configure(const std::string& options)
{
    if (options.empty()) return true;
    const std::string prefix = ":loop=";
    if (options.compare(0, prefix.size(), prefix) != 0) return false;
    const std::string number = options.substr(prefix.size());
    // The limit of two digits also keeps std::stoi within range, so it cannot throw here.
    if (number.empty() || number.size() > 2 || number.find_first_not_of("0123456789") != std::string::npos) return false;
    const int delay = std::stoi(number);
    // Channel 1 of the SDI board and channel 0 of the HDMI board are looped, each transmit port
    // into the receive port of the same number. LoopBack takes the lock itself, so it is called
    // without holding it.
    LoopBack(0, 1, 0, 1, delay);
    LoopBack(1, 0, 1, 0, delay);
    // Kept for Description and clamped like the delay in LoopBack, so the logged number is the one
    // in effect: 40 is reported as 15.
    mLoopDelay = std::clamp(delay, 0, 15);
    return true;
}

// The wake-up lets a reader waiting in LockSlotHandle look at the signal again at once. On the
// running clock the frame count goes on from the stream's start, so frame periods that pass
// without a signal count as dropped when it returns.
void DeltacastTestSdk::SetSignal(uint32_t board, uint32_t channel, bool present)
{
    std::lock_guard lock(mMutex);
    mBoards.at(board).inputs.at(channel).signal = present;
    mWake.notify_all();
}

// The next count receive slots on this channel still lock normally, but GetSlotBuffer fails for
// them. A new call replaces what was left of the old count, and a negative count clears it.
void DeltacastTestSdk::FailBufferFetches(uint32_t board, uint32_t channel, int count)
{
    std::lock_guard lock(mMutex);
    mFetchFailures[{board, channel}] = std::max(count, 0);
}

// Waiting readers are woken because LockSlotHandle checks the mode on each pass of its loop and
// must change from one way of waiting to the other.
void DeltacastTestSdk::SetManualClock(bool manual)
{
    std::lock_guard lock(mMutex);
    mManual = manual;
    mWake.notify_all();
}

// Adds to the frames that started streams may take in manual mode; a negative board means all
// boards. Streams must be started first: one not started is passed over, and StartStream sets the
// count to 0.
void DeltacastTestSdk::DeliverFrames(int count, int board)
{
    std::lock_guard lock(mMutex);
    for (auto& [handle, s] : mStreams)
        if (s.started && (board < 0 || s.board == uint32_t(board))) s.pending += count;
    mWake.notify_all();
}

// Returns a copy, so it stays usable after the lock is released and later frames push the original
// out. It holds the whole slot buffer, including any transmit padding, and is empty if nothing was
// sent.
std::vector<uint8_t> DeltacastTestSdk::LastSent(uint32_t board, uint32_t channel)
{
    std::lock_guard lock(mMutex);
    auto it = mPorts.find({board, channel});
    return it == mPorts.end() || it->second.history.empty() ? std::vector<uint8_t>{} : it->second.history.back();
}

// Counts the transmit slots unlocked so far, beyond the 16 frames kept. Ports are keyed by board
// and channel, so the count carries on when a stream is closed and opened again.
uint32_t DeltacastTestSdk::SentFrames(uint32_t board, uint32_t channel)
{
    std::lock_guard lock(mMutex);
    auto it = mPorts.find({board, channel});
    return it == mPorts.end() ? 0 : it->second.sent;
}

// Looks only at stored values, not at the built-in answers of GetBoardProperty, so a test can tell
// a property that was written from one that merely reads back a default.
uint32_t DeltacastTestSdk::BoardPropertySet(uint32_t board, uint32_t property, uint32_t fallback)
{
    std::lock_guard lock(mMutex);
    const auto& props = mBoards.at(board).properties;
    auto it = props.find(property);
    return it == props.end() ? fallback : it->second;
}

int DeltacastTestSdk::StatusReads(uint32_t board, uint32_t channel)
{
    std::lock_guard lock(mMutex);
    auto it = mStatusReads.find({board, channel});
    return it == mStatusReads.end() ? 0 : it->second;
}

int DeltacastTestSdk::SlotsHandedBack(uint32_t board, uint32_t channel)
{
    std::lock_guard lock(mMutex);
    auto it = mHandedBack.find({board, channel});
    return it == mHandedBack.end() ? 0 : it->second;
}

int DeltacastTestSdk::OpenBoardHandles()
{
    std::lock_guard lock(mMutex);
    return int(mBoardHandles.size());
}

int DeltacastTestSdk::OpenStreamHandles()
{
    std::lock_guard lock(mMutex);
    return int(mStreams.size());
}

// -1 means that SetBiDirCfg has not succeeded for this board.
int DeltacastTestSdk::BiDirConfiguration(uint32_t board)
{
    std::lock_guard lock(mMutex);
    auto it = mBiDir.find(board);
    return it == mBiDir.end() ? -1 : it->second;
}

// The caller must hold mMutex, as for the other lookups below, because the pointer leads straight
// into shared state.
TestBoard* DeltacastTestSdk::BoardOf(Handle board)
{
    auto it = mBoardHandles.find(board);
    return it == mBoardHandles.end() ? nullptr : &mBoards[it->second];
}

// The pointer is good only while the stream stays open. Code that lets go of the lock, as waiting
// does, must look the stream up again.
DeltacastTestSdk::Stream* DeltacastTestSdk::StreamOf(Handle stream)
{
    auto it = mStreams.find(stream);
    return it == mStreams.end() ? nullptr : &it->second;
}

// Slot 0x40000003 belongs to stream 3. The handle counts only while that stream has its slot
// locked, so a second unlock, or a fetch after the unlock, gets null and its caller returns
// Result_InvalidHandle.
DeltacastTestSdk::Stream* DeltacastTestSdk::StreamOfSlot(Handle slot)
{
    if (!(slot & kSlotBit)) return nullptr;
    Stream* s = StreamOf(slot & ~kSlotBit);
    return s && s->slotLocked ? s : nullptr;
}

int DeltacastTestSdk::GetApiInfo(uint32_t& version, uint32_t& boardCount)
{
    std::lock_guard lock(mMutex);
    // Packed as major, minor and build: 6.21.7 becomes 0x06150007.
    version = (6u << 24) | (21u << 16) | 7u;
    boardCount = uint32_t(mBoards.size());
    return Result_Ok;
}

int DeltacastTestSdk::OpenBoardHandle(uint32_t boardIndex, Handle& board)
{
    std::lock_guard lock(mMutex);
    board = 0;
    if (boardIndex >= mBoards.size()) return Result_NotFound;
    if (mBoards[boardIndex].failsToOpen) return Result_BoardNotAvailable;
    // Boards and streams draw from the same counter, so a board handle passed where a stream is
    // expected is not found. Opening a board twice gives two handles for the same index.
    board = mNextHandle++;
    mBoardHandles[board] = boardIndex;
    return Result_Ok;
}

// Streams opened through the handle stay open, since they hold the board's index and not the
// handle.
int DeltacastTestSdk::CloseBoardHandle(Handle board)
{
    std::lock_guard lock(mMutex);
    return mBoardHandles.erase(board) ? Result_Ok : Result_InvalidHandle;
}

std::string DeltacastTestSdk::GetBoardModel(uint32_t boardIndex)
{
    std::lock_guard lock(mMutex);
    return boardIndex < mBoards.size() ? mBoards[boardIndex].model : std::string();
}

int DeltacastTestSdk::GetPCIeIdentificationString(uint32_t boardIndex, std::string& out)
{
    std::lock_guard lock(mMutex);
    if (boardIndex >= mBoards.size()) return Result_NotFound;
    out = mBoards[boardIndex].pcie;
    return Result_Ok;
}

// Looks in a fixed order: lock status, values written earlier, channel types, then the built-in
// answers. A written value therefore hides the built-in one.
int DeltacastTestSdk::GetBoardProperty(Handle handle, uint32_t property, uint32_t& value)
{
    std::lock_guard lock(mMutex);
    TestBoard* b = BoardOf(handle);
    if (!b) return Result_InvalidHandle;
    const uint32_t boardIndex = mBoardHandles[handle];
    const auto rx = uint32_t(b->rxTypes.size()), tx = uint32_t(b->txTypes.size());
    // The lock status property of a channel is the channel number itself, so numbers below 12 are
    // taken as receive channels before anything else is looked up.
    if (property < 12)
    {
        // The lock status of a receive channel.
        if (property >= rx) return Result_InvalidProperty;
        int& reads = mStatusReads[{boardIndex, property}];
        ++reads;
        const TestInput& in = b->inputs[property];
        // With lockReadsBeforeLock at 2, the first two reads report no lock and the third reports
        // one. A negative value keeps the channel unlocked for good. The reads are counted per
        // channel and also while there is no signal.
        const bool locked = in.signal && in.lockReadsBeforeLock >= 0 && reads > in.lockReadsBeforeLock;
        value = locked ? 0 : kRxStatusUnlocked;
        return Result_Ok;
    }
    if (auto it = b->properties.find(property); it != b->properties.end())
    {
        value = it->second;
        return Result_Ok;
    }
    for (uint32_t i = 0; i < rx; ++i)
        if (property == RxChannelTypeProperty(i))
        {
            value = b->rxTypes[i];
            return Result_Ok;
        }
    for (uint32_t i = 0; i < tx; ++i)
        if (property == TxChannelTypeProperty(i))
        {
            value = b->txTypes[i];
            return Result_Ok;
        }
    switch (property)
    {
    case kBoardFirmwareVersion: value = 0x01020030; return Result_Ok;
    case kBoardType: value = b->type; return Result_Ok;
    case kBoardRevision: value = 0x12345601; return Result_Ok;
    case kBoardRevision2:
    case kBoardRevision3: value = 0x0A0B0C02; return Result_Ok;
    case kBoardSerialLow: value = b->serial[0]; return Result_Ok;
    case kBoardSerialMid: value = b->serial[1]; return Result_Ok;
    case kBoardSerialHigh: value = b->serial[2]; return Result_Ok;
    case kBoardRxCount: value = rx; return Result_Ok;
    case kBoardTxCount: value = tx; return Result_Ok;
    case kBoardBidirectional: value = b->bidirectional ? 1 : 0; return Result_Ok;
    case kBoardExtraVersion: value = 0; return Result_Ok;
    case kBoardLowProfile: value = 0; return Result_Ok;
    // The relay and both loopbacks read as 1 until SetBoardProperty stores another value, which is
    // then found earlier in this method.
    case kBoardByPassRelay:
    case kBoardActiveLoopback:
    case kBoardFirmwareLoopback: value = 1; return Result_Ok;
    default: return Result_InvalidProperty;
    }
}

int DeltacastTestSdk::SetBoardProperty(Handle handle, uint32_t property, uint32_t value)
{
    std::lock_guard lock(mMutex);
    TestBoard* b = BoardOf(handle);
    if (!b) return Result_InvalidHandle;
    b->properties[property] = value;
    return Result_Ok;
}

int DeltacastTestSdk::GetBoardCapability(Handle handle, uint32_t capability, uint32_t& value)
{
    std::lock_guard lock(mMutex);
    TestBoard* b = BoardOf(handle);
    if (!b) return Result_InvalidHandle;
    // A board can have at most one capability, the one whose number it stores.
    value = b->capabilities == capability ? 1 : 0;
    return Result_Ok;
}

int DeltacastTestSdk::GetChannelProperty(Handle handle, int kind, uint32_t channel, uint32_t property, uint32_t& value)
{
    std::lock_guard lock(mMutex);
    TestBoard* b = BoardOf(handle);
    if (!b) return Result_InvalidHandle;
    const auto& types = kind == Channel_Receive ? b->rxTypes : b->txTypes;
    if (channel >= types.size()) return Result_ChannelUsed;
    switch (property)
    {
    case kChannelType: value = types[channel]; return Result_Ok;
    case kChannelClockSystem:
    {
        // The clock system is measured from an incoming signal, so a transmit channel does not
        // have it, and a receive channel without a signal gives Result_BadInput.
        if (kind != Channel_Receive) return Result_InvalidProperty;
        const TestInput& in = b->inputs[channel];
        if (!in.signal) return Result_BadInput;
        value = in.rate == 24 || in.rate == 30 || in.rate == 60 ? 1 : 0;  // 1/1.001 family or not
        return Result_Ok;
    }
    default: return Result_InvalidProperty;
    }
}

int DeltacastTestSdk::SetChannelProperty(Handle handle, int kind, uint32_t channel, uint32_t property, uint32_t value)
{
    std::lock_guard lock(mMutex);
    TestBoard* b = BoardOf(handle);
    if (!b) return Result_InvalidHandle;
    const auto& types = kind == Channel_Receive ? b->rxTypes : b->txTypes;
    if (channel >= types.size()) return Result_ChannelUsed;
    // Channel settings share the board's property table. The top bit keeps their keys apart from
    // the board properties, and kind, channel and the low 16 bits of the property fill the rest:
    // kChannelAsiMode on transmit channel 1 is stored under 0x81010002. BoardPropertySet can read
    // it back by that key.
    b->properties[0x80000000u | (uint32_t(kind) << 24) | (channel << 16) | (property & 0xFFFF)] = value;
    return Result_Ok;
}

// Moves channels between the directions and keeps their total. The configuration number does not
// affect the split here; it is stored for BiDirConfiguration.
int DeltacastTestSdk::SetBiDirCfg(uint32_t boardIndex, uint32_t configuration)
{
    std::lock_guard lock(mMutex);
    if (boardIndex >= mBoards.size()) return Result_NotFound;
    TestBoard& b = mBoards[boardIndex];
    if (!b.bidirectional) return Result_Error;
    const size_t total = b.rxTypes.size() + b.txTypes.size();
    // Taken before the lists are overwritten, since all the channels get this one type afterwards.
    const uint32_t type = !b.rxTypes.empty() ? b.rxTypes[0] : !b.txTypes.empty() ? b.txTypes[0] : ChannelType_3gSdi;
    // Configurations 3 and 7: one receive channel, the rest transmit.
    b.rxTypes.assign(1, type);
    // Two receive and two transmit channels become one and three.
    b.txTypes.assign(total - 1, type);
    if (b.inputs.empty()) b.inputs.push_back(SdiInput());
    // Keeps one input per receive channel, which the code that indexes inputs by channel depends
    // on.
    b.inputs.resize(1);
    mBiDir[boardIndex] = int(configuration);
    return Result_Ok;
}

// The place of the stream type in its table gives the channel: type 9 is third in the receive
// table, so receive channel 2, and type 11 is transmit channel 2. The handle is given out only
// after all checks pass, so a failure leaves stream at 0.
int DeltacastTestSdk::OpenStreamHandle(Handle handle, uint32_t streamType, uint32_t processingMode, Handle& stream)
{
    std::lock_guard lock(mMutex);
    stream = 0;
    TestBoard* b = BoardOf(handle);
    if (!b) return Result_InvalidHandle;
    Stream s;
    s.board = mBoardHandles[handle];
    s.processing = processingMode;
    const auto rxAt = std::find(std::begin(kRxStreamTypes), std::end(kRxStreamTypes), streamType);
    const auto txAt = std::find(std::begin(kTxStreamTypes), std::end(kTxStreamTypes), streamType);
    if (rxAt != std::end(kRxStreamTypes))
    {
        s.kind = Channel_Receive;
        s.channel = uint32_t(rxAt - std::begin(kRxStreamTypes));
        if (s.channel >= b->rxTypes.size()) return Result_InvalidStream;
    }
    else if (txAt != std::end(kTxStreamTypes))
    {
        s.kind = Channel_Transmit;
        s.channel = uint32_t(txAt - std::begin(kTxStreamTypes));
        if (s.channel >= b->txTypes.size()) return Result_InvalidStream;
    }
    else
        return Result_InvalidStream;
    // One stream per channel and direction. The test compares board indexes, so a second handle to
    // the same board does not get round it.
    for (const auto& [h, other] : mStreams)
        if (other.board == s.board && other.kind == s.kind && other.channel == s.channel) return Result_StreamUsed;
    stream = mNextHandle++;
    mStreams[stream] = s;
    return Result_Ok;
}

int DeltacastTestSdk::CloseStreamHandle(Handle stream)
{
    std::lock_guard lock(mMutex);
    const bool closed = mStreams.erase(stream) > 0;
    // A reader waiting on this stream wakes, no longer finds it and returns Result_NotRunning
    // without sitting out its time-out.
    mWake.notify_all();
    return closed ? Result_Ok : Result_InvalidHandle;
}

// The slot counters come first, then, for a receive stream, what the input carries, and last the
// values stored by SetStreamProperty. For size, rate and mode a receive stream thus reports the
// signal even if something else was written.
int DeltacastTestSdk::GetStreamProperty(Handle stream, uint32_t property, uint32_t& value)
{
    std::lock_guard lock(mMutex);
    Stream* s = StreamOf(stream);
    if (!s) return Result_InvalidHandle;
    if (property == kStreamSlotsCount)
    {
        value = uint32_t(s->frames);
        return Result_Ok;
    }
    if (property == kStreamSlotsDropped)
    {
        value = s->dropped;
        return Result_Ok;
    }
    if (s->kind == Channel_Receive)
    {
        const TestInput& in = mBoards[s->board].inputs[s->channel];
        switch (property)
        {
        case kSdiVideoStandard:
            // Leaving the switch goes on to the stored properties, so a stream with another
            // processing mode gets Result_InvalidProperty unless the value was set on it.
            if (s->processing != kProcessingSdiRx) break;
            value = in.signal ? in.standard : kSdiStandardUnknown;
            return Result_Ok;
        case kSdiInterface:
            if (s->processing != kProcessingSdiRx) break;
            value = in.signal ? in.sdiInterface : kSdiInterfaceNone;
            return Result_Ok;
        case kDvMode:
        {
            if (s->processing != kProcessingDv) break;
            // With modeReadsBeforeReady at 2, two reads fail and the third gives the mode. The
            // count belongs to the stream, so a newly opened one starts again.
            if (++s->modeReads <= in.modeReadsBeforeReady) return Result_Error;
            value = in.mode;  // the mode of the incoming signal, whatever was asked for
            return Result_Ok;
        }
        // The value is written even without a signal, so the result code is what tells whether it
        // may be used.
        case kDvActiveWidth: value = uint32_t(in.width); return in.signal ? Result_Ok : Result_BadInput;
        case kDvActiveHeight: value = uint32_t(in.height); return in.signal ? Result_Ok : Result_BadInput;
        case kDvInterlaced: value = in.interlaced; return in.signal ? Result_Ok : Result_BadInput;
        case kDvRefreshRate: value = uint32_t(in.rate); return in.signal ? Result_Ok : Result_BadInput;
        case kDvColorSpace: value = in.colorSpace; return Result_Ok;
        case kDvPixelClock: value = in.pixelClock; return Result_Ok;
        default: break;
        }
    }
    auto it = s->properties.find(property);
    if (it == s->properties.end()) return Result_InvalidProperty;
    value = it->second;
    return Result_Ok;
}

int DeltacastTestSdk::SetStreamProperty(Handle stream, uint32_t property, uint32_t value)
{
    std::lock_guard lock(mMutex);
    Stream* s = StreamOf(stream);
    if (!s) return Result_InvalidHandle;
    if (property == kStreamSlotsCount || property == kStreamSlotsDropped) return Result_ReadOnly;
    s->properties[property] = value;
    return Result_Ok;
}

// Stores the size and rate where FrameBytes and Rate look them up. A transmit stream that is not
// SDI needs a size before StartStream, which otherwise finds a frame of 0 bytes.
int DeltacastTestSdk::PresetTimingStreamProperties(Handle stream, uint32_t, uint32_t width, uint32_t height,
                                                   uint32_t rate)
{
    std::lock_guard lock(mMutex);
    Stream* s = StreamOf(stream);
    if (!s) return Result_InvalidHandle;
    if (s->kind != Channel_Transmit) return Result_InvalidStream;
    s->properties[kDvActiveWidth] = width;
    s->properties[kDvActiveHeight] = height;
    s->properties[kDvRefreshRate] = rate;
    return Result_Ok;
}

int DeltacastTestSdk::StartStream(Handle stream)
{
    std::lock_guard lock(mMutex);
    Stream* s = StreamOf(stream);
    if (!s) return Result_InvalidHandle;
    // A second start changes nothing; restarting the clock here would throw off the frame count of
    // a running stream.
    if (s->started) return Result_Ok;
    // Refuses a stream whose picture size is not known yet, such as an SDI transmit stream with no
    // standard set.
    if (FrameBytes(*s) == 0) return Result_BadArgument;
    s->started = true;
    s->startNs = NowNs();
    s->frames = 0;
    s->pending = 0;
    return Result_Ok;
}

// Wakes a waiting reader, which then returns Result_NotRunning. A slot that is still locked stays
// valid and can be unlocked after the stop.
int DeltacastTestSdk::StopStream(Handle stream)
{
    std::lock_guard lock(mMutex);
    Stream* s = StreamOf(stream);
    if (!s) return Result_InvalidHandle;
    s->started = false;
    mWake.notify_all();
    return Result_Ok;
}

// Gives size and whole-number rate of the standards the test boards know. For another number it
// returns false and leaves the outputs as they were.
bool DeltacastTestSdk::StandardPicture(uint32_t standard, int& width, int& height, int& rate) const
{
    switch (standard)
    {
    case 0: width = 1920, height = 1080, rate = 25; return true;
    case 1: width = 1920, height = 1080, rate = 30; return true;
    case 8: width = 1920, height = 1080, rate = 24; return true;
    case 9: width = 1920, height = 1080, rate = 60; return true;
    case 10: width = 1920, height = 1080, rate = 50; return true;
    case 4: width = 1280, height = 720, rate = 50; return true;
    case 5: width = 1280, height = 720, rate = 60; return true;
    case 14: width = 1280, height = 720, rate = 24; return true;
    case 15: width = 1280, height = 720, rate = 25; return true;
    case 16: width = 1280, height = 720, rate = 30; return true;
    case 30: width = 3840, height = 2160, rate = 60; return true;
    default: return false;
    }
}

// The bytes of one picture, or 0 while its size is unknown. 1280 by 720 takes 1,843,200 bytes at 2
// bytes a pixel and 2,764,800 at 3.
size_t DeltacastTestSdk::FrameBytes(const Stream& s) const
{
    if (s.kind == Channel_Receive)
    {
        const TestInput& in = mBoards[s.board].inputs[s.channel];
        if (in.width <= 0 || in.height <= 0) return 0;
        auto packing = s.properties.find(kStreamBufferPacking);
        // Three bytes a pixel need both DV processing and the RGB packing; anything else is
        // received as 4:2:2.
        const bool rgb = s.processing == kProcessingDv && packing != s.properties.end() && packing->second == kPackingRgb24;
        return size_t(in.width) * size_t(in.height) * (rgb ? 3 : 2);
    }
    if (s.processing == kProcessingSdiTx)
    {
        auto st = s.properties.find(kSdiVideoStandard);
        int w = 0, h = 0, r = 0;
        if (st == s.properties.end() || !StandardPicture(st->second, w, h, r)) return 0;
        return size_t(w) * size_t(h) * 2;
    }
    // Transmit streams outside SDI count 3 bytes a pixel, whatever packing was set.
    auto w = s.properties.find(kDvActiveWidth), h = s.properties.find(kDvActiveHeight);
    if (w == s.properties.end() || h == s.properties.end()) return 0;
    return size_t(w->second) * size_t(h->second) * 3;
}

// The result must be above 0, since the frame period and the timecode divide by it; 25 stands in
// when no rate is known. For a transmit stream a known video standard goes before a refresh rate.
int DeltacastTestSdk::Rate(const Stream& s) const
{
    if (s.kind == Channel_Receive)
    {
        const int rate = mBoards[s.board].inputs[s.channel].rate;
        return rate > 0 ? rate : 25;
    }
    int w = 0, h = 0, r = 0;
    if (auto st = s.properties.find(kSdiVideoStandard); st != s.properties.end() && StandardPicture(st->second, w, h, r))
        return r;
    if (auto rate = s.properties.find(kDvRefreshRate); rate != s.properties.end() && rate->second > 0)
        return int(rate->second);
    return 25;
}

// Draws the picture and timecode of frame number s.frames, so LockSlotHandle must call it before
// raising that count. The picture comes from the looped port if there is one, else from the
// generator's frame, else from the ramp.
void DeltacastTestSdk::FillReceived(Stream& s)
{
    const TestInput& in = mBoards[s.board].inputs[s.channel];
    // Cleared first, so if the copied frame is shorter than the buffer, the rest is zero.
    s.buffer.assign(FrameBytes(s), 0);
    const bool rgb = s.buffer.size() == size_t(in.width) * size_t(in.height) * 3;
    bool shown = false;
    if (in.loopBoard >= 0)
    {
        auto it = mPorts.find({uint32_t(in.loopBoard), uint32_t(in.loopChannel)});
        // A cable with a delay shows black until the port has sent that many frames.
        if (it != mPorts.end() && int(it->second.history.size()) > in.loopDelay)
        {
            // Counts back from the newest frame: with 10 frames kept and a delay of 3 it takes
            // index 6, and a delay of 0 takes the newest.
            const auto& sent = it->second.history[it->second.history.size() - 1 - size_t(in.loopDelay)];
            std::memcpy(s.buffer.data(), sent.data(), std::min(sent.size(), s.buffer.size()));
        }
        else if (!rgb)
            for (size_t i = 0; i + 1 < s.buffer.size(); i += 2) s.buffer[i] = 128, s.buffer[i + 1] = 16;
        // Also set while the loop still shows black, so the ramp does not appear on a looped
        // input.
        shown = true;
    }
    else if (!in.generatorFrame.empty())
    {
        std::memcpy(s.buffer.data(), in.generatorFrame.data(), std::min(in.generatorFrame.size(), s.buffer.size()));
        shown = true;
    }
    if (!shown)
    {
        // A grey ramp that moves one column per frame, under a white band over the top eighth
        // (which shows which way up the picture is).
        const int shift = int(s.frames % uint64_t(in.width));
        for (int y = 0; y < in.height; ++y)
        {
            uint8_t* row = s.buffer.data() + size_t(y) * size_t(in.width) * (rgb ? 3 : 2);
            for (int x = 0; x < in.width; ++x)
            {
                // Grey runs from 16 to 235 and wraps by the remainder of 220. At width 320 and
                // shift 0, column 0 is 16 and column 319 is 235; at shift 2, column 319 has
                // wrapped to 16. For a height of 180 the white band is 22 rows.
                const auto grey = y < in.height / 8 ? uint8_t(235)
                                                    : uint8_t(16 + ((x + shift) * 219 / std::max(1, in.width - 1)) % 220);
                if (rgb) row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = grey;
                else
                {
                    // In 4:2:2 the colour byte comes before the brightness byte, and 128 means no
                    // colour, so the pixel is grey.
                    row[x * 2] = 128;
                    row[x * 2 + 1] = grey;
                }
            }
        }
    }
    // Timecode of this frame, counted from the input's first frame at its rate.
    const int rate = Rate(s);
    // Widened to 64 bits before multiplying. A start of 10:00:00:00 at 25 frames a second is frame
    // 900,000; 30 frames later, 900,030 splits into 10:00:01:05. Hours wrap at 24.
    const uint64_t start = ((uint64_t(in.startHours) * 60 + in.startMinutes) * 60 + in.startSeconds) * uint64_t(rate) +
                           in.startFrames;
    const uint64_t n = start + s.frames;
    s.timecode.valid = true;
    s.timecode.frames = uint8_t(n % uint64_t(rate));
    s.timecode.seconds = uint8_t(n / uint64_t(rate) % 60);
    s.timecode.minutes = uint8_t(n / uint64_t(rate) / 60 % 60);
    s.timecode.hours = uint8_t(n / uint64_t(rate) / 3600 % 24);
}

// Waits until a frame is due, by the clock or from DeliverFrames in manual mode, then fills the
// stream's one buffer and hands it out. The deadline is set once, so wake-ups meant for other
// streams do not lengthen the wait.
int DeltacastTestSdk::LockSlotHandle(Handle stream, Handle& slot)
{
    std::unique_lock lock(mMutex);
    slot = 0;
    Stream* s = StreamOf(stream);
    if (!s) return Result_InvalidHandle;
    if (!s->started) return Result_NotRunning;
    // A stream has one buffer, so the slot must be unlocked before the next one is asked for; this
    // fails at once and does not wait.
    if (s->slotLocked) return Result_Error;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(mSlotTimeoutMs);
    // Captures s by reference, so it follows each new lookup in the loop. A transmit stream needs
    // no input signal.
    const auto signal = [&] {
        return s->kind == Channel_Transmit || mBoards[s->board].inputs[s->channel].signal;
    };
    for (;;)
    {
        // Waiting releases the lock, and the stream may have been stopped or closed meanwhile, so
        // the old pointer cannot be reused.
        s = StreamOf(stream);
        if (!s || !s->started) return Result_NotRunning;
        if (mManual)
        {
            if (s->pending > 0 && signal())
            {
                --s->pending;
                break;
            }
        }
        else if (signal())
        {
            // The next frame is due one frame period after the last one; a late reader gets the
            // newest frame and the ones it missed count as dropped.
            const int64_t period = 1'000'000'000LL / Rate(*s);
            const int64_t now = NowNs();
            const auto due = int64_t(s->frames) + 1;
            // At 25 frames a second a period is 40 ms. With 3 frames taken, frame 4 is due at 160
            // ms; a reader that comes at 250 ms has reached 6, so 2 frames are added to the
            // dropped count.
            const int64_t reached = (now - s->startNs) / period;
            if (reached >= due)
            {
                if (reached > due) s->dropped += uint32_t(reached - due);
                // One less than reached, because the count is raised again after the picture is
                // drawn. In the example above it goes to 5 and then 6.
                s->frames = uint64_t(reached - 1);
                break;
            }
            const auto wake = std::chrono::steady_clock::time_point(std::chrono::nanoseconds(s->startNs + due * period));
            // The next frame comes after the deadline, so only the time-out is waited for. An
            // earlier wake-up goes round the loop again, as the signal, the mode or the stream may
            // have changed.
            if (wake > deadline)
            {
                mWake.wait_until(lock, deadline);
                s = StreamOf(stream);
                if (!s) return Result_NotRunning;
                if (std::chrono::steady_clock::now() >= deadline) return Result_TimeOut;
                continue;
            }
            mWake.wait_until(lock, wake);
            continue;
        }
        // Reached with no signal, or in manual mode with no frame to take. A wake-up before the
        // deadline starts the loop over.
        if (mWake.wait_until(lock, deadline) == std::cv_status::timeout)
        {
            s = StreamOf(stream);
            // A frame may have been delivered just as the wait ran out, so it is looked for once
            // more before reporting a time-out.
            if (s && mManual && s->pending > 0 && signal())
            {
                --s->pending;
                break;
            }
            return Result_TimeOut;
        }
    }
    s->fetchFails = false;
    // A receive slot is filled here. A transmit slot gets a zeroed buffer for the caller to draw
    // in, longer than the picture by the board's transmitSlotPadding.
    if (s->kind == Channel_Receive)
    {
        FillReceived(*s);
        // The failure is used up per slot and not per fetch, so repeated GetSlotBuffer calls on
        // this slot all fail, and the next slot takes the next failure.
        if (int& failures = mFetchFailures[{s->board, s->channel}]; failures > 0)
        {
            --failures;
            s->fetchFails = true;
        }
    }
    else s->buffer.assign(FrameBytes(*s) + mBoards[s->board].transmitSlotPadding, 0);
    ++s->frames;
    s->slotLocked = true;
    slot = stream | kSlotBit;
    return Result_Ok;
}

// Unlocking a transmit slot is what sends it: its buffer joins the port's history, where LastSent
// and looped inputs find it. Unlocking a receive slot only adds to the count SlotsHandedBack
// returns.
int DeltacastTestSdk::UnlockSlotHandle(Handle slot)
{
    std::lock_guard lock(mMutex);
    Stream* s = StreamOfSlot(slot);
    if (!s) return Result_InvalidHandle;
    s->slotLocked = false;
    if (s->kind == Channel_Receive) ++mHandedBack[{s->board, s->channel}];
    if (s->kind == Channel_Transmit)
    {
        Port& port = mPorts[{s->board, s->channel}];
        // A copy, since the stream's buffer is used again for the next slot. The history is then
        // cut to 16 frames, just enough for the longest loop delay of 15.
        port.history.push_back(s->buffer);
        while (port.history.size() > 16) port.history.pop_front();
        ++port.sent;
    }
    return Result_Ok;
}

// Gives the address of the stream's own buffer, which the next LockSlotHandle refills and
// CloseStreamHandle frees. On failure buffer and size are left untouched.
int DeltacastTestSdk::GetSlotBuffer(Handle slot, int bufferType, uint8_t*& buffer, uint32_t& size)
{
    std::lock_guard lock(mMutex);
    Stream* s = StreamOfSlot(slot);
    if (!s) return Result_InvalidHandle;
    if (bufferType != 0) return Result_BadArgument;
    if (s->fetchFails) return Result_Error;
    buffer = s->buffer.data();
    size = uint32_t(s->buffer.size());
    return Result_Ok;
}

int DeltacastTestSdk::SlotExtractTimecode(Handle slot, SlotTimecode& timecode)
{
    std::lock_guard lock(mMutex);
    Stream* s = StreamOfSlot(slot);
    if (!s) return Result_InvalidHandle;
    if (s->kind != Channel_Receive || !s->timecode.valid) return Result_NotFound;
    // Saved because the assignment replaces the whole structure, and the caller should find the
    // source it asked for unchanged.
    const uint32_t source = timecode.source;
    timecode = s->timecode;
    timecode.source = source;
    return Result_Ok;
}

std::string DeltacastTestSdk::Description()
{
    std::string text = "Deltacast test library (" + std::to_string(mBoards.size()) + " boards: SDI, HDMI, DisplayPort)";
    // A negative delay means that no loop was configured through Configure, and the text then
    // leaves it out.
    if (mLoopDelay >= 0) text += ", outputs looped into inputs " + std::to_string(mLoopDelay) + " frames late";
    return text;
}
}  // namespace vxdc
