// The numbers of the Deltacast library's board, channel and stream properties, stream types
// and processing modes that this system reads and sets. The library defines them; both the
// controller and the test library use these names so that they agree.
#pragma once

#include <cstdint>

namespace vxdc
{
// Board properties.
inline constexpr uint32_t kBoardFirmwareVersion = 0x01000000;
inline constexpr uint32_t kBoardType = 0x01000004;
inline constexpr uint32_t kBoardRevision = 0x01000005;
inline constexpr uint32_t kBoardRevision2 = 0x01000007;
inline constexpr uint32_t kBoardSerialLow = 0x01000008;
inline constexpr uint32_t kBoardSerialMid = 0x01000009;
inline constexpr uint32_t kBoardSerialHigh = 0x0100000A;
inline constexpr uint32_t kBoardRxCount = 0x0100000D;
inline constexpr uint32_t kBoardTxCount = 0x0100000E;
inline constexpr uint32_t kBoardByPassRelay = 0x0100000F;
inline constexpr uint32_t kBoardLowProfile = 0x0100002F;
inline constexpr uint32_t kBoardBidirectional = 0x0100003B;
inline constexpr uint32_t kBoardRevision3 = 0x0100003C;
inline constexpr uint32_t kBoardExtraVersion = 0x0100004A;
inline constexpr uint32_t kBoardFirmwareLoopback = 0x01000071;
inline constexpr uint32_t kBoardActiveLoopback = 0x01000072;
inline constexpr uint32_t kBoardTxClockSource = 0x02000004;
// The receive status of channel i (bit kRxStatusUnlocked set while it has no lock).
inline constexpr uint32_t RxStatusProperty(uint32_t channel) { return channel; }
inline constexpr uint32_t kRxStatusUnlocked = 0x2;

// The board property that gives the type of receive / transmit channel i.
inline constexpr uint32_t RxChannelTypeProperty(uint32_t i)
{
    return i < 4 ? 0x0100001B + i : i < 8 ? 0x0100002B + (i - 4) : i < 12 ? 0x01000059 + (i - 8) : 0x01000077;
}
inline constexpr uint32_t TxChannelTypeProperty(uint32_t i)
{
    return i < 4 ? 0x0100001F + i : i < 8 ? 0x01000037 + (i - 4) : i < 12 ? 0x01000061 + (i - 8) : 0x01000077;
}

// Board capabilities (which loopback the board has).
inline constexpr uint32_t kCapByPassRelay = 0x01000007;
inline constexpr uint32_t kCapActiveLoopback = 0x01000013;
inline constexpr uint32_t kCapFirmwareLoopback = 0x01000024;

// Channel properties.
inline constexpr uint32_t kChannelType = 0x01000001;
inline constexpr uint32_t kChannelAsiMode = 0x01000002;
inline constexpr uint32_t kChannelClockSystem = 0x02000001;

// Stream properties.
inline constexpr uint32_t kStreamBufferQueueDepth = 0x01000002;
inline constexpr uint32_t kStreamSlotsCount = 0x01000005;
inline constexpr uint32_t kStreamSlotsDropped = 0x01000006;
inline constexpr uint32_t kStreamTxSlotMode = 0x01000007;
inline constexpr uint32_t kStreamTxSlotDepth = 0x01000009;
inline constexpr uint32_t kStreamBufferPacking = 0x0100000A;
inline constexpr uint32_t kStreamFieldMerge = 0x0100000E;
inline constexpr uint32_t kSdiVideoStandard = 0x02000001;
inline constexpr uint32_t kSdiInterface = 0x02000005;
inline constexpr uint32_t kDvMode = 0x10000000;
inline constexpr uint32_t kDvActiveWidth = 0x10000001;
inline constexpr uint32_t kDvActiveHeight = 0x10000002;
inline constexpr uint32_t kDvInterlaced = 0x10000003;
inline constexpr uint32_t kDvRefreshRate = 0x10000004;
inline constexpr uint32_t kDvPixelClock = 0x10000005;
inline constexpr uint32_t kDvColorSpace = 0x10000015;
inline constexpr uint32_t kDvTxTiming = 0x10000018;

// Values.
inline constexpr uint32_t kPacking422Yuv8 = 0;
inline constexpr uint32_t kPackingRgb24 = 10;
inline constexpr uint32_t kDvModeDviD = 0;
inline constexpr uint32_t kDvModeHdmi = 2;
inline constexpr uint32_t kDvModeDisplayPort = 4;
inline constexpr uint32_t kSdiStandardUnknown = 55;
inline constexpr uint32_t kSdiInterfaceNone = 32;
inline constexpr uint32_t kProcessingSdiTx = 0x02000001;
inline constexpr uint32_t kProcessingSdiRx = 0x02000002;
inline constexpr uint32_t kProcessingDv = 0x10000002;

// Channel types.
enum ChannelType : uint32_t
{
    ChannelType_NotPresent = 0,
    ChannelType_HdSdi = 2,
    ChannelType_3gSdi = 3,
    ChannelType_Dvi = 4,
    ChannelType_Asi = 5,
    ChannelType_Hdmi = 6,
    ChannelType_DisplayPort = 7,
    ChannelType_12gSdi = 8,
    ChannelType_St2110 = 9,
    ChannelType_3gSdiAsi = 10,
    ChannelType_12gSdiAsi = 11,
};

// Stream types by channel index.
inline constexpr uint32_t kRxStreamTypes[] = {0, 1, 9, 10, 20, 21, 22, 23, 44, 45, 46, 47};
inline constexpr uint32_t kTxStreamTypes[] = {2, 3, 11, 12, 33, 34, 35, 36, 48, 49, 50, 51};
inline constexpr uint32_t RxStreamType(uint32_t channel) { return channel < 12 ? kRxStreamTypes[channel] : 0; }
inline constexpr uint32_t HdmiTxStreamType(uint32_t channel) { return channel < 12 ? kTxStreamTypes[channel] : 2; }
inline constexpr uint32_t SdiTxStreamType(uint32_t channel) { return channel == 1 ? 3 : channel == 2 ? 11 : 2; }
}  // namespace vxdc
