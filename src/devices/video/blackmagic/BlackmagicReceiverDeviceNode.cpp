#include "devices/video/blackmagic/BlackmagicReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceController.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "contentoverride/ContentOverride.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
constexpr uint32_t kBlackmagicNamePropertyId = 71;
constexpr const char* kBlackmagicCategory = "Blackmagic";

int BlackmagicDiscoveryState()
{
    DeviceController* controller = GetDeviceController();
    return controller ? controller->sources.blackmagicState : -1;
}
}  // namespace

std::shared_ptr<NodeTexture> BlackmagicCurrentTexture(const BlackmagicController& controller)
{
    return controller.OutputFramebuffer() ? NodeTexture::OfFramebuffer(controller.OutputFramebuffer()) : nullptr;
}

BlackmagicReceiverDeviceNode::BlackmagicReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_BlackmagicReceiver, position),
      EnableIDOverride(this, 220, false, RecordPropertyChange),
      OverrideRes(this, 221, glm::ivec2(960, 540), RecordPropertyChange)
{
    AddProperty(&EnableIDOverride);
    AddProperty(&OverrideRes);
    IsSender = false;
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    contentOverride = std::make_shared<ContentOverride>(nullptr, nullptr, this);
    controller = std::make_shared<BlackmagicController>(BlackmagicDiscoveryState);
    // The Blackmagic sources are listed as soon as a device exists.
    if (DeviceController* devices = GetDeviceController()) devices->sources.Refresh(DeviceFamily_Blackmagic);
}

BlackmagicReceiverDeviceNode::~BlackmagicReceiverDeviceNode()
{
    Disable();
    overrideFramebuffer.reset();
    contentOverride.reset();
    controller.reset();
}

void BlackmagicReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == int(kBlackmagicNamePropertyId) || propertyId == 220 || propertyId == 221) contentOverride->ReleaseSourceFrame();
}

void BlackmagicReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!EnableIDOverride.Value())
    {
        if (overrideFramebuffer)
        {
            overrideFramebuffer.reset();
            UpdateVramUsage();
        }
        return;
    }
    if (contentOverride->RenderIntoTargetOfSize(glm::max(OverrideRes.Value(), glm::ivec2(1)), overrideFramebuffer))
        UpdateVramUsage();
}

void BlackmagicReceiverDeviceNode::RefreshStatus()
{
    DeviceController* devices = GetDeviceController();
    if (!EnabledState)
    {
        if (capturing) Disable();
        std::string source;
        if (IsSourceOnMachine(GetLocalMachine(), source, DeviceFamily_Blackmagic))
        {
            if (source != lastProbedSource)
            {
                // A newly chosen card is asked whether it can detect the input format.
                controller->EnumerateDevices();
                for (const BlackmagicController::DeviceEntry& entry : controller->DeviceList())
                    if (entry.name == source)
                    {
                        if (vxdecklink::CardRef card = BlackmagicController::FindDeckLinkByIndex(entry.index))
                            controller->ProbeDevice(*card);
                        break;
                    }
            }
            lastProbedSource = source;
        }
        else
        {
            // No card of this machine is chosen: the format detection is not offered here, but
            // the project's own choice of it stays as it was saved.
            lastProbedSource.clear();
            controller->SupportsFormatDetection = false;
        }
    }
    else if (capturing)
    {
        if (!RunsElsewhere() && controller->UpdateFrame() == BlackmagicController::FrameResult::StopCapture)
        {
            Disable();
            Running.Set(false, 0);
        }
    }
    else
    {
        if (!devices || devices->sources.blackmagicState != 0)
        {
            // The cards were not reached yet: the start is tried again without a message.
            EnabledState = false;
            return;
        }
        Start();
    }
    EnabledState = Running.Value();
}

void BlackmagicReceiverDeviceNode::Start()
{
    bool local = false;
    std::string source;
    const bool enabled = Enable(local, source, DeviceFamily_Blackmagic);
    EnabledState = enabled;
    if (enabled && !local)
    {
        // Another machine of the cluster captures: nothing runs here.
        capturing = true;
        return;
    }
    // A refused enable (no source chosen) goes on to the search, which then reports it.
    if (!enabled) source.clear();
    controller->EnumerateDevices();
    // Cards of one model share their name: of those under the source's name, the one the
    // device is set to, else the last.
    std::optional<BlackmagicController::DeviceEntry> pick;
    for (const BlackmagicController::DeviceEntry& entry : controller->DeviceList())
        if (!source.empty() && entry.name == source && (!pick || pick->index != controller->ChosenIndex()))
            pick = entry;
    const bool matched = pick.has_value();
    if (matched) controller->SelectDevice(*pick);
    if (!matched)
    {
        EnabledState = false;
        Running.Set(false, 0);
        LogAndForward(kBlackmagicCategory, LogLevel_Error, "Failed to initialise device: %s", "Source not selected/found");
        return;
    }
    // Detection is asked for only of a card that offers it (the choice is kept for one that does).
    const bool detect = controller->AutoFormat && controller->SupportsFormatDetection;
    if (controller->InputDevice() && controller->StartCapture(controller->SelectedDisplayMode().code, detect))
    {
        capturing = true;
        EnabledState = true;
        return;
    }
    LogAndForward(kBlackmagicCategory, LogLevel_Error, "Failed to initialise device: %s", "Capture failed");
    EnabledState = false;
    Running.Set(false, 0);
}

void BlackmagicReceiverDeviceNode::Disable()
{
    EnabledState = false;
    if (controller) controller->StopCapture();
    NoteDeviceDisabled(*this);
    capturing = false;
}

void BlackmagicReceiverDeviceNode::UpdateVramUsage() { vramMB = FboMemoryMegabytes(overrideFramebuffer.get()); }

std::shared_ptr<NodeTexture> BlackmagicReceiverDeviceNode::GetTexture()
{
    if (EnableIDOverride.Value()) return overrideFramebuffer ? NodeTexture::OfFramebuffer(overrideFramebuffer) : nullptr;
    return BlackmagicCurrentTexture(*controller);
}

void BlackmagicReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Reader");
    controller->WriteJson(w);
    w.Key("EnableIDOverride");
    w.Bool(EnableIDOverride.Value());
    w.Key("OverrideRes");
    w.StartArray();
    w.Int(OverrideRes.Value().x);
    w.Int(OverrideRes.Value().y);
    w.EndArray();
    w.EndObject();
}

void BlackmagicReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    const auto reader = value.FindMember("Reader");
    if (reader != value.MemberEnd() && reader->value.IsObject()) controller->ReadJson(reader->value);
    const auto card = value.FindMember("EnableIDOverride");
    if (card != value.MemberEnd())
    {
        EnableIDOverride.Store(card->value.IsTrue());
        EnableIDOverride.Accept();
    }
    const auto res = value.FindMember("OverrideRes");
    if (res != value.MemberEnd() && res->value.IsArray() && res->value.Size() == 2 && res->value[0].IsInt() &&
        res->value[1].IsInt())
    {
        // A size below one pixel cannot be drawn.
        OverrideRes.Store(glm::max(glm::ivec2(res->value[0].GetInt(), res->value[1].GetInt()), glm::ivec2(1)));
        OverrideRes.Accept();
    }
    contentOverride->ReleaseSourceFrame();
}

void BlackmagicReceiverDeviceNode::DrawThumbnail(const std::shared_ptr<NodeTexture>& texture, const std::string& caption,
                                                 float width)
{
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)texture->GetId(), texture->GetWidth(), texture->GetHeight()};
    bool flip = false;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, caption, &flip, &width, &position, &tint);
}

void BlackmagicReceiverDeviceNode::DrawReceiveToggle()
{
    bool on = Running.Value();
    if (ImGui::Checkbox("Receive", &on)) Running.Set(on);
    ImGui::Separator();
    if (controller->OutputFramebuffer()) TextPaletteColor(3, "Receiving");
    else TextPaletteColor(6, "Inactive");
    if (Thumbnail)
        if (std::shared_ptr<NodeTexture> texture = GetTexture())
        {
            ImGui::Separator();
            DrawThumbnail(texture, GetTypeName(), Size.Value().x * ImGui::GetFontSize() / 12.0f);
        }
}

void BlackmagicReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (!controller->HasConverter())
            TextPaletteColor(14, "Failed to initialize converter. Make sure \"BM Desktop Video Setup\" is installed.");
        if (Running.Value())
        {
            const auto& selected = controller->SelectedDevice();
            ImGui::LabelText("Board", "%s", selected ? selected->name.c_str() : "");
            ImGui::Separator();
            ImGui::LabelText("Pixel format", "%s", controller->CurrentPixelFormat().name.c_str());
            if (controller->CaptureStarted() && controller->InputDevice() && controller->InputDevice()->noInputSource)
                TextPaletteColor(13, "Invalid display mode");
        }
        else
        {
            DrawRunOnSelector(DeviceFamily_Blackmagic);
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceController* devices = GetDeviceController())
                    devices->sources.RequestRefresh(DeviceFamily_Blackmagic);
            ImGui::Separator();
            if (controller->SupportsFormatDetection) ImGui::Checkbox("Autodetect", &controller->AutoFormat);
            if (!controller->AutoFormat)
            {
                const std::vector<DeckLinkFormatEntry>& modes = DeckLinkDisplayModeTable();
                if (ImGui::BeginCombo("Display mode", controller->SelectedDisplayMode().name.c_str()))
                {
                    for (size_t i = 0; i < modes.size(); ++i)
                    {
                        if (i == size_t(kDeckLinkDisplayModeGroup)) ImGui::Separator();
                        ImGui::PushID(int(i));
                        if (ImGui::Selectable(modes[i].name.c_str(), modes[i].code == controller->SelectedDisplayMode().code))
                            controller->SelectDisplayMode(modes[i]);
                        ImGui::PopID();
                    }
                    ImGui::EndCombo();
                }
                ImGui::Text("Pixel format: %s", DeckLinkPixelFormatTable()[2].name.c_str());
            }
        }
    }
    if (ImGui::CollapsingHeader("Texture", ImGuiTreeNodeFlags_DefaultOpen))
    {
        bool card = EnableIDOverride.Value();
        if (ImGui::Checkbox("Enable ID override", &card))
        {
            EnableIDOverride.Set(card);
            contentOverride->ReleaseSourceFrame();
        }
        if (EnableIDOverride.Value() && DragResolutionProperty("Resolution", OverrideRes)) contentOverride->ReleaseSourceFrame();
        if (std::shared_ptr<NodeTexture> texture = GetTexture())
            DrawThumbnail(texture, NameText(), ImGui::GetContentRegionAvail().x);
    }
}
