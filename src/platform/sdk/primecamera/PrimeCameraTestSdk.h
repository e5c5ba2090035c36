// A camera manager for tests and test runs of the program: cameras added to it are listed and
// opened by serial; each camera shows its markers as bright discs on a dark image and reports
// them as objects with their labels, a new frame id on every LatestFrame. Every setting a
// camera receives is recorded. Thread-safe: capture threads use the cameras while the main
// thread reads the records.
#pragma once

#include "platform/sdk/primecamera/PrimeCameraSdk.h"

#include <atomic>
#include <mutex>

namespace vxprime
{
struct TestMarker
{
    float x = 0.0f, y = 0.0f;
    int label = 0;
    float radius = 4.0f;
    float roundness = 1.0f;
    unsigned flags = 0;
};

class TestCamera final : public Camera
{
public:
    TestCamera(int serial, std::string name, uint16_t width, uint16_t height);

    std::string Name() override { return name; }
    int Model() override { return 13; }
    int Revision() override { return revision; }
    int Serial() override { return serial; }
    uint16_t Width() override { return width; }
    uint16_t Height() override { return height; }
    void SetVideoType(int mode) override;
    void Start() override;
    void Stop(bool turnOff) override;
    std::shared_ptr<Frame> LatestFrame() override;
    void SetTextOverlay(bool on) override { Record(textOverlay, on ? 1 : 0); }
    void SetObjectColor(int packed) override { Record(objectColour, packed); }
    void SetExposure(int value) override { Record(exposure, value); }
    void SetMJPEGQuality(int value) override { Record(mjpegQuality, value); }
    void SetThreshold(int value) override { Record(threshold, value); }
    void SetImagerGain(int gain) override { Record(imagerGain, gain); }
    void SetStatusIntensity(int value) override { Record(statusIntensity, value); }
    void SetStatusRingRGB(int r, int g, int b) override;
    void SetIllumination(int value) override { Record(illumination, value); }
    void SetIRFilter(bool on) override { Record(irFilter, on ? 1 : 0); }
    void GetDistortionModel(DistortionModel& model) override { model = DistortionModel{}; }
    void AttachActiveLabels(bool attached) override { Record(activeLabels, attached ? 1 : 0); }

    void SetMarkers(std::vector<TestMarker> markers);
    // The status-ring colours sent, in order (r, g, b packed as r << 16 | g << 8 | b).
    std::vector<int> RingColours();
    // The last value of a recorded setting; -1 before any.
    int Last(const std::atomic<int>& setting) const { return setting.load(); }

    const int serial;
    const std::string name;
    const uint16_t width, height;
    int revision = 0;
    std::atomic<int> videoType{-1}, textOverlay{-1}, objectColour{-1}, exposure{-1}, mjpegQuality{-1};
    std::atomic<int> threshold{-1}, imagerGain{-1}, statusIntensity{-1}, illumination{-1}, irFilter{-1};
    std::atomic<int> activeLabels{-1};
    std::atomic<int> starts{0}, stops{0}, framesHanded{0};
    std::atomic<bool> started{false};

private:
    static void Record(std::atomic<int>& setting, int value) { setting = value; }
    std::mutex mutex;
    std::vector<TestMarker> markers;
    std::vector<int> ring;
    int frameId = 0;
};

class TestCameraManager final : public CameraManager
{
public:
    bool Available() const override { return true; }
    bool WaitForInitialization() override { return true; }
    bool AreCamerasInitialized() override { return initialised.load(); }
    std::vector<std::string> CameraSerialTexts() override;
    std::shared_ptr<Camera> GetCameraBySerial(unsigned serial) override;

    std::shared_ptr<TestCamera> Add(int serial, const std::string& name, uint16_t width = 320, uint16_t height = 256);
    // Takes the camera off the list (it is unplugged).
    void Remove(int serial);

    std::atomic<bool> initialised{true};
    std::atomic<int> listings{0};

private:
    std::mutex mutex;
    std::vector<std::shared_ptr<TestCamera>> cameras;
};
}  // namespace vxprime
