#include "platform/sdk/primecamera/PrimeCameraSdk.h"

#include "platform/sdk/primecamera/PrimeCameraTestSdk.h"

#include <cstdlib>
#include <mutex>

namespace vxprime
{
namespace
{
std::mutex& InstalledMutex()
{
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<CameraManager>& Installed()
{
    static std::shared_ptr<CameraManager> manager = std::make_shared<CameraManager>();
    return manager;
}
}  // namespace

void Undistort2DPoint(const DistortionModel& model, float& x, float& y)
{
    if (!model.valid || model.fx == 0.0 || model.fy == 0.0) return;
    // The distorted point in normalised coordinates, undone by fixed-point iteration.
    const double xd = (x - model.cx) / model.fx, yd = (y - model.cy) / model.fy;
    double xu = xd, yu = yd;
    for (int i = 0; i < 8; ++i)
    {
        const double r2 = xu * xu + yu * yu;
        const double radial = 1.0 + r2 * (model.k1 + r2 * (model.k2 + r2 * model.k3));
        const double dx = 2.0 * model.p1 * xu * yu + model.p2 * (r2 + 2.0 * xu * xu);
        const double dy = model.p1 * (r2 + 2.0 * yu * yu) + 2.0 * model.p2 * xu * yu;
        if (radial == 0.0) return;
        xu = (xd - dx) / radial;
        yu = (yd - dy) / radial;
    }
    x = static_cast<float>(xu * model.fx + model.cx);
    y = static_cast<float>(yu * model.fy + model.cy);
}

std::shared_ptr<CameraManager> ShareCameraManager()
{
    std::lock_guard<std::mutex> lock(InstalledMutex());
    return Installed();
}

void SetCameraManager(std::shared_ptr<CameraManager> manager)
{
    std::shared_ptr<CameraManager> replaced;
    {
        std::lock_guard<std::mutex> lock(InstalledMutex());
        replaced = std::move(Installed());
        Installed() = manager ? std::move(manager) : std::make_shared<CameraManager>();
    }
    replaced.reset();
}

std::string SelectPrimeCameraSdkFromEnvironment()
{
    const char* value = std::getenv(kPrimeCameraVariable);
    const std::string choice = value ? value : "";
    if (choice == "test")
    {
        auto manager = std::make_shared<TestCameraManager>();
        // Two cameras; the first sees two labelled markers and one without a label.
        auto first = manager->Add(12345, "Prime 13 #12345");
        first->SetMarkers({{80.0f, 64.0f, 7}, {240.0f, 192.0f, 9}, {160.0f, 128.0f, 0}});
        auto second = manager->Add(23456, "Prime 41 #23456");
        second->SetMarkers({{100.0f, 100.0f, 3}});
        SetCameraManager(manager);
        return "Prime camera library: test cameras 12345 and 23456";
    }
    std::string line = std::string("Prime camera library: ") + kPrimeSdkNotAvailable;
    if (!choice.empty()) line += "; " + std::string(kPrimeCameraVariable) + " value \"" + choice + "\" not known";
    return line;
}
}  // namespace vxprime
