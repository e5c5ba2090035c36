#include "core/object/VXDummyObject.h"
#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/VXProperty.h"
#include "core/util/ClusterLink.h"
#include "core/util/FileWatcher.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/Preferences.h"
#include "core/util/Timecode.h"

#include <cmath>

namespace
{
template <class T>
bool ReadSetting(const VXObject& o, uint32_t id, T& out)
{
    if (auto* p = dynamic_cast<VXSimpleCallbackProperty<T>*>(o.FindProperty(id)))
    {
        out = p->current;
        return true;
    }
    return false;
}

bool LocalIsPrimary()
{
    const auto& list = MachineEntryList();
    return list.empty() || !list.front() || list.front()->NodeRole() == MachineRole_Primary;
}
}

VXDummyObject* CreateGlobalObject()
{
    VXDummyObject* object = CreateObject<VXDummyObject>(kGlobalObjectId);
    SetGlobalObject(object);
    return object;
}

bool ProjectFrameRateFraction(int32_t& numerator, int32_t& denominator)
{
    const VXDummyObject* settings = GlobalObject();
    int32_t num = 0, den = 0;
    if (!settings || !ReadSetting(*settings, 16, num) || !ReadSetting(*settings, 17, den) || num <= 0 || den <= 0)
        return false;
    numerator = num;
    denominator = den;
    return true;
}

bool VXDummyObject::ApplyFrameRate()
{
    int32_t num = 60, den = 1;
    ReadSetting(*this, 16, num);
    ReadSetting(*this, 17, den);
    if (num <= 0 || den <= 0)
    {
        LogMessage("Project", LogLevel_Warning, "Ignored project framerate %d/%d: both parts must be positive",
                   num, den);
        return false;
    }
    float rate = static_cast<float>(num) / static_cast<float>(den);
    if (auto& set = GetObjectModelHooks().setApplicationFrameRate) set(rate);
    // Times shown and chased as timecode count frames at the project rate.
    SetProjectTimecodeRate(rate);
    // A whole 64 bits: a slow rate (1/32767 among those a project may hold) has a period of
    // more microseconds than 32 bits count, and the line must not show its low bits.
    double periodUs = 1000000.0 / (static_cast<double>(num) / static_cast<double>(den));
    const unsigned long long period = static_cast<unsigned long long>(std::llround(periodUs));
    LogMessage("Project", LogLevel_Info, "Project framerate set to: %.2f FPS (%llu pts)", rate, period);
    return true;
}

void VXDummyObject::OnPropertyChanged(int propertyId)
{
    ObjectModelHooks& hooks = GetObjectModelHooks();
    switch (propertyId)
    {
    case 16:
    case 17:
        ApplyFrameRate();
        break;
    case 19:
    {
        int32_t mode = 0;
        ReadSetting(*this, 19, mode);
        if (hooks.setVerticalSyncMode) hooks.setVerticalSyncMode(mode);
        break;
    }
    case 20:
    {
        bool on = false;
        ReadSetting(*this, 20, on);
        if (hooks.setFrameRateLimiting) hooks.setFrameRateLimiting(on);
        if (on) ApplyFrameRate();
        break;
    }
    case 37:
        if (hooks.onPreviewDownsamplingChanged) hooks.onPreviewDownsamplingChanged();
        break;
    case 162:
        if (hooks.onBlendGammaChanged) hooks.onBlendGammaChanged();
        break;
    case 227:
    case 228:
        // The repository switch or path came back from a record: the watcher leaves the folder
        // it watched and takes the one the project now uses, which the application's update
        // starts on. A stop alone would leave it without a root, never to start again.
        if (hooks.onAssetsFolderChanged) hooks.onAssetsFolderChanged();
        else if (FileWatcher* watcher = GetFileWatcher()) watcher->Stop();
        break;
    case 21:
        if (!MachineEntryList().empty() && LocalIsPrimary()) GetClusterLink().RequestDataFromAll();
        break;
    case 27:
        if (hooks.requestContentRefresh) hooks.requestContentRefresh();
        break;
    case 230:
    {
        int32_t value = 2;
        ReadSetting(*this, 230, value);
        SetPreferenceInt("RTFrequency", value);
        break;
    }
    case 225:
    {
        // The next start takes the snapshots setting from this preference: an undone or redone
        // change is kept there too, or the next start would bring the undone value back.
        bool on = false;
        if (ReadSetting(*this, 225, on)) SetPreferenceBool("Incremental", on);
        break;
    }
    case 90:
    case 91:
        if (hooks.onProjectionStudyCollectionsChanged) hooks.onProjectionStudyCollectionsChanged();
        break;
    default:
        break;
    }
}
