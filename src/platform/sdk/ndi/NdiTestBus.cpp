// The in-process NDI network used by tests: frames wait per source until a receiver takes them,
// one per capture call.
#include "platform/sdk/ndi/NdiTestBus.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace vxndi
{
namespace
{
std::vector<std::string> SplitGroups(const std::string& groups)
{
    std::vector<std::string> out;
    std::stringstream in(groups);
    std::string item;
    while (std::getline(in, item, ','))
    {
        const auto first = item.find_first_not_of(' ');
        const auto last = item.find_last_not_of(' ');
        if (first != std::string::npos) out.push_back(item.substr(first, last - first + 1));
    }
    if (out.empty()) out.push_back("public");
    return out;
}
}  // namespace

class BusFinder final : public NdiFinder
{
public:
    BusFinder(NdiTestBus& bus, std::vector<std::string> groups, int emptyScans)
        : bus_(bus), groups_(std::move(groups)), emptyScans_(emptyScans)
    {
    }
    std::vector<NdiSource> CurrentSources() override
    {
        if (emptyScans_ > 0)
        {
            --emptyScans_;
            return {};
        }
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        std::vector<NdiSource> out;
        for (const auto& [name, source] : bus_.sources_)
            for (const std::string& g : groups_)
                if (g == source.group)
                {
                    out.push_back(source.descriptor);
                    break;
                }
        return out;
    }

private:
    NdiTestBus& bus_;
    std::vector<std::string> groups_;
    int emptyScans_;
};

class BusReceiver final : public NdiReceiver
{
public:
    explicit BusReceiver(NdiTestBus& bus) : bus_(bus) {}
    void Connect(const NdiSource* source) override { name_ = source ? source->name : std::string(); }
    void AddConnectionMetadata(const std::string& xml) override
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        bus_.connectionMetadata_.push_back(xml);
    }
    int ConnectionCount() override
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        const auto it = bus_.sources_.find(name_);
        return it != bus_.sources_.end() && it->second.streaming ? 1 : 0;
    }
    NdiCapture CaptureVideo(NdiVideoFrame& out) override
    {
        const NdiCapture got = Take(&NdiTestBus::Source::video, out, NdiCapture::Video);
        if (got != NdiCapture::None) return got;
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        const auto it = bus_.sources_.find(name_);
        if (it == bus_.sources_.end() || !it->second.streaming || it->second.standing.width <= 0) return NdiCapture::None;
        out = it->second.standing;
        return NdiCapture::Video;
    }
    NdiCapture CaptureAudio(NdiAudioFrame& out) override { return Take(&NdiTestBus::Source::audio, out, NdiCapture::Audio); }
    NdiCapture CaptureMetadata(std::string& out) override
    {
        return Take(&NdiTestBus::Source::metadata, out, NdiCapture::Metadata);
    }

private:
    template <typename Frame>
    NdiCapture Take(std::deque<Frame> NdiTestBus::Source::*queue, Frame& out, NdiCapture kind)
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        const auto it = bus_.sources_.find(name_);
        if (it == bus_.sources_.end() || !it->second.streaming) return NdiCapture::None;
        std::deque<Frame>& q = it->second.*queue;
        if (q.empty()) return NdiCapture::None;
        out = std::move(q.front());
        q.pop_front();
        return kind;
    }
    NdiTestBus& bus_;
    std::string name_;
};

class BusSender final : public NdiSender
{
public:
    BusSender(NdiTestBus& bus, std::string name) : bus_(bus), name_(std::move(name)) {}
    ~BusSender() override { bus_.RemoveSender(name_); }
    void AddConnectionMetadata(const std::string& xml) override
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        bus_.senders_[name_].metadata.push_back(xml);
    }
    int ConnectionCount(int) override
    {
        std::lock_guard<std::mutex> lock(bus_.mutex_);
        return bus_.senders_[name_].connections;
    }
    void SendVideoAsync(const NdiVideoFrameV2* frame) override { bus_.SendFrom(name_, frame); }

private:
    NdiTestBus& bus_;
    std::string name_;
};

namespace
{
std::string SourceNameOf(const std::string& sender) { return std::string(kNdiTestMachine) + " (" + sender + ")"; }

bool KnownFourByteCode(uint32_t code)
{
    return code == kNdiFourCC_RGBA || code == kNdiFourCC_RGBX || code == kNdiFourCC_BGRA || code == kNdiFourCC_BGRX;
}

bool ReadableFrame(const NdiVideoFrameV2& f)
{
    return f.data && f.xres > 0 && f.yres > 0 && f.lineStride >= f.xres * 4 && KnownFourByteCode(f.fourCC);
}

// The frame's pixels with packed rows, as they stand at the moment of the call.
std::vector<uint8_t> PackedPixels(const NdiVideoFrameV2& f)
{
    std::vector<uint8_t> pixels(size_t(f.xres) * size_t(f.yres) * 4);
    for (int y = 0; y < f.yres; ++y)
        std::copy(f.data + ptrdiff_t(y) * f.lineStride, f.data + ptrdiff_t(y) * f.lineStride + ptrdiff_t(f.xres) * 4,
                  pixels.begin() + ptrdiff_t(y) * f.xres * 4);
    return pixels;
}

// A file name of the sender's name: letters, digits, '-', '_' and '.', the rest '_'.
std::string FileNameOf(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.')) c = '_';
    return out.empty() ? std::string("_") : out;
}
}  // namespace

void NdiTestBus::DeliverPending(const std::string& name)
{
    const auto it = senders_.find(name);
    if (it == senders_.end() || !it->second.hasPending) return;
    SenderState& state = it->second;
    state.hasPending = false;
    const NdiVideoFrameV2& f = state.pending;
    if (!ReadableFrame(f)) return;
    SentFrame got;
    got.width = f.xres;
    got.height = f.yres;
    got.fourCC = f.fourCC;
    got.frameRateN = f.frameRateN;
    got.frameRateD = f.frameRateD;
    got.pixels = PackedPixels(f);
    ++state.delivered;
    if (got.pixels != state.handed) ++state.rewritten;
    // The bus's own source of this sender shows the picture in BGRA, as receivers read it.
    const bool bgr = got.fourCC == kNdiFourCC_BGRA || got.fourCC == kNdiFourCC_BGRX;
    const bool opaque = got.fourCC == kNdiFourCC_RGBX || got.fourCC == kNdiFourCC_BGRX;
    NdiVideoFrame picture;
    picture.width = got.width;
    picture.height = got.height;
    picture.rowBytes = got.width * 4;
    picture.bgra = got.pixels;
    for (size_t i = 0; i + 3 < picture.bgra.size(); i += 4)
    {
        if (!bgr) std::swap(picture.bgra[i], picture.bgra[i + 2]);
        if (opaque) picture.bgra[i + 3] = 255;
    }
    const auto source = sources_.find(SourceNameOf(name));
    if (source != sources_.end()) source->second.standing = std::move(picture);
    if (!deliveryFolder_.empty())
    {
        if (state.delivered == 1)
            std::printf("NDI test bus: \"%s\" delivered its first frame, %d x %d\n", name.c_str(), got.width, got.height);
        // The file holds the picture as it looks: cv::imwrite takes BGRA.
        cv::Mat pixels(got.height, got.width, CV_8UC4, got.pixels.data());
        cv::Mat written;
        if (bgr) written = pixels;
        else cv::cvtColor(pixels, written, cv::COLOR_RGBA2BGRA);
        const std::string path = deliveryFolder_ + "/" + FileNameOf(name) + ".png";
        const std::string part = path + ".part.png";
        if (cv::imwrite(part, written)) std::rename(part.c_str(), path.c_str());
    }
    state.last = std::move(got);
}

void NdiTestBus::SendFrom(const std::string& name, const NdiVideoFrameV2* frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DeliverPending(name);
    SenderState& state = senders_[name];
    if (!frame) return;
    ++state.sendCalls;
    state.pending = *frame;
    state.hasPending = true;
    // What the caller handed over; NDI reads the pixels later, so a caller that changes them
    // before its next call has the receivers read another picture.
    state.handed = ReadableFrame(*frame) ? PackedPixels(*frame) : std::vector<uint8_t>();
}

void NdiTestBus::RemoveSender(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DeliverPending(name);
    senders_.erase(name);
    sources_.erase(SourceNameOf(name));
}

std::unique_ptr<NdiSender> NdiTestBus::CreateSender(const NdiSendSettings& settings)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (settings.name.empty() || senders_.count(settings.name)) return nullptr;
    SenderState& state = senders_[settings.name];
    state.settings = settings;
    state.connections = defaultSenderConnections_;
    Source& source = sources_[SourceNameOf(settings.name)];
    source.descriptor = NdiSource{SourceNameOf(settings.name), "127.0.0.1:5961"};
    source.group = SplitGroups(settings.groups).front();
    return std::make_unique<BusSender>(*this, settings.name);
}

std::vector<std::string> NdiTestBus::SenderNames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, state] : senders_) out.push_back(name);
    return out;
}

bool NdiTestBus::HasSender(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return senders_.count(name) > 0;
}

NdiSendSettings NdiTestBus::SenderSettings(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = senders_.find(name);
    return it == senders_.end() ? NdiSendSettings{} : it->second.settings;
}

std::vector<std::string> NdiTestBus::SenderMetadata(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = senders_.find(name);
    return it == senders_.end() ? std::vector<std::string>{} : it->second.metadata;
}

int NdiTestBus::DeliveredFrames(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = senders_.find(name);
    return it == senders_.end() ? 0 : it->second.delivered;
}

NdiTestBus::SentFrame NdiTestBus::LastDelivered(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = senders_.find(name);
    return it == senders_.end() ? SentFrame{} : it->second.last;
}

int NdiTestBus::RewrittenDeliveries(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = senders_.find(name);
    return it == senders_.end() ? 0 : it->second.rewritten;
}

int NdiTestBus::SendCalls(const std::string& name) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = senders_.find(name);
    return it == senders_.end() ? 0 : it->second.sendCalls;
}

void NdiTestBus::SetSenderConnections(const std::string& name, int connections)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = senders_.find(name);
    if (it != senders_.end()) it->second.connections = connections;
}

NdiTestBus::NdiTestBus() { SetNdiLibrary(this); }

NdiTestBus::~NdiTestBus()
{
    if (&GetNdiLibrary() == this) SetNdiLibrary(nullptr);
}

void NdiTestBus::AddSource(const std::string& name, const std::string& group, const std::string& address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Source& s = sources_[name];
    s.descriptor = NdiSource{name, address};
    s.group = group.empty() ? "public" : group;
}

void NdiTestBus::RemoveSource(const std::string& name)
{
    std::lock_guard<std::mutex> lock(mutex_);
    sources_.erase(name);
}

void NdiTestBus::SetStreaming(const std::string& name, bool streaming)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sources_.find(name);
    if (it != sources_.end()) it->second.streaming = streaming;
}

void NdiTestBus::PublishVideo(const std::string& name, NdiVideoFrame frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sources_.find(name);
    if (it != sources_.end()) it->second.video.push_back(std::move(frame));
}

void NdiTestBus::PublishAudio(const std::string& name, NdiAudioFrame frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sources_.find(name);
    if (it != sources_.end()) it->second.audio.push_back(std::move(frame));
}

void NdiTestBus::PublishMetadata(const std::string& name, std::string text)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sources_.find(name);
    if (it != sources_.end()) it->second.metadata.push_back(std::move(text));
}

void NdiTestBus::SetStandingVideo(const std::string& name, NdiVideoFrame frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = sources_.find(name);
    if (it != sources_.end()) it->second.standing = std::move(frame);
}

std::vector<std::string> NdiTestBus::ConnectionMetadata() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return connectionMetadata_;
}

std::unique_ptr<NdiFinder> NdiTestBus::CreateFinder(bool, const std::string& groups, const std::string&)
{
    ++findersMade_;
    return std::make_unique<BusFinder>(*this, SplitGroups(groups), emptyFirstScans_);
}

std::unique_ptr<NdiReceiver> NdiTestBus::CreateReceiver() { return std::make_unique<BusReceiver>(*this); }
NdiVideoFrame NdiTestPatternFrame()
{
    // BGRA of the four bars, left to right: red, green, blue, white.
    static constexpr uint8_t kBars[4][4] = {{0, 0, 255, 255}, {0, 255, 0, 255}, {255, 0, 0, 255}, {255, 255, 255, 255}};
    NdiVideoFrame frame;
    frame.width = kNdiTestPatternWidth;
    frame.height = kNdiTestPatternHeight;
    frame.rowBytes = frame.width * 4;
    frame.bgra.resize(size_t(frame.rowBytes) * size_t(frame.height));
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x)
        {
            const uint8_t* bar = kBars[x * 4 / frame.width];
            std::copy(bar, bar + 4, frame.bgra.begin() + (ptrdiff_t(y) * frame.rowBytes + ptrdiff_t(x) * 4));
        }
    return frame;
}

std::string SelectNdiLibraryFromEnvironment()
{
    const char* value = std::getenv(kNdiVariable);
    const std::string choice = value ? value : "";
    if (choice == "testbus")
    {
        // Lives as long as the process: receivers may hold its connections until the very end.
        static NdiTestBus* bus = [] {
            auto* made = new NdiTestBus();
            made->AddSource(kNdiTestPatternSource);
            made->SetStandingVideo(kNdiTestPatternSource, NdiTestPatternFrame());
            if (const char* folder = std::getenv(kNdiSentFolderVariable); folder && *folder) made->SetDeliveryFolder(folder);
            return made;
        }();
        SetNdiLibrary(bus);
        return std::string("NDI: in-process test bus (\"") + kNdiTestPatternSource + "\")";
    }
    std::string line = GetNdiLibrary().Available() ? "NDI: library available" : std::string("NDI: ") + kNdiNotAvailable;
    if (!choice.empty()) line += "; " + std::string(kNdiVariable) + " value \"" + choice + "\" not known";
    return line;
}
}  // namespace vxndi
