// Device type ids and what every device type is known by: its class, source family (which
// discovered sources its Enable looks through) and the palette index of its box header.
#pragma once

#include <cstdint>
#include <string>

enum DeviceTypeId : int32_t
{
    DeviceType_NdiReceiver = 10000,
    DeviceType_NdiSender = 10001,
    DeviceType_SpoutReceiver = 10002,
    DeviceType_SpoutSender = 10003,
    DeviceType_AudioSender = 10004,
    DeviceType_AudioReceiver = 10005,
    DeviceType_TcpReceiver = 10006,
    DeviceType_TcpSender = 10007,
    DeviceType_UdpReceiver = 10008,
    DeviceType_UdpSender = 10009,
    DeviceType_OscReceiver = 10010,
    DeviceType_OscSender = 10011,
    DeviceType_TuioReceiver = 10012,
    DeviceType_PsnReceiver = 10013,
    DeviceType_TextureShareReceiver = 10014,
    DeviceType_RttrpReceiver = 10015,
    DeviceType_StypeReceiver = 10016,
    DeviceType_FreeDReceiver = 10017,
    DeviceType_MoSysReceiver = 10018,
    DeviceType_OptiTrackReceiver = 10019,
    DeviceType_MidiReceiver = 10020,
    DeviceType_MachineEntry = 10021,  // the cluster's machine entries; no device node
    DeviceType_DeltacastReceiver = 10022,
    DeviceType_ViveTracker = 10023,
    DeviceType_OkulCamera = 10024,
    DeviceType_NcamReceiver = 10025,
    DeviceType_StagePrecisionReceiver = 10026,
    DeviceType_BlackmagicReceiver = 10027,
    DeviceType_PsnSender = 10028,
    DeviceType_UeDataSender = 10029,
    DeviceType_UeDataReceiver = 10030,
    DeviceType_MidiSender = 10031,
    DeviceType_DeltacastSender = 10032,
    DeviceType_AntilatencyReceiver = 10033,
    DeviceType_ZedReceiver = 10034,
    DeviceType_RealSenseReceiver = 10035,
    DeviceType_DepthAiReceiver = 10036,
    DeviceType_PrimeCameraReceiver = 10037,
    DeviceType_SickVisionaryReceiver = 10038,
    DeviceType_DirectShowCapture = 10039,
};

inline constexpr int32_t kFirstDeviceTypeId = 10000;
inline constexpr int32_t kLastDeviceTypeId = 10039;

// The source family a type's Enable uses when it has none of its own.
inline constexpr int kNoSourceFamily = 0;
// A type that never calls Enable (its devices open on their own terms).
inline constexpr int kNoEnableFamily = -1;

struct DeviceTypeInfo
{
    int32_t typeId = 0;
    const char* className = "";
    const char* catalogueName = "";  // the name of the type's row in the node catalogue
    const char* description = "";
    int family = kNoSourceFamily;
    int palette = 32;
};

// The row of a device type id; null for an id outside 10000-10039.
const DeviceTypeInfo* FindDeviceTypeInfo(int32_t typeId);
bool IsDeviceTypeId(int32_t typeId);
// The catalogue name with every word capitalised ("OSC receiver" shows as "OSC Receiver").
std::string DeviceDisplayName(int32_t typeId);
