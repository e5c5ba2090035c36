#include "assets/VAudioAsset.h"

#include "assets/MediaProbe.h"
#include "assets/ProbeJson.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/TextConversion.h"
#include "graph/pins/TexturePins.h"
#include "assets/playback/decoding/AudioFileDecode.h"
#include "platform/OutsideJson.h"
#include "platform_audio/AudioContext.h"

#include <rapidjson/document.h>

#include <chrono>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


VAudioAsset::VAudioAsset(uint32_t id, const std::filesystem::path& path) : VAsset(id, path)
{
    Type = AssetKind_Audio;
}

namespace
{
// A loader reading a FIFO that nobody writes to waits in its open for good: a writer that comes
// and goes at once lets that open return, and the read then ends as an empty file.
void ReleaseFifoReader(const std::filesystem::path& path, const std::atomic<bool>& done)
{
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0 || !S_ISFIFO(info.st_mode)) return;
    while (!done.load(std::memory_order_acquire))
    {
        // Refused (no reader yet) until the loader has reached its open.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}
}

VAudioAsset::~VAudioAsset()
{
    if (loadThread && loadThread->joinable())
    {
        ReleaseFifoReader(mLoadingPath, loadDone);
        loadThread->join();
    }
    loadThread.reset();
    buffer.reset();
    mLoaded.reset();
    probeStop.store(true);
    if (probeThread && probeThread->joinable()) probeThread->join();
    probeThread.reset();
}

bool VAudioAsset::Load(int kind)
{
    if (kind == AssetState_MetadataQueued && !probeThread)
    {
        if (fileFound)
        {
            state = AssetState_Loading;
            // A stream's missing fields keep what the asset had.
            mProbed = ProbedSound{durationText, duration, codec, codecLongName, encoder, sampleRate, bitRate, channels};
            const std::filesystem::path path = currentPath;
            probeStop.store(false);
            probeThread = std::make_unique<std::thread>([this, path] {
                ProbeMediaFile(path, [this](const std::string& text) { ReadProbeResult(text); }, &probeStop);
            });
        }
        else
        {
            state = AssetState_LoadFailed;
        }
    }
    else if (kind == AssetState_PresenceQueued && !loadThread)
    {
        loadDone = false;
        state = AssetState_PresenceChecking;
        ReleaseMedia();
        // The buffer plays sample for sample on the process context, so it is decoded at that
        // context's rate whenever there is one.
        if (auto context = vxaudio::ProcessContext()) decodingSampleRate = context->SampleRate();
        mLoadingPath = currentPath;
        loadThread = std::make_unique<std::thread>(&VAudioAsset::LoadThreadBody, this, currentPath, decodingSampleRate);
    }
    return true;
}

void VAudioAsset::LoadThreadBody(std::filesystem::path path, int rate)
{
    std::string result = "Interrupted";
    // An exception leaving this thread would end the program: a sound whose samples do not fit
    // in the memory left (hours of many channels) is a load that was interrupted.
    try
    {
        if (!path.empty())
        {
            if (std::shared_ptr<AudioBuffer> decoded = DecodeAudioFile(path, rate))
            {
                mLoaded = std::move(decoded);
                result = "Success";
            }
        }
    }
    catch (const std::exception&)
    {
        mLoaded.reset();
    }
    OnLoadFinished(result, path);
}

// On the load thread: it names the file it was given, never the asset's current path, which the
// main thread rewrites whenever it refreshes the asset.
void VAudioAsset::OnLoadFinished(const std::string& text, const std::filesystem::path& loaded)
{
    if (text == "Interrupted")
        LogMessage("Asset", LogLevel_Warning, "Loading \"%s\" interrupted", PathToUtf8(loaded).c_str());
    loadDone.store(true, std::memory_order_release);
}

void VAudioAsset::ReleaseMedia()
{
    if (loadThread) return;
    buffer.reset();
    mShared.reset();
    mSharedFrom.reset();
}

std::shared_ptr<AudioSampleBuffer> VAudioAsset::SharedSamples()
{
    if (!buffer || buffer->Empty())
    {
        mShared.reset();
        mSharedFrom.reset();
        return nullptr;
    }
    if (mShared && mSharedFrom == buffer) return mShared;
    auto out = std::make_shared<AudioSampleBuffer>();
    const std::size_t frames = buffer->Frames();
    const std::size_t channels = buffer->Channels();
    out->frames = static_cast<int>(frames);
    out->channels = static_cast<int>(channels);
    out->samples.resize(frames * channels);
    for (std::size_t c = 0; c < channels; ++c)
    {
        const float* from = buffer->Channel(c);
        for (std::size_t f = 0; f < frames; ++f) out->samples[f * channels + c] = from[f];
    }
    mShared = std::move(out);
    mSharedFrom = buffer;
    return mShared;
}

void VAudioAsset::ReadProbeResult(const std::string& text)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text, "Assets", "ffprobe output") || !doc.IsObject())
    {
        probeResult.store(-1, std::memory_order_release);
        return;
    }
    std::vector<const JsonValue*> streams;
    if (!FindProbeStreams(doc, "audio", streams))
    {
        probeResult.store(-1, std::memory_order_release);
        return;
    }
    ProbedSound& p = mProbed;
    for (const JsonValue* s : streams)
    {
        std::string d;
        if (ReadProbeString(*s, "duration", d))
        {
            p.durationText = d;
            p.duration = ParseProbeDuration(d);
        }
        else
        {
            p.durationText = "Unknown";
            p.duration = 0.0f;
        }
        ReadProbeCodecNames(*s, p.codec, p.codecLongName);
        std::string number;
        if (ReadProbeString(*s, "sample_rate", number)) p.sampleRate = LeadingDigits(number);
        if (ReadProbeString(*s, "bit_rate", number)) p.bitRate = LeadingDigits(number);
        if (auto c = s->FindMember("channels"); c != s->MemberEnd() && c->value.IsInt()) p.channels = c->value.GetInt();
        if (auto tags = s->FindMember("tags"); tags != s->MemberEnd()) ReadProbeString(tags->value, "encoder", p.encoder);
    }
    probeResult.store(1, std::memory_order_release);
}

void VAudioAsset::PollLoad()
{
    if (probeResult.load(std::memory_order_acquire) != 0)
    {
        if (probeThread && probeThread->joinable()) probeThread->join();
        probeThread.reset();
        const bool read = probeResult.exchange(0) == 1;
        if (read)
        {
            durationText = std::move(mProbed.durationText);
            duration = mProbed.duration;
            codec = std::move(mProbed.codec);
            codecLongName = std::move(mProbed.codecLongName);
            encoder = std::move(mProbed.encoder);
            sampleRate = mProbed.sampleRate;
            bitRate = mProbed.bitRate;
            channels = mProbed.channels;
        }
        mProbed = ProbedSound{};
        state = read ? AssetState_Loaded : AssetState_LoadFailed;
    }
    if (loadDone.load(std::memory_order_acquire))
    {
        if (loadThread && loadThread->joinable()) loadThread->join();
        loadThread.reset();
        buffer = std::move(mLoaded);
        state = buffer ? AssetState_Present : AssetState_Missing;
        loadDone = false;
    }
}

void VAudioAsset::UpdateInfoText()
{
    titleText = Name.Text();
    if (!durationText.empty()) titleText += " (" + durationText + ")";
    std::string text;
    if (!durationText.empty()) text += FormatDurationLine(durationText);
    if (!codec.empty()) text += FormatCodecLine(codec, bitRate);
    text += "\n";
    if (!encoder.empty()) text += "Encoder: " + encoder + "\n";
    if (sampleRate > 0) text += "Sample rate: " + std::to_string(sampleRate) + "\n";
    if (channels > 0) text += "Channels: " + std::to_string(channels) + "\n";
    infoText = text;
}

void VAudioAsset::WriteDataJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.EndObject();
}
