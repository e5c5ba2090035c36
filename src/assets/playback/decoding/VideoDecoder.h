// The decoder of one opened media input: it owns the video and audio codec contexts, one
// decoder thread that reads ahead into two bounded rings (decoded AVFrames for every codec
// FFmpeg decodes; prepared HpAVPackets for HAP and NotchLC, whose textures are finished on the
// GPU), and it hands the render thread the entry whose time matches the time being drawn.
// Decoded sound goes through the player's audio filter into the decoded audio source.
//
// Times inside are 64-bit microseconds; seek requests are 32-bit float seconds; -1 marks an
// unset loop point and no pending seek.
#pragma once

#include "assets/playback/StreamDescription.h"
#include "assets/playback/VSFilter.h"
#include "assets/playback/decoding/FrameRing.h"
#include "assets/playback/decoding/HpAVPacket.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct HapTextureInfo;
class ffmpegAudio;

namespace ffmpeg
{
class VideoMuxer;

class VideoDecoder
{
public:
    static constexpr int kHistoryLength = 120;
    // Entries whose time stamps differ by less than this, or by less than half a frame, match a
    // wanted time.
    static constexpr int64_t kMatchToleranceUs = 333;
    // Streams whose frames last longer than half the ring time-out get rings of this size.
    static constexpr int kSlowStreamCapacity = 60;
    // The most slots a ring is built with, whatever size a stored setting asks for: every slot
    // may hold a decoded picture, so a size far beyond what playback uses would take the
    // machine's memory. It lies above the slow-stream rings and the timeline's own settings.
    static constexpr int kLargestCapacity = 64;
    // The fewest slots of a ring the thread fills: one entry, since a ring holds one less than
    // its slots. A ring of one slot (a still image, decoded by the player itself) holds none.
    static constexpr int kSmallestThreadCapacity = 2;
    // Largest NotchLC payload accepted from a packet header.
    static constexpr uint64_t kMaxNotchLcPayloadBytes = 256ull * 1024 * 1024;
    // Back-off of the thread while reads keep failing (device gone, unreadable file).
    static constexpr int kReadErrorBackoffFirstMs = 1;
    static constexpr int kReadErrorBackoffMaxMs = 100;

    VideoDecoder(std::shared_ptr<VideoMuxer> input, int capacity);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Prepares the codecs and the conversion filter. False without a video stream, when called
    // a second time, or when the video codec cannot be opened. A HAP stream with a codec tag
    // outside the HAP tags throws std::runtime_error.
    bool Open();
    // Starts the decoder thread; once, after a successful Open.
    void StartThread();
    // Where decoded sound goes, with the filter that makes it block-sized planar float at the
    // audio context's rate; both empty to play without sound. Call before StartThread.
    void SetAudioOutput(std::shared_ptr<ffmpegAudio> output, VSFilter* audioFilter);
    // Hold (pre-roll) mode keeps only target entries buffered (clamped to [0, capacity - 1]);
    // switching it on empties both rings.
    void SetHold(bool hold, int target);
    // Asks the thread to seek to seconds at the end of its current pass; force lets a thread
    // that waits on a full ring make that pass.
    void RequestSeek(double seconds, bool force);
    // Loop points in seconds, -1 when unset; written by the owner, read by the thread.
    void SetLoopPoints(double loopIn, double loopOut);
    // Codec threads for the next Open; 0 (the default) lets FFmpeg choose.
    void SetCodecThreads(int threads);

    // Render-side hand-over. For HAP and NotchLC the packet ring is used, otherwise the frame
    // ring. TakeFrame returns a new frame the caller frees with av_frame_free, or null;
    // skipped grows by the late entries dropped on the way.
    bool HasPendingFrame() const;
    AVFrame* TakeFrame(int64_t wantedUs, int& skipped);
    HpAVPacketPtr TakePacket(int64_t wantedUs, int& skipped);
    // Empties both rings (packet ring first) and raises the purge count.
    void Flush();

    // What a seek of the input to seconds passes to av_seek_frame (stream -1, microseconds):
    // exactly 0 seeks to any frame at 0, other times backwards to the key frame before them.
    static void SeekArguments(double seconds, int64_t& timestampUs, int& flags);
    // True for the codecs whose frames travel as HpAVPackets (HAP, NotchLC).
    static bool IsPacketCodec(int codecId);
    // Removes the outer compression of one NotchLC packet into out's first buffer, reusing it
    // when large enough. 0 on success; 3 when the header does not fit the packet, the sizes
    // lie or the format is unknown; 4 when the decompressor fails or memory runs out. out
    // keeps its buffers on failure but is not to be shown.
    static int UnwrapNotchLc(const uint8_t* data, size_t size, HpAVPacket& out);

    // Sliding windows of the last 120 decode times (ms) and fill levels, oldest first.
    void PushDecodeTime(float ms);
    void PushFillLevel(int count);
    std::vector<float> DecodeTimes() const;
    std::vector<float> FillLevels() const;

    // Read access for the player.
    int CodecId() const { return m_codecId; }
    AVCodecContext* VideoCodecContext() const { return m_videoCodec; }
    AVCodecContext* AudioCodecContext() const { return m_audioCodec; }
    double FrameRate() const { return m_frameRate; }
    int64_t FrameDurationUs() const { return m_frameDurationUs; }
    StreamRational GuessedFrameRate() const { return m_guessedFrameRate; }
    StreamRational VideoTimeBase() const { return m_videoTimeBase; }
    StreamRational AudioTimeBase() const { return m_audioTimeBase; }
    const HapTextureInfo* HapInfo() const { return m_hapInfo.get(); }
    int PurgeCount() const { return m_purgeCount.load(); }
    int Capacity() const { return m_frameRing.Capacity(); }
    int RingTimeoutMs() const { return m_frameRing.TimeoutMs(); }
    // Entries in the ring of this codec, and the time of the oldest (-1 when empty).
    int PendingCount() const;
    int64_t OldestTimeUs();
    const FrameRing<HpAVPacketPtr>& PacketRing() const { return m_packetRing; }
    const FrameRing<AVFrame*>& FrameRingOfFrames() const { return m_frameRing; }
    int64_t LastWantedUs() const { return m_lastWantedUs; }
    int64_t LastShownUs() const { return m_lastShownUs; }
    bool Hold() const { return m_hold.load(); }
    int HoldTarget() const { return m_holdTarget.load(); }
    double LoopIn() const { return m_loopIn.load(); }
    double LoopOut() const { return m_loopOut.load(); }
    float PendingSeek() const { return m_seekRequest.load(); }
    bool Running() const { return m_thread.joinable(); }
    bool VideoFilterReady() const { return m_videoFilter.configured; }
    // The picture has ended and the sound decoded so far reaches more than
    // kSoundReadAheadUs past the time the render side last wanted: the thread reads nothing
    // more until that time moves on or a seek comes.
    bool WaitsForSound() const;
    // Where the picture stream ends (microseconds), -1 when the file does not say.
    int64_t PictureEndUs() const { return m_pictureEndUs; }
    static constexpr int64_t kSoundReadAheadUs = 10000000;
    static constexpr int64_t kPictureEndMarginUs = 2000000;
    // The conversion filter once configured (the still-image read pushes frames through it on
    // the main thread, before any thread runs); null otherwise.
    VSFilter* VideoFilter() { return m_videoFilter.configured ? &m_videoFilter : nullptr; }
    const std::shared_ptr<VideoMuxer>& Input() const { return m_input; }
    // Video packets whose frame was dropped as bad (HAP sections, NotchLC headers).
    int BadFrameCount() const { return m_badFrames.load(); }
    // Consecutive failed reads the thread is backing off from (0 while reads succeed).
    int ReadErrorStreak() const { return m_readErrorStreak.load(); }
    // The thread's current pause between failing reads, milliseconds (0 while reads succeed).
    int ReadBackoffMs() const { return m_readBackoffMs.load(); }

private:
    enum class Hand
    {
        Frames,
        Packets
    };

    AVCodecContext* OpenCodec(const AVStream* stream) const;
    bool CanReadMore() const;
    // Records the time the render side wants; wakes a thread that waited for it to move on.
    void NoteWantedTime(int64_t wantedUs);
    // Decoder thread: the latest picture time read, and whether the picture has ended (its last
    // frame read and the sound gone on well past its end), when the codec gives up what it holds.
    void NotePicturePacket(const AVPacket& packet);
    void NoteSoundPacket(const AVPacket& packet, bool packetCodec);
    void DecodeLoop();
    // A HAP or NotchLC packet's time in microseconds (its time stamps rescaled in place).
    int64_t PacketStampUs(AVPacket* packet);
    // One pass's branches; each returns the position reached in seconds.
    double DecodeHapPacket(AVPacket* packet);
    double DecodeNotchLcPacket(AVPacket* packet);
    double DecodeVideoPacket(AVPacket* packet);
    void DecodeAudioPacket(AVPacket* packet);
    void SeekInput(double seconds);
    // The packet ring's write slot when it alone still references a packet that fits.
    HpAVPacketPtr ReusablePacket(const std::vector<uint64_t>& sizes);
    void WakeThread();
    void NoteStats(float ms, int count);
    template <typename T>
    bool HandOver(FrameRing<T>& ring, int64_t wantedUs, int& skipped, T& out,
                  int64_t (*timeOf)(const T&));

    std::shared_ptr<VideoMuxer> m_input;
    StreamRational m_videoTimeBase{1, 1};
    StreamRational m_audioTimeBase{1, 1};
    int64_t m_frameDurationUs;
    StreamRational m_guessedFrameRate{0, 1};
    std::shared_ptr<ffmpegAudio> m_audioOutput;
    VSFilter* m_audioFilter = nullptr;
    FrameRing<HpAVPacketPtr> m_packetRing;
    FrameRing<AVFrame*> m_frameRing;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<float> m_seekRequest{-1.0f};
    std::unique_ptr<HapTextureInfo> m_hapInfo;
    std::atomic<double> m_loopIn{-1.0};
    std::atomic<double> m_loopOut{-1.0};
    std::atomic<uint8_t> m_forceRead{0};
    mutable std::mutex m_statsMutex;
    std::vector<float> m_decodeTimes;
    std::vector<float> m_fillLevels;
    std::atomic<bool> m_hold{false};
    std::atomic<int> m_holdTarget{1};
    std::atomic<int> m_purgeCount{0};
    int64_t m_lastWantedUs = -1;
    // The sound read-ahead past the picture's end: the time the render side last asked for
    // (-1 before it asked), the end of the last sound block queued and the time of the last
    // picture decoded (both -1 when none since the start or the last seek).
    int64_t m_pictureEndUs = -1;
    std::atomic<int64_t> m_wantedUs{-1};
    std::atomic<int64_t> m_soundEndUs{-1};
    std::atomic<int64_t> m_lastPictureUs{-1};
    // The end of the last picture read before the end of the file wrapped the thread (-1
    // before the first wrap): the end of a pass without a loop-out point.
    std::atomic<int64_t> m_fileWrapEndUs{-1};
    std::atomic<bool> m_pictureEnded{false};
    int64_t m_lastShownUs = -1;
    // Decoder thread only: the time a frame that carries none gets (the one after the last
    // frame at the stream's rate), and after a seek the place sought.
    int64_t m_nextUntimedUs = 0;
    // Likewise for sound blocks, in samples at the audio filter's output rate.
    int64_t m_nextUntimedAudio = 0;
    double m_frameRate = 50.0;
    VSFilter m_videoFilter;
    AVCodecContext* m_videoCodec = nullptr;
    int m_codecId = 0;
    AVCodecContext* m_audioCodec = nullptr;
    int m_codecThreads = 0;
    std::atomic<int> m_badFrames{0};
    std::atomic<int> m_readErrorStreak{0};
    std::atomic<int> m_readBackoffMs{0};
    mutable std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};
}
