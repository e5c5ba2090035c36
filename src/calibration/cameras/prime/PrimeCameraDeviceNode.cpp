// The Prime camera device: its reader, open and close, frame hand-over, preview, marker
// queries, inspector and JSON.
#include "calibration/cameras/prime/PrimeCameraDeviceNode.h"

#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulFrameTexture.h"
#include "calibration/cameras/OkulLensData.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kIdentifyMs = 1000;
const char* const kGainLabels[] = {"1:Low", "2", "3", "4:Medium", "5", "6", "7", "8:High"};


// Every edit of a camera setting reaches the reader at once, a drag's intermediate values too;
// the undo record is made as for any property.
void RecordAndNotify(VXCallbackPropertyBase& property, void* change, int flags)
{
    RecordPropertyChange(property, change, flags);
    if (property.Owner) property.Owner->OnPropertyChanged(static_cast<int>(property.PropertyId));
}

// A colour component as the camera's byte: truncated, as the camera takes it, after the
// component is held to 0..1 (a stored colour may hold anything; a byte out of range would wrap
// to another colour, and a huge one has no integer at all).
int ColourByte(float component)
{
    if (!(component > 0.0f)) return 0;
    return static_cast<int>(std::min(component, 1.0f) * 255.0f);
}

// A finite number as written; an infinite one as 1.0, which every reader takes.
float WritableFloat(float value) { return std::isfinite(value) ? value : 1.0f; }

const char* ModeLabel(int position)
{
    const char* label = LabelAt(OptiTrackVideoModeLabels, position);
    return label ? label : "";
}

// "VideoType" holds the position of the chosen "Mode" entry, as projects store it; the camera
// is told the mode that entry names, which is the position itself up to "MJPEGMode" only.
int CameraVideoMode(int position)
{
    if (position < 0 || position >= OptiTrackVideoModeDeviceChoices) return position;
    return OptiTrackVideoModeLabels[static_cast<std::size_t>(position)].value;
}
}  // namespace

PrimeCameraReceiverDeviceNode::PrimeCameraReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : OkulDeviceItem(id, DeviceType_PrimeCameraReceiver, position),
      reader(std::make_shared<PrimeReader>()),
      Led(this, Prop_Led, false, RecordAndNotify),
      VideoType(this, Prop_VideoType, 6, RecordAndNotify),
      MjpegQuality(this, Prop_MjpegQuality, 25, RecordAndNotify),
      Threshold(this, Prop_Threshold, 200, RecordAndNotify),
      IrFilter(this, Prop_IrFilter, true, RecordAndNotify),
      Exposure(this, Prop_Exposure, 250, RecordAndNotify),
      ObjectColor(this, Prop_ObjectColor, glm::vec3(1.0f, 1.0f, 0.0f), RecordAndNotify),
      Gain(this, Prop_Gain, PrimeVideoGainType_1Low, RecordAndNotify),
      TextOverlay(this, Prop_TextOverlay, false, RecordAndNotify),
      MarkerOverlay(this, Prop_MarkerOverlay, true, RecordAndNotify),
      AreaMin(this, Prop_AreaMin, 4.0f, RecordAndNotify),
      AreaMax(this, Prop_AreaMax, 1000000.0f, RecordAndNotify),
      Aspect(this, Prop_Aspect, 0.9f, RecordAndNotify),
      RoundMin(this, Prop_RoundMin, 0.6f, RecordAndNotify),
      RoundMax(this, Prop_RoundMax, 1.0f, RecordAndNotify),
      Preview(this, Prop_Preview, true, RecordAndNotify)
{
    IsSender = false;
    nodeFlags = DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    for (VXCallbackPropertyBase* p :
         std::initializer_list<VXCallbackPropertyBase*>{&Led, &VideoType, &MjpegQuality, &Threshold, &IrFilter, &Exposure,
                                                        &ObjectColor, &Gain, &TextOverlay, &MarkerOverlay, &AreaMin,
                                                        &AreaMax, &Aspect, &RoundMin, &RoundMax, &Preview})
        AddProperty(p);
    // A camera plugged in since the last discovery is listed by the time the device opens: a
    // device made (or read with a project) asks for the Prime cameras, and its first open waits
    // for that discovery.
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(DeviceFamily_Prime);
}

PrimeCameraReceiverDeviceNode::~PrimeCameraReceiverDeviceNode()
{
    previewTexture.reset();
    // The reader stops when its last holder lets it go.
    reader.reset();
}

PrimeCameraSettings PrimeCameraReceiverDeviceNode::SettingsFromProperties() const
{
    PrimeCameraSettings s;
    s.VideoType = CameraVideoMode(VideoType.Value());
    s.Led = Led.Value();
    s.TextOverlay = TextOverlay.Value();
    s.IrFilter = IrFilter.Value();
    const glm::vec3 colour = ObjectColor.Value();
    s.Red = ColourByte(colour.r);
    s.Green = ColourByte(colour.g);
    s.Blue = ColourByte(colour.b);
    s.MjpegQuality = MjpegQuality.Value();
    s.Threshold = Threshold.Value();
    s.Exposure = Exposure.Value();
    s.Gain = static_cast<int>(Gain.Value());
    s.MarkerOverlay = MarkerOverlay.Value();
    s.AreaMin = AreaMin.Value();
    s.AreaMax = AreaMax.Value();
    s.AspectMin = Aspect.Value();
    s.RoundMin = RoundMin.Value();
    s.RoundMax = RoundMax.Value();
    return s;
}

void PrimeCameraReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    if (!reader) return;
    using P = PrimeCameraSettings;
    unsigned pending = 0;
    bool settingsChange = true;
    switch (propertyId)
    {
    case Prop_Led: pending = P::Pending_Led; break;
    case Prop_VideoType:
        // An Okul capture holds the camera in its mode until it ends; its end hands the camera
        // the mode chosen meanwhile.
        if (capturing) break;
        reader->SetVideoType(CameraVideoMode(VideoType.Value()));
        pending = P::Pending_VideoType;
        break;
    case Prop_ObjectColor: pending = P::Pending_ObjectColour; break;
    case Prop_MjpegQuality: pending = P::Pending_MjpegQuality; break;
    case Prop_Threshold: pending = P::Pending_Threshold; break;
    case Prop_IrFilter: pending = P::Pending_IrFilter; break;
    case Prop_Exposure: pending = P::Pending_Exposure; break;
    case Prop_Gain: pending = P::Pending_Gain; break;
    case Prop_TextOverlay: pending = P::Pending_TextOverlay; break;
    case Prop_MarkerOverlay:
    case Prop_AreaMin:
    case Prop_AreaMax:
    case Prop_Aspect:
    case Prop_RoundMin:
    case Prop_RoundMax: break;
    default: settingsChange = false; break;
    }
    if (settingsChange)
    {
        reader->ChangeSettings(SettingsFromProperties(), pending);
        // What the camera sends changes with these; the filter only changes the marker list.
        if (pending != 0) previewRefresh = true;
        return;
    }
    if (propertyId == static_cast<int>(Prop_Undistort))
    {
        reader->Undistort = Undistort.Value();
        return;
    }
    if (propertyId == static_cast<int>(Prop_Lens))
    {
        if (!reader->SetLens(static_cast<int>(Lens.Value())))
            LogMessage("Undistort", LogLevel_Warning, "Failed to load undistort data");
        return;
    }
    HandleMaskPropertyChange(propertyId);
}

void PrimeCameraReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (opened)
    {
        if (Preview.Value()) previewRefresh = true;
        markerCount = static_cast<int>(reader->MarkerCount());
        return;
    }
    previewTexture.reset();
}

bool PrimeCameraReceiverDeviceNode::Open()
{
    if (opened) return false;
    bool local = false;
    const bool enabled = EnableForOpen(local, selectedSource, DeviceFamily_Prime);
    if (enabled && !local)
    {
        opened = true;
        return true;
    }
    if (!enabled || selectedSource.empty()) return false;
    // The listed name ends in "#" and the serial; the camera's own name may hold a '#' too.
    std::string name, serial;
    PrimeCameraRecord* camera =
        SplitCameraSourceText(selectedSource, name, serial) ? PrimeCameraSystem::Get().FindBySerial(serial) : nullptr;
    if (camera)
    {
        reader->SelectCamera(camera);
        reader->ChangeSettings(SettingsFromProperties(), 0);
        // Reopened while an Okul capture runs, the camera streams the capture's mode: the
        // capture sets it once, at its start, and would otherwise get the user's mode.
        reader->SetVideoType(capturing ? kCaptureVideoMode : CameraVideoMode(VideoType.Value()));
        reader->SettingsPending = false;
        if (reader->StartStream())
        {
            dataLog.AppendLine("Starting Prime device \"%s\"\n", selectedSource.c_str());
            return true;
        }
    }
    dataLog.AppendLine("Selected Prime device \"%s\" is invalid.\n", selectedSource.c_str());
    LogAndForward("Prime", LogLevel_Warning, "Selected Prime device \"%s\" is invalid.", selectedSource.c_str());
    return false;
}

void PrimeCameraReceiverDeviceNode::Close()
{
    reader->StopStream();
    previewTexture.reset();
    opened = false;
}

void PrimeCameraReceiverDeviceNode::RefreshStatus()
{
    if (LensPending != 0 && reader->SetLens(static_cast<int>(Lens.Value()))) LensPending = 0;

    // A device that stops by itself (its camera lost by the discovery, an open that fails)
    // switches Running off as an edit: one undo step that the cluster's machines hear of too,
    // so no copy of the device goes on showing it running.
    if (reader->ClosedByReader)
    {
        reader->ClosedByReader = false;
        if (Running.Value())
        {
            LogAndForward("Prime", LogLevel_Warning, "Selected Prime device \"%s\" stopped.", selectedSource.c_str());
            Running.Set(false, PropFlag_Edit);
        }
    }
    if (Running.Value() && !opened)
    {
        // The first open after a load waits for the discovery that the load started.
        if (!(firstOpenPending && PrimeCameraSystem::Get().DiscoveryHeld()))
        {
            firstOpenPending = false;
            if (Open())
                opened = true;
            else
                Running.Set(false, PropFlag_Edit);
        }
    }
    else if (!Running.Value() && opened)
        Close();
    EnabledState = Running.Value();

    if (RebuildMask()) previewRefresh = true;
    reader->Update();
    const int counter = reader->FrameCounter.load();
    if (counter != lastFrameId)
    {
        reader->GetFrame(Frame);
        ApplyMask(Frame);
        if (previewRefresh)
        {
            RefreshPreview();
            previewRefresh = false;
        }
        lastFrameId = counter;
    }
}

void PrimeCameraReceiverDeviceNode::Disable()
{
    if (opened) Close();
    EnabledState = false;
}

void PrimeCameraReceiverDeviceNode::BeginRelease()
{
    // No thread of its own to wait for: the reader stops when it is let go.
    closing = false;
    closed = true;
}

bool PrimeCameraReceiverDeviceNode::IsRunning() { return reader && reader->Streaming.load(); }
bool PrimeCameraReceiverDeviceNode::IsStreaming() { return IsRunning(); }

void PrimeCameraReceiverDeviceNode::RefreshPreview()
{
    if (Frame.empty()) return;
    auto image = std::make_shared<cv::Mat>(Frame.clone());
    if (UploadMatToTexture(image, previewTexture)) ++previewVersion;
}

void PrimeCameraReceiverDeviceNode::ResetFrameCounter() { reader->FrameCounter = 0; }

std::shared_ptr<NodeTexture> PrimeCameraReceiverDeviceNode::GetTexture()
{
    if (!previewTexture) return nullptr;
    return NodeTexture::Wrap(previewTexture->GetId(), previewTexture->GetWidth(), previewTexture->GetHeight(), GL_RGBA,
                             previewTexture);
}

int PrimeCameraReceiverDeviceNode::SetCaptureMode(bool objects)
{
    // An Okul capture streams interleaved grey pictures for as long as it runs; afterwards the
    // camera takes the mode its device names again. "VideoType" is the user's choice, stored
    // with the project, and stays as it is.
    capturing = objects;
    const int mode = objects ? kCaptureVideoMode : CameraVideoMode(VideoType.Value());
    reader->SetVideoType(mode);
    return mode;
}

void PrimeCameraReceiverDeviceNode::SetHighlight(bool on) { reader->SetLedMode(on ? 3 : 0); }

void PrimeCameraReceiverDeviceNode::Identify() { reader->StartIdentify(kIdentifyMs); }

bool PrimeCameraReceiverDeviceNode::PassesMask(float x, float y) const
{
    if (MaskImage.empty()) return true;
    // Compared as floats before any cast: a point the lens model threw far off the picture (or
    // to infinity) has no int, and its cast would index memory before the image.
    if (!(x >= 0.0f && y >= 0.0f && x < float(MaskImage.cols) && y < float(MaskImage.rows))) return false;
    const int col = static_cast<int>(x), row = static_cast<int>(y);
    if (row >= MaskImage.rows || col >= MaskImage.cols) return false;
    return MaskImage.ptr<uint8_t>(row)[static_cast<size_t>(col) * MaskImage.elemSize()] != 0;
}

bool PrimeCameraReceiverDeviceNode::CollectMarkers(std::vector<std::tuple<int, int, int>>& out)
{
    const std::vector<PrimeMarker> markers = reader->CopyMarkers();
    if (markers.empty()) return false;
    for (const PrimeMarker& m : markers)
        if (m.label != 0) out.emplace_back(m.label, static_cast<int32_t>(m.x), static_cast<int32_t>(m.y));
    return true;
}

bool PrimeCameraReceiverDeviceNode::FindMarker(int label, glm::vec2& out)
{
    bool found = false;
    for (const PrimeMarker& m : reader->CopyMarkers())
        if (m.label == label && PassesMask(m.x, m.y))
        {
            out = glm::vec2(m.x, m.y);
            found = true;
        }
    return found;
}

bool PrimeCameraReceiverDeviceNode::FindMarkerInRect(const glm::vec2& a, const glm::vec2& b, glm::vec2& out)
{
    const glm::vec2 size(reader->GetResolution());
    const glm::vec2 low = glm::min(a, b) * size, high = glm::max(a, b) * size;
    bool found = false;
    for (const PrimeMarker& m : reader->CopyMarkers())
    {
        if (m.label != 0) continue;
        if (m.x < low.x || m.x > high.x || m.y < low.y || m.y > high.y) continue;
        if (!PassesMask(m.x, m.y)) continue;
        out = glm::vec2(m.x, m.y);
        found = true;
    }
    return found;
}

std::string PrimeCameraReceiverDeviceNode::ExportImage()
{
    if (!previewTexture || Frame.empty()) return {};
    std::filesystem::path written;
    if (!ExportMatAsPng(Frame, NameText(), written)) return {};
    return written.string();
}

void PrimeCameraReceiverDeviceNode::DrawReceiveToggle()
{
    DrawReceiveBox(IsStreaming(), previewTexture.get(), GetTypeName());
}

void PrimeCameraReceiverDeviceNode::DrawSettings()
{
    const auto intField = [this](const char* label, VXProperty<int32_t>& property, int minimum, int maximum) {
        int value = property.Value();
        if (InputIntStepper(label, &value, &minimum, &maximum, "%d")) property.Set(std::clamp(value, minimum, maximum));
    };
    const auto floatField = [](const char* label, VXProperty<float>& property, float speed, float minimum, float maximum) {
        float value = property.Value();
        // The dragged value reaches the camera at once; the undo record is made when the drag ends.
        if (DragScalarClamped(label, ImGuiDataType_Float, &value, speed, &minimum, &maximum, "%.3f"))
        {
            property.Store(std::clamp(value, minimum, std::max(minimum, maximum)));
            property.InvokeCallback(true);
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) property.Commit();
    };
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        ImGui::BeginDisabled(!Running.Value());
        if (ImGui::Button("Identify", ImVec2(-FLT_MIN, 0.0f))) Identify();
        ImGui::EndDisabled();
        CheckboxProperty("Generate preview", Preview);
        ImGui::Separator();
        if (Running.Value())
        {
            ImGui::Text("Reader: %s", selectedSource.c_str());
            ImGui::Text("Status: %s", reader->Streaming.load() ? "Connected" : "Not connected");
            ImGui::Text("Frame ID: %d", lastFrameId);
        }
        else
        {
            DrawRunOnSelector(DeviceFamily_Prime);
            ImGui::Separator();
            if (ImGui::Button("Refresh", ImVec2(-FLT_MIN, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_Prime);
        }
        ImGui::Separator();
        ImGui::Text("Number of objects: %d", markerCount);
        if (previewTexture)
        {
            const ImGuiStyle& style = ImGui::GetStyle();
            const float w = ImGui::GetContentRegionAvail().x;
            const float aspect = previewTexture->GetHeight() > 0
                                     ? static_cast<float>(previewTexture->GetWidth()) / previewTexture->GetHeight()
                                     : 1.0f;
            const float imageW = std::max(1.0f, w - 2.0f * style.WindowPadding.x);
            const float imageH = imageW / aspect;
            if (ImGui::BeginChild("polygonEditor", ImVec2(w, imageH + 2.0f * style.WindowPadding.y)))
            {
                const ImVec2 corner = ImGui::GetCursorScreenPos();
                ImDrawList* drawList = ImGui::GetWindowDrawList();
                drawList->AddImage((ImTextureID)(uintptr_t)previewTexture->GetId(), corner,
                                   ImVec2(corner.x + imageW, corner.y + imageH));
                const ImGuiIO& io = ImGui::GetIO();
                // Ctrl with the button down over the image reads a pixel; the rest of the time
                // the mask areas are drawn and take the pointer, Ctrl held or not, and an area
                // being dragged keeps its drag (and its one undo step) when Ctrl comes down.
                const ImGuiContext& g = *ImGui::GetCurrentContext();
                const ImGuiWindow* editor = ImGui::GetCurrentWindow();
                const bool areaHeld = g.ActiveId != 0 && g.ActiveIdWindow == editor && g.ActiveId != editor->MoveId;
                if (io.KeyCtrl && ImGui::IsWindowHovered() && io.MouseDown[0] && !areaHeld)
                {
                    int value = 0;
                    bool found = false;
                    {
                        std::lock_guard<std::mutex> lock(reader->FrameMutex);
                        // The last row and column for a pointer on the image's far edges.
                        found = FramePixelAt(reader->NewestFrame, (io.MousePos.x - corner.x) / imageW,
                                             (io.MousePos.y - corner.y) / imageH, value);
                    }
                    if (found)
                    {
                        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(8.0f * UiScale, 8.0f * UiScale));
                        ImGui::SetTooltip("Value: %d", value);
                        ImGui::PopStyleVar();
                    }
                }
                else
                    DrawMaskEditor(drawList, corner, ImVec2(imageW, imageH));
            }
            ImGui::EndChild();
            if (ImGui::Button("Export image", ImVec2(-FLT_MIN, 0.0f)))
            {
                // The folder is shown; the process's working directory stays where it is.
                const std::string written = ExportImage();
                if (!written.empty()) ShellOpenPathOrNotify(std::filesystem::path(written).parent_path());
            }
            if (IsRemoteSupportMode() && ImGui::Button("Export mask", ImVec2(-FLT_MIN, 0.0f)) && !MaskImage.empty())
            {
                std::filesystem::path written;
                if (ExportMatAsPng(MaskImage, "PrimeCameraDeviceNode", written)) ShellOpenPathOrNotify(written.parent_path());
            }
            if (DrawMaskSettings()) previewRefresh = true;
        }
        else
            ImGui::TextUnformatted("No preview");
        ImGui::BeginDisabled(!Running.Value());
        if (ImGui::Button("Refresh texture##okulStream", ImVec2(-FLT_MIN, 0.0f))) previewRefresh = true;
        ImGui::EndDisabled();
    }
    if (ImGui::CollapsingHeader("Device settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const int mode = VideoType.Value();
        if (ImGui::BeginCombo("Mode", ModeLabel(mode)))
        {
            for (int i = 0; i < OptiTrackVideoModeDeviceChoices; ++i)
                if (ImGui::Selectable(ModeLabel(i), i == mode) && i != mode) VideoType.Set(i);
            ImGui::EndCombo();
        }
        CheckboxProperty("Led", Led);
        CheckboxProperty("IrFilter", IrFilter);
        intField("Threshold", Threshold, 0, 255);
        intField("Exposure", Exposure, 0, 32767);
        CheckboxProperty("Text overlay", TextOverlay);
        if (mode == 2)
        {
            ColorEdit3Property("Object color", ObjectColor);
            ImGui::TextUnformatted("Object filter:");
            floatField("Area Min [px]", AreaMin, 1.0f, 0.0f, AreaMax.Value());
            floatField("Area Max [px]", AreaMax, 1.0f, AreaMin.Value(), 32767.0f);
            floatField("Aspect Min", Aspect, 0.01f, 0.0f, 32767.0f);
            floatField("Roundness Min", RoundMin, 0.01f, 0.0f, 1.0f);
            floatField("Roundness Max", RoundMax, 0.01f, 0.0f, 1.0f);
            CheckboxProperty("Marker overlay", MarkerOverlay);
            if (ImGui::IsItemHovered()) DelayedTooltipLines("Marker overlay", {"Draw detected ID."}, false, 0);
        }
        const int gain = std::clamp(static_cast<int>(Gain.Value()), 0, 7);
        if (ImGui::BeginCombo("Gain", kGainLabels[gain]))
        {
            for (int i = 0; i < 8; ++i)
                if (ImGui::Selectable(kGainLabels[i], i == gain) && i != gain) Gain.Set(static_cast<PrimeVideoGainType_>(i));
            ImGui::EndCombo();
        }
        if (mode == 6) intField("MJPEG quality", MjpegQuality, 0, 100);
        ImGui::Separator();
        DrawUndistortSettings(
            [this] {
                OnPropertyChanged(static_cast<int>(Prop_Undistort));
                previewRefresh = true;
            },
            [this] {
                OnPropertyChanged(static_cast<int>(Prop_Lens));
                previewRefresh = true;
            });
    }
}

void PrimeCameraReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Led");
    w.Bool(Led.Value());
    w.Key("ObjectColor");
    w.StartArray();
    const glm::vec3 colour = ObjectColor.Value();
    w.Float(colour.r);
    w.Float(colour.g);
    w.Float(colour.b);
    w.EndArray();
    const auto integer = [&](const char* key, int value) {
        w.Key(key);
        w.Int(value);
    };
    const auto boolean = [&](const char* key, bool value) {
        w.Key(key);
        w.Bool(value);
    };
    integer("VideoType", VideoType.Value());
    integer("MJPEGQuality", MjpegQuality.Value());
    integer("Threshold", Threshold.Value());
    boolean("IrFilter", IrFilter.Value());
    integer("Exposure", Exposure.Value());
    integer("Gain", static_cast<int>(Gain.Value()));
    boolean("TextOverlay", TextOverlay.Value());
    boolean("MarkerOverlay", MarkerOverlay.Value());
    boolean("Preview", Preview.Value());
    WriteItemJson(w);
    for (const auto& [key, property] : {std::pair<const char*, const VXProperty<float>*>{"AreaMin", &AreaMin},
                                        {"AreaMax", &AreaMax},
                                        {"Aspect", &Aspect},
                                        {"RoundMin", &RoundMin},
                                        {"RoundMax", &RoundMax}})
    {
        w.Key(key);
        w.Float(WritableFloat(property->Value()));
    }
    w.Key("Reader");
    reader->WriteJson(w);
    w.EndObject();
}

void PrimeCameraReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    const auto member = [&](const char* key) -> const JsonValue* {
        auto it = value.FindMember(key);
        return it == value.MemberEnd() ? nullptr : &it->value;
    };
    const auto readBool = [&](const char* key, VXProperty<bool>& property) {
        if (const JsonValue* v = member(key); v && v->IsBool()) property.SetSilently(v->GetBool());
    };
    const auto readFloat = [&](const char* key, VXProperty<float>& property) {
        // The shared reader: a number no float holds is no setting, and the property keeps its own.
        float f = 0.0f;
        if (ReadJsonFloat(key, value, f)) property.SetSilently(f);
    };
    readBool("Led", Led);
    if (const JsonValue* v = member("ObjectColor"))
    {
        glm::vec3 colour;
        if (ReadColourArray(*v, colour)) ObjectColor.SetSilently(colour);
    }
    // Held to what the panel offers, as the gain is: the camera is given these as they stand,
    // and a hand-edited number would reach it as a mode, quality or exposure it has not.
    const auto readHeld = [&](const char* key, VXProperty<int32_t>& property, int lo, int hi) {
        if (const JsonValue* v = member(key); v && v->IsInt()) property.SetSilently(std::clamp(v->GetInt(), lo, hi));
    };
    readHeld("VideoType", VideoType, 0, OptiTrackVideoModeDeviceChoices - 1);
    readHeld("MJPEGQuality", MjpegQuality, 0, 100);
    readHeld("Threshold", Threshold, 0, 255);
    readBool("IrFilter", IrFilter);
    readHeld("Exposure", Exposure, 0, 32767);
    if (const JsonValue* v = member("Gain"); v && v->IsInt())
        Gain.SetSilently(static_cast<PrimeVideoGainType_>(std::clamp(v->GetInt(), 0, 7)));
    readBool("TextOverlay", TextOverlay);
    readBool("MarkerOverlay", MarkerOverlay);
    readBool("Preview", Preview);
    readFloat("AreaMin", AreaMin);
    readFloat("AreaMax", AreaMax);
    readFloat("Aspect", Aspect);
    readFloat("RoundMin", RoundMin);
    readFloat("RoundMax", RoundMax);
    ReadItemJson(value);
    if (const JsonValue* v = member("Reader"); v && (v->IsObject() || v->IsArray())) reader->ReadJson(*v);
    reader->ChangeSettings(SettingsFromProperties(), 0);
    // A stopped reader takes the mode read; a streaming one gets it with its next open.
    if (!reader->Streaming.load()) reader->SetVideoType(CameraVideoMode(VideoType.Value()));
    reader->Undistort = Undistort.Value();
    LensPending = static_cast<int>(Lens.Value());
    firstOpenPending = true;
}

void RegisterPrimeCameraDevice()
{
    RegisterDeviceMaker(DeviceType_PrimeCameraReceiver, &MakeDevice<PrimeCameraReceiverDeviceNode>);
}
