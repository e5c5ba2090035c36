#include "assets/MediaProbe.h"

#include "assets/AssetFileNames.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/Paths.h"
#include "core/util/TextConversion.h"
#include "platform/ProcessLauncher.h"

#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace
{
std::string RunTool(const std::vector<std::string>& argv, bool& started, bool* stopped = nullptr,
                    const std::atomic<bool>* stop = nullptr)
{
    vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(argv, ffprobe::CMediaProfiler::kToolTimeLimit, stop);
    started = r.started;
    if (stopped) *stopped = r.stopped;
    // Standard output and standard error share one stream for the reader.
    return r.out + r.err;
}

bool IsExecutable(const std::filesystem::path& path) { return access(path.c_str(), X_OK) == 0; }
}

namespace ffprobe
{
void CMediaProfiler::SetToolFolder(const std::filesystem::path& folder)
{
    mFfprobe = folder / "ffprobe";
    mFfmpeg = folder / "ffmpeg";
}

bool CMediaProfiler::Probe(const std::filesystem::path& media, const ProbeResultSlot& result,
                           const std::atomic<bool>* stop)
{
    if (mFfprobe.empty())
    {
        result("Error: FFprobe path not set");
        return false;
    }
    bool started = false, stopped = false;
    // "-pattern_type none": the file's name is its name; the image reader would otherwise take
    // "%d" in it as a frame number and look for other files.
    std::string out = RunTool({mFfprobe.string(), "-sexagesimal", "-v", "quiet", "-print_format", "json", "-show_streams",
                               "-show_format", "-pattern_type", "none", "-i", media.string()},
                              started, &stopped, stop);
    if (!started)
    {
        result(IsExecutable(mFfprobe) ? std::string("Error: the process could not be started\n")
                                      : std::string("Error: No such file or directory\n"));
        return false;
    }
    if (stopped)
    {
        result("Error: the probe was stopped");
        return false;
    }
    result(out);
    return true;
}

bool CMediaProfiler::MakeThumbnail(const std::filesystem::path& media, int seconds, const ThumbnailResultSlot& result)
{
    const std::filesystem::path cache = ThumbnailCacheFolder();
    if (!assetnames::PathExists(cache) && !CreateDirectoriesLogged(cache))
    {
        result(media, {});
        return false;
    }
    std::filesystem::path thumbnail = cache / media.filename();
    thumbnail.replace_extension(".jpg");
    if (assetnames::PathExists(thumbnail))
    {
        result(media, thumbnail);
        return true;
    }
    if (mFfmpeg.empty())
    {
        result(media, {});
        return false;
    }
    bool started = false;
    // "-update 1" writes the picture under its own name even when the name holds a "%d" the
    // image writer would number frames by. (Thumbnails are cut from videos only, whose readers
    // take any name as it stands; ffmpeg refuses the image reader's option for them.)
    RunTool({mFfmpeg.string(), "-y", "-vf", "scale='min(512,iw)':-1", "-ss", ThumbnailTimeStamp(seconds), "-frames:v", "1",
             "-sws_flags", "bilinear", "-update", "1", thumbnail.string(), "-i", media.string()},
            started);
    if (!started)
    {
        result(media, {});
        return false;
    }
    // Whether ffmpeg wrote the file is for the receiver to check.
    result(media, thumbnail);
    return true;
}
}

std::string ThumbnailTimeStamp(int seconds)
{
    return FormatString("%02d:%02d:%02d.000", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::filesystem::path ThumbnailCacheFolder() { return GetProgramDataPath() / "cache" / "videoThumbs"; }

std::filesystem::path MediaToolFolder()
{
    const std::filesystem::path own = GetExecutableFolder();
    if (!own.empty() && IsExecutable(own / "ffprobe")) return own;
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && IsExecutable(std::filesystem::path(folder) / "ffprobe")) return folder;
    return {};
}

bool ProbeMediaFile(const std::filesystem::path& media, const ProbeResultSlot& result, const std::atomic<bool>* stop)
{
    auto profiler = std::make_shared<ffprobe::CMediaProfiler>();
    // With the tools nowhere, the run beside the program reports the missing file.
    const std::filesystem::path folder = MediaToolFolder();
    profiler->SetToolFolder(folder.empty() ? GetExecutableFolder() : folder);
    profiler->Probe(media, result, stop);
    return true;
}
