#include "assets/MediaProbe.h"

#include "assets/AssetFileNames.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MediaFileUrl.h"
#include "core/util/Paths.h"
#include "core/util/TextConversion.h"
#include "platform/ProcessLauncher.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// A program file, not a folder of the tool's name.
bool IsToolFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && IsExecutable(path);
}

std::filesystem::path FindTool(const std::filesystem::path& own, const char* searchPath, const char* name)
{
    if (own.is_absolute() && IsToolFile(own / name)) return own / name;
    std::stringstream folders(searchPath ? searchPath : "/usr/bin");
    std::string folder;
    while (std::getline(folders, folder, ':'))
    {
        const std::filesystem::path tool = std::filesystem::path(folder) / name;
        if (tool.is_absolute() && IsToolFile(tool)) return tool;
    }
    return {};
}
}

namespace ffprobe
{
void CMediaProfiler::SetToolFolder(const std::filesystem::path& folder)
{
    mFfprobe = folder / "ffprobe";
    mFfmpeg = folder / "ffmpeg";
}

void CMediaProfiler::SetToolPaths(const std::filesystem::path& ffprobe, const std::filesystem::path& ffmpeg)
{
    mFfprobe = ffprobe;
    mFfmpeg = ffmpeg;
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
                               "-show_format", "-pattern_type", "none", "-i", MediaFileUrl(media)},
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

// The cached picture's name: the video's own name with a key of its whole path, size and
// time of change. Named by the file name alone, two clips of one name in two folders (or
// "a.mp4" and "a.mov") shared one picture, and a clip replaced in place kept its old one.
std::filesystem::path ThumbnailFileName(const std::filesystem::path& media)
{
    std::error_code ec;
    const std::filesystem::path whole = std::filesystem::absolute(media, ec);
    std::string key = (ec ? media : whole).lexically_normal().string();
    const auto size = std::filesystem::file_size(media, ec);
    key += '|' + std::to_string(ec ? 0 : size);
    const auto changed = std::filesystem::last_write_time(media, ec);
    key += '|' + std::to_string(ec ? 0 : changed.time_since_epoch().count());
    uint64_t hash = 14695981039346656037ull;  // FNV-1a: stable from run to run, as a cache needs
    for (const unsigned char c : key)
    {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx.jpg", static_cast<unsigned long long>(hash));
    // The clip's own name may already be as long as a file name can be: its stem is cut so
    // that the picture's name fits one too (ffmpeg cannot write it otherwise), and never
    // inside a letter of more than one byte. The key tells such clips apart.
    constexpr size_t kLongestName = 255;
    std::string stem = media.stem().string();
    const size_t room = kLongestName - std::strlen(suffix);
    if (stem.size() > room)
    {
        size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
        stem.resize(cut);
    }
    return stem + suffix;
}

// Whether the file is a JPEG picture written to its end: the start-of-image marker first and
// the end-of-image marker last, which ffmpeg writes only once the whole picture is out.
bool IsWholeJpeg(const std::filesystem::path& file)
{
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (!in) return false;
    unsigned char head[2] = {}, tail[2] = {};
    const bool read = std::fread(head, 1, 2, in) == 2 && std::fseek(in, -2, SEEK_END) == 0 && std::fread(tail, 1, 2, in) == 2;
    std::fclose(in);
    return read && head[0] == 0xFF && head[1] == 0xD8 && tail[0] == 0xFF && tail[1] == 0xD9;
}

bool CMediaProfiler::MakeThumbnail(const std::filesystem::path& media, int seconds, const ThumbnailResultSlot& result)
{
    const std::filesystem::path cache = ThumbnailCacheFolder();
    if (!assetnames::PathExists(cache) && !CreateDirectoriesLogged(cache))
    {
        result(media, {});
        return false;
    }
    const std::filesystem::path thumbnail = cache / ThumbnailFileName(media);
    if (assetnames::PathExists(thumbnail))
    {
        if (IsWholeJpeg(thumbnail))
        {
            result(media, thumbnail);
            return true;
        }
        // A grab cut short (the program stopped, the disk filled) left a part of a picture:
        // it is made again, and without ffmpeg it is no thumbnail.
        std::error_code error;
        std::filesystem::remove(thumbnail, error);
    }
    if (mFfmpeg.empty())
    {
        LogMessage("Thumbnail", LogLevel_Warning,
                   "Unable to make a thumbnail of \"%s\": no ffmpeg beside the program or on the search path.",
                   PathToUtf8(media.filename()).c_str());
        result(media, {});
        return false;
    }
    // "-update 1" writes the picture under its own name even when the name holds a "%d" the
    // image writer would number frames by. (Thumbnails are cut from videos only, whose readers
    // take any name as it stands; ffmpeg refuses the image reader's option for them.)
    const vxplatform::ProcessResult run = vxplatform::ProcessLauncher::Run(
        {mFfmpeg.string(), "-y", "-vf", "scale='min(512,iw)':-1", "-ss", ThumbnailTimeStamp(seconds), "-frames:v", "1",
         "-sws_flags", "bilinear", "-update", "1", MediaFileUrl(thumbnail), "-i", MediaFileUrl(media)},
        kToolTimeLimit);
    if (!run.started)
    {
        result(media, {});
        return false;
    }
    // A grab that failed (killed, out of time, the disk full, an encoder error) may still have
    // left the start of a picture: it is no thumbnail, and left in the cache it would be taken
    // for one. The path is handed on all the same; the receiver finds nothing there.
    if (!run.Succeeded() || !IsWholeJpeg(thumbnail))
    {
        std::error_code error;
        if (std::filesystem::remove(thumbnail, error))
            LogMessage("Thumbnail", LogLevel_Warning, "ffmpeg left no whole picture of \"%s\"; its part was removed.",
                       PathToUtf8(media.filename()).c_str());
        result(media, thumbnail);
        return false;
    }
    result(media, thumbnail);
    return true;
}
}

std::string ThumbnailTimeStamp(int seconds)
{
    return FormatString("%02d:%02d:%02d.000", seconds / 3600, seconds % 3600 / 60, seconds % 60);
}

std::filesystem::path ThumbnailCacheFolder() { return GetProgramDataPath() / "cache" / "videoThumbs"; }

MediaToolPaths FindMediaTools(const std::filesystem::path& ownFolder, const char* searchPath)
{
    return {FindTool(ownFolder, searchPath, "ffprobe"), FindTool(ownFolder, searchPath, "ffmpeg")};
}

MediaToolPaths FindMediaTools() { return FindMediaTools(GetExecutableFolder(), std::getenv("PATH")); }

std::filesystem::path MediaToolFolder() { return FindMediaTools().ffprobe.parent_path(); }

bool ProbeMediaFile(const std::filesystem::path& media, const ProbeResultSlot& result, const std::atomic<bool>* stop)
{
    auto profiler = std::make_shared<ffprobe::CMediaProfiler>();
    // With ffprobe nowhere, the run beside the program reports the missing file.
    const MediaToolPaths tools = FindMediaTools();
    profiler->SetToolPaths(tools.ffprobe.empty() ? GetExecutableFolder() / "ffprobe" : tools.ffprobe, tools.ffmpeg);
    profiler->Probe(media, result, stop);
    return true;
}
