// The Allied Vision camera library as the calibration cameras use it: the system's start and
// stop, the camera list, opening a camera by id, its features by name and single images. The
// default system stands in on machines without the library: it does not start, lists no
// camera and opens none. A machine with the library (or a test) installs its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxvimba
{
// The library's result codes (0 success); the ones this system answers with.
enum VimbaError : int
{
    Vimba_Success = 0,
    Vimba_InternalFault = -1,
    Vimba_NotStarted = -2,
    Vimba_NotFound = -3,
    Vimba_BadHandle = -4,
    Vimba_DeviceNotOpen = -5,
    Vimba_InvalidValue = -11,
    Vimba_Timeout = -12,
    Vimba_NoTransportLayer = -16,
    Vimba_NotImplemented = -17,
};

struct CameraInfo
{
    std::string id;
    std::string name;
    std::string model;
    std::string serial;
};

// One 8-bit grey image, rows top first, width x height bytes.
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

// Continuous acquisition: the camera fills its queued frame buffers and hands each to the
// observer on the library's frame thread; the observer queues the buffer again to go on.
enum VimbaFrameStatus : int
{
    VimbaFrame_Complete = 0,
    VimbaFrame_Incomplete = -1,
    VimbaFrame_TooSmall = -2,
    VimbaFrame_Invalid = -3,
};

struct Frame
{
    int receiveStatus = VimbaFrame_Complete;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> buffer;  // 8-bit grey, rows top first
};
using FramePtr = std::shared_ptr<Frame>;

class IFrameObserver
{
public:
    virtual ~IFrameObserver() = default;
    virtual void FrameReceived(const FramePtr& frame) = 0;
};

class VimbaSystem
{
public:
    virtual ~VimbaSystem() = default;
    // Whether the library is on this machine at all.
    virtual bool Available() const { return false; }
    virtual int Startup() { return Vimba_NoTransportLayer; }
    virtual void Shutdown() {}
    virtual int GetCameras(std::vector<CameraInfo>& out)
    {
        out.clear();
        return Vimba_NotStarted;
    }
    virtual int OpenCamera(const std::string& id) { (void)id; return Vimba_NotFound; }
    virtual int CloseCamera(const std::string& id) { (void)id; return Vimba_Success; }
    virtual int GetFeatureNames(const std::string& id, std::vector<std::string>& names)
    {
        (void)id;
        names.clear();
        return Vimba_DeviceNotOpen;
    }
    virtual int GetBool(const std::string& id, const std::string& feature, bool& value)
    {
        (void)id, (void)feature, (void)value;
        return Vimba_DeviceNotOpen;
    }
    virtual int GetFloat(const std::string& id, const std::string& feature, double& value, double& minimum,
                         double& maximum)
    {
        (void)id, (void)feature, (void)value, (void)minimum, (void)maximum;
        return Vimba_DeviceNotOpen;
    }
    virtual int SetBool(const std::string& id, const std::string& feature, bool value)
    {
        (void)id, (void)feature, (void)value;
        return Vimba_DeviceNotOpen;
    }
    virtual int SetFloat(const std::string& id, const std::string& feature, double value)
    {
        (void)id, (void)feature, (void)value;
        return Vimba_DeviceNotOpen;
    }
    virtual int SetInt(const std::string& id, const std::string& feature, int64_t value)
    {
        (void)id, (void)feature, (void)value;
        return Vimba_DeviceNotOpen;
    }
    // Runs a command feature and waits until it is done.
    virtual int RunCommand(const std::string& id, const std::string& feature)
    {
        (void)id, (void)feature;
        return Vimba_DeviceNotOpen;
    }
    virtual int AcquireSingleImage(const std::string& id, int timeoutMs, Image& out)
    {
        (void)id, (void)timeoutMs, (void)out;
        return Vimba_DeviceNotOpen;
    }
    // Acquisition into bufferCount queued buffers, each filled one handed to the observer.
    virtual int StartContinuousImageAcquisition(const std::string& id, int bufferCount,
                                                const std::shared_ptr<IFrameObserver>& observer)
    {
        (void)id, (void)bufferCount, (void)observer;
        return Vimba_DeviceNotOpen;
    }
    virtual int StopContinuousImageAcquisition(const std::string& id)
    {
        (void)id;
        return Vimba_DeviceNotOpen;
    }
    // A handed buffer back into the queue.
    virtual int QueueFrame(const std::string& id, const FramePtr& frame)
    {
        (void)id, (void)frame;
        return Vimba_DeviceNotOpen;
    }
};

// The system in use (the stand-in until one is installed).
VimbaSystem& GetVimbaSystem();
// The same system, shared: a capture thread keeps it while its camera is open, so that a
// system installed in its place meanwhile does not pull it from under the thread.
std::shared_ptr<VimbaSystem> ShareVimbaSystem();
// Installs a system; null puts the stand-in back.
void SetVimbaSystem(std::unique_ptr<VimbaSystem> system);
// The library's text of a result code; "Other error" for codes it has no text for.
const char* VimbaErrorText(int code);
}  // namespace vxvimba
