#include "devices/DeviceTypes.h"

#include "catalogue/NodeCatalogue.h"
#include "catalogue/NodeCatalogueTable.h"

#include <iterator>
#include <vector>

namespace
{
// Type id, class, description, the source family its Enable uses, header palette. The type's
// name is the node catalogue's (its device rows), so the two tables cannot name a type twice.
struct DeviceTypeColumns
{
    int32_t typeId;
    const char* className;
    const char* description;
    int family;
    int palette;
};

const DeviceTypeColumns kDeviceTypes[] = {
    {10000, "NDIReceiverDeviceNode", "Receives an NDI stream", 0, 48},
    {10001, "NDISenderDeviceNode", "Sends an NDI stream", 0, 48},
    {10002, "SpoutReceiverDeviceNode", "Receives a Spout stream", 2, 48},
    {10003, "SpoutSenderDeviceNode", "Sends a Spout stream", 0, 48},
    {10004, "AudioSenderDeviceNode", "Audio output device", 5, 58},
    {10005, "AudioReceiverDeviceNode", "Audio input device", 6, 58},
    {10006, "TCPReceiverDeviceNode", "Receives data from the network using a TCP connection", 1, 45},
    {10007, "TCPSenderDeviceNode", "Sends data over the network using a TCP connection", 1, 45},
    {10008, "UDPReceiverDeviceNode", "Receives data from the network using an UDP connection", 1, 45},
    {10009, "UDPSenderDeviceNode", "Sends data over the network using an UDP connection", 1, 45},
    {10010, "OSCReceiverDeviceNode", "Receives OSC data from the network", 1, 45},
    {10011, "OSCSenderDeviceNode", "Sends OSC data over the network.", 1, 45},
    {10012, "TUIOReceiverDeviceNode", "Receives TUIO data from the network", 1, 45},
    {10013, "PSNReceiverDeviceNode", "Receives PSN data from the network", 1, 43},
    {10014, "TextureShareReceiverDeviceNode", "Reads Unreal Engine's shared texture", 0, 48},
    {10015, "RTTrPReceiverDeviceNode", "Receives BlackTrax data from the network", 1, 43},
    {10016, "StypeReceiverDeviceNode", "Receives Stype data from the network", 1, 59},
    {10017, "FreeDReceiverDeviceNode", "Receives FreeD data from the network", 1, 59},
    {10018, "MoSysReceiverDeviceNode", "Receives MoSys data from the network", 1, 59},
    {10019, "OptiTrackReceiverDeviceNode", "Receives OptiTrack data from the network", 1, 59},
    {10020, "MIDIReceiverDeviceNode", "Receives MIDI data", 3, 58},
    {10021, "VorexaDeviceNode", "Vorexa node", kNoEnableFamily, 32},
    {10022, "DeltacastDeviceNode", "Reads frame data from Delcast capture card", kNoEnableFamily, 48},
    {10023, "ViveTrackerDeviceNode", "Reads controllers location and orientation", 0, 43},
    {10024, "OkulCameraDeviceNode", "Reads incoming camera stream", kNoEnableFamily, 56},
    {10025, "NcamReceiverDeviceNode", "Receives NCam data from the network", 1, 59},
    {10026, "StagePrecisionReceiverDeviceNode", "Receives Stage Precision data from the network", 1, 59},
    {10027, "BlackmagicReceiverDeviceNode", "Reads/sends data from/to Blackmagic capture card", 8, 48},
    {10028, "PSNSenderDeviceNode", "Sends PSN data over the network", 1, 43},
    {10029, "UEDataSenderNode", "Sends data to ue", 0, 45},
    {10030, "UEDataReceiverNode", "Receives data from ue", 0, 45},
    {10031, "MIDISenderDeviceNode", "Sends midi data", 4, 58},
    {10032, "DeltacastSenderDeviceNode", "Sends frame data to Delcast capture card", kNoEnableFamily, 48},
    {10033, "AntilatencyReceiverDeviceNode", "Receives Antilatency data from the network", 0, 43},
    {10034, "ZEDReceiverDeviceNode", "Receives ZED data from the device", 9, 56},
    {10035, "RealSenseReceiverDeviceNode", "Receives RealSense data from the device", 10, 56},
    {10036, "DepthAICameraReceiverDeviceNode", "Receives OAK data from the device", 11, 56},
    {10037, "PrimeCameraReceiverDeviceNode", "Receives OptiTrack prime data from the device", 12, 59},
    {10038, "SickVisionaryCameraReceiverDeviceNode", "Receives SICK Visionary camera data from the device", 13, 56},
    {10039, "DSCaptureDeviceNode", "Captures device content using DirectShow", 14, 48},
};
static_assert(std::size(kDeviceTypes) == kLastDeviceTypeId - kFirstDeviceTypeId + 1);

// The rows in type id order, each with its name from the catalogue's row of the same id.
const std::vector<DeviceTypeInfo>& DeviceTypeTable()
{
    static const std::vector<DeviceTypeInfo> table = [] {
        std::vector<DeviceTypeInfo> out;
        out.reserve(std::size(kDeviceTypes));
        for (const DeviceTypeColumns& own : kDeviceTypes)
        {
            DeviceTypeInfo info{own.typeId, own.className, "", own.description, own.family, own.palette};
            for (const DeviceNodeRow& row : DeviceNodeRows())
                if (row.typeId == own.typeId) info.catalogueName = row.name;
            out.push_back(info);
        }
        return out;
    }();
    return table;
}
} // namespace

const DeviceTypeInfo* FindDeviceTypeInfo(int32_t typeId)
{
    if (!IsDeviceTypeId(typeId)) return nullptr;
    return &DeviceTypeTable()[static_cast<size_t>(typeId - kFirstDeviceTypeId)];
}

bool IsDeviceTypeId(int32_t typeId) { return typeId >= kFirstDeviceTypeId && typeId <= kLastDeviceTypeId; }

std::string DeviceDisplayName(int32_t typeId)
{
    const DeviceTypeInfo* info = FindDeviceTypeInfo(typeId);
    return info ? CapitaliseNodeTypeName(info->catalogueName) : std::string();
}
