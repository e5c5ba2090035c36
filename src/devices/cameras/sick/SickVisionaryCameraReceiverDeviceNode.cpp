#include "devices/cameras/sick/SickVisionaryCameraReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/Preferences.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceTypes.h"
#include "devices/LingeringDeviceWork.h"
#include "devices/cameras/sick/SickVisionaryDiscovery.h"
#include "render/shaders/GlTexture.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"
#include "ui/DrawingHelpers.h"
#include "ui/Tooltips.h"

#include <imgui.h>
#include <opencv2/core.hpp>

namespace
{
constexpr int kPaletteActive = 3;
constexpr int kPaletteInactive = 6;

// Whether a project request (an open, a new project, an exit) is under way.
bool ProjectRequestPending()
{
    const DeviceControllerHooks& hooks = GetDeviceControllerHooks();
    return hooks.projectCommandPending && hooks.projectCommandPending();
}
}  // namespace

// One stream session: the thread and what it writes of its own (state, counts, timing). It
// reaches its device only under its lock, and the device lets go of it before it goes, so a
// session still waiting for the camera (an open of up to 5 s, a frame wait of 1 s) when its
// device is deleted ends by itself, kept by the device controller, and converts nothing more.
class SickSessionRun final : public SickSessionHost, public LingeringDeviceWork
{
public:
    explicit SickSessionRun(SickVisionaryCameraReceiverDeviceNode& d) : device(&d)
    {
        sessionState = SickSession_Running;
    }
    ~SickSessionRun() override
    {
        if (thread.joinable()) thread.join();
    }
    void Start(const std::string& host)
    {
        thread = std::thread([this, host] {
            RunSickStreamSession(*this, host, sick::kTypeVisionaryTMini);
            ended = true;
        });
    }
    // From here on the session neither runs on nor converts for the device.
    void LetGo()
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        device = nullptr;
    }
    bool Finished() const override { return ended.load(); }

    bool SessionKeepsRunning() const override
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        return device && device->SessionKeepsRunning();
    }
    void ConsumeDepthFrame(const sick::DepthFrame& frame) override
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        if (device) device->ConsumeDepthFrame(frame);
    }
    void ReleaseConversion() override
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        if (device) device->ReleaseConversion();
    }
    uint16_t BlobPort() const override
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        return device ? device->BlobPort() : SickSessionHost::BlobPort();
    }
    std::string BlobTransport() const override
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        return device ? device->BlobTransport() : SickSessionHost::BlobTransport();
    }
    std::string ServicePassword() const override
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        return device ? device->ServicePassword() : std::string();
    }

private:
    mutable std::mutex deviceLock;
    SickVisionaryCameraReceiverDeviceNode* device;  // null once let go
    std::atomic<bool> ended{false};
    std::thread thread;
};

SickVisionaryCameraReceiverDeviceNode::SickVisionaryCameraReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : CVDevice(id, DeviceType_SickVisionaryReceiver, position),
      RangeMin(this, kSickRangeMinPropertyId, 0, RecordPropertyChange),
      RangeMax(this, kSickRangeMaxPropertyId, 10000, RecordPropertyChange),
      Invert(this, kSickInvertPropertyId, false, RecordPropertyChange),
      Circular(this, kSickCircularPropertyId, true, RecordPropertyChange),
      HFov(this, kSickHFovPropertyId, 52.0f, RecordPropertyChange),
      VFov(this, kSickVFovPropertyId, 45.0f, RecordPropertyChange),
      CX(this, kSickCxPropertyId, 0.5f, RecordPropertyChange),
      CY(this, kSickCyPropertyId, 0.5f, RecordPropertyChange)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_CanRunOnMachines | DeviceFlag_HasThumbnail;
    AddProperty(&RangeMin);
    AddProperty(&RangeMax);
    AddProperty(&Invert);
    AddProperty(&Circular);
    AddProperty(&HFov);
    AddProperty(&VFov);
    AddProperty(&CX);
    AddProperty(&CY);
    PublishDepthSettings();
    // The cameras are searched for on use only: a device made or read with the project starts
    // the scan its first open waits for.
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(DeviceFamily_SickVisionary);
}

SickVisionaryCameraReceiverDeviceNode::~SickVisionaryCameraReceiverDeviceNode()
{
    // Not DropPreview: a drag cut short by the device's deletion records nothing for a device
    // that is gone.
    texture.reset();
    running = false;
    if (!run) return;
    run->LetGo();
    if (run->Finished())
        run.reset();
    else
        KeepDeviceWorkUntilFinished(std::move(run));
}

int32_t SickVisionaryCameraReceiverDeviceNode::SessionState() const
{
    return run ? run->sessionState.load() : sessionState.load();
}

void SickVisionaryCameraReceiverDeviceNode::MirrorSession()
{
    if (!run) return;
    sessionState = run->sessionState.load();
    framesReceived = run->framesReceived.load();
    timing.frameRate = run->timing.frameRate.load();
    timing.frameTimeMs = run->timing.frameTimeMs.load();
}

void SickVisionaryCameraReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    CVDevice::OnPropertyChanged(propertyId);
    switch (propertyId)
    {
    case kSickHFovPropertyId:
    case kSickVFovPropertyId:
    case kSickCxPropertyId:
    case kSickCyPropertyId: parametersChanged = true; break;
    default: break;
    }
    PublishDepthSettings();
}

void SickVisionaryCameraReceiverDeviceNode::PublishDepthSettings()
{
    SickDepthSettings s;
    s.minMm = RangeMin.Value();
    s.maxMm = RangeMax.Value();
    s.invert = Invert.Value();
    s.circular = Circular.Value();
    s.hfovDeg = HFov.Value();
    s.vfovDeg = VFov.Value();
    s.cx = CX.Value();
    s.cy = CY.Value();
    std::lock_guard<std::mutex> lock(deviceMutex);
    if (s.hfovDeg != depthSettings.hfovDeg || s.vfovDeg != depthSettings.vfovDeg || s.cx != depthSettings.cx ||
        s.cy != depthSettings.cy)
        parametersChanged = true;
    depthSettings = s;
}

std::string SickVisionaryCameraReceiverDeviceNode::ServicePassword() const
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    return servicePassword;
}

void SickVisionaryCameraReceiverDeviceNode::SetServicePassword(const std::string& password)
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    servicePassword = password;
}

namespace
{
// The password belongs to the camera, so this computer keeps it under the camera's own address
// (its MAC, which no other camera shares), not under the device's object id: ids start again in
// every project, and another project's device of the same id would log in with this password.
std::string PasswordPreferenceName(const std::string& camera) { return "SickServicePassword." + camera; }
}  // namespace

std::string SickVisionaryCameraReceiverDeviceNode::ChosenCamera() const
{
    // The run-on entries name a camera as "Name#Addr~machine": this machine's entry first, else
    // the first entry that names a camera at all.
    const MachineEntry* local = GetLocalMachine();
    const std::string here = local ? local->DataAddr() : std::string();
    std::string first;
    for (const std::string& entry : WorkOn.Items())
    {
        const size_t tilde = entry.rfind('~');
        const std::string source = tilde == std::string::npos ? entry : entry.substr(0, tilde);
        std::string name, camera;
        SplitCameraSourceText(source, name, camera);
        if (camera.empty()) continue;
        if (!here.empty() && MachinePartOf(entry) == here) return camera;
        if (first.empty()) first = camera;
    }
    return first;
}

bool SickVisionaryCameraReceiverDeviceNode::RememberServicePassword() const
{
    const std::string camera = ChosenCamera();
    if (camera.empty()) return false;
    return SetPreferenceString(PasswordPreferenceName(camera), ServicePassword());
}

bool SickVisionaryCameraReceiverDeviceNode::RecallServicePassword(const std::string& camera)
{
    std::string password;
    if (camera.empty() || !GetPreferenceString(PasswordPreferenceName(camera), password, false) || password.empty())
        return false;
    SetServicePassword(password);
    return true;
}

bool SickVisionaryCameraReceiverDeviceNode::RecallServicePassword() { return RecallServicePassword(ChosenCamera()); }

CvMatSlot SickVisionaryCameraReceiverDeviceNode::LatestFrame() const
{
    std::lock_guard<std::mutex> lock(deviceMutex);
    return frameSlot;
}

// ---- the session thread's conversion ------------------------------------------------------

void SickVisionaryCameraReceiverDeviceNode::ConsumeDepthFrame(const sick::DepthFrame& frame)
{
    if (frame.width <= 0 || frame.height <= 0 || frame.distance.size() != size_t(frame.width) * size_t(frame.height))
        return;
    SickDepthSettings settings;
    bool rebuild = false;
    {
        // The settings and their change mark are taken together: a change published between
        // the two would be marked done while this frame's correction is made for the old
        // settings, and that correction would stay.
        std::lock_guard<std::mutex> lock(deviceMutex);
        settings = depthSettings;
        if (settings.circular) rebuild = parametersChanged.exchange(false);
    }
    if (rebuild) correction.release();
    const cv::Mat distance(frame.height, frame.width, CV_16UC1, const_cast<uint16_t*>(frame.distance.data()));
    auto picture = std::make_shared<cv::Mat>(SickDepthToGrey(distance, settings, correction));
    ApplyMask(picture);
    std::lock_guard<std::mutex> lock(deviceMutex);
    frameSlot.SetCloneShared(picture);
}

// ---- main thread ----------------------------------------------------------------------------

void SickVisionaryCameraReceiverDeviceNode::Update(VLayerNode*)
{
    MirrorSession();
    if (!running)
    {
        DropPreview();
        std::lock_guard<std::mutex> lock(deviceMutex);
        frameSlot.Release();
        return;
    }
    cv::Mat shown;
    {
        std::lock_guard<std::mutex> lock(deviceMutex);
        if (frameSlot.IsEmpty() || frameSlot.GetChangeCounter() == previewCounter) return;
        previewCounter = frameSlot.GetChangeCounter();
        shown = frameSlot.GetImage().clone();
        cv::Mat flipped;
        cv::flip(shown, flipped, 0);
        previewSlot.SetClone(flipped);  // bottom row first, as GL pictures are read
    }
    // The preview shows the picture upright (row 0 at the top).
    SetPreviewImage(shown);
}

// The end of a release for the device's removal: the device is on its way out, and the record
// of that removal carries Running off to every copy; an edit of its own would only add an undo
// step for a device about to go.
void SickVisionaryCameraReceiverDeviceNode::RunningOffSilently()
{
    EnabledState = false;
    Running.SetSilently(false);
}

bool SickVisionaryCameraReceiverDeviceNode::Open()
{
    if (running) return false;
    cameraId.clear();
    receiverName.clear();
    bool local = false;
    std::string text;
    const bool ok = EnableForOpen(local, text, DeviceFamily_SickVisionary);
    // "Name#Addr": a camera's name may hold a '#', its address never does.
    SplitCameraSourceText(text, receiverName, cameraId);
    if (!ok) return false;
    if (local)
    {
        if (cameraId.empty()) return false;
        // The camera opened is the one whose password this computer keeps, if it keeps one.
        RecallServicePassword(cameraId);
        const DeviceSourceList* sources = GetDeviceSources();
        const std::vector<DeviceSource>* list = sources ? sources->GetFamilyList(DeviceFamily_SickVisionary) : nullptr;
        if (list)
            for (const DeviceSource& source : *list)
                if (source.Addr == cameraId)
                {
                    StartSession(source.Details);
                    break;
                }
        return ok;
    }
    running = ok;
    return ok;
}

void SickVisionaryCameraReceiverDeviceNode::StartSession(const std::string& host)
{
    if (run) return;
    running = true;
    closed = false;
    sessionState = SickSession_Running;
    framesReceived = 0;
    run = std::make_unique<SickSessionRun>(*this);
    run->Start(host);
}

void SickVisionaryCameraReceiverDeviceNode::StopSession()
{
    running = false;
    DropPreview();
    if (run) closing = true;
}

void SickVisionaryCameraReceiverDeviceNode::JoinSession()
{
    if (!run) return;
    MirrorSession();
    run.reset();  // its session has ended: the join returns at once
}

void SickVisionaryCameraReceiverDeviceNode::RefreshStatus()
{
    // Edits that reach the properties without a change call (undo, peers) count as well.
    PublishDepthSettings();
    MirrorSession();
    if (closing)
    {
        if (SessionState() != SickSession_Running)
        {
            JoinSession();
            closing = false;
            closed = true;
            running = false;
            // Stopped for a project request, the device keeps its Running: should the request
            // not come in (refused), the camera streams again in the project that stays open.
            if (!heldForRequest) RunningOffSilently();
            sessionState = SickSession_Idle;
        }
    }
    else
    {
        // While the request runs the camera stays stopped: the reset that follows takes the
        // device, and a session opened now would only start for it.
        // Once the request is over without a reset the device is in service again, no longer
        // released: a camera that had stopped answering before the request goes on saying so
        // on its node, as it did before the stop.
        if (heldForRequest && !ProjectRequestPending())
        {
            heldForRequest = false;
            closed = false;
        }
        if (!Running.Value())
        {
            if (running)
            {
                StopSession();
                LogMessage("Device", LogLevel_Info, "\"%s\" disabled", NameText().c_str());
                nodeFlags &= ~uint32_t(DeviceFlag_RunsElsewhere);
            }
        }
        else if (!running && !heldForRequest && !(firstOpenPending && SickScanRunning()))
        {
            firstOpenPending = false;
            // A refused open switches Running off as an edit: one undo step that the cluster's
            // machines hear of too, so no copy of the device goes on showing it running.
            if (Open())
                running = true;
            else
            {
                EnabledState = false;
                Running.Set(false, PropFlag_Edit);
            }
        }
        EnabledState = Running.Value();

        if (SessionState() == SickSession_Failed)
        {
            DropPreview();
            JoinSession();
            LogMessage("Sick", LogLevel_Warning, "Cannot connect to device \"%s\"", receiverName.c_str());
            sessionState = Running.Value() ? SickSession_Reported : SickSession_Idle;
        }
        else if (SessionState() == SickSession_Reported && !Running.Value())
        {
            sessionState = SickSession_Idle;
        }
    }

    const uint32_t before = statusBits;
    ClearStatusBits(statusBits);
    if (!closed && !IsRunning() && SessionState() == SickSession_Reported) SetStatusBits(NodeStatus_NoDeviceConnection);
    statusChanged = statusBits != before;
}

void SickVisionaryCameraReceiverDeviceNode::BeginRelease()
{
    // A release asked for while a project request runs is that request's stop, not a removal.
    heldForRequest = ProjectRequestPending();
    if (!run)
    {
        closing = false;
        closed = true;
        return;
    }
    running = false;
    DropPreview();
    closing = true;
    closed = false;
}

void SickVisionaryCameraReceiverDeviceNode::Disable()
{
    if (running) StopSession();
}

// ---- drawing --------------------------------------------------------------------------------

void SickVisionaryCameraReceiverDeviceNode::DrawReceiveToggle()
{
    ImGui::BeginDisabled(closing.load());
    CVDevice::DrawReceiveToggle();
    ImGui::EndDisabled();
}

void SickVisionaryCameraReceiverDeviceNode::DrawNodeControls()
{
    DrawReceiveToggle();
    NodeBodySeparator();
    if (closing)
        TextPaletteColor(kPaletteInactive, "Closing");
    else if (IsRunning())
        TextPaletteColor(kPaletteActive, "Receiving");
    else
        TextPaletteColor(kPaletteInactive, "Inactive");
    const std::shared_ptr<GlTexture>& preview = PreviewTexture();
    // A node not laid out yet has no width to give the thumbnail.
    if (preview && Thumbnail && Size.Value().x > 0.0f && preview->GetWidth() > 0 && preview->GetHeight() > 0)
    {
        NodeBodySeparator();
        ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)preview->GetId(), preview->GetWidth(), preview->GetHeight()};
        bool flip = false;  // the preview is uploaded upright
        float width = ::UiScale * Size.Value().x / 12.0f;
        ImVec2 position = ImGui::GetCursorScreenPos();
        ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
        DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
    }
}

void SickVisionaryCameraReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (!Running.Value())
        {
            DrawRunOnSelector(DeviceFamily_SickVisionary);
            ImGui::Separator();
            ImGui::BeginDisabled(SickScanRunning());
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_SickVisionary);
            ImGui::EndDisabled();
            // The service password stays on this computer: it is neither saved nor sent on.
            char password[64] = {};
            {
                std::lock_guard<std::mutex> lock(deviceMutex);
                servicePassword.copy(password, sizeof password - 1);
            }
            if (ImGui::InputText("Service password", password, sizeof password, ImGuiInputTextFlags_Password))
                SetServicePassword(password);
            if (ImGui::IsItemDeactivatedAfterEdit()) RememberServicePassword();
        }
        else if (!RunsElsewhere())
        {
            ImGui::Text("Receiver: %s", receiverName.c_str());
            ImGui::Text("Framerate: %d fps", timing.frameRate.load());
            ImGui::Text("Frame time: %.1f ms", double(timing.frameTimeMs.load()));
        }
        if (!PreviewTexture())
            ImGui::TextUnformatted("No preview");
        else if (DrawMaskEditor())
            PublishMaskSettings();
    }
    if (ImGui::CollapsingHeader("Device Settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        // The schematic: the camera at the top, its field of view, the two depth limits.
        const float s = ::UiScale;
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const ImVec2 o(origin.x + 16.0f * s, origin.y + 16.0f * s);
        const ImU32 line = ImGui::GetColorU32(ImGuiCol_Text);
        const ImVec2 camera(o.x + 50.0f * s, o.y);
        draw->AddRectFilled(ImVec2(camera.x - 6.0f * s, camera.y - 4.0f * s), ImVec2(camera.x + 6.0f * s, camera.y + 4.0f * s), line);
        draw->AddLine(camera, ImVec2(o.x, o.y + 100.0f * s), line);
        draw->AddLine(camera, ImVec2(o.x + 100.0f * s, o.y + 100.0f * s), line);
        draw->AddLine(ImVec2(o.x + 25.0f * s, o.y + 50.0f * s), ImVec2(o.x + 75.0f * s, o.y + 50.0f * s), line, 2.0f);
        draw->AddText(ImVec2(o.x + 80.0f * s, o.y + 42.0f * s), line, "min");
        draw->AddLine(ImVec2(o.x + 12.0f * s, o.y + 75.0f * s), ImVec2(o.x + 88.0f * s, o.y + 75.0f * s), line, 2.0f);
        draw->AddText(ImVec2(o.x + 92.0f * s, o.y + 67.0f * s), line, "max");
        DrawListArrow(draw, camera, ImVec2(camera.x, o.y + 50.0f * s), ImGui::GetStyleColorVec4(ImGuiCol_Text), 1.0f);
        DrawListArrow(draw, ImVec2(camera.x + 8.0f * s, camera.y), ImVec2(camera.x + 8.0f * s, o.y + 75.0f * s),
                      ImGui::GetStyleColorVec4(ImGuiCol_Text), 1.0f);
        ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + 124.0f * s));

        DragIntProperty("Min depth [mm]", RangeMin, 1.0f, 0, 0);
        DragIntProperty("Max depth [mm]", RangeMax, 1.0f, 0, 0);
        CheckboxProperty("Invert", Invert);
        DelayedTooltipTextf("Invert depth values");
        CheckboxProperty("Equidistant projection remapping", Circular);
        if (Circular.Value())
        {
            const float fovMin = 1.0f, fovMax = 179.0f, unitMin = 0.0f, unitMax = 1.0f;
            // A changed field of view or centre rebuilds the correction before the next frame.
            DragFloatProperty("HFov", HFov, 1.0f, &fovMin, &fovMax, "%.3f");
            DragFloatProperty("VFov", VFov, 1.0f, &fovMin, &fovMax, "%.3f");
            DragFloatProperty("CX", CX, 0.01f, &unitMin, &unitMax, "%.3f");
            DragFloatProperty("CY", CY, 0.01f, &unitMin, &unitMax, "%.3f");
        }
        PublishDepthSettings();
    }
}

// ---- JSON -----------------------------------------------------------------------------------

void SickVisionaryCameraReceiverDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("range.min");
    writer.Int(RangeMin.Value());
    writer.Key("range.max");
    writer.Int(RangeMax.Value());
    writer.Key("invert");
    writer.Bool(Invert.Value());
    writer.Key("circular");
    writer.Bool(Circular.Value());
    writer.Key("HFov");
    writer.Float(HFov.Value());
    writer.Key("VFov");
    writer.Float(VFov.Value());
    writer.Key("CX");
    writer.Float(CX.Value());
    writer.Key("CY");
    writer.Float(CY.Value());
    WriteMaskJson(writer);
    writer.EndObject();
}

void SickVisionaryCameraReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    firstOpenPending = true;
    int32_t first = 0, second = 0;
    // Taken as the committed range, like the newer keys: an edit's undo returns to it.
    if (ReadJsonIntPair("range", value, first, second))
    {
        RangeMin.SetSilently(first);
        RangeMax.SetSilently(second);
    }
    int number = 0;
    if (ReadJsonInt("range.min", value, number)) RangeMin.SetSilently(number);
    if (ReadJsonInt("range.max", value, number)) RangeMax.SetSilently(number);
    auto readTrue = [&value](const char* key, VXProperty<bool>& property) {
        const JsonValue* v = FindJsonMember(key, value);
        if (v) property.SetSilently(v->IsBool() && v->GetBool());
    };
    readTrue("invert", Invert);
    readTrue("circular", Circular);
    float f = 0.0f;
    if (ReadJsonFloat("HFov", value, f)) HFov.SetSilently(f);
    if (ReadJsonFloat("VFov", value, f)) VFov.SetSilently(f);
    if (ReadJsonFloat("CX", value, f)) CX.SetSilently(f);
    if (ReadJsonFloat("CY", value, f)) CY.SetSilently(f);
    ReadMaskJson(value);
    PublishDepthSettings();
    RecallServicePassword();
}
