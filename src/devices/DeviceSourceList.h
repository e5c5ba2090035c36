// The device sources this computer offers, per source family: network adapters, MIDI ports,
// audio devices, capture cards, cameras. The "Run on" selector lists them beside the lists
// other machines reported; devices look their chosen source up here. Main thread.
#pragma once

#include "platform/NetworkInterfaces.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

struct DeviceSource
{
    std::string Details;  // per family: a MAC, a port index, an audio device key ...
    std::string Name;     // as shown and as chosen
    std::string Addr;     // the machine that offers it; for adapters the adapter's own address
};

enum DeviceFamily : int
{
    DeviceFamily_None = 0,
    DeviceFamily_Network = 1,
    DeviceFamily_Spout = 2,
    DeviceFamily_MidiIn = 3,
    DeviceFamily_MidiOut = 4,
    DeviceFamily_AudioOut = 5,
    DeviceFamily_AudioIn = 6,
    DeviceFamily_Unused = 7,
    DeviceFamily_Blackmagic = 8,
    DeviceFamily_Zed = 9,
    DeviceFamily_RealSense = 10,
    DeviceFamily_Oak = 11,
    DeviceFamily_Prime = 12,
    DeviceFamily_SickVisionary = 13,
    DeviceFamily_DirectShow = 14,
    DeviceFamily_AllButNetwork = 15,
    DeviceFamily_All = 16,
};
inline constexpr int kDeviceFamilyCount = 14;

// The audio output and input families, whose run-on keys and source names carry the device key.
inline bool IsAudioFamily(int family) { return family == DeviceFamily_AudioOut || family == DeviceFamily_AudioIn; }

// A Spout sender running on this machine: its name and the size and DXGI format it shares.
struct SpoutSenderRecord
{
    std::string name;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
};
// The words of a DXGI format number in a Spout source's details ("DirectX 11: RGBA" ...).
const char* SpoutFormatText(uint32_t format);
// A Spout source's details: width, "x", height, "px (", the format's words, ")".
std::string SpoutSourceDetails(const SpoutSenderRecord& sender);

// What the device layers of other subsystems list; an empty slot finds nothing. MIDI ports by
// index; audio devices as (name, key) pairs, without the leading "None" entry.
struct DeviceSourceScanners
{
    std::function<std::vector<std::string>()> midiInputs;
    std::function<std::vector<std::string>()> midiOutputs;
    std::function<std::vector<std::pair<std::string, std::string>>()> audioOutputs;
    std::function<std::vector<std::pair<std::string, std::string>>()> audioInputs;
    // The Spout senders running on this machine whose shared texture could be read (family 2).
    std::function<std::vector<SpoutSenderRecord>()> spoutSenders;
    // The Prime and SICK Visionary scans run on threads of the cameras' own: start one for the
    // family (12 or 13) into the list, and tell whether one still runs.
    std::function<void(int family, std::vector<DeviceSource>& list)> startCameraScan;
    std::function<bool(int family)> cameraScanRunning;
    // The cameras attached to this machine of family 9 (ZED), 10 (RealSense), 11 (OAK) or 14
    // (capture devices), as sources: the name is what a device's run-on choice shows, the
    // details a capture device's unique id (its place in the capture layer's list) in decimal.
    std::function<std::vector<DeviceSource>(int family)> attachedCameras;
    // The capture cards of family 8 by display name, in the driver's order. False when the
    // driver cannot be reached, with the line to log at each later request (empty: none); the
    // family then stays off until the program restarts.
    std::function<bool(std::vector<std::string>& names, std::string& error)> blackmagicCards;
    // After a refresh on a machine that is not the Primary: the next discovery announcement
    // of the cluster carries the change ({"Data":{"Who": address}}).
    std::function<void(const std::string& who)> announceDevicesChanged;
};
DeviceSourceScanners& GetDeviceSourceScanners();

// The adapter sources of family 1 from the system's adapter list: every adapter that is up
// and not a loop-back, with its last IPv4 address (else its last IPv6 address) unless that is
// empty or "0.0.0.0"; then "localhost" (127.0.0.1) with the computer name as its Details.
std::vector<DeviceSource> NetworkAdapterSources(const std::vector<vxplatform::NetworkAdapterInfo>& adapters,
                                                const std::string& computerName);

class DeviceSourceList
{
public:
    // omitMask: bit n set ("-omit" n) keeps family n from ever being scanned.
    explicit DeviceSourceList(uint32_t omitMask = 0);

    // The list of family 1 to 14, else null.
    std::vector<DeviceSource>* GetFamilyList(int family);
    const std::vector<DeviceSource>* GetFamilyList(int family) const;

    // Why every family is refreshed: on the program's own account (start-up, a change of the
    // cluster's interface, a peer's DRT 15 or 16) or because someone asked (Preferences). A
    // refresh of its own leaves out the families whose scan goes onto the show network, the
    // SICK Visionary broadcast, while no device of the project uses them: nothing the program
    // does unasked sends such traffic. A single family is always scanned.
    enum class Reason
    {
        Automatic,
        Asked,
    };
    // Refreshes here and, in an active cluster, asks the other machines to do the same (DRT).
    void RequestRefresh(int family, Reason reason = Reason::Automatic);
    // Refreshes here: one family, 15 (all but the adapters) or 16 (all).
    void Refresh(int family, Reason reason = Reason::Automatic);
    // Whether a device of the project is of a type whose sources are of this family.
    static bool FamilyInUse(int family);
    // Runs one family's scanner unless the family is omitted.
    void RefreshFamily(int family);

    // The index of the source a WorkOn key names within a family, or -1. A key with '~' names
    // Name and Details (the text before and after its last '~'); else the Name alone.
    int FindSource(const std::string& key, int family) const;
    bool HasZedSource(const std::string& name) const;
    // Appends a source with empty Details to a family's list (the camera scanners use it).
    void AddSource(int family, const std::string& address, const std::string& name);

    bool IsOmitted(int family) const { return family >= 0 && family < 32 && (omitMask & (1u << family)); }
    // Whether a camera family's scan thread still runs (Prime, SICK Visionary).
    bool IsScanning(int family) const;

    uint32_t omitMask = 0;
    int blackmagicState = -1;  // -1 never tried, 0 the last scan worked, 2 the card layer failed
    std::string blackmagicError;  // what a scan in state 2 logs

    void ScanNetworkInterfaces();
    void ScanSpoutSenders();
    void ScanMidiInputs();
    void ScanMidiOutputs();
    void ScanAudioOutputs();
    void ScanAudioInputs();
    void ScanBlackmagicDevices();
    void ScanZedCameras();
    void ScanRealSenseCameras();
    void ScanOakCameras();
    // One attached-camera family through DeviceSourceScanners::attachedCameras.
    void ScanAttachedCameras(int family, const char* label);
    void ScanDirectShowDevices();

    // The adapter list the network scan reads (the system's by default; tests give their own).
    std::function<std::vector<vxplatform::NetworkAdapterInfo>()> adapterSource;

private:
    void ScanMidi(int family, const char* label, const std::function<std::vector<std::string>()>& ports);
    void ScanAudio(int family, const char* label, const char* category,
                   const std::function<std::vector<std::pair<std::string, std::string>>()>& devices);
    // Families whose layers do not exist on this platform: the scan finds nothing.
    void ScanNothing(int family, const char* label);

    std::array<std::vector<DeviceSource>, kDeviceFamilyCount> mLists;
};

// The local machine's data address ("127.0.0.1" before the machine list exists).
std::string LocalDataAddress();
// The computer name; "Root Node" when the system gives none.
std::string GetComputerNameText();

// A camera's source text "Name#Id" (a SICK camera's address, a Prime camera's serial) split at
// its last '#': a camera's name may hold a '#' of its own, the id after it never does. False,
// with both parts empty, for a text without any '#'.
bool SplitCameraSourceText(const std::string& text, std::string& name, std::string& id);
