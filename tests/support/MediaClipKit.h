// Media clips for the playback tests, made by Debian's ffmpeg at test time into a folder the
// test owns. One function per kind of clip; each fails the calling test when ffmpeg does and
// returns the path it wrote. Reference pictures come from ffmpeg too, so that what the
// program decodes and draws can be compared with what ffmpeg makes of the same file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vxtest
{
struct H264ClipOptions
{
    int width = 320;
    int height = 240;
    int fps = 25;
    int frames = 50;
    std::string pixelFormat = "yuv420p";  // yuv420p, yuvj420p, yuv422p, ...
    int keyInterval = 0;                  // 0: the encoder's default
    int audioRate = 0;                    // 0: no sound; else a 440 Hz sine track at this rate
    int audioChannels = 2;
    std::string container = "mp4";       // file extension: mp4, mov, mkv
    std::string preset = "veryfast";
    // The lavfi source of the picture; "smptebars" shows the same picture in every frame.
    std::string pattern = "testsrc2";
    // A filter chain ("-vf") the pattern goes through before it is encoded; empty: none.
    std::string filter;
    bool lossless = false;  // every decoded frame exactly the source's picture
};

// A pattern clip (testsrc2 unless the options name another) in H.264 ("name.<container>" in folder).
std::filesystem::path MakeH264Clip(const std::filesystem::path& folder, const std::string& name,
                                   const H264ClipOptions& options = {});

// The frame with the given index of any clip, as ffmpeg decodes it, converted to packed RGB
// (3 bytes a pixel, rows top first) at the clip's own size; empty when ffmpeg fails.
std::vector<uint8_t> ReferenceFrameRgb24(const std::filesystem::path& clip, int frameIndex, int width, int height);
// The same in any raw pixel format ffmpeg writes (e.g. "yuv420p": the Y, U and V planes packed
// one after the other); expectedBytes guards against a wrong size.
std::vector<uint8_t> ReferenceFrame(const std::filesystem::path& clip, int frameIndex, const std::string& pixelFormat,
                                    size_t expectedBytes);

// Presentation times of the clip's video frames in microseconds, in presentation order, as
// ffprobe reports them.
std::vector<int64_t> ProbeFrameTimesUs(const std::filesystem::path& clip);

struct HapClipOptions
{
    int width = 320;   // a multiple of 4 (ffmpeg's HAP encoder refuses others)
    int height = 240;
    int fps = 25;
    int frames = 10;
    std::string format = "hap";        // hap (DXT1), hap_alpha (DXT5), hap_q (scaled YCoCg DXT5)
    std::string compressor = "snappy"; // snappy or none
    int chunks = 4;
    std::string pattern = "testsrc2";  // the lavfi source, as for H.264
};

// A pattern clip (testsrc2 unless the options name another) in HAP ("name.mov" in folder).
std::filesystem::path MakeHapClip(const std::filesystem::path& folder, const std::string& name,
                                  const HapClipOptions& options = {});

struct AudioTrackOptions
{
    int rate = 48000;
    int channels = 2;
    double seconds = 2;
    // "sine": 440 Hz; "chirp": a tone rising from 200 Hz by 400 Hz a second, so that no two
    // blocks of it are alike and a block's place in the track can be found again.
    std::string signal = "sine";
    // wav (PCM) or m4a (AAC): sound only; mkv or mov: PCM with a testsrc2 H.264 picture.
    std::string container = "wav";
    int fps = 25;                   // of the picture, when the container has one
    std::string codec;              // an ffmpeg encoder in place of the container's own
};

// A sound track ("name.<container>" in folder); in mkv and mov a 320 x 240 testsrc2 H.264
// picture of the same length goes with it.
std::filesystem::path MakeAudioTrack(const std::filesystem::path& folder, const std::string& name,
                                     const AudioTrackOptions& options = {});

// A 160 x 120 testsrc2 H.264 clip (a key frame every 10 frames) with a mono PCM track whose
// every sample is its own time in seconds divided by 10 ("name.mkv"): the value of a played
// sample tells which moment of the track it is, at any sample rate.
std::filesystem::path MakeTimeRampClip(const std::filesystem::path& folder, const std::string& name, double seconds = 3,
                                       int audioRate = 48000, int fps = 25);

// An MPEG-TS clip of 25 fps testsrc2 H.264 whose picture is 160 x 120 for its first second and
// 320 x 240 for its second ("name.ts"), time stamps running on from 0.
std::filesystem::path MakeSizeChangeClip(const std::filesystem::path& folder, const std::string& name);

// A copy of a clip whose every video packet is noise ("name.mkv"): it opens with its streams
// but no picture of it ever decodes.
std::filesystem::path MakeNeverDecodingClip(const std::filesystem::path& folder, const std::string& name,
                                            const std::filesystem::path& source);
}
