#include "support/MediaClipKit.h"

#include "platform/ProcessLauncher.h"
#include "support/TestMedia.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vxtest
{
std::filesystem::path MakeH264Clip(const std::filesystem::path& folder, const std::string& name,
                                   const H264ClipOptions& o)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + "." + o.container);
    const double seconds = double(o.frames) / o.fps;
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     o.pattern + "=size=" + std::to_string(o.width) + "x" + std::to_string(o.height) +
                                         ":rate=" + std::to_string(o.fps)};
    if (o.audioRate > 0)
    {
        args.insert(args.end(), {"-f", "lavfi", "-i",
                                 "sine=frequency=440:sample_rate=" + std::to_string(o.audioRate)});
    }
    if (!o.filter.empty()) args.insert(args.end(), {"-vf", o.filter});
    args.insert(args.end(), {"-frames:v", std::to_string(o.frames), "-c:v", "libx264", "-preset", o.preset,
                             "-pix_fmt", o.pixelFormat});
    if (o.keyInterval > 0)
        args.insert(args.end(), {"-g", std::to_string(o.keyInterval)});
    if (o.lossless) args.insert(args.end(), {"-qp", "0"});
    if (o.audioRate > 0)
        args.insert(args.end(), {"-c:a", "aac", "-ac", std::to_string(o.audioChannels), "-t",
                                 std::to_string(seconds)});
    args.push_back(path.string());
    RunFfmpeg(args);
    return path;
}

std::vector<uint8_t> ReferenceFrame(const std::filesystem::path& clip, int frameIndex, const std::string& pixelFormat,
                                    size_t expectedBytes)
{
    const std::filesystem::path out = clip.parent_path() / (clip.stem().string() + "_ref" + std::to_string(frameIndex) +
                                                            "." + pixelFormat);
    if (!RunFfmpeg({"-i", clip.string(), "-vf", "select=eq(n\\," + std::to_string(frameIndex) + ")", "-frames:v", "1",
                    "-f", "rawvideo", "-pix_fmt", pixelFormat, out.string()}))
        return {};
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() != expectedBytes)
    {
        ADD_FAILURE() << "reference frame of " << bytes.size() << " bytes, expected " << expectedBytes;
        return {};
    }
    return bytes;
}

std::vector<uint8_t> ReferenceFrameRgb24(const std::filesystem::path& clip, int frameIndex, int width, int height)
{
    return ReferenceFrame(clip, frameIndex, "rgb24", size_t(width) * size_t(height) * 3);
}

std::vector<int64_t> ProbeFrameTimesUs(const std::filesystem::path& clip)
{
    vxplatform::ProcessResult r = vxplatform::ProcessLauncher::Run(
        {"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0",
         clip.string()},
        std::chrono::seconds(60));
    EXPECT_TRUE(r.Succeeded()) << r.err;
    std::vector<int64_t> times;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.empty())
            continue;
        times.push_back(int64_t(std::llround(std::stod(line) * 1e6)));
    }
    std::sort(times.begin(), times.end());
    return times;
}

std::filesystem::path MakeHapClip(const std::filesystem::path& folder, const std::string& name,
                                  const HapClipOptions& o)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + ".mov");
    RunFfmpeg({"-f", "lavfi", "-i",
               o.pattern + "=size=" + std::to_string(o.width) + "x" + std::to_string(o.height) + ":rate=" + std::to_string(o.fps),
               "-frames:v", std::to_string(o.frames), "-c:v", "hap", "-format", o.format, "-compressor", o.compressor,
               "-chunks", std::to_string(o.chunks), path.string()});
    return path;
}

std::filesystem::path MakeAudioTrack(const std::filesystem::path& folder, const std::string& name,
                                     const AudioTrackOptions& o)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + "." + o.container);
    const std::string rate = std::to_string(o.rate);
    const std::string seconds = std::to_string(o.seconds);
    const std::string source = o.signal == "chirp"
                                   ? "aevalsrc=0.5*sin(2*PI*(200+200*t)*t):s=" + rate + ":d=" + seconds
                                   : "sine=frequency=440:sample_rate=" + rate + ":duration=" + seconds;
    std::vector<std::string> args = {"-f", "lavfi", "-i", source};
    const bool picture = o.container == "mkv" || o.container == "mov";
    if (picture)
        args.insert(args.end(), {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=" + std::to_string(o.fps) + ":duration=" + seconds,
                                 "-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
    const std::string codec = !o.codec.empty() ? o.codec : o.container == "m4a" ? "aac" : "pcm_s16le";
    args.insert(args.end(), {"-c:a", codec, "-ac", std::to_string(o.channels), "-t", seconds, path.string()});
    RunFfmpeg(args);
    return path;
}

std::filesystem::path MakeTimeRampClip(const std::filesystem::path& folder, const std::string& name, double seconds,
                                       int audioRate, int fps)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + ".mkv");
    const std::string d = std::to_string(seconds);
    RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=" + std::to_string(fps) + ":duration=" + d, "-f", "lavfi",
               "-i", "aevalsrc=t/10:s=" + std::to_string(audioRate) + ":d=" + d, "-c:v", "libx264", "-preset", "veryfast",
               "-pix_fmt", "yuv420p", "-g", "10", "-c:a", "pcm_s16le", "-ac", "1", path.string()});
    return path;
}

std::filesystem::path MakeSizeChangeClip(const std::filesystem::path& folder, const std::string& name)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + ".ts");
    std::string joined;
    for (int half = 0; half < 2; ++half)
    {
        const std::filesystem::path part = folder / (name + "-part" + std::to_string(half) + ".ts");
        const std::string size = half == 0 ? "160x120" : "320x240";
        // No B-frames and no mux delay: the halves' time stamps join without a gap or overlap.
        RunFfmpeg({"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25:duration=1", "-c:v", "libx264", "-preset",
                   "veryfast", "-pix_fmt", "yuv420p", "-g", "10", "-bf", "0", "-muxdelay", "0", "-muxpreload", "0",
                   "-output_ts_offset", std::to_string(half), "-f", "mpegts", part.string()});
        std::ifstream in(part, std::ios::binary);
        joined.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::ofstream(path, std::ios::binary) << joined;
    return path;
}

std::filesystem::path MakeNeverDecodingClip(const std::filesystem::path& folder, const std::string& name,
                                            const std::filesystem::path& source)
{
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / (name + ".mkv");
    RunFfmpeg({"-i", source.string(), "-an", "-c:v", "copy", "-bsf:v", "noise=amount=1", path.string()});
    return path;
}
}
