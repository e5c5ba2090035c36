// One channel of a Deltacast capture or playout board: the installed boards and their
// channels, the chosen board and channel (kept in the project by model, serial, label and
// index), the stream set-up for SDI receive and transmit, HDMI/DVI receive, HDMI transmit and
// DisplayPort receive, and, once a stream runs, its loop thread that takes filled slots from
// the card (receive) or fills free ones (transmit).
//
// The main thread opens and closes, picks up the newest received picture (PickUpFrame, which
// converts and uploads it) or hands over the texture to send (SendFrame), whose converted
// picture a read-back thread of its own reads from the GPU and gives the loop. The receiver and
// sender devices each own one controller and offer its CurrentTexture to their readers (the
// latency tool among them reads the receiver's); the genlock wait reads its frame counter.
#pragma once

#include "core/util/NodeTexture.h"
#include "devices/video/deltacast/DeltacastConverter.h"
#include "devices/video/deltacast/DeltacastTables.h"
#include "platform/GlWorkerContext.h"
#include "platform/sdk/deltacast/DeltacastSdk.h"

#include <rapidjson/fwd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class JsonWriter;
struct TimecodeReading;

namespace deltacast
{
struct ChannelInfo
{
    std::string label;  // "RX0=3G-SDI", at most 63 characters
    uint32_t index = 0;
    uint32_t type = 0;
    bool receive = true;
    uint32_t loopbackProperty = 0;  // board property set back to 1 on close; 0 for none
};

struct BoardInfo
{
    uint32_t index = 0;
    std::string model, pcie, version, revision, revision2, revision3, serial, extraVersion;
    uint32_t type = 0;
    uint32_t lowProfile = 0;
    std::vector<std::shared_ptr<ChannelInfo>> receiveChannels, transmitChannels;
    std::shared_ptr<ChannelInfo> selectedChannel;
};

enum Encoding : int
{
    Encoding_Yuv422 = 0,  // 8-bit 4:2:2 UYVY
    Encoding_Rgb24 = 1,   // 24-bit BGR
};

// How long the set-up waits for a card, and a card frame for a picture still being read back;
// tests shorten the poll and, on their card's manual clock, let a card frame wait as long as a
// read-back takes.
struct SetupWaits
{
    int pollMs = 100;
    int sdiLockPolls = 30;  // an SDI input without lock gives up after 3 s
    int hdmiSettleMs = 250;
    int hdmiModePolls = 51;
    int displayPortModePolls = 26;
    int sendReadMs = 0;  // 0: one frame of the stream (a later picture waits for the next frame)
};

class DeltacastController
{
public:
    // Uses `sdk` (not owned), or the library installed at construction when null.
    explicit DeltacastController(vxdc::DeltacastSdk* sdk = nullptr);
    // Closes a stream still running, so the loop never outlives the controller.
    ~DeltacastController();
    DeltacastController(const DeltacastController&) = delete;
    DeltacastController& operator=(const DeltacastController&) = delete;

    // Board list and selection (main thread, while no stream runs).
    void RefreshBoards();
    void SelectByKeys(const std::string& model, const std::string& serial, const std::string& label, int index);
    void Select(const std::shared_ptr<BoardInfo>& board, const std::shared_ptr<ChannelInfo>& channel);
    const std::vector<std::shared_ptr<BoardInfo>>& Boards() const { return mBoards; }
    const std::shared_ptr<BoardInfo>& SelectedBoard() const { return mSelectedBoard; }
    std::shared_ptr<ChannelInfo> SelectedChannel() const;
    void WriteJson(JsonWriter& writer) const;
    void ReadJson(const rapidjson::Value& value);
    uint32_t SdkMajor() const { return mSdkMajor; }
    uint32_t SdkMinor() const { return mSdkMinor; }
    uint32_t SdkBuild() const { return mSdkBuild; }

    // Sets up and starts the selected channel's stream and its loop. The standard is used by
    // HDMI transmit only, force-DVI-D by HDMI receive only. False with the reason in `text`
    // (empty for channel types that have no set-up).
    bool Open(uint32_t standard, int encoding, bool forceDviD, std::string& text);
    // Stops the loop and the stream and closes the board; false when no stream was open.
    bool Close();
    void ApplyVideoStandard(uint32_t standard);

    // Receive: converts and uploads the newest received frame (waiting up to 100 ms for one
    // when asked); true. A transmit channel does nothing.
    bool PickUpFrame(bool wait);
    // Transmit, in two halves of one program frame. SendFrame: the picture to send from now on,
    // converted on the GPU into the card's layout; the conversion is only submitted, so that it
    // runs while the rest of the frame is made, and the read-back thread, in a GL context
    // sharing the main one, reads the bytes back as soon as the GPU has drawn them and hands
    // them to the card's loop. The loop's next card frame
    // carries the picture: it waits (a frame at most) for a copy still under way, so the main
    // thread never waits for the GPU. HDMI fits the whole picture to the stream's size; SDI
    // takes its columns from the left pixel by pixel. FinishSend, late in the same frame, does
    // nothing then; where no second context can be made it reads the picture back itself and
    // hands it over. A second SendFrame before the copy replaces the first picture. Nothing
    // happens while no stream runs.
    void SendFrame(const NodeTextureRef& texture);
    void FinishSend();
    // Whether the read-back thread runs (false before the first send and where no second GL
    // context can be made).
    bool ReadsBackOnItsOwnThread() const { return mReader != nullptr; }
    bool SendPending() const { return mSendPending; }
    // Receive: the uploaded picture; transmit: the texture last sent. Empty without one.
    NodeTextureRef CurrentTexture() const;

    // Read on any thread.
    bool IsRunning() const { return mRunning.load(); }
    uint32_t FrameCounter() const { return mFrameCounter.load(); }
    bool TimedOut() const { return mTimedOut.load(); }
    bool TimecodeValid() const { return mTimecodeValid.load(); }
    // The timecode of the newest received frame, whole (never half of two frames').
    vxdc::SlotTimecode Timecode() const;
    uint32_t FramesCount() const { return mFramesCount.load(); }
    uint32_t MissedFrames() const { return mMissedFrames.load(); }

    // Of the open (or last) stream.
    int Width() const { return mWidth; }
    int Height() const { return mHeight; }
    int FrameRate() const { return mFrameRate; }
    // The pictures a second the stream's timecode counts (an interlaced or SD input's differs
    // from the rate shown); the frame rate where the stream has no SDI standard.
    int TimecodeRate() const;
    bool Interlaced() const { return mInterlaced; }
    bool PackedOutput() const { return mPackedOutput; }
    int EncodingInUse() const { return mEncoding; }
    DeltacastConverter& Converter() { return *mConverter; }

    SetupWaits waits;
    // Whether a send reads back on the controller's own thread; tests turn it off to take the
    // late step's own read-back, the one used where no second GL context can be made.
    bool readBackThread = true;

private:
    void AddBoard(uint32_t index);
    bool OpenSdiReceive(std::string& text);
    bool OpenSdiTransmit(std::string& text);
    bool OpenHdmiReceive(bool forceDviD, std::string& text);
    bool OpenHdmiTransmit(uint32_t standard, std::string& text);
    bool OpenDisplayPortReceive(std::string& text);
    bool ReadDvPicture(bool displayPort, std::string& text);
    void DisableBoardLoopback(vxdc::Handle board);
    void CloseAfterFailure();
    void StreamLoop();
    void ReceivePass(const ChannelInfo& channel);
    void TransmitPass(std::chrono::microseconds period);
    void Pause(int ms) const;
    void StartReader();
    void StopReader();
    void ReaderLoop();

    vxdc::DeltacastSdk& mSdk;
    uint32_t mSdkMajor = 0, mSdkMinor = 0, mSdkBuild = 0;
    vxdc::Handle mBoard = 0, mStream = 0;
    bool mPackedOutput = false;
    int mEncoding = Encoding_Yuv422;
    int mWidth = 0, mHeight = 0, mFrameRate = 0;
    int64_t mSdiStandard = -1;  // the SDI receive stream's standard; -1 for other streams
    bool mInterlaced = false;
    std::shared_ptr<DeltacastConverter> mConverter;
    std::vector<std::shared_ptr<BoardInfo>> mBoards;
    std::shared_ptr<BoardInfo> mSelectedBoard;
    // The choice a project names while no board of this machine matches it (an editing machine,
    // or one whose outputs are elsewhere): written back as read, and taken by the first refresh
    // that finds the board. Cleared by a choice of the user's and by a file that names none.
    struct SelectionKeys
    {
        std::string model, serial, label;
        int index = -1;
    };
    // Empty (no model, no serial) when the project names none.
    SelectionKeys mUnmatched;
    // The selected board's and channel's keys, or the project's unmatched choice while no board
    // is selected.
    SelectionKeys CurrentKeys() const;
    std::shared_ptr<ChannelInfo> mStreamChannel;  // the channel the stream runs on

    std::atomic<bool> mRunning{false};
    std::atomic<uint32_t> mFrameCounter{0};
    std::atomic<bool> mTimedOut{false};
    std::atomic<bool> mTimecodeValid{false};
    std::atomic<uint32_t> mFramesCount{0}, mMissedFrames{0};
    std::shared_ptr<std::thread> mLoop;

    // Guards everything the loop and the main thread hand each other below.
    mutable std::mutex mMutex;
    std::condition_variable mFrameCondition;
    bool mFrameReady = false;
    std::vector<uint8_t> mReceived;  // newest received buffer, copied while its slot was held
    vxdc::SlotTimecode mTimecode;
    std::vector<uint8_t> mOutgoing;  // newest picture to send, in the card's layout

    // Loop thread only: the copy being made of a held slot.
    std::vector<uint8_t> mLoopBuffer;

    // Main thread only.
    std::vector<uint8_t> mPicked;    // the picked-up buffer
    std::vector<uint8_t> mSurface;   // the picture read back, before it is handed to the loop
    bool mSendPending = false;       // a converted picture waits for FinishSend
    bool mReaderRefused = false;     // no second context for this stream: FinishSend reads back
    bool mRefusalLogged = false;     // the refusal's reason went to the log

    // The read-back thread, while a transmit stream runs. The converter draws into three
    // framebuffers in turn: one the thread reads, one waiting for it, one being drawn.
    struct Readback
    {
        int target = -1;                // the converter's send framebuffer
        unsigned texture = 0;           // its colour texture, RGBA8
        int width = 0, height = 0;
        size_t bytes = 0;               // the card buffer's size: the texels' first bytes
        void* fence = nullptr;          // GLsync, set after the conversion
        uint64_t serial = 0;
    };
    std::unique_ptr<vxplatform::GlWorkerContext> mReaderContext;
    std::unique_ptr<std::thread> mReader;
    std::mutex mReadMutex;  // guards the five below
    std::condition_variable mReadCondition;
    Readback mQueued;            // the newest converted picture, not yet taken
    uint64_t mQueuedSerial = 0;  // the serial of the picture queued last
    int mReadingTarget = -1;     // the framebuffer being read
    uint64_t mDelivered = 0;     // the serial of the picture last handed to the loop
    std::atomic<bool> mReaderStop{false};  // read by the thread between its waits too
    uint64_t mSendSerial = 0;    // main thread: the serial of the last SendFrame
    std::vector<uint8_t> mReadBuffer;  // read-back thread only
};

// The last whole timecode a running stream gave, as the devices keep it for the timelines:
// Refresh takes the controller's newest one once the stream gave one (zeros before, so a stream
// that carries none never shows an earlier stream's); Read hands it out at the stream's frame
// rate (false while the device does not run).
struct HeldTimecode
{
    int hmsf[4] = {0, 0, 0, 0};
    void Refresh(const DeltacastController& controller);
    bool Read(bool running, const DeltacastController& controller, TimecodeReading& out) const;
};
}  // namespace deltacast
