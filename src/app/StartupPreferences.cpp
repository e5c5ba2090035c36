#include "app/StartupPreferences.h"

#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/LockPassword.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "core/util/Preferences.h"
#include "panels/settings/PreferencesWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace
{
// The text's number when the target type holds it: an infinite number, not-a-number or a value
// beyond the type would otherwise arrive as a range end of INT_MIN or a duration of infinity.
// A text that does not begin with a number is unusable too: the C conversion reads it as 0, which
// would give new layers no length.
template <typename T>
bool ConvertNumber(const std::string& text, T& out)
{
    char* end = nullptr;
    const double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return false;
    if (!std::isfinite(d)) return false;
    if (d < static_cast<double>(std::numeric_limits<T>::lowest()) ||
        d > static_cast<double>(std::numeric_limits<T>::max()))
        return false;
    out = static_cast<T>(d);
    return true;
}

class Reader
{
public:
    Reader(PreferencesStore& store, int& written) : mStore(store), mWritten(written) {}

    void Bool(std::string_view name, bool& value, bool writeDefault = true)
    {
        Count(name, writeDefault);
        mStore.ReadBool(name, value, writeDefault);
    }
    void Int(std::string_view name, int& value)
    {
        Count(name, true);
        int32_t v = value;
        if (mStore.ReadInt(name, v)) value = v;
    }
    void Text(std::string_view name, std::string& value, bool writeDefault = true)
    {
        Count(name, writeDefault);
        mStore.ReadValue(name, value, writeDefault);
    }
    // A number kept as text; the default is the current value in the given format.
    void NumberText(std::string_view name, float& value, const char* format)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, value);
        std::string read = text;
        Text(name, read);
        float converted = 0.0f;
        if (ConvertNumber(read, converted)) value = converted;
    }
    template <typename T>
    void Pair(std::string_view name, T (&pair)[2], const char* format)
    {
        char text[64];
        std::snprintf(text, sizeof text, format, pair[0], pair[1]);
        std::string read = text;
        Text(name, read);
        if (read.empty()) return;
        const std::size_t semi = read.find(';');
        if (semi == std::string::npos || read.find(';', semi + 1) != std::string::npos) return;
        T first{}, second{};
        if (!ConvertNumber(read.substr(0, semi), first) || !ConvertNumber(read.substr(semi + 1), second)) return;
        // A minimum above its maximum (edited by hand, or stored by an older window) would give
        // every new variable an empty range: such a pair is as unusable as a garbled one.
        if (second < first) return;
        pair[0] = first;
        pair[1] = second;
    }
    void Colour(std::string_view name, glm::vec3& colour, const char* defaultText)
    {
        std::string read = defaultText;
        Text(name, read);
        if (read.size() <= 1) return;
        std::size_t start = 0;
        for (int i = 0; i < 3; ++i)
        {
            const std::size_t semi = read.find(';', start);
            // A part without a number (or beyond a float) is unusable: it keeps its value,
            // so a garbled preference leaves the default rather than black.
            const std::string part = read.substr(start, semi - start);
            ConvertNumber(part, colour[i]);
            if (semi == std::string::npos) break; // fewer parts: the rest keep their values
            start = semi + 1;
        }
    }

private:
    void Count(std::string_view name, bool writeDefault)
    {
        if (writeDefault && !mStore.HasValue(name)) ++mWritten;
    }
    PreferencesStore& mStore;
    int& mWritten;
};

// The editor path of every known engine installation. "UeEditorPath" of older versions gives
// its path to all of them and is then replaced by the per-installation "<name>_path" values.
void LoadUnrealEditorPaths(PreferencesStore& store, Reader& r)
{
    std::string legacy;
    if (store.ReadValue("UeEditorPath", legacy, false))
    {
        bool taken = true;
        for (const auto& engine : UnrealEngineVersionList)
        {
            if (!engine) continue;
            if (engine->SetEditorPath(legacy))
                store.WriteValue(engine->PreferenceName(), legacy);
            else
                taken = false;  // too long: refused with a log line
        }
        // The old value goes only once every installation holds its path. One too long to use
        // stays for the user to mend, and the paths chosen since for each installation are
        // read as usual: returning here lost them at every start.
        if (taken)
        {
            store.DeleteValue("UeEditorPath");
            return;
        }
    }
    for (const auto& engine : UnrealEngineVersionList)
    {
        if (!engine) continue;
        std::string path(engine->editorPath.data(), strnlen(engine->editorPath.data(), engine->editorPath.size()));
        r.Text(engine->PreferenceName(), path);
        engine->SetEditorPath(path);
    }
}
}

void LoadPreferences(StartupPreferences& p, const StartupPreferenceContext& context)
{
    PreferencesStore& store = GetPreferencesStore();
    store.Open();
    // The missing defaults go to the file in one save at the end, not one save each.
    store.BeginBatch();
    p.defaultsWritten = 0;
    Reader r(store, p.defaultsWritten);

    r.Bool("LockPlayhead", p.lockPlayhead, false);
    r.Bool("VisiblePlayhead", p.visiblePlayhead, false);
    r.Int("HelpSphereRadius", p.helpSphereRadius);
    if (p.helpSphereRadius < 1) p.helpSphereRadius = 1;
    PurgeLegacyPreferences(store);
    r.Int("PSSMS", p.projectionStudyMapSize);
    r.Bool("Incremental", p.incremental);
    LoadUnrealEditorPaths(store, r);
    // Used whole, as the Preferences field stores it: cut, it would name another folder.
    r.Text("VornetProjectsPath", p.clusterProjectsPath);
    r.Text("NICData", p.dataInterface);
    r.Text("NICSync", p.syncInterface);
    r.NumberText("DefaultLayerDuration", p.defaultLayerDuration, "%.2f");
    r.NumberText("DefaultSectionDuration", p.defaultSectionDuration, "%.2f");
    // Held to the range the Preferences window stores: a hand-edited 0 or negative
    // duration would give new layers no length, or one that runs backwards.
    p.defaultLayerDuration = std::clamp(p.defaultLayerDuration, kMinDefaultDuration, kMaxDefaultDuration);
    p.defaultSectionDuration = std::clamp(p.defaultSectionDuration, kMinDefaultDuration, kMaxDefaultDuration);
    r.Bool("DefaultMarkerAsCue", p.defaultMarkerAsCue);
    r.NumberText("OstrelLogoBrightness", p.logoBrightness, "%.1f");
    r.Bool("NVNE", p.noVornetEntry, false);
    r.Bool("NAE", p.noAssetRepository, false);
    r.Bool("UseHMSF", p.useHmsf);
    r.Bool("VertexSnap", p.vertexSnap);
    int frequency = 2;
    r.Int("RTFrequency", frequency);
    p.realtimeFrequency = frequency;
    r.Bool("VornetCombine", p.clusterCombine);
    r.Bool("VornetCollapseGUI", p.clusterCollapseGui);
    r.Text("VornetCastAddr", p.clusterCastAddress);
    r.Int("VornetCastPort", p.clusterCastPort);
    r.Text("VorsyncCastAddr", p.syncCastAddress);
    r.Int("VorsyncCastPort", p.syncCastPort);
    r.Bool("VornetOnStartup", p.clusterOnStartup);
    p.clusterEnabled = context.clusterFlag || p.clusterOnStartup;
    r.Int("Snapping", p.snapping);
    r.Bool("SnapToFrame", p.snapToFrame);
    if (!p.snapToFrame && !context.remoteSupport)
        LogMessage("SnapToFrame", LogLevel_Warning, "SnapToFrame is disabled. Turn on RemoteSupport to enable it.");
    r.Pair("DefaultIntegerRange", p.integerRange, "%d;%d");
    r.Pair("DefaultFloatRange", p.floatRange, "%.3f;%.3f");
    r.Pair("DefaultResolutionRange", p.resolutionRange, "%d;%d");
    r.Int("Rotating", p.rotating);
    r.Text("FirstName", p.firstName);
    r.Text("LastName", p.lastName);
    r.Text("UserEmail", p.userEmail);
    r.Int("Segments", p.segments);
    r.Int("LogBlinkTime", p.logBlinkTime);
    if (p.logBlinkTime < 5)
    {
        p.logBlinkTime = 5;
        store.WriteInt("LogBlinkTime", 5);
    }
    if (Logger* logger = GetLogger()) logger->SetBlinkSeconds(p.logBlinkTime);
    r.Int("DefaultIntegerInterpolate", p.integerInterpolate);
    r.Int("DefaultFloatInterpolate", p.floatInterpolate);
    int epsilon = 0;
    r.Int("PixelBleedEpsion", epsilon);
    p.pixelEpsilon = static_cast<float>(epsilon) / 1000000.0f;
    int curvature = static_cast<int>(p.connectionCurvature * 1000.0f);
    r.Int("NodeConnectionCurvature", curvature);
    p.connectionCurvature = static_cast<float>(curvature) / 1000.0f;
    r.Bool("TransparencyGrid", p.transparencyGrid);
    r.Bool("ShowClock", p.showClock);
    r.Text("SkipRelease", p.skipRelease);
    r.Bool("CheckUpdates", p.checkUpdates);
    r.Bool("BlankProject", p.blankProject);
    r.Bool("DrawFloor", p.viewport.drawFloor);
    // No built-in default is written; a plain value of an older version becomes its hash here.
    p.hasDefaultLockPassword = HasDefaultLockPassword(store);
    r.Int("DecompressorLoad", p.decompressorLoad);
    // An opened video's first frame is waited for on the main thread, for this long. A value
    // edited into the file beyond the bound would stop the show for that long on a video whose
    // first frame never comes, and a negative one (edited into the file) would give up on
    // every video that does not decode at the first try.
    if (p.decompressorLoad < 0 || p.decompressorLoad > kMaxDecompressorLoadMs)
    {
        const int64_t magnitude = std::llabs(static_cast<int64_t>(p.decompressorLoad));
        const int held = static_cast<int>(std::min<int64_t>(magnitude, kMaxDecompressorLoadMs));
        LogMessage("Preferences", LogLevel_Warning, "\"DecompressorLoad\" of %d ms is not used: %d ms instead.",
                   p.decompressorLoad, held);
        p.decompressorLoad = held;
    }
    r.Int("TileSize", p.viewport.tileSize);
    r.Int("TileCount", p.viewport.tileCount);
    r.Colour("GridColor", p.viewport.gridColour, "0.36;0.36;0.44");
    r.Colour("FloorColor", p.viewport.floorColour, "0.15;0.17;0.2");
    r.Colour("BackgroundColor", p.viewport.backgroundColour, "0.6;0.64;0.69");
    r.Bool("ShowWarnings", p.viewport.showWarnings);
    r.Bool("CheckContactDetailsOnStart", p.checkContactDetailsOnStart);

    const bool saved = store.EndBatch();
    store.Close();
    if (!saved)
    {
        LogMessage("Preferences", LogLevel_Warning, "%d preferences missing; their defaults could not be written",
                   p.defaultsWritten);
        p.defaultsWritten = 0;
    }
    else if (p.defaultsWritten > 0)
        LogMessage("Preferences", LogLevel_Info, "%d preferences missing, written with their defaults",
                   p.defaultsWritten);
}
