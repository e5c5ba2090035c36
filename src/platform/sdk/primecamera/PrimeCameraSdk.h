// The OptiTrack camera library as the Prime cameras use it: the camera manager's start-up and
// camera list, a camera by serial number with its settings, status ring and newest frame, and
// the frame's image and detected objects. The default manager stands in on machines without
// the library: its cameras never come up and it lists and opens none. A machine with the
// library (or a test) installs its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxprime
{
inline constexpr const char* kPrimeSdkNotAvailable = "OptiTrack camera library not available";

// The lens model a camera reports; a camera without one leaves `valid` clear and points pass
// unchanged.
struct DistortionModel
{
    bool valid = false;
    double fx = 1.0, fy = 1.0, cx = 0.0, cy = 0.0;
    double k1 = 0.0, k2 = 0.0, k3 = 0.0, p1 = 0.0, p2 = 0.0;
};
// Corrects an image point in place with the model.
void Undistort2DPoint(const DistortionModel& model, float& x, float& y);

// A detected object of a frame, in image pixels.
struct FrameObject
{
    float x = 0.0f, y = 0.0f;
    float area = 0.0f, aspect = 1.0f, roundness = 1.0f;
    int pseudoLabel = 0;   // 0: no active label
    unsigned flags = 0;
    bool IsFlag(unsigned flag) const { return (flags & flag) != 0; }
};

class Frame
{
public:
    virtual ~Frame() = default;
    virtual int FrameID() const = 0;
    virtual int ObjectCount() const = 0;
    virtual FrameObject Object(int index) const = 0;
    // Draws the frame into an 8-bit buffer of width x height bytes (rows top first).
    virtual void Rasterize(int width, int height, uint8_t* pixels) const = 0;
};

class Camera
{
public:
    virtual ~Camera() = default;
    virtual std::string Name() = 0;
    virtual int Model() = 0;
    virtual int Revision() = 0;
    virtual int Serial() = 0;  // the number the camera is filed under
    virtual uint16_t Width() = 0;   // the image window
    virtual uint16_t Height() = 0;
    virtual void SetVideoType(int mode) = 0;
    virtual void Start() = 0;
    virtual void Stop(bool turnOff) = 0;
    virtual std::shared_ptr<Frame> LatestFrame() = 0;
    virtual void SetTextOverlay(bool on) = 0;
    virtual void SetObjectColor(int packedColour) = 0;  // (blue << 16) | (green << 8) | red
    virtual void SetExposure(int value) = 0;
    virtual void SetMJPEGQuality(int value) = 0;
    virtual void SetThreshold(int value) = 0;
    virtual void SetImagerGain(int gain) = 0;
    virtual void SetStatusIntensity(int value) = 0;
    virtual void SetStatusRingRGB(int r, int g, int b) = 0;
    virtual void SetIllumination(int value) = 0;  // the LEDs: 255 on, 0 off
    virtual void SetIRFilter(bool on) = 0;
    virtual void GetDistortionModel(DistortionModel& model) = 0;
    // The active-label module that gives the objects their labels.
    virtual void AttachActiveLabels(bool attached) = 0;
};

class CameraManager
{
public:
    virtual ~CameraManager() = default;
    virtual bool WaitForInitialization() { return false; }
    virtual bool AreCamerasInitialized() { return false; }
    // The serial text of every camera entry of the camera list, in list order (a letter, then
    // the decimal serial).
    virtual std::vector<std::string> CameraSerialTexts() { return {}; }
    virtual std::shared_ptr<Camera> GetCameraBySerial(unsigned serial)
    {
        (void)serial;
        return nullptr;
    }
    virtual bool Available() const { return false; }
};

// The manager in use (the stand-in until one is installed), shared so that a discovery thread
// keeps the one it started with.
std::shared_ptr<CameraManager> ShareCameraManager();
// Installs a manager; null puts the stand-in back.
void SetCameraManager(std::shared_ptr<CameraManager> manager);

// The start-up switch: VOREXA_PRIMECAMERA=test installs the test manager (PrimeCameraTestSdk.h)
// with two cameras that see labelled markers. Returns the line the program logs.
inline constexpr const char* kPrimeCameraVariable = "VOREXA_PRIMECAMERA";
std::string SelectPrimeCameraSdkFromEnvironment();
}  // namespace vxprime
