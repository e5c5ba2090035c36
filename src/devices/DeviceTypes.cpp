#include "devices/DeviceTypes.h"

#include "graph/catalogue/NodeCatalogue.h"

#include <iterator>

namespace
{
const DeviceTypeInfo kDeviceTypes[] = {
    {10000, "NDIReceiverDeviceNode", "NDI receiver", "Receives an NDI stream", 0, 48},
    {10001, "NDISenderDeviceNode", "NDI sender", "Sends an NDI stream", 0, 48},
    {10002, "SpoutReceiverDeviceNode", "Spout receiver", "Receives a Spout stream", 2, 48},
    {10003, "SpoutSenderDeviceNode", "Spout sender", "Sends a Spout stream", 0, 48},
    {10004, "AudioSenderDeviceNode", "Audio output", "Audio output device", 5, 58},
    {10005, "AudioReceiverDeviceNode", "Audio input", "Audio input device", 6, 58},
    {10006, "TCPReceiverDeviceNode", "TCP receiver", "Receives data from the network using a TCP connection", 1, 45},
    {10007, "TCPSenderDeviceNode", "TCP sender", "Sends data over the network using a TCP connection", 1, 45},
    {10008, "UDPReceiverDeviceNode", "UDP receiver", "Receives data from the network using an UDP connection", 1, 45},
    {10009, "UDPSenderDeviceNode", "UDP sender", "Sends data over the network using an UDP connection", 1, 45},
    {10010, "OSCReceiverDeviceNode", "OSC receiver", "Receives OSC data from the network", 1, 45},
    {10011, "OSCSenderDeviceNode", "OSC sender", "Sends OSC data over the network.", 1, 45},
    {10012, "TUIOReceiverDeviceNode", "TUIO receiver", "Receives TUIO data from the network", 1, 45},
    {10013, "PSNReceiverDeviceNode", "PSN receiver", "Receives PSN data from the network", 1, 43},
    {10014, "TextureShareReceiverDeviceNode", "Texture share", "Reads Unreal Engine's shared texture", 0, 48},
    {10015, "RTTrPReceiverDeviceNode", "BlackTrax receiver", "Receives BlackTrax data from the network", 1, 43},
    {10016, "StypeReceiverDeviceNode", "Stype receiver", "Receives Stype data from the network", 1, 59},
    {10017, "FreeDReceiverDeviceNode", "FreeD receiver", "Receives FreeD data from the network", 1, 59},
    {10018, "MoSysReceiverDeviceNode", "MoSys receiver", "Receives MoSys data from the network", 1, 59},
    {10019, "OptiTrackReceiverDeviceNode", "OptiTrack data receiver", "Receives OptiTrack data from the network", 1, 59},
    {10020, "MIDIReceiverDeviceNode", "MIDI receiver", "Receives MIDI data", 3, 58},
    {10021, "VorexaDeviceNode", "Vorexa", "Vorexa node", kNoEnableFamily, 32},
    {10022, "DeltacastDeviceNode", "Deltacast receiver", "Reads frame data from Delcast capture card", kNoEnableFamily, 48},
    {10023, "ViveTrackerDeviceNode", "Vive device", "Reads controllers location and orientation", 0, 43},
    {10024, "OkulCameraDeviceNode", "Okul camera", "Reads incoming camera stream", kNoEnableFamily, 56},
    {10025, "NcamReceiverDeviceNode", "Ncam receiver", "Receives NCam data from the network", 1, 59},
    {10026, "StagePrecisionReceiverDeviceNode", "SPNet receiver", "Receives Stage Precision data from the network", 1, 59},
    {10027, "BlackmagicReceiverDeviceNode", "Blackmagic receiver", "Reads/sends data from/to Blackmagic capture card", 8, 48},
    {10028, "PSNSenderDeviceNode", "PSN sender", "Sends PSN data over the network", 1, 43},
    {10029, "UEDataSenderNode", "UE data sender", "Sends data to ue", 0, 45},
    {10030, "UEDataReceiverNode", "UE data receiver", "Receives data from ue", 0, 45},
    {10031, "MIDISenderDeviceNode", "MIDI sender", "Sends midi data", 4, 58},
    {10032, "DeltacastSenderDeviceNode", "Deltacast sender", "Sends frame data to Delcast capture card", kNoEnableFamily, 48},
    {10033, "AntilatencyReceiverDeviceNode", "Antilatency receiver", "Receives Antilatency data from the network", 0, 43},
    {10034, "ZEDReceiverDeviceNode", "ZED receiver", "Receives ZED data from the device", 9, 56},
    {10035, "RealSenseReceiverDeviceNode", "RealSense receiver", "Receives RealSense data from the device", 10, 56},
    {10036, "DepthAICameraReceiverDeviceNode", "OAK receiver", "Receives OAK data from the device", 11, 56},
    {10037, "PrimeCameraReceiverDeviceNode", "OptiTrack camera receiver", "Receives OptiTrack prime data from the device", 12, 59},
    {10038, "SickVisionaryCameraReceiverDeviceNode", "SICK Visionary camera receiver",
     "Receives SICK Visionary camera data from the device", 13, 56},
    {10039, "DSCaptureDeviceNode", "DirectShow capture", "Captures device content using DirectShow", 14, 48},
};
static_assert(std::size(kDeviceTypes) == kLastDeviceTypeId - kFirstDeviceTypeId + 1);
} // namespace

const DeviceTypeInfo* FindDeviceTypeInfo(int32_t typeId)
{
    if (!IsDeviceTypeId(typeId)) return nullptr;
    return &kDeviceTypes[typeId - kFirstDeviceTypeId];
}

bool IsDeviceTypeId(int32_t typeId) { return typeId >= kFirstDeviceTypeId && typeId <= kLastDeviceTypeId; }

std::string DeviceDisplayName(int32_t typeId)
{
    const DeviceTypeInfo* info = FindDeviceTypeInfo(typeId);
    return info ? CapitaliseNodeTypeName(info->catalogueName) : std::string();
}
