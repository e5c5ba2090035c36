// The video player: one media file (a video with optional sound, an image sequence or a still
// image) turned into a GL texture that follows a requested play time. It owns the file input,
// the decoder with its thread and rings, the GPU upload objects and the sound chain of the
// file's audio track; its owner decides the play-time policy and reads the public state.
// Main (GL) thread only; the decoder's own thread works beside it.
#pragma once

#include "core/util/GlFbo.h"
#include "platform/Signal.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ffmpeg
{
class VideoMuxer;
class VideoDecoder;
}
namespace vxaudio
{
class Node;
class GainNode;
}
class HAPOpenGLRenderer;
class NotchLCDecompressorGPU_OpenGL;
class ffmpegAudio;
class VSFilter;
struct AVFrame;
struct HpAVPacket;
namespace yuv
{
class Render;
}

enum PlayerContentKind : int
{
    PlayerContent_Video = 0,
    PlayerContent_ImageSequence = 3,
    PlayerContent_StillImage = 4,
};

enum PlayerPlayState : int
{
    PlayerPlay_Idle = 0,
    PlayerPlay_Playing = 1,
    PlayerPlay_Paused = 2,
};

// A texture another object owns (the HAP renderer, the NotchLC decompressor), seen by the
// player without owning it.
struct PlayerTextureView
{
    unsigned id = 0;
    int width = 0;
    int height = 0;
    unsigned internalFormat = 0;
    explicit operator bool() const { return id != 0; }
    void reset() { *this = PlayerTextureView{}; }
};

// One of the two most recent frames kept for frame blending; time -1 marks an empty slot.
struct PlayerBlendSlot
{
    GlFboRef fbo;
    float time = -1.0f;
};

class VideoPlayer
{
public:
    // Passes of the first-frame read in OpenImage that may reach the end of the file and rewind
    // before the open gives up: a file whose video never decodes (or has none) fails instead
    // of hanging its caller.
    static constexpr int kMaxStillRewinds = 2;
    // Packets read by that first-frame search before it gives up, whatever the rewinds.
    static constexpr int kMaxStillPackets = 4096;
    // Upload durations kept for the timing graph.
    static constexpr std::size_t kUploadHistory = 120;

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // ---- opening and closing ---------------------------------------------------------------
    // 0 on success, else the input's error code or -1. A still image (by extension ".png",
    // ".tiff", ".tif", ".jpg", ".jpeg", compared exactly) goes through the image loader; any
    // other file gives its first frame through the decoder. scale multiplies the output size.
    int32_t OpenImage(const std::filesystem::path& path, int32_t scale = 1);
    // The sequence is opened on folder with rate (numerator, denominator) and the file-name
    // pattern; path (the first image) is not opened.
    int32_t OpenImageSequence(const std::filesystem::path& path, const std::filesystem::path& folder,
                              std::pair<int32_t, int32_t> rate, const std::string& pattern);
    // Sound is set up only when the file has an audio stream, speed is exactly 1 and an
    // audio output is given; audioMonitor may be empty.
    int32_t OpenVideo(const std::filesystem::path& path, int32_t ringCapacity, float speed,
                      std::shared_ptr<vxaudio::Node> audioOutput, std::shared_ptr<vxaudio::Node> audioMonitor,
                      int32_t scale = 1);
    // Stops and releases everything of the open content, the framebuffers included. Kind,
    // DurationUs, FrameNumber, StatusText and the output size keep their values.
    void Close();

    // ---- time --------------------------------------------------------------------------------
    // Moves the decoder (and the sound) to time + offset seconds. False, with neither moved,
    // for a negative or non-numeric time, a time at or beyond the duration, or no decoder.
    bool SeekTo(double time, double offset = 0.0, bool force = false);
    // Seeks and renders without sleeping until a frame arrives or timeoutMs whole
    // milliseconds have passed; false on time-out.
    bool ScrollTo(double time, int32_t timeoutMs);
    // Takes the frame for time from the decoder and draws it into OutputFbo (blending the last
    // two frames when frame blending is on). True when a new frame reached the GPU, and always
    // for a still image read through the decoder; false without a decoder (a still drawn by
    // the image loader). ready is written for HAP and still images; skipped only at speed 1.
    bool RenderFrame(double time, bool& ready, int32_t& skipped);
    bool RenderFrame(double time);
    // Whether the frame on show is within one frame of time.
    bool IsNearTime(double time) const;
    // time snapped to the decoder's frame grid, in microseconds.
    int64_t QuantisedTimeUs(double time) const;
    static int64_t QuantiseTimeUs(double time, double fps);

    // ---- information -------------------------------------------------------------------------
    float GetDurationSeconds() const;
    // "%dx%d@%dFPS, %s" (decoded size, integer frame rate, codec name); "empty" without a decoder.
    std::string GetInfoText() const;
    bool HasPendingFrame() const;
    // True (once) when the decoder flushed its rings since the last poll.
    bool PollPurge();
    // Frames waiting in the decoder's ring of this codec; 0 without a decoder.
    int32_t BufferFill() const;
    // Video memory held for this content, MiB.
    float GpuMemoryMegabytes() const;
    // The output picture's colour texture; 0 when there is none.
    unsigned OutputTexture() const { return OutputFbo ? OutputFbo->GetColourTexture() : 0; }

    // ---- play policy -------------------------------------------------------------------------
    void SetHold(bool hold, int32_t framesAhead);
    void SetFrameBlending(bool on);
    // Whether frame blending is on as the player holds it: BlendEnabled while a blend slot has
    // its framebuffer or the GPU refused one, otherwise (the slots were dropped) off.
    bool FrameBlendingState();
    void Pause();
    // Unless still image: whitens the output and blend framebuffers with alpha 0 and drops
    // FrameTexture.
    void ClearFrameBuffers();
    // onlyForMoving: only for video and image-sequence content.
    void ReleaseFrameBuffers(bool onlyForMoving);
    void RecordUploadTime(float ms);

    // ---- drawing ------------------------------------------------------------------------------
    bool DrawHapFrame();
    // Decodes the packet's NotchLC payload on the GPU into FrameTexture; false (a dropped frame,
    // one log line per run of them) for a payload the decoder refuses.
    bool UploadNotchLcFrame(const HpAVPacket& packet);
    void DrawNotchLCFrame();
    void DrawStatusOverlay();
    // The two texts of the status overlay, as drawn.
    std::pair<std::string, std::string> StatusOverlayTexts() const;
    // The weight of the newer of two frames at the times older and newer for a request at
    // time: 0..1, 0 when they are not apart.
    static float BlendFactorFor(double time, float olderTime, float newerTime);
    // Fills TimeHours..TimeFrames from FrameTimeUs at rate frames per second (rounded).
    void UpdateTimecode(int32_t rate);

    // ---- state, read and written by the owner --------------------------------------------------
    std::shared_ptr<ffmpeg::VideoMuxer> Input;
    std::shared_ptr<ffmpeg::VideoDecoder> Decoder;
    std::shared_ptr<HAPOpenGLRenderer> HapRenderer;
    std::shared_ptr<NotchLCDecompressorGPU_OpenGL> NotchLcDecompressor;
    std::shared_ptr<yuv::Render> YuvRender;
    GlFboRef OutputFbo;
    int32_t BlendIndex = 0;
    std::array<PlayerBlendSlot, 2> BlendSlots;
    // A view of the HAP texture or of the NotchLC output.
    PlayerTextureView FrameTexture;
    int32_t OutputWidth = 0;
    int32_t OutputHeight = 0;
    std::shared_ptr<vxaudio::GainNode> AudioGain;
    std::shared_ptr<ffmpegAudio> AudioSource;
    std::shared_ptr<VSFilter> AudioFilter;
    int32_t PlayState = PlayerPlay_Idle;
    int32_t Kind = PlayerContent_Video;
    bool BlendEnabled = false;
    // Blending was switched on and the GPU refused a blend framebuffer: the frames go straight
    // into the output, and the slots are not asked for again until blending is switched or
    // the framebuffers are made anew, so a refusal costs no allocation every frame.
    bool BlendSlotsRefused = false;
    bool Hold = false;
    float BlendFactor = 0.0f;
    std::vector<float> UploadTimesMs;
    float Speed = 1.0f;
    float Volume = 0.5f;
    int64_t DurationUs = 0;
    int64_t FrameTimeUs = -1;
    int64_t FrameNumber = 0;
    std::string OverlayHeader;
    std::string StatusText = "<unknown>";
    int32_t TimeHours = 0;
    int32_t TimeMinutes = 0;
    int32_t TimeSeconds = 0;
    int32_t TimeFrames = 0;
    int32_t Missed = 0;
    // NotchLC frames dropped as bad since the open, and the length of the current run of them.
    int64_t BadNotchLcFrames = 0;
    int32_t BadNotchLcRun = 0;
    // The GPU decoder could not be set up for the open file: it is not tried again (each try
    // would bring its message box back) until a file is opened anew.
    bool NotchLcSetUpRefused = false;
    // Red and blue exchanged back by the NotchLC decoder.
    static constexpr uint32_t kNotchLcOutputArrangement = 8;
    bool IsOpen = false;
    std::shared_ptr<vxaudio::Node> AudioOutput;
    std::shared_ptr<vxaudio::Node> AudioMonitor;
    float FrameDiffMs = 0.0f;
    Signal<void()> OutputChanged;
    int32_t LastPurgeCount = 0;
    bool ShowOverlay = false;

private:
    int32_t OpenStillFile(const std::filesystem::path& path, int32_t scale);
    int32_t OpenFirstFrame(const std::filesystem::path& path, int32_t scale);
    void SetUpSound();
    void NoSound();
    // (Re)creates OutputFbo at the output size, binds and clears it and sets its viewport.
    bool BeginOutput();
    bool DrawYuvFrame(AVFrame* frame);
    // The first HAP frame makes the renderer; every frame's textures are replaced in place.
    bool UploadHapFrame(const HpAVPacket& packet);
    void NoteBadNotchLcFrame(const char* reason);
    // Decoder::Open, with a throw (a HAP codec tag the renderer does not know) as a failure.
    bool OpenDecoder(int capacity);
    void EnsureOutputFramebuffers();
    void DrawBlendPass(double time);
};

// Draws a still image (or a video's first frame) through the player into a new framebuffer of
// its size; null when the file cannot be opened or drawn, or when no GL context is current.
GlFboRef DrawStillPicture(const std::filesystem::path& path);
// Whether a GL context is current on this thread (EGL or GLX).
bool HasCurrentGlContext();
