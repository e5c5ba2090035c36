// A ZED wrapper module of the tests' own, loaded by the ZED devices at run time in place of
// the vendor's: one camera, "ZED 2i" with serial 31415926, whose depth picture is black on its
// left half and grey 200 on its right, and whose colour picture is blue above and red below.
// Built once whole and once without GrabZEDData (TEST_ZED_WITHOUT_GRAB), for the loader's
// missing-function path. The test controls are exports of its own the loader never asks for.
#include "platform/sdk/zed/ZedExports.h"

#include <opencv2/core.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace
{
constexpr unsigned kSerial = 31415926;

struct Parameters
{
    unsigned serial = 0;
    int resolution = 2;
    int fps = 0;
    float minimum = 0.1f;
    float maximum = 20.0f;
};

struct Camera
{
    std::atomic<bool> initialised{false};
    unsigned serial = 0;
};

std::atomic<int> gGrabError{0};
std::atomic<int> gGrabs{0};
std::atomic<int> gCloses{0};
std::atomic<int> gCameras{0};
// A camera that takes long to open: while held, InitZED waits until let go, at most 3 s (a
// camera's own time-out), so that a test that waits for it sees the wait instead of hanging.
std::mutex gInitMutex;
std::condition_variable gInitGo;
bool gHoldInit = false;
std::atomic<bool> gInitWaiting{false};
// The last settings any device gave the library.
std::mutex gSettingsMutex;
float gLastMinimum = 0.0f, gLastMaximum = 0.0f;
int gLastResolution = -1, gLastFps = -1;
}  // namespace

extern "C" {
__attribute__((visibility("default"))) void GetZEDCameraNamesAndSerials(std::vector<unsigned>& serials,
                                                                        std::vector<std::string>& names)
{
    serials = {kSerial};
    names = {"ZED 2i"};
}
__attribute__((visibility("default"))) int LastZEDResolutionValue() { return 4; }
__attribute__((visibility("default"))) void ZEDResolutionValueToString(std::string& out, int value)
{
    static const char* names[] = {"HD2K", "HD1080", "HD720", "VGA"};
    out = value >= 0 && value < 4 ? names[value] : "";
}
__attribute__((visibility("default"))) void ZEDErrorValueToString(std::string& out, int error)
{
    out = error == 3 ? "CAMERA NOT DETECTED" : error == 7 ? "CAMERA STREAM FAILED" : "";
}
__attribute__((visibility("default"))) vxzed::ZedCamera CreateZED()
{
    ++gCameras;
    return new Camera;
}
__attribute__((visibility("default"))) void ReleaseZED(vxzed::ZedCamera camera)
{
    if (camera) --gCameras;
    delete static_cast<Camera*>(camera);
}
__attribute__((visibility("default"))) vxzed::ZedParameters CreateZEDParameters() { return new Parameters; }
__attribute__((visibility("default"))) void ReleaseZEDParameters(vxzed::ZedParameters p) { delete static_cast<Parameters*>(p); }
__attribute__((visibility("default"))) bool IsZEDInitialized(vxzed::ZedCamera camera)
{
    return camera && static_cast<Camera*>(camera)->initialised.load();
}
__attribute__((visibility("default"))) int InitZED(vxzed::ZedCamera camera, vxzed::ZedParameters parameters)
{
    auto* c = static_cast<Camera*>(camera);
    auto* p = static_cast<Parameters*>(parameters);
    {
        std::unique_lock<std::mutex> lock(gInitMutex);
        if (gHoldInit)
        {
            gInitWaiting = true;
            gInitGo.wait_for(lock, std::chrono::seconds(3), [] { return !gHoldInit; });
            gInitWaiting = false;
        }
    }
    if (!c || !p || p->serial != kSerial) return 3;
    c->serial = p->serial;
    c->initialised = true;
    return 0;
}
__attribute__((visibility("default"))) void CloseZED(vxzed::ZedCamera camera)
{
    ++gCloses;
    if (camera) static_cast<Camera*>(camera)->initialised = false;
}
__attribute__((visibility("default"))) int GetZEDCurrentImageMinMaxDepthRange(vxzed::ZedCamera, int& minimum, int& maximum)
{
    minimum = 100;
    maximum = 20000;
    return 0;
}
__attribute__((visibility("default"))) void SetZEDMinMaxDistance(vxzed::ZedParameters p, float minimum, float maximum)
{
    static_cast<Parameters*>(p)->minimum = minimum;
    static_cast<Parameters*>(p)->maximum = maximum;
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gLastMinimum = minimum;
    gLastMaximum = maximum;
}
__attribute__((visibility("default"))) void SetZEDResolution(vxzed::ZedParameters p, int value)
{
    static_cast<Parameters*>(p)->resolution = value;
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gLastResolution = value;
}
__attribute__((visibility("default"))) void SetZEDFrameRate(vxzed::ZedParameters p, int fps)
{
    static_cast<Parameters*>(p)->fps = fps;
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gLastFps = fps;
}
__attribute__((visibility("default"))) float GetZEDRealFPS(vxzed::ZedCamera) { return 30.0f; }
__attribute__((visibility("default"))) void SelectZEDCameraFromSerial(vxzed::ZedParameters p, unsigned serial)
{
    if (p) static_cast<Parameters*>(p)->serial = serial;
}
#ifndef TEST_ZED_WITHOUT_GRAB
__attribute__((visibility("default"))) int GrabZEDData(vxzed::ZedCamera camera, vxzed::ZedParameters)
{
    ++gGrabs;
    if (!IsZEDInitialized(camera)) return 7;
    return gGrabError.load();
}
#endif
__attribute__((visibility("default"))) int GetZEDRGBImage(vxzed::ZedCamera, vxzed::ZedParameters, cv::Mat& colour)
{
    colour.create(48, 64, CV_8UC3);
    colour.rowRange(0, 24).setTo(cv::Scalar(255, 0, 0));   // BGR blue above
    colour.rowRange(24, 48).setTo(cv::Scalar(0, 0, 255));  // red below
    return 0;
}
__attribute__((visibility("default"))) int GetZEDDepthImage(vxzed::ZedCamera, vxzed::ZedParameters, cv::Mat& auxiliary,
                                                            cv::Mat& depth)
{
    auxiliary.create(48, 64, CV_32FC1);
    auxiliary.setTo(cv::Scalar(1.5));
    depth.create(48, 64, CV_8UC3);
    depth.colRange(0, 32).setTo(cv::Scalar(0, 0, 0));
    depth.colRange(32, 64).setTo(cv::Scalar(200, 200, 200));
    depth.rowRange(0, 4).setTo(cv::Scalar(0, 255, 0));  // a green band at the top row
    return 0;
}
__attribute__((visibility("default"))) void GetZEDCameraModelName(std::string& out, vxzed::ZedCamera camera)
{
    out = IsZEDInitialized(camera) ? "ZED 2i" : "";
}
__attribute__((visibility("default"))) unsigned GetZEDCameraSerial(vxzed::ZedCamera camera)
{
    return IsZEDInitialized(camera) ? static_cast<Camera*>(camera)->serial : 0;
}

// ---- the tests' controls ----
__attribute__((visibility("default"))) void TestZedSetGrabError(int error) { gGrabError = error; }
__attribute__((visibility("default"))) int TestZedGrabs() { return gGrabs.load(); }
__attribute__((visibility("default"))) int TestZedCloses() { return gCloses.load(); }
__attribute__((visibility("default"))) int TestZedLiveCameras() { return gCameras.load(); }
__attribute__((visibility("default"))) void TestZedHoldInit(bool hold)
{
    {
        std::lock_guard<std::mutex> lock(gInitMutex);
        gHoldInit = hold;
    }
    gInitGo.notify_all();
}
__attribute__((visibility("default"))) bool TestZedInitWaiting() { return gInitWaiting.load(); }
__attribute__((visibility("default"))) void TestZedLastSettings(float& minimum, float& maximum, int& resolution, int& fps)
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    minimum = gLastMinimum;
    maximum = gLastMaximum;
    resolution = gLastResolution;
    fps = gLastFps;
}
}

#include <type_traits>
// Each export has the type the loader casts it to.
static_assert(std::is_same_v<decltype(&GetZEDCameraNamesAndSerials), vxzed::GetZEDCameraNamesAndSerialsFn>);
static_assert(std::is_same_v<decltype(&CreateZED), vxzed::CreateZEDFn>);
static_assert(std::is_same_v<decltype(&InitZED), vxzed::InitZEDFn>);
static_assert(std::is_same_v<decltype(&GetZEDDepthImage), vxzed::GetZEDDepthImageFn>);
static_assert(std::is_same_v<decltype(&GetZEDRGBImage), vxzed::GetZEDRGBImageFn>);
static_assert(std::is_same_v<decltype(&SelectZEDCameraFromSerial), vxzed::SelectZEDCameraFromSerialFn>);
static_assert(std::is_same_v<decltype(&GetZEDCameraModelName), vxzed::GetZEDCameraModelNameFn>);
static_assert(std::is_same_v<decltype(&GetZEDCurrentImageMinMaxDepthRange), vxzed::GetZEDCurrentImageMinMaxDepthRangeFn>);
