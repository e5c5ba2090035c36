#include "devices/ndi/NDIReceiverDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "core/util/MachineSelection.h"
#include "core/util/NodeTexture.h"
#include "core/util/SteadyClock.h"
#include "core/util/StringHelpers.h"
#include "platform_audio/AudioContext.h"
#include "devices/DeviceTypes.h"
#include "contentoverride/ContentOverride.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "ui/Buttons.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/UiStyle.h"
#include "render/shaders/ShaderLibrary.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
constexpr uint32_t kNamePropertyId = 71;
constexpr int64_t kRetryIntervalNs = 2'001'000'000;
constexpr int kReconnectAttempts = 5;
constexpr size_t kExtraIpsChars = 63;

int32_t LocalRole()
{
    const MachineEntry* local = GetLocalMachine();
    return local ? local->NodeRole() : MachineRole_Primary;
}

float SaneGamma(float g) { return std::isfinite(g) && g > kNdiMinimumGamma ? g : (std::isfinite(g) ? kNdiMinimumGamma : 1.0f); }
}  // namespace

// ---- the receiver record --------------------------------------------------------------------

bool NdiReceiverRecord::CaptureVideo()
{
    vxndi::NdiVideoFrame frame;
    const vxndi::NdiCapture got = handle->CaptureVideo(frame);
    if (got == vxndi::NdiCapture::None)
    {
        std::printf("No data received.\n");
        return false;
    }
    if (got != vxndi::NdiCapture::Video || frame.width <= 0 || frame.height <= 0) return false;
    const int rowBytes = frame.rowBytes > 0 ? frame.rowBytes : frame.width * 4;
    // A frame whose rows do not fit its buffer is dropped rather than read past its end.
    if (rowBytes < frame.width * 4 || frame.bgra.size() < size_t(rowBytes) * size_t(frame.height)) return false;
    if (!texture || texture->GetWidth() != frame.width || texture->GetHeight() != frame.height)
    {
        GlTexture::Format format;
        format.dataFormat = GL_BGRA;
        texture = GlTexture::Create2D(frame.width, frame.height, nullptr, format);
        if (!texture) return false;
    }
    // GL steps rows in whole pixels: a stride that is not one is packed row by row first.
    const uint8_t* pixels = frame.bgra.data();
    int rowPixels = rowBytes / 4;
    if (rowBytes % 4 != 0)
    {
        const size_t packedRow = size_t(frame.width) * 4;
        packedRows.resize(packedRow * size_t(frame.height));
        for (int y = 0; y < frame.height; ++y)
            std::copy_n(frame.bgra.data() + size_t(y) * size_t(rowBytes), packedRow, packedRows.data() + size_t(y) * packedRow);
        pixels = packedRows.data();
        rowPixels = frame.width;
    }
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPixels);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, frame.width, frame.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

// A block goes in and one comes out at each capture, so a ring a channel never holds more
// than a block between captures; two give room to spare.
constexpr size_t kRingBlocks = 2;

bool NdiReceiverRecord::CaptureAudio(int framesPerBlock)
{
    vxndi::NdiAudioFrame frame;
    if (handle->CaptureAudio(frame) != vxndi::NdiCapture::Audio) return false;
    if (frame.channels <= 0 || frame.samples <= 0 ||
        frame.planar.size() < size_t(frame.channels) * size_t(frame.samples))
        return false;
    if (frame.samples > kNdiMaxAudioBlock)
    {
        ++droppedBlocks;
        return true;
    }
    const size_t channels = size_t(frame.channels), block = size_t(frame.samples);
    if (!audio || audio->channels != frame.channels || frame.samples > capacity)
    {
        // Room for as many output blocks as an eighth of this frame's samples; never less than
        // one frame, so that a short first frame still has a place. The channels and the block
        // length are the source's: the buffer holds at most kNdiMaxAudioBufferSamples beyond
        // one frame, where the output's block times a long block of many channels asked for
        // gigabytes.
        const int64_t asked = int64_t(std::max(1, framesPerBlock)) * int64_t(frame.samples / 8);
        const int64_t bound = std::max<int64_t>(1, kNdiMaxAudioBufferSamples / int64_t(channels));
        capacity = int(std::max<int64_t>(frame.samples, std::min(asked, bound)));
        audio = std::make_shared<AudioSampleBuffer>();
        audio->channels = frame.channels;
        audio->frames = capacity;
        audio->samples.assign(size_t(capacity) * channels, 0.0f);
        rings.assign(channels, SampleRing(kRingBlocks * block + 1));
        writePosition = 0;
    }
    // A source's frames need not be of one length: a ring sized from a shorter frame grows
    // for the longer one, which it would otherwise never take. Each channel's ring holds a few
    // of its own blocks; sized by the channel count too, a stream of many channels made every
    // ring as large as the whole frame.
    for (SampleRing& ring : rings)
        if (ring.Free() < block) ring.Grow(std::max(ring.data.size(), ring.Available() + kRingBlocks * block + 1));
    // Each channel's block goes into its own ring when the whole block fits, else it is
    // dropped; then one whole block a channel comes out again.
    bool written = true;
    for (size_t c = 0; c < channels; ++c) written = rings[c].Write(&frame.planar[c * block], block) && written;
    if (!written) ++droppedBlocks;
    blockScratch.assign(channels * block, 0.0f);
    bool complete = true;
    for (size_t c = 0; c < channels; ++c) complete = rings[c].Read(&blockScratch[c * block], block) && complete;
    if (complete)
    {
        // Into the interleaved buffer at the write position, the part past its end continuing
        // at its start.
        for (size_t s = 0; s < block; ++s)
        {
            const size_t at = (size_t(writePosition) + s) % size_t(capacity);
            for (size_t c = 0; c < channels; ++c) audio->samples[at * channels + c] = blockScratch[c * block + s];
        }
        writePosition = int((size_t(writePosition) + block) % size_t(capacity));
        ++captures;
    }
    return true;
}

size_t NdiReceiverRecord::HeldAudioSamples() const
{
    size_t held = (audio ? audio->samples.size() : 0) + blockScratch.size();
    for (const SampleRing& ring : rings) held += ring.data.size();
    return held;
}

void NdiReceiverRecord::SampleRing::Grow(size_t size)
{
    if (size <= data.size()) return;
    std::vector<float> grown(size, 0.0f);
    const size_t held = Available();
    for (size_t i = 0; i < held; ++i) grown[i] = data[(head + i) % data.size()];
    data = std::move(grown);
    head = 0;
    tail = held;
}

bool NdiReceiverRecord::SampleRing::Write(const float* samples, size_t count)
{
    const size_t size = data.size();
    if (size == 0 || count > size - 1 - Available()) return false;
    for (size_t i = 0; i < count; ++i) data[(tail + i) % size] = samples[i];
    tail = (tail + count) % size;
    return true;
}

bool NdiReceiverRecord::SampleRing::Read(float* samples, size_t count)
{
    const size_t size = data.size();
    if (size == 0 || Available() < count) return false;
    for (size_t i = 0; i < count; ++i) samples[i] = data[(head + i) % size];
    head = (head + count) % size;
    return true;
}

size_t NdiReceiverRecord::SampleRing::Available() const
{
    const size_t size = data.size();
    return size == 0 ? 0 : (tail + size - head) % size;
}

// ---- the device -----------------------------------------------------------------------------

NDIReceiverDeviceNode::NDIReceiverDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_NdiReceiver, position),
      Sender(this, 220, "None", RecordPropertyChange),
      Group(this, 221, "", RecordPropertyChange),
      HoldFrame(this, 222, false, RecordPropertyChange),
      EnableIDOverride(this, 223, false, RecordPropertyChange),
      OverrideRes(this, 224, glm::ivec2(960, 540), RecordPropertyChange),
      Audio(this, 225, false, RecordPropertyChange),
      Gamma(this, 226, 1.0f, RecordPropertyChange)
{
    IsSender = false;
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    contentOverride = std::make_shared<ContentOverride>(nullptr, nullptr, this);
    ScanSources(true);
    rescanRequested = true;
    AddProperty(&Sender);
    AddProperty(&Group);
    AddProperty(&HoldFrame);
    AddProperty(&EnableIDOverride);
    AddProperty(&OverrideRes);
    AddProperty(&Audio);
    AddProperty(&Gamma);
    if (!vxndi::GetNdiLibrary().Available()) statusText = vxndi::kNdiNotAvailable;
}

NDIReceiverDeviceNode::~NDIReceiverDeviceNode()
{
    Disable();
    framebuffer.reset();
    finder.reset();
}

int64_t NDIReceiverDeviceNode::Now() const { return Clock ? Clock() : SteadyClock::Real().NowNs(); }

void NDIReceiverDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == int(kNamePropertyId) || propertyId == 223 || propertyId == 224)
        contentOverride->ReleaseSourceFrame();
    if (propertyId == 226 && Gamma.Value() != SaneGamma(Gamma.Value())) Gamma.SetSilently(SaneGamma(Gamma.Value()));
    // The finder is made for its groups: groups given back by an undo or set by a peer's record
    // make a new one at the next scan, as typed ones do.
    if (propertyId == 221) RequestRescan();
}

void NDIReceiverDeviceNode::ScanSources(bool clockOnly)
{
    vxndi::NdiLibrary& library = vxndi::GetNdiLibrary();
    if (finderSettingsChanged)
    {
        finder.reset();
        finder = library.CreateFinder(true, Group.Text(), ExtraIPs);
        if (!finder && library.Available())
            LogMessage("NDI", LogLevel_Error, "Failed to create NDI finder!");
        finderSettingsChanged = false;
    }
    if (clockOnly)
    {
        retryClock = Now();
        return;
    }
    LogMessage("NDI", LogLevel_Info, "Scanning for NDI sources...");
    TakeSources(finder ? finder->CurrentSources() : std::vector<vxndi::NdiSource>());
    // A finder that has not heard from anyone yet answers with nothing: the chosen source is
    // kept (a reload retries it) and only shown as not found.
    if (!library.Available()) statusText = vxndi::kNdiNotAvailable;
    else if (sources.empty() && std::string(Sender.Text()) != "None")
        statusText = std::string("\"") + Sender.Text() + "\" not found";
    else
        statusText.clear();
    rescanRequested = false;
    LogMessage("NDI", LogLevel_Info, "NDI sources scan complete. Found %d %s.", int(sources.size()),
               sources.size() == 1 ? "source" : "sources");
}

void NDIReceiverDeviceNode::TakeSources(std::vector<vxndi::NdiSource> found)
{
    sources = std::move(found);
    sourceNames.clear();
    for (const vxndi::NdiSource& s : sources) sourceNames.push_back(s.name);
}

int NDIReceiverDeviceNode::FindSourceIndex(const std::string& name)
{
    if (finder) TakeSources(finder->CurrentSources());
    for (size_t i = 0; i < sourceNames.size(); ++i)
    {
        const std::string& n = sourceNames[i];
        if (n == name) return int(i);
        const size_t open = n.find('(');
        if (open != std::string::npos && n.size() >= open + 2 && n.substr(open + 1, n.size() - open - 2) == name)
            return int(i);
    }
    return -1;
}

bool NDIReceiverDeviceNode::Open()
{
    if (receiver) return false;
    ScanSources(false);
    if (std::string(Sender.Text()) == "None") return false;
    bool local = true;
    EnabledState = Enable(local, enabledSourceName, 0);
    if (!local)
    {
        open = EnabledState;
        return open;
    }
    if (!EnabledState) return false;
    if (open) return false;
    // Only the machine that is to receive needs the library: one without it that runs the
    // device elsewhere must not switch it off for the cluster.
    if (!vxndi::GetNdiLibrary().Available())
    {
        LogAndForward("NDI", LogLevel_Error, "Failed to initialize device: %s", vxndi::kNdiNotAvailable);
        return false;
    }
    const vxndi::NdiSource* found = nullptr;
    for (const vxndi::NdiSource& s : sources)
        if (s.name == Sender.Text())
        {
            found = &s;
            break;
        }
    if (!found)
    {
        LogAndForward("NDI", LogLevel_Error, "Failed to initialize device: %s", "Source not found.");
        return false;
    }
    auto record = std::make_unique<NdiReceiverRecord>();
    record->handle = vxndi::GetNdiLibrary().CreateReceiver();
    if (!record->handle)
    {
        LogAndForward("NDI", LogLevel_Error, "Failed to initialize device: %s", "Failed to create NDI receiver!");
        return false;
    }
    record->handle->AddConnectionMetadata("<connection_metadata/>");
    record->handle->Connect(found);
    receiver = std::move(record);
    statusText.clear();
    open = true;
    return true;
}

void NDIReceiverDeviceNode::RefreshStatus()
{
    if (LocalRole() == MachineRole_Backup) nodeFlags |= DeviceFlag_OnBackup;
    else nodeFlags &= ~DeviceFlag_OnBackup;
    editedFromLayouts = EditCount != SeenEditCount;
    SeenEditCount = EditCount;

    bool retry = false;
    if (AttemptsLeft > 0)
    {
        if (retryClock == 0) retryClock = Now();
        if (Now() - retryClock >= kRetryIntervalNs)
        {
            --AttemptsLeft;
            retryClock = Now();
            rescanRequested = true;
            retry = true;
        }
    }
    if (rescanRequested) ScanSources(false);
    if (EnabledState || retry)
    {
        if (!open)
        {
            if (Open())
            {
                if (retry) Running.Set(true, 0);
                AttemptsLeft = 0;
            }
            else
            {
                EnabledState = false;
                if (Running.Value()) Running.Set(false, 0);
            }
        }
    }
    else if (open)
        Disable();
    if (EnabledState != Running.Value()) EnabledState = Running.Value();
}

void NDIReceiverDeviceNode::UpdateVramUsage()
{
    float megabytes = FboMemoryMegabytes(framebuffer.get());
    if (receiver && receiver->texture)
        megabytes += static_cast<float>(4.0 * receiver->texture->GetWidth() * receiver->texture->GetHeight() / (1024.0 * 1024.0));
    vramMB = megabytes;
}

void NDIReceiverDeviceNode::ReleaseFramebuffer()
{
    if (!framebuffer) return;
    framebuffer.reset();
    UpdateVramUsage();
}

void NDIReceiverDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (nodeFlags & DeviceFlag_OnBackup) return;
    if (EnableIDOverride.Value())
    {
        if (contentOverride->RenderIntoTargetOfSize(OverrideRes.Value(), framebuffer)) UpdateVramUsage();
    }
    else
    {
        if (!receiver)
        {
            ReleaseFramebuffer();
            return;
        }
        if (receiver->handle->ConnectionCount() == 0)
        {
            if (!HoldFrame.Value()) ReleaseFramebuffer();
            if (Audio.Value()) receiver->audio.reset();
            return;
        }
        if (receiver->CaptureVideo() && receiver->texture) DrawPicture();
        else if (!receiver->texture && !HoldFrame.Value())
            ReleaseFramebuffer();
    }
    if (!receiver) return;
    // Blocks of the audio output's own length, as the Play audio node takes them.
    if (Audio.Value())
    {
        const std::shared_ptr<vxaudio::Context> output = vxaudio::ProcessContext();
        receiver->CaptureAudio(output ? output->FramesPerBlock() : 512);
        // Told at the first drop and at every hundredth after it, so a source that keeps
        // sending such blocks does not fill the log.
        const int dropped = receiver->droppedBlocks;
        if (dropped > receiver->droppedLogged && (receiver->droppedLogged == 0 || dropped - receiver->droppedLogged >= 100))
        {
            LogMessage("NDI", LogLevel_Warning, "\"%s\" dropped %d audio %s since it opened (at most %d samples a block are taken)",
                       NameText().c_str(), dropped, dropped == 1 ? "block" : "blocks", kNdiMaxAudioBlock);
            receiver->droppedLogged = dropped;
        }
    }
    if (MetaData)
    {
        std::string text;
        const vxndi::NdiCapture got = receiver->handle->CaptureMetadata(text);
        if (got == vxndi::NdiCapture::None) std::printf("No data received.\n");
        else if (got == vxndi::NdiCapture::Metadata) receiver->metadata = std::move(text);
    }
}

// The received texture into the framebuffer through the gamma program, upright.
void NDIReceiverDeviceNode::DrawPicture()
{
    const GlTextureRef& texture = receiver->texture;
    if (!framebuffer || framebuffer->GetWidth() != texture->GetWidth() ||
        framebuffer->GetHeight() != texture->GetHeight())
    {
        EnsureFbo(texture->GetWidth(), texture->GetHeight(), framebuffer, 0);
        UpdateVramUsage();
    }
    if (!framebuffer) return;
    GlProgramRef program = UseBuiltinShader(Shader_GammaFlip);
    if (!program) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    framebuffer->Bind();
    const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glmat::SetMatricesWindow(w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("tex0", 0);
    program->Uniform("uGamma", SaneGamma(Gamma.Value()));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", true);
    texture->Bind(0);
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
}

std::shared_ptr<NodeTexture> NDIReceiverDeviceNode::GetTexture()
{
    if ((EnableIDOverride.Value() || receiver) && framebuffer) return NodeTexture::OfFramebuffer(framebuffer);
    return nullptr;
}

bool NDIReceiverDeviceNode::PlanarAudio(std::shared_ptr<const vxaudio::Buffer>& out, int64_t& framePosition)
{
    if (!receiver || !receiver->audio || receiver->capacity <= 0 || receiver->audio->channels <= 0) return false;
    const AudioSampleBuffer& ring = *receiver->audio;
    if (!planarAudio || planarCaptures != receiver->captures || planarAudio->Channels() != size_t(ring.channels) ||
        planarAudio->Frames() != size_t(receiver->capacity))
    {
        auto planar = std::make_shared<vxaudio::Buffer>(size_t(receiver->capacity), size_t(ring.channels));
        for (size_t c = 0; c < size_t(ring.channels); ++c)
        {
            float* dst = planar->Channel(c);
            for (size_t f = 0; f < size_t(receiver->capacity); ++f) dst[f] = ring.samples[f * size_t(ring.channels) + c];
        }
        planarAudio = std::move(planar);
        planarCaptures = receiver->captures;
    }
    out = planarAudio;
    framePosition = receiver->writePosition;
    return true;
}

const std::string& NDIReceiverDeviceNode::Metadata() const
{
    static const std::string kNone;
    return receiver ? receiver->metadata : kNone;
}

void NDIReceiverDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    open = false;
    if (receiver)
    {
        receiver->handle->Connect(nullptr);
        receiver.reset();
    }
}

void NDIReceiverDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Sender");
    w.String(Sender.Text());
    w.Key("Group");
    w.String(Group.Text());
    w.Key("ExtraIPs");
    w.String(ExtraIPs);
    w.Key("HoldFrame");
    w.Bool(HoldFrame.Value());
    w.Key("Audio");
    w.Bool(Audio.Value());
    w.Key("Gamma");
    w.Float(std::isinf(Gamma.Value()) ? 1.0f : Gamma.Value());
    w.Key("MetaData");
    w.Bool(MetaData);
    w.Key("EnableIDOverride");
    w.Bool(EnableIDOverride.Value());
    w.Key("OverrideRes");
    w.StartArray();
    w.Int(OverrideRes.Value().x);
    w.Int(OverrideRes.Value().y);
    w.EndArray();
    w.EndObject();
}

void NDIReceiverDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    const auto flag = [&](const char* key, auto&& apply) {
        const auto m = value.FindMember(key);
        if (m != value.MemberEnd()) apply(m->value.IsTrue());
    };
    std::string text;
    if (ReadJsonString("Sender", value, text)) Sender.SetText(text);  // the property cuts at a whole letter
    // A device saved running reconnects: up to five attempts, 2.001 s apart.
    if (Running.Value()) AttemptsLeft = kReconnectAttempts;
    EnabledState = false;
    if (ReadJsonString("Group", value, text)) Group.SetText(text);
    if (ReadJsonString("ExtraIPs", value, text)) ExtraIPs = text.substr(0, kExtraIpsChars);
    flag("HoldFrame", [&](bool on) { HoldFrame.SetSilently(on); });
    flag("Audio", [&](bool on) { Audio.SetSilently(on); });
    flag("MetaData", [&](bool on) { MetaData = on; });
    flag("EnableIDOverride", [&](bool on) { EnableIDOverride.SetSilently(on); });
    const auto gamma = value.FindMember("Gamma");
    if (gamma != value.MemberEnd() && gamma->value.IsNumber()) Gamma.SetSilently(SaneGamma(float(gamma->value.GetDouble())));
    const auto res = value.FindMember("OverrideRes");
    if (res != value.MemberEnd() && res->value.IsArray() && res->value.Size() == 2 && res->value[0].IsInt() &&
        res->value[1].IsInt())
        OverrideRes.SetSilently(glm::max(glm::ivec2(res->value[0].GetInt(), res->value[1].GetInt()), glm::ivec2(1)));
    finderSettingsChanged = true;
    rescanRequested = true;
    contentOverride->ReleaseSourceFrame();
}

void NDIReceiverDeviceNode::DrawReceiveToggle()
{
    bool on = Running.Value();
    if (ImGui::Checkbox("Receive", &on)) Running.Set(on);
    ImGui::Separator();
    if (framebuffer || receiver) TextPaletteColor(3, "Receiving");
    else TextPaletteColor(6, "Inactive");
    if (framebuffer && Thumbnail)
    {
        ImGui::Separator();
        // As wide as the box at the interface scale.
        DrawFramebufferThumbnail(GetTypeName(), Size.Value().x * ImGui::GetFontSize() / 12.0f);
    }
}

void NDIReceiverDeviceNode::DrawFramebufferThumbnail(const std::string& caption, float width)
{
    ThumbnailTexture thumbnail{(ImTextureID)(uintptr_t)framebuffer->GetColourTexture(), framebuffer->GetWidth(),
                               framebuffer->GetHeight()};
    bool flip = false;
    ImVec4 tint(1.0f, 1.0f, 1.0f, 1.0f);
    ImVec2 position = ImGui::GetCursorScreenPos();
    DrawTextureThumbnail(thumbnail, caption, &flip, &width, &position, &tint);
}

void NDIReceiverDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        float gamma = Gamma.Value();
        if (ImGui::DragFloat("Gamma", &gamma, 0.01f, kNdiMinimumGamma, 100.0f, "%.3f")) Gamma.Store(SaneGamma(gamma));
        if (ImGui::IsItemDeactivatedAfterEdit()) Gamma.Commit();
        if (!statusText.empty()) ImGui::TextUnformatted(statusText.c_str());
        if (Running.Value())
        {
            ImGui::LabelText("Group", "%s", Group.Text());
            ImGui::LabelText("Extra IPs", "%s", ExtraIPs.c_str());
            ImGui::LabelText("Receive metadata", "%s", MetaData ? "True" : "False");
            ImGui::LabelText("Receive audio", "%s", Audio.Value() ? "True" : "False");
            ImGui::LabelText("Source", "%s", Sender.Text());
        }
        else
        {
            DrawRunOnSelector(0);
            ImGui::BeginDisabled(editedFromLayouts);
            if (ImGui::InputText("Group", Group.Buffer(), 31)) RequestRescan();
            if (ImGui::IsItemDeactivatedAfterEdit()) Group.Commit();
            char extra[64];
            CopyTextToBuffer(extra, sizeof extra, ExtraIPs);
            if (ImGui::InputText("Extra IPs", extra, sizeof extra))
            {
                ExtraIPs = extra;
                RequestRescan();
            }
            bool audio = Audio.Value();
            if (ImGui::Checkbox("Audio##forndi", &audio)) Audio.Set(audio);
            ImGui::Checkbox("MetaData##ndi", &MetaData);
            ImGui::InputText("Source", Sender.Buffer(), 259);
            if (ImGui::IsItemDeactivatedAfterEdit()) Sender.Commit();
            ImGui::EndDisabled();
            ImGui::TextUnformatted("Suggestions:");
            for (std::size_t i = 0; i < sourceNames.size(); ++i)
            {
                const std::string& name = sourceNames[i];
                if (editedFromLayouts)
                {
                    ImGui::TextUnformatted(name.c_str());
                    continue;
                }
                // Sources name themselves: a row is known by its place in the list and shows
                // the name as it is, where a label would hide what follows "##" and give two
                // names that end in the same "###..." one row.
                if (NameRadioButton(name, static_cast<int>(i), name == Sender.Text())) Sender.SetAndCommit(name);
            }
            if (editedFromLayouts) TextPaletteColor(13, "Stream properties edited from layer layouts");
            if (!receiver && ImGui::Button("Refresh list", ImVec2(-1.0f, 0.0f))) rescanRequested = true;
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
        bool hold = HoldFrame.Value();
        if (ImGui::Checkbox("Hold last frame", &hold)) HoldFrame.Set(hold);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("When stream gets interrupted, use previous frame.");
        if (!receiver) ImGui::TextUnformatted("Receiver not active");
        if (framebuffer) DrawFramebufferThumbnail(NameText(), ImGui::GetContentRegionAvail().x);
        else ImGui::TextUnformatted("No texture");
    }
}
