// Asking the FFmpeg command-line tools about media files: ffprobe gives a JSON description of
// the container and streams, ffmpeg cuts one still frame of a video into a small JPEG kept in
// the cache folder <program data>/cache/videoThumbs. Each result is delivered exactly once to
// the callback the caller passes, on the calling (worker) thread.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

using ProbeResultSlot = std::function<void(const std::string& result)>;
using ThumbnailResultSlot = std::function<void(const std::filesystem::path& media, const std::filesystem::path& thumbnail)>;

namespace ffprobe
{
class CMediaProfiler
{
public:
    virtual ~CMediaProfiler() = default;

    // ffprobe and ffmpeg are looked for in this folder, under exactly these names.
    void SetToolFolder(const std::filesystem::path& folder);
    // Each tool by its own path; an empty path is a tool there is none of.
    void SetToolPaths(const std::filesystem::path& ffprobe, const std::filesystem::path& ffmpeg);

    // Emits ffprobe's whole output, or a text beginning with "Error: ". True when the tool ran
    // and its output was read. When stop is given and becomes true (the asset goes away), the
    // tool is ended at once and the result is an error.
    bool Probe(const std::filesystem::path& media, const ProbeResultSlot& result,
               const std::atomic<bool>* stop = nullptr);
    // Finds the thumbnail in the cache or makes it; emits (media, thumbnail or empty path).
    bool MakeThumbnail(const std::filesystem::path& media, int seconds, const ThumbnailResultSlot& result);

    const std::filesystem::path& FfprobePath() const { return mFfprobe; }
    const std::filesystem::path& FfmpegPath() const { return mFfmpeg; }

    // A bound on how long one tool run may take.
    static constexpr std::chrono::milliseconds kToolTimeLimit{20000};

private:
    std::filesystem::path mFfprobe;
    std::filesystem::path mFfmpeg;
};
}

// "HH:MM:SS.000" of whole seconds.
std::string ThumbnailTimeStamp(int seconds);
// <program data>/cache/videoThumbs
std::filesystem::path ThumbnailCacheFolder();
// Where the media tools are, each on its own: in the running executable's folder when it holds
// the tool, else in the first folder of the search path that does (Debian's, /usr/bin). Only
// folders named in full count: an empty or relative entry names the working folder, where
// whatever file bears the tool's name would run. Empty for a tool found nowhere.
struct MediaToolPaths
{
    std::filesystem::path ffprobe;
    std::filesystem::path ffmpeg;
};
MediaToolPaths FindMediaTools(const std::filesystem::path& ownFolder, const char* searchPath);
// With the executable's folder and this process's PATH.
MediaToolPaths FindMediaTools();
// The folder of the ffprobe FindMediaTools gives; empty when there is none.
std::filesystem::path MediaToolFolder();
// One probe with a fresh profiler; returns true whatever the probe gave. stop as for Probe.
bool ProbeMediaFile(const std::filesystem::path& media, const ProbeResultSlot& result,
                    const std::atomic<bool>* stop = nullptr);
