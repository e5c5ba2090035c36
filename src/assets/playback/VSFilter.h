// One FFmpeg filter graph with a single source and a single sink: decoded frames are pushed in
// and converted frames pulled out. Audio graphs resample a sound track to the audio context's
// rate, sample format and block length; video graphs convert pixel format, size or frame rate.
#pragma once

#include "assets/playback/StreamDescription.h"

#include <cstdint>
#include <string>

struct AVFrame;
struct AVFilterContext;
struct AVFilterGraph;

class AbstructFrameTask
{
public:
    virtual ~AbstructFrameTask() = default;
    // 1 when the frame was refused, 0 otherwise; a null frame is not pushed and gives 0.
    virtual int32_t Push(AVFrame* frame) = 0;
    // 0 with the frame filled, or FFmpeg's negative code (try again, end of file, ...).
    virtual int32_t Pull(AVFrame* frame) = 0;
};

class VSFilter : public AbstructFrameTask
{
public:
    explicit VSFilter(int32_t tag = -1);
    ~VSFilter() override;
    VSFilter(const VSFilter&) = delete;
    VSFilter& operator=(const VSFilter&) = delete;

    // 0 or the graph configuration's result on success; a negative FFmpeg code, or -1 when the
    // graph could not be allocated.
    int32_t InitAudio(const StreamDescription& input, const StreamDescription& output);
    // 0 on success, a negative FFmpeg code on failure (out of memory included).
    int32_t InitVideo(const StreamDescription& input, const StreamDescription& output, const std::string& extraFilters);
    // The format, scale and fps filters the difference between the two descriptions needs.
    static std::string BuildVideoFilterChain(const StreamDescription& input, const StreamDescription& output);

    int32_t Push(AVFrame* frame) override;
    int32_t Pull(AVFrame* frame) override;

    int32_t tag;
    StreamDescription input;
    StreamDescription output;
    AVFilterContext* sink = nullptr;
    AVFilterContext* source = nullptr;
    AVFilterGraph* graph = nullptr;
    bool configured = false;
    std::string extraFilters;

private:
    void FreeGraph();
};
