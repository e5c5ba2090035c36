#include "devices/cameras/directshow/DSCaptureDeviceNode.h"

#include "core/object/UndoController.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "core/util/SteadyClock.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/DeviceTypes.h"
#include "devices/LingeringDeviceWork.h"
#include "devices/network/NetworkDeviceSupport.h"
#include "contentoverride/ContentOverride.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/DrawingHelpers.h"
#include "ui/PropertyEditors.h"
#include "ui/Tooltips.h"

#include <epoxy/gl.h>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
constexpr uint32_t kNamePropertyId = 71;

bool ReadSize(const JsonValue& value, const char* key, glm::ivec2& out)
{
    const auto m = value.FindMember(key);
    if (m == value.MemberEnd() || !m->value.IsArray() || m->value.Size() < 2 || !m->value[0].IsInt() ||
        !m->value[1].IsInt())
        return false;
    out = glm::ivec2(m->value[0].GetInt(), m->value[1].GetInt());
    return true;
}

// A capture let go of while its reader still waits in a read: the device controller keeps it
// until the read has ended, so that switching the device off never waits for the camera.
class EndingCapture final : public LingeringDeviceWork
{
public:
    explicit EndingCapture(std::unique_ptr<vxcapture::CaptureStream> s) : stream(std::move(s)) {}
    bool Finished() const override { return stream->Ended(); }

private:
    std::unique_ptr<vxcapture::CaptureStream> stream;
};

void WriteSize(JsonWriter& w, const char* key, glm::ivec2 v)
{
    w.Key(key);
    w.StartArray();
    w.Int(v.x);
    w.Int(v.y);
    w.EndArray();
}
}  // namespace

std::vector<std::string> VideoCaptureSources()
{
    std::vector<std::string> names;
    for (const vxcapture::CaptureDeviceInfo& d : vxcapture::GetVideoCaptureLayer().Devices(true)) names.push_back(d.name);
    return names;
}

DSCaptureDeviceNode::DSCaptureDeviceNode(uint32_t id, const glm::vec2& position)
    : VDeviceNode(id, DeviceType_DirectShowCapture, position),
      Res(this, 222, glm::ivec2(1080, 720), RecordPropertyChange),
      EnableIDOverride(this, 223, false, RecordPropertyChange),
      OverrideRes(this, 224, glm::ivec2(960, 540), RecordPropertyChange)
{
    AddProperty(&Res);
    AddProperty(&EnableIDOverride);
    AddProperty(&OverrideRes);
    contentOverride = std::make_shared<ContentOverride>(nullptr, nullptr, this);
    IsSender = false;
    nodeFlags |= DeviceFlag_HasThumbnail | DeviceFlag_CanRunOnMachines;
    // A camera plugged in since the last scan is listed by the time the device opens: a device
    // made (or read with a project) looks for the capture devices again, and that look also
    // renews the capture layer's own list, which the open reads.
    if (DeviceSourceList* sources = GetDeviceSources()) sources->Refresh(DeviceFamily_DirectShow);
}

DSCaptureDeviceNode::~DSCaptureDeviceNode()
{
    Disable();
    contentOverride.reset();
}

int64_t DSCaptureDeviceNode::Now() const { return Clock ? Clock() : SteadyClock::Real().NowNs(); }

void DSCaptureDeviceNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == int(kNamePropertyId) || propertyId == 223 || propertyId == 224) contentOverride->ReleaseSourceFrame();
}

bool DSCaptureDeviceNode::Open()
{
    if (started) return false;
    bool local = false;
    const bool ok = EnableForOpen(local, selectedSource, DeviceFamily_DirectShow);
    if (!ok || !local)
    {
        started = ok;
        return ok;
    }
    if (capture) return false;
    vxcapture::VideoCaptureLayer& layer = vxcapture::GetVideoCaptureLayer();
    const std::string name = NameText();
    // The name must match exactly: a device of a similar name is another device.
    for (const vxcapture::CaptureDeviceInfo& device : layer.Devices(false))
    {
        if (device.name != selectedSource) continue;
        std::string error;
        std::unique_ptr<vxcapture::CaptureStream> stream = layer.Create(Res.Value().x, Res.Value().y, device, error);
        if (!stream || !stream->Start(error))
        {
            LogAndForward(name.c_str(), LogLevel_Error, "Failed to initialise device \"%s\"", selectedSource.c_str());
            return false;
        }
        capture = std::move(stream);
        started = true;
        secondStart = Now();
        framesThisSecond = 0;
        // A new run counts afresh: the rate of the last one is not this camera's.
        refreshRate = 0;
        return true;
    }
    LogAndForward(name.c_str(), LogLevel_Error, "Failed to find device \"%s\"", selectedSource.c_str());
    return false;
}

void DSCaptureDeviceNode::RefreshStatus()
{
    // A failed open switches Running off as an edit, so undo and the cluster's machines see it.
    RunDeviceEnableStep(*this, started, [this] { return Open(); }, nullptr);
}

void DSCaptureDeviceNode::Disable()
{
    NoteDeviceDisabled(*this);
    captureTexture.reset();
    if (framebuffer)
    {
        framebuffer.reset();
        UpdateVramUsage();
    }
    if (capture)
    {
        capture->BeginStop();
        if (capture->Ended())
            capture.reset();
        else
            KeepDeviceWorkUntilFinished(std::make_unique<EndingCapture>(std::move(capture)));
    }
    started = false;
    refreshRate = 0;
}

void DSCaptureDeviceNode::UpdateVramUsage()
{
    float megabytes = FboMemoryMegabytes(framebuffer.get());
    if (captureTexture)
        megabytes += static_cast<float>(4.0 * captureTexture->GetWidth() * captureTexture->GetHeight() / (1024.0 * 1024.0));
    vramMB = megabytes;
}

void DSCaptureDeviceNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    bool drawn = false;
    if (EnableIDOverride.Value())
    {
        if (contentOverride->RenderIntoTargetOfSize(glm::max(OverrideRes.Value(), glm::ivec2(1)), framebuffer))
            UpdateVramUsage();
        drawn = true;
    }
    else if (capture)
        drawn = DrawNewCapture();
    else
        return;
    // The second is counted also when no picture came, so a camera that stops shows 0.
    if (drawn) ++framesThisSecond;
    const int64_t now = Now();
    if (now - secondStart > 999'999'999)
    {
        secondStart = now;
        refreshRate = framesThisSecond;
        framesThisSecond = 0;
    }
}

bool DSCaptureDeviceNode::DrawNewCapture()
{
    if (!capture->CheckNewFrame()) return false;
    vxcapture::CaptureSurface surface;
    if (!capture->TakeSurface(surface)) return false;
    if (captureTexture && (captureTexture->GetWidth() != surface.width || captureTexture->GetHeight() != surface.height))
        captureTexture.reset();
    // The surface's first row is the top of the picture; GL keeps the bottom row first, so
    // its rows go up reversed and the pass-through draw needs no flip.
    std::vector<uint8_t> bottomUp(surface.rgb.size());
    const size_t row = size_t(surface.width) * 3;
    for (int y = 0; y < surface.height; ++y)
        std::copy_n(&surface.rgb[size_t(surface.height - 1 - y) * row], row, &bottomUp[size_t(y) * row]);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!captureTexture)
    {
        GlTexture::Format format;
        format.dataFormat = GL_RGB;
        captureTexture = GlTexture::Create2D(surface.width, surface.height, bottomUp.data(), format);
    }
    else
    {
        glBindTexture(GL_TEXTURE_2D, captureTexture->GetId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, surface.width, surface.height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    if (!captureTexture) return false;
    if (!framebuffer || framebuffer->GetWidth() != surface.width || framebuffer->GetHeight() != surface.height)
    {
        EnsureFbo(surface.width, surface.height, framebuffer, 0);
        UpdateVramUsage();
    }
    if (!framebuffer) return false;
    DrawCaptureTexture();
    return true;
}

void DSCaptureDeviceNode::DrawCaptureTexture()
{
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    framebuffer->Bind();
    const int w = framebuffer->GetWidth(), h = framebuffer->GetHeight();
    glViewport(0, 0, w, h);
    glmat::SetMatricesWindow(w, h);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    captureTexture->Bind(0);
    DrawTexturedRect(*program, GlRect{0.0f, 0.0f, float(w), float(h)});
}

std::shared_ptr<NodeTexture> DSCaptureDeviceNode::GetTexture()
{
    return framebuffer ? NodeTexture::OfFramebuffer(framebuffer) : nullptr;
}

void DSCaptureDeviceNode::WriteDeviceJson(JsonWriter& w)
{
    w.StartObject();
    WriteSize(w, "Res", Res.Value());
    w.Key("EnableIDOverride");
    w.Bool(EnableIDOverride.Value());
    WriteSize(w, "OverrideRes", OverrideRes.Value());
    w.EndObject();
}

void DSCaptureDeviceNode::ReadDeviceJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    glm::ivec2 size;
    // A size below one pixel cannot be captured or drawn.
    if (ReadSize(value, "Res", size)) Res.SetSilently(glm::max(size, glm::ivec2(1)));
    const auto card = value.FindMember("EnableIDOverride");
    if (card != value.MemberEnd()) EnableIDOverride.SetSilently(card->value.IsTrue());
    if (ReadSize(value, "OverrideRes", size)) OverrideRes.SetSilently(glm::max(size, glm::ivec2(1)));
    contentOverride->ReleaseSourceFrame();
}

void DSCaptureDeviceNode::DrawReceiveToggle()
{
    DrawDeviceRunCheckbox(*this, "Receive");
    DrawDeviceActivity(Running.Value(), "Receiving");
    if (Thumbnail && framebuffer)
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

void DSCaptureDeviceNode::DrawSettings()
{
    if (ImGui::CollapsingHeader("Stream", ImGuiTreeNodeFlags_DefaultOpen))
    {
        if (Running.Value())
            ImGui::Text("Refresh rate: %d", int(refreshRate));
        else
        {
            DragResolutionProperty("Desired resolution", Res);
            DelayedTooltip(nullptr, "Capture tries to hit desired resolution.", false);
            DrawRunOnSelector(DeviceFamily_DirectShow);
            ImGui::Separator();
            if (ImGui::Button("Refresh", ImVec2(-1.0f, 0.0f)))
                if (DeviceSourceList* sources = GetDeviceSources()) sources->RequestRefresh(DeviceFamily_DirectShow);
        }
    }
    if (ImGui::CollapsingHeader("Texture", ImGuiTreeNodeFlags_DefaultOpen))
    {
        bool card = EnableIDOverride.Value();
        if (ImGui::Checkbox("Enable ID override", &card)) EnableIDOverride.Store(card);
        if (ImGui::IsItemDeactivatedAfterEdit())
        {
            EnableIDOverride.Commit();
            contentOverride->ReleaseSourceFrame();
        }
        if (EnableIDOverride.Value() && DragResolutionProperty("Resolution", OverrideRes))
            contentOverride->ReleaseSourceFrame();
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
        else
            ImGui::TextUnformatted("No texture");
    }
}
