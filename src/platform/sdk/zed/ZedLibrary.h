// The ZED wrapper library, loaded at run time and shared by every ZED device of the process:
// its 22 entry points, each the library's export or a stub that does nothing, so the devices
// and the camera discovery run (and find nothing) on a machine without the library or the GPU
// it needs. The table and the use count are changed on the main thread only.
#pragma once

#include "platform/sdk/zed/ZedExports.h"

#include <string>

namespace vxzed
{
struct ZedEntryPoints
{
    GetZEDCameraNamesAndSerialsFn GetZEDCameraNamesAndSerials;
    LastZEDResolutionValueFn LastZEDResolutionValue;
    ZEDResolutionValueToStringFn ZEDResolutionValueToString;
    ZEDErrorValueToStringFn ZEDErrorValueToString;
    CreateZEDFn CreateZED;
    ReleaseZEDFn ReleaseZED;
    CreateZEDParametersFn CreateZEDParameters;
    ReleaseZEDParametersFn ReleaseZEDParameters;
    IsZEDInitializedFn IsZEDInitialized;
    InitZEDFn InitZED;
    CloseZEDFn CloseZED;
    GetZEDCurrentImageMinMaxDepthRangeFn GetZEDCurrentImageMinMaxDepthRange;
    SetZEDMinMaxDistanceFn SetZEDMinMaxDistance;
    SetZEDResolutionFn SetZEDResolution;
    SetZEDFrameRateFn SetZEDFrameRate;
    GetZEDRealFPSFn GetZEDRealFPS;
    SelectZEDCameraFromSerialFn SelectZEDCameraFromSerial;
    GrabZEDDataFn GrabZEDData;
    GetZEDRGBImageFn GetZEDRGBImage;
    GetZEDDepthImageFn GetZEDDepthImage;
    GetZEDCameraModelNameFn GetZEDCameraModelName;
    GetZEDCameraSerialFn GetZEDCameraSerial;
};

// The current table (the stubs until a load succeeds).
const ZedEntryPoints& Zed();

// The file LoadZedLibrary opens: $VOREXA_ZED_LIBRARY when set, else "libZEDCamera.so" through
// the loader's search path.
std::string ZedLibraryFile();
inline constexpr const char* kZedLibraryVariable = "VOREXA_ZED_LIBRARY";

// Loads the library (or counts one more user of the loaded one). False with the stubs in
// place when the library cannot be opened or lacks one of the 22 functions; a missing function
// is logged once per load (category "ZED"), naming it.
bool LoadZedLibrary();
// One user fewer; the last one frees the library and puts the stubs back.
void ReleaseZedLibrary();
// Handle cleared and every entry point its stub.
void ResetZedEntryPoints();
bool IsZedLibraryLoaded();
int ZedLibraryUseCount();
// Why the last load failed; empty after a successful one.
const std::string& ZedLibraryError();
}  // namespace vxzed
