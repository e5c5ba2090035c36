#include "devices/unreal/TextureShareReceiverDeviceNode.h"

#include "core/util/SmallDataHelpers.h"

#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/AppHooks.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "devices/DeviceTypes.h"
#include "contentoverride/ContentOverride.h"
#include "devices/window/VDevicesWindow.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "platform/sdk/textureshare/TextureShareSdk.h"
#include "render/textureshare/UETextureShare.h"
#include "stage/StageQueries.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <algorithm>
#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <exception>

namespace
{
constexpr uint32_t kShareNodeNamePropertyId = 71;
constexpr const char* kShareFrameSyncNames[] = {"Default", "None", "FrameSync"};
constexpr const char* kShareTextureSyncNames[] = {"Default", "None", "SyncRead", "SyncPairingRead"};
constexpr const char* kShareModeNames[] = {"nDisplay", "Custom"};

// A gamma the shader can raise colours by: above 0, finite (an infinite one passes through).
float ShareGamma(float g)
{
    if (!std::isfinite(g)) return 1.0f;
    return g > kTextureShareMinimumGamma ? g : kTextureShareMinimumGamma;
}
}  // namespace

TextureShareReceiverHooks& GetTextureShareReceiverHooks()
{
    static TextureShareReceiverHooks hooks;
    return hooks;
}

bool TextureShareTimecodeLatency(const timecodeHMSF& now, bool active, int engineVersion, const uint8_t bytes[4],
                                 int32_t& frames)
{
    if (!active) return false;
    int32_t numerator = 0, denominator = 1;
    // Without a project rate the distance is counted at 30 frames per second.
    if (!ProjectFrameRateFraction(numerator, denominator) || numerator <= 0 || denominator <= 0)
    {
        numerator = 30;
        denominator = 1;
    }
    return FramesBehindUnrealTimecode(std::span<const uint8_t, 4>(bytes, 4), &now, numerator, denominator,
                                      engineVersion, frames);
}

int CurrentUnrealEngineVersion()
{
    const auto& hook = GetTextureShareReceiverHooks().unrealEngineVersion;
    return hook ? hook() : 0;
}

const char* TextureShareFrameSyncName(int32_t value)
{
    return value >= 0 && value < 3 ? kShareFrameSyncNames[value] : "Unknown";
}

const char* TextureShareTextureSyncName(int32_t value)
{
    return value >= 0 && value < 4 ? kShareTextureSyncNames[value] : "Unknown";
}

std::string TextureShareFrameNumberText(int32_t frame)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u", unsigned(uint32_t(frame)));
    return text;
}

void TextureShareTimecodeInDisplayOrder(const uint8_t bytes[4], int engineVersion, int out[4])
{
    // The Unreal Engine 4 client keeps the first texel's bytes the other way round.
    static constexpr int kUe4Order[4] = {0, 3, 2, 1};
    for (int i = 0; i < 4; ++i) out[i] = bytes[engineVersion >= 1 ? i : kUe4Order[i]];
}

TextureShareReceiverDeviceNode::TextureShareReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_TextureShareReceiver, position),
      TextureName(this, 187, "Texture1", RecordPropertyChange),
      SyncFrame(this, 188, 1, RecordPropertyChange),
      SyncTexture(this, 189, 0, RecordPropertyChange),
      SyncGpu(this, 190, -1, RecordPropertyChange),
      Handle(this, 199, "Vorexa", RecordPropertyChange),
      Mode(this, 200, 0, RecordPropertyChange),
      Gamma(this, 201, 2.2f, RecordPropertyChange),
      EnableIDOverride(this, 220, false, RecordPropertyChange),
      OverrideRes(this, 221, glm::ivec2(960, 540), RecordPropertyChange)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    AddProperty(&TextureName);
    AddProperty(&SyncFrame);
    AddProperty(&SyncTexture);
    AddProperty(&SyncGpu);
    AddProperty(&Handle);
    AddProperty(&Mode);
    AddProperty(&Gamma);
    AddProperty(&EnableIDOverride);
    AddProperty(&OverrideRes);
    contentOverride = std::make_shared<ContentOverride>(nullptr, nullptr, this);
}

TextureShareReceiverDeviceNode::~TextureShareReceiverDeviceNode()
{
    NoteDeviceDisabled(*this);
    open = false;
    status = TextureShareStatus_Idle;
    client.reset();
    framebuffer.reset();
}

std::string TextureShareReceiverDeviceNode::ShareName() const { return Mode.Value() == 0 ? "nDisplay" : Handle.Text(); }

float TextureShareReceiverDeviceNode::DrawnGamma() const { return ShareGamma(Gamma.Value()); }

void TextureShareReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == int(kShareNodeNamePropertyId) || propertyId == 220 || propertyId == 221)
        contentOverride->ReleaseSourceFrame();
    if (propertyId == 201 && Gamma.Value() != ShareGamma(Gamma.Value())) Gamma.SetSilently(ShareGamma(Gamma.Value()));
}

// ---- opening and closing --------------------------------------------------------------------

void TextureShareReceiverDeviceNode::RefreshStatus()
{
    // A share that cannot be had switches Running off without an undo step of its own.
    RunDeviceEnableStep(*this, open, [this] { return Open(); }, {}, 0);
}

bool TextureShareReceiverDeviceNode::Open()
{
    if (client || open) return false;
    sourceName.clear();
    bool local = true;
    EnabledState = Enable(local, sourceName, 0);
    if (!local)
    {
        open = EnabledState;
        return open;
    }
    if (!EnabledState) return false;
    status = TextureShareStatus_Idle;
    // A texture name already received by another receiver here is taken. Only receivers that
    // are open on this machine count: two receivers saved running would otherwise both refuse
    // at load, and one that runs on another machine holds no share here.
    for (VDeviceNode* device : DevicesOfScene())
    {
        if (device == this || !device || device->DeviceType() != DeviceType_TextureShareReceiver) continue;
        auto* other = static_cast<TextureShareReceiverDeviceNode*>(device);
        if (other->Running.Value() && other->IsOpen() && !other->RunsElsewhere() &&
            std::string(other->TextureName.Text()) == TextureName.Text())
        {
            LogAndForward("Texture share", LogLevel_Error, "Texture share handle name \"%s\" is taken.", TextureName.Text());
            return false;
        }
    }
    status = TextureShareStatus_Opening;
    if (!CreateClient())
    {
        status = TextureShareStatus_Failed;
        LogAndForward("Texture share", LogLevel_Warning, "Couldn't create Texture share handle for \"%s\"",
                      NameText().c_str());
        return false;
    }
    open = true;
    status = TextureShareStatus_Receiving;
    return true;
}

bool TextureShareReceiverDeviceNode::CreateClient()
{
    try
    {
        std::shared_ptr<vxts::CinderUETextureShare> made;
        if (CurrentUnrealEngineVersion() <= 0)
            made = std::make_shared<vxts::CinderUE4TexShare>(TextureName.Text(), uint8_t(SyncFrame.Value()),
                                                             uint8_t(SyncTexture.Value()));
        else
            made = std::make_shared<vxts::CinderUE5TexShare>(ShareName(), TextureName.Text(), Mode.Value());
        // A client that could not set its share up would never receive: that is a failure, for
        // either engine version.
        if (!made->IsRegistered()) return false;
        client = std::move(made);
        return true;
    }
    catch (const std::exception&)
    {
        return false;
    }
}

void TextureShareReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    open = false;
    status = TextureShareStatus_Idle;
    nodeFlags &= ~DeviceFlag_RunsElsewhere;
    if (client)
    {
        client.reset();
        ReleaseFramebuffer();
    }
}

void TextureShareReceiverDeviceNode::ReleaseFramebuffer()
{
    if (!framebuffer) return;
    framebuffer.reset();
    UpdateVramUsage();
}

// ---- each frame -----------------------------------------------------------------------------

void TextureShareReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (EnableIDOverride.Value())
    {
        if (contentOverride->RenderIntoTargetOfSize(glm::max(OverrideRes.Value(), glm::ivec2(1)), framebuffer))
            UpdateVramUsage();
        return;
    }
    if (!client) return;
    status = client->ReceiveFrame() ? TextureShareStatus_Receiving : TextureShareStatus_Idle;
    client->GetFrameMarker(frameMarker.timecode, frameMarker.frame);
    if (IsRemoteSupportMode()) client->GetObjectFrameMarker(objectMarker.timecode, objectMarker.frame);
    RenderShare();
}

void TextureShareReceiverDeviceNode::RenderShare()
{
    const bool ue4 = CurrentUnrealEngineVersion() <= 0;
    if (ue4) client->LockTexture();
    const vxts::ShareTexture& texture = client->Texture();
    const bool hasTexture = texture.id != 0 && texture.width > 0 && texture.height > 0;
    if (hasTexture && (!framebuffer || framebuffer->GetWidth() != texture.width || framebuffer->GetHeight() != texture.height))
    {
        EnsureFbo(texture.width, texture.height, framebuffer, 0);
        UpdateVramUsage();
    }
    if (framebuffer)
    {
        ScopedGlDrawState state;
        glmat::ScopedMatrices matrices;
        framebuffer->Bind();
        const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
        glViewport(0, 0, w, h);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        GlProgramRef program = hasTexture ? UseBuiltinShader(Shader_GammaFlip) : nullptr;
        if (program)
        {
            glmat::SetMatricesWindow(w, h);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            program->Uniform("tex0", 0);
            program->Uniform("uGamma", DrawnGamma());
            program->Uniform("uFlipX", false);
            program->Uniform("uFlipY", true);
            BindTexture2D(texture.id, 0);
            DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
        }
    }
    if (ue4) client->UnlockTexture();
}

void TextureShareReceiverDeviceNode::PostUpdate()
{
    const TextureShareReceiverHooks& hooks = GetTextureShareReceiverHooks();
    const bool linked = hooks.linkActive && hooks.linkActive();
    const int64_t appFrame = ApplicationFrameNumber();
    frameDataValid = linked;
    if (linked) frameLatency = int32_t(appFrame - int64_t(frameMarker.frame));
    frameTimecodeValid = hooks.timecodeLatencyFrames && hooks.timecodeLatencyFrames(frameMarker.timecode, frameTimecodeLatency);
    objectDataValid = linked;
    if (linked) objectFrameLatency = int32_t(appFrame - int64_t(objectMarker.frame));
    objectTimecodeValid =
        hooks.timecodeLatencyFrames && hooks.timecodeLatencyFrames(objectMarker.timecode, objectTimecodeLatency);
}

void TextureShareReceiverDeviceNode::RefreshSyncState()
{
    syncFrame = ApplicationFrameNumber();
    // How many program frames the picture's own frame number lags; the texture sync lag is the
    // same count while the picture arrives, else the lag since it last did.
    frameSyncLag = int32_t(syncFrame - int64_t(frameMarker.frame));
    textureSyncLag = status == TextureShareStatus_Receiving ? frameSyncLag : textureSyncLag + 1;
}

void TextureShareReceiverDeviceNode::UpdateVramUsage()
{
    double megabytes = FboMemoryMegabytes(framebuffer.get());
    if (client && client->HasTexture())
    {
        const vxts::ShareTexture& t = client->Texture();
        double bytes = double(BytesPerPixelOfFormat(t.internalFormat)) * t.width * t.height;
        if (t.mipmaps) bytes *= 4.0 / 3.0;
        megabytes += bytes / double(1 << 20);
    }
    vramMB = float(megabytes);
}

std::shared_ptr<NodeTexture> TextureShareReceiverDeviceNode::GetTexture()
{
    return framebuffer ? NodeTexture::OfFramebuffer(framebuffer) : nullptr;
}

// ---- JSON -----------------------------------------------------------------------------------

void TextureShareReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Name");
    w.String(TextureName.Text());
    w.Key("Handle");
    w.String(Handle.Text());
    w.Key("Mode");
    w.Int(Mode.Value());
    w.Key("Sync.Frame");
    w.Int(SyncFrame.Value());
    w.Key("Sync.Texture");
    w.Int(SyncTexture.Value());
    w.Key("Sync.GPU");
    w.Int(SyncGpu.Value());
    w.Key("Gamma");
    w.Float(std::isfinite(Gamma.Value()) ? Gamma.Value() : 1.0f);
    w.Key("EnableIDOverride");
    w.Bool(EnableIDOverride.Value());
    w.Key("OverrideRes");
    w.StartArray();
    w.Int(OverrideRes.Value().x);
    w.Int(OverrideRes.Value().y);
    w.EndArray();
    w.EndObject();
}

void TextureShareReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    std::string text;
    // Cut where the text holds (before a character that does not fit whole).
    if (ReadJsonString("Name", value, text)) TextureName.SetText(text);
    if (ReadJsonString("Handle", value, text)) Handle.SetText(text);
    const auto integer = [&](const char* key, VXProperty<int32_t>& property) {
        const auto m = value.FindMember(key);
        // Taken as the committed value: an edit's undo returns to what was read.
        if (m != value.MemberEnd() && m->value.IsInt()) property.SetSilently(m->value.GetInt());
    };
    integer("Mode", Mode);
    integer("Sync.Frame", SyncFrame);
    integer("Sync.Texture", SyncTexture);
    integer("Sync.GPU", SyncGpu);
    if (Mode.Value() != 0 && Mode.Value() != 1) Mode.SetSilently(1);
    const auto gamma = value.FindMember("Gamma");
    if (gamma != value.MemberEnd() && gamma->value.IsNumber())
    {
        Gamma.Store(ShareGamma(float(gamma->value.GetDouble())));
        Gamma.Accept();
    }
    const auto idOverride = value.FindMember("EnableIDOverride");
    if (idOverride != value.MemberEnd() && idOverride->value.IsBool())
    {
        EnableIDOverride.Store(idOverride->value.GetBool());
        EnableIDOverride.Accept();
    }
    const auto res = value.FindMember("OverrideRes");
    if (res != value.MemberEnd() && res->value.IsArray() && res->value.Size() >= 2 && res->value[0].IsInt() &&
        res->value[1].IsInt())
    {
        OverrideRes.Store(glm::max(glm::ivec2(res->value[0].GetInt(), res->value[1].GetInt()), glm::ivec2(1)));
        OverrideRes.Accept();
    }
    contentOverride->ReleaseSourceFrame();
}

// ---- the Devices window ---------------------------------------------------------------------

void TextureShareReceiverDeviceNode::DrawReceiveToggle()
{
    bool on = Running.Value();
    // A click is a whole edit: committed at once.
    if (ImGui::Checkbox("Receive", &on)) Running.Set(on);
    ImGui::Separator();
    if (IsRunning()) TextPaletteColor(3, "Receiving");
    else TextPaletteColor(6, "Inactive");
    if (framebuffer && Thumbnail)
    {
        ImGui::Separator();
        ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)framebuffer->GetColourTexture(), framebuffer->GetWidth(),
                                   framebuffer->GetHeight()};
        bool flip = false;
        float width = Size.Value().x * ImGui::GetFontSize() / 12.0f;
        ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
        ImVec2 position = ImGui::GetCursorScreenPos();
        DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &position, &tint);
    }
}

void TextureShareReceiverDeviceNode::DrawLatencyTable(const char* title, const char* tableId, const Marker& marker,
                                                      int32_t latency, bool timecodeValid, int32_t timecodeLatency)
{
    SeparatorWithText("%s", title);
    if (!ImGui::BeginTable(tableId, 2)) return;
    ImGui::TableSetupColumn("Data");
    ImGui::TableSetupColumn("Latency");
    ImGui::TableHeadersRow();
    const auto row = [](const char* label, const char* format, auto value) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted(label);
        ImGui::TableNextColumn();
        ImGui::Text(format, value);
    };
    row("Frame number", "%s", TextureShareFrameNumberText(marker.frame).c_str());
    row("Frame latency", "%d", latency);
    if (timecodeValid)
    {
        int tc[4];
        TextureShareTimecodeInDisplayOrder(marker.timecode, CurrentUnrealEngineVersion(), tc);
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        ImGui::TextUnformatted("Timecode");
        ImGui::TableNextColumn();
        ImGui::Text("%02d:%02d:%02d:%03d", tc[0], tc[1], tc[2], tc[3]);
        row("Timecode latency", "%d", timecodeLatency);
    }
    ImGui::EndTable();
}

std::vector<std::string> TextureShareViewportSuggestions()
{
    std::vector<std::string> names;
    std::vector<ViewportActor*> actors;
    CollectActorsOfTypes(actors, {ViewportActorType_Projector, ViewportActorType_Thrower});
    for (ViewportActor* actor : actors)
    {
        if (auto* projector = dynamic_cast<VProjector*>(actor)) names.emplace_back(projector->ShareName.Text());
        else if (auto* thrower = dynamic_cast<VThrower*>(actor)) names.emplace_back(thrower->ShareName.Text());
    }
    return names;
}

void TextureShareReceiverDeviceNode::DrawViewportSuggestions()
{
    const std::vector<std::string> names = TextureShareViewportSuggestions();
    if (names.empty()) return;
    ImGui::TextUnformatted("Object suggestions:");
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Share names the user gave stage objects: shown whole, a "##" in one no label markup.
        if (NameSelectable(names[i], int(i), names[i] == TextureName.Text())) TextureName.SetAndCommit(names[i]);
    }
}

std::string TextureShareReceiverDeviceNode::GetInfoText()
{
    return vxts::GetTextureShareSdk().Available() ? std::string() : std::string(vxts::kTextureShareNotAvailable);
}

void TextureShareReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        float gamma = Gamma.Value();
        const float lowest = kTextureShareMinimumGamma;
        if (DragScalarClamped("Gamma", ImGuiDataType_Float, &gamma, 0.1f, &lowest, nullptr, "%.3f"))
        {
            Gamma.Store(ShareGamma(gamma));
            Gamma.InvokeCallback(true);
        }
        if (ImGui::IsItemDeactivatedAfterEdit()) Gamma.Commit();
        if (const std::string info = GetInfoText(); !info.empty()) ImGui::TextUnformatted(info.c_str());
        if (Running.Value())
        {
            if (Mode.Value() == 1)
            {
                ImGui::TextUnformatted("Custom");
                ImGui::Text("Handle: %s", Handle.Text());
                ImGui::Text("Texture name: %s", TextureName.Text());
            }
            else
            {
                ImGui::TextUnformatted("nDisplay");
                ImGui::Text("Viewport name: %s", TextureName.Text());
            }
        }
        else
        {
            DrawRunOnSelector(0);
            int mode = Mode.Value() == 1 ? 1 : 0;
            if (ImGui::Combo("Type##ueshare", &mode, kShareModeNames, 2)) Mode.Set(mode);
            if (Mode.Value() == 1)
            {
                ImGui::InputText("Handle##ueshare", Handle.Buffer(), 31);
                if (ImGui::IsItemDeactivatedAfterEdit()) Handle.Commit();
                ImGui::InputText("Texture name##ueshare", TextureName.Buffer(), 31);
                if (ImGui::IsItemDeactivatedAfterEdit()) TextureName.Commit();
            }
            else
            {
                ImGui::InputText("Viewport name##ueshare", TextureName.Buffer(), 31);
                if (ImGui::IsItemDeactivatedAfterEdit()) TextureName.Commit();
                DrawViewportSuggestions();
            }
        }
        ImGui::Separator();
        ImGui::TextUnformatted("Sync policy");
        if (Running.Value())
        {
            ImGui::Text("Frame: %s", TextureShareFrameSyncName(SyncFrame.Value()));
            ImGui::Text("Texture: %s", TextureShareTextureSyncName(SyncTexture.Value()));
        }
        else
        {
            int frame = SyncFrame.Value();
            if (ImGui::Combo("Frame##ueshare", &frame, kShareFrameSyncNames, 3)) SyncFrame.Set(frame);
            int texture = SyncTexture.Value();
            if (ImGui::Combo("Texture##ueshare", &texture, kShareTextureSyncNames, 4)) SyncTexture.Set(texture);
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
        ImGui::Separator();
        if (!client) ImGui::TextUnformatted("Receiver not active");
        if (framebuffer)
        {
            ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)framebuffer->GetColourTexture(), framebuffer->GetWidth(),
                                       framebuffer->GetHeight()};
            bool flip = false;
            float width = ImGui::GetContentRegionAvail().x;
            ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
            ImVec2 position = ImGui::GetCursorScreenPos();
            DrawTextureThumbnail(thumbnail, NameText(), &flip, &width, &position, &tint);
        }
    }
    if (!Running.Value()) return;
    if (frameDataValid)
        DrawLatencyTable("Frame data", "Latency Report", frameMarker, frameLatency, frameTimecodeValid,
                         frameTimecodeLatency);
    if (IsRemoteSupportMode() && objectDataValid)
        DrawLatencyTable("TSO data", "TSO Latency Report", objectMarker, objectFrameLatency, objectTimecodeValid,
                         objectTimecodeLatency);
}
