#include "devices/video/deltacast/DeltacastSenderDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/object/vocabulary/DeviceLabelTables.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "devices/video/deltacast/DeltacastSettingsParts.h"
#include "devices/video/deltacast/DeltacastTables.h"
#include "timeline/TimecodeSource.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <string>

using deltacast::DeltacastController;

namespace
{
const char* const kPackingNames[] = {"VHD_BUFPACK_VIDEO_RGB_32", "VHD_BUFPACK_VIDEO_RGB_24"};

void DrawThumbnail(const NodeTextureRef& texture, const std::string& name, bool flip, float width)
{
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(), texture->GetHeight()};
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, name, &flip, &width, &position, &tint);
}
}  // namespace

DeltacastSenderDeviceNode::DeltacastSenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_DeltacastSender, position),
      controller(std::make_shared<DeltacastController>()),
      UseAlpha(this, 220, false, RecordPropertyChange)
{
    nodeFlags |= DeviceFlag_HasThumbnail;
    AddProperty(&UseAlpha);
    controller->RefreshBoards();
    IsSender = true;
}

DeltacastSenderDeviceNode::~DeltacastSenderDeviceNode()
{
    Disable();
    ring.Clear();
}

bool DeltacastSenderDeviceNode::OpenStream()
{
    const auto channel = controller->SelectedChannel();
    if (!controller->SelectedBoard() || !channel) return false;
    if (dataLog.Running.load()) dataLog.Clear();
    std::string text;
    // No transmit set-up reads a packing choice (HDMI goes out as 24-bit RGB); the choice is
    // kept, but never passed where a receive set-up would read it as "force DVI-D".
    const bool ok = controller->Open(transmitStandard, deltacast::Encoding_Yuv422, false, text);
    if (ok)
    {
        IsSender = !channel->receive;
        UpdateVramUsage();
    }
    else
    {
        LogAndForward("Deltacast", LogLevel_Error, "Failed to initialise device: %s", text.c_str());
        dataLog.AppendLine("Error: %s", text.c_str());
    }
    return ok;
}

void DeltacastSenderDeviceNode::RefreshStatus()
{
    const bool running = controller->IsRunning();
    if (EnabledState && running)
    {
        StepStream();
        timecode.Refresh(*controller);
    }
    else if (EnabledState && !running)
    {
        if (!OpenStream())
        {
            EnabledState = false;
            Running.Set(false, 0);
        }
    }
    else if (!EnabledState && running)
        Disable();
    EnabledState = Running.Value();
}

void DeltacastSenderDeviceNode::StepStream()
{
    const auto channel = controller->SelectedChannel();
    if (channel && channel->receive) controller->PickUpFrame(false);
    const NodeTextureRef source = controller->CurrentTexture();
    const int w = source ? source->GetWidth() : 0, h = source ? source->GetHeight() : 0;
    if (ringRebuildPending) RebuildLatencyRing(w, h);
    if (ring.Empty()) return;
    // A picture of a new size makes the ring again on the next refresh.
    if (ring.Width() == w && ring.Height() == h) PushLatencyFrame();
    else if (source) ringRebuildPending = true;
}

void DeltacastSenderDeviceNode::RebuildLatencyRing(int width, int height)
{
    if (latency == 0)
    {
        ring.Clear();
        ringRebuildPending = false;
    }
    // Nothing sent yet: the ring waits for the first picture to take its size.
    else if (ring.Rebuild(latency, width, height))
        ringRebuildPending = false;
    UpdateVramUsage();
}

void DeltacastSenderDeviceNode::PushLatencyFrame()
{
    if (const NodeTextureRef source = controller->CurrentTexture()) ring.Push(*source);
}

std::shared_ptr<NodeTexture> DeltacastSenderDeviceNode::GetTexture()
{
    // The oldest entry of the ring: latency - 1 refreshes behind the newest, every frame.
    return ring.Empty() ? controller->CurrentTexture() : ring.Oldest();
}

void DeltacastSenderDeviceNode::UpdateVramUsage()
{
    vramMB = deltacast::PictureMegabytes(controller->CurrentTexture()) + ring.Megabytes();
}

void DeltacastSenderDeviceNode::Disable()
{
    EnabledState = false;
    if (controller->IsRunning())
    {
        controller->Close();
        // No preview of a stream that stopped; the ring is made again once it sends.
        ring.Clear();
        ringRebuildPending = latency != 0;
        UpdateVramUsage();
    }
    NoteDeviceDisabled(*this);
}

bool DeltacastSenderDeviceNode::GetTimecode(TimecodeReading& out)
{
    return timecode.Read(Running.Value(), *controller, out);
}

void DeltacastSenderDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Reader");
    controller->WriteJson(w);
    w.Key("Latency");
    w.Int(latency);
    w.Key("UseAlpha");
    w.Bool(UseAlpha.Value());
    w.Key("TX");
    w.Int(int32_t(transmitStandard));
    w.EndObject();
}

void DeltacastSenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    if (const JsonValue* reader = FindJsonMember("Reader", value)) controller->ReadJson(*reader);
    int number = 0;
    if (ReadJsonInt("Latency", value, number)) latency = std::clamp(number, 0, kDeltacastSenderMaxLatency);
    // Only the literal true turns the packing to 32 bits; a number reads as false.
    if (const JsonValue* alpha = FindJsonMember("UseAlpha", value)) UseAlpha.SetSilently(alpha->IsTrue());
    if (ReadJsonInt("TX", value, number) && number >= 0) transmitStandard = uint32_t(number);
    if (latency != 0) ringRebuildPending = true;
}

void DeltacastSenderDeviceNode::DrawReceiveToggle()
{
    bool on = Running.Value();
    if (ImGui::Checkbox("Send", &on)) Running.Store(on);
    if (ImGui::IsItemDeactivatedAfterEdit()) Running.Commit();
    ImGui::Separator();
    if (controller->IsRunning()) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColorU32(3)), "Sending");
    else ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColorU32(6)), "Inactive");
    const NodeTextureRef texture = controller->CurrentTexture();
    if (Thumbnail && texture)
    {
        ImGui::Separator();
        DrawThumbnail(texture, GetTypeName(), true, Size.Value().x * ImGui::GetFontSize() / 12.0f);
    }
}

void DeltacastSenderDeviceNode::DrawSettings()
{
    if (!ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen)) return;
    const auto channel = controller->SelectedChannel();
    if (controller->IsRunning())
    {
        deltacast::DrawStreamFacts(*controller);
        ImGui::TextUnformatted(kPackingNames[UseAlpha.Value() ? 0 : 1]);
        if (const NodeTextureRef texture = GetTexture())
            DrawThumbnail(texture, NameText(), false, ImGui::GetContentRegionAvail().x);
        else
            ImGui::TextUnformatted("No texture");
    }
    else
    {
        deltacast::DrawBoardAndChannelChoice(*controller, false);
        if (channel)
        {
            // The library's own names of the standards, as the vocabulary table holds them.
            const auto label = DeltacastVideoStandardNames.find(int32_t(transmitStandard));
            const char* shown = label != DeltacastVideoStandardNames.end() ? label->second : "";
            if (ImGui::BeginCombo("Standard", shown))
            {
                for (const auto& [standard, name] : DeltacastVideoStandardNames)
                    if (ImGui::Selectable(name, uint32_t(standard) == transmitStandard)) transmitStandard = uint32_t(standard);
                ImGui::EndCombo();
            }
        }
        if (ImGui::RadioButton(kPackingNames[0], UseAlpha.Value())) UseAlpha.Set(true);
        if (ImGui::RadioButton(kPackingNames[1], !UseAlpha.Value())) UseAlpha.Set(false);
    }
    ImGui::Separator();
    int frames = latency;
    if (InputIntStepperRange("Latency", &frames, 0, kDeltacastSenderMaxLatency))
    {
        latency = std::clamp(frames, 0, kDeltacastSenderMaxLatency);
        ringRebuildPending = true;
    }
    ImGui::Separator();
    deltacast::DrawRefreshBoardsButton(*controller);
    ImGui::Separator();
    dataLog.Draw(true);
}

VDeviceNode* MakeDeltacastSender(uint32_t id, const glm::vec2& position)
{
    return MakeDevice<DeltacastSenderDeviceNode>(id, position);
}
