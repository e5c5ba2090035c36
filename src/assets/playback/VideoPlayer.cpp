// The video player's opens, seeks, hold and blending switches and its bookkeeping; the per-frame
// upload and drawing are in VideoPlayerRender.cpp.
#include "assets/playback/VideoPlayer.h"

#include "assets/playback/StreamDescription.h"
#include "assets/playback/VSFilter.h"
#include "assets/playback/decoding/FfmpegAudio.h"
#include "assets/playback/decoding/HapDecode.h"
#include "assets/playback/decoding/HapOpenGLRenderer.h"
#include "assets/playback/decoding/VideoDecoder.h"
#include "assets/playback/decoding/VideoMuxer.h"
#include "assets/playback/decoding/YuvRender.h"
#include "platform_audio/AudioContext.h"
#include "platform_audio/AudioNode.h"
#include "assets/playback/PlayerGlState.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/LogMessage.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <epoxy/glx.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

using namespace playergl;

namespace
{
// Extensions the image loader reads; compared exactly, so ".PNG" goes through the decoder.
bool IsLoaderImage(const std::filesystem::path& path)
{
    const std::string e = path.extension().string();
    return e == ".png" || e == ".tiff" || e == ".tif" || e == ".jpg" || e == ".jpeg";
}

// An image file as an RGBA8 texture whose bottom row is at v = 0, so that it shows upright when
// drawn into a y-down target; null when the file cannot be read. The conversions are guarded as
// the read is: widening a very large greyscale picture to four channels can run out of memory,
// which is a picture that does not open, not the end of the program.
GlTextureRef LoadImageTexture(const std::filesystem::path& path)
{
    cv::Mat rgba;
    try
    {
        cv::Mat image = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        if (image.empty()) return nullptr;
        if (image.depth() != CV_8U)
        {
            const double scale = image.depth() == CV_16U ? 1.0 / 257.0 : (image.depth() == CV_32F ? 255.0 : 1.0);
            cv::Mat eight;
            image.convertTo(eight, CV_8U, scale);
            image = eight;
        }
        switch (image.channels())
        {
        case 1: cv::cvtColor(image, rgba, cv::COLOR_GRAY2RGBA); break;
        case 3: cv::cvtColor(image, rgba, cv::COLOR_BGR2RGBA); break;
        case 4: cv::cvtColor(image, rgba, cv::COLOR_BGRA2RGBA); break;
        default: return nullptr;
        }
        image.release();
        cv::flip(rgba, rgba, 0);
        if (!rgba.isContinuous()) rgba = rgba.clone();
    }
    catch (const std::exception& e)
    {
        ::LogMessage("Video or image player", LogLevel_Warning, "Couldn't read image \"%s\": %s", path.string().c_str(),
                     e.what());
        return nullptr;
    }
    return GlTexture::Create2D(rgba.cols, rgba.rows, rgba.data);
}
// A side of the output: the decoded side times the open's scale, held at the largest int. A
// proxy's scale comes from its file name and may be any number; a product that wrapped came out
// as a size of nothing (or a small one), and no picture was drawn.
int32_t ScaledSide(int32_t scale, int side)
{
    return static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(scale) * side, 0, INT32_MAX));
}

// The container's duration in microseconds; 0 when it does not say.
int64_t ContainerDurationUs(const ffmpeg::VideoMuxer& input)
{
    const AVFormatContext* format = input.FormatContext();
    if (!format || format->duration == AV_NOPTS_VALUE || format->duration < 0) return 0;
    return format->duration;
}

// A file whose container gives no length (a raw H.264 or HEVC elementary stream, which gives no
// start time either, or an MPEG-4 one, which starts at 0): no time of a layer lies inside a
// length of 0, so every seek is refused and no frame would ever be shown; with its loop points
// at 0 the decoder would go back to the start after every picture it read meanwhile. A length
// guessed only from the file's size and bitrate is none either: an MPEG-1 elementary stream
// of a variable rate names the largest bitrate in its header, and a clip of seconds claims a
// few milliseconds, past which every time of its layer lies.
bool GivesNoLength(const ffmpeg::VideoMuxer& input)
{
    const AVFormatContext* format = input.FormatContext();
    if (!format) return false;
    return ContainerDurationUs(input) <= 0 || format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE;
}

// Video memory of a HAP stream's textures: every HAP format is block-compressed and counts four
// bytes a texel, at the padded size.
double HapTextureBytes(const HapTextureInfo* info)
{
    if (!info) return 0.0;
    double bytes = 0.0;
    for (int i = 0; i < info->textureCount && i < 2; ++i)
        bytes += 4.0 * static_cast<double>(info->paddedWidth) * static_cast<double>(info->paddedHeight);
    return bytes;
}
}  // namespace

bool HasCurrentGlContext()
{
    if (eglGetCurrentContext() != EGL_NO_CONTEXT) return true;
    return glXGetCurrentContext() != nullptr;
}

VideoPlayer::VideoPlayer() : YuvRender(std::make_shared<yuv::Render>()) {}

VideoPlayer::~VideoPlayer()
{
    Close();
    ReleaseFrameBuffers(false);
    YuvRender.reset();
}

// ---- opening ---------------------------------------------------------------------------------

int32_t VideoPlayer::OpenImage(const std::filesystem::path& path, int32_t scale)
{
    Kind = PlayerContent_StillImage;
    if (scale < 1) scale = 1;
    const int32_t result = IsLoaderImage(path) ? OpenStillFile(path, scale) : OpenFirstFrame(path, scale);
    if (result != 0) return result;
    IsOpen = true;
    return 0;
}

int32_t VideoPlayer::OpenStillFile(const std::filesystem::path& path, int32_t scale)
{
    GlTextureRef texture = LoadImageTexture(path);
    if (!texture) return -1;
    OutputWidth = ScaledSide(scale, texture->GetWidth());
    OutputHeight = ScaledSide(scale, texture->GetHeight());
    if (!OutputFbo || OutputFbo->GetWidth() != OutputWidth || OutputFbo->GetHeight() != OutputHeight)
    {
        EnsureFbo(OutputWidth, OutputHeight, OutputFbo, 0);
        OutputChanged();
    }
    if (!OutputFbo || OutputFbo->GetWidth() != OutputWidth || OutputFbo->GetHeight() != OutputHeight) return -1;
    GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
    if (!program) return -1;
    ScopedDrawTarget scoped;
    ClearTarget(*OutputFbo, 0, 0, 0, 0);
    SetTargetViewport(OutputWidth, OutputHeight);
    PremultipliedBlending();
    program->Bind();
    program->Uniform("tex0", 0);
    program->Uniform("uMultipliers", glm::vec4(1.0f));
    program->Uniform("uFlipX", false);
    program->Uniform("uFlipY", false);
    texture->Bind(0);
    DrawTexturedRect(*program, GlRect{0, 0, static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight())});
    glBindTexture(GL_TEXTURE_2D, 0);
    return 0;
}

int32_t VideoPlayer::OpenFirstFrame(const std::filesystem::path& path, int32_t scale)
{
    Input = std::make_shared<ffmpeg::VideoMuxer>(path, 1, 1, std::string());
    if (const int result = Input->Open(); result != 0)
    {
        Close();
        return result;
    }
    if (!OpenDecoder(1))
    {
        Close();
        return -1;
    }
    DurationUs = 0;
    AVCodecContext* codec = Decoder->VideoCodecContext();
    OutputWidth = ScaledSide(scale, codec->width);
    OutputHeight = ScaledSide(scale, codec->height);

    AVFormatContext* format = Input->FormatContext();
    const AVRational streamBase{Input->VideoTimeBaseNum(), Input->VideoTimeBaseDen()};
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One decoded picture: through the decoder's conversion filter when it has one, timed in
    // microseconds, and drawn when it has a size.
    const auto drawReceived = [&]() -> bool {
        if (VSFilter* filter = Decoder->VideoFilter())
        {
            if (filter->Push(frame) != 0) return false;
            av_frame_unref(frame);
            if (filter->Pull(frame) < 0) return false;
        }
        if (frame->pts == AV_NOPTS_VALUE) frame->pts = frame->pkt_dts;
        if (frame->pts != AV_NOPTS_VALUE) frame->pts = av_rescale_q(frame->pts, streamBase, AVRational{1, 1000000});
        if (frame->width == 0 || !BeginOutput()) return false;
        ScopedDrawTarget scoped;
        BeginTarget(*OutputFbo);
        DrawYuvFrame(frame);
        return true;
    };
    bool drawn = false;
    int rewinds = 0;
    // The read rewinds at the end of the file until a frame decodes, but only a few times and
    // for a bounded number of packets: an audio-only or broken file gives up with an error
    // instead of hanging its caller.
    for (int packets = 0; !drawn && packets < kMaxStillPackets; ++packets)
    {
        av_packet_unref(packet);
        const int read = Input->ReadPacket(packet);
        if (read == -1 || read == 69)
        {
            // Pictures the codec still holds come out when it is drained.
            if (avcodec_send_packet(codec, nullptr) >= 0)
                while (!drawn && avcodec_receive_frame(codec, frame) >= 0)
                {
                    drawn = drawReceived();
                    av_frame_unref(frame);
                }
            if (drawn || ++rewinds > kMaxStillRewinds) break;
            std::lock_guard<std::mutex> lock(Input->SeekLock());
            av_seek_frame(format, -1, 0, AVSEEK_FLAG_ANY);
            avcodec_flush_buffers(codec);
            continue;
        }
        if (read != 1) continue;
        if (avcodec_send_packet(codec, packet) < 0) continue;
        if (avcodec_receive_frame(codec, frame) < 0) continue;
        drawn = drawReceived();
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    if (!drawn)
    {
        Close();
        return -1;
    }
    return 0;
}

int32_t VideoPlayer::OpenImageSequence(const std::filesystem::path& /*path*/, const std::filesystem::path& folder,
                                       std::pair<int32_t, int32_t> rate, const std::string& pattern)
{
    Kind = PlayerContent_ImageSequence;
    Input = std::make_shared<ffmpeg::VideoMuxer>(folder, rate.first, rate.second, pattern);
    if (const int result = Input->Open(); result != 0)
    {
        Close();
        return result;
    }
    if (!OpenDecoder(20))
    {
        Close();
        return -1;
    }
    DurationUs = ContainerDurationUs(*Input);
    AVCodecContext* codec = Decoder->VideoCodecContext();
    OutputWidth = codec->width;
    OutputHeight = codec->height;
    NoSound();
    Decoder->StartThread();
    IsOpen = true;
    return 0;
}

int32_t VideoPlayer::OpenVideo(const std::filesystem::path& path, int32_t ringCapacity, float speed,
                               std::shared_ptr<vxaudio::Node> audioOutput, std::shared_ptr<vxaudio::Node> audioMonitor,
                               int32_t scale)
{
    Kind = PlayerContent_Video;
    if (scale < 1) scale = 1;
    Input = std::make_shared<ffmpeg::VideoMuxer>(path);
    if (const int result = Input->Open(); result != 0)
    {
        Close();
        return result;
    }
    if (GivesNoLength(*Input))
    {
        ::LogMessage("Video or image player", LogLevel_Warning,
                     "\"%s\" has no frame times or duration (a raw stream); put it in a container such as .mp4 to play it",
                     path.string().c_str());
        Close();
        return -1;
    }
    if (!OpenDecoder(ringCapacity))
    {
        Close();
        return -1;
    }
    AudioOutput = std::move(audioOutput);
    AudioMonitor = std::move(audioMonitor);
    Speed = speed;
    DurationUs = ContainerDurationUs(*Input);
    AVCodecContext* codec = Decoder->VideoCodecContext();
    OutputWidth = ScaledSide(scale, codec->width);
    OutputHeight = ScaledSide(scale, codec->height);
    SetUpSound();
    Decoder->StartThread();
    IsOpen = true;
    return 0;
}

bool VideoPlayer::OpenDecoder(int capacity)
{
    Decoder = std::make_shared<ffmpeg::VideoDecoder>(Input, capacity);
    try
    {
        return Decoder->Open();
    }
    catch (const std::exception&)
    {
        // A HAP stream whose codec tag no renderer handles: the content fails to open instead
        // of the throw reaching the player's owner.
        return false;
    }
}

void VideoPlayer::Close()
{
    if (AudioSource && AudioSource->IsEnabled()) AudioSource->Disable();
    PlayState = PlayerPlay_Idle;
    ReleaseFrameBuffers(false);
    if (YuvRender) YuvRender->Reset();
    HapRenderer.reset();
    NotchLcDecompressor.reset();
    BadNotchLcFrames = 0;
    BadNotchLcRun = 0;
    NotchLcSetUpRefused = false;
    Decoder.reset();
    Input.reset();
    AudioFilter.reset();
    // The gain leaves the device's chain whether it fed the monitor or the output itself.
    if (AudioGain) AudioGain->DisconnectAllOutputs();
    AudioGain.reset();
    if (AudioSource) AudioSource->Release();
    AudioSource.reset();
    Speed = 1.0f;
    AudioOutput.reset();
    AudioMonitor.reset();
    FrameTimeUs = -1;
    IsOpen = false;
}

// ---- time --------------------------------------------------------------------------------------

int64_t VideoPlayer::QuantiseTimeUs(double time, double fps)
{
    const double us = fps > 0.0 ? std::floor(time * fps + 0.0001) / fps * 1000000.0 : time * 1000000.0;
    // A time beyond the count (an endless one, or 1e30 s from a runaway speed) is held far
    // out rather than rounded: rounded, it came back as the most negative count, so a seek to
    // it passed the end check and the frame distance overflowed. No number is far out too.
    constexpr int64_t kFarUs = int64_t(1) << 62;
    if (std::isnan(us) || us >= static_cast<double>(kFarUs)) return kFarUs;
    if (us <= -static_cast<double>(kFarUs)) return -kFarUs;
    return std::llround(us);
}

int64_t VideoPlayer::QuantisedTimeUs(double time) const
{
    return QuantiseTimeUs(time, Decoder ? Decoder->FrameRate() : 0.0);
}

bool VideoPlayer::SeekTo(double time, double offset, bool force)
{
    if (Kind == PlayerContent_StillImage) return true;
    if (!Decoder) return false;
    // The request is checked before anything moves, so a refused seek leaves the sound where
    // the picture is.
    const double t = time + offset;
    if (!(t >= 0.0) || QuantisedTimeUs(t) >= DurationUs) return false;
    if (AudioSource)
    {
        AudioSource->m_speed.store(Speed);
        AudioSource->SeekTo(static_cast<float>(time));
    }
    Decoder->RequestSeek(static_cast<float>(t), force);
    return true;
}

bool VideoPlayer::ScrollTo(double time, int32_t timeoutMs)
{
    if (Kind == PlayerContent_StillImage) return true;
    SeekTo(time, 0.0, false);
    const auto start = std::chrono::steady_clock::now();
    for (;;)
    {
        const bool rendered = RenderFrame(time);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        const bool timedOut = elapsed.count() > timeoutMs;
        if (timedOut) return false;
        if (rendered) return true;
    }
}

bool VideoPlayer::IsNearTime(double time) const
{
    if (Kind == PlayerContent_StillImage || !Decoder || FrameTimeUs < 0) return true;
    return std::llabs(FrameTimeUs - QuantisedTimeUs(time)) < Decoder->FrameDurationUs() - 16;
}

// ---- information -----------------------------------------------------------------------------

float VideoPlayer::GetDurationSeconds() const
{
    if (!Decoder) return 0.0f;
    return static_cast<float>(static_cast<double>(DurationUs) / 1e6);
}

std::string VideoPlayer::GetInfoText() const
{
    if (!Decoder) return "empty";
    const AVCodecContext* codec = Decoder->VideoCodecContext();
    const int rate = codec->framerate.den != 0 ? codec->framerate.num / codec->framerate.den : 0;
    const char* name = codec->codec ? codec->codec->name : avcodec_get_name(codec->codec_id);
    char text[256];
    std::snprintf(text, sizeof text, "%dx%d@%dFPS, %s", codec->width, codec->height, rate, name ? name : "");
    return text;
}

bool VideoPlayer::HasPendingFrame() const
{
    return Decoder && Decoder->HasPendingFrame();
}

bool VideoPlayer::PollPurge()
{
    if (!Decoder) return false;
    const int32_t count = Decoder->PurgeCount();
    if (count == LastPurgeCount) return false;
    LastPurgeCount = count;
    return true;
}

int32_t VideoPlayer::BufferFill() const
{
    return Decoder ? Decoder->PendingCount() : 0;
}

float VideoPlayer::GpuMemoryMegabytes() const
{
    constexpr double kMiB = 1048576.0;
    double mib = FboMemoryMegabytes(OutputFbo.get());
    for (const PlayerBlendSlot& slot : BlendSlots) mib += FboMemoryMegabytes(slot.fbo.get());
    if (FrameTexture)
        mib += TextureMemorySize(FrameTexture.internalFormat, FrameTexture.width, FrameTexture.height, false) / kMiB;
    if (Decoder && Decoder->CodecId() == AV_CODEC_ID_HAP)
        mib += HapTextureBytes(Decoder->HapInfo()) / kMiB;
    else if (OutputFbo)
    {
        const double w = OutputFbo->GetWidth();
        const double h = OutputFbo->GetHeight();
        const int64_t wi = OutputFbo->GetWidth();
        const int64_t hi = OutputFbo->GetHeight();
        if (Decoder && Decoder->CodecId() == AV_CODEC_ID_NOTCHLC)
            mib += 2.0 * (w * h * 4.0) / kMiB + static_cast<double>(((wi + 3) / 4) * ((hi + 3) / 4) * 4) / kMiB;
        else
            mib += (w * h) / kMiB + static_cast<double>(2 * (hi * (wi / 2) / 2)) / kMiB;
    }
    return static_cast<float>(mib);
}

// ---- play policy -----------------------------------------------------------------------------

void VideoPlayer::SetHold(bool hold, int32_t framesAhead)
{
    if (hold != Hold)
    {
        Hold = hold;
        if (hold)
        {
            for (PlayerBlendSlot& slot : BlendSlots) slot.fbo.reset();
            BlendSlotsRefused = false;
        }
    }
    if (Decoder) Decoder->SetHold(hold, framesAhead);
}

bool VideoPlayer::FrameBlendingState()
{
    if (!BlendSlots[0].fbo && !BlendSlots[1].fbo && !BlendSlotsRefused) BlendEnabled = false;
    return BlendEnabled;
}

void VideoPlayer::SetFrameBlending(bool on)
{
    if (Kind == PlayerContent_StillImage) return;
    if (on == FrameBlendingState()) return;
    BlendSlotsRefused = false;
    if (on)
    {
        // At the output framebuffer's size, which a stand-in for a refused size does not share.
        const int w = OutputFbo ? OutputFbo->GetWidth() : OutputWidth;
        const int h = OutputFbo ? OutputFbo->GetHeight() : OutputHeight;
        for (PlayerBlendSlot& slot : BlendSlots)
        {
            slot.fbo.reset();
            if (w >= 1 && h >= 1 && !CreateFbo(w, h, slot.fbo, 0)) BlendSlotsRefused = true;
            slot.time = -1.0f;
        }
        if (BlendSlotsRefused)
            ::LogMessage("Video or image player", LogLevel_Warning,
                         "A frame-blending framebuffer of %d x %d was refused: frames are shown unblended.", w, h);
        BlendIndex = 0;
    }
    else
        for (PlayerBlendSlot& slot : BlendSlots) slot.fbo.reset();
    OutputChanged();
    BlendEnabled = on;
}

void VideoPlayer::Pause()
{
    if (AudioSource && AudioSource->IsEnabled()) AudioSource->Disable();
    PlayState = PlayerPlay_Paused;
}

void VideoPlayer::ClearFrameBuffers()
{
    if (Kind == PlayerContent_StillImage) return;
    if (HasCurrentGlContext())
    {
        GLint previous = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
        if (OutputFbo) ClearTarget(*OutputFbo, 1, 1, 1, 0);
        for (PlayerBlendSlot& slot : BlendSlots)
            if (slot.fbo) ClearTarget(*slot.fbo, 1, 1, 1, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    FrameTexture.reset();
}

void VideoPlayer::ReleaseFrameBuffers(bool onlyForMoving)
{
    if (onlyForMoving && Kind != PlayerContent_Video && Kind != PlayerContent_ImageSequence) return;
    OutputFbo.reset();
    for (PlayerBlendSlot& slot : BlendSlots) slot.fbo.reset();
    BlendSlotsRefused = false;
    FrameTexture.reset();
}

void VideoPlayer::RecordUploadTime(float ms)
{
    if (UploadTimesMs.size() >= kUploadHistory) UploadTimesMs.erase(UploadTimesMs.begin());
    UploadTimesMs.push_back(ms);
}

void VideoPlayer::NoSound()
{
    if (Decoder) Decoder->SetAudioOutput(nullptr, nullptr);
}

void VideoPlayer::SetUpSound()
{
    AVCodecContext* audio = Decoder->AudioCodecContext();
    std::shared_ptr<vxaudio::Context> context = vxaudio::ProcessContext();
    const int streamIndex = Input->AudioStreamIndex();
    AVFormatContext* format = Input->FormatContext();
    if (!audio || Speed != 1.0f || !AudioOutput || !context || streamIndex < 0 || !format ||
        streamIndex >= static_cast<int>(format->nb_streams))
    {
        NoSound();
        return;
    }
    const int channels = std::max(1, audio->ch_layout.nb_channels);
    AudioGain = std::make_shared<vxaudio::GainNode>(Volume);
    AudioSource = std::make_shared<ffmpegAudio>(channels, context);
    AudioSource->Connect(AudioGain);
    if (AudioMonitor)
    {
        AudioGain->Connect(AudioMonitor);
        AudioMonitor->Connect(AudioOutput);
    }
    else
        AudioGain->Connect(AudioOutput);
    if (context->Kind() != vxaudio::OutputKind::Device) context->Enable();

    // Decoded sound becomes planar float at the context's rate in frames of one block each.
    StreamDescription in = DescribeStream(format->streams[streamIndex], format);
    in.format = audio->sample_fmt;
    if (in.channels <= 0) in.channels = channels;
    if (in.sampleRate <= 0) in.sampleRate = audio->sample_rate;
    StreamDescription out = in;
    out.format = AV_SAMPLE_FMT_FLTP;
    out.sampleRate = context->SampleRate();
    out.samplesPerFrame = context->FramesPerBlock();
    AudioFilter = std::make_shared<VSFilter>();
    if (AudioFilter->InitAudio(in, out) < 0)
    {
        // A sound track the filter cannot convert plays as silence rather than as noise: the
        // video goes on without it.
        AudioFilter.reset();
        AudioGain->DisconnectAllOutputs();
        AudioGain.reset();
        AudioSource->Release();
        AudioSource.reset();
        NoSound();
        return;
    }
    Decoder->SetAudioOutput(AudioSource, AudioFilter.get());
}

bool VideoPlayer::BeginOutput()
{
    if (OutputWidth < 1 || OutputHeight < 1) return false;
    if (!OutputFbo || OutputFbo->GetWidth() != OutputWidth || OutputFbo->GetHeight() != OutputHeight)
    {
        EnsureFbo(OutputWidth, OutputHeight, OutputFbo, 0);
        OutputChanged();
    }
    return OutputFbo && OutputFbo->GetWidth() == OutputWidth && OutputFbo->GetHeight() == OutputHeight;
}

// ---- still pictures for the assets -------------------------------------------------------------

GlFboRef DrawStillPicture(const std::filesystem::path& path)
{
    if (!HasCurrentGlContext()) return nullptr;
    VideoPlayer player;
    if (player.OpenImage(path, 1) != 0 || !player.OutputFbo) return nullptr;
    GlFboRef picture = player.OutputFbo;
    player.OutputFbo.reset();
    return picture;
}
