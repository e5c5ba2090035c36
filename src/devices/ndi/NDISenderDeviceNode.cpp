#include "devices/ndi/NDISenderDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "devices/DeviceController.h"
#include "devices/DeviceTypes.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/DrawingHelpers.h"
#include "ui/NumericFields.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kNdiRateMin = 1;
constexpr int kNdiRateMax = 32767;
constexpr int kNdiStreamTextChars = 31;

int32_t NdiSenderLocalRole()
{
    const MachineEntry* local = GetLocalMachine();
    return local ? local->NodeRole() : MachineRole_Primary;
}

// NDI sender devices already in the scene's device collection.
int CountNdiSenders()
{
    DeviceController* controller = GetDeviceController();
    std::vector<VDeviceNode*> found;
    if (controller) controller->CollectDevicesByType(found, {DeviceType_NdiSender});
    return static_cast<int>(found.size());
}

int ClampNdiRate(int v) { return std::clamp(v, kNdiRateMin, kNdiRateMax); }
}  // namespace

const std::vector<NdiFrameRateEntry>& NdiFrameRateTable()
{
    static const std::vector<NdiFrameRateEntry> table = {
        {12, 1, "12 fps (animation)"},         {15, 1, "15 fps"},
        {24, 1, "24 fps (film)"},              {25, 1, "25 fps (PAL/25)"},
        {30, 1, "30 fps"},                     {48, 1, "48 fps"},
        {50, 1, "50 fps (PAL/50)"},            {60, 1, "60 fps"},
        {100, 1, "100 fps"},                   {120, 1, "120 fps"},
        {240, 1, "240 fps"},                   {2997, 125, "23.976 fps (NTSC/24)"},
        {2997, 100, "29.97 fps (NTSC/30)"},    {2997, 50, "59.94 fps (NTSC/60)"},
        {60, 1, "Custom"},
    };
    return table;
}

int NdiFrameRateEntryOf(int numerator, int denominator, bool custom)
{
    const auto& table = NdiFrameRateTable();
    const int last = static_cast<int>(table.size()) - 1;
    if (custom) return last;
    for (int i = 0; i < last; ++i)
        if (table[size_t(i)].numerator == numerator && table[size_t(i)].denominator == denominator) return i;
    return last;
}

NDISenderDeviceNode::NDISenderDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_NdiSender, position),
      StreamName(this, 220, "", RecordPropertyChange),
      Group(this, 221, "", RecordPropertyChange),
      Numerator(this, 28, 2997, RecordPropertyChange),
      Denominator(this, 29, 100, RecordPropertyChange),
      Custom(this, 30, false, RecordPropertyChange)
{
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    StreamName.SetFormatted("VorexaNDI%d", CountNdiSenders());
    frameSettings.frameRateN = Numerator.Value();
    frameSettings.frameRateD = Denominator.Value();
    AddProperty(&StreamName);
    AddProperty(&Group);
    AddProperty(&Numerator);
    AddProperty(&Denominator);
    AddProperty(&Custom);
}

NDISenderDeviceNode::~NDISenderDeviceNode()
{
    Close();
}

void NDISenderDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == 28 || propertyId == 29 || propertyId == 30)
    {
        frameSettings.frameRateN = ClampNdiRate(Numerator.Value());
        frameSettings.frameRateD = ClampNdiRate(Denominator.Value());
    }
}

bool NDISenderDeviceNode::Open()
{
    if (open) return false;
    const std::string name = StreamName.Text();
    if (DeviceController* controller = GetDeviceController())
    {
        std::vector<VDeviceNode*> senders;
        controller->CollectDevicesByType(senders, {DeviceType_NdiSender});
        for (VDeviceNode* other : senders)
        {
            auto* peer = dynamic_cast<NDISenderDeviceNode*>(other);
            if (!peer || peer == this || !peer->open || name != peer->StreamName.Text()) continue;
            LogAndForward("NDI", LogLevel_Error, "NDI handle name \"%s\" is taken.", name.c_str());
            open = false;
            return false;
        }
    }
    bool local = true;
    enabledSourceName.clear();
    const bool enabled = Enable(local, enabledSourceName, 0);
    EnabledState = enabled;
    if (!local || !enabled)
    {
        open = enabled;
        return enabled;
    }
    vxndi::NdiLibrary& library = vxndi::GetNdiLibrary();
    if (sender)
    {
        sender.reset();
        library.Release();
    }
    vxndi::NdiSendSettings settings;
    settings.name = name;
    settings.groups = Group.Text();
    settings.clockVideo = ClockVideo;
    settings.clockAudio = true;
    sender = library.CreateSender(settings);
    if (!sender)
    {
        // The bus (and NDI itself) refuse a name another program already sends under.
        LogMessage("NDI", LogLevel_Error, "Failed to create NDI sender");
        Close();
        return false;
    }
    sender->AddConnectionMetadata("<connection_metadata/>");
    open = true;
    return true;
}

void NDISenderDeviceNode::Close()
{
    const bool wasOpen = open || sender;
    open = false;
    if (wasOpen) NoteDeviceDisabled(*this);
    EnabledState = false;
    if (sender)
    {
        // The library lets go of the last sent surface before the surfaces go.
        sender->SendVideoAsync(nullptr);
        sender.reset();
        vxndi::GetNdiLibrary().Release();
    }
    ReleaseReadback();
    heldTexture.reset();
}

void NDISenderDeviceNode::Disable() { Close(); }

void NDISenderDeviceNode::ReleaseReadback()
{
    framebuffers = {};
    if (pixelBuffers[0] || pixelBuffers[1]) glDeleteBuffers(2, pixelBuffers.data());
    pixelBuffers = {0, 0};
    surfaces = {};
    haveSurfaces = false;
    framebufferIndex = 0;
    heldSurface = -1;
}

void NDISenderDeviceNode::AllocateReadback(int width, int height)
{
    // NDI lets go of the surface it still reads before the surfaces are made anew.
    if (sender) sender->SendVideoAsync(nullptr);
    ReleaseReadback();
    if (width <= 0 || height <= 0) return;
    GlFbo::Format format;
    format.colourInternalFormat = GL_RGBA8;
    for (int i = 0; i < 2; ++i)
    {
        framebuffers[size_t(i)] = GlFbo::Create(width, height, format);
        surfaces[size_t(i)] = Surface8u::Make(width, height, SurfaceChannelOrder::RGBA);
    }
    if (!framebuffers[0] || !framebuffers[1])
    {
        ReleaseReadback();
        return;
    }
    {
        ScopedGlDrawState state;
        for (const GlFboRef& fbo : framebuffers)
        {
            fbo->Bind();
            glViewport(0, 0, width, height);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }
    glGenBuffers(2, pixelBuffers.data());
    for (unsigned buffer : pixelBuffers)
    {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(width) * height * 4, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    haveSurfaces = true;
}

void NDISenderDeviceNode::SetFrame(std::shared_ptr<NodeTexture> frame)
{
    if (!sender) return;
    if (NdiSenderLocalRole() == MachineRole_Backup)
    {
        heldTexture.reset();
        return;
    }
    if (frame && haveSurfaces && frame != heldTexture)
    {
        const Surface8u& s = surfaces[0];
        if (s.width != frame->GetWidth() || s.height != frame->GetHeight())
            AllocateReadback(frame->GetWidth(), frame->GetHeight());
    }
    heldTexture = std::move(frame);
}

void NDISenderDeviceNode::RenderAndReadBack(int framebuffer, int surfaceIndex)
{
    const int j = framebuffer;
    const GlFboRef& fbo = framebuffers[size_t(j)];
    Surface8u& surface = surfaces[size_t(surfaceIndex)];
    const int w = fbo->GetWidth(), h = fbo->GetHeight();
    ScopedGlDrawState state;
    // What this framebuffer held since its previous use, two sends ago, into surface j.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    WaitForGlBeforeReadBack();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, pixelBuffers[size_t(j)]);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const size_t bytes = size_t(w) * size_t(h) * 4;
    if (const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT))
    {
        if (surface.pixels.size() >= bytes) std::memcpy(surface.pixels.data(), mapped, bytes);
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    // The held texture into the framebuffer upside down: read back bottom row first, the
    // surface then starts with the picture's top row, as NDI wants it.
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return;
    glmat::ScopedMatrices matrices;
    fbo->Bind();
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glmat::SetMatricesWindow(w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", true);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, heldTexture->GetId());
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
    glBindTexture(GL_TEXTURE_2D, 0);
}

void NDISenderDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!sender || NdiSenderLocalRole() == MachineRole_Backup || !heldTexture) return;
    if (!haveSurfaces) AllocateReadback(heldTexture->GetWidth(), heldTexture->GetHeight());
    if (!haveSurfaces) return;
    const int n = TextureRefreshFrame;
    if (n != 0)
    {
        if (n < 1 || n > 5 || frameCounter < n)
        {
            ++frameCounter;
            return;
        }
    }
    // NDI may read the surface it was last handed until the next send call: the picture goes
    // into the other one, however many frames nobody received came in between.
    const int target = heldSurface == 0 ? 1 : 0;
    RenderAndReadBack(framebufferIndex, target);
    framebufferIndex = 1 - framebufferIndex;
    const Surface8u& surface = surfaces[size_t(target)];
    if (sender->ConnectionCount(0) > 0)
    {
        const vxndi::NdiVideoFrameV2 frame = NdiVideoFrameFromSurface(&surface, &frameSettings);
        if (frame.data)
        {
            sender->SendVideoAsync(&frame);
            heldSurface = target;
        }
    }
    frameCounter = 0;
}

void NDISenderDeviceNode::RefreshStatus()
{
    if (NdiSenderLocalRole() == MachineRole_Backup) nodeFlags |= DeviceFlag_OnBackup;
    else nodeFlags &= ~DeviceFlag_OnBackup;
    editedFromLayouts = EditCount != SeenEditCount;
    SeenEditCount = EditCount;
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

std::shared_ptr<NodeTexture> NDISenderDeviceNode::GetTexture()
{
    // The framebuffer read at the next frame: the picture that leaves next.
    const GlFboRef& fbo = framebuffers[size_t(framebufferIndex)];
    return fbo ? NodeTexture::OfFramebuffer(fbo) : nullptr;
}

void NDISenderDeviceNode::ChooseFrameRate(int index)
{
    const auto& table = NdiFrameRateTable();
    if (index < 0 || index >= int(table.size())) return;
    const bool custom = index == int(table.size()) - 1;
    ScopedUndoStep step("Frame rate");
    Custom.Set(custom);
    Numerator.Set(table[size_t(index)].numerator);
    Denominator.Set(table[size_t(index)].denominator);
    OnPropertyChanged(28);
}

void NDISenderDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Sender");
    w.String(StreamName.Text());
    w.Key("Group");
    w.String(Group.Text());
    w.Key("Numerator");
    w.Int(Numerator.Value());
    w.Key("Denumerator");
    w.Int(Denominator.Value());
    w.Key("Custom");
    w.Bool(Custom.Value());
    w.Key("MetaData");
    w.Bool(MetaData);
    w.Key("ClockVideo");
    w.Bool(ClockVideo);
    w.Key("TextureRefreshFrame");
    w.Int(TextureRefreshFrame);
    w.EndObject();
}

void NDISenderDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    std::string text;
    if (ReadJsonString("Sender", value, text)) StreamName.SetText(text);
    if (ReadJsonString("Group", value, text)) Group.SetText(text);
    const auto integer = [&](const char* key, auto&& apply) {
        const auto m = value.FindMember(key);
        if (m != value.MemberEnd() && m->value.IsInt()) apply(m->value.GetInt());
    };
    const auto flag = [&](const char* key, auto&& apply) {
        const auto m = value.FindMember(key);
        if (m != value.MemberEnd()) apply(m->value.IsTrue());
    };
    integer("Numerator", [&](int v) { Numerator.SetSilently(ClampNdiRate(v)); });
    integer("Denumerator", [&](int v) { Denominator.SetSilently(ClampNdiRate(v)); });
    flag("Custom", [&](bool on) { Custom.SetSilently(on); });
    OnPropertyChanged(28);
    flag("MetaData", [&](bool on) { MetaData = on; });
    flag("ClockVideo", [&](bool on) { ClockVideo = on; });
    integer("TextureRefreshFrame", [&](int v) { TextureRefreshFrame = std::clamp(v, 0, 5); });
}

void NDISenderDeviceNode::DrawReceiveToggle()
{
    bool on = Running.Value();
    if (ImGui::Checkbox("Send", &on)) Running.Set(on);
    ImGui::Separator();
    if (GetTexture() || sender) TextPaletteColor(3, "Sending");
    else TextPaletteColor(6, "Inactive");
    const NodeTextureRef picture = GetTexture();
    if (picture && Thumbnail)
    {
        ImGui::Separator();
        ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)picture->GetId(), picture->GetWidth(), picture->GetHeight()};
        bool flip = true;
        float width = Size.Value().x * ImGui::GetFontSize() / 12.0f;
        ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
        ImVec2 at = ImGui::GetCursorScreenPos();
        DrawTextureThumbnail(thumbnail, GetTypeName(), &flip, &width, &at, &tint);
    }
}

void NDISenderDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
        {
            ImGui::LabelText("Name", "%s", StreamName.Text());
            ImGui::LabelText("Group", "%s", Group.Text());
            ImGui::LabelText("Send metadata", "%s", MetaData ? "True" : "False");
        }
        else
        {
            DrawRunOnSelector(0);
            ImGui::BeginDisabled(editedFromLayouts);
            ImGui::InputText("Name##stream", StreamName.Buffer(), kNdiStreamTextChars);
            if (ImGui::IsItemDeactivatedAfterEdit()) StreamName.Commit();
            ImGui::InputText("Group##stream", Group.Buffer(), kNdiStreamTextChars);
            if (ImGui::IsItemDeactivatedAfterEdit()) Group.Commit();
            ImGui::Checkbox("Clock video##stream", &ClockVideo);
            ImGui::Checkbox("MetaData##ndi", &MetaData);
            ImGui::EndDisabled();
        }
        const auto& table = NdiFrameRateTable();
        const int shown = NdiFrameRateEntryOf(Numerator.Value(), Denominator.Value(), Custom.Value());
        if (ImGui::BeginCombo("Framerate##ndisender", table[size_t(shown)].label))
        {
            for (int i = 0; i < int(table.size()); ++i)
                if (ImGui::Selectable(table[size_t(i)].label, i == shown)) ChooseFrameRate(i);
            ImGui::EndCombo();
        }
        if (Custom.Value())
        {
            // A typed value is committed when the field is left, a step press at once: both are
            // one undo step and reach the cluster's other machines.
            int numerator = Numerator.Value();
            const bool numeratorChanged =
                InputIntStepper("Numerator##ndisender", &numerator, &kNdiRateMin, &kNdiRateMax, "%d");
            ApplyIntStepperEdit(Numerator, "Numerator##ndisender", numeratorChanged, ClampNdiRate(numerator));
            int denominator = Denominator.Value();
            const bool denominatorChanged =
                InputIntStepper("Denumerator##ndisender", &denominator, &kNdiRateMin, &kNdiRateMax, "%d");
            ApplyIntStepperEdit(Denominator, "Denumerator##ndisender", denominatorChanged, ClampNdiRate(denominator));
            OnPropertyChanged(28);
        }
        if (editedFromLayouts) TextPaletteColor(13, "Stream properties edited from layer layouts");
    }
    if (ImGui::CollapsingHeader("Texture", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (sender)
        {
            const NodeTextureRef picture = GetTexture();
            if (picture)
            {
                ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)picture->GetId(), picture->GetWidth(),
                                           picture->GetHeight()};
                bool flip = true;
                float width = ImGui::GetContentRegionAvail().x;
                ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
                ImVec2 at = ImGui::GetCursorScreenPos();
                DrawTextureThumbnail(thumbnail, NameText(), &flip, &width, &at, &tint);
            }
            else
                ImGui::TextUnformatted("No texture");
        }
        else
            ImGui::TextUnformatted("Sender not active");
        static const char* kRefresh[] = {"Every frame",     "Every 2nd frame", "Every 3rd frame",
                                         "Every 4th frame", "Every 5th frame", "Every 6th frame"};
        int refresh = std::clamp(TextureRefreshFrame, 0, 5);
        if (ImGui::Combo("Refresh", &refresh, kRefresh, 6)) TextureRefreshFrame = refresh;
    }
}
