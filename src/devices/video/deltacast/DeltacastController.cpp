#include "devices/video/deltacast/DeltacastController.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "platform/sdk/deltacast/DeltacastProperties.h"
#include "timeline/TimecodeSource.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>

namespace deltacast
{
using namespace vxdc;

namespace
{
std::string Format(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

std::string RevisionText(uint32_t v)
{
    return Format("v%02X (%02X-%02X-%02X)", v & 0xFF, v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF);
}

// "<prefix><code> <code's text>", as every set-up failure reads.
std::string Coded(const std::string& prefix, int code) { return prefix + std::to_string(code) + " " + ErrorText(code); }

bool IsSdiType(uint32_t type) { return type == 2 || type == 3 || type == 8 || type == 10 || type == 11; }
}  // namespace

DeltacastController::DeltacastController(DeltacastSdk* sdk)
    : mSdk(sdk ? *sdk : GetDeltacastSdk()), mConverter(std::make_shared<DeltacastConverter>())
{
}

DeltacastController::~DeltacastController()
{
    Close();
}

// ---- boards and selection ------------------------------------------------------------------

void DeltacastController::RefreshBoards()
{
    const SelectionKeys keys = CurrentKeys();
    uint32_t version = 0, count = 0;
    if (mSdk.GetApiInfo(version, count) == Result_Ok)
    {
        mBoards.clear();
        mSdkMajor = version >> 24;
        mSdkMinor = (version >> 16) & 0xFF;
        mSdkBuild = version & 0xFFFF;
        for (uint32_t i = 0; i < count; ++i) AddBoard(i);
    }
    SelectByKeys(keys.model, keys.serial, keys.label, keys.index);
    if (mSelectedBoard) mUnmatched = {};
}

void DeltacastController::AddBoard(uint32_t index)
{
    Handle board = 0;
    if (mSdk.OpenBoardHandle(index, board) != Result_Ok) return;
    const auto read = [&](uint32_t property) {
        uint32_t value = 0;
        mSdk.GetBoardProperty(board, property, value);
        return value;
    };
    auto info = std::make_shared<BoardInfo>();
    info->index = index;
    const uint32_t version = read(kBoardFirmwareVersion);
    const uint32_t revision = read(kBoardRevision);
    info->type = read(kBoardType);
    const uint32_t serialLow = read(kBoardSerialLow), serialMid = read(kBoardSerialMid), serialHigh = read(kBoardSerialHigh);
    const uint32_t rxCount = read(kBoardRxCount), txCount = read(kBoardTxCount);
    const uint32_t extra = read(kBoardExtraVersion);
    info->lowProfile = read(kBoardLowProfile);
    mSdk.GetPCIeIdentificationString(index, info->pcie);
    info->model = mSdk.GetBoardModel(index);
    info->version = Format("v%02d.%02d.%04d", version >> 24, (version >> 16) & 0xFF, version & 0xFFFF);
    info->revision = RevisionText(revision);
    if (info->type == 6 || info->type == 7 || (info->type == 0 && txCount == 4))
        info->revision2 = RevisionText(read(kBoardRevision2));
    if (info->type == 11) info->revision3 = RevisionText(read(kBoardRevision3));
    char serial[40];
    std::snprintf(serial, sizeof serial, "0x%08X%08X%08X", serialHigh, serialMid, serialLow);
    info->serial = serial;
    if (extra != 0) info->extraVersion = Format("v%04X", extra);
    if (rxCount + txCount > 0)
    {
        const auto addChannels = [&](uint32_t count, bool receive) {
            for (uint32_t i = 0; i < count; ++i)
            {
                auto channel = std::make_shared<ChannelInfo>();
                channel->index = i;
                channel->type = read(receive ? RxChannelTypeProperty(i) : TxChannelTypeProperty(i));
                channel->receive = receive;
                char label[64];
                std::snprintf(label, sizeof label, receive ? "RX%u=%s" : "TX%u=%s", i, ChannelTypeName(channel->type));
                channel->label = label;
                (receive ? info->receiveChannels : info->transmitChannels).push_back(channel);
            }
        };
        addChannels(read(kBoardRxCount), true);
        addChannels(read(kBoardTxCount), false);
    }
    mSdk.CloseBoardHandle(board);
    mBoards.push_back(info);
}

void DeltacastController::SelectByKeys(const std::string& model, const std::string& serial, const std::string& label,
                                       int index)
{
    for (const auto& board : mBoards)
    {
        if (board->model != model || board->serial != serial) continue;
        mSelectedBoard = board;
        for (const auto* list : {&board->receiveChannels, &board->transmitChannels})
            for (const auto& channel : *list)
                if (channel->label == label && int(channel->index) == index) board->selectedChannel = channel;
    }
}

void DeltacastController::Select(const std::shared_ptr<BoardInfo>& board, const std::shared_ptr<ChannelInfo>& channel)
{
    mSelectedBoard = board;
    mUnmatched = {};
    if (board) board->selectedChannel = channel;
}

std::shared_ptr<ChannelInfo> DeltacastController::SelectedChannel() const
{
    return mSelectedBoard ? mSelectedBoard->selectedChannel : nullptr;
}

DeltacastController::SelectionKeys DeltacastController::CurrentKeys() const
{
    if (!mSelectedBoard) return mUnmatched;
    const std::shared_ptr<ChannelInfo> channel = SelectedChannel();
    return {mSelectedBoard->model, mSelectedBoard->serial, channel ? channel->label : std::string(),
            channel ? int(channel->index) : -1};
}

void DeltacastController::WriteJson(JsonWriter& w) const
{
    const SelectionKeys keys = CurrentKeys();
    w.StartObject();
    w.Key("Model");
    w.String(keys.model);
    w.Key("Serial");
    w.String(keys.serial);
    w.Key("Label");
    w.String(keys.label);
    w.Key("Index");
    w.Int(keys.index);
    w.EndObject();
}

void DeltacastController::ReadJson(const rapidjson::Value& value)
{
    std::string model, serial, label;
    int index = -1;
    if (value.IsObject())
    {
        ReadJsonString("Model", value, model);
        ReadJsonString("Serial", value, serial);
        ReadJsonString("Label", value, label);
        ReadJsonInt("Index", value, index);
    }
    SelectByKeys(model, serial, label, index);
    if (mSelectedBoard) return;
    // Nothing here matches: the project's choice is kept for the save and the next refresh.
    mUnmatched = !model.empty() || !serial.empty() ? SelectionKeys{model, serial, label, index} : SelectionKeys{};
}

// ---- stream set-up ---------------------------------------------------------------------------

void DeltacastController::ApplyVideoStandard(uint32_t standard)
{
    StandardPicture picture;
    if (!PictureOfStandard(standard, picture)) return;
    mWidth = picture.width;
    mHeight = picture.height;
    mFrameRate = picture.rate;
}

void DeltacastController::Pause(int ms) const
{
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool DeltacastController::Open(uint32_t standard, int encoding, bool forceDviD, std::string& text)
{
    if (mRunning.load() || mLoop)
    {
        text = "Stream already running\n";
        return false;
    }
    mTimedOut = false;
    mEncoding = encoding == Encoding_Rgb24 ? Encoding_Rgb24 : Encoding_Yuv422;
    mFrameCounter = 0;
    text.clear();
    mRunning = false;
    mPackedOutput = false;
    mSdiStandard = -1;
    if (!mSelectedBoard)
    {
        text = "No selected board\n";
        return false;
    }
    const std::shared_ptr<ChannelInfo> channel = SelectedChannel();
    if (!channel)
    {
        text = "No selected channel\n";
        return false;
    }
    mStreamChannel = channel;
    bool ok = false;
    switch (channel->type)
    {
    case ChannelType_Hdmi: ok = channel->receive ? OpenHdmiReceive(forceDviD, text) : OpenHdmiTransmit(standard, text); break;
    case ChannelType_DisplayPort: ok = channel->receive && OpenDisplayPortReceive(text); break;
    case ChannelType_3gSdi:
    case ChannelType_12gSdi: ok = channel->receive ? OpenSdiReceive(text) : OpenSdiTransmit(text); break;
    default: break;
    }
    if (!ok)
    {
        CloseAfterFailure();
        mRunning = false;
        return false;
    }
    {
        std::lock_guard lock(mMutex);
        mFrameReady = false;
        mOutgoing.clear();
        mReceived.clear();
        // Each stream gives its own timecode: a channel that carries none reads zeros, not the
        // last time a stream before it gave.
        mTimecode = vxdc::SlotTimecode{};
    }
    mTimecodeValid = false;
    mRunning = true;
    mLoop = std::make_shared<std::thread>([this] { StreamLoop(); });
    return true;
}

void DeltacastController::CloseAfterFailure()
{
    if (mStream)
    {
        mSdk.CloseStreamHandle(mStream);
        mStream = 0;
    }
    if (mBoard)
    {
        if (mStreamChannel && mStreamChannel->loopbackProperty)
            mSdk.SetBoardProperty(mBoard, mStreamChannel->loopbackProperty, 1);
        mSdk.CloseBoardHandle(mBoard);
        mBoard = 0;
    }
}

void DeltacastController::DisableBoardLoopback(Handle board)
{
    uint32_t byPass = 0, active = 0, firmware = 0;
    if (mSdk.GetBoardCapability(board, kCapByPassRelay, byPass) != Result_Ok) byPass = 0;
    if (mSdk.GetBoardCapability(board, kCapActiveLoopback, active) != Result_Ok) active = 0;
    if (mSdk.GetBoardCapability(board, kCapFirmwareLoopback, firmware) != Result_Ok) firmware = 0;
    const uint32_t property = firmware ? kBoardFirmwareLoopback : active ? kBoardActiveLoopback : byPass ? kBoardByPassRelay : 0;
    if (property) mSdk.SetBoardProperty(board, property, 0);
}

bool DeltacastController::OpenSdiReceive(std::string& text)
{
    ChannelInfo& channel = *mStreamChannel;
    const uint32_t boardIndex = mSelectedBoard->index;
    channel.loopbackProperty = kBoardByPassRelay;
    const std::string clockText = "Cannot detect incoming clock system RX" + std::to_string(channel.index) + ". Result = ";
    Handle probe = 0;
    const int probed = mSdk.OpenBoardHandle(boardIndex, probe);
    if (probed != Result_Ok)
    {
        text = Coded(clockText, probed);
        return false;
    }
    uint32_t rx = 0, tx = 0, bidir = 0;
    mSdk.GetBoardProperty(probe, kBoardRxCount, rx);
    mSdk.GetBoardProperty(probe, kBoardTxCount, tx);
    mSdk.GetBoardProperty(probe, kBoardBidirectional, bidir);
    mSdk.CloseBoardHandle(probe);
    if (rx == 0)
    {
        if (!bidir || rx + tx == 0)
        {
            // No receive channel and no way to make one: no call failed, so the code is 0.
            text = Coded(clockText, Result_Ok);
            return false;
        }
        const uint32_t total = rx + tx;
        LogMessage("Devices", LogLevel_Info, "Changing board configuration...");
        if (total == 4) mSdk.SetBiDirCfg(boardIndex, 3);
        if (total == 8) mSdk.SetBiDirCfg(boardIndex, 7);
        LogMessage("Devices", LogLevel_Info, "Set configuration %d In / %d Out", 1, int(total) - 1);
    }
    int r = mSdk.OpenBoardHandle(boardIndex, mBoard);
    if (r != Result_Ok)
    {
        mBoard = 0;
        text = Coded("Cannot open DELTA board handle. Result = ", r);
        return false;
    }
    uint32_t physical = 0;
    mSdk.GetChannelProperty(mBoard, Channel_Receive, channel.index, kChannelType, physical);
    if (!IsSdiType(physical))
    {
        text = "The selected channel is not an SDI one";
        return false;
    }
    if (physical == ChannelType_3gSdiAsi || physical == ChannelType_12gSdiAsi)
        mSdk.SetChannelProperty(mBoard, Channel_Receive, channel.index, kChannelAsiMode, 0);
    DisableBoardLoopback(mBoard);

    // Wait for the input to lock, but never longer than the bound: an input without signal
    // must not hold the main thread.
    LogMessage("Devices", LogLevel_Info, "Waiting for channel locked...");
    for (int poll = 0; poll < waits.sdiLockPolls; ++poll)
    {
        uint32_t status = kRxStatusUnlocked;
        if (mSdk.GetBoardProperty(mBoard, RxStatusProperty(channel.index), status) == Result_Ok &&
            !(status & kRxStatusUnlocked))
            break;
        Pause(waits.pollMs);
    }

    uint32_t clock = 0;
    r = mSdk.GetChannelProperty(mBoard, Channel_Receive, channel.index, kChannelClockSystem, clock);
    if (r != Result_Ok)
    {
        text = Coded("Cannot detect incoming clock system from RX. Result = ", r);
        DisableBoardLoopback(mBoard);
        channel.loopbackProperty = 0;
        return false;
    }
    r = mSdk.OpenStreamHandle(mBoard, RxStreamType(channel.index), kProcessingSdiRx, mStream);
    if (r != Result_Ok)
    {
        mStream = 0;
        text = Coded("Cannot open RX stream on DELTA-sdi/mixed board handle. Result = ", r);
        return false;
    }
    uint32_t standard = kSdiStandardUnknown;
    r = mSdk.GetStreamProperty(mStream, kSdiVideoStandard, standard);
    if (r != Result_Ok || standard == kSdiStandardUnknown)
    {
        text = Coded("Cannot detect incoming video standard from RX. Result = ", r);
        return false;
    }
    LogMessage("Devices", LogLevel_Info, "Incoming video standard : %s", VideoStandardName(standard));
    // A standard of no known picture would be read at the last stream's size.
    if (StandardPicture picture; !PictureOfStandard(standard, picture) || picture.width < 2 || picture.height < 1)
    {
        text = std::string("Cannot receive incoming video standard from RX: ") + VideoStandardName(standard);
        return false;
    }
    uint32_t interfaceCode = kSdiInterfaceNone;
    r = mSdk.GetStreamProperty(mStream, kSdiInterface, interfaceCode);
    if (r != Result_Ok || interfaceCode == kSdiInterfaceNone)
    {
        text = Coded("Cannot detect incoming interface from RX. Result = ", r);
        return false;
    }
    LogMessage("Devices", LogLevel_Info, "Incoming interface : %s", InterfaceName(interfaceCode));
    mSdk.SetStreamProperty(mStream, kSdiVideoStandard, standard);
    mSdk.SetStreamProperty(mStream, kStreamBufferQueueDepth, 1);
    mSdk.SetStreamProperty(mStream, kSdiInterface, interfaceCode);
    if (IsInterlacedStandard(standard)) mSdk.SetStreamProperty(mStream, kStreamFieldMerge, 1);
    ApplyVideoStandard(standard);
    mSdiStandard = standard;
    mInterlaced = false;
    mEncoding = Encoding_Yuv422;  // SDI receive delivers 4:2:2 YUV
    r = mSdk.StartStream(mStream);
    if (r != Result_Ok)
    {
        text = Coded("Cannot start RX stream on DELTA-sdi/mixed board handle. Result = ", r);
        return false;
    }
    return true;
}

bool DeltacastController::OpenSdiTransmit(std::string& text)
{
    ChannelInfo& channel = *mStreamChannel;
    mBoard = 0;
    mStream = 0;
    if (mSdk.OpenBoardHandle(mSelectedBoard->index, mBoard) != Result_Ok)
    {
        mBoard = 0;
        text = "Cannot open DELTA board handle";
        return false;
    }
    uint32_t physical = 0;
    mSdk.GetChannelProperty(mBoard, Channel_Transmit, channel.index, kChannelType, physical);
    if (!IsSdiType(physical))
    {
        text = "The selected channel is not an SDI one";
        return false;
    }
    DisableBoardLoopback(mBoard);
    mSdk.SetBoardProperty(mBoard, kBoardTxClockSource, 0);
    if (mSdk.OpenStreamHandle(mBoard, SdiTxStreamType(channel.index), kProcessingSdiTx, mStream) != Result_Ok)
    {
        mStream = 0;
        text = "Cannot open TX stream on DELTA-sdi/mixed board handle";
        return false;
    }
    uint32_t standard = 1, interfaceCode = 2;
    if (physical == ChannelType_3gSdi || physical == ChannelType_3gSdiAsi) standard = 9, interfaceCode = 4;
    if (physical == ChannelType_12gSdi || physical == ChannelType_12gSdiAsi) standard = 30, interfaceCode = 24;
    ApplyVideoStandard(standard);
    mInterlaced = false;
    mSdk.SetStreamProperty(mStream, kSdiVideoStandard, standard);
    mSdk.SetStreamProperty(mStream, kStreamTxSlotMode, 4);
    mSdk.SetStreamProperty(mStream, kStreamTxSlotDepth, 2);
    mSdk.SetStreamProperty(mStream, kSdiInterface, interfaceCode);
    if (mSdk.StartStream(mStream) != Result_Ok)
    {
        text = "Cannot start TX stream on DELTA-sdi/mixed board handle";
        return false;
    }
    mPackedOutput = true;
    return true;
}

bool DeltacastController::ReadDvPicture(bool displayPort, std::string& text)
{
    const std::string end = displayPort ? "" : "\n";
    mSdk.SetStreamProperty(mStream, kStreamBufferPacking, mEncoding == Encoding_Rgb24 ? kPackingRgb24 : kPacking422Yuv8);
    mSdk.SetStreamProperty(mStream, kStreamBufferQueueDepth, 1);
    uint32_t width = 0, height = 0, interlaced = 0, rate = 0, colorSpace = 0, pixelClock = 0;
    struct Read
    {
        uint32_t property;
        uint32_t* value;
        const char* failure;
    };
    const Read reads[] = {
        {kDvActiveWidth, &width, "ERROR : Cannot detect incoming active width from RX. Result = "},
        {kDvActiveHeight, &height, "ERROR : Cannot detect incoming active height from RX. Result = "},
        {kDvInterlaced, &interlaced,
         "ERROR : Cannot detect if incoming stream from RX is interlaced or progressive. Result = "},
        {kDvRefreshRate, &rate, "ERROR : Cannot detect incoming refresh rate from RX. Result = "},
        {kDvColorSpace, &colorSpace,
         displayPort ? "ERROR : Cannot detect incoming color space from RX. Result = "
                     : "ERROR : Cannot detect incoming color space from RX0. Result = "},
        {kDvPixelClock, &pixelClock,
         displayPort ? "ERROR : Cannot detect incoming pixel clock from RX. Result = "
                     : "Cannot detect incoming pixel clock from RX0. Result = "},
    };
    for (const Read& read : reads)
    {
        const int r = mSdk.GetStreamProperty(mStream, read.property, *read.value);
        if (r != Result_Ok)
        {
            text = Coded(read.failure, r) + end;
            return false;
        }
        if (read.property == kDvInterlaced && interlaced != 0) mSdk.SetStreamProperty(mStream, kStreamFieldMerge, interlaced);
    }
    // The card's word on the size: one no texture holds is refused, and an odd width only
    // where the picture comes as 4:2:2 pairs (24-bit pixels stand alone).
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || (mEncoding != Encoding_Rgb24 && width % 2 != 0))
    {
        text = "ERROR : Incoming picture size " + std::to_string(width) + "x" + std::to_string(height) +
               " cannot be received" + end;
        return false;
    }
    mSdk.SetStreamProperty(mStream, kDvActiveWidth, width);
    mSdk.SetStreamProperty(mStream, kDvActiveHeight, height);
    if (displayPort)
    {
        if (interlaced != 0) mSdk.SetStreamProperty(mStream, kStreamFieldMerge, 1);
    }
    else
        mSdk.SetStreamProperty(mStream, kDvInterlaced, interlaced);
    mSdk.SetStreamProperty(mStream, kDvRefreshRate, rate);
    if (displayPort) mSdk.SetStreamProperty(mStream, kDvColorSpace, colorSpace);
    mInterlaced = interlaced == 1;
    mWidth = int(width);
    mHeight = int(height);
    mFrameRate = int(rate);
    return true;
}

bool DeltacastController::OpenHdmiReceive(bool forceDviD, std::string& text)
{
    const uint32_t boardIndex = mSelectedBoard->index;
    int r = mSdk.OpenBoardHandle(boardIndex, mBoard);
    if (r != Result_Ok)
    {
        mBoard = 0;
        text = Coded("ERROR : Cannot open DELTA board " + std::to_string(boardIndex) + " handle.Result = ", r) + "\n";
        return false;
    }
    uint32_t type = 0;
    mSdk.GetBoardProperty(mBoard, kBoardType, type);
    if (type != 5 && type != 12 && type != 16)
    {
        text = "ERROR : The selected board is not a HDMI or DVI board\n";
        return false;
    }
    r = mSdk.OpenStreamHandle(mBoard, RxStreamType(mStreamChannel->index), kProcessingDv, mStream);
    if (r != Result_Ok)
    {
        mStream = 0;
        text = Coded("ERROR : Cannot open RX stream on HDMI / DVI board handle. Result = ", r) + "\n";
        return false;
    }
    // DVI-D is asked for when forced; either way the input is ready once it reads as HDMI.
    r = mSdk.SetStreamProperty(mStream, kDvMode, forceDviD ? kDvModeDviD : kDvModeHdmi);
    Pause(waits.hdmiSettleMs);
    if (r != Result_Ok)
    {
        text = Coded("ERROR : Cannot configure RX stream primary mode. Result = ", r) + "\n";
        return false;
    }
    int last = Result_Error;
    bool ready = false;
    for (int poll = 0; poll < waits.hdmiModePolls && !ready; ++poll)
    {
        uint32_t value = 0xFFFFFFFFu;
        last = mSdk.GetStreamProperty(mStream, kDvMode, value);
        ready = last == Result_Ok && value == kDvModeHdmi;
        if (!ready) Pause(waits.pollMs);
    }
    if (!ready)
    {
        text = Coded("ERROR : Cannot detect if incoming mode is HDMI. Result = ", last) + "\n";
        return false;
    }
    if (!ReadDvPicture(false, text)) return false;
    mConverter->mode = 3;
    r = mSdk.StartStream(mStream);
    if (r != Result_Ok)
    {
        text = Coded("Cannot start RX stream on DV board handle. Result = ", r) + "\n";
        return false;
    }
    return true;
}

bool DeltacastController::OpenHdmiTransmit(uint32_t standard, std::string& text)
{
    const uint32_t boardIndex = mSelectedBoard->index;
    // A standard of no known picture would run the card at the last stream's size.
    if (StandardPicture picture; !PictureOfStandard(standard, picture) || picture.width < 1 || picture.height < 1)
    {
        text = "Cannot open TX" + std::to_string(boardIndex) + " stream: no picture size for video standard " +
               VideoStandardName(standard) + "\n";
        return false;
    }
    ApplyVideoStandard(standard);
    int r = mSdk.OpenBoardHandle(boardIndex, mBoard);
    if (r != Result_Ok)
    {
        mBoard = 0;
        text = Coded("Cannot open DELTA board" + std::to_string(boardIndex) + "handle. Result = ", r) + "\n";
        return false;
    }
    r = mSdk.OpenStreamHandle(mBoard, HdmiTxStreamType(mStreamChannel->index), kProcessingDv, mStream);
    if (r != Result_Ok)
    {
        mStream = 0;
        text = Coded("Cannot open TX" + std::to_string(boardIndex) + " stream on board handle. Result = ", r) + "\n";
        return false;
    }
    mSdk.SetStreamProperty(mStream, kStreamBufferPacking, kPackingRgb24);
    mSdk.SetStreamProperty(mStream, kStreamTxSlotMode, 2);
    mSdk.SetStreamProperty(mStream, kDvColorSpace, 0);
    mSdk.SetStreamProperty(mStream, kDvTxTiming, 9);
    mSdk.PresetTimingStreamProperties(mStream, 3, uint32_t(mWidth), uint32_t(mHeight), uint32_t(mFrameRate));
    r = mSdk.StartStream(mStream);
    if (r != Result_Ok)
    {
        text = Coded("Cannot start TX" + std::to_string(boardIndex) + " stream. Result = ", r) + "\n";
        return false;
    }
    mPackedOutput = false;
    mConverter->mode = 2;  // the card's RGB buffer is blue first: red and blue exchanged
    return true;
}

bool DeltacastController::OpenDisplayPortReceive(std::string& text)
{
    int r = mSdk.OpenBoardHandle(mSelectedBoard->index, mBoard);
    if (r != Result_Ok)
    {
        mBoard = 0;
        text = Coded("ERROR : Cannot open FLEX-dp board handle. Result = ", r);
        return false;
    }
    uint32_t type = 0;
    mSdk.GetBoardProperty(mBoard, kBoardType, type);
    if (type != 13)
    {
        text = "ERROR : The selected board is not a FLEX-dp board";
        return false;
    }
    r = mSdk.OpenStreamHandle(mBoard, RxStreamType(mStreamChannel->index), kProcessingDv, mStream);
    if (r != Result_Ok)
    {
        mStream = 0;
        text = Coded("ERROR : Cannot configure RX stream primary mode. Result = ", r);
        return false;
    }
    int last = Result_Error;
    bool ready = false;
    for (int poll = 0; poll < waits.displayPortModePolls && !ready; ++poll)
    {
        uint32_t value = 0;
        last = mSdk.GetStreamProperty(mStream, kDvMode, value);
        ready = last == Result_Ok && value == kDvModeDisplayPort;
        if (!ready) Pause(waits.pollMs);
    }
    if (!ready)
    {
        text = Coded("ERROR : Cannot detect if incoming mode is DisplayPort. Result = ", last);
        return false;
    }
    if (!ReadDvPicture(true, text)) return false;
    mConverter->mode = 3;
    r = mSdk.StartStream(mStream);
    if (r != Result_Ok)
    {
        text = Coded("ERROR : Cannot start RX stream on FLEX-dp handle. Result = ", r);
        return false;
    }
    return true;
}

// ---- the running stream -----------------------------------------------------------------------

void DeltacastController::StreamLoop()
{
    const std::shared_ptr<ChannelInfo> channel = mStreamChannel;
    // How long a card frame waits for a picture being read back.
    const auto period = waits.sendReadMs > 0 ? std::chrono::microseconds(int64_t(waits.sendReadMs) * 1000)
                                             : std::chrono::microseconds(1'000'000 / std::max(mFrameRate, 1));
    while (mRunning.load())
    {
        if (!channel)
        {
            std::this_thread::yield();
            continue;
        }
        if (channel->receive) ReceivePass(*channel);
        else TransmitPass(period);
    }
}

void DeltacastController::ReceivePass(const ChannelInfo& channel)
{
    Handle slot = 0;
    int last = mSdk.LockSlotHandle(mStream, slot);
    bool fresh = false;
    if (last == Result_Ok)
    {
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        const int fetched = mSdk.GetSlotBuffer(slot, 0, buffer, size);
        last = fetched;
        vxdc::SlotTimecode timecode;
        bool haveTimecode = false;
        if (channel.type == ChannelType_3gSdi || channel.type == ChannelType_12gSdi)
        {
            timecode = vxdc::SlotTimecode{};
            const int extracted = mSdk.SlotExtractTimecode(slot, timecode);
            haveTimecode = extracted == Result_Ok;
            if (last == Result_Ok) last = extracted;
        }
        // The buffer is copied while the slot is still held, so the card cannot refill it
        // under the upload; the copy is made outside the lock (the main thread never waits on
        // it) and handed over by a swap, the timecode with it, whole. A slot whose picture
        // cannot be fetched still carries its frame's time: that is handed over on its own,
        // so the time given is never the frame's before while it reads as current.
        fresh = fetched == Result_Ok && buffer && size > 0;
        if (fresh) mLoopBuffer.assign(buffer, buffer + size);
        if (fresh || haveTimecode)
        {
            std::lock_guard lock(mMutex);
            if (fresh) mReceived.swap(mLoopBuffer);
            if (haveTimecode) mTimecode = timecode;
        }
        if (haveTimecode) mTimecodeValid = true;
        mSdk.UnlockSlotHandle(slot);
    }
    mTimedOut = last == Result_TimeOut;
    uint32_t count = 0, missed = 0;
    if (mSdk.GetStreamProperty(mStream, kStreamSlotsCount, count) == Result_Ok) mFramesCount = count;
    if (mSdk.GetStreamProperty(mStream, kStreamSlotsDropped, missed) == Result_Ok) mMissedFrames = missed;
    if (fresh)
    {
        {
            std::lock_guard lock(mMutex);
            mFrameReady = true;
        }
        mFrameCondition.notify_one();
        ++mFrameCounter;
    }
    else if (last != Result_TimeOut && last != Result_Ok)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));  // a failing card is not spun on
}

void DeltacastController::TransmitPass(std::chrono::microseconds period)
{
    Handle slot = 0;
    const int locked = mSdk.LockSlotHandle(mStream, slot);
    if (locked == Result_Ok)
    {
        // A picture given before this card frame began goes into it: the read-back thread's
        // copy of it is waited for here, on the card's loop, for a frame at most (a GPU that
        // never ends the conversion leaves this frame the picture before).
        {
            std::unique_lock lock(mReadMutex);
            mReadCondition.wait_for(lock, period, [this] { return mDelivered >= mQueuedSerial || mReaderStop; });
        }
        uint8_t* buffer = nullptr;
        uint32_t size = 0;
        if (mSdk.GetSlotBuffer(slot, 0, buffer, size) == Result_Ok && buffer)
        {
            // Under the lock, so the picture cannot be replaced while it is copied; never more
            // than either buffer holds.
            std::lock_guard lock(mMutex);
            if (mFrameReady && !mOutgoing.empty()) std::memcpy(buffer, mOutgoing.data(), std::min<size_t>(size, mOutgoing.size()));
        }
        mSdk.UnlockSlotHandle(slot);
    }
    uint32_t count = 0, missed = 0;
    if (mSdk.GetStreamProperty(mStream, kStreamSlotsCount, count) == Result_Ok) mFramesCount = count;
    if (mSdk.GetStreamProperty(mStream, kStreamSlotsDropped, missed) == Result_Ok) mMissedFrames = missed;
    if (locked != Result_Ok && locked != Result_TimeOut) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool DeltacastController::PickUpFrame(bool wait)
{
    const std::shared_ptr<ChannelInfo> channel = mStreamChannel ? mStreamChannel : SelectedChannel();
    if (channel && !channel->receive) return true;
    {
        std::unique_lock lock(mMutex);
        if (wait) mFrameCondition.wait_for(lock, std::chrono::milliseconds(100), [this] { return mFrameReady; });
        if (!mFrameReady) return true;
        mPicked.swap(mReceived);
        mFrameReady = false;
    }
    // The card's bytes go to the GPU as they are; the conversion is one draw there.
    if (mEncoding == Encoding_Rgb24) mConverter->UploadBgr(mPicked.data(), mPicked.size(), mWidth, mHeight);
    else mConverter->UploadUyvy(mPicked.data(), mPicked.size(), mWidth, mHeight);
    return true;
}

void DeltacastController::SendFrame(const NodeTextureRef& texture)
{
    if (!mRunning.load() || !texture || !mStreamChannel || mStreamChannel->receive) return;
    mSendPending = false;
    if (!mReader && !mReaderRefused && readBackThread) StartReader();
    // A framebuffer neither being read nor waiting to be: there is always one of the three.
    int target = 0;
    if (mReader)
    {
        std::lock_guard lock(mReadMutex);
        while (target == mReadingTarget || target == mQueued.target) ++target;
    }
    if (mPackedOutput) mConverter->PackForSdi(texture, mWidth, mHeight, target);
    else mConverter->PrepareRgbOutput(texture, mWidth, mHeight, target);
    const GlFboRef& drawn = mConverter->OutputFramebuffer();
    if (mReader && drawn)
    {
        // The fence follows the conversion; the flush sends both to the GPU, which draws while
        // the main thread goes on with the frame, and lets the other context wait for it.
        Readback next;
        next.target = target;
        next.texture = drawn->GetColourTexture();
        next.width = drawn->GetWidth();
        next.height = drawn->GetHeight();
        next.bytes = mConverter->CardBufferBytes();
        next.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        next.serial = ++mSendSerial;
        glFlush();
        void* replaced = nullptr;
        {
            std::lock_guard lock(mReadMutex);
            replaced = mQueued.fence;  // a picture the thread had not taken yet: never sent
            mQueued = next;
            mQueuedSerial = next.serial;
        }
        mReadCondition.notify_all();
        if (replaced) glDeleteSync(GLsync(replaced));
    }
    else
        glFlush();  // read back by FinishSend, late in the frame
    mSendPending = true;
}

void DeltacastController::FinishSend()
{
    if (!mSendPending) return;
    mSendPending = false;
    if (!mRunning.load() || !mStreamChannel || mStreamChannel->receive) return;
    // The read-back thread hands the picture over by itself, and the card's loop waits for it.
    if (mReader) return;
    // The framebuffer's bytes are the card's buffer: read back as they lie, nothing to convert.
    if (!mConverter->ReadCardBuffer(mSurface)) return;
    {
        std::lock_guard lock(mMutex);
        mOutgoing.swap(mSurface);
        mFrameReady = true;
    }
    mFrameCondition.notify_one();
}

void DeltacastController::StartReader()
{
    std::string why;
    mReaderContext = vxplatform::GlWorkerContext::ShareCurrent(why);
    if (mReaderContext)
    {
        {
            std::lock_guard lock(mReadMutex);
            mQueued = Readback{};
            mReadingTarget = -1;
            mDelivered = mQueuedSerial = mSendSerial = 0;
            mReaderStop = false;
        }
        // The thread says once whether its context is current; until then nothing is queued.
        std::promise<bool> current;
        std::future<bool> started = current.get_future();
        mReader = std::make_unique<std::thread>([this, current = std::move(current)]() mutable {
            const bool ok = mReaderContext->MakeCurrent();
            current.set_value(ok);
            if (ok) ReaderLoop();
        });
        if (started.get()) return;
        why = "the driver does not make a second context current on another thread";
        mReader->join();
        mReader.reset();
        mReaderContext.reset();
    }
    mReaderRefused = true;
    // Once for the controller: every later stream would be refused for the same reason.
    if (mRefusalLogged) return;
    mRefusalLogged = true;
    LogMessage("Devices", LogLevel_Warning, "The Deltacast output reads its pictures back on the main thread: %s",
               why.c_str());
}

void DeltacastController::StopReader()
{
    if (mReader)
    {
        {
            std::lock_guard lock(mReadMutex);
            mReaderStop = true;
        }
        mReadCondition.notify_all();
        mReader->join();
        mReader.reset();
        mReaderContext.reset();
    }
    if (mQueued.fence) glDeleteSync(GLsync(mQueued.fence));
    mQueued = Readback{};
    mReadingTarget = -1;
    mReaderRefused = false;
}

void DeltacastController::ReaderLoop()
{
    std::unique_lock lock(mReadMutex);
    for (;;)
    {
        mReadCondition.wait(lock, [this] { return mReaderStop || mQueued.fence; });
        if (mReaderStop) break;
        const Readback job = mQueued;
        mQueued = Readback{};
        mReadingTarget = job.target;
        lock.unlock();
        // Waits for the conversion alone: the main context's later work is none of this one's.
        const GLsync fence = GLsync(job.fence);
        GLenum waited = GL_TIMEOUT_EXPIRED;
        while (waited == GL_TIMEOUT_EXPIRED && !mReaderStop)
            waited = glClientWaitSync(fence, 0, 100'000'000);  // 100 ms at a time, to see a stop
        glDeleteSync(fence);
        const bool drawn = waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED;
        if (drawn)
        {
            mReadBuffer.resize(size_t(job.width) * size_t(job.height) * 4);
            // The texture's level as it lies, which is the card's buffer. On a driver that runs
            // all contexts' work in one queue (Mesa's llvmpipe) the read also waits for what the
            // main thread queued after the conversion, on this thread, not the main one.
            glBindTexture(GL_TEXTURE_2D, job.texture);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, mReadBuffer.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            // The byte framebuffer's last texel row may run past the card buffer's end.
            mReadBuffer.resize(std::min(job.bytes, mReadBuffer.size()));
            {
                std::lock_guard handOver(mMutex);
                mOutgoing.swap(mReadBuffer);
                mFrameReady = true;
            }
            mFrameCondition.notify_one();
        }
        lock.lock();
        mReadingTarget = -1;
        mDelivered = std::max(mDelivered, job.serial);
        mReadCondition.notify_all();
    }
    lock.unlock();
    mReaderContext->Release();
}

NodeTextureRef DeltacastController::CurrentTexture() const
{
    const std::shared_ptr<ChannelInfo> channel = mStreamChannel ? mStreamChannel : SelectedChannel();
    if (!mConverter || !mSelectedBoard || !channel) return nullptr;
    return channel->receive ? mConverter->OutputTexture() : mConverter->Texture();
}

int DeltacastController::TimecodeRate() const
{
    if (mSdiStandard >= 0)
        if (const int rate = TimecodeFramesPerSecond(uint32_t(mSdiStandard)); rate > 0) return rate;
    return mFrameRate;
}

vxdc::SlotTimecode DeltacastController::Timecode() const
{
    std::lock_guard lock(mMutex);
    return mTimecode;
}

bool DeltacastController::Close()
{
    mRunning = false;
    mSendPending = false;
    // Before the framebuffers it reads go.
    StopReader();
    mConverter->Reset();
    if (!mStream && !mLoop)
    {
        if (mBoard)
        {
            mSdk.CloseBoardHandle(mBoard);
            mBoard = 0;
        }
        return false;
    }
    if (mLoop)
    {
        if (mLoop->joinable()) mLoop->join();
        mLoop.reset();
    }
    mSdk.StopStream(mStream);
    // The stream handle is closed too, so the channel can be opened again.
    mSdk.CloseStreamHandle(mStream);
    mStream = 0;
    if (mStreamChannel && mStreamChannel->loopbackProperty) mSdk.SetBoardProperty(mBoard, mStreamChannel->loopbackProperty, 1);
    mSdk.CloseBoardHandle(mBoard);
    mBoard = 0;
    {
        std::lock_guard lock(mMutex);
        mFrameReady = false;
        // The time of a stream that ended is no reading of the next one.
        mTimecode = vxdc::SlotTimecode{};
    }
    mTimecodeValid = false;
    mTimedOut = false;
    return true;
}
void HeldTimecode::Refresh(const DeltacastController& controller)
{
    // Zeros until the stream gives its first timecode; then the last one it gave.
    const vxdc::SlotTimecode tc = controller.TimecodeValid() ? controller.Timecode() : vxdc::SlotTimecode{};
    hmsf[0] = tc.hours, hmsf[1] = tc.minutes, hmsf[2] = tc.seconds, hmsf[3] = tc.frames;
}

bool HeldTimecode::Read(bool running, const DeltacastController& controller, TimecodeReading& out) const
{
    if (!running) return false;
    // Until the open stream gives its first timecode (it may never: no signal, or a channel
    // without one) the held time is an earlier stream's, and reads as zeros.
    const bool own = controller.TimecodeValid();
    out.hours = own ? hmsf[0] : 0;
    out.minutes = own ? hmsf[1] : 0;
    out.seconds = own ? hmsf[2] : 0;
    out.frames = own ? hmsf[3] : 0;
    out.rateNumerator = controller.TimecodeRate();
    out.rateDenominator = 1;
    out.negative = false;
    return true;
}
}  // namespace deltacast
