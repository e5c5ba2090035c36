#include "devices/cameras/zed/ZEDReceiverDeviceNode.h"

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
#include "platform/sdk/zed/ZedLibrary.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace
{
constexpr const char* kCudaText =
    "This device requires a CUDA-enabled GPU and the necessary drivers to be installed on your system.";
constexpr float kMinDistance = 0.1f;
constexpr float kMaxDistance = 20.0f;

float ClampDistance(float v) { return std::isfinite(v) ? std::clamp(v, kMinDistance, kMaxDistance) : kMinDistance; }
}  // namespace

unsigned ZedSerialOfSource(const std::string& source)
{
    std::string text = source;
    const size_t open = source.rfind('(');
    if (open != std::string::npos)
    {
        const size_t close = source.find(')', open + 1);
        text = source.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    }
    // The serial is the run of digits the text starts with; a sign or a space before it, or
    // a number no serial holds (strtoul would wrap 4294967297 round to camera 1), is none.
    uint64_t serial = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9') break;
        serial = serial * 10 + static_cast<uint64_t>(c - '0');
        if (serial > std::numeric_limits<unsigned>::max()) return 0;
    }
    return static_cast<unsigned>(serial);
}

std::vector<std::string> ZedCameraSources(const std::vector<VDeviceNode*>& zedDevices)
{
    std::vector<unsigned> serials;
    std::vector<std::string> names;
    vxzed::Zed().GetZEDCameraNamesAndSerials(serials, names);
    std::vector<std::string> sources;
    for (size_t i = 0; i < serials.size() && i < names.size(); ++i)
        sources.push_back(names[i] + " (" + std::to_string(serials[i]) + ")");
    // A camera a device holds open is no longer listed by the library; its device names it.
    for (VDeviceNode* device : zedDevices)
        if (auto* zed = dynamic_cast<ZEDReceiverDeviceNode*>(device))
        {
            const std::string opened = zed->OpenedCameraSource();
            if (!opened.empty() && std::find(sources.begin(), sources.end(), opened) == sources.end())
                sources.push_back(opened);
        }
    return sources;
}

ZedCameraRecord::ZedCameraRecord()
    : depthImage(std::make_unique<cv::Mat>()), auxiliary(std::make_unique<cv::Mat>()),
      colourImage(std::make_unique<cv::Mat>())
{
}

ZedCameraRecord::~ZedCameraRecord() = default;

namespace
{
// A record with the library's handles.
std::unique_ptr<ZedCameraRecord> MakeZedRecord()
{
    auto record = std::make_unique<ZedCameraRecord>();
    record->parameters = vxzed::Zed().CreateZEDParameters();
    record->camera = vxzed::Zed().CreateZED();
    return record;
}

void ReleaseZedRecord(ZedCameraRecord& record)
{
    vxzed::Zed().ReleaseZED(record.camera);
    vxzed::Zed().ReleaseZEDParameters(record.parameters);
    record.camera = nullptr;
    record.parameters = nullptr;
}

// The grab thread: opens the camera, then fetches one frame at a time while the main thread
// takes them, and closes the camera when it is told to stop or a grab fails.
void RunZedGrab(ZedGrab& g)
{
    const vxzed::ZedEntryPoints& zed = vxzed::Zed();
    ZedCameraRecord& r = *g.record;
    if (!zed.IsZEDInitialized(r.camera)) r.lastError = zed.InitZED(r.camera, r.parameters);
    while (g.running.load())
    {
        if (!zed.IsZEDInitialized(r.camera)) break;
        if (g.frameReady.load())
        {
            // One frame in flight: wait for the main thread to take it.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        r.lastError = zed.GrabZEDData(r.camera, r.parameters) |
                      zed.GetZEDDepthImage(r.camera, r.parameters, *r.auxiliary, *r.depthImage) |
                      zed.GetZEDRGBImage(r.camera, r.parameters, *r.colourImage);
        if (r.lastError != 0) break;
        if (g.invert.load() && !r.depthImage->empty())
        {
            cv::Mat inverted;
            cv::subtract(cv::Scalar::all(255), *r.depthImage, inverted);
            g.depth.SetClone(inverted);
        }
        else
            g.depth.SetClone(*r.depthImage);
        g.colour.SetClone(*r.colourImage);
        g.frameReady.exchange(true);
    }
    zed.CloseZED(r.camera);
    g.frameReady = true;
    g.ended = true;
}

// A grab let go of while its thread still ran. The device controller keeps it until the thread
// has returned; then it frees the camera's handles and its hold on the library.
class EndingZedGrab final : public LingeringDeviceWork
{
public:
    EndingZedGrab(std::shared_ptr<ZedGrab> g, bool holdsLibrary) : grab(std::move(g)), library(holdsLibrary) {}
    ~EndingZedGrab() override
    {
        if (grab->thread.joinable()) grab->thread.join();
        ReleaseZedRecord(*grab->record);
        if (library) vxzed::ReleaseZedLibrary();
    }
    bool Finished() const override { return grab->ended.load(); }

private:
    std::shared_ptr<ZedGrab> grab;
    bool library;
};
}  // namespace

ZedGrab::ZedGrab() = default;

ZedGrab::~ZedGrab()
{
    if (thread.joinable()) thread.join();
}

ZEDReceiverDeviceNode::ZEDReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_ZedReceiver, position),
      CameraSerial(this, 221, 0u, RecordPropertyChange),
      DistanceMin(this, 222, 0.1f, RecordPropertyChange, QueueLiveEditCallback),
      DistanceMax(this, 223, 20.0f, RecordPropertyChange, QueueLiveEditCallback),
      Resolution(this, 224, 2, RecordPropertyChange),
      FPS(this, 225, 0, RecordPropertyChange),
      Invert(this, 226, false, RecordPropertyChange),
      grab(std::make_shared<ZedGrab>())
{
    AddProperty(&CameraSerial);
    AddProperty(&DistanceMin);
    AddProperty(&DistanceMax);
    AddProperty(&Resolution);
    AddProperty(&FPS);
    AddProperty(&Invert);
    libraryLoaded = vxzed::LoadZedLibrary();
    grab->record = MakeZedRecord();
    IsSender = false;
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(DeviceFamily_Zed);
}

ZEDReceiverDeviceNode::~ZEDReceiverDeviceNode()
{
    Stop();
    started = false;
    ReleaseZedRecord(Record());
    if (libraryLoaded) vxzed::ReleaseZedLibrary();
}

std::string ZEDReceiverDeviceNode::OpenedCameraSource() const
{
    if (!grab->running.load() || !vxzed::Zed().IsZEDInitialized(Record().camera)) return std::string();
    std::string model;
    vxzed::Zed().GetZEDCameraModelName(model, Record().camera);
    return model + " (" + std::to_string(vxzed::Zed().GetZEDCameraSerial(Record().camera)) + ")";
}

void ZEDReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    const vxzed::ZedEntryPoints& zed = vxzed::Zed();
    switch (propertyId)
    {
    case 221: zed.SelectZEDCameraFromSerial(Record().parameters, CameraSerial.Value()); break;
    case 222:
    case 223: zed.SetZEDMinMaxDistance(Record().parameters, DistanceMin.Value(), DistanceMax.Value()); break;
    case 224: zed.SetZEDResolution(Record().parameters, Resolution.Value()); break;
    case 225: zed.SetZEDFrameRate(Record().parameters, FPS.Value()); break;
    case 226: grab->invert = Invert.Value(); break;
    default: break;
    }
}

void ZEDReceiverDeviceNode::ApplySettings()
{
    const vxzed::ZedEntryPoints& zed = vxzed::Zed();
    zed.SetZEDMinMaxDistance(Record().parameters, DistanceMin.Value(), DistanceMax.Value());
    zed.SelectZEDCameraFromSerial(Record().parameters, CameraSerial.Value());
    zed.SetZEDResolution(Record().parameters, Resolution.Value());
    zed.SetZEDFrameRate(Record().parameters, FPS.Value());
    grab->invert = Invert.Value();
}

void ZEDReceiverDeviceNode::RefreshStatus()
{
    // A failed open switches Running off as an edit, so undo and the cluster's machines see it.
    RunDeviceEnableStep(*this, started, [this] { return Open(); }, nullptr);
}

bool ZEDReceiverDeviceNode::Open()
{
    if (started) return false;
    bool local = false;
    const bool ok = EnableForOpen(local, selectedSource, DeviceFamily_Zed);
    // Without the library no camera opens here (and none is listed here): one line says why,
    // and Running goes off, instead of a device that reports itself started while no frame can
    // ever come. A camera on another machine needs the library there only.
    if (ok && !local)
    {
        started = true;
        return true;
    }
    if (!ok && libraryLoaded)
    {
        started = false;
        return false;
    }
    if (!libraryLoaded)
    {
        const std::string& why = vxzed::ZedLibraryError();
        LogAndForward("Devices", LogLevel_Error, "Initializing ZED Camera Device failed (%s). %s",
                      why.empty() ? "library not loaded" : why.c_str(), kCudaText);
        selectedSource.clear();
        EnabledState = false;
        return false;
    }
    if (DeviceController* controller = GetDeviceController())
    {
        std::vector<VDeviceNode*> others;
        controller->CollectDevicesByType(others, {DeviceType_ZedReceiver});
        for (VDeviceNode* other : others)
        {
            auto* zed = dynamic_cast<ZEDReceiverDeviceNode*>(other);
            if (!zed || zed == this || !zed->Running.Value() || zed->selectedSource != selectedSource) continue;
            if (!zed->started) continue;  // only a camera already held by a started device is taken
            dataLog.AppendLine("Selected ZED device %s is taken.\n", selectedSource.c_str());
            LogAndForward("ZED", LogLevel_Warning, "Selected ZED device \"%s\" is taken.", selectedSource.c_str());
            return false;
        }
    }
    const DeviceSourceList* sources = GetDeviceSources();
    if (sources && sources->HasZedSource(selectedSource) && !grab->running.load()) StartGrab();
    started = true;
    return true;
}

void ZEDReceiverDeviceNode::StartGrab()
{
    if (grab->running.load()) return;
    dataLog.AppendLine("Initializing.\n");
    LogMessage("Devices", LogLevel_Info, "Initializing ZED.");
    serialText = std::to_string(ZedSerialOfSource(selectedSource));
    vxzed::Zed().SelectZEDCameraFromSerial(Record().parameters, ZedSerialOfSource(selectedSource));
    grab->running = true;
    grab->frameReady = false;
    grab->ended = false;
    reportPending = true;
    // The thread works on the grab alone; whoever holds the grab last joins the thread first.
    if (!grab->thread.joinable()) grab->thread = std::thread([g = grab.get()] { RunZedGrab(*g); });
}

void ZEDReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    // However Invert changed (inspector, undo, a load), the grab thread sees it from here.
    grab->invert = Invert.Value();
    const DeviceSourceList* sources = GetDeviceSources();
    if (!sources || !sources->HasZedSource(selectedSource) || !started || !grab->frameReady.load()) return;
    if (!vxzed::Zed().IsZEDInitialized(Record().camera))
    {
        started = false;
        Stop();
        return;
    }
    TakeFrame();
}

void ZEDReceiverDeviceNode::TakeFrame()
{
    depthSlot.SetClone(grab->depth.GetImage());
    colourSlot.SetClone(grab->colour.GetImage());
    const cv::Mat& depth = depthSlot.GetImage();
    if (texture && (texture->GetWidth() != depth.cols || texture->GetHeight() != depth.rows)) texture.reset();
    if (!depth.empty() && depth.type() == CV_8UC3)
    {
        if (!texture)
        {
            GlTexture::Format format;
            format.dataFormat = GL_BGR;
            texture = GlTexture::Create2D(depth.cols, depth.rows, nullptr, format);
        }
        if (texture)
        {
            // The library's rows run top first; GL keeps the bottom row first, so the rows go
            // up reversed and the picture stands upright.
            cv::Mat upright;
            cv::flip(depth, upright, 0);
            glBindTexture(GL_TEXTURE_2D, texture->GetId());
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, upright.cols, upright.rows, GL_BGR, GL_UNSIGNED_BYTE, upright.data);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
    initialised = vxzed::Zed().IsZEDInitialized(Record().camera);
    grab->frameReady = false;
    if (reportPending) ReportStart("Error initializing\n");
}

void ZEDReceiverDeviceNode::ReportStart(const char* plainFailure)
{
    if (initialised)
    {
        dataLog.AppendLine("Initialization completed.\n");
        LogMessage("Devices", LogLevel_Info, "ZED Initialization completed.");
    }
    else
    {
        std::string text;
        vxzed::Zed().ZEDErrorValueToString(text, Record().lastError);
        if (!text.empty()) dataLog.AppendLine("Error initializing: %s\n", text.c_str());
        else dataLog.AppendLine("%s", plainFailure);
        LogMessage("Devices", LogLevel_Error, "Error initializing ZED.");
    }
    reportPending = false;
}

void ZEDReceiverDeviceNode::Stop()
{
    EnabledState = false;
    if (started || grab->running.load()) NoteDeviceDisabled(*this);
    nodeFlags &= ~DeviceFlag_RunsElsewhere;
    if (!grab->running.load()) return;
    if (reportPending)
    {
        initialised = vxzed::Zed().IsZEDInitialized(Record().camera);
        ReportStart("Error initializing.\n");
    }
    grab->running = false;
    grab->frameReady = true;
    reportPending = false;
    if (grab->ended.load() || !grab->thread.joinable())
    {
        if (grab->thread.joinable()) grab->thread.join();
    }
    else
    {
        // The thread may wait in the library for seconds (a camera being opened); nothing here
        // waits for it. The grab goes to the device controller with its own hold on the library,
        // and the device goes on with a camera record of its own, set up as the properties say.
        const bool holdsLibrary = libraryLoaded && vxzed::LoadZedLibrary();
        KeepDeviceWorkUntilFinished(std::make_unique<EndingZedGrab>(std::move(grab), holdsLibrary));
        grab = std::make_shared<ZedGrab>();
        grab->record = MakeZedRecord();
        ApplySettings();
    }
    texture.reset();
    depthSlot.Release();
    colourSlot.Release();
    grab->depth.Release();
    grab->colour.Release();
    serialText.clear();
    dataLog.AppendLine("Stopping.\n");
}

void ZEDReceiverDeviceNode::Disable()
{
    Stop();
    started = false;
}

bool ZEDReceiverDeviceNode::IsRunning() { return texture && texture->GetWidth() > 0 && texture->GetHeight() > 0; }

std::shared_ptr<NodeTexture> ZEDReceiverDeviceNode::GetTexture()
{
    if (!texture) return nullptr;
    return NodeTexture::Wrap(texture->GetId(), texture->GetWidth(), texture->GetHeight(), GL_RGBA8, texture);
}

void ZEDReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    const auto finite = [](float v) { return std::isinf(v) ? 1.0f : v; };
    w.StartObject();
    w.Key("CameraSerial");
    w.Uint(CameraSerial.Value());
    w.Key("DistanceMin");
    w.Float(finite(DistanceMin.Value()));
    w.Key("DistanceMax");
    w.Float(finite(DistanceMax.Value()));
    w.Key("Resolution");
    w.Int(Resolution.Value());
    w.Key("FPS");
    w.Int(FPS.Value());
    w.Key("Invert");
    w.Bool(Invert.Value());
    w.EndObject();
}

void ZEDReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    unsigned serial = 0;
    if (ReadJsonUint("CameraSerial", value, serial)) CameraSerial.SetSilently(serial);
    float f = 0.0f;
    if (ReadJsonFloat("DistanceMin", value, f)) DistanceMin.SetSilently(f);
    if (ReadJsonFloat("DistanceMax", value, f)) DistanceMax.SetSilently(f);
    int i = 0;
    if (ReadJsonInt("Resolution", value, i)) Resolution.SetSilently(i);
    if (ReadJsonInt("FPS", value, i)) FPS.SetSilently(i);
    const auto invert = value.FindMember("Invert");
    if (invert != value.MemberEnd()) Invert.SetSilently(invert->value.IsTrue());
    ApplySettings();
}

void ZEDReceiverDeviceNode::DrawReceiveToggle()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(IsRunning(), "Receiving");
    if (Thumbnail && texture)
    {
        ImGui::Separator();
        ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(), texture->GetHeight()};
        bool flip = false;
        float width = Size.Value().x * ImGui::GetFontSize() / 12.0f;
        ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
        ImVec2 position = ImGui::GetCursorScreenPos();
        DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
    }
}

void ZEDReceiverDeviceNode::DrawSettings()
{
    const vxzed::ZedEntryPoints& zed = vxzed::Zed();
    if (!libraryLoaded)
    {
        ImGui::PushStyleColor(ImGuiCol_Text, UiPalette.floats[13]);
        ImGui::TextWrapped("%s", kCudaText);
        ImGui::PopStyleColor();
    }
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
        {
            ImGui::Text("Sender: %s", selectedSource.c_str());
            ImGui::Text("Status: %s", zed.IsZEDInitialized(Record().camera) ? "Connected" : "Not connected");
        }
        else
        {
            DrawRunOnSelector(DeviceFamily_Zed);
            ImGui::Separator();
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_Zed);
        }
    }
    if (ImGui::CollapsingHeader("Device settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::BeginDisabled(started);
        std::string preview;
        zed.ZEDResolutionValueToString(preview, Resolution.Value());
        if (ImGui::BeginCombo("Resolution", preview.c_str()))
        {
            const int last = zed.LastZEDResolutionValue();
            for (int v = 0; v < last; ++v)
            {
                std::string label;
                zed.ZEDResolutionValueToString(label, v);
                ImGui::PushID(v);
                if (ImGui::Selectable(label.c_str(), v == Resolution.Value()))
                {
                    Resolution.Set(v, 0);
                    OnPropertyChanged(224);
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        int fps = FPS.Value();
        const int lo = 0, hi = 1000;
        // A press of "-" or "+" is an edit of its own, ended at once: like a typed value it is
        // committed and handed to the library (a negative rate is the library's default, 0).
        const bool changed = InputIntStepper("FPS", &fps, &lo, &hi, "%d");
        const bool left = ImGui::IsItemDeactivatedAfterEdit();
        ApplyIntStepperEdit(FPS, "FPS", changed, std::max(fps, 0));
        if (changed || left) OnPropertyChanged(225);
        const auto distance = [this](const char* label, VXProperty<float>& property, int id) {
            float v = property.Value();
            if (ImGui::DragFloat(label, &v, 1.0f, kMinDistance, kMaxDistance, "%.3f"))
            {
                property.Store(v);
                property.InvokeCallback(true);
            }
            if (ImGui::IsItemDeactivatedAfterEdit())
            {
                property.Commit();
                const float clamped = ClampDistance(property.Value());
                if (clamped != property.Value()) property.Set(clamped);
                OnPropertyChanged(id);
            }
        };
        distance("Minimum distance", DistanceMin, 222);
        distance("Maximum distance", DistanceMax, 223);
        ImGui::EndDisabled();
    }
    if (ImGui::CollapsingHeader("Texture", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (zed.IsZEDInitialized(Record().camera))
        {
            if (IsRunning())
            {
                ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(),
                                           texture->GetHeight()};
                bool flip = false;
                float width = ImGui::GetContentRegionAvail().x;
                ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
                ImVec2 position = ImGui::GetCursorScreenPos();
                DrawTextureThumbnail(thumbnail, NameText(), &flip, &width, &position, &tint);
                ImGui::Text("FPS: %.0f", double(zed.GetZEDRealFPS(Record().camera)));
            }
            else
                ImGui::TextUnformatted("No texture from receiver");
        }
        else
            ImGui::TextUnformatted("Receiver not active");
        bool invert = Invert.Value();
        if (ImGui::Checkbox("Invert", &invert)) Invert.Store(invert);
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            Invert.Commit();
            OnPropertyChanged(226);
        }
    }
    if (ImGui::CollapsingHeader("Data"))
    {
        ImGui::TextUnformatted("Filter");
        dataLog.Draw(true);
    }
}
