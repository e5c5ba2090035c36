// Building, feeding and draining the audio and video filter graphs.
#include "assets/playback/VSFilter.h"

#include <cmath>
#include <cstdio>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libavutil/samplefmt.h>
}

namespace
{
// Runs snprintf twice: once to measure, once to write. The size + 1 leaves room for the closing
// null, which the string already stores past its last character. A failed measurement gives an
// empty text.
std::string Format(const char* pattern, auto... args)
{
    const int n = std::snprintf(nullptr, 0, pattern, args...);
    std::string text(static_cast<size_t>(n > 0 ? n : 0), '\0');
    std::snprintf(text.data(), text.size() + 1, pattern, args...);
    return text;
}

// The two ends of the text being parsed: "in" feeds the chain, "out" takes its result.
int32_t ParseAndConfigure(AVFilterGraph* graph, AVFilterContext* source, AVFilterContext* sink,
                          const std::string& chain, AVFilterInOut* outputs, AVFilterInOut* inputs)
{
    // Names are duplicated because avfilter_inout_free releases them together with the entry.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = source;
    outputs->pad_idx = 0;
    outputs->next = nullptr;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    inputs->pad_idx = 0;
    inputs->next = nullptr;
    // The parser may consume or replace both lists, so whatever it leaves is freed here. The
    // caller's pointers are dead after this call and must not be freed again.
    int32_t result = avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr);
    if (result >= 0)
        result = avfilter_graph_config(graph, nullptr);
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    return result;
}
}

VSFilter::VSFilter(int32_t tagValue) : tag(tagValue) {}

VSFilter::~VSFilter()
{
    FreeGraph();
}

void VSFilter::FreeGraph()
{
    // The source and sink belong to the graph and go with it.
    avfilter_graph_free(&graph);
    // Push and Pull test these pointers, so they must not outlast the graph they point into.
    source = nullptr;
    sink = nullptr;
    configured = false;
}

// Builds source, conversion chain and sink for audio, replacing an earlier graph. `configured` is
// set as the last step, so after any failure Push and Pull refuse frames until an Init succeeds.
// Failures come back as negative values.
int32_t VSFilter::InitAudio(const StreamDescription& in, const StreamDescription& out)
{
    FreeGraph();
    input = in;
    output = out;

    AVChannelLayout defaultLayout{};
    uint64_t layout = in.channelLayout;
    // Without a mask the default layout for the channel count is used: 2 channels become stereo,
    // mask 0x3. If that yields no mask either, the check below gives up.
    if (layout == 0)
    {
        av_channel_layout_default(&defaultLayout, in.channels);
        if (defaultLayout.order == AV_CHANNEL_ORDER_NATIVE)
            layout = defaultLayout.u.mask;
        av_channel_layout_uninit(&defaultLayout);
    }
    const char* outFormatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(out.format));
    const char* inFormatName = av_get_sample_fmt_name(static_cast<AVSampleFormat>(in.format));
    // An unknown sample format would print as "(null)" into the filter text.
    if (outFormatName == nullptr || inFormatName == nullptr || layout == 0)
        return AVERROR(EINVAL);

    // Resampling comes first, so the last filter counts its samples at the output rate. The text
    // looks like "aresample=48000,aformat=fltp:channel_layouts=0x3,asetnsamples=1024". The channel
    // layout is the input's; the one in `out` is not used.
    const std::string chain = Format("aresample=%d,aformat=%s:channel_layouts=0x%x,asetnsamples=%d", out.sampleRate,
                                     outFormatName, static_cast<unsigned>(layout), out.samplesPerFrame);
    // Each list holds one allowed value and the -1 that ends it, so the sink accepts nothing but
    // the requested format, layout and rate.
    const int sampleFormats[] = {out.format, -1};
    const int64_t channelLayouts[] = {static_cast<int64_t>(layout), -1};
    const int sampleRates[] = {out.sampleRate, -1};

    const AVFilter* bufferSource = avfilter_get_by_name("abuffer");
    const AVFilter* bufferSink = avfilter_get_by_name("abuffersink");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    graph = avfilter_graph_alloc();
    if (bufferSource == nullptr || bufferSink == nullptr || outputs == nullptr || inputs == nullptr || graph == nullptr)
    {
        // Both calls accept a null entry, so it does not matter which allocation failed. The graph
        // stays in its member and goes with the next FreeGraph.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return -1;
    }

    // The layout is a channel mask: printed unsigned, a mask holding bit 31 stays that mask
    // instead of becoming a negative number that names no layout.
    const std::string sourceArgs = Format("time_base=%d/%d:sample_rate=%d:sample_fmt=%s:channel_layout=0x%x", in.timeBase.num,
                                          in.timeBase.den, in.sampleRate, inFormatName, static_cast<unsigned>(layout));
    int32_t result = avfilter_graph_create_filter(&source, bufferSource, "in", sourceArgs.c_str(), nullptr, graph);
    if (result >= 0)
        result = avfilter_graph_create_filter(&sink, bufferSink, "out", nullptr, nullptr, graph);
    if (result >= 0)
        result = av_opt_set_int_list(sink, "sample_fmts", sampleFormats, -1, AV_OPT_SEARCH_CHILDREN);
    if (result >= 0)
        result = av_opt_set_int_list(sink, "channel_layouts", channelLayouts, -1, AV_OPT_SEARCH_CHILDREN);
    if (result >= 0)
        result = av_opt_set_int_list(sink, "sample_rates", sampleRates, -1, AV_OPT_SEARCH_CHILDREN);
    // Up to here the two in/out entries still belong to this method; from ParseAndConfigure on
    // they do not.
    if (result < 0)
    {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return result;
    }
    result = ParseAndConfigure(graph, source, sink, chain, outputs, inputs);
    if (result < 0)
        return result;
    configured = true;
    return result;
}

// The video counterpart of InitAudio, with the same order and the same meaning of `configured`.
// The extra filters run after the conversions, so they see frames in the output's format and size.
int32_t VSFilter::InitVideo(const StreamDescription& in, const StreamDescription& out, const std::string& extra)
{
    FreeGraph();
    input = in;
    output = out;
    extraFilters = extra;

    const AVFilter* bufferSource = avfilter_get_by_name("buffer");
    const AVFilter* bufferSink = avfilter_get_by_name("buffersink");
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    graph = avfilter_graph_alloc();
    if (bufferSource == nullptr || bufferSink == nullptr || outputs == nullptr || inputs == nullptr || graph == nullptr)
    {
        // Reported as a failure: a caller that took this for success would draw unconverted
        // frames as if they had the format it asked for.
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return AVERROR(ENOMEM);
    }

    const std::string sourceArgs = Format("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", in.width,
                                          in.height, in.format, in.timeBase.num, in.timeBase.den,
                                          in.sampleAspectRatio.num, in.sampleAspectRatio.den);
    int32_t result = avfilter_graph_create_filter(&source, bufferSource, "in", sourceArgs.c_str(), nullptr, graph);
    if (result >= 0)
        result = avfilter_graph_create_filter(&sink, bufferSink, "out", nullptr, nullptr, graph);
    if (result >= 0)
    {
        // A format of -1 means "not set" and keeps the pixel format given in the source's
        // arguments. The values are copied into the source, so the structure is freed straight
        // away.
        AVBufferSrcParameters* params = av_buffersrc_parameters_alloc();
        if (params == nullptr)
            result = AVERROR(ENOMEM);
        else
        {
            params->format = -1;
            params->sample_aspect_ratio = {in.sampleAspectRatio.num, in.sampleAspectRatio.den};
            result = av_buffersrc_parameters_set(source, params);
            av_free(params);
        }
    }
    if (result < 0)
    {
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return result;
    }

    // Conversions and extra filters are joined with a comma only when both exist, since an empty
    // element would not parse.
    std::string chain = BuildVideoFilterChain(in, out);
    if (!chain.empty() && !extra.empty())
        chain += "," + extra;
    else if (chain.empty())
        chain = extra;
    // Nothing to change: a pass-through graph.
    if (chain.empty())
        chain = "null";
    result = ParseAndConfigure(graph, source, sink, chain, outputs, inputs);
    if (result < 0)
        return result;
    configured = true;
    return 0;
}

// Names only the conversions that are needed. From 1920x1080 at 50 to 1280x720 at 25 in the same
// pixel format it gives "scale=w=1280:h=720,fps=fps=25.000000"; equal descriptions give an empty
// text, which InitVideo replaces.
std::string VSFilter::BuildVideoFilterChain(const StreamDescription& in, const StreamDescription& out)
{
    std::string chain;
    auto append = [&chain](const std::string& part) {
        if (!chain.empty())
            chain += ",";
        chain += part;
    };
    if (out.format != -1 && out.format != in.format)
    {
        const char* name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(out.format));
        append(std::string("format=") + (name != nullptr ? name : ""));
    }
    // Both sides must be set; with one of them at -1 the size is left alone.
    if (out.width != -1 && out.height != -1 && (out.width != in.width || out.height != in.height))
        append("scale=w=" + std::to_string(out.width) + ":h=" + std::to_string(out.height));
    auto rate = [](const StreamRational& r) { return r.den != 0 ? static_cast<double>(r.num) / r.den : 0.0; };
    // Rates within 0.5 of each other count as equal: 30000/1001 to 30 adds no filter. From 25 to
    // 60000/1001 the rate is rounded and "fps=fps=60.000000" is added.
    const double outRate = rate(out.frameRate);
    // An output without a rate (0/0, the description's default) asks for none, as an unset
    // size asks for no scaling: "fps=0" would leave a graph that does not configure at all.
    if (out.frameRate.num > 0 && out.frameRate.den > 0 && std::fabs(outRate - rate(in.frameRate)) > 0.5)
        append(Format("fps=fps=%f", std::round(outRate)));
    return chain;
}

// Returns 0 when the frame was taken and 1 when it was refused. A null frame is ignored and does
// not reach the source, where it would mark the end of the stream.
int32_t VSFilter::Push(AVFrame* frame)
{
    if (frame == nullptr)
        return 0;
    if (source == nullptr || !configured)
        return 1;
    // Without the keep-reference flag the source takes over the references of a reference-counted
    // frame and leaves the caller's frame empty.
    return av_buffersrc_add_frame_flags(source, frame, 0) < 0 ? 1 : 0;
}

int32_t VSFilter::Pull(AVFrame* frame)
{
    if (frame == nullptr)
        return AVERROR(EINVAL);
    // Released first, because the sink overwrites the frame without freeing what it held. The
    // caller therefore loses the old picture or samples even when nothing new comes out.
    av_frame_unref(frame);
    if (sink == nullptr || !configured)
        return AVERROR(EINVAL);
    // AVERROR(EAGAIN) is the ordinary answer when the graph needs more input: push another frame
    // and pull again.
    return av_buffersink_get_frame(sink, frame);
}
