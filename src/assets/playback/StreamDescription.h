// What one stream's frames look like: filled from a demuxed stream and copied between the
// decoder, the player and the filter graphs that convert its frames.
#pragma once

#include <cstdint>
#include <vector>

struct AVStream;
struct AVFormatContext;

struct StreamRational
{
    int32_t num = 0;
    int32_t den = 0;
};

struct StreamDescription
{
    static constexpr int32_t kVideo = 1;
    static constexpr int32_t kAudio = 2;

    int32_t kind = 0;
    int64_t startTime = 0;  // in the stream's time base
    int64_t duration = 0;   // in the stream's time base
    StreamRational timeBase;
    StreamRational secondTimeBase;
    int32_t streamIndex = -1;
    int32_t codecId = 0;
    int32_t format = -1;  // pixel format (video) or sample format (audio)
    int64_t bitRate = 0;
    std::vector<uint8_t> extradata;
    StreamRational sampleAspectRatio;
    int32_t width = -1;
    int32_t height = -1;
    StreamRational frameRate;
    int32_t sampleRate = 0;
    int32_t channels = 0;
    uint32_t channelLayout = 0;     // channel mask, low 32 bits
    int32_t samplesPerFrame = -1;   // for an output: samples in every frame pulled out
};

// Fills a description from a stream of an opened container. Streams that are neither video nor
// audio keep every field at its default.
StreamDescription DescribeStream(const AVStream* stream, AVFormatContext* container);
