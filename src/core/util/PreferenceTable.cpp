// Laid out like the preference table it comes from, so that it can be checked by eye.
#include "core/util/PreferenceTable.h"

#include <cstring>
#include <iterator>

namespace
{
using T = PreferenceType;

constexpr PreferenceInfo B(const char* n, bool d) { return {n, T::Bool, true, d, 0, nullptr}; }
constexpr PreferenceInfo I(const char* n, int32_t d) { return {n, T::Int, true, false, d, nullptr}; }
constexpr PreferenceInfo S(const char* n, const char* d) { return {n, T::Text, true, false, 0, d}; }
constexpr PreferenceInfo W(const char* n, const char* d) { return {n, T::WideText, true, false, 0, d}; }
// Types whose default the reader supplies.
constexpr PreferenceInfo Bx(const char* n) { return {n, T::Bool, false, false, 0, nullptr}; }
constexpr PreferenceInfo Ix(const char* n) { return {n, T::Int, false, false, 0, nullptr}; }
constexpr PreferenceInfo Sx(const char* n) { return {n, T::Text, false, false, 0, nullptr}; }

constexpr PreferenceInfo kNamed[] = {
    B("HdrMode", false),
    S("DPIScale", "1.0"),
    Sx("WorkspaceWindow"),             // written at start-up from the main window
    B("FullScreen", true),
    B("CollapseUndocked", true),
    Sx("Workspace"),                   // set by the workspace manager
    W("Recent", ""),
    S("FirstName", ""),
    S("LastName", ""),
    S("UserEmail", ""),
    B("CheckContactDetailsOnStart", true),
    B("CheckUpdates", true),
    S("SkipRelease", ""),
    // Root address of the maker's web services; empty: the web-service client sends nothing.
    S("WebServicesBaseUrl", ""),
    B("BlankProject", false),
    B("UseHMSF", true),
    I("Snapping", 16),
    B("SnapToFrame", true),
    I("Rotating", 5),
    I("Segments", 16),
    B("VertexSnap", false),
    I("HelpSphereRadius", 10),         // raised to at least 1 at start-up
    I("PSSMS", 512),
    B("DefaultMarkerAsCue", false),
    S("DefaultLayerDuration", "30.00"),
    S("DefaultSectionDuration", "600.00"),
    S("DefaultIntegerRange", "-100;100"),
    S("DefaultFloatRange", "-100.000;100.000"),
    S("DefaultResolutionRange", "-3840;3840"),
    I("DefaultIntegerInterpolate", 1),
    I("DefaultFloatInterpolate", 1),
    I("PixelBleedEpsion", 0),          // millionths; the name's spelling is the stored one
    I("NodeConnectionCurvature", 200), // thousandths
    B("TransparencyGrid", false),
    B("ShowClock", true),
    Bx("ShowWarnings"),
    Bx("ShowLabels"),
    Bx("DrawFloor"),
    Sx("BackgroundColor"),
    Sx("FloorColor"),
    Sx("GridColor"),
    Ix("TileSize"),
    Ix("TileCount"),
    I("DecompressorLoad", 2000),
    I("LogBlinkTime", 5),              // raised to at least 5 at start-up
    Bx("DeveloperMode"),
    Bx("Incremental"),
    I("RTFrequency", 2),
    // Kept only as a salted hash; see LockPassword.h. The default is the build setting.
    Sx("DefaultPassword"),
    S("OstrelLogoBrightness", "1.0"),
    S("FrontPanelDevice", ""),          // the front panel's serial device; empty: none
    S("UeEditorPath", ""),              // older versions' one path; copied to the six below
    S("Unreal Engine 4.27_path", ""),
    S("Unreal Engine 5.1_path", ""),
    S("Unreal Engine 5.2_path", ""),
    S("Unreal Engine 5.3_path", ""),
    S("Unreal Engine 5.4_path", ""),
    S("Unreal Engine 5.5_path", ""),
    S("VornetProjectsPath", ""),
    B("VornetOnStartup", false),
    B("VornetCombine", true),
    B("VornetCollapseGUI", false),
    S("VornetCastAddr", "233.86.79.82"),
    I("VornetCastPort", 24442),
    S("VorsyncCastAddr", kDefaultVorsyncGroup),
    I("VorsyncCastPort", kDefaultVorsyncPort),
    S("NICData", ""),
    S("NICSync", ""),
    Bx("NVNE"),
    Bx("NAE"),
};

constexpr const char* kLegacy[] = {
    "ShowWindow",
    "CanvasPreviewColumns",
    "CameraMode",
    "ShowLabels",
    "HideVPObjects",
    "ViewAngle",
    "Vornet",
    "UndoSteps",
    "eDMX target IP address (ArtNet)",
    "eDMX framerate",
    "eDMX receiver IP address",
    "eDMX transmission type (ArtNet)",
    "eDMX transmission type (sACN)",
    "AppNum",
    "AppDenum",
    "TimecodeNum",
    "TimecodeDenum",
    "UpdateFrequency",
    "AppVSync",
    "GridTileSize",
    "GridTileCount",
    "ExtLogging",
    "WebUI",
    "LockPlayhead",
    "VisiblePlayhead",
    "NegativeTime",
    "ShowPlay",
    "ShowToEnd",
    "ShowToEndAndLoop",
    "ShowPause",
    "ShowStop",
    "ShowNextMark",
    "ShowPrevMark",
    "ShowAbove",
    "ShowBelow",
    "VisibleSequencesList",
    "VideoConnectionCurvature",
    "VisibleSequencesList",
    "PlaySpace",
    "ShowAbove",
    "ShowBelow",
    "PlayControls",
    "HMSFormat",
    "VornetAutoOpenTransferWindow",
    "Autosave",
    "AutosaveInterval",
};
static_assert(std::size(kLegacy) == 46);
}

std::span<const PreferenceInfo> NamedPreferences()
{
    return kNamed;
}

const PreferenceInfo* FindNamedPreference(const char* name)
{
    for (const PreferenceInfo& p : kNamed)
        if (std::strcmp(p.name, name) == 0) return &p;
    return nullptr;
}

std::span<const char* const> LegacyPreferenceNames()
{
    return kLegacy;
}
