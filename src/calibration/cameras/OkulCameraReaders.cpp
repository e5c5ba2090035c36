// The Vimba and Daheng readers over their camera libraries.
#include "calibration/cameras/OkulCameraReaders.h"

#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulLensData.h"
#include "calibration/cameras/prime/PrimeReader.h"
#include "core/util/LogMessage.h"
#include "platform/sdk/daheng/GalaxySystem.h"
#include "platform/sdk/vimba/VimbaSystem.h"

#include <imgui.h>
#include <opencv2/core.hpp>

#include <system_error>

namespace
{
constexpr int kImageTimeoutMs = 500;
constexpr int kDeviceListTimeoutMs = 1000;
constexpr int64_t kMono8PixelFormat = 0x01080001;
// The request-driven capture counts its frames up to this, then starts again at 0.
constexpr int kDahengCounterWrap = 128;
constexpr int64_t kDahengHeartbeatMs = 3000;

// The reader's frame from a library image: width x height bytes, copied. Any image the
// library handed over counts, a dark one too (a black calibration pattern starts with 0).
template <class Image>
bool ImageToMat(const Image& image, cv::Mat& out)
{
    if (image.width <= 0 || image.height <= 0) return false;
    if (image.pixels.size() < static_cast<size_t>(image.width) * static_cast<size_t>(image.height)) return false;
    out = cv::Mat(image.height, image.width, CV_8UC1, const_cast<uint8_t*>(image.pixels.data())).clone();
    return true;
}
// The Galaxy library reports its failures as exceptions of its own: a call that throws fails
// like one that reports false, with the exception's text as the error.
template <class Call>
bool Guarded(std::string& error, Call call)
{
    try
    {
        return call();
    }
    catch (const std::exception& e)
    {
        error = e.what();
    }
    catch (...)
    {
        error = "unknown camera library exception";
    }
    return false;
}
}  // namespace

// ---- Vimba ----------------------------------------------------------------------------------

VimbaReader::VimbaReader() : OkulReader(OkulCameraKind_Vimba)
{
    Features = {{"ReverseX", false, false, false, 0.0f, 0.0f, 0.0f, "Flip x"},
                {"ReverseY", false, false, false, 0.0f, 0.0f, 0.0f, "Flip y"},
                {"ExposureTimeAbs", true, false, false, 0.5f, 0.0f, 1.0f, "Exposure time [ms]"},
                {"Gain", true, false, false, 0.5f, 0.0f, 1.0f, "Gain"},
                {"Gamma", true, false, false, 0.5f, 0.0f, 1.0f, "Gamma"}};
    LensId = 2;
    FindLensIntrinsics(LensId, CameraMatrix, Distortion);
}

VimbaReader::~VimbaReader() { VimbaReader::StopStream(); }

vxvimba::VimbaSystem& VimbaReader::Library() { return library ? *library : vxvimba::GetVimbaSystem(); }

std::string VimbaReader::GetErrorText() { return vxvimba::VimbaErrorText(LastError.load()); }

void VimbaReader::BindFeatures()
{
    std::lock_guard<std::recursive_mutex> lock(featureMutex);
    std::vector<std::string> names;
    for (OkulCameraFeature& f : Features) f.Linked = false;
    if (Library().GetFeatureNames(openId, names) != vxvimba::Vimba_Success) return;
    for (const std::string& name : names)
    {
        const int index = FindFeature(name);
        if (index >= 0) Features[static_cast<size_t>(index)].Linked = true;
    }
}

void VimbaReader::ReadFeatures()
{
    std::lock_guard<std::recursive_mutex> lock(featureMutex);
    vxvimba::VimbaSystem& system = Library();
    for (OkulCameraFeature& f : Features)
    {
        if (!f.Linked) continue;
        if (!f.IsFloat)
        {
            bool on = false;
            if (system.GetBool(openId, f.Name, on) == vxvimba::Vimba_Success) f.On = on;
            continue;
        }
        double value = 0.0, minimum = 0.0, maximum = 0.0;
        if (system.GetFloat(openId, f.Name, value, minimum, maximum) == vxvimba::Vimba_Success)
        {
            f.Value = static_cast<float>(value);
            f.Min = static_cast<float>(minimum);
            f.Max = static_cast<float>(maximum);
        }
    }
}

bool VimbaReader::WriteFeatures()
{
    std::lock_guard<std::recursive_mutex> lock(featureMutex);
    vxvimba::VimbaSystem& system = Library();
    // Without an open camera no feature is bound: nothing is written and nothing failed (the
    // stored preset reaches the camera when its stream starts).
    if (openId.empty()) return true;
    for (const OkulCameraFeature& f : Features)
    {
        if (!f.Linked) continue;
        const int code = f.IsFloat ? system.SetFloat(openId, f.Name, f.Value) : system.SetBool(openId, f.Name, f.On);
        LastError = code;
        if (code == vxvimba::Vimba_Success) continue;
        if (f.IsFloat) LogMessage("Okul", LogLevel_Warning, "Failed to update feature: \"%s\"", f.Label.c_str());
        return false;
    }
    return true;
}

bool VimbaReader::ApplyPreset()
{
    std::lock_guard<std::recursive_mutex> lock(featureMutex);
    return ApplyPresetToCamera();
}

void VimbaReader::WriteJson(JsonWriter& writer)
{
    std::lock_guard<std::recursive_mutex> lock(featureMutex);
    // A camera without a lens saves as it always has; one with a lens keeps its lens id and
    // matrices, which are the only copy where this machine's lens table has no record of it.
    bool withLens = false;
    {
        std::lock_guard<std::mutex> lens(LensMutex);
        withLens = LensId != 0;
    }
    WriteReaderSettings(writer, withLens);
}

void VimbaReader::ReadJson(const JsonValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(featureMutex);
    ReadReaderSettings(value);
}

void VimbaReader::DrawSettings()
{
    // While the capture thread sets the camera up the features are its own: the panel waits
    // for it instead of the main thread.
    std::unique_lock<std::recursive_mutex> lock(featureMutex, std::try_to_lock);
    // An Allied Vision camera is told apart by the serial number on its case, not by the
    // library's id (its network name), which is what "Selected" stores.
    const std::string serial =
        SelectedCamera && !SelectedCamera->SerialNumber.empty() ? SelectedCamera->SerialNumber : SelectedCameraId;
    if (!lock.owns_lock() || !CameraReady.load())
    {
        ImGui::Text("%s (%s)", SelectedCamera ? SelectedCamera->Name.c_str() : "None", serial.c_str());
        ImGui::TextDisabled("Setting the camera up ...");
        return;
    }
    DrawFeatureSettings(serial);
    ImGui::Text("Images: %d taken, %d not taken", ImagesTaken.load(), ImagesFailed.load());
}

void VimbaReader::SelectCamera(VimbaCameraRecord* camera) { SelectRecord(camera); }

void VimbaReader::RequestFrame()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        requested = true;
    }
    wake.notify_all();
}

bool VimbaReader::StartStream()
{
    if (Streaming.load()) return true;
    if (!SelectedCamera || SelectedCamera->NotFound) return false;
    LastError = vxvimba::Vimba_Success;
    if (Log.Running) Log.Clear();
    std::shared_ptr<vxvimba::VimbaSystem> system = vxvimba::ShareVimbaSystem();
    const std::string id = SelectedCamera->Id;
    const int opened = system->OpenCamera(id);
    LastError = opened;
    if (opened != vxvimba::Vimba_Success)
    {
        LogMessage("Okul", LogLevel_Warning, "Open camera error: {%d}", opened);
        Log.AppendLine("%s\n", GetErrorText().c_str());
        return false;
    }
    library = std::move(system);
    openId = id;
    requested = false;
    CameraReady = false;
    ImagesTaken = 0;
    ImagesFailed = 0;
    Streaming = true;
    try
    {
        capture = std::thread(&VimbaReader::CaptureLoop, this);
    }
    catch (const std::system_error& error)
    {
        Streaming = false;
        LogMessage("Okul", LogLevel_Error, "Camera %s: the capture thread could not start: %s", id.c_str(), error.what());
        Log.AppendLine("The capture thread could not start: %s\n", error.what());
        library->CloseCamera(openId);
        openId.clear();
        library.reset();
        return false;
    }
    return true;
}

void VimbaReader::CaptureLoop()
{
    vxvimba::VimbaSystem& system = *library;
    const std::string id = openId;
    // The packet size for the network first, then 8-bit grey; a camera without these features
    // refuses them, which does it no harm.
    system.RunCommand(id, "GVSPAdjustPacketSize");
    system.SetInt(id, "PixelFormat", kMono8PixelFormat);
    {
        std::lock_guard<std::recursive_mutex> lock(featureMutex);
        BindFeatures();
        ReadFeatures();
        // The project's preset reaches the camera with the stream's start.
        if (SettingsPending)
        {
            ApplyPresetToCamera();
            SettingsPending = false;
        }
    }
    CameraReady = true;

    bool failing = false;
    while (Streaming.load())
    {
        {
            std::unique_lock<std::mutex> lock(wakeMutex);
            wake.wait(lock, [this] { return requested.load() || !Streaming.load(); });
            if (!Streaming.load()) break;
            // Taken before the image: a request made meanwhile waits for the next image.
            requested = false;
        }
        vxvimba::Image image;
        const int code = system.AcquireSingleImage(id, kImageTimeoutMs, image);
        LastError = code;
        cv::Mat frame;
        if (code == vxvimba::Vimba_Success && ImageToMat(image, frame))
        {
            StoreFrame(frame);
            ++ImagesTaken;
            failing = false;
            continue;
        }
        // No frame and no counter change; the next request tries again.
        ++ImagesFailed;
        const char* why = code == vxvimba::Vimba_Success ? "the camera handed over no image" : vxvimba::VimbaErrorText(code);
        Log.AppendLine("No image taken: %s\n", why);
        if (!failing) LogMessage("Okul", LogLevel_Warning, "Camera %s took no image: %s", id.c_str(), why);
        failing = true;
    }
    CameraReady = false;
}

bool VimbaReader::StopStream()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        Streaming = false;
        requested = false;
    }
    wake.notify_all();
    // An image being taken ends within its time-out.
    if (capture.joinable()) capture.join();
    CameraReady = false;
    bool closed = true;
    if (!openId.empty())
    {
        const int code = Library().CloseCamera(openId);
        LastError = code;
        closed = code == vxvimba::Vimba_Success;
        if (!closed) Log.AppendLine("%s\n", GetErrorText().c_str());
        openId.clear();
    }
    library.reset();
    std::lock_guard<std::mutex> lock(FrameMutex);
    NewestFrame.release();
    return closed;
}

glm::ivec2 VimbaReader::GetResolution()
{
    std::lock_guard<std::mutex> lock(FrameMutex);
    return NewestFrame.empty() ? glm::ivec2(0, 0) : glm::ivec2(NewestFrame.cols, NewestFrame.rows);
}

// ---- Daheng ---------------------------------------------------------------------------------

DahengReader::DahengReader() : OkulReader(OkulCameraKind_Daheng)
{
    Features = {{"ReverseX", false, false, false, 0.0f, 0.0f, 0.0f, "Flip x"},
                {"ReverseY", false, false, false, 0.0f, 0.0f, 0.0f, "Flip y"},
                {"ExposureTime", true, false, false, 0.5f, 0.0f, 1.0f, "Exposure time [ms]"},
                {"Gain", true, false, false, 0.5f, 0.0f, 1.0f, "Gain"}};
    LensId = 2;
    FindLensIntrinsics(LensId, CameraMatrix, Distortion);
}

DahengReader::~DahengReader() { DahengReader::StopStream(); }

std::string DahengReader::GetErrorText()
{
    std::lock_guard<std::mutex> lock(errorMutex);
    return lastError;
}

void DahengReader::SetError(const std::string& error)
{
    std::lock_guard<std::mutex> lock(errorMutex);
    lastError = error;
}

void DahengReader::BindFeatures()
{
    std::lock_guard<std::recursive_mutex> lock(cameraMutex);
    std::vector<std::string> names;
    for (OkulCameraFeature& f : Features) f.Linked = false;
    std::string error;
    if (!Guarded(error, [&] { return vxdaheng::GetGalaxySystem().FeatureNames(openSerial, names, error); }))
    {
        SetError(error);
        Log.AppendLine("%s\n", error.c_str());
        return;
    }
    for (const std::string& name : names)
    {
        const int index = FindFeature(name);
        if (index >= 0) Features[static_cast<size_t>(index)].Linked = true;
    }
}

void DahengReader::ReadFeatures()
{
    std::lock_guard<std::recursive_mutex> lock(cameraMutex);
    vxdaheng::GalaxySystem& system = vxdaheng::GetGalaxySystem();
    std::string error;
    for (OkulCameraFeature& f : Features)
    {
        if (!f.Linked) continue;
        bool ok = true;
        if (!f.IsFloat)
            ok = Guarded(error, [&] { return system.GetBool(openSerial, f.Name, f.On, error); });
        else
        {
            double value = 0.0, minimum = 0.0, maximum = 0.0;
            ok = Guarded(error, [&] { return system.GetFloat(openSerial, f.Name, value, minimum, maximum, error); });
            if (ok)
            {
                f.Value = static_cast<float>(value);
                f.Min = static_cast<float>(minimum);
                f.Max = static_cast<float>(maximum);
            }
        }
        if (!ok)
        {
            SetError(error);
            Log.AppendLine("%s\n", error.c_str());
            return;
        }
    }
}

bool DahengReader::WriteFeatures()
{
    std::lock_guard<std::recursive_mutex> lock(cameraMutex);
    if (openSerial.empty()) return true;
    vxdaheng::GalaxySystem& system = vxdaheng::GetGalaxySystem();
    std::string error;
    // The camera takes its features with the stream closed; it is opened and started again
    // whatever the writes gave, so that the next picture still comes.
    std::string streamError;
    Guarded(streamError, [&] { return system.StopGrabbing(openSerial, streamError); });
    Guarded(streamError, [&] { return system.CloseStream(openSerial, streamError); });
    bool written = true;
    for (const OkulCameraFeature& f : Features)
    {
        if (!f.Linked) continue;
        const bool ok = Guarded(error, [&] {
            return f.IsFloat ? system.SetFloat(openSerial, f.Name, f.Value, error)
                             : system.SetBool(openSerial, f.Name, f.On, error);
        });
        if (!ok)
        {
            // A feature the camera refused is a failed write: the caller logs it.
            SetError(error);
            written = false;
            break;
        }
    }
    const bool restarted = Guarded(streamError, [&] { return system.OpenStream(openSerial, streamError); }) &&
                           Guarded(streamError, [&] { return system.StartGrabbing(openSerial, streamError); });
    if (!restarted)
    {
        SetError(streamError);
        Log.AppendLine("%s\n", streamError.c_str());
        return false;
    }
    return written;
}

bool DahengReader::ApplyPreset()
{
    std::lock_guard<std::recursive_mutex> lock(cameraMutex);
    return ApplyPresetToCamera();
}

void DahengReader::DrawSettings()
{
    // The presets and features are the main thread's alone (the capture thread only takes
    // images), so the fields are drawn in every frame, also while an image is being taken: a
    // field that vanished for that frame would drop an exposure being dragged, whose value then
    // never reached the camera. An edit applied meanwhile waits for the image in hand.
    DrawFeatureSettings(SelectedCameraId);
    if (capturing.load()) ImGui::TextDisabled("Taking an image ...");
    ImGui::Text("Images: %d taken, %d not taken", ImagesTaken.load(), ImagesFailed.load());
}

void DahengReader::WriteJson(JsonWriter& writer)
{
    // No camera call: the settings are the main thread's, so a save never waits for an image.
    WriteReaderSettings(writer, true);
}

void DahengReader::ReadJson(const JsonValue& value)
{
    std::lock_guard<std::recursive_mutex> lock(cameraMutex);
    ReadReaderSettings(value);
}

void DahengReader::SelectCamera(DahengCameraRecord* camera) { SelectRecord(camera); }

bool DahengReader::OpenCamera(const std::string& serial, std::string& error)
{
    vxdaheng::GalaxySystem& system = vxdaheng::GetGalaxySystem();
    if (!Guarded(error, [&] { return system.OpenDevice(serial, error); })) return false;
    const bool ready =
        Guarded(error, [&] { return system.SetEnum(serial, "PixelFormat", "Mono8", error); }) &&
        Guarded(error, [&] { return system.SetInt(serial, "GevHeartbeatTimeout", kDahengHeartbeatMs, error); }) &&
        Guarded(error, [&] { return system.OpenStream(serial, error); }) &&
        Guarded(error, [&] { return system.SetEnum(serial, "AcquisitionMode", "SingleFrame", error); }) &&
        Guarded(error, [&] { return system.StartGrabbing(serial, error); });
    if (ready) return true;
    std::string ignored;
    CloseCamera(serial, ignored);
    return false;
}

bool DahengReader::CloseCamera(const std::string& serial, std::string& error)
{
    vxdaheng::GalaxySystem& system = vxdaheng::GetGalaxySystem();
    std::string stopError, streamError, deviceError;
    const bool stopped = Guarded(stopError, [&] { return system.StopGrabbing(serial, stopError); });
    const bool streamClosed = Guarded(streamError, [&] { return system.CloseStream(serial, streamError); });
    const bool closed = Guarded(deviceError, [&] { return system.CloseDevice(serial, deviceError); });
    error = !stopped ? stopError : !streamClosed ? streamError : deviceError;
    return stopped && streamClosed && closed;
}

bool DahengReader::StartStream()
{
    if (Streaming.load()) return true;
    if (!SelectedCamera || SelectedCamera->NotFound) return false;
    if (Log.Running) Log.Clear();
    std::string error;
    {
        std::lock_guard<std::recursive_mutex> lock(cameraMutex);
        const std::string serial = SelectedCamera->Id;
        if (!OpenCamera(serial, error))
        {
            SetError(error);
            Log.AppendLine("%s\n", error.c_str());
            return false;
        }
        openSerial = SelectedCamera->Id;
        BindFeatures();
        ReadFeatures();
        if (SettingsPending)
        {
            ApplyPresetToCamera();
            WriteFeatures();
            SettingsPending = false;
        }
    }
    requested = false;
    ImagesTaken = 0;
    ImagesFailed = 0;
    RequestState = ImageRequestState_Idle;
    Streaming = true;
    try
    {
        capture = std::thread(&DahengReader::CaptureLoop, this);
    }
    catch (const std::system_error& failure)
    {
        Streaming = false;
        LogMessage("Okul", LogLevel_Error, "Camera %s: the capture thread could not start: %s", openSerial.c_str(),
                   failure.what());
        Log.AppendLine("The capture thread could not start: %s\n", failure.what());
        std::lock_guard<std::recursive_mutex> lock(cameraMutex);
        CloseCamera(openSerial, error);
        openSerial.clear();
        return false;
    }
    return true;
}

void DahengReader::CaptureLoop()
{
    const std::string serial = openSerial;
    while (Streaming.load())
    {
        {
            std::unique_lock<std::mutex> lock(wakeMutex);
            wake.wait(lock, [this] { return requested.load() || !Streaming.load(); });
            if (!Streaming.load()) break;
            requested = false;
        }
        Log.AppendLine("Requesting image data ...\n");
        vxdaheng::Image image;
        std::string error;
        bool ok = false;
        {
            std::lock_guard<std::recursive_mutex> lock(cameraMutex);
            capturing = true;
            // Single-frame mode: each picture is one acquisition, started by its command.
            vxdaheng::GalaxySystem& system = vxdaheng::GetGalaxySystem();
            ok = Guarded(error, [&] { return system.ExecuteCommand(serial, "AcquisitionStart", error); }) &&
                 Guarded(error, [&] { return system.CaptureImage(serial, kImageTimeoutMs, image, error); });
            capturing = false;
        }
        cv::Mat frame;
        if (ok && ImageToMat(image, frame))
        {
            Log.AppendLine("Data received ...\n");
            Log.AppendLine("Converting data ...\n");
            Log.AppendLine("Done\n");
            // Any image the camera handed over is a frame, a dark one too. Published after its
            // log lines: a waiter on the counter sees them.
            ++ImagesTaken;
            StoreFrame(frame, kDahengCounterWrap);
            continue;
        }
        if (ok) error = "the camera handed over no image";
        SetError(error);
        Log.AppendLine("Error receiving image: %s\n", error.c_str());
        Log.AppendLine("Error\n");
        // Counted once the capture is told: a waiter on the count sees its log lines.
        ++ImagesFailed;
    }
}

bool DahengReader::StopStream()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        Streaming = false;
        requested = false;
    }
    wake.notify_all();
    if (capture.joinable()) capture.join();
    std::lock_guard<std::recursive_mutex> lock(cameraMutex);
    if (!openSerial.empty())
    {
        std::string error;
        if (!CloseCamera(openSerial, error))
        {
            SetError(error);
            Log.AppendLine("%s\n", error.c_str());
        }
        openSerial.clear();
    }
    RequestState = ImageRequestState_Idle;
    return true;
}

void DahengReader::RequestFrame()
{
    {
        std::lock_guard<std::mutex> lock(wakeMutex);
        requested = true;
    }
    wake.notify_all();
}

glm::ivec2 DahengReader::GetResolution()
{
    std::lock_guard<std::mutex> lock(FrameMutex);
    return NewestFrame.empty() ? glm::ivec2(0, 0) : glm::ivec2(NewestFrame.cols, NewestFrame.rows);
}

// ---- making readers and searching -----------------------------------------------------------

std::shared_ptr<OkulReader> MakeOkulReaderOfKind(OkulCameraKind kind)
{
    if (kind == OkulCameraKind_Vimba) return std::make_shared<VimbaReader>();
    if (kind == OkulCameraKind_Daheng) return std::make_shared<DahengReader>();
    if (kind == OkulCameraKind_Prime)
    {
        // An Okul camera's Prime reader keeps its camera in the project.
        auto reader = std::make_shared<PrimeReader>();
        reader->KeepsSelection = true;
        return reader;
    }
    return nullptr;
}

void InstallOkulCameraLibraryBackEnds()
{
    OkulCameraBackEnd vimba;
    vimba.List = [](std::vector<OkulCameraListing>& found, std::string& reason) {
        vxvimba::VimbaSystem& system = vxvimba::GetVimbaSystem();
        if (!system.Available())
        {
            reason = "not available";
            return false;
        }
        // The library is started once and kept: restarting it under open cameras would pull
        // their handles from the readers.
        std::vector<vxvimba::CameraInfo> cameras;
        int code = system.GetCameras(cameras);
        if (code == vxvimba::Vimba_NotStarted)
        {
            if (const int started = system.Startup(); started != vxvimba::Vimba_Success)
            {
                reason = vxvimba::VimbaErrorText(started);
                return false;
            }
            code = system.GetCameras(cameras);
        }
        if (code != vxvimba::Vimba_Success)
        {
            LogMessage("Okul", LogLevel_Warning, "Failed to retrieve Okul device list");
            reason = vxvimba::VimbaErrorText(code);
            return false;
        }
        for (const vxvimba::CameraInfo& camera : cameras)
            found.push_back({camera.model.empty() ? camera.name : camera.model, camera.id, camera.serial});
        return true;
    };
    vimba.MakeReader = [] { return MakeOkulReaderOfKind(OkulCameraKind_Vimba); };
    SetOkulCameraBackEnd(OkulCameraKind_Vimba, std::move(vimba));

    OkulCameraBackEnd daheng;
    daheng.List = [](std::vector<OkulCameraListing>& found, std::string& reason) {
        vxdaheng::GalaxySystem& system = vxdaheng::GetGalaxySystem();
        if (!system.Available())
        {
            reason = "not available";
            return false;
        }
        // Initialised once and kept, for the same reason as the Allied Vision library.
        std::string error;
        std::vector<vxdaheng::DeviceInfo> devices;
        const auto list = [&] { return system.UpdateDeviceList(kDeviceListTimeoutMs, devices, error); };
        bool listed = Guarded(error, list);
        if (!listed && Guarded(error, [&] { return system.Init(error); })) listed = Guarded(error, list);
        if (!listed)
        {
            LogMessage("Okul", LogLevel_Warning, "Failed to retrieve Okul device list");
            reason = error;
            return false;
        }
        for (const vxdaheng::DeviceInfo& device : devices) found.push_back({device.model, device.serial, device.serial});
        return true;
    };
    daheng.MakeReader = [] { return MakeOkulReaderOfKind(OkulCameraKind_Daheng); };
    SetOkulCameraBackEnd(OkulCameraKind_Daheng, std::move(daheng));
}
