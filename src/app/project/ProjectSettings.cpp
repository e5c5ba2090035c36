#include "app/project/ProjectSettings.h"
#include "core/util/FrameRateBounds.h"
#include "core/util/LogMessage.h"
#include "core/util/Timecode.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/Preferences.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <utility>
#include <rapidjson/document.h>

namespace
{
ProjectSettings* gSettings = nullptr;

VXObject* Owner()
{
    return GlobalObject();
}

// The render nodes' pixel epsilon as this machine stores it ("PixelBleedEpsion", millionths);
// 0 when it stores none. Read from the open store when a reader holds it open.
float StoredPixelEpsilon()
{
    PreferencesStore& store = GetPreferencesStore();
    const bool wasOpen = store.IsOpen();
    if (!wasOpen && !store.Open()) return 0.f;
    int32_t millionths = 0;
    store.ReadInt("PixelBleedEpsion", millionths, false);
    if (!wasOpen) store.Close();
    return static_cast<float>(millionths) / 1000000.0f;
}

// The snapshots choice as this machine stores it ("Incremental", the last one made in the
// settings window or read with a project); off when it stores none.
bool StoredSnapshotsChoice()
{
    PreferencesStore& store = GetPreferencesStore();
    const bool wasOpen = store.IsOpen();
    if (!wasOpen && !store.Open()) return false;
    bool on = false;
    store.ReadBool("Incremental", on, false);
    if (!wasOpen) store.Close();
    return on;
}

template <class T>
void Accept(VXProperty<T>& p, const T& value)
{
    p.current = value;
    p.Accept();
}

template <class T>
bool ReadMember(const JsonValue& json, const char* key, T& out)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v) return false;
    T value = out;
    if (!ReadValueForm(*v, value)) return false;
    out = value;
    return true;
}

template <class T>
void AcceptMember(const JsonValue& json, const char* key, VXProperty<T>& p)
{
    T value = p.current;
    if (ReadMember(json, key, value)) Accept(p, value);
}

// A count from the file held to the range the settings window offers for it.
void AcceptMemberWithin(const JsonValue& json, const char* key, VXProperty<int32_t>& p, int32_t lowest,
                        int32_t highest)
{
    int32_t value = p.current;
    if (ReadMember(json, key, value)) Accept(p, std::clamp(value, lowest, highest));
}

bool ReadFloats(const JsonValue& json, const char* key, float* out, size_t n)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (!v || !v->IsArray() || v->Size() < n) return false;
    // Every number must be one a float holds: a camera at infinity shows nothing, and the
    // writer would save it back as 1.
    const double largest = std::numeric_limits<float>::max();
    for (rapidjson::SizeType i = 0; i < n; ++i)
        if (!(*v)[i].IsNumber() || !(std::fabs((*v)[i].GetDouble()) <= largest)) return false;
    for (rapidjson::SizeType i = 0; i < n; ++i) out[i] = static_cast<float>((*v)[i].GetDouble());
    return true;
}
}

#define VX_SETTING(name, id, value) name(Owner(), id, value, RecordPropertyChange)

ProjectSettings::ProjectSettings()
    : VX_SETTING(frameRateNum, 16, 60), VX_SETTING(frameRateDen, 17, 1),
      VX_SETTING(usingCustomFrameRate, 18, false), VX_SETTING(vsyncMode, 19, 0),
      VX_SETTING(enableFrameRate, 20, false), VX_SETTING(previewDownsampling, 37, 1),
      VX_SETTING(notchDownsampling, 38, true), VX_SETTING(unrealEngine, 220, 5),
      VX_SETTING(restartTransfer, 221, false), VX_SETTING(transferPending, 222, false),
      VX_SETTING(realtimeEditRate, 223, 2), VX_SETTING(defaultCrossFade, 224, 0.f),
      VX_SETTING(defaultSectionFade, 12, 0.f), VX_SETTING(snapshots, 225, false),
      VX_SETTING(webUI, 226, false), VX_SETTING(remoteRepository, 227, false),
      VX_SETTING(remoteRepositoryPath, 228, std::string()), VX_SETTING(transferAllAssets, 21, true),
      VX_SETTING(getDataAutomatically, 22, true), VX_SETTING(loadLatestVersion, 23, true),
      VX_SETTING(enableFileWatcher, 24, true), VX_SETTING(syncGrace, 26, 3),
      VX_SETTING(syncBackupSwitch, 231, 2), VX_SETTING(pixelEpsilon, 229, 0.f),
      VX_SETTING(heartbeatInterval, 230, 2)
{
    if (VXObject* owner = Owner())
    {
        VXCallbackPropertyBase* order[] = {
            &frameRateNum,      &frameRateDen,      &usingCustomFrameRate, &vsyncMode,
            &enableFrameRate,   &previewDownsampling, &notchDownsampling,  &unrealEngine,
            &restartTransfer,   &transferPending,   &realtimeEditRate,     &defaultCrossFade,
            &defaultSectionFade, &snapshots,        &webUI,                &remoteRepository,
            &remoteRepositoryPath, &transferAllAssets, &getDataAutomatically, &loadLatestVersion,
            &enableFileWatcher, &syncGrace,         &syncBackupSwitch,     &pixelEpsilon,
            &heartbeatInterval,
        };
        for (VXCallbackPropertyBase* p : order) owner->AddProperty(p);
    }
    ResetToDefaults();
}

#undef VX_SETTING

ProjectSettings::~ProjectSettings()
{
    // The global object may outlive the record: take our properties off its list.
    if (VXObject* owner = Owner())
    {
        auto& list = owner->Properties;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [this](VXCallbackPropertyBase* p) {
                                      auto* bytes = reinterpret_cast<const char*>(p);
                                      auto* self = reinterpret_cast<const char*>(this);
                                      return bytes >= self && bytes < self + sizeof(*this);
                                  }),
                   list.end());
    }
    if (gSettings == this) gSettings = nullptr;
}

void ProjectSettings::ResetToDefaults()
{
    frameRateNum.SetSilently(60);
    SetProjectTimecodeRate(60.0f);
    frameRateDen.SetSilently(1);
    usingCustomFrameRate.SetSilently(false);
    vsyncMode.SetSilently(0);
    enableFrameRate.SetSilently(false);
    previewDownsampling.SetSilently(1);
    notchDownsampling.SetSilently(true);
    unrealEngine.SetSilently(5);
    restartTransfer.SetSilently(false);
    transferPending.SetSilently(false);
    realtimeEditRate.SetSilently(2);
    defaultCrossFade.SetSilently(0.f);
    defaultSectionFade.SetSilently(0.f);
    // A cleared project starts with the stored choice, as the start-up's project does: File >
    // New then takes the snapshots the user asked for.
    snapshots.SetSilently(StoredSnapshotsChoice());
    webUI.SetSilently(false);
    remoteRepository.SetSilently(false);
    remoteRepositoryPath.SetSilently(std::string());
    transferAllAssets.SetSilently(true);
    getDataAutomatically.SetSilently(true);
    loadLatestVersion.SetSilently(true);
    enableFileWatcher.SetSilently(true);
    syncGrace.SetSilently(3);
    syncBackupSwitch.SetSilently(2);
    // The device update rate is the project's too, kept beside the record: a new project, or
    // one whose file has none, updates its devices every frame, not as the last project did.
    DeviceUpdateRate() = 0;
    // The pixel epsilon is the machine's, like the heartbeat below: no project file holds it, so
    // a reset to 0 would drop the stored value for the rest of the run at every open.
    pixelEpsilon.SetSilently(StoredPixelEpsilon());
    // The heartbeat choice is the user's, kept in the preferences and not in the project: a
    // reset keeps it, so that the settings window goes on showing what is stored.
    requestedWorkspace = -1;
}

void ProjectSettings::WriteJson(JsonWriter& w)
{
    w.Key("ProjectSettings");
    WriteSection(w);
}

void ProjectSettings::WriteSection(JsonWriter& w)
{
    if (hooks.getCamera) hooks.getCamera(cameraPos, cameraRot);
    w.StartObject();
    w.Key("Camera.pos");
    w.StartArray();
    for (float f : cameraPos) w.Float(f);
    w.EndArray();
    w.Key("Camera.rot");
    w.StartArray();
    for (float f : cameraRot) w.Float(f);
    w.EndArray();
    w.Key("Fbo.DSPower");
    w.Int(previewDownsampling.current);
    w.Key("Notch.DS");
    w.Bool(notchDownsampling.current);
    w.Key("UEEngine");
    w.Int(unrealEngine.current);
    w.Key("RestartTransfer");
    w.Bool(restartTransfer.current);
    w.Key("ApplicationFramerate");
    w.StartArray();
    w.Int(frameRateNum.current);
    w.Int(frameRateDen.current);
    w.EndArray();
    w.Key("DeviceUpdateRate");
    w.Int(DeviceUpdateRate());
    w.Key("VSyncMode");
    w.Int(vsyncMode.current);
    w.Key("EnableFramerate");
    w.Bool(enableFrameRate.current);
    // Float writes an infinite value as 1.
    w.Key("Default.CrossFade");
    w.Float(defaultCrossFade.current);
    w.Key("Default.CrossSectionFade");
    w.Float(defaultSectionFade.current);
    w.Key("Snapshots");
    w.Bool(snapshots.current);
    w.Key("WebUI");
    w.Bool(webUI.current);
    w.Key("AssetsRemoteRepository");
    w.Bool(remoteRepository.current);
    w.Member("RemoteRepositoryPath", remoteRepositoryPath.current);
    w.Key("AlwaysTransferAllAsssets");
    w.Bool(transferAllAssets.current);
    w.Key("GetDataAutomatically");
    w.Bool(getDataAutomatically.current);
    w.Key("AutomaticallyLoadTheLatestVersion");
    w.Bool(loadLatestVersion.current);
    w.Key("EnableFileWatcher");
    w.Bool(enableFileWatcher.current);
    w.Key("SyncGrace");
    w.Int(syncGrace.current);
    w.Key("SyncBackupSwitch");
    w.Int(syncBackupSwitch.current);
    w.Key("RTE.frames");
    w.Int(realtimeEditRate.current);
    int workspace = hooks.listedWorkspaceIndex ? hooks.listedWorkspaceIndex() : requestedWorkspace;
    if (workspace >= 0)
    {
        w.Key("Workspace");
        w.Int(workspace);
    }
    w.EndObject();
}

void ProjectSettings::ReadJson(const JsonValue& s)
{
    // 1. Camera: the default view first, then what the file holds.
    std::array<float, 3> pos{};
    std::array<float, 4> rot{};
    bool hasPos = ReadFloats(s, "Camera.pos", pos.data(), 3);
    bool hasRot = ReadFloats(s, "Camera.rot", rot.data(), 4);
    if (hasPos) cameraPos = pos;
    if (hasRot) cameraRot = rot;
    if (hooks.setCamera) hooks.setCamera(hasPos ? &pos : nullptr, hasRot ? &rot : nullptr);

    bool playOnOpen = false;
    if (ReadMember(s, "OnOpen.SequencePlay", playOnOpen) && hooks.setPlayOnOpen) hooks.setPlayOnOpen(playOnOpen);
    float masterVolume = 1.f;
    if (ReadMember(s, "MasterVol", masterVolume) && hooks.acceptMasterVolume) hooks.acceptMasterVolume(masterVolume);

    // The downsampling power, held to the five the settings window offers (none to 1:16): the
    // stage objects, the video outputs and the Notch blocks would otherwise each cut a larger
    // one off at a bound of their own.
    AcceptMemberWithin(s, "Fbo.DSPower", previewDownsampling, 0, 4);
    AcceptMember(s, "Notch.DS", notchDownsampling);
    // The frames a live edit waits before it goes to the other machines: held to the five
    // codes the settings window offers, as a larger count from a file would keep every drag
    // from reaching them. Taken as the value an edit starts from, so that undoing a later
    // choice gives back the file's delay.
    int32_t editRate = realtimeEditRate.current;
    if (ReadMember(s, "RTE.frames", editRate)) realtimeEditRate.SetSilently(std::clamp(editRate, 0, 4));

    int workspace = -1;
    if (ReadMember(s, "Workspace", workspace))
    {
        requestedWorkspace = workspace;
        if (hooks.setRequestedWorkspace) hooks.setRequestedWorkspace(workspace);
    }

    int num = 60, den = 1;
    const JsonValue* rate = FindJsonMember("ApplicationFramerate", s);
    if (rate && rate->IsArray() && rate->Size() >= 2 && (*rate)[0].IsInt() && (*rate)[1].IsInt())
    {
        num = (*rate)[0].GetInt();
        den = (*rate)[1].GetInt();
    }
    // Held to what the settings window can set: each part at least 1, and the rate within
    // 1/32767 and 32767/1. A damaged file's rate beyond them would count every timeline's
    // timecode at it, and a zero or negative part gives no rate at all. A part above 32767 whose
    // rate is within them stays as stored: 60000/1001 is 59.94 frames a second exactly.
    const int storedNum = num, storedDen = den;
    if (HoldFrameRate(num, den))
        LogMessage("Project", LogLevel_Warning, "The frame rate %d/%d is outside 1/32767..32767/1: it is %d/%d.",
                   storedNum, storedDen, num, den);
    frameRateNum.SetSilently(num);
    frameRateDen.SetSilently(den);
    // Timecode (timelines, their groups and the time displays) counts frames at this rate.
    SetProjectTimecodeRate(static_cast<float>(num) / static_cast<float>(den));

    AcceptMember(s, "UsingCustomFramerate", usingCustomFrameRate);
    (void)FindJsonMember("TimecodeFramerate", s);  // looked up by older versions, never used
    AcceptMember(s, "RestartTransfer", restartTransfer);
    transferPending.SetSilently(false);
    ReadMember(s, "DeviceUpdateRate", DeviceUpdateRate());

    int mode = 0;
    bool legacyVSync = false;
    if (ReadMember(s, "VSync", legacyVSync))
        mode = legacyVSync ? 0 : 2;
    else
        ReadMember(s, "VSyncMode", mode);
    vsyncMode.SetSilently(mode);

    AcceptMember(s, "EnableFramerate", enableFrameRate);
    if (VXObject* owner = Owner())
    {
        owner->OnPropertyChanged(19);
        owner->OnPropertyChanged(20);
    }

    // Times from 0 up, as the settings window offers them: every new layer and section takes
    // the default, and a negative time there is one the layer's own record refuses at each open.
    for (auto [key, fade] : {std::pair{"Default.CrossFade", &defaultCrossFade},
                             std::pair{"Default.CrossSectionFade", &defaultSectionFade}})
    {
        float time = fade->current;
        if (ReadMember(s, key, time)) Accept(*fade, time > 0.0f ? time : 0.0f);
    }
    // One of the six supported engine versions, as the settings window lists them.
    AcceptMemberWithin(s, "UEEngine", unrealEngine, 0, 5);
    AcceptMember(s, "Snapshots", snapshots);
    AcceptMember(s, "WebUI", webUI);

    showRepositorySettings = false;
    bool legacyRepository = false;
    if (ReadMember(s, "UseRemoteRepository", legacyRepository))
    {
        Accept(remoteRepository, legacyRepository);
        if (legacyRepository) showRepositorySettings = true;
    }
    else
        AcceptMember(s, "AssetsRemoteRepository", remoteRepository);
    AcceptMember(s, "RemoteRepositoryPath", remoteRepositoryPath);

    double epsilon = 0.0;
    if (ReadJsonDouble("RenderNodePixelEpsion", s, epsilon))
    {
        // A value from the file beyond what a float or the preference holds is held at the
        // largest of each, never converted out of range (a negative preference, an infinite
        // tolerance).
        const double largest = std::numeric_limits<float>::max();
        pixelEpsilon.SetSilently(static_cast<float>(std::clamp(epsilon, -largest, largest)));
        // Rounded at the ninth digit first, so that 0.0025 gives 2500 and not 2499.
        const double scaled = std::fabs(std::round(epsilon * 1e9) / 1000.0);
        const double top = std::numeric_limits<int32_t>::max();
        SetPreferenceInt("PixelBleedEpsion", scaled >= top ? std::numeric_limits<int32_t>::max()
                                                           : static_cast<int32_t>(scaled));
    }

    AcceptMember(s, "AlwaysTransferAllAsssets", transferAllAssets);
    AcceptMember(s, "GetDataAutomatically", getDataAutomatically);
    AcceptMember(s, "AutomaticallyLoadTheLatestVersion", loadLatestVersion);
    AcceptMember(s, "EnableFileWatcher", enableFileWatcher);
    // The failover timeouts count the frames a Backup waits for the Primary: a value from the
    // file outside the settings window's 1 to 1024 (0 would be no grace at all) is held to it.
    if (!FindJsonMember("VorsyncKickOut", s)) AcceptMemberWithin(s, "SyncGrace", syncGrace, 1, 1024);
    AcceptMemberWithin(s, "SyncBackupSwitch", syncBackupSwitch, 1, 1024);
}

ProjectSettings* GetProjectSettings() { return gSettings; }
void SetProjectSettings(ProjectSettings* settings) { gSettings = settings; }

int& DeviceUpdateRate()
{
    static int rate = 0;
    return rate;
}
