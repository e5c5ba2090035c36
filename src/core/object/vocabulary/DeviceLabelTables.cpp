// Contents of the device, network and cluster label tables, laid out like the tables they come from.
#include "core/object/vocabulary/DeviceLabelTables.h"

#include "core/util/LogMessage.h"

#include <cstring>
#include <utility>

const LabelTable<4> NodeRoleLabels = {{
    {0, "Primary"},
    {1, "Secondary"},
    {2, "Backup"},
    {3, "Editor"},
}};

const LabelTable<2> AutoWorkModeLabels = {{
    {0, "Automatic"},
    {1, "Manual"},
}};

const LabelTable<34> PJLinkCommandLabels = {{
    {0, "PowerOn"},
    {1, "PowerOff"},
    {2, "VideoMuteOn"},
    {3, "VideoMuteOff"},
    {4, "AudioMuteOn"},
    {5, "AudioMuteOff"},
    {6, "VideoAndAudioMuteOn"},
    {7, "VideoAndAudioMuteOff"},
    {8, "SpeakerVolumeUp"},
    {9, "SpeakerVolumeDown"},
    {10, "MicrophoneVolumeUp"},
    {11, "MicrophoneVolumeDown"},
    {12, "FreezeOn"},
    {13, "FreezeOff"},
    {14, "GetPowerStatus"},
    {15, "GetMuteStatus"},
    {16, "GetErrorStatus"},
    {17, "GetLampStatus"},
    {18, "GetProjectorName"},
    {19, "GetManufacturerName"},
    {20, "GetProductName"},
    {21, "GetOtherInfo"},
    {22, "GetClass"},
    {23, "GetSerialNumber"},
    {24, "GetSoftwareVersion"},
    {25, "GetInputTerminalName"},
    {26, "GetResolution"},
    {27, "GetRecommendedResolution"},
    {28, "GetFilterUsageTime"},
    {29, "GetLampReplacementModelNumber"},
    {30, "GetFilterReplacementModelNumber"},
    {31, "GetFreezeStatus"},
    {32, "GetInput"},
    {33, "GetInputList"},
}};

const LabelTable<40> DeviceTypeName = {{
    {10000, "NDIReceiver"},
    {10001, "NDISender"},
    {10002, "SpoutReceiver"},
    {10003, "SpoutSender"},
    {10004, "AudioSender"},
    {10005, "AudioReceiver"},
    {10006, "TCPReceiver"},
    {10007, "TCPSender"},
    {10008, "UDPReceiver"},
    {10009, "UDPSender"},
    {10010, "OSCReceiver"},
    {10011, "OSCSender"},
    {10012, "TUIOReceiver"},
    {10013, "PSNReceiver"},
    {10014, "TextureShareReceiver"},
    {10015, "RTTrPReceiver/BlackTrax"},
    {10016, "StypeReceiver"},
    {10017, "FreeDReceiver"},
    {10018, "MoSysReceiver"},
    {10019, "OptiTrackReceiver"},
    {10020, "MIDIReceiver"},
    {10021, "VorexaDevice"},
    {10022, "DeltacastReceiver"},
    {10023, "Vive"},
    {10024, "OkulCamera"},
    {10025, "NcamReceiver"},
    {10026, "StagePrecisionReceiver"},
    {10027, "Blackmagic"},
    {10028, "PSNSender"},
    {10029, "UEDataSender"},
    {10030, "UEDataReceiver"},
    {10031, "MIDISender"},
    {10032, "DeltacastSender"},
    {10033, "AntilatencyReceiver"},
    {10034, "ZEDReceiver"},
    {10035, "RealSenseReceiver"},
    {10036, "OAKReceiver"},
    {10037, "PrimeCameraReceiver"},
    {10038, "SickVisionaryCameraReceiver"},
    {10039, "DirectShowCaptureReceiver"},
}};

const LabelTable<3> UERenderSyncPolicyLabels = {{
    {0, "Ethernet"},
    {1, "NVIDIA"},
    {2, "None"},
}};

const LabelTable<5> ULinkEngineLabels = {{
    {0, "Vorexa to Notch"},
    {1, "Vorexa to UE"},
    {2, "Vorexa to UE LiveLink"},
    {3, "Notch to Vorexa"},
    {4, "Vorexa to UE V2"},
}};

const std::array<DMXPixelCalcMethodInfo, 4> DMXPixelCalcMethodTable = {{
    {"Calculate the luminance or perceived brightness of the RGB channels",
     "Luminance", 0},
    {"Calculate the average of the red (R), green (G), and blue (B) channels",
     "Average", 1},
    {"Take the maximum value among the red (R), green (G), and blue (B) channels",
     "Maximum", 2},
    {"Take the minimum value among the red (R), green (G), and blue (B) channels",
     "Minimum", 3},
}};

const LabelTable<12> NoteNameLabels = {{
    {0, "C"},
    {1, "C#"},
    {2, "D"},
    {3, "D#"},
    {4, "E"},
    {5, "F"},
    {6, "F#"},
    {7, "G"},
    {8, "G#"},
    {9, "A"},
    {10, "A#"},
    {11, "B"},
}};

std::map<int32_t, const char*> DeltacastVideoStandardNames;

void BuildDeltacastVideoStandardNames()
{
    static constexpr std::pair<int32_t, const char*> standards[] = {
        {0, "VHD_VIDEOSTD_S274M_1080p_25Hz"},
        {1, "VHD_VIDEOSTD_S274M_1080p_30Hz"},
        {2, "VHD_VIDEOSTD_S274M_1080i_50Hz"},
        {3, "VHD_VIDEOSTD_S274M_1080i_60Hz"},
        {4, "VHD_VIDEOSTD_S296M_720p_50Hz"},
        {5, "VHD_VIDEOSTD_S296M_720p_60Hz"},
        {6, "VHD_VIDEOSTD_S259M_PAL"},
        {7, "VHD_VIDEOSTD_S259M_NTSC_487"},
        {8, "VHD_VIDEOSTD_S274M_1080p_24Hz"},
        {9, "VHD_VIDEOSTD_S274M_1080p_60Hz"},
        {10, "VHD_VIDEOSTD_S274M_1080p_50Hz"},
        {11, "VHD_VIDEOSTD_S274M_1080psf_24Hz"},
        {12, "VHD_VIDEOSTD_S274M_1080psf_25Hz"},
        {13, "VHD_VIDEOSTD_S274M_1080psf_30Hz"},
        {14, "VHD_VIDEOSTD_S296M_720p_24Hz"},
        {15, "VHD_VIDEOSTD_S296M_720p_25Hz"},
        {16, "VHD_VIDEOSTD_S296M_720p_30Hz"},
        {17, "VHD_VIDEOSTD_S2048M_2048p_24Hz"},
        {18, "VHD_VIDEOSTD_S2048M_2048p_25Hz"},
        {19, "VHD_VIDEOSTD_S2048M_2048p_30Hz"},
        {20, "VHD_VIDEOSTD_S2048M_2048psf_24Hz"},
        {21, "VHD_VIDEOSTD_S2048M_2048psf_25Hz"},
        {22, "VHD_VIDEOSTD_S2048M_2048psf_30Hz"},
        {23, "VHD_VIDEOSTD_S2048M_2048p_60Hz"},
        {24, "VHD_VIDEOSTD_S2048M_2048p_50Hz"},
        {25, "VHD_VIDEOSTD_S2048M_2048p_48Hz"},
        {26, "VHD_VIDEOSTD_3840x2160p_24Hz"},
        {27, "VHD_VIDEOSTD_3840x2160p_25Hz"},
        {28, "VHD_VIDEOSTD_3840x2160p_30Hz"},
        {29, "VHD_VIDEOSTD_3840x2160p_50Hz"},
        {30, "VHD_VIDEOSTD_3840x2160p_60Hz"},
        {31, "VHD_VIDEOSTD_4096x2160p_24Hz"},
        {32, "VHD_VIDEOSTD_4096x2160p_25Hz"},
        {33, "VHD_VIDEOSTD_4096x2160p_30Hz"},
        {34, "VHD_VIDEOSTD_4096x2160p_48Hz"},
        {35, "VHD_VIDEOSTD_4096x2160p_50Hz"},
        {36, "VHD_VIDEOSTD_4096x2160p_60Hz"},
        {37, "VHD_VIDEOSTD_S259M_NTSC_480"},
        {38, "VHD_VIDEOSTD_7680x4320p_24Hz"},
        {39, "VHD_VIDEOSTD_7680x4320p_25Hz"},
        {40, "VHD_VIDEOSTD_7680x4320p_30Hz"},
        {41, "VHD_VIDEOSTD_7680x4320p_50Hz"},
        {42, "VHD_VIDEOSTD_7680x4320p_60Hz"},
        {43, "VHD_VIDEOSTD_3840x2160psf_24Hz"},
        {44, "VHD_VIDEOSTD_3840x2160psf_25Hz"},
        {45, "VHD_VIDEOSTD_3840x2160psf_30Hz"},
        {46, "VHD_VIDEOSTD_4096x2160psf_24Hz"},
        {47, "VHD_VIDEOSTD_4096x2160psf_25Hz"},
        {48, "VHD_VIDEOSTD_4096x2160psf_30Hz"},
        {49, "VHD_VIDEOSTD_8192x4320p_24Hz"},
        {50, "VHD_VIDEOSTD_8192x4320p_25Hz"},
        {51, "VHD_VIDEOSTD_8192x4320p_30Hz"},
        {52, "VHD_VIDEOSTD_8192x4320p_48Hz"},
        {53, "VHD_VIDEOSTD_8192x4320p_50Hz"},
        {54, "VHD_VIDEOSTD_8192x4320p_60Hz"},
    };
    DeltacastVideoStandardNames.clear();
    for (const auto& [number, name] : standards)
        DeltacastVideoStandardNames[number] = name;
}

namespace
{
constexpr const char* kUnrealEngineVersionNames[] = {
    "Unreal Engine 4.27",
    "Unreal Engine 5.1",
    "Unreal Engine 5.2",
    "Unreal Engine 5.3",
    "Unreal Engine 5.4",
    "Unreal Engine 5.5",
};

std::function<void(const std::string&, const std::string&)>& EditorPathPreferenceWriter()
{
    static std::function<void(const std::string&, const std::string&)> writer;
    return writer;
}
} // namespace

std::vector<std::unique_ptr<UnrealEngineVersion>> UnrealEngineVersionList;

const char* UnrealEngineVersionName(int32_t version)
{
    if (version < 0 || version >= UnrealEngineVersionCount)
        return nullptr;
    return kUnrealEngineVersionNames[version];
}

void SetUnrealEditorPathPreferenceWriter(std::function<void(const std::string&, const std::string&)> writer)
{
    EditorPathPreferenceWriter() = std::move(writer);
}

UnrealEngineVersion::UnrealEngineVersion(int32_t version_) : version(version_)
{
    const char* versionName = UnrealEngineVersionName(version_);
    name = versionName ? versionName : "";
    pathRequester = std::make_shared<FileDialogRequester>();
    pathRequester->Connect([this](const FileDialogPaths& paths) { OnPathChosen(paths); });
}

bool UnrealEngineVersion::SetEditorPath(const std::string& utf8Path)
{
    if (utf8Path.size() >= EditorPathCapacity)
    {
        LogMessage("Unreal Engine", LogLevel_Error,
                   "%s path is too long (%zu bytes, at most %zu): not used.", name.c_str(),
                   utf8Path.size(), EditorPathCapacity - 1);
        return false;
    }
    editorPath.fill('\0');
    std::memcpy(editorPath.data(), utf8Path.data(), utf8Path.size());
    return true;
}

void UnrealEngineVersion::OnPathChosen(const std::vector<std::filesystem::path>& paths)
{
    if (paths.empty())
        return;
    // Paths are UTF-8 on this platform.
    const std::string utf8Path = paths.front().string();
    if (!SetEditorPath(utf8Path))
        return;
    if (auto& writer = EditorPathPreferenceWriter())
        writer(PreferenceName(), utf8Path);
}

void BuildUnrealEngineVersionList()
{
    UnrealEngineVersionList.clear();
    for (int32_t version = 0; version < UnrealEngineVersionCount; ++version)
        UnrealEngineVersionList.push_back(std::make_unique<UnrealEngineVersion>(version));
}
