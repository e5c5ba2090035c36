// A Deltacast library with boards of its own, for tests and runs without a board: an SDI board
// (two 3G-SDI receive and two transmit channels), an HDMI board (one each way) and a FLEX-dp
// board (one DisplayPort receive channel). Each receive channel has an input the test shapes:
// signal present or lost, its standard or picture size and rate, how long it takes to lock or
// report its mode, the timecode of its first frame, and what it shows: a moving grey ramp, one
// still frame of the test's (a signal generator on the input), or what a transmit channel sent
// a given number of frames earlier (a cable from an output port back to an input port).
//
// Frames come at the input's rate on the real clock, or, with the manual clock, only when the
// test hands them out (DeliverFrames), so that tests count frames rather than time.
#pragma once

#include "platform/sdk/deltacast/DeltacastProperties.h"
#include "platform/sdk/deltacast/DeltacastSdk.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace vxdc
{
struct TestInput
{
    bool signal = true;
    // SDI: the standard the input carries and its picture; HDMI and DisplayPort: the picture.
    uint32_t standard = 1;
    uint32_t sdiInterface = 4;
    int width = 1920, height = 1080, rate = 30;
    uint32_t interlaced = 0;
    uint32_t colorSpace = 0;
    uint32_t pixelClock = 148500;
    // The mode an HDMI/DVI or DisplayPort input reports (0 DVI-D, 2 HDMI, 4 DisplayPort): the
    // incoming signal's, whatever mode was set on the stream.
    uint32_t mode = kDvModeHdmi;
    int modeReadsBeforeReady = 0;  // mode reads that fail before the input settles
    int lockReadsBeforeLock = 0;   // status reads before an SDI input locks; -1 never
    uint8_t startHours = 10, startMinutes = 0, startSeconds = 0, startFrames = 0;
    // Loopback: the frames of this transmit channel, `loopDelay` frames late.
    int loopBoard = -1, loopChannel = -1, loopDelay = 0;
    // A generator's frame, in the input's own layout (UYVY or BGR bytes, top row first), shown
    // every frame in place of the ramp when there is no cable; a shorter one leaves the rest of
    // the buffer zero.
    std::vector<uint8_t> generatorFrame;
};

struct TestBoard
{
    std::string model;
    std::string pcie;
    uint32_t type = 0;
    uint32_t serial[3] = {0, 0, 0};  // low, mid, high words
    std::vector<uint32_t> rxTypes, txTypes;
    bool bidirectional = false;
    bool failsToOpen = false;
    uint32_t capabilities = kCapByPassRelay;  // the loopback capability it has
    size_t transmitSlotPadding = 0;           // transmit slots this much larger than a frame
    std::vector<TestInput> inputs;            // one per receive channel
    std::map<uint32_t, uint32_t> properties;  // what was set, on top of the built-in ones
};

class DeltacastTestSdk final : public DeltacastSdk
{
public:
    // The three boards above.
    DeltacastTestSdk();
    ~DeltacastTestSdk() override;

    // Shape the boards before streams open (or between opens).
    std::vector<TestBoard>& Boards() { return mBoards; }
    TestInput& Input(uint32_t board, uint32_t channel) { return mBoards.at(board).inputs.at(channel); }
    // Cables a transmit channel into a receive channel `delay` frames late; the input takes
    // the picture the transmit side sends: 1920 × 1080 at 60 (SDI 3G transmit, and HDMI
    // transmit at its usual standard).
    void LoopBack(uint32_t rxBoard, uint32_t rxChannel, uint32_t txBoard, uint32_t txChannel, int delay);
    // Options after "test" in VOREXA_DELTACAST: ":loop=K" cables the SDI board's TX1 into its
    // RX1 and the HDMI board's TX0 into its RX0, K frames late. False for options not known.
    bool Configure(const std::string& options);
    // Signal loss and return while a stream runs.
    void SetSignal(uint32_t board, uint32_t channel, bool present);
    // The next `count` slots this input hands over whose video buffer cannot be fetched (the
    // fetch fails, as the card's can on a slot it did hand over); the slot still carries its
    // frame's timecode.
    void FailBufferFetches(uint32_t board, uint32_t channel, int count);

    // Manual clock: frames (receive) and free slots (transmit) only come when handed out.
    void SetManualClock(bool manual);
    // Every running stream, or only those of one board.
    void DeliverFrames(int count, int board = -1);
    // How long a slot request waits before it times out.
    void SetSlotTimeoutMs(int ms) { mSlotTimeoutMs = ms; }

    // What tests read back.
    std::vector<uint8_t> LastSent(uint32_t board, uint32_t channel);
    uint32_t SentFrames(uint32_t board, uint32_t channel);
    uint32_t BoardPropertySet(uint32_t board, uint32_t property, uint32_t fallback = 0xFFFFFFFFu);
    int StatusReads(uint32_t board, uint32_t channel);
    // Receive slots of this input handed back to the card so far.
    int SlotsHandedBack(uint32_t board, uint32_t channel);
    int OpenBoardHandles();
    int OpenStreamHandles();
    int BiDirConfiguration(uint32_t board);

    int GetApiInfo(uint32_t& version, uint32_t& boardCount) override;
    int OpenBoardHandle(uint32_t boardIndex, Handle& board) override;
    int CloseBoardHandle(Handle board) override;
    std::string GetBoardModel(uint32_t boardIndex) override;
    int GetPCIeIdentificationString(uint32_t boardIndex, std::string& out) override;
    int GetBoardProperty(Handle board, uint32_t property, uint32_t& value) override;
    int SetBoardProperty(Handle board, uint32_t property, uint32_t value) override;
    int GetBoardCapability(Handle board, uint32_t capability, uint32_t& value) override;
    int GetChannelProperty(Handle board, int kind, uint32_t channel, uint32_t property, uint32_t& value) override;
    int SetChannelProperty(Handle board, int kind, uint32_t channel, uint32_t property, uint32_t value) override;
    int SetBiDirCfg(uint32_t boardIndex, uint32_t configuration) override;
    int OpenStreamHandle(Handle board, uint32_t streamType, uint32_t processingMode, Handle& stream) override;
    int CloseStreamHandle(Handle stream) override;
    int GetStreamProperty(Handle stream, uint32_t property, uint32_t& value) override;
    int SetStreamProperty(Handle stream, uint32_t property, uint32_t value) override;
    int PresetTimingStreamProperties(Handle stream, uint32_t timing, uint32_t width, uint32_t height,
                                     uint32_t rate) override;
    int StartStream(Handle stream) override;
    int StopStream(Handle stream) override;
    int LockSlotHandle(Handle stream, Handle& slot) override;
    int UnlockSlotHandle(Handle slot) override;
    int GetSlotBuffer(Handle slot, int bufferType, uint8_t*& buffer, uint32_t& size) override;
    int SlotExtractTimecode(Handle slot, SlotTimecode& timecode) override;
    std::string Description() override;

private:
    struct Stream
    {
        uint32_t board = 0;
        int kind = Channel_Receive;
        uint32_t channel = 0;
        uint32_t processing = 0;
        std::map<uint32_t, uint32_t> properties;
        int modeReads = 0;
        bool started = false;
        bool slotLocked = false;
        bool fetchFails = false;   // the locked slot's buffer cannot be fetched
        uint64_t frames = 0;       // frames produced (receive) or slots handed out (transmit)
        uint32_t dropped = 0;
        int64_t startNs = 0;
        int pending = 0;           // manual clock: frames handed out, not yet taken
        std::vector<uint8_t> buffer;
        SlotTimecode timecode;
    };
    struct Port
    {
        std::deque<std::vector<uint8_t>> history;  // newest last
        uint32_t sent = 0;
    };

    TestBoard* BoardOf(Handle board);
    Stream* StreamOf(Handle stream);
    Stream* StreamOfSlot(Handle slot);
    bool StandardPicture(uint32_t standard, int& width, int& height, int& rate) const;
    size_t FrameBytes(const Stream& s) const;
    int Rate(const Stream& s) const;
    void FillReceived(Stream& s);

    std::mutex mMutex;
    std::condition_variable mWake;
    std::vector<TestBoard> mBoards;
    std::map<Handle, uint32_t> mBoardHandles;  // handle -> board index
    std::map<Handle, Stream> mStreams;
    std::map<std::pair<uint32_t, uint32_t>, Port> mPorts;  // (board, transmit channel)
    std::map<std::pair<uint32_t, uint32_t>, int> mStatusReads;
    std::map<std::pair<uint32_t, uint32_t>, int> mFetchFailures;  // (board, receive channel)
    std::map<std::pair<uint32_t, uint32_t>, int> mHandedBack;     // (board, receive channel)
    std::map<uint32_t, int> mBiDir;
    Handle mNextHandle = 1;
    bool mManual = false;
    int mLoopDelay = -1;  // set by Configure
    int mSlotTimeoutMs = 100;
};
}  // namespace vxdc
