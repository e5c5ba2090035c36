#include "devices/video/spout/SpoutDevices.h"

#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "devices/DeviceController.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "contentoverride/ContentOverride.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "render/spout/SpoutSenderNameList.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <set>

namespace
{
// The receiver's first texture, before the sender's size is known.
constexpr int kSpoutFirstWidth = 680;
constexpr int kSpoutFirstHeight = 480;

int CountSpoutDevices(int32_t type)
{
    DeviceController* controller = GetDeviceController();
    std::vector<VDeviceNode*> found;
    if (controller) controller->CollectDevicesByType(found, {type});
    return static_cast<int>(found.size());
}

void DrawSpoutThumbnail(const NodeTextureRef& picture, const std::string& caption, float width, bool flip)
{
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)picture->GetId(), picture->GetWidth(), picture->GetHeight()};
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 at = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, caption, &flip, &width, &at, &tint);
}
}  // namespace

std::vector<SpoutSenderRecord> ListSpoutSenders()
{
    std::set<std::string> names;
    SpoutSenderNameList(vxspout::kSpoutListedSenders).GetSenderNames(names);
    std::vector<SpoutSenderRecord> senders;
    for (const std::string& name : names)
    {
        SpoutSenderTexture texture;
        if (!ReadSpoutSenderTexture(name, texture)) continue;
        senders.push_back({name, texture.width, texture.height, texture.format});
    }
    return senders;
}

// ---- receiver ---------------------------------------------------------------------------------

void SpoutReceiverRecord::Destroy()
{
    if (receiver) receiver->ReleaseReceiver();
    texture.reset();
    receiver.reset();
}

SpoutReceiverDeviceNode::SpoutReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_SpoutReceiver, position),
      EnableIDOverride(this, 220, false, RecordPropertyChange),
      OverrideRes(this, 221, glm::ivec2(960, 540), RecordPropertyChange)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    std::snprintf(CustomName, sizeof CustomName, "VozaveZpout%d", CountSpoutDevices(DeviceType_SpoutReceiver));
    contentOverride = std::make_shared<ContentOverride>(nullptr, nullptr, this);
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(DeviceFamily_Spout);
    AddProperty(&EnableIDOverride);
    AddProperty(&OverrideRes);
}

SpoutReceiverDeviceNode::~SpoutReceiverDeviceNode()
{
    Disable();
    cardFramebuffer.reset();
}

void SpoutReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == 71 || propertyId == 220 || propertyId == 221) contentOverride->ReleaseSourceFrame();
}

bool SpoutReceiverDeviceNode::Open()
{
    if (open) return false;
    enabledSourceName.clear();
    bool local = true;
    const bool enabled = Enable(local, enabledSourceName, DeviceFamily_Spout);
    EnabledState = enabled;
    if (!enabled || !local)
    {
        open = enabled;
        return enabled;
    }
    auto made = std::make_unique<SpoutReceiverRecord>();
    made->receiver = vxspout::GetSpoutLibrary().CreateReceiver();
    if (!made->receiver)
    {
        LogAndForward("Spout", LogLevel_Error, "Failed to initialize \"%s\": %s", NameText().c_str(), vxspout::kSpoutNotAvailable);
        return false;
    }
    made->texture = NodeTexture::Create(kSpoutFirstWidth, kSpoutFirstHeight, GL_RGBA8);
    made->receiver->SetReceiverName(enabledSourceName);
    if (record) record->Destroy();
    record = std::move(made);
    open = true;
    UpdateVramUsage();
    return true;
}

void SpoutReceiverDeviceNode::RefreshStatus()
{
    if (EnabledState && !open)
    {
        if (!Open())
        {
            EnabledState = false;
            if (Running.Value()) Running.Set(false, 0);
        }
    }
    else if (!EnabledState && open)
        Disable();
    EnabledState = Running.Value();
}

void SpoutReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (EnableIDOverride.Value())
    {
        if (contentOverride->RenderIntoTargetOfSize(glm::max(OverrideRes.Value(), glm::ivec2(1)), cardFramebuffer))
            UpdateVramUsage();
        return;
    }
    if (cardFramebuffer)
    {
        cardFramebuffer.reset();
        UpdateVramUsage();
    }
    if (!record || !record->texture) return;
    ScopedGlDrawState state;
    if (record->receiver->ReceiveTexture(record->texture->GetId(), GL_TEXTURE_2D, true, 0))
    {
        record->receiver->GetSenderFrame();
        currentTexture = record->texture;
    }
    else
        currentTexture.reset();
    // A sender of another size: received at the old size now, at the new one from the next frame.
    if (record->receiver->IsUpdated())
    {
        const int w = int(record->receiver->GetSenderWidth()), h = int(record->receiver->GetSenderHeight());
        if (w > 0 && h > 0)
        {
            // The sender is another program and its size is its own: a size this card cannot
            // hold keeps the texture there is (the picture arrives scaled into it), so that the
            // next size change is still followed.
            if (NodeTextureRef resized = NodeTexture::Create(w, h, GL_RGBA8))
            {
                record->texture = std::move(resized);
                UpdateVramUsage();
            }
            else
                LogMessage("Spout", LogLevel_Warning, "\"%s\": the sender's %d x %d picture is received at %d x %d",
                           NameText().c_str(), w, h, record->texture->GetWidth(), record->texture->GetHeight());
        }
    }
}

// The card's framebuffer and the texture received into, whenever either exists: the figure is
// brought up to date wherever one is made, replaced or let go.
void SpoutReceiverDeviceNode::UpdateVramUsage()
{
    float megabytes = FboMemoryMegabytes(cardFramebuffer.get());
    if (record && record->texture)
        megabytes += TextureMemorySize(GL_RGBA8, record->texture->GetWidth(), record->texture->GetHeight(), false) /
                     (1024.0f * 1024.0f);
    vramMB = megabytes;
}

std::shared_ptr<NodeTexture> SpoutReceiverDeviceNode::GetTexture()
{
    if (EnableIDOverride.Value()) return cardFramebuffer ? NodeTexture::OfFramebuffer(cardFramebuffer) : nullptr;
    return record ? currentTexture : nullptr;
}

void SpoutReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    if (record) record->Destroy();
    record.reset();
    currentTexture.reset();
    open = false;
    UpdateVramUsage();
}

void SpoutReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Sender");
    w.String(CustomName);
    w.Key("EnableIDOverride");
    w.Bool(EnableIDOverride.Value());
    w.Key("OverrideRes");
    w.StartArray();
    w.Int(OverrideRes.Value().x);
    w.Int(OverrideRes.Value().y);
    w.EndArray();
    w.EndObject();
}

void SpoutReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    std::string text;
    if (ReadJsonString("Sender", value, text))
        CopyTextToBuffer(CustomName, sizeof CustomName, CutTextAtCharacter(text, sizeof CustomName - 1));
    const auto card = value.FindMember("EnableIDOverride");
    if (card != value.MemberEnd()) EnableIDOverride.SetSilently(card->value.IsTrue());
    const auto res = value.FindMember("OverrideRes");
    if (res != value.MemberEnd() && res->value.IsArray() && res->value.Size() == 2 && res->value[0].IsInt() &&
        res->value[1].IsInt())
        OverrideRes.SetSilently(glm::max(glm::ivec2(res->value[0].GetInt(), res->value[1].GetInt()), glm::ivec2(1)));
    contentOverride->ReleaseSourceFrame();
}

void SpoutReceiverDeviceNode::DrawReceiveToggle()
{
    bool on = Running.Value();
    if (ImGui::Checkbox("Receive", &on)) Running.Set(on);
    ImGui::Separator();
    if (Running.Value()) TextPaletteColor(3, "Receiving");
    else TextPaletteColor(6, "Inactive");
    const NodeTextureRef picture = GetTexture();
    if (picture && Thumbnail)
    {
        ImGui::Separator();
        DrawSpoutThumbnail(picture, GetTypeName(), Size.Value().x * ImGui::GetFontSize() / 12.0f, false);
    }
}

void SpoutReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
        {
            ImGui::Text("Sender: %s", enabledSourceName.c_str());
            if (record) ImGui::Text("Status: %s", record->receiver->IsConnected() ? "Connected" : "Not connected");
        }
        else
        {
            DrawRunOnSelector(DeviceFamily_Spout);
            ImGui::InputText("Custom", CustomName, 32);
            ImGui::Separator();
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_Spout);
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
        if (EnableIDOverride.Value() && DragResolutionProperty("Resolution", OverrideRes))
            contentOverride->ReleaseSourceFrame();
        if (!record) ImGui::TextUnformatted("Receiver not active");
        if (const NodeTextureRef picture = GetTexture())
            DrawSpoutThumbnail(picture, NameText(), ImGui::GetContentRegionAvail().x, false);
        else
            ImGui::TextUnformatted("Not texture");
    }
}

// ---- sender -----------------------------------------------------------------------------------

SpoutSenderDeviceNode::SpoutSenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_SpoutSender, position), SenderName(this, 220, "", RecordPropertyChange)
{
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    SenderName.SetFormatted("VozaveZpout%d", CountSpoutDevices(DeviceType_SpoutSender));
    AddProperty(&SenderName);
}

SpoutSenderDeviceNode::~SpoutSenderDeviceNode() { Disable(); }

void SpoutSenderDeviceNode::SetFrame(std::shared_ptr<NodeTexture> frame)
{
    if (sender) heldTexture = std::move(frame);
}

void SpoutSenderDeviceNode::RefreshStatus()
{
    if (EnabledState && !open)
    {
        enabledSourceName.clear();
        bool local = true;
        const bool enabled = Enable(local, enabledSourceName, 0);
        EnabledState = enabled;
        bool made = false;
        if (enabled && local)
        {
            auto candidate = vxspout::GetSpoutLibrary().CreateSender();
            if (!candidate)
                LogAndForward("Spout", LogLevel_Error, "Failed to initialize \"%s\": %s", NameText().c_str(),
                              vxspout::kSpoutNotAvailable);
            else
            {
                candidate->SetFrameCount(true);
                // Another program (or device) sharing under the name keeps this one closed.
                if (candidate->SetSenderName(SenderName.Text()))
                {
                    if (sender) sender->ReleaseSender();
                    sender = std::move(candidate);
                    made = true;
                }
                else
                    LogAndForward("Spout", LogLevel_Error, "Spout sender name \"%s\" is taken.", SenderName.Text());
            }
        }
        open = enabled && (made || !local);
        if (!open)
        {
            EnabledState = false;
            if (Running.Value()) Running.Set(false, 0);
        }
    }
    else if (!EnabledState && open)
        Disable();
    EnabledState = Running.Value();
}

void SpoutSenderDeviceNode::RenderFrame()
{
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    framebuffer->Bind();
    const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glmat::SetMatricesWindow(w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, heldTexture->GetId());
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
    glBindTexture(GL_TEXTURE_2D, 0);
}

void SpoutSenderDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!sender || !heldTexture) return;
    const int w = heldTexture->GetWidth(), h = heldTexture->GetHeight();
    if (framebuffer && (framebuffer->GetWidth() != w || framebuffer->GetHeight() != h)) framebuffer.reset();
    if (!framebuffer)
    {
        GlFbo::Format format;
        format.colourInternalFormat = GL_RGBA8;
        framebuffer = GlFbo::Create(w, h, format);
        if (!framebuffer) return;
    }
    RenderFrame();
    {
        ScopedGlDrawState state;
        sender->SendTexture(framebuffer->GetColourTexture(), GL_TEXTURE_2D, w, h, true, 0);
    }
    // Each texture handed over is sent once.
    heldTexture.reset();
}

void SpoutSenderDeviceNode::Disable()
{
    const bool wasOpen = open || sender;
    open = false;
    if (wasOpen) NoteDeviceDisabled(*this);
    EnabledState = false;
    if (sender)
    {
        sender->ReleaseSender();
        sender.reset();
        framebuffer.reset();
    }
    heldTexture.reset();
}

void SpoutSenderDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Sender");
    w.String(SenderName.Text());
    w.EndObject();
}

void SpoutSenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    std::string text;
    if (ReadJsonString("Sender", value, text)) SenderName.SetText(text);
}

void SpoutSenderDeviceNode::DrawReceiveToggle()
{
    bool on = Running.Value();
    if (ImGui::Checkbox("Send", &on)) Running.Set(on);
    ImGui::Separator();
    if (framebuffer) TextPaletteColor(3, "Sending");
    else TextPaletteColor(6, "Inactive");
    if (framebuffer && Thumbnail)
    {
        ImGui::Separator();
        DrawSpoutThumbnail(GetTexture(), GetTypeName(), Size.Value().x * ImGui::GetFontSize() / 12.0f, false);
    }
}

void SpoutSenderDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value()) ImGui::Text("Name: %s", SenderName.Text());
        else
        {
            DrawRunOnSelector(0);
            ImGui::InputText("Name##stream", SenderName.Buffer(), 31);
            if (ImGui::IsItemDeactivatedAfterEdit()) SenderName.Commit();
        }
    }
    if (ImGui::CollapsingHeader("Texture", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (!sender) ImGui::TextUnformatted("Sender not active");
        else if (!framebuffer) ImGui::TextUnformatted("No texture");
        else DrawSpoutThumbnail(GetTexture(), NameText(), ImGui::GetContentRegionAvail().x, false);
    }
}
