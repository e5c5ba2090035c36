#include "devices/cameras/realsense/RealSenseReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/LingeringDeviceWork.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "ui/DrawingHelpers.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <strings.h>
#include <thread>

namespace
{
struct Size2
{
    int32_t w;
    int32_t h;
};
constexpr Size2 kColorSizes[] = {{320, 180}, {320, 240}, {424, 240}, {640, 360}, {640, 480},
                                 {848, 480}, {960, 540}, {1280, 720}, {1920, 1080}};
constexpr Size2 kStereoSizes[] = {{424, 240}, {480, 270}, {640, 360}, {640, 480}, {848, 480}, {1280, 720}};
constexpr uint32_t kColorSizeCount = sizeof kColorSizes / sizeof kColorSizes[0];
constexpr uint32_t kStereoSizeCount = sizeof kStereoSizes / sizeof kStereoSizes[0];
// The frame-sync control frames around a stop, which may wait up to a frame time-out.
// As the cluster's sync receivers read them: busy while it stops, ready once it has stopped.
constexpr uint8_t kSyncFrameBusy = 7;
constexpr uint8_t kSyncFrameReady = 6;

std::vector<int> ColorRates(int variant)
{
    std::vector<std::string> names;
    FillColorFrameRateNames(names, variant);
    std::vector<int> rates;
    for (const std::string& n : names) rates.push_back(std::stoi(n));
    return rates;
}

std::vector<int> StereoRates(int variant)
{
    std::vector<std::string> names;
    FillDepthFrameRateNames(names, variant);
    std::vector<int> rates;
    for (const std::string& n : names) rates.push_back(std::stoi(n));
    return rates;
}

int IndexOf(const std::vector<int>& list, int rate)
{
    const auto it = std::find(list.begin(), list.end(), rate);
    return it == list.end() ? -1 : int(it - list.begin());
}

// Enabled on the list's machine; the serial is the text inside the last parentheses.
std::string SerialOf(const std::string& source)
{
    const size_t open = source.rfind('(');
    if (open == std::string::npos) return source;
    const size_t close = source.find(')', open + 1);
    return source.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
}
}  // namespace

int RealSenseColorRateVariant(uint32_t resolutionIndex)
{
    if (resolutionIndex == 7 || resolutionIndex == 8) return 2;
    if (resolutionIndex == 0 || resolutionIndex == 1) return 1;
    return 0;
}

int RealSenseStereoRateVariant(uint32_t resolutionIndex) { return resolutionIndex == 5 ? 2 : 0; }

uint32_t RemapRealSenseColorRate(uint32_t index, int fromVariant, int toVariant)
{
    if (fromVariant == toVariant) return index;
    const std::vector<int> from = ColorRates(fromVariant), to = ColorRates(toVariant);
    if (index >= from.size()) return index;
    int rate = from[index];
    if (toVariant == 2) rate = std::min(rate, 30);          // into "6 15 30": above 30 becomes 30
    else if (toVariant == 1 && rate != 6) rate = 30;        // into "6 30 60": all but 6 become 30
    const int at = IndexOf(to, rate);
    return at < 0 ? index : uint32_t(at);
}

// The capture thread owns nothing of the device: it works on the reader and the hand-over of
// its run, so that a run let go of while its thread waits (up to the reader's time-out for a
// frame set) ends by itself, and the pipeline goes only after that last wait.
class RealSenseReceiverDeviceNode::CaptureRun final : public LingeringDeviceWork
{
public:
    explicit CaptureRun(std::shared_ptr<RealSenseReader> r) : reader(std::move(r))
    {
        thread = std::thread([this] { Loop(); });
    }
    // At once when Finished.
    ~CaptureRun() override
    {
        if (thread.joinable()) thread.join();
    }
    bool Finished() const override { return finished.load(); }

    const std::shared_ptr<RealSenseReader> reader;
    std::atomic<bool> running{true};
    std::atomic<bool> frameReady{false};
    CvMatSlot handOverDepth;
    CvMatSlot handOverColor;

private:
    void Loop()
    {
        while (running.load())
        {
            if (!frameReady.load(std::memory_order_acquire))
            {
                reader->Update(true, true);
                if (!running.load()) break;
                handOverDepth.SetClone(*reader->depthImage);
                handOverColor.SetClone(*reader->colorImage);
                frameReady.store(true, std::memory_order_release);
            }
            // The pair waits for the main thread; the thread naps instead of spinning hot.
            while (frameReady.load(std::memory_order_acquire) && running.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        frameReady.store(true, std::memory_order_release);
        reader->Stop();
        finished.store(true);
    }

    std::atomic<bool> finished{false};
    std::thread thread;
};

RealSenseReceiverDeviceNode::RealSenseReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_RealSenseReceiver, position),
      RgbResolution(this, 221, 5u, RecordPropertyChange),
      StereoResolution(this, 222, 4u, RecordPropertyChange),
      RgbFps(this, 223, 2u, RecordPropertyChange),
      StereoFps(this, 224, 2u, RecordPropertyChange),
      StereoColorScheme(this, 225, 2u, RecordPropertyChange),
      StereoHistogramEqual(this, 226, false, RecordPropertyChange),
      StereoMaxDistance(this, 227, 6.0f, RecordPropertyChange),
      StereoMinDistance(this, 228, 0.2f, RecordPropertyChange),
      reader(std::make_shared<RealSenseReader>())
{
    AddProperty(&RgbResolution);
    AddProperty(&StereoResolution);
    AddProperty(&RgbFps);
    AddProperty(&StereoFps);
    AddProperty(&StereoColorScheme);
    AddProperty(&StereoHistogramEqual);
    AddProperty(&StereoMaxDistance);
    AddProperty(&StereoMinDistance);
    IsSender = false;
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    FillColorSchemeNames(colorSchemes);
    FillResolutionNames(colorResolutions, stereoResolutions);
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(DeviceFamily_RealSense);
}

RealSenseReceiverDeviceNode::~RealSenseReceiverDeviceNode()
{
    if (opened) Stop();
    else StopCapture();
}

void RealSenseReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    switch (propertyId)
    {
    case 227:
    case 228: reader->SetDistanceRange(StereoMinDistance.Value(), StereoMaxDistance.Value()); break;
    case 226: reader->SetHistogramEqualization(StereoHistogramEqual.Value() ? 1.0f : 0.0f); break;
    case 225: reader->SetColorScheme(float(StereoColorScheme.Value())); break;
    case 221:
    case 222:
    case 223:
    case 224: ApplyStreamSettings(); break;
    default: break;
    }
}

void RealSenseReceiverDeviceNode::ApplyStreamSettings()
{
    const uint32_t c = RgbResolution.Value(), s = StereoResolution.Value();
    colorConfig.width = c < kColorSizeCount ? kColorSizes[c].w : 848;
    colorConfig.height = c < kColorSizeCount ? kColorSizes[c].h : 480;
    const std::vector<int> colorRates = ColorRates(c < kColorSizeCount ? RealSenseColorRateVariant(c) : 0);
    colorConfig.fps = RgbFps.Value() < colorRates.size() ? colorRates[RgbFps.Value()] : 30;
    stereoConfig.width = s < kStereoSizeCount ? kStereoSizes[s].w : 848;
    stereoConfig.height = s < kStereoSizeCount ? kStereoSizes[s].h : 480;
    const std::vector<int> stereoRates = StereoRates(RealSenseStereoRateVariant(s));
    stereoConfig.fps = StereoFps.Value() < stereoRates.size() ? stereoRates[StereoFps.Value()] : 30;
}

void RealSenseReceiverDeviceNode::ChooseColorResolution(uint32_t index)
{
    if (index == RgbResolution.Value()) return;
    const int from = RealSenseColorRateVariant(RgbResolution.Value()), to = RealSenseColorRateVariant(index);
    const uint32_t rate = RemapRealSenseColorRate(RgbFps.Value(), from, to);
    UndoController* undo = GetUndoController();
    const bool grouped = rate != RgbFps.Value() && undo;
    if (grouped) undo->BeginTransaction("RealSense resolution");
    RgbResolution.Set(index, 0);
    if (rate != RgbFps.Value()) RgbFps.Set(rate, 0);
    if (grouped) undo->EndTransaction(true);
    ApplyStreamSettings();
}

void RealSenseReceiverDeviceNode::ChooseStereoResolution(uint32_t index)
{
    if (index == StereoResolution.Value()) return;
    const bool clamp = RealSenseStereoRateVariant(index) == 2 && StereoFps.Value() > 2;
    UndoController* undo = GetUndoController();
    if (clamp && undo) undo->BeginTransaction("RealSense resolution");
    StereoResolution.Set(index, 0);
    if (clamp) StereoFps.Set(2u, 0);
    if (clamp && undo) undo->EndTransaction(true);
    ApplyStreamSettings();
}

void RealSenseReceiverDeviceNode::ResetColorizer()
{
    UndoController* undo = GetUndoController();
    if (undo) undo->BeginTransaction("RealSense colorizer");
    StereoMinDistance.Set(0.2f, 0);
    StereoMaxDistance.Set(6.0f, 0);
    StereoColorScheme.Set(9u, 0);
    StereoHistogramEqual.Set(false, 0);
    if (undo) undo->EndTransaction(true);
    OnPropertyChanged(227);
    OnPropertyChanged(225);
    OnPropertyChanged(226);
}

void RealSenseReceiverDeviceNode::OrderDistances()
{
    float lo = StereoMinDistance.Value(), hi = StereoMaxDistance.Value();
    if (!std::isfinite(lo)) lo = 0.2f;
    if (!std::isfinite(hi)) hi = 6.0f;
    if (lo < 0.0f) lo = 0.0f;
    if (lo > hi) lo = hi;
    if (hi < lo) hi = lo;
    if (hi > 16.0f) hi = 16.0f;
    if (lo > hi) lo = hi;
    if (lo != StereoMinDistance.Value()) StereoMinDistance.Set(lo);
    if (hi != StereoMaxDistance.Value()) StereoMaxDistance.Set(hi);
    reader->SetDistanceRange(lo, hi);
}

void RealSenseReceiverDeviceNode::EndDistanceDragCutShort()
{
    if (!distanceDrag) return;
    VXProperty<float>& property = *distanceDrag;
    distanceDrag = nullptr;
    ScopedUndoStep step("RealSense depth range");
    property.Commit();
    OrderDistances();
}

void RealSenseReceiverDeviceNode::RefreshStatus()
{
    if (EnabledState && !opened)
    {
        if (!Open())
        {
            EnabledState = false;
            Running.Set(false, 0);
        }
    }
    else if (!EnabledState && opened)
    {
        Disable();
        reader->running = false;
    }
    if (Running.Value() != EnabledState.load()) EnabledState = Running.Value();
}

bool RealSenseReceiverDeviceNode::Open()
{
    if (opened) return false;
    bool local = false;
    const bool ok = EnableForOpen(local, sourceName, DeviceFamily_RealSense);
    if (!ok) return false;
    if (!local)
    {
        opened = true;
        return true;
    }
    if (DeviceController* controller = GetDeviceController())
    {
        std::vector<VDeviceNode*> others;
        controller->CollectDevicesByType(others, {DeviceType_RealSenseReceiver});
        for (VDeviceNode* other : others)
        {
            auto* camera = dynamic_cast<RealSenseReceiverDeviceNode*>(other);
            if (!camera || camera == this || !camera->opened) continue;
            if (strcasecmp(camera->sourceName.c_str(), sourceName.c_str()) != 0) continue;
            LogAndForward("RealSense", LogLevel_Warning, "Device \"%s\" is taken", sourceName.c_str());
            sourceName.clear();
            opened = false;
            return false;
        }
    }
    StartCapture();
    // A camera that does not start is a failed open: said once, and Running goes off, rather
    // than a device that shows itself opened with nothing behind it.
    if (!reader->running)
    {
        LogAndForward("RealSense", LogLevel_Error, "Failed to start \"%s\": %s", sourceName.c_str(),
                      reader->lastError.empty() ? "unknown error" : reader->lastError.c_str());
        reader->Stop();
        sourceName.clear();
        opened = false;
        return false;
    }
    opened = EnabledState;
    return true;
}

void RealSenseReceiverDeviceNode::StartCapture()
{
    ApplyStreamSettings();
    OnPropertyChanged(227);
    OnPropertyChanged(228);
    OnPropertyChanged(225);
    OnPropertyChanged(226);
    reader->colorStream.width = colorConfig.width;
    reader->colorStream.height = colorConfig.height;
    reader->colorStream.fps = colorConfig.fps;
    reader->depthStream.width = stereoConfig.width;
    reader->depthStream.height = stereoConfig.height;
    reader->depthStream.fps = stereoConfig.fps;
    reader->serial = SerialOf(sourceName);
    reader->running = reader->Start();
    if (!reader->running) return;
    if (!capture) capture = std::make_unique<CaptureRun>(reader);
}

void RealSenseReceiverDeviceNode::StopCapture()
{
    // Only a device that streamed tells the group (a device closed without a camera does not).
    const auto syncFrame = capture ? GetDeviceControllerHooks().sendSyncControlFrame : nullptr;
    if (syncFrame) syncFrame(kSyncFrameBusy);
    if (capture)
    {
        capture->running = false;
        if (capture->Finished())
            capture.reset();
        else
        {
            // The thread may sit in its wait for a frame set for many seconds; nothing here
            // waits for it. The run stops its pipeline once the wait is over, and the device
            // goes on with a reader of its own, set up as the properties say.
            KeepDeviceWorkUntilFinished(std::move(capture));
            reader = std::make_shared<RealSenseReader>();
            OnPropertyChanged(227);
            OnPropertyChanged(225);
            OnPropertyChanged(226);
        }
    }
    else
        reader->Stop();
    depthTexture.reset();
    depthImage.Release();
    colorImage.Release();
    if (syncFrame) syncFrame(kSyncFrameReady);
}

void RealSenseReceiverDeviceNode::Stop()
{
    StopCapture();
    NoteDeviceDisabled(*this);
    nodeFlags &= ~DeviceFlag_RunsElsewhere;
    sourceName.clear();
    opened = false;
}

void RealSenseReceiverDeviceNode::Disable() { Stop(); }

void RealSenseReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (capture && capture->running.load() && capture->frameReady.load(std::memory_order_acquire)) TakeFrames();
}

void RealSenseReceiverDeviceNode::TakeFrames()
{
    depthImage.SetCloneShared(capture->handOverDepth.GetImageShared());
    colorImage.SetCloneShared(capture->handOverColor.GetImageShared());
    depthTexture.reset();
    const cv::Mat& depth = depthImage.GetImage();
    if (capture->running.load() && !depth.empty() && depth.type() == CV_8UC3)
    {
        // The reader's rows run bottom first, which is how GL stores a texture: uploaded as
        // they are, the picture stands upright. Its channels are OpenCV's blue, green, red.
        GlTexture::Format format;
        format.dataFormat = GL_BGR;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const cv::Mat packed = depth.isContinuous() ? depth : depth.clone();
        depthTexture = GlTexture::Create2D(packed.cols, packed.rows, packed.data, format);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    capture->frameReady.store(false, std::memory_order_release);
}

std::shared_ptr<NodeTexture> RealSenseReceiverDeviceNode::GetTexture()
{
    if (!depthTexture) return nullptr;
    return NodeTexture::Wrap(depthTexture->GetId(), depthTexture->GetWidth(), depthTexture->GetHeight(), GL_RGBA8,
                             depthTexture);
}

bool RealSenseReceiverDeviceNode::IsRunning()
{
    return depthTexture && depthTexture->GetWidth() > 0 && depthTexture->GetHeight() > 0;
}

void RealSenseReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    const auto finite = [](float v) { return std::isinf(v) ? 1.0f : v; };
    w.StartObject();
    w.Key("rgb_resolution");
    w.Uint(RgbResolution.Value());
    w.Key("stereo_resolution");
    w.Uint(StereoResolution.Value());
    w.Key("rgb_fps");
    w.Uint(RgbFps.Value());
    w.Key("stereo_fps");
    w.Uint(StereoFps.Value());
    w.Key("stereo_color_scheme");
    w.Uint(StereoColorScheme.Value());
    w.Key("stereo_histogram_equal");
    w.Bool(StereoHistogramEqual.Value());
    w.Key("stereo_max_distance");
    w.Float(finite(StereoMaxDistance.Value()));
    w.Key("stereo_min_distance");
    w.Float(finite(StereoMinDistance.Value()));
    w.EndObject();
}

void RealSenseReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    const auto uintKey = [&](const char* key, VXProperty<uint32_t>& property) {
        unsigned v = 0;
        if (ReadJsonUint(key, value, v)) property.SetSilently(v);
    };
    uintKey("rgb_resolution", RgbResolution);
    uintKey("stereo_resolution", StereoResolution);
    uintKey("rgb_fps", RgbFps);
    uintKey("stereo_fps", StereoFps);
    uintKey("stereo_color_scheme", StereoColorScheme);
    const auto equal = value.FindMember("stereo_histogram_equal");
    if (equal != value.MemberEnd()) StereoHistogramEqual.SetSilently(equal->value.IsTrue());
    float f = 0.0f;
    if (ReadJsonFloat("stereo_max_distance", value, f)) StereoMaxDistance.SetSilently(f);
    if (ReadJsonFloat("stereo_min_distance", value, f)) StereoMinDistance.SetSilently(f);
    ApplyStreamSettings();
}

void RealSenseReceiverDeviceNode::DrawReceiveToggle()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(IsRunning(), "Receiving");
    if (Thumbnail && depthTexture)
    {
        ImGui::Separator();
        ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)depthTexture->GetId(), depthTexture->GetWidth(),
                                   depthTexture->GetHeight()};
        bool flip = false;
        float width = Size.Value().x * ImGui::GetFontSize() / 12.0f;
        ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
        ImVec2 position = ImGui::GetCursorScreenPos();
        DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
    }
}

void RealSenseReceiverDeviceNode::DrawTexturePreview()
{
    if (!reader->running)
    {
        ImGui::TextUnformatted(RunsElsewhere() ? "Device is not local" : "Receiver not active");
        return;
    }
    if (!IsRunning())
    {
        ImGui::TextUnformatted("No texture from receiver");
        return;
    }
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)depthTexture->GetId(), depthTexture->GetWidth(),
                               depthTexture->GetHeight()};
    bool flip = false;
    float width = ImGui::GetContentRegionAvail().x;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, NameText(), &flip, &width, &position, &tint);
    const int w = depthTexture->GetWidth(), h = depthTexture->GetHeight();
    ImGui::Text("%d x %d px", w, h);
    ImGui::Text("Aspect ratio: %.2f", double(w) / double(h));
    ImGui::Text("Depth: %d", 3);
}

void RealSenseReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
        {
            ImGui::Text("Sender: %s", sourceName.c_str());
            ImGui::Text("Status: %s", reader->running ? "Connected" : "Not connected");
        }
        else
        {
            DrawRunOnSelector(DeviceFamily_RealSense);
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_RealSense);
            ImGui::Separator();
        }
    }
    if (!ImGui::CollapsingHeader("Camera settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        EndDistanceDragCutShort();
        return;
    }
    const auto combo = [](const char* label, const std::vector<std::string>& names, uint32_t current, uint32_t& chosen) {
        const char* preview = current < names.size() ? names[current].c_str() : "";
        bool picked = false;
        if (ImGui::BeginCombo(label, preview))
        {
            for (uint32_t i = 0; i < names.size(); ++i)
                if (ImGui::Selectable(names[i].c_str(), i == current))
                {
                    chosen = i;
                    picked = true;
                }
            ImGui::EndCombo();
        }
        return picked;
    };
    ImGui::BeginDisabled(opened);
    uint32_t chosen = 0;
    SeparatorWithText("RGB stream");
    if (combo("Resolution##rgb", colorResolutions, RgbResolution.Value(), chosen)) ChooseColorResolution(chosen);
    std::vector<std::string> rates;
    FillColorFrameRateNames(rates, RealSenseColorRateVariant(RgbResolution.Value()));
    if (combo("FPS##rgb", rates, RgbFps.Value(), chosen))
    {
        RgbFps.Set(chosen);
        OnPropertyChanged(223);
    }
    SeparatorWithText("Stereo stream");
    if (combo("Resolution##stereo", stereoResolutions, StereoResolution.Value(), chosen)) ChooseStereoResolution(chosen);
    FillDepthFrameRateNames(rates, RealSenseStereoRateVariant(StereoResolution.Value()));
    if (combo("FPS##stereo", rates, StereoFps.Value(), chosen))
    {
        StereoFps.Set(chosen);
        OnPropertyChanged(224);
    }
    ImGui::EndDisabled();

    SeparatorWithText("Colorizer");
    if (combo("Color schemes", colorSchemes, StereoColorScheme.Value(), chosen))
    {
        StereoColorScheme.Set(chosen);
        OnPropertyChanged(225);
    }
    bool equal = StereoHistogramEqual.Value();
    if (ImGui::Checkbox("Depth equalizer", &equal)) StereoHistogramEqual.Store(equal);
    if (ImGui::IsItemDeactivatedAfterEdit())
    {
        StereoHistogramEqual.Commit();
        OnPropertyChanged(226);
    }
    if (!StereoHistogramEqual.Value())
    {
        const auto drag = [this](const char* label, VXProperty<float>& property, float lo, float hi) {
            float v = property.Value();
            if (ImGui::DragFloat(label, &v, 0.01f, lo, hi, "%.3f"))
            {
                property.Store(v);
                property.InvokeCallback(true);
                property.NotifySecond();
                reader->SetDistanceRange(StereoMinDistance.Value(), StereoMaxDistance.Value());
            }
            if (ImGui::IsItemActive()) distanceDrag = &property;
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                // The edit and the order it is brought back into are one undo step: undone
                // alone, the typed value would come back with the minimum above the maximum.
                ScopedUndoStep step("RealSense depth range");
                property.Commit();
                OrderDistances();
            }
            if (ImGui::IsItemDeactivated()) distanceDrag = nullptr;
        };
        drag("Min depth [m]", StereoMinDistance, 0.0f, StereoMaxDistance.Value());
        drag("Max depth [m]", StereoMaxDistance, StereoMinDistance.Value(), 16.0f);
    }
    else
        EndDistanceDragCutShort();
    if (ImGui::Button("Reset to default", ImVec2(-1.0f, 0.0f))) ResetColorizer();
    if (ImGui::CollapsingHeader("Texture", ImGuiTreeNodeFlags_DefaultOpen)) DrawTexturePreview();
}

std::vector<std::string> RealSenseCameraSources()
{
    std::vector<std::pair<std::string, std::string>> found;
    RealSenseScan scan;
    scan.Run(found);
    std::vector<std::string> sources;
    for (const auto& [serial, name] : found) sources.push_back(name + " (" + serial + ")");
    return sources;
}
