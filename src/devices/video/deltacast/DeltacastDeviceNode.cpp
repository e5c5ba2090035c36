#include "devices/video/deltacast/DeltacastDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakersImpl.h"
#include "devices/DeviceTypes.h"
#include "contentoverride/ContentOverride.h"
#include "devices/video/deltacast/DeltacastSettingsParts.h"
#include "platform/sdk/deltacast/DeltacastProperties.h"
#include "timeline/TimecodeSource.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>

using deltacast::DeltacastController;

namespace
{
constexpr int kMaxLatency = 16;
constexpr uint32_t kNamePropertyId = 71;
const char* const kEncodingNames[] = {"VHD_BUFPACK_VIDEO_YUV422_8", "VHD_BUFPACK_VIDEO_RGB_24"};

bool IsGenlock(const VDeviceNode& device)
{
    const DeviceController* devices = GetDeviceController();
    return devices && devices->genlockDeviceId != 0 && devices->genlockDeviceId == const_cast<VDeviceNode&>(device).VXId();
}

void SetGenlock(uint32_t id)
{
    if (DeviceController* devices = GetDeviceController()) devices->genlockDeviceId = id;
}

bool IsHdmiReceive(const DeltacastController& c)
{
    const auto channel = c.SelectedChannel();
    return channel && channel->receive && channel->type == vxdc::ChannelType_Hdmi;
}
}  // namespace

DeltacastDeviceNode::DeltacastDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_DeltacastReceiver, position),
      controller(std::make_shared<DeltacastController>()),
      ForceDviD(this, 220, false, RecordPropertyChange),
      Latency(this, 221, 0, RecordPropertyChange),
      Encoding(this, 222, 0, RecordPropertyChange),
      EnableIDOverride(this, 223, false, RecordPropertyChange),
      OverrideRes(this, 224, glm::ivec2(960, 540), RecordPropertyChange),
      FreeRun(this, 225, true, RecordPropertyChange)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_HasThumbnail;
    AddProperty(&ForceDviD);
    AddProperty(&Latency);
    AddProperty(&Encoding);
    AddProperty(&EnableIDOverride);
    AddProperty(&OverrideRes);
    AddProperty(&FreeRun);
    contentOverride = std::make_shared<ContentOverride>(nullptr, nullptr, this);
    controller->RefreshBoards();
}

DeltacastDeviceNode::~DeltacastDeviceNode()
{
    if (IsGenlock(*this)) SetGenlock(0);
    Disable();
    ClearLatencyRing();
    overrideFramebuffer.reset();
}

void DeltacastDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == int(kNamePropertyId) || propertyId == 223 || propertyId == 224) contentOverride->ReleaseSourceFrame();
    if (propertyId == 221)
    {
        if (Latency.Value() < 0 || Latency.Value() > kMaxLatency) Latency.SetSilently(std::clamp(Latency.Value(), 0, kMaxLatency));
        // A value brought back by an undo or set by a peer reaches the ring with the panel
        // closed too.
        if (RingSize() != Latency.Value()) ringRebuildPending = true;
    }
}

bool DeltacastDeviceNode::OpenStream()
{
    const auto channel = controller->SelectedChannel();
    if (!controller->SelectedBoard() || !channel) return false;
    if (!channel->receive && IsGenlock(*this)) SetGenlock(0);
    if (dataLog.Running.load()) dataLog.Clear();
    const bool dviD = IsRemoteSupportMode() && IsHdmiReceive(*controller) && ForceDviD.Value();
    std::string text;
    const bool ok = controller->Open(transmitStandard, Encoding.Value() == 1 ? 1 : 0, dviD, text);
    if (!ok)
    {
        LogAndForward("Deltacast", LogLevel_Error, "Failed to initialise device: %s", text.c_str());
        dataLog.AppendLine("Error: %s", text.c_str());
    }
    vramRecountPending = true;
    return ok;
}

void DeltacastDeviceNode::RefreshStatus()
{
    const bool running = controller->IsRunning();
    if (EnabledState && !running)
    {
        if (!OpenStream())
        {
            EnabledState = false;
            Running.Set(false, 0);
        }
    }
    else if (EnabledState && running && !controller->TimedOut())
    {
        controller->PickUpFrame(!FreeRun.Value());
        if (ringRebuildPending)
        {
            const NodeTextureRef source = controller->CurrentTexture();
            const int w = source ? source->GetWidth() : 0, h = source ? source->GetHeight() : 0;
            if (RebuildLatencyRing(Latency.Value(), w, h)) ringRebuildPending = false;
        }
        PushLatencyFrame();
        timecode.Refresh(*controller);
    }
    else if (!EnabledState && running)
        Disable();
    EnabledState = Running.Value();
}

void DeltacastDeviceNode::Update(VLayerNode*)
{
    if (EnableIDOverride.Value())
    {
        if (contentOverride->RenderIntoTargetOfSize(OverrideRes.Value(), overrideFramebuffer)) UpdateVramUsage();
        return;
    }
    if (overrideFramebuffer)
    {
        overrideFramebuffer.reset();
        UpdateVramUsage();
    }
    // The loss of the stream and its return, once each.
    if (controller->TimedOut() && streamAlive)
    {
        LogMessage("Deltacast", LogLevel_Warning, "Stream timedout ...");
        streamAlive = false;
    }
    else if (!controller->TimedOut() && !streamAlive && controller->IsRunning())
    {
        LogMessage("Deltacast", LogLevel_Warning, "We're back ...");
        streamAlive = true;
    }
}

void DeltacastDeviceNode::ClearLatencyRing() { ring.Clear(); }

bool DeltacastDeviceNode::RebuildLatencyRing(int count, int width, int height)
{
    if (!ring.Rebuild(std::clamp(count, 0, kMaxLatency), width, height)) return false;
    UpdateVramUsage();
    return true;
}

void DeltacastDeviceNode::PushLatencyFrame()
{
    const NodeTextureRef source = controller->CurrentTexture();
    if (!source) return;
    if (vramRecountPending)
    {
        UpdateVramUsage();
        vramRecountPending = false;
    }
    ring.Push(*source);
}

std::shared_ptr<NodeTexture> DeltacastDeviceNode::CurrentTexture()
{
    if (EnableIDOverride.Value()) return overrideFramebuffer ? NodeTexture::OfFramebuffer(overrideFramebuffer) : nullptr;
    // The oldest entry of the ring: always Latency - 1 frames behind the newest.
    return ring.Empty() ? controller->CurrentTexture() : ring.Oldest();
}

void DeltacastDeviceNode::UpdateVramUsage()
{
    float megabytes = FboMemoryMegabytes(overrideFramebuffer.get());
    const float t = deltacast::PictureMegabytes(controller->CurrentTexture());
    megabytes += t + float(ring.Size()) * t;
    vramMB = megabytes;
}

void DeltacastDeviceNode::SetFrame(std::shared_ptr<NodeTexture> frame) { controller->SendFrame(frame); }

void DeltacastDeviceNode::Disable()
{
    EnabledState = false;
    if (controller->IsRunning())
    {
        ClearLatencyRing();
        vramRecountPending = true;
        controller->Close();
        ringRebuildPending = Latency.Value() != 0;
    }
    NoteDeviceDisabled(*this);
}

bool DeltacastDeviceNode::GetTimecode(TimecodeReading& out)
{
    return timecode.Read(Running.Value(), *controller, out);
}

void DeltacastDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Reader");
    controller->WriteJson(w);
    w.Key("Latency");
    w.Int(Latency.Value());
    w.Key("Encoding");
    w.Int(Encoding.Value());
    if (IsRemoteSupportMode() && IsHdmiReceive(*controller))
    {
        w.Key("DVI_D");
        w.Bool(ForceDviD.Value());
    }
    w.Key("EnableIDOverride");
    w.Bool(EnableIDOverride.Value());
    w.Key("OverrideRes");
    w.StartArray();
    w.Int(OverrideRes.Value().x);
    w.Int(OverrideRes.Value().y);
    w.EndArray();
    w.Key("FreeRun");
    w.Bool(FreeRun.Value());
    w.EndObject();
}

void DeltacastDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    if (const JsonValue* reader = FindJsonMember("Reader", value)) controller->ReadJson(*reader);
    int number = 0;
    if (ReadJsonInt("Latency", value, number)) Latency.SetSilently(std::clamp(number, 0, kMaxLatency));
    if (ReadJsonInt("Encoding", value, number)) Encoding.SetSilently(number == 1 ? 1 : 0);
    bool flag = false;
    if (ReadJsonBool("DVI_D", value, flag)) ForceDviD.SetSilently(flag);
    if (ReadJsonInt("TX", value, number) && number >= 0) transmitStandard = uint32_t(number);
    if (Latency.Value() != 0) ringRebuildPending = true;
    if (ReadJsonBool("EnableIDOverride", value, flag)) EnableIDOverride.SetSilently(flag);
    int32_t w = 0, h = 0;
    if (ReadJsonIntPair("OverrideRes", value, w, h)) OverrideRes.SetSilently(glm::max(glm::ivec2(w, h), glm::ivec2(1)));
    if (ReadJsonBool("FreeRun", value, flag)) FreeRun.SetSilently(flag);
    contentOverride->ReleaseSourceFrame();
}

void DeltacastDeviceNode::DrawReceiveToggle()
{
    bool on = Running.Value();
    if (ImGui::Checkbox("Receive", &on)) Running.Set(on);
    ImGui::Separator();
    if (controller->IsRunning()) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColorU32(3)), "Receiving");
    else ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(PaletteColorU32(6)), "Inactive");
    const NodeTextureRef texture = CurrentTexture();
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

void DeltacastDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        const auto channel = controller->SelectedChannel();
        if (controller->IsRunning())
        {
            deltacast::DrawStreamFacts(*controller);
            ImGui::TextUnformatted(kEncodingNames[Encoding.Value() == 1 ? 1 : 0]);
        }
        else
        {
            deltacast::DrawBoardAndChannelChoice(*controller, true);
            if (channel && channel->receive && IsLocalRole(MachineRole_Primary))
            {
                bool genlock = IsGenlock(*this);
                if (ImGui::Checkbox("Use as a genlock", &genlock)) SetGenlock(genlock ? VXId() : 0);
            }
            if (IsRemoteSupportMode() && IsHdmiReceive(*controller))
            {
                bool dvi = ForceDviD.Value();
                if (ImGui::Checkbox("Force DVI D", &dvi)) ForceDviD.Store(dvi);
                if (ImGui::IsItemDeactivatedAfterEdit()) ForceDviD.Commit();
            }
            for (int e = 0; e < 2; ++e)
                if (ImGui::RadioButton(kEncodingNames[e], Encoding.Value() == e)) Encoding.Set(e);
        }
        ImGui::Separator();
        bool freeRun = FreeRun.Value();
        if (ImGui::Checkbox("Free run", &freeRun)) FreeRun.Set(freeRun);
        DelayedTooltip(nullptr, "If unchecked, device waits untill there is a new texture (timeout is 100ms)", false);
        int latency = Latency.Value();
        if (InputIntStepperRange("Latency", &latency, 0, kMaxLatency)) Latency.Set(latency);
        if (RingSize() != Latency.Value()) ringRebuildPending = true;
        if (IsRemoteSupportMode()) ImGui::Text("Latency index: %d", ring.WriteIndex());
        ImGui::Separator();
        deltacast::DrawRefreshBoardsButton(*controller);
        ImGui::Separator();
        dataLog.Draw(true);
    }
    if (ImGui::CollapsingHeader("Texture", ImGuiTreeNodeFlags_DefaultOpen))
    {
        bool card = EnableIDOverride.Value();
        if (ImGui::Checkbox("Enable ID override", &card))
        {
            EnableIDOverride.Set(card);
            contentOverride->ReleaseSourceFrame();
        }
        if (EnableIDOverride.Value() && DragResolutionProperty("Resolution", OverrideRes))
            contentOverride->ReleaseSourceFrame();
        const NodeTextureRef texture = CurrentTexture();
        if (texture)
        {
            ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(), texture->GetHeight()};
            bool flip = false;
            float width = ImGui::GetContentRegionAvail().x;
            ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
            ImVec2 position = ImGui::GetCursorScreenPos();
            DrawTextureThumbnail(thumbnail, NameText(), &flip, &width, &position, &tint);
        }
        else
            ImGui::TextUnformatted("No texture");
    }
}

VDeviceNode* MakeDeltacastReceiver(uint32_t id, const glm::vec2& position)
{
    return MakeDevice<DeltacastDeviceNode>(id, position);
}
