// The calibration camera device: its reader, stream, frame hand-over, preview and inspector.
#include "calibration/cameras/OkulCameraDeviceNode.h"

#include "calibration/cameras/OkulCameraDiscovery.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "calibration/cameras/OkulFrameTexture.h"
#include "calibration/cameras/OkulLensData.h"
#include "calibration/cameras/OkulReader.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/ColorHelpers.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "platform/sdk/daheng/GalaxySystem.h"
#include "platform/sdk/vimba/VimbaSystem.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{

// The camera libraries come up with the first camera node and go down with the last.
void StartCameraLibraries()
{
    OkulCameraLibrary& library = OkulCameraLibrary::Get();
    ++library.LiveCameraNodes;
    if (library.LibrariesStarted) return;
    std::string daheng = "not available", vimba = "not available";
    if (vxdaheng::GetGalaxySystem().Available())
    {
        std::string error;
        daheng = vxdaheng::GetGalaxySystem().Init(error) ? "started" : error;
    }
    if (vxvimba::GetVimbaSystem().Available())
    {
        const int code = vxvimba::GetVimbaSystem().Startup();
        vimba = code == vxvimba::Vimba_Success ? "started" : vxvimba::VimbaErrorText(code);
    }
    LogMessage("Okul", LogLevel_Info, "Camera libraries: Daheng %s, Allied Vision %s", daheng.c_str(), vimba.c_str());
    library.LibrariesStarted = true;
}

void StopCameraLibraries()
{
    OkulCameraLibrary& library = OkulCameraLibrary::Get();
    const int before = library.LiveCameraNodes;
    library.LiveCameraNodes = std::max(0, before - 1);
    if (before != 1 || !library.LibrariesStarted) return;
    // No stream may run across the libraries' shut-down: a reader held beyond its node stops
    // here, before its camera's handles go.
    for (OkulCameraKind kind : {OkulCameraKind_Daheng, OkulCameraKind_Vimba})
        for (OkulReader* reader : LiveOkulReadersOf(kind))
            if (reader->Streaming.load()) reader->StopStream();
    vxdaheng::GetGalaxySystem().Uninit();
    vxvimba::GetVimbaSystem().Shutdown();
    library.LibrariesStarted = false;
}

}  // namespace

const char* OkulLensName(int lensId)
{
    if (OkulLensPresets.empty()) BuildOkulLensPresets();
    auto it = OkulLensPresets.find(lensId);
    return it != OkulLensPresets.end() ? it->second : "None";
}

bool FramePixelAt(const cv::Mat& frame, float u, float v, int& value)
{
    if (frame.empty() || !(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return false;
    // u or v of exactly 1 is the last column or row, not one past it.
    const int row = std::min(frame.rows - 1, static_cast<int>(static_cast<float>(frame.rows) * v));
    const int col = std::min(frame.cols - 1, static_cast<int>(static_cast<float>(frame.cols) * u));
    value = static_cast<int>(frame.ptr<uint8_t>(row)[static_cast<size_t>(col) * frame.elemSize()]);
    return true;
}

OkulCameraDeviceNode::OkulCameraDeviceNode(uint32_t id, const glm::vec2& position)
    : OkulDeviceItem(id, DeviceType_OkulCamera, position),
      Reader(std::make_shared<OkulReader>()),
      EditColor(this, Prop_EditColor, RandomColor(), RecordPropertyChange),
      LivePreview(this, Prop_LivePreview, false, RecordPropertyChange)
{
    IsSender = false;
    nodeFlags = DeviceFlag_HasThumbnail;
    StartCameraLibraries();
    SearchOkulDevices();
    AddProperty(&EditColor);
    AddProperty(&LivePreview);
}

OkulCameraDeviceNode::~OkulCameraDeviceNode()
{
    if (Reader && Reader->Streaming) Reader->StopStream();
    runningCopy = false;
    StopCameraLibraries();
    previewTexture.reset();
    Reader.reset();
}

void OkulCameraDeviceNode::SetReader(std::shared_ptr<OkulReader> reader)
{
    if (Reader == reader) return;
    if (Reader && Reader->Streaming) Reader->StopStream();
    Reader = std::move(reader);
    if (!Reader) Reader = std::make_shared<OkulReader>();
    Reader->Undistort = Undistort.Value();
    LensPending = static_cast<int>(Lens.Value()) != 0 ? 1 : 0;
    if (LensPending == 0) Reader->SetLens(0);
}

bool OkulCameraDeviceNode::ApplyLens()
{
    if (!Reader) return false;
    if (Reader->SetLens(static_cast<int>(Lens.Value()))) return true;
    LogMessage("Undistort", LogLevel_Warning, "Failed to load undistort data");
    return false;
}

void OkulCameraDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == static_cast<int>(Prop_Undistort))
    {
        if (Reader) Reader->Undistort = Undistort.Value();
        return;
    }
    if (propertyId == static_cast<int>(Prop_Lens))
    {
        ApplyLens();
        return;
    }
    HandleMaskPropertyChange(propertyId);
}

void OkulCameraDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (runningCopy && LivePreview.Value())
    {
        RefreshPreview();
        return;
    }
    if (!runningCopy && previewTexture)
    {
        previewTexture.reset();
        previewImage.release();
    }
}

void OkulCameraDeviceNode::RefreshStatus()
{
    if (!Reader) Reader = std::make_shared<OkulReader>();
    OkulReader& reader = *Reader;
    if (LensPending != 0 && reader.SetLens(static_cast<int>(Lens.Value()))) LensPending = 0;

    // A device that stops by itself (a stream that does not start, its camera lost) switches
    // Running off as an edit: one undo step that the cluster's machines hear of too, so no copy
    // of the device goes on showing it running.
    const auto stoppedByItself = [this] {
        if (Running.Value()) Running.Set(false, PropFlag_Edit);
    };
    if (runningCopy)
    {
        if (!reader.Streaming)
        {
            if (reader.StartStream())
                RefreshPreview();
            else
            {
                runningCopy = false;
                stoppedByItself();
            }
        }
        else if (reader.ClosedByReader)
        {
            stoppedByItself();
            reader.ClosedByReader = false;
        }
        else
            reader.Update();
    }
    else if (reader.Streaming)
        reader.StopStream();
    // A camera the search lost (or "None" chosen) while not streaming: Running goes off too.
    if (reader.ClosedByReader && !reader.Streaming)
    {
        stoppedByItself();
        reader.ClosedByReader = false;
    }
    if (runningCopy != Running.Value()) runningCopy = Running.Value();
    EnabledState = runningCopy;

    if (RebuildMask())
    {
        if (!LivePreview.Value()) reader.RequestFrame();
        previewRefresh = true;
    }
    reader.Update();

    const int counter = reader.FrameCounter.load();
    if (counter != lastFrameId)
    {
        reader.GetFrame(Frame);
        ApplyMask(Frame);
        if (previewRefresh)
        {
            if (!Frame.empty())
            {
                auto image = std::make_shared<cv::Mat>(Frame.clone());
                if (UploadMatToTexture(image, previewTexture))
                {
                    ++previewVersion;
                    previewImage = *image;
                }
            }
            previewRefresh = false;
        }
        lastFrameId = counter;
    }
}

bool OkulCameraDeviceNode::IsRunning() { return Reader && Reader->Streaming; }

void OkulCameraDeviceNode::Disable()
{
    if (Reader && Reader->Streaming) Reader->StopStream();
    runningCopy = false;
    EnabledState = false;
}

std::shared_ptr<NodeTexture> OkulCameraDeviceNode::GetTexture()
{
    if (!previewTexture) return nullptr;
    return NodeTexture::Wrap(previewTexture->GetId(), previewTexture->GetWidth(), previewTexture->GetHeight(), GL_RGBA,
                             previewTexture);
}

ScrollingLog* OkulCameraDeviceNode::DataLog() { return Reader ? &Reader->Log : nullptr; }

void OkulCameraDeviceNode::RefreshPreview()
{
    if (Reader) Reader->RequestFrame();
    previewRefresh = true;
}

void OkulCameraDeviceNode::ResetFrameCounter()
{
    if (Reader) Reader->FrameCounter = 0;
}

bool OkulCameraDeviceNode::IsStreaming() { return Reader && Reader->Streaming; }

bool OkulCameraDeviceNode::IsIn3DCalPreset() { return Reader && Reader->ClampedPresetIndex() == 0; }

glm::ivec2 OkulCameraDeviceNode::GetResolution() { return Reader ? Reader->GetResolution() : glm::ivec2(0, 0); }

bool OkulCameraDeviceNode::RequestFrame()
{
    if (Reader) Reader->RequestFrame();
    return true;
}

void OkulCameraDeviceNode::DrawReceiveToggle()
{
    DrawReceiveBox(IsStreaming(), previewTexture.get(), NameText());
}

std::string OkulCameraDeviceNode::ExportPreview()
{
    if (!previewTexture || previewImage.empty()) return {};
    std::filesystem::path written;
    if (!ExportMatAsPng(previewImage, NameText(), written)) return {};
    return written.string();
}

void OkulCameraDeviceNode::DrawSettings()
{
    if (!IsLocalPrimary())
    {
        ImGui::TextWrapped("You cannot control stream on Secondary machine.");
        return;
    }
    if (!Reader) Reader = std::make_shared<OkulReader>();
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Reader->Streaming)
        {
            ImGui::Text("Camera: %s", Reader->SelectedCamera ? Reader->SelectedCamera->Name.c_str() : "None");
            ImGui::Text("Frame ID: %d", Reader->FrameCounter.load());
        }
        else
        {
            ImGui::TextUnformatted("Camera:");
            std::shared_ptr<OkulReader> before = Reader;
            DrawOkulCameraCombo(Reader);
            if (Reader != before)
            {
                // A new reader of the chosen camera's family: the node's lens settings go to it.
                Reader->Undistort = Undistort.Value();
                LensPending = 1;
            }
            if (ImGui::Button("Refresh local##okulCams", ImVec2(-FLT_MIN, 0.0f))) SearchOkulDevices();
        }
        if (previewTexture)
        {
            const ImGuiStyle& style = ImGui::GetStyle();
            const float w = ImGui::GetContentRegionAvail().x;
            const float aspect = previewTexture->GetHeight() > 0
                                     ? static_cast<float>(previewTexture->GetWidth()) / previewTexture->GetHeight()
                                     : 1.0f;
            const float imageW = std::max(1.0f, w - 2.0f * style.ItemInnerSpacing.x);
            const float imageH = imageW / aspect;
            if (ImGui::BeginChild("polygonEditor", ImVec2(w, imageH + 2.0f * style.ItemInnerSpacing.y)))
            {
                const ImVec2 corner = ImGui::GetCursorScreenPos();
                const ImVec2 origin(corner.x + style.ItemInnerSpacing.x, corner.y + style.ItemInnerSpacing.y);
                ImDrawList* drawList = ImGui::GetWindowDrawList();
                drawList->AddImage((ImTextureID)(uintptr_t)previewTexture->GetId(), origin,
                                   ImVec2(origin.x + imageW, origin.y + imageH));
                const ImGuiIO& io = ImGui::GetIO();
                if (io.KeyCtrl)
                {
                    if (ImGui::IsWindowHovered() && io.MouseDown[0])
                    {
                        const float u = (io.MousePos.x - origin.x) / imageW;
                        const float v = (io.MousePos.y - origin.y) / imageH;
                        int value = 0;
                        bool found = false;
                        {
                            std::lock_guard<std::mutex> lock(Reader->FrameMutex);
                            found = FramePixelAt(Reader->NewestFrame, u, v, value);
                        }
                        if (found) ImGui::SetTooltip("Value: %d", value);
                    }
                }
                else
                    DrawMaskEditor(drawList, origin, ImVec2(imageW, imageH));
            }
            ImGui::EndChild();
            if (ImGui::Button("Export image", ImVec2(-FLT_MIN, 0.0f)))
            {
                const std::string written = ExportPreview();
                if (!written.empty()) ShellOpenPathOrNotify(std::filesystem::path(written).parent_path());
            }
            if (IsRemoteSupportMode() && ImGui::Button("Export mask", ImVec2(-FLT_MIN, 0.0f)) && !MaskImage.empty())
            {
                std::filesystem::path written;
                if (ExportMatAsPng(MaskImage, "OkulCameraDeviceNode", written)) ShellOpenPathOrNotify(written.parent_path());
            }
            if (DrawMaskSettings()) RefreshPreview();
        }
        else
        {
            ImGui::TextUnformatted("No preview");
        }
        ImGui::BeginDisabled(!Running.Value());
        if (ImGui::Button("Refresh texture##okulStream", ImVec2(-FLT_MIN, 0.0f))) RefreshPreview();
        ImGui::EndDisabled();
    }
    if (ImGui::CollapsingHeader("Device settings", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Reader->Streaming) Reader->DrawSettings();
        ImGui::Separator();
        DrawUndistortSettings(
            [this] {
                Reader->Undistort = Undistort.Value();
                RefreshPreview();
            },
            [this] {
                ApplyLens();
                RefreshPreview();
            });
    }
    if (ImGui::CollapsingHeader("Data", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (ImGui::BeginChild("reader_logs", ImVec2(-FLT_MIN, 8.0f * ImGui::GetTextLineHeight())))
            Reader->Log.Draw(false);
        ImGui::EndChild();
    }
}

void OkulCameraDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("EditColor");
    w.StartArray();
    const glm::vec3 colour = EditColor.Value();
    w.Float(colour.r);
    w.Float(colour.g);
    w.Float(colour.b);
    w.EndArray();
    WriteItemJson(w);
    w.Key("OkulType");
    w.Int(Reader ? static_cast<int>(Reader->CameraKind) : 0);
    w.Key("Reader");
    if (Reader)
        Reader->WriteJson(w);
    else
    {
        w.StartObject();
        w.EndObject();
    }
    w.EndObject();
}

void OkulCameraDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    if (auto it = value.FindMember("EditColor"); it != value.MemberEnd())
    {
        glm::vec3 colour;
        if (ReadColourArray(it->value, colour))
        {
            EditColor.SetSilently(colour);
            EditColor.Accept();
        }
    }
    LivePreview.SetSilently(false);
    ReadItemJson(value);
    if (auto it = value.FindMember("OkulType"); it != value.MemberEnd() && it->value.IsInt())
    {
        const int kind = it->value.GetInt();
        if (kind == OkulCameraKind_Vimba || kind == OkulCameraKind_Daheng || kind == OkulCameraKind_Prime)
        {
            std::shared_ptr<OkulReader> made = MakeOkulReaderOfKind(static_cast<OkulCameraKind>(kind));
            if (made)
            {
                if (Reader) Reader->StopStream();
                Reader = std::move(made);
            }
            else
                LogMessage("Okul", LogLevel_Warning, "\"%s\": camera kind %d has no reader here; its settings are kept",
                           NameText().c_str(), kind);
        }
    }
    if (auto it = value.FindMember("Reader"); it != value.MemberEnd() && Reader) Reader->ReadJson(it->value);
    if (Reader) Reader->Undistort = Undistort.Value();
    // The node's lens is the reader's: loaded by the next status refresh, or none at once.
    LensPending = static_cast<int>(Lens.Value());
    if (LensPending == 0 && Reader) Reader->SetLens(0);
}

void RegisterOkulCameraDevice() { RegisterDeviceMaker(DeviceType_OkulCamera, &MakeDevice<OkulCameraDeviceNode>); }
