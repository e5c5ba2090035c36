#include "platform/sdk/zed/ZedLibrary.h"

#include <opencv2/core.hpp>

#include <dlfcn.h>

#include <cstdlib>

namespace vxzed
{
namespace
{
// ---- the stubs: no cameras, no frames, no errors ----
void StubNamesAndSerials(std::vector<unsigned>&, std::vector<std::string>&) {}
int StubLastResolution() { return 0; }
void StubResolutionText(std::string& out, int) { out.clear(); }
void StubErrorText(std::string& out, int) { out.clear(); }
ZedCamera StubCreate() { return nullptr; }
void StubRelease(ZedCamera) {}
ZedParameters StubCreateParameters() { return nullptr; }
void StubReleaseParameters(ZedParameters) {}
bool StubIsInitialised(ZedCamera) { return false; }
int StubInit(ZedCamera, ZedParameters) { return 0; }
void StubClose(ZedCamera) {}
int StubDepthRange(ZedCamera, int& minimum, int& maximum)
{
    minimum = 0;
    maximum = 0;
    return 0;
}
void StubSetDistance(ZedParameters, float, float) {}
void StubSetResolution(ZedParameters, int) {}
void StubSetFrameRate(ZedParameters, int) {}
float StubRealFps(ZedCamera) { return 0.0f; }
void StubSelectSerial(ZedParameters, unsigned) {}
int StubGrab(ZedCamera, ZedParameters) { return 0; }
int StubRgb(ZedCamera, ZedParameters, cv::Mat& colour)
{
    colour.release();
    return 0;
}
int StubDepth(ZedCamera, ZedParameters, cv::Mat& auxiliary, cv::Mat& depth)
{
    auxiliary.release();
    depth.release();
    return 0;
}
void StubModelName(std::string& out, ZedCamera) { out.clear(); }
unsigned StubSerial(ZedCamera) { return 0; }

constexpr ZedEntryPoints kStubs{
    StubNamesAndSerials, StubLastResolution, StubResolutionText, StubErrorText, StubCreate,   StubRelease,
    StubCreateParameters, StubReleaseParameters, StubIsInitialised, StubInit, StubClose,   StubDepthRange,
    StubSetDistance,      StubSetResolution,     StubSetFrameRate,  StubRealFps, StubSelectSerial, StubGrab,
    StubRgb,              StubDepth,             StubModelName,     StubSerial,
};

struct LibraryState
{
    ZedEntryPoints table = kStubs;
    void* handle = nullptr;
    int useCount = 0;
    std::string error;
};

LibraryState& State()
{
    static LibraryState state;
    return state;
}

// Looks one export up into its slot; false (slot untouched) when the library lacks it.
template <class Fn>
bool Resolve(void* handle, const char* name, Fn& slot, std::string& missing)
{
    void* address = dlsym(handle, name);
    if (!address)
    {
        if (missing.empty()) missing = name;
        return false;
    }
    slot = reinterpret_cast<Fn>(address);
    return true;
}

bool ResolveAll(void* handle, ZedEntryPoints& t, std::string& missing)
{
    bool all = true;
    all &= Resolve(handle, "GetZEDCameraNamesAndSerials", t.GetZEDCameraNamesAndSerials, missing);
    all &= Resolve(handle, "LastZEDResolutionValue", t.LastZEDResolutionValue, missing);
    all &= Resolve(handle, "ZEDResolutionValueToString", t.ZEDResolutionValueToString, missing);
    all &= Resolve(handle, "ZEDErrorValueToString", t.ZEDErrorValueToString, missing);
    all &= Resolve(handle, "CreateZED", t.CreateZED, missing);
    all &= Resolve(handle, "ReleaseZED", t.ReleaseZED, missing);
    all &= Resolve(handle, "CreateZEDParameters", t.CreateZEDParameters, missing);
    all &= Resolve(handle, "ReleaseZEDParameters", t.ReleaseZEDParameters, missing);
    all &= Resolve(handle, "IsZEDInitialized", t.IsZEDInitialized, missing);
    all &= Resolve(handle, "InitZED", t.InitZED, missing);
    all &= Resolve(handle, "CloseZED", t.CloseZED, missing);
    all &= Resolve(handle, "GetZEDCurrentImageMinMaxDepthRange", t.GetZEDCurrentImageMinMaxDepthRange, missing);
    all &= Resolve(handle, "SetZEDMinMaxDistance", t.SetZEDMinMaxDistance, missing);
    all &= Resolve(handle, "SetZEDResolution", t.SetZEDResolution, missing);
    all &= Resolve(handle, "SetZEDFrameRate", t.SetZEDFrameRate, missing);
    all &= Resolve(handle, "GetZEDRealFPS", t.GetZEDRealFPS, missing);
    all &= Resolve(handle, "SelectZEDCameraFromSerial", t.SelectZEDCameraFromSerial, missing);
    all &= Resolve(handle, "GrabZEDData", t.GrabZEDData, missing);
    all &= Resolve(handle, "GetZEDRGBImage", t.GetZEDRGBImage, missing);
    all &= Resolve(handle, "GetZEDDepthImage", t.GetZEDDepthImage, missing);
    all &= Resolve(handle, "GetZEDCameraModelName", t.GetZEDCameraModelName, missing);
    all &= Resolve(handle, "GetZEDCameraSerial", t.GetZEDCameraSerial, missing);
    return all;
}
}  // namespace

const ZedEntryPoints& Zed() { return State().table; }

std::string ZedLibraryFile()
{
    const char* path = std::getenv(kZedLibraryVariable);
    return path && *path ? std::string(path) : std::string("libZEDCamera.so");
}

bool LoadZedLibrary()
{
    LibraryState& s = State();
    if (s.handle)
    {
        ++s.useCount;
        return true;
    }
    const std::string file = ZedLibraryFile();
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
    {
        const char* why = dlerror();
        s.error = "cannot load \"" + file + "\"" + (why ? std::string(": ") + why : std::string());
        ResetZedEntryPoints();
        return false;
    }
    // Every entry point or none: a table half of the library's and half of stubs would hand
    // the library handles it never made.
    ZedEntryPoints table = kStubs;
    std::string missing;
    if (!ResolveAll(handle, table, missing))
    {
        s.error = "\"" + file + "\" lacks \"" + missing + "\"";
        if (s.useCount == 0) dlclose(handle);
        ResetZedEntryPoints();
        return false;
    }
    s.table = table;
    s.handle = handle;
    ++s.useCount;
    s.error.clear();
    return true;
}

void ReleaseZedLibrary()
{
    LibraryState& s = State();
    if (s.useCount <= 0) return;
    if (--s.useCount == 0)
    {
        void* handle = s.handle;
        ResetZedEntryPoints();
        if (handle) dlclose(handle);
    }
}

void ResetZedEntryPoints()
{
    LibraryState& s = State();
    s.handle = nullptr;
    s.table = kStubs;
}

bool IsZedLibraryLoaded() { return State().handle != nullptr; }
int ZedLibraryUseCount() { return State().useCount; }
const std::string& ZedLibraryError() { return State().error; }
}  // namespace vxzed
