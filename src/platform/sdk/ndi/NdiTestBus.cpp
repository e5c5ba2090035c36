// The in-process NDI network used by tests: frames wait per source until a receiver takes them,
// one per capture call.
#include "platform/sdk/ndi/NdiTestBus.h"

#include <algorithm>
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
