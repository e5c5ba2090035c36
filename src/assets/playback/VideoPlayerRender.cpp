// The video player's per-frame work: the frame for a time taken from the decoder, put on the GPU
// by codec family (HAP as compressed textures, decoded pictures as YUV planes), drawn into the
// output framebuffer or a blend slot, the blend of the last two frames, the timecode fields
// and the status overlay.
#include "assets/playback/VideoPlayer.h"

#include "assets/AssetHooks.h"
#include "assets/playback/decoding/HapDecode.h"
#include "assets/playback/decoding/HapOpenGLRenderer.h"
#include "assets/playback/decoding/NotchLcDecoder.h"
#include "assets/playback/decoding/VideoDecoder.h"
#include "assets/playback/decoding/YuvRender.h"
#include "assets/playback/PlayerGlState.h"
#include "core/util/FrameBudget.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "ui/StatsOverlay.h"
#include "core/util/GlFbo.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace playergl;

namespace
{
int32_t ProjectRate()
{
    std::pair<int, int> rate{30, 1};
    if (const auto& hook = GetAssetHooks().projectFrameRate) rate = hook();
    if (rate.second == 0) return 30;
    return std::max(1, static_cast<int32_t>(std::lround(static_cast<double>(rate.first) / rate.second)));
}

float MsSince(std::chrono::steady_clock::time_point start)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    return static_cast<float>(us.count()) * 0.001f;
}

// The frame's place in the stream: its time on the stream's frame grid, to the nearest frame.
// A frame length of no whole microseconds (15, 29.97 or 60 frames a second) is rounded up in
// the decoder's whole-microsecond duration, and the frame's time divided by it fell one short.
int64_t FrameIndexAt(int64_t timeUs, const ffmpeg::VideoDecoder& decoder, int64_t frameDuration)
{
    const StreamRational rate = decoder.GuessedFrameRate();
    if (rate.num > 0 && rate.den > 0)
        return std::llround(static_cast<double>(timeUs) * rate.num / (static_cast<double>(rate.den) * 1000000.0));
    return timeUs / frameDuration;
}
}  // namespace

bool VideoPlayer::RenderFrame(double time)
{
    bool ready = false;
    int32_t skipped = 0;
    return RenderFrame(time, ready, skipped);
}

float VideoPlayer::BlendFactorFor(double time, float olderTime, float newerTime)
{
    const double d = static_cast<double>(newerTime) - olderTime;
    if (!(d > 0.0)) return 0.0f;
    return static_cast<float>(std::clamp((time - olderTime - d / 2.0) / d, 0.0, 1.0));
}

void VideoPlayer::UpdateTimecode(int32_t rate)
{
    const int64_t r = std::max(1, rate);
    const float s = Decoder ? static_cast<float>(static_cast<double>(FrameTimeUs) / 1000000.0) : 0.0f;
    const int64_t total = std::llround(static_cast<double>(r) * std::fabs(static_cast<double>(s)));
    TimeHours = static_cast<int32_t>(total / (r * 3600));
    const int64_t m1 = total % (r * 3600);
    TimeMinutes = static_cast<int32_t>(m1 / (r * 60));
    const int64_t m2 = m1 % (r * 60);
    TimeSeconds = static_cast<int32_t>(m2 / r);
    TimeFrames = static_cast<int32_t>(m2 % r);
}

void VideoPlayer::EnsureOutputFramebuffers()
{
    // An output larger than the GPU makes is served by the stand-in EnsureFbo left for it: asked
    // for again, it would be refused (and logged) every frame, and the stand-in made anew would
    // lose the picture a paused player shows.
    if (FboServesSize(OutputFbo, OutputWidth, OutputHeight)) return;
    // Content of no size has no framebuffers, and nothing changes from frame to frame.
    if (!OutputFbo && (OutputWidth < 1 || OutputHeight < 1)) return;
    ReleaseFrameBuffers(false);
    if (OutputWidth >= 1 && OutputHeight >= 1)
    {
        EnsureFbo(OutputWidth, OutputHeight, OutputFbo, 0);
        // The slots are blended into the output: they take the size it was made at.
        if (BlendEnabled && !Hold && OutputFbo)
            for (PlayerBlendSlot& slot : BlendSlots)
            {
                if (!CreateFbo(OutputFbo->GetWidth(), OutputFbo->GetHeight(), slot.fbo, 0)) BlendSlotsRefused = true;
                slot.time = -1.0f;
            }
    }
    OutputChanged();
}

bool VideoPlayer::DrawYuvFrame(AVFrame* frame)
{
    if (!YuvRender->IsReady()) YuvRender->Init();
    // The program writes alpha 1 over the whole target: blending over the cleared target
    // would give the same pixels for the cost of reading them back.
    glDisable(GL_BLEND);
    // The player's targets hold pictures upright for y-down drawing (first row at the top, as
    // every node's framebuffer). The drawer turns the picture itself: moving the clip-space
    // origin would need clip control, which an OpenGL 4.3 driver may not have.
    return YuvRender->Draw(frame, glm::vec4(1.0f), true);
}

bool VideoPlayer::UploadHapFrame(const HpAVPacket& packet)
{
    AVCodecContext* codec = Decoder->VideoCodecContext();
    if (!HapRenderer)
    {
        // Only the set-up's own errors count: one left by other drawing is not this file's
        // fault, and raised before every frame it would keep the clip from ever showing.
        DrainGlErrors();
        auto renderer = std::make_shared<HAPOpenGLRenderer>();
        bool ok = false;
        try
        {
            ok = renderer->Init(codec);
            if (ok) renderer->BuildProgram(codec->codec_tag);
        }
        catch (const std::exception&)
        {
            ok = false;
        }
        // A renderer that failed, or left a GL error behind, is tried again on the next frame.
        if (glGetError() != GL_NO_ERROR || !renderer->GetProgram()) ok = false;
        if (!ok) return false;
        HapRenderer = std::move(renderer);
        FrameTexture.reset();
    }
    const auto start = std::chrono::steady_clock::now();
    bool uploaded = !packet.buffers.empty();
    for (size_t i = 0; i < packet.buffers.size() && i < packet.sizes.size(); ++i)
        uploaded = HapRenderer->Upload(static_cast<int>(i), packet.buffers[i], static_cast<size_t>(packet.sizes[i])) && uploaded;
    glBindTexture(GL_TEXTURE_2D, 0);
    RecordUploadTime(MsSince(start));
    if (!FrameTexture && HapRenderer->GetInfo())
    {
        const HapTextureInfo& info = *HapRenderer->GetInfo();
        FrameTexture = PlayerTextureView{HapRenderer->GetTexture(0), codec->width, codec->height,
                                         static_cast<unsigned>(info.glInternalFormat[0])};
    }
    return uploaded;
}

bool VideoPlayer::DrawHapFrame()
{
    if (!HapRenderer || !HapRenderer->GetProgram() || !OutputFbo) return false;
    // Block data starts with the picture's first row: (0, 0) at the upper left keeps it upright.
    HapRenderer->Draw(GlRect{0, 0, static_cast<float>(OutputFbo->GetWidth()), static_cast<float>(OutputFbo->GetHeight())},
                      true);
    return true;
}

bool VideoPlayer::RenderFrame(double time, bool& ready, int32_t& skipped)
{
    if (!Decoder || !IsOpen) return false;
    int64_t tUs = QuantisedTimeUs(time);
    if (Kind == PlayerContent_StillImage)
    {
        skipped = 0;
        ready = true;
        return true;
    }
    if (DurationUs > 0 && tUs > DurationUs)
    {
        const int64_t k = tUs / DurationUs;
        time -= static_cast<double>(k * DurationUs) / 1000000.0;
        tUs = QuantisedTimeUs(time);
    }

    // The output framebuffers are made (or made again after a release) before the frame is
    // taken: making them drops the view of the decoded picture, which the frame's upload sets
    // again only when it comes after.
    ScopedDrawTarget scoped;
    EnsureOutputFramebuffers();

    const int codecId = Decoder->CodecId();
    const bool compressed = codecId == AV_CODEC_ID_HAP || codecId == AV_CODEC_ID_NOTCHLC;
    const int64_t frameDuration = std::max<int64_t>(1, Decoder->FrameDurationUs());
    int taken = 0;
    HpAVPacketPtr packet;
    AVFrame* frame = nullptr;
    if (compressed) packet = Decoder->TakePacket(tUs, taken);
    else frame = Decoder->TakeFrame(tUs, taken);
    if (Speed == 1.0f) skipped = taken;

    bool result = false;
    if (packet && codecId == AV_CODEC_ID_HAP)
    {
        ready = true;
        FrameTimeUs = packet->timeStampUs;
        FrameNumber = FrameIndexAt(FrameTimeUs, *Decoder, frameDuration);
        result = UploadHapFrame(*packet);
    }
    else if (packet)
    {
        // Ready speaks for HAP frames and stills alone: a NotchLC frame leaves it as it was.
        FrameTimeUs = packet->timeStampUs;
        FrameNumber = FrameIndexAt(FrameTimeUs, *Decoder, frameDuration);
        // A payload the decoder refuses is a dropped frame: the picture before stays.
        result = UploadNotchLcFrame(*packet);
    }
    else if (frame)
    {
        FrameTimeUs = frame->pts;
        FrameNumber = FrameIndexAt(FrameTimeUs, *Decoder, frameDuration);
        result = true;
    }

    if ((result || BlendEnabled) && OutputFbo)
    {
        UpdateTimecode(ProjectRate());
        GlFbo* target = OutputFbo.get();
        bool blending = false;
        bool drawNew = result;
        if (BlendEnabled)
        {
            blending = BlendSlots[0].fbo && BlendSlots[1].fbo;
            // A new frame goes into a slot only while both are there: the slot it would go to
            // next may be one whose framebuffer the GPU refused, and the frame then goes
            // straight into the output, unblended.
            if (result && blending)
            {
                BlendIndex = 1 - BlendIndex;
                target = BlendSlots[BlendIndex].fbo.get();
                BlendSlots[BlendIndex].time = static_cast<float>(static_cast<double>(FrameTimeUs) / 1000000.0);
            }
            else if (result)
                blending = false;
        }
        if (drawNew)
        {
            // The YUV program writes alpha 1 over the whole target, and so do HAP's colour-only
            // formats; the overlay is laid over with premultiplied alpha and keeps it. Such a
            // frame needs no clear first: every pixel is written, and on a software GL the
            // clear was a pass over the whole target of its own.
            const bool opaque = codecId == AV_CODEC_ID_HAP ? HapRenderer && HapRenderer->DrawsOpaque()
                                                           : codecId != AV_CODEC_ID_NOTCHLC;
            if (opaque)
            {
                target->Bind();
                SetTargetViewport(target->GetWidth(), target->GetHeight());
            }
            else
                BeginTarget(*target);
            // Marked once the target is bound: a timestamp marked before lands in the target
            // bound before.
            FrameBudgetPass pass(target->GetWidth(), target->GetHeight(), "Video frame (%s)",
                                 avcodec_get_name(static_cast<AVCodecID>(codecId)));
            bool drawn = true;
            if (codecId == AV_CODEC_ID_HAP) drawn = DrawHapFrame();
            else if (codecId == AV_CODEC_ID_NOTCHLC) DrawNotchLCFrame();
            else drawn = DrawYuvFrame(frame);
            // A frame the drawer refused (a pixel format it does not take) leaves the target
            // transparent, as a cleared target was before, and never claims to be opaque.
            if (!drawn && opaque) ClearTarget(*target, 0, 0, 0, 0);
            if (!blending && ShowOverlay) DrawStatusOverlay();
            if (opaque && drawn) target->MarkOpaque();
        }
        if (blending) DrawBlendPass(time);
    }
    if (frame) av_frame_free(&frame);
    return result;
}

void VideoPlayer::DrawBlendPass(double time)
{
    PlayerBlendSlot& newest = BlendSlots[BlendIndex];
    const GlFbo* older = newest.fbo.get();
    const GlFbo* newer = newest.fbo.get();
    if (BlendSlots[0].time == -1.0f || BlendSlots[1].time == -1.0f)
        BlendFactor = 1.0f;
    else
    {
        const int olderIndex = BlendSlots[0].time < BlendSlots[1].time ? 0 : 1;
        const PlayerBlendSlot& o = BlendSlots[olderIndex];
        const PlayerBlendSlot& n = BlendSlots[1 - olderIndex];
        older = o.fbo.get();
        newer = n.fbo.get();
        BlendFactor = BlendFactorFor(time, o.time, n.time);
    }
    // The cross-fade is always mode 0: the program built for it alone.
    GlProgramRef program = UseBuiltinShaderVariant(Shader_TextureBlend, 0);
    if (!program || !older || !newer) return;
    BeginTarget(*OutputFbo);
    PremultipliedBlending();
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("tex1", 1);
    program->Uniform("uMode", 0);
    program->Uniform("texSize", glm::vec4(-1.0f));
    program->Uniform("texOffset", glm::vec2(-1.0f));
    program->Uniform("uOpacity", BlendFactor);
    BindTexture2D(older->GetColourTexture(), 0);
    BindTexture2D(newer->GetColourTexture(), 1);
    DrawTexturedRect(*program, GlRect{0, 0, static_cast<float>(OutputFbo->GetWidth()), static_cast<float>(OutputFbo->GetHeight())});
    BindTexture2D(0, 1);
    BindTexture2D(0, 0);
    if (ShowOverlay) DrawStatusOverlay();
}

bool VideoPlayer::UploadNotchLcFrame(const HpAVPacket& packet)
{
    const uint8_t* payload = packet.buffers.empty() || packet.sizes.empty() ? nullptr : packet.buffers[0];
    const size_t size = payload ? static_cast<size_t>(packet.sizes[0]) : 0;
    NotchLcLayout layout;
    const NotchLcPayloadResult parsed = ParseNotchLcPayload(payload, size, layout);
    if (parsed != NotchLcPayload_Ok)
    {
        NoteBadNotchLcFrame(NotchLcPayloadResultText(parsed));
        return false;
    }
    if (!NotchLcDecompressor)
    {
        // Made on the first frame and kept, sized by it, for the open file; a set-up that failed
        // has told the operator once and is not tried again for this file.
        if (NotchLcSetUpRefused)
        {
            NoteBadNotchLcFrame("the GPU decoder could not be set up");
            return false;
        }
        // Only the set-up's own errors count: one left by other drawing is not this file's fault.
        DrainGlErrors();
        auto decompressor = std::make_shared<NotchLCDecompressorGPU_OpenGL>();
        if (glGetError() != GL_NO_ERROR || !decompressor->Ready() ||
            !decompressor->InitTextures(static_cast<int>(layout.width), static_cast<int>(layout.height)))
        {
            NotchLcSetUpRefused = true;
            NoteBadNotchLcFrame("the GPU decoder could not be set up");
            return false;
        }
        NotchLcDecompressor = std::move(decompressor);
        FrameTexture.reset();
    }
    const auto start = std::chrono::steady_clock::now();
    const bool decoded = NotchLcDecompressor->DecodeFrame(payload, size, kNotchLcOutputArrangement);
    RecordUploadTime(MsSince(start));
    if (!decoded)
    {
        NoteBadNotchLcFrame(NotchLcDecompressor->LastError().c_str());
        return false;
    }
    BadNotchLcRun = 0;
    if (!FrameTexture)
        FrameTexture = PlayerTextureView{NotchLcDecompressor->OutputTexture(), NotchLcDecompressor->Width(),
                                         NotchLcDecompressor->Height(), GL_RGBA8};
    return true;
}

void VideoPlayer::NoteBadNotchLcFrame(const char* reason)
{
    ++BadNotchLcFrames;
    // One line for the first frame of a bad run, not one per frame of a broken file.
    if (BadNotchLcRun++ == 0)
        ::LogMessage("Video or image player", LogLevel_Warning, "NotchLC frame dropped: %s.", reason);
}

void VideoPlayer::DrawNotchLCFrame()
{
    if (!FrameTexture) return;
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return;
    PremultipliedBlending();
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    BindTexture2D(FrameTexture.id, 0);
    DrawTexturedRect(*program, GlRect{0, 0, static_cast<float>(OutputFbo->GetWidth()), static_cast<float>(OutputFbo->GetHeight())},
                     GlRect{0, 1, 1, 0});
    BindTexture2D(0, 0);
}

std::pair<std::string, std::string> VideoPlayer::StatusOverlayTexts() const
{
    char first[256];
    std::snprintf(first, sizeof first, "%s\nSpeed: %.1f", OverlayHeader.c_str(), static_cast<double>(Speed));
    char second[1024];
    std::snprintf(second, sizeof second,
                  "Time: %02d:%02d:%02d:%02d\nFrame nr: %lld\nStatus: %s\nBuffer: %d\nMissed: %d\nFrame diff: %.2fms\nFrame blending: %.2f",
                  TimeHours, TimeMinutes, TimeSeconds, TimeFrames, static_cast<long long>(FrameNumber), StatusText.c_str(),
                  BufferFill(), Missed, static_cast<double>(FrameDiffMs), BlendEnabled ? static_cast<double>(BlendFactor) : 1.0);
    return {first, second};
}

void VideoPlayer::DrawStatusOverlay()
{
    if (!OutputFbo) return;
    PremultipliedBlending();
    auto [first, second] = StatusOverlayTexts();
    std::vector<std::string> blocks{std::move(first), std::move(second)};
    DrawStatsOverlay(OutputFbo->GetWidth(), OutputFbo->GetHeight(), 0.0f, 0.0f, blocks);
}
