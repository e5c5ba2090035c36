#include "devices/cameras/oak/DepthAICameraReceiverDeviceNode.h"

#include "devices/LingeringDeviceWork.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <opencv2/core.hpp>

#include <algorithm>
#include <climits>

namespace
{
constexpr int kPaletteReceiving = 3;
constexpr int kPaletteInactive = 6;

// Only JSON true is true; stored as the committed value without callback.
void ReadBool(const char* name, const JsonValue& object, VXProperty<bool>& property)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v) return;
    property.Store(v->IsBool() && v->GetBool());
    property.Accept();
}

void ReadInt(const char* name, const JsonValue& object, VXProperty<int32_t>& property)
{
    const JsonValue* v = FindJsonMember(name, object);
    if (!v || !v->IsInt()) return;
    property.Store(v->GetInt());
    property.Accept();
}

// A combo over an option table storing the row; true when a row was chosen.
bool OptionCombo(const char* label, VXProperty<int32_t>& property, const std::vector<OakOption>& table)
{
    const int row = property.Value();
    const char* preview = row >= 0 && row < static_cast<int>(table.size()) ? table[static_cast<size_t>(row)].label : "";
    bool chosen = false;
    if (ImGui::BeginCombo(label, preview))
    {
        for (int i = 0; i < static_cast<int>(table.size()); ++i)
            if (ImGui::Selectable(table[static_cast<size_t>(i)].label, i == row))
            {
                property.Set(i, PropFlag_Edit);
                chosen = true;
            }
        ImGui::EndCombo();
    }
    return chosen;
}

bool CommittedCheckbox(const char* label, VXProperty<bool>& property)
{
    ImGui::Checkbox(label, property.ValuePtr());
    if (!ImGui::IsItemDeactivatedAfterEdit()) return false;
    property.Commit(PropFlag_Edit);
    return true;
}

// A typed probe position as a pixel index: the field takes any number, and one beyond an int
// stays at its end (the reader then clamps it onto the frame) rather than being cast past it.
int ProbeCoordinate(float value)
{
    if (!(value == value)) return 0;
    const double v = std::clamp(static_cast<double>(value), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX));
    return static_cast<int>(v);
}

// Whether a project request (an open, a new project, an exit) is under way.
bool ProjectRequestPending()
{
    const DeviceControllerHooks& hooks = GetDeviceControllerHooks();
    return hooks.projectCommandPending && hooks.projectCommandPending();
}

const char* ColorMapLabel(int id)
{
    for (const OakOption& o : OakColorMaps())
        if (o.value == id) return o.label;
    return "Default";
}
}  // namespace

bool OakMxIdFromSource(const std::string& source, std::string& mxId)
{
    const size_t open = source.find('(');
    if (open == std::string::npos) return false;
    const size_t close = source.find(')', open + 1);
    if (close == std::string::npos || close == open + 1) return false;
    mxId = source.substr(open + 1, close - open - 1);
    return true;
}

DepthAICameraReceiverDeviceNode::DepthAICameraReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : CVDevice(id, DeviceType_DepthAiReceiver, position),
      Invert(this, 253, false, RecordPropertyChange),
      UseRgbStream(this, 237, false, RecordPropertyChange),
      PreviewResolution(this, 220, 0, RecordPropertyChange),
      SensorResolution(this, 221, 0, RecordPropertyChange),
      ChannelOrder(this, 222, 0, RecordPropertyChange),
      Interleaved(this, 223, true, RecordPropertyChange),
      EyeResolution(this, 224, 2, RecordPropertyChange),
      DepthPreset(this, 225, 0, RecordPropertyChange),
      Median(this, 226, 3, RecordPropertyChange),
      DepthRange(this, 227, glm::ivec2(500, 2500), RecordPropertyChange),
      LeftRightCheck(this, 228, true, RecordPropertyChange),
      ExtendedDisparity(this, 229, false, RecordPropertyChange),
      Subpixel(this, 230, false, RecordPropertyChange),
      ColorMap(this, 231, -1, RecordPropertyChange),
      LaserDotMa(this, 232, 765.0f, RecordPropertyChange),
      FloodLightMa(this, 233, 1250.0f, RecordPropertyChange),
      reader(std::make_shared<OAKReader>())
{
    IsSender = false;
    nodeFlags = DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Invert, &UseRgbStream, &PreviewResolution, &SensorResolution, &ChannelOrder, &Interleaved,
             &EyeResolution, &DepthPreset, &Median, &DepthRange, &LeftRightCheck, &ExtendedDisparity, &Subpixel,
             &ColorMap, &LaserDotMa, &FloodLightMa})
        AddProperty(p);
    showAdvanced = IsRemoteSupportMode();
    if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_Oak);
    PushMaskToReader();
}

namespace
{
// A reader let go of while its worker still runs (a camera still booting): the device
// controller keeps it until the worker has ended; its destructor then joins at once.
class EndingOakReader final : public LingeringDeviceWork
{
public:
    explicit EndingOakReader(std::shared_ptr<OAKReader> r) : reader(std::move(r)) {}
    bool Finished() const override { return !reader->HasWorker() || reader->finished.load(); }

private:
    std::shared_ptr<OAKReader> reader;
};
}  // namespace

DepthAICameraReceiverDeviceNode::~DepthAICameraReceiverDeviceNode()
{
    texture.reset();
    reader->Stop();
    if (reader->HasWorker() && !reader->finished.load())
        KeepDeviceWorkUntilFinished(std::make_unique<EndingOakReader>(std::move(reader)));
    reader.reset();
}

void DepthAICameraReceiverDeviceNode::LetGoOfBusyReader()
{
    if (!reader->HasWorker() || reader->finished.load()) return;
    // Its worker may wait for seconds in the library's open of the camera; nothing here waits
    // for it. The device goes on with a reader of its own, which takes the settings at its start.
    const int pause = reader->simFramePauseMs;
    KeepDeviceWorkUntilFinished(std::make_unique<EndingOakReader>(std::move(reader)));
    reader = std::make_shared<OAKReader>();
    reader->simFramePauseMs = pause;
    PushMaskToReader();
}

void DepthAICameraReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    // The mask properties reach the reader through OnMaskSettingsChanged; the reader takes the
    // other settings only when it starts.
    CVDevice::OnPropertyChanged(propertyId);
}

void DepthAICameraReceiverDeviceNode::PushMaskToReader()
{
    reader->SetMask(UseMask.Value(), InvertMask.Value(), MaskNodes.items);
}

void DepthAICameraReceiverDeviceNode::HandleReports()
{
    for (const auto& [code, text] : reader->TakeReports())
    {
        switch (code)
        {
        case OakReport_Status:
            LogMessage("OAK", LogLevel_Info, "%s", text.c_str());
            retries = 1;
            break;
        case 5:
            LogMessage("OAK", LogLevel_Warning, "%s", text.c_str());
            Running.Set(false, PropFlag_Edit);
            break;
        case OakReport_OpenFailed:
        case OakReport_StreamFailed:
            LogMessage("OAK", LogLevel_Warning, "%s", text.c_str());
            dataLog.AppendLine("%s\n", text.c_str());
            ++retries;
            started = false;
            break;
        default: break;
        }
    }
}

void DepthAICameraReceiverDeviceNode::Stop()
{
    reader->Stop();
    LetGoOfBusyReader();
    DropPreview();
    started = false;
    retries = -1;
}

void DepthAICameraReceiverDeviceNode::RefreshStatus()
{
    HandleReports();
    if (removalPending)
    {
        FinishRemoval();
        return;
    }
    if (released)
    {
        // A removal stopped the camera; while the project request it was stopped for still runs,
        // the reset that follows takes the device, and a camera opened now would only boot for it.
        if (ProjectRequestPending()) return;
        released = false;
        readyForRemoval = false;
    }
    if (lastRunning && !started)
    {
        if (retries > kRetryLimit)
        {
            LogMessage("Oak", LogLevel_Info, "Out of retrys. Stopping.");
            Running.Set(false, PropFlag_Edit);
            lastRunning = false;
        }
        else
        {
            if (retries != -1) LogMessage("Oak", LogLevel_Info, "Retrying #%d", retries.load());
            if (Open())
                started = true;
            else
            {
                lastRunning = false;
                Running.Set(false, PropFlag_Edit);
            }
        }
    }
    else if (!lastRunning && started)
    {
        Stop();
    }
    if (Running.Value() != lastRunning)
    {
        // Switching Running on begins a fresh count: a device that gave up can be started again.
        if (Running.Value()) retries = -1;
        lastRunning = Running.Value();
    }
    EnabledState = lastRunning;
    reader->Reap();
}

bool DepthAICameraReceiverDeviceNode::Open()
{
    if (started) return false;
    if (retries == -1) retries = 1;
    if (!debug)
    {
        selectedSource.clear();
        bool isLocal = false;
        const bool enabled = Enable(isLocal, selectedSource, DeviceFamily_Oak);
        lastRunning = enabled;
        if (!enabled || !isLocal)
        {
            started = enabled;
            return enabled;
        }
        if (selectedSource.empty()) return false;
        std::string mxId;
        if (OakMxIdFromSource(selectedSource, mxId))
        {
            dataLog.AppendLine("MXID: %s\n", mxId.c_str());
            OAKReader& r = *reader;
            r.useColorStream = UseRgbStream.Value();
            r.previewSizeIndex = PreviewResolution.Value();
            r.sensorResolutionIndex = SensorResolution.Value();
            r.colorOrderIndex = ChannelOrder.Value();
            r.interleaved = Interleaved.Value();
            r.monoResolutionIndex = EyeResolution.Value();
            r.presetIndex = DepthPreset.Value();
            r.medianIndex = Median.Value();
            r.minRangeMm = DepthRange.Value().x;
            r.maxRangeMm = DepthRange.Value().y;
            r.leftRightCheck = LeftRightCheck.Value();
            r.extendedDisparity = ExtendedDisparity.Value();
            r.subpixel = Subpixel.Value();
            r.colorMap = ColorMap.Value();
            r.laserDotMa = std::clamp(LaserDotMa.Value(), 0.0f, 1200.0f);
            r.floodLightMa = std::clamp(FloodLightMa.Value(), 0.0f, 1500.0f);
            PushMaskToReader();
            if (r.Start(mxId))
            {
                dataLog.AppendLine("Starting OAK device \"%s\"\n", selectedSource.c_str());
                return true;
            }
        }
        dataLog.AppendLine("Selected OAK device \"%s\" is invalid.\n", selectedSource.c_str());
        LogAndForward("OAK", LogLevel_Warning, "Selected OAK device \"%s\" is invalid.", selectedSource.c_str());
        return false;
    }
    selectedSource = "Simulator";
    started = true;
    lastRunning = true;
    dataLog.AppendLine("Starting simulator.\n");
    LogMessage("OAK", LogLevel_Info, "Starting simulator.");
    PushMaskToReader();
    reader->StartSimulator();
    return true;
}

void DepthAICameraReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!started)
    {
        if (texture) DropPreview();
        return;
    }
    if (reader->status.load() != 0 || !reader->running.load()) return;
    cv::Mat taken;
    if (!reader->TakeImage(taken) || taken.empty()) return;
    cv::Mat shown = Invert.Value() ? cv::Mat(cv::Scalar::all(255) - taken) : taken;
    // The read nodes take the frame bottom row first; the preview shows it upright.
    cv::Mat flipped;
    cv::flip(shown, flipped, 0);
    frameSlot.SetClone(flipped);
    SetPreviewImage(shown);
}

void DepthAICameraReceiverDeviceNode::BeginRelease()
{
    if (reader->status.load() != -1 || reader->HasWorker())
    {
        reader->Stop();
        removalPending = true;
        readyForRemoval = false;
    }
    else
    {
        removalPending = false;
        readyForRemoval = true;
    }
}

bool DepthAICameraReceiverDeviceNode::FinishRemoval()
{
    if (reader->status.load() != -1) return false;
    if (reader->HasWorker() && !reader->finished.load()) return false;
    reader->Reap();
    removalPending = false;
    readyForRemoval = true;
    DropPreview();
    // The reader has stopped, so the device is stopped: should it stay after all (the project
    // that was to replace this one did not come in), its Running opens the camera again.
    started = false;
    retries = -1;
    released = true;
    return true;
}

bool DepthAICameraReceiverDeviceNode::IsReleased()
{
    // The removal step polls this without the device's own step running in between.
    if (removalPending) FinishRemoval();
    return readyForRemoval;
}

void DepthAICameraReceiverDeviceNode::FrameTick()
{
    if (!reader->frameRequested.load()) reader->frameRequested = true;
}

void DepthAICameraReceiverDeviceNode::Disable()
{
    if (started) Stop();
    lastRunning = false;
    NoteDeviceDisabled(*this);
}

void DepthAICameraReceiverDeviceNode::DrawNodeControls()
{
    DrawReceiveToggle();
    if (IsRemoteSupportMode()) ImGui::Checkbox("Debug", &debug);
    NodeBodySeparator();
    if (reader->running.load())
        TextPaletteColor(kPaletteReceiving, "Receiving");
    else
        TextPaletteColor(kPaletteInactive, "Inactive");
    // The devices' thumbnail: its size caption and its Export on a right click. The preview is
    // uploaded first row first, so it is drawn flipped from GL's bottom-first rows, upright.
    if (texture && Thumbnail && texture->GetWidth() > 0 && texture->GetHeight() > 0)
    {
        NodeBodySeparator();
        ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(), texture->GetHeight()};
        bool flip = true;
        float width = Size.Value().x * ImGui::GetFontSize() / 12.0f;
        ImVec2 position = ImGui::GetCursorScreenPos();
        ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
        DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
    }
}

void DepthAICameraReceiverDeviceNode::DrawSettings()
{
    const bool running = Running.Value();
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (running)
        {
            ImGui::Text("Reader: %s", selectedSource.c_str());
            const int status = reader->status.load();
            ImGui::Text("Status: %s", status == -1 ? "Not connected" : status == 0 ? "Connected" : "Connecting...");
            ImGui::Text("Framerate: %d fps", reader->frameRate.load());
            ImGui::Text("Frames: %d", reader->frameCount.load());
            if (!UseRgbStream.Value())
            {
                ImGui::Text("Color map: %s", ColorMapLabel(ColorMap.Value()));
                if (IsRemoteSupportMode())
                {
                    float probe[2] = {static_cast<float>(reader->probeX.load()), static_cast<float>(reader->probeY.load())};
                    if (ImGui::DragFloat2("Depth.PixelXY:", probe, 1.0f, 0.0f, 0.0f, "%.3f"))
                    {
                        reader->probeX = ProbeCoordinate(probe[0]);
                        reader->probeY = ProbeCoordinate(probe[1]);
                    }
                    ImGui::Text("Depth.CM = %.3f", reader->probeDepthCm.load());
                }
            }
            // The simulated people's panel is long: it opens on request, above the mask editor.
            if (debug && ImGui::TreeNode("Simulator"))
            {
                reader->DrawSimulatorSettings();
                ImGui::TreePop();
            }
        }
        else
        {
            DrawRunOnSelector(DeviceFamily_Oak);
            ImGui::Separator();
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_Oak);
        }
        ImGui::BeginDisabled(running);
        if (ImGui::RadioButton("Stream depth", !UseRgbStream.Value())) UseRgbStream.Set(false, PropFlag_Edit);
        if (ImGui::RadioButton("Stream color camera", UseRgbStream.Value())) UseRgbStream.Set(true, PropFlag_Edit);
        ImGui::EndDisabled();
        if (!texture)
            ImGui::TextUnformatted("No preview");
        else if (DrawMaskEditor())
            PushMaskToReader();
    }
    if (ImGui::CollapsingHeader("Device settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::BeginDisabled(running);
        if (UseRgbStream.Value())
        {
            ImGui::Separator();
            ImGui::TextUnformatted("Color camera");
            // Each combo lists what its row asks of the camera: the reader takes the preview size
            // from the eye sensors' table and the colour sensor's mode from the colour table.
            OptionCombo("Preview resolution", PreviewResolution, OakMonoResolutions());
            OptionCombo("Sensor resolution", SensorResolution, OakColorResolutions());
            OptionCombo("Channel order", ChannelOrder, OakColorOrders());
            CommittedCheckbox("Interleaved", Interleaved);
            ImGui::EndDisabled();
        }
        else
        {
            ImGui::Separator();
            ImGui::TextUnformatted("Depth");
            const glm::ivec2 minimum(40), maximum(20000);
            DragIVec2Property("Range [mm]", DepthRange, 10.0f, &minimum, &maximum);
            ImGui::Checkbox("Show advanced settings", &showAdvanced);
            if (showAdvanced)
            {
                OptionCombo("Eye(L&R) resolution", EyeResolution, OakMonoResolutions());
                OptionCombo("Preset", DepthPreset, OakStereoPresets());
                OptionCombo("Median", Median, OakMedianFilters());
                CommittedCheckbox("Left Right Check", LeftRightCheck);
                CommittedCheckbox("Extended disparity", ExtendedDisparity);
                CommittedCheckbox("Subpixel", Subpixel);
                ImGui::Separator();
                const float laserMin = 0.0f, laserMax = 1200.0f, floodMin = 0.0f, floodMax = 1500.0f;
                DragFloatProperty("IR Laser Dot Projector [mA]", LaserDotMa, 1.0f, &laserMin, &laserMax, "%.3f");
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("IR Laser Dot Projector brightness\nSets the brightness of the IR Laser Dot "
                                      "Projector (a pattern of dots).");
                DragFloatProperty("IR Flood Illuminator [mA]", FloodLightMa, 1.0f, &floodMin, &floodMax, "%.3f");
                if (ImGui::IsItemHovered())
                    ImGui::SetTooltip("IR Flood Illuminator brightness\nSets the brightness of the IR Flood Light "
                                      "(uniformly illuminating the entire scene).");
                ImGui::Separator();
            }
            ImGui::EndDisabled();
            // Inverting acts on the frames as they come: it stays open while running.
            CommittedCheckbox("Invert", Invert);
            ImGui::BeginDisabled(running);
            const int id = ColorMap.Value();
            if (ImGui::BeginCombo("Color map", ColorMapLabel(id)))
            {
                if (ImGui::Selectable("Default", id == -1)) ColorMap.Set(-1, PropFlag_Edit);
                for (const OakOption& o : OakColorMaps())
                    if (ImGui::Selectable(o.label, id == o.value)) ColorMap.Set(o.value, PropFlag_Edit);
                ImGui::EndCombo();
            }
            ImGui::EndDisabled();
        }
    }
    dataLog.Draw(false);
}

void DepthAICameraReceiverDeviceNode::WriteDeviceJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("invert");
    writer.Bool(Invert.Value());
    writer.Key("rgbRes");
    writer.Int(PreviewResolution.Value());
    writer.Key("rgbSenRes");
    writer.Int(SensorResolution.Value());
    writer.Key("rgbColor");
    writer.Int(ChannelOrder.Value());
    writer.Key("rgbInterleaved");
    writer.Bool(Interleaved.Value());
    writer.Key("depthRes");
    writer.Int(EyeResolution.Value());
    writer.Key("depthMode");
    writer.Int(DepthPreset.Value());
    writer.Key("depthMedian");
    writer.Int(Median.Value());
    writer.Key("depthRange");
    writer.StartArray();
    writer.Int(DepthRange.Value().x);
    writer.Int(DepthRange.Value().y);
    writer.EndArray();
    writer.Key("depthLRCheck");
    writer.Bool(LeftRightCheck.Value());
    writer.Key("depthExtended");
    writer.Bool(ExtendedDisparity.Value());
    writer.Key("depthSubpixel");
    writer.Bool(Subpixel.Value());
    writer.Key("depthColorMap");
    writer.Int(ColorMap.Value());
    writer.Key("useRGBStream");
    writer.Bool(UseRgbStream.Value());
    // A simulator device comes back as one.
    if (debug)
    {
        writer.Key("debug");
        writer.Bool(true);
    }
    WriteMaskJson(writer);
    writer.EndObject();
}

void DepthAICameraReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadBool("invert", value, Invert);
    ReadInt("rgbRes", value, PreviewResolution);
    ReadInt("rgbSenRes", value, SensorResolution);
    ReadInt("rgbColor", value, ChannelOrder);
    ReadBool("rgbInterleaved", value, Interleaved);
    ReadInt("depthRes", value, EyeResolution);
    ReadInt("depthMode", value, DepthPreset);
    ReadInt("depthMedian", value, Median);
    if (const JsonValue* range = FindJsonMember("depthRange", value))
        if (range->IsArray() && range->Size() >= 2 && (*range)[0].IsInt() && (*range)[1].IsInt())
        {
            DepthRange.Store(glm::ivec2((*range)[0].GetInt(), (*range)[1].GetInt()));
            DepthRange.Accept();
        }
    ReadBool("depthLRCheck", value, LeftRightCheck);
    ReadBool("depthExtended", value, ExtendedDisparity);
    ReadBool("depthSubpixel", value, Subpixel);
    ReadInt("depthColorMap", value, ColorMap);
    ReadBool("useRGBStream", value, UseRgbStream);
    if (const JsonValue* v = FindJsonMember("showAdv", value)) showAdvanced = v->IsBool() && v->GetBool();
    if (const JsonValue* v = FindJsonMember("debug", value)) debug = v->IsBool() && v->GetBool();
    ReadMaskJson(value);  // hands the mask to the reader
}
