// Reading a demuxed stream's parameters into a StreamDescription.
#include "assets/playback/StreamDescription.h"

extern "C" {
#include <libavformat/avformat.h>
}

// Copies plain values and the extradata bytes, so the description stays usable after the container
// is closed.
StreamDescription DescribeStream(const AVStream* stream, AVFormatContext* container)
{
    StreamDescription d;
    if (stream == nullptr || stream->codecpar == nullptr)
        return d;
    const AVCodecParameters* par = stream->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO)
        return d;

    d.timeBase = {stream->time_base.num, stream->time_base.den};
    d.secondTimeBase = d.timeBase;
    d.streamIndex = stream->index;
    d.codecId = static_cast<int32_t>(par->codec_id);
    d.bitRate = par->bit_rate;
    d.sampleAspectRatio = {stream->sample_aspect_ratio.num, stream->sample_aspect_ratio.den};
    d.startTime = stream->start_time;
    d.duration = stream->duration;
    if (par->extradata != nullptr && par->extradata_size > 0)
        d.extradata.assign(par->extradata, par->extradata + par->extradata_size);

    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
    {
        // Lets libavformat weigh the container's and the codec's rates. The cast is needed because
        // the call takes a non-const stream; the null says that no frame is at hand.
        const AVRational rate = av_guess_frame_rate(container, const_cast<AVStream*>(stream), nullptr);
        d.frameRate = {rate.num, rate.den};
        d.width = par->width;
        d.height = par->height;
        d.format = par->format;
        d.kind = StreamDescription::kVideo;
    }
    else
    {
        d.sampleRate = par->sample_rate;
        d.channels = par->ch_layout.nb_channels;
        // Only a native-order layout carries a mask in the union. For other orders the mask stays
        // 0, and VSFilter::InitAudio then derives a default from the channel count.
        if (par->ch_layout.order == AV_CHANNEL_ORDER_NATIVE)
            d.channelLayout = static_cast<uint32_t>(par->ch_layout.u.mask & 0xffffffffu);
        d.format = par->format;
        // Here it is the codec's own frame size, not a requested output size.
        d.samplesPerFrame = par->frame_size;
        d.kind = StreamDescription::kAudio;
    }
    return d;
}
