// Sound files. Loading the metadata probes the file with ffprobe on a worker thread; loading the
// content decodes the whole file in process on a second worker into one in-memory buffer at
// the audio context's rate.
#pragma once

#include "assets/VAsset.h"
#include "platform_audio/AudioBuffer.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// Decoded sound: planar float samples at the decoding sample rate, the file's channel count.
using AudioBuffer = vxaudio::Buffer;
struct AudioSampleBuffer;

class VAudioAsset : public VAsset
{
public:
    VAudioAsset(uint32_t id, const std::filesystem::path& path);
    ~VAudioAsset() override;

    void UpdateInfoText() override;
    void ReleaseMedia() override;
    float GetDuration() override { return duration; }
    void PollLoad() override;
    void StopProbe() override { probeStop.store(true); }
    bool Load(int kind) override;
    void WriteDataJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue&) override {}

    void ReadProbeResult(const std::string& text);
    void OnLoadFinished(const std::string& text, const std::filesystem::path& loaded);
    bool LoadRunning() const { return static_cast<bool>(loadThread); }
    // The decoded sound in the interleaved form audio pins carry, made once per decoded buffer
    // and shared by every reader; null while nothing is decoded.
    std::shared_ptr<AudioSampleBuffer> SharedSamples();

    int decodingSampleRate = 48000;
    std::unique_ptr<std::thread> probeThread;
    // Set when the asset goes away: a probe held up by its file ends at once.
    std::atomic<bool> probeStop{false};
    std::atomic<int> probeResult{0};
    std::shared_ptr<AudioBuffer> buffer;
    std::atomic<bool> loadDone{false};
    std::unique_ptr<std::thread> loadThread;

    std::string durationText;
    float duration = 0.0f;
    std::string codec;
    std::string codecLongName;
    std::string encoder;
    int sampleRate = -1;
    int bitRate = -1;
    int channels = -1;

private:
    // What a probe reads, kept apart from the fields above until the main thread has joined
    // the probe: the interface reads those at any time.
    struct ProbedSound
    {
        std::string durationText;
        float duration = 0.0f;
        std::string codec;
        std::string codecLongName;
        std::string encoder;
        int sampleRate = -1;
        int bitRate = -1;
        int channels = -1;
    };
    void LoadThreadBody(std::filesystem::path path, int rate);
    ProbedSound mProbed;  // written by the probe thread, taken after the join
    std::shared_ptr<AudioBuffer> mLoaded;  // written by the load thread, taken after the join
    std::filesystem::path mLoadingPath;     // the file the running load reads (main thread)
    std::shared_ptr<AudioSampleBuffer> mShared;  // the interleaved form of mSharedFrom
    std::shared_ptr<AudioBuffer> mSharedFrom;
};
