// The Daheng Galaxy camera library as the calibration cameras use it: the factory's start and
// stop, the device list, opening a device by serial number, its features by name and single
// images. Failures come back as false with the library's text. The default system stands in
// on machines without the library: it does not start, lists nothing and opens nothing. A
// machine with the library (or a test) installs its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxdaheng
{
struct DeviceInfo
{
    std::string serial;
    std::string model;
    std::string deviceId;
};

// One 8-bit grey image, rows top first, width x height bytes.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

inline constexpr const char* kGalaxyNotAvailable = "Daheng Galaxy library not available";

class GalaxySystem
{
public:
    virtual ~GalaxySystem() = default;
    virtual bool Available() const { return false; }
    virtual bool Init(std::string& error)
    {
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual void Uninit() {}
    virtual bool UpdateDeviceList(int timeoutMs, std::vector<DeviceInfo>& out, std::string& error)
    {
        (void)timeoutMs;
        out.clear();
        error = kGalaxyNotAvailable;
        return false;
    }
    // Opens the device by its serial number for this program alone (exclusive access). The
    // reader then sets it up through the feature calls and opens and starts its stream.
    virtual bool OpenDevice(const std::string& serial, std::string& error)
    {
        (void)serial;
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool CloseDevice(const std::string& serial, std::string& error)
    {
        (void)serial, (void)error;
        return true;
    }
    // Stream 0 of an open device: open, start and stop grabbing, close.
    virtual bool OpenStream(const std::string& serial, std::string& error)
    {
        (void)serial;
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool StartGrabbing(const std::string& serial, std::string& error)
    {
        (void)serial;
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool StopGrabbing(const std::string& serial, std::string& error)
    {
        (void)serial, (void)error;
        return true;
    }
    virtual bool CloseStream(const std::string& serial, std::string& error)
    {
        (void)serial, (void)error;
        return true;
    }
    virtual bool FeatureNames(const std::string& serial, std::vector<std::string>& names, std::string& error)
    {
        (void)serial;
        names.clear();
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool GetBool(const std::string& serial, const std::string& feature, bool& value, std::string& error)
    {
        (void)serial, (void)feature, (void)value;
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool GetFloat(const std::string& serial, const std::string& feature, double& value, double& minimum,
                          double& maximum, std::string& error)
    {
        (void)serial, (void)feature, (void)value, (void)minimum, (void)maximum;
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool SetBool(const std::string& serial, const std::string& feature, bool value, std::string& error)
    {
        (void)serial, (void)feature, (void)value;
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool SetFloat(const std::string& serial, const std::string& feature, double value, std::string& error)
    {
        (void)serial, (void)feature, (void)value;
        error = kGalaxyNotAvailable;
        return false;
    }
    // The remote feature control's enumeration ("PixelFormat" := "Mono8"), integer and command
    // features by name.
    virtual bool SetEnum(const std::string& serial, const std::string& feature, const std::string& value,
                         std::string& error)
    {
        (void)serial, (void)feature, (void)value;
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool SetInt(const std::string& serial, const std::string& feature, int64_t value, std::string& error)
    {
        (void)serial, (void)feature, (void)value;
        error = kGalaxyNotAvailable;
        return false;
    }
    virtual bool ExecuteCommand(const std::string& serial, const std::string& feature, std::string& error)
    {
        (void)serial, (void)feature;
        error = kGalaxyNotAvailable;
        return false;
    }
    // Waits up to the time-out for the stream's image of the acquisition last started (command
    // "AcquisitionStart").

    virtual bool CaptureImage(const std::string& serial, int timeoutMs, Image& out, std::string& error)
    {
        (void)serial, (void)timeoutMs, (void)out;
        error = kGalaxyNotAvailable;
        return false;
    }
};

GalaxySystem& GetGalaxySystem();
// Installs a system; null puts the stand-in back.
void SetGalaxySystem(std::unique_ptr<GalaxySystem> system);
}  // namespace vxdaheng
