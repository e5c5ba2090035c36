// The Prime camera reader and discovery.
#include "calibration/cameras/prime/PrimeReader.h"

#include "calibration/cameras/OkulLensData.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceSourceList.h"
#include "platform/sdk/primecamera/PrimeCameraSdk.h"
#include "ui/UiStyle.h"

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace
{
constexpr int kVideoGrey = 1;
constexpr int kVideoObject = 2;
constexpr int kVideoPrecision = 4;
constexpr int kVideoMjpeg = 6;
constexpr unsigned kObjectFlagSkipped = 4;
constexpr int kPaletteIdentify = 3;
constexpr int kPaletteHighlight = 14;
constexpr unsigned kAllPending = 0x1ffu;

int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsMarkerMode(int type) { return type == kVideoObject || type == kVideoPrecision; }

// Whether a coordinate truncates to an int; false for NaN and the infinities.
bool HasIntCoordinate(float v) { return v >= -2147483648.0f && v < 2147483648.0f; }

// The number a serial text's leading digits spell. False when it starts with no digit or the
// number is past the library's 32-bit serials: its low bits would name another camera.
bool LeadingSerial(const std::string& text, unsigned& serial)
{
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return false;
    uint64_t number = 0;
    for (char c : text)
    {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        number = number * 10 + static_cast<uint64_t>(c - '0');
        if (number > std::numeric_limits<unsigned>::max()) return false;
    }
    serial = static_cast<unsigned>(number);
    return true;
}

// Whether a camera's name ends in "#" and the serial, the form its source is listed under.
bool EndsWithSerial(const std::string& name, const std::string& serial)
{
    const std::string tail = "#" + serial;
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}
}  // namespace

int PackPrimeObjectColour(int red, int green, int blue)
{
    return ((blue & 0xff) << 16) | ((green & 0xff) << 8) | (red & 0xff);
}

bool PrimeObjectPasses(const PrimeCameraSettings& f, float area, float aspect, float roundness, unsigned flags)
{
    if (flags & kObjectFlagSkipped) return false;
    if (f.AreaMin > area || area > f.AreaMax) return false;
    if (f.AspectMin > aspect) return false;
    if (f.RoundMin > roundness || roundness > f.RoundMax) return false;
    return true;
}

int PrimeIdentifyPhase(float remaining, float duration)
{
    if (remaining > 0.75f * duration) return 1;
    if (remaining > 0.5f * duration) return 2;
    if (remaining > 0.25f * duration) return 3;
    if (remaining > 0.0f) return 4;
    return 0;
}

// ---- reader ---------------------------------------------------------------------------------

PrimeReader::PrimeReader() : OkulReader(OkulCameraKind_Prime) {}

PrimeReader::~PrimeReader()
{
    StopCapture();
    ClearMarkers();
}

void PrimeReader::SelectCamera(PrimeCameraRecord* camera)
{
    selected = camera;
    SelectRecord(camera);
}

void PrimeReader::ReselectCamera()
{
    // The selection text is the camera's serial.
    PrimeCameraRecord* record = SelectedCameraId.empty() ? nullptr : PrimeCameraSystem::Get().FindBySerial(SelectedCameraId);
    const std::string wanted = SelectedCameraId;
    SelectCamera(record);
    if (!record) SelectedCameraId = wanted;
}

void PrimeReader::WriteJson(JsonWriter& writer)
{
    writer.StartObject();
    if (KeepsSelection) writer.Member("Selected", SelectedCameraId);
    writer.EndObject();
}

void PrimeReader::ReadJson(const JsonValue& value)
{
    if (!KeepsSelection || !value.IsObject()) return;
    if (auto it = value.FindMember("Selected"); it != value.MemberEnd() && it->value.IsString())
    {
        SelectedCameraId.assign(it->value.GetString(), it->value.GetStringLength());
        ReselectCamera();
    }
}

glm::ivec2 PrimeReader::GetResolution() { return {width.load(), height.load()}; }

PrimeCameraSettings PrimeReader::Settings()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    return settings;
}

void PrimeReader::ChangeSettings(const PrimeCameraSettings& changed, unsigned pending)
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    // The video type is the reader's own, moved by SetVideoType alone: an Okul capture sets its
    // mode there, and a setting changed meanwhile must not hand the camera the device's mode
    // (now, through a raised type bit, or at the next start of the stream).
    const int type = settings.VideoType;
    settings = changed;
    settings.VideoType = type;
    pendingBits |= pending;
    SettingsPending = pendingBits != 0;
}

void PrimeReader::SetVideoType(int type)
{
    {
        std::lock_guard<std::mutex> lock(settingsMutex);
        settings.VideoType = type;
        pendingBits |= PrimeCameraSettings::Pending_VideoType;
        SettingsPending = true;
    }
    std::shared_ptr<vxprime::Camera> camera = streamed ? streamed : (selected ? selected->Camera : nullptr);
    if (camera) ApplyImageSize(*camera, type);
}

void PrimeReader::ApplyImageSize(vxprime::Camera& camera, int type)
{
    int w = camera.Width(), h = camera.Height();
    if (w > 4095 && type == kVideoMjpeg)
    {
        w >>= 1;
        h >>= 1;
    }
    width = w;
    height = h;
}

void PrimeReader::SetLedMode(int mode)
{
    ledMode = mode;
    identifyDuration = -1;
    ledRefresh = true;
}

void PrimeReader::StartIdentify(int durationMs)
{
    ledMode = 1;
    identifyEnd = SteadyNanoseconds() + static_cast<int64_t>(durationMs) * 1000000;
    identifyPhase = 1;
    identifyDuration = durationMs;
    ledRefresh = true;
}

std::vector<PrimeMarker> PrimeReader::CopyMarkers()
{
    std::lock_guard<std::mutex> lock(FrameMutex);
    return markers;
}

size_t PrimeReader::MarkerCount()
{
    std::lock_guard<std::mutex> lock(FrameMutex);
    return markers.size();
}

void PrimeReader::ClearMarkers()
{
    std::lock_guard<std::mutex> lock(FrameMutex);
    markers.clear();
}

bool PrimeReader::StartStream()
{
    if (Streaming.load()) return true;
    if (!selected || !selected->Camera) return false;
    std::shared_ptr<vxprime::Camera> camera = selected->Camera;
    width = camera->Width();
    height = camera->Height();
    FrameCounter = 0;
    {
        // The set-up applies every setting: nothing is left pending from before the start.
        std::lock_guard<std::mutex> lock(settingsMutex);
        pendingBits = 0;
        SettingsPending = false;
    }
    streamed = camera;
    Streaming = true;
    try
    {
        capture = std::thread(&PrimeReader::CaptureLoop, this, camera);
    }
    catch (const std::system_error& error)
    {
        Streaming = false;
        streamed.reset();
        LogMessage("Prime", LogLevel_Error, "Prime camera %s: the capture thread could not start: %s",
                   SelectedCameraId.c_str(), error.what());
        return false;
    }
    return true;
}

bool PrimeReader::StopStream()
{
    StopCapture();
    return true;
}

void PrimeReader::StopCapture()
{
    Streaming = false;
    if (capture.joinable()) capture.join();
    if (streamed) streamed->Stop(true);
    streamed.reset();
    std::lock_guard<std::mutex> lock(FrameMutex);
    NewestFrame.release();
    // A stopped camera sees no markers: the last object frame's are no answer any more.
    markers.clear();
}

void PrimeReader::SetStatusColour(vxprime::Camera& camera, float r, float g, float b)
{
    if (r == 0.0f && g == 0.0f && b == 0.0f)
    {
        camera.SetStatusIntensity(0);
        camera.SetStatusRingRGB(0, 0, 0);
        return;
    }
    camera.SetStatusIntensity(255);
    camera.SetStatusRingRGB(static_cast<int>(r * 255.0f), static_cast<int>(g * 255.0f), static_cast<int>(b * 255.0f));
}

void PrimeReader::ApplyLedMode(vxprime::Camera& camera)
{
    const int mode = ledMode.load();
    if (mode == 0)
    {
        SetStatusColour(camera, 0.0f, 0.0f, 0.0f);
        return;
    }
    const ImVec4& c = UiPalette.floats[mode == 1 ? kPaletteIdentify : kPaletteHighlight];
    SetStatusColour(camera, c.x, c.y, c.z);
}

void PrimeReader::CaptureLoop(std::shared_ptr<vxprime::Camera> cameraHandle)
{
    vxprime::Camera& camera = *cameraHandle;
    PrimeCameraSettings current = Settings();
    int type = current.VideoType;
    ApplyImageSize(camera, type);
    camera.SetVideoType(type);
    camera.AttachActiveLabels(true);
    vxprime::DistortionModel model;
    camera.GetDistortionModel(model);
    camera.SetIllumination(current.Led ? 255 : 0);
    ledMode = 0;
    identifyDuration = -1;
    ApplyLedMode(camera);
    ledRefresh = false;
    camera.SetTextOverlay(current.TextOverlay);
    camera.SetObjectColor(PackPrimeObjectColour(current.Red, current.Green, current.Blue));
    camera.SetExposure(current.Exposure);
    camera.SetMJPEGQuality(current.MjpegQuality);
    camera.SetIRFilter(current.IrFilter);
    camera.SetThreshold(current.Threshold);
    camera.SetImagerGain(current.Gain);
    camera.Start();
    {
        std::lock_guard<std::mutex> lock(FrameMutex);
        NewestFrame = cv::Mat(height.load(), width.load(), CV_8UC1, cv::Scalar(0));
    }
    int lastFrameId = -1;
    int shownPhase = -1;
    cv::Mat raw;
    while (Streaming.load())
    {
        if (std::shared_ptr<vxprime::Frame> frame = camera.LatestFrame())
        {
            const PrimeCameraSettings filter = Settings();
            const int w = width.load(), h = height.load();
            std::lock_guard<std::mutex> lock(FrameMutex);
            if (NewestFrame.rows != h || NewestFrame.cols != w || NewestFrame.type() != CV_8UC1)
                NewestFrame = cv::Mat(h, w, CV_8UC1, cv::Scalar(0));
            bool remapped = false;
            if (Undistort.load() && !IsMarkerMode(type))
            {
                std::lock_guard<std::mutex> lens(LensMutex);
                if (!CameraMatrix.empty() && !Distortion.empty())
                {
                    raw.create(h, w, CV_8UC1);
                    frame->Rasterize(w, h, raw.data);
                    cv::Mat out;
                    UndistortFrame(raw, CameraMatrix, Distortion, LensId, out, UndistortMap1, UndistortMap2);
                    if (out.size() == NewestFrame.size() && out.type() == CV_8UC1) out.copyTo(NewestFrame);
                    remapped = true;
                }
            }
            if (!remapped) frame->Rasterize(w, h, NewestFrame.data);
            if (IsMarkerMode(type))
            {
                markers.clear();
                for (int i = 0; i < frame->ObjectCount(); ++i)
                {
                    const vxprime::FrameObject object = frame->Object(i);
                    if (!PrimeObjectPasses(filter, object.area, object.aspect, object.roundness, object.flags)) continue;
                    float x = object.x, y = object.y;
                    vxprime::Undistort2DPoint(model, x, y);
                    // A point the library or the lens model put beyond any int (or at no number
                    // at all) has no place on the picture: its ring has no pixel, and the marker
                    // lists hand on int coordinates.
                    if (!HasIntCoordinate(x) || !HasIntCoordinate(y)) continue;
                    markers.push_back({x, y, object.pseudoLabel});
                    if (!filter.MarkerOverlay) continue;
                    const cv::Point at(static_cast<int>(x), static_cast<int>(y));
                    cv::circle(NewestFrame, at, 8, cv::Scalar(255), 1, cv::LINE_8);
                    char text[32];
                    std::snprintf(text, sizeof(text), "[%d]", object.pseudoLabel);
                    cv::putText(NewestFrame, text, cv::Point(at.x + 16, at.y), cv::FONT_HERSHEY_COMPLEX_SMALL, 1.0,
                                cv::Scalar(255), 1, cv::LINE_8);
                }
            }
            else
            {
                // The other modes find no objects: markers of an earlier object mode would be
                // read as seen in this frame.
                markers.clear();
            }
            if (type == kVideoGrey || frame->FrameID() != lastFrameId)
            {
                ++FrameCounter;
                lastFrameId = frame->FrameID();
            }
        }

        PrimeCameraSettings changed;
        unsigned bits = 0;
        {
            std::lock_guard<std::mutex> lock(settingsMutex);
            bits = pendingBits;
            pendingBits = 0;
            SettingsPending = false;
            changed = settings;
        }
        if (bits & PrimeCameraSettings::Pending_VideoType)
        {
            camera.SetVideoType(changed.VideoType);
            type = changed.VideoType;
        }
        if (bits & PrimeCameraSettings::Pending_Led) camera.SetIllumination(changed.Led ? 255 : 0);
        if (bits & PrimeCameraSettings::Pending_TextOverlay) camera.SetTextOverlay(changed.TextOverlay);
        if (bits & PrimeCameraSettings::Pending_ObjectColour)
            camera.SetObjectColor(PackPrimeObjectColour(changed.Red, changed.Green, changed.Blue));
        if (bits & PrimeCameraSettings::Pending_MjpegQuality) camera.SetMJPEGQuality(changed.MjpegQuality);
        if (bits & PrimeCameraSettings::Pending_IrFilter) camera.SetIRFilter(changed.IrFilter);
        if (bits & PrimeCameraSettings::Pending_Threshold) camera.SetThreshold(changed.Threshold);
        if (bits & PrimeCameraSettings::Pending_Exposure) camera.SetExposure(changed.Exposure);
        if (bits & PrimeCameraSettings::Pending_Gain) camera.SetImagerGain(changed.Gain);

        if (ledRefresh.exchange(false))
        {
            ApplyLedMode(camera);
            shownPhase = -1;
        }
        if (const int duration = identifyDuration.load(); duration != -1)
        {
            const int64_t remainingNs = identifyEnd.load() - SteadyNanoseconds();
            const float remaining = static_cast<float>(remainingNs / 1000000);
            const int phase = PrimeIdentifyPhase(remaining, static_cast<float>(duration));
            if (phase == 0)
            {
                ledMode = 0;
                identifyPhase = 0;
                identifyDuration = -1;
                ApplyLedMode(camera);
                shownPhase = -1;
            }
            else if (phase != shownPhase)
            {
                identifyPhase = phase;
                shownPhase = phase;
                if (phase == 1 || phase == 3)
                {
                    const ImVec4& c = UiPalette.floats[kPaletteIdentify];
                    SetStatusColour(camera, c.x, c.y, c.z);
                }
                else
                    SetStatusColour(camera, 0.0f, 0.0f, 0.0f);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    camera.AttachActiveLabels(false);
    Streaming = false;
}

// ---- discovery ------------------------------------------------------------------------------

PrimeCameraSystem& PrimeCameraSystem::Get()
{
    static PrimeCameraSystem system;
    return system;
}

bool PrimeCameraSystem::StartDiscovery(std::vector<DeviceSource>* sources)
{
    if (discovery.joinable()) return false;
    target = sources;
    ended = false;
    discovery = std::thread(&PrimeCameraSystem::Discover, this);
    return true;
}

void PrimeCameraSystem::Discover()
{
    std::shared_ptr<vxprime::CameraManager> manager = vxprime::ShareCameraManager();
    manager->WaitForInitialization();
    std::vector<std::string> texts;
    if (!manager->AreCamerasInitialized())
        texts = {"Error"};
    else
        texts = manager->CameraSerialTexts();
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        result = std::move(texts);
    }
    ended = true;
}

void PrimeCameraSystem::Collect()
{
    if (!discovery.joinable() || !ended.load()) return;
    Finish();
}

void PrimeCameraSystem::Finish()
{
    if (!discovery.joinable()) return;
    discovery.join();
    std::vector<std::string> texts;
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        texts = std::move(result);
        result.clear();
    }
    OnCameraList(texts);
}

PrimeCameraRecord* PrimeCameraSystem::FindBySerial(const std::string& serial) const
{
    for (const auto& camera : cameras)
        if (camera->Serial == serial) return camera.get();
    return nullptr;
}

void PrimeCameraSystem::OnCameraList(const std::vector<std::string>& texts)
{
    status = 0;
    if (texts.size() == 1 && texts[0] == "Error")
    {
        status = 2;
        return;
    }
    std::shared_ptr<vxprime::CameraManager> manager = vxprime::ShareCameraManager();
    std::vector<std::pair<PrimeCameraRecord*, int>> seen;
    for (const auto& camera : cameras) seen.emplace_back(camera.get(), 0);
    for (const std::string& text : texts)
    {
        if (text.empty()) continue;
        const std::string serial = text.substr(1);
        bool known = false;
        for (auto& [entry, count] : seen)
            if (entry->Serial == serial)
            {
                ++count;
                known = true;
            }
        if (known) continue;
        // The serial is the number its leading digits spell; what follows them does not count,
        // and a text that starts with no digit names no camera.
        unsigned number = 0;
        if (!LeadingSerial(serial, number)) continue;
        std::shared_ptr<vxprime::Camera> camera = manager->GetCameraBySerial(number);
        if (!camera) continue;
        auto entry = std::make_unique<PrimeCameraRecord>();
        entry->Family = OkulCameraKind_Prime;
        entry->Serial = serial;
        entry->SerialNumber = serial;
        entry->Camera = camera;
        entry->Name = camera->Name();
        // The device finds its camera by the serial after the name's last "#": a name that does
        // not end in it already (one of the camera's own may hold a "#" too) gets it appended.
        if (!EndsWithSerial(entry->Name, serial)) entry->Name += " #" + serial;
        // The selection text is the serial the camera is filed under.
        entry->Id = serial;
        entry->Model = std::to_string(camera->Model());
        seen.emplace_back(entry.get(), 1);
        cameras.push_back(std::move(entry));
    }
    for (const auto& [entry, count] : seen)
    {
        if (count != 0)
        {
            if (target) target->push_back({std::string(), entry->Name, LocalDataAddress()});
            if (target) target->back().Details = std::to_string(entry->Camera->Revision());
            continue;
        }
        // The camera went away: every reader streaming it stops and reports it lost (its
        // device turns Running off), and no reader keeps the entry.
        for (OkulReader* reader : LiveOkulReadersOf(OkulCameraKind_Prime))
        {
            if (reader->SelectedCamera != entry) continue;
            if (reader->Streaming.load())
            {
                reader->StopStream();
                reader->ClosedByReader = true;
            }
            reader->SelectCamera(static_cast<PrimeCameraRecord*>(nullptr));
        }
        for (auto it = cameras.begin(); it != cameras.end(); ++it)
            if (it->get() == entry)
            {
                cameras.erase(it);
                break;
            }
    }
    // Readers that were read with a camera before a discovery found it take it now.
    for (OkulReader* reader : LiveOkulReadersOf(OkulCameraKind_Prime))
        if (!reader->SelectedCamera && !reader->SelectedCameraId.empty()) reader->ReselectCamera();
    const size_t found = target ? target->size() : 0;
    LogMessage("Devices", LogLevel_Info, "%d PrimeCamera sources found ...", static_cast<int>(found));
}

void PrimeCameraSystem::Shutdown()
{
    if (discovery.joinable()) discovery.join();
    {
        std::lock_guard<std::mutex> lock(resultMutex);
        result.clear();
    }
    for (const auto& entry : cameras)
        for (OkulReader* reader : LiveOkulReadersOf(OkulCameraKind_Prime))
            if (reader->SelectedCamera == entry.get())
            {
                reader->StopStream();
                reader->SelectCamera(static_cast<PrimeCameraRecord*>(nullptr));
            }
    cameras.clear();
    target = nullptr;
    status = -1;
}
