#include "platform/sdk/decklink/DeckLinkTestApi.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

namespace vxdecklink
{
namespace
{
uint32_t DetectedFlagsOf(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
    case PixelFormat_8BitARGB:
    case PixelFormat_8BitBGRA: return Detected_RGB444 | Detected_8BitDepth;
    case PixelFormat_10BitRGB: return Detected_RGB444 | Detected_10BitDepth;
    case PixelFormat_8BitYUV: return Detected_YCbCr422 | Detected_8BitDepth;
    case PixelFormat_10BitYUV: return Detected_YCbCr422 | Detected_10BitDepth;
    default: return 0;
    }
}

class TestMode final : public DisplayMode
{
public:
    explicit TestMode(const TestDisplayMode& m) : mMode(m) {}
    uint32_t Code() const override { return mMode.code; }
    bool GetName(std::string& out) const override
    {
        out = mMode.name;
        return true;
    }
    int Width() const override { return mMode.width; }
    int Height() const override { return mMode.height; }

private:
    TestDisplayMode mMode;
};

DisplayModeRef ModeOf(uint32_t code)
{
    for (const TestDisplayMode& m : TestDisplayModes())
        if (m.code == code) return std::make_shared<TestMode>(m);
    return std::make_shared<TestMode>(TestDisplayMode{code, "Unknown", 0, 0});
}

class TestFrame final : public VideoFrame
{
public:
    TestFrame(int width, int height, int rowBytes, uint32_t format, uint32_t flags,
              std::shared_ptr<const std::vector<uint8_t>> bytes)
        : mWidth(width), mHeight(height), mRowBytes(rowBytes), mFormat(format), mFlags(flags), mBytes(std::move(bytes))
    {
    }
    int Width() const override { return mWidth; }
    int Height() const override { return mHeight; }
    int RowBytes() const override { return mRowBytes; }
    uint32_t PixelFormat() const override { return mFormat; }
    uint32_t Flags() const override { return mFlags; }
    const uint8_t* Bytes() const override { return mBytes->data(); }

private:
    int mWidth, mHeight, mRowBytes;
    uint32_t mFormat, mFlags;
    std::shared_ptr<const std::vector<uint8_t>> mBytes;
};

struct SignalState
{
    bool present = true;
    TestSignal signal;
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int rowBytes = 0;
};
}  // namespace

// One card's input: its thread plays the card's signal while the streams run.
class TestInput;

struct DeckLinkTestApi::Impl
{
    struct CardState
    {
        std::string name;
        std::atomic<bool> nameHidden{false};
        Record record;
        std::mutex signalMutex;
        SignalState signal;
        std::weak_ptr<TestInput> input;
    };
    std::vector<std::unique_ptr<CardState>> cards;
    std::atomic<bool>* noCapture = nullptr;
    std::atomic<bool>* noFormatDetection = nullptr;
    std::atomic<bool>* failEnable = nullptr;
    std::atomic<bool>* failStart = nullptr;
    std::atomic<int>* frameIntervalMs = nullptr;
    // What the switches read once the library is gone and inputs still live on.
    std::atomic<bool> offSwitch{false};
    std::atomic<int> idleInterval{1000};
    std::mutex inputsMutex;
    std::vector<std::weak_ptr<TestInput>> inputs;
};

class TestInput final : public Input, public std::enable_shared_from_this<TestInput>
{
public:
    TestInput(std::shared_ptr<DeckLinkTestApi::Impl> impl, size_t card) : mImpl(std::move(impl)), mCard(card)
    {
        mThread = std::thread([this] { Run(); });
    }
    ~TestInput() override { Quit(); }

    void Quit()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQuit = true;
        }
        mWake.notify_all();
        if (mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
        else if (mThread.joinable()) mThread.detach();
    }

    bool DisplayModes(std::vector<DisplayModeRef>& out) override
    {
        out.clear();
        for (const TestDisplayMode& m : TestDisplayModes()) out.push_back(std::make_shared<TestMode>(m));
        return true;
    }
    bool SetCallback(InputCallback* callback) override
    {
        WaitForCallbackToEnd();
        std::lock_guard<std::mutex> lock(mMutex);
        mCallback = callback;
        Card().record.callbackSet = callback != nullptr;
        return true;
    }
    bool EnableVideoInput(uint32_t mode, uint32_t format, uint32_t flags) override
    {
        // A card without format detection refuses to enable it, as the driver does.
        if (mImpl->failEnable->load() || ((flags & VideoInput_EnableFormatDetection) && mImpl->noFormatDetection->load()))
            return false;
        std::lock_guard<std::mutex> lock(mMutex);
        mEnabled = true;
        mMode = mode;
        mFormat = format;
        mFlags = flags;
        mChangeReported = false;
        DeckLinkTestApi::Record& r = Card().record;
        ++r.enables;
        r.inputEnabled = true;
        r.enabledMode = mode;
        r.enabledFormat = format;
        r.enabledFlags = flags;
        return true;
    }
    bool DisableVideoInput() override
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnabled = false;
        Card().record.inputEnabled = false;
        ++Card().record.disables;
        return true;
    }
    bool StartStreams() override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            if (!mEnabled || mImpl->failStart->load()) return false;
            mStreaming = true;
            Card().record.streaming = true;
            ++Card().record.starts;
        }
        mWake.notify_all();
        return true;
    }
    bool StopStreams() override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStreaming = false;
            Card().record.streaming = false;
            ++Card().record.stops;
        }
        // No callback runs once the streams stopped (unless the callback itself stopped them).
        WaitForCallbackToEnd();
        return true;
    }
    bool FlushStreams() override
    {
        ++Card().record.flushes;
        return true;
    }

private:
    DeckLinkTestApi::Impl::CardState& Card() { return *mImpl->cards[mCard]; }

    void WaitForCallbackToEnd()
    {
        if (std::this_thread::get_id() == mThread.get_id()) return;
        std::lock_guard<std::mutex> wait(mCallbackMutex);
    }

    // One frame (or one format report) per interval while the streams run. The callback mutex
    // is always taken before the state mutex, here and in the calls a callback makes.
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mQuit)
        {
            mWake.wait_for(lock, std::chrono::milliseconds(std::max(1, mImpl->frameIntervalMs->load())),
                           [this] { return mQuit; });
            if (mQuit) break;
            lock.unlock();
            int sent = 0;  // 1 a frame without signal, 2 with it, 3 a format report
            CallbackResult reported = Callback_Ok;
            {
                std::lock_guard<std::mutex> inCallback(mCallbackMutex);
                lock.lock();
                InputCallback* callback = mCallback;
                if (!mStreaming || !callback || !mEnabled)
                {
                    lock.unlock();
                }
                else
                {
                    SignalState signal;
                    {
                        std::lock_guard<std::mutex> s(Card().signalMutex);
                        signal = Card().signal;
                    }
                    const bool matches =
                        signal.present && signal.signal.displayMode == mMode && signal.signal.pixelFormat == mFormat;
                    if (signal.present && !matches && (mFlags & VideoInput_EnableFormatDetection) && !mChangeReported)
                    {
                        mChangeReported = true;
                        uint32_t events = 0;
                        if (signal.signal.displayMode != mMode) events |= FormatEvent_DisplayModeChanged;
                        if (signal.signal.pixelFormat != mFormat) events |= FormatEvent_ColorspaceChanged;
                        const uint32_t detected = signal.signal.detectedFlags ? signal.signal.detectedFlags
                                                                              : DetectedFlagsOf(signal.signal.pixelFormat);
                        lock.unlock();
                        reported = callback->VideoInputFormatChanged(events, ModeOf(signal.signal.displayMode), detected);
                        sent = 3;
                    }
                    else
                    {
                        VideoFrameRef frame;
                        if (matches)
                            frame = std::make_shared<TestFrame>(signal.signal.width, signal.signal.height, signal.rowBytes,
                                                                signal.signal.pixelFormat, 0u, signal.bytes);
                        else
                        {
                            // No signal in the enabled mode: a black frame of the mode's size, so marked.
                            const DisplayModeRef mode = ModeOf(mMode);
                            const int w = std::max(mode->Width(), 2), h = std::max(mode->Height(), 1);
                            const int row = std::max(DefaultRowBytes(mFormat, w), w * 4);
                            if (!mBlank || mBlank->size() != size_t(row) * size_t(h))
                                mBlank = std::make_shared<const std::vector<uint8_t>>(size_t(row) * size_t(h), uint8_t(0));
                            frame = std::make_shared<TestFrame>(w, h, row, mFormat, uint32_t(FrameFlag_HasNoInputSource),
                                                                mBlank);
                        }
                        lock.unlock();
                        callback->VideoInputFrameArrived(frame);
                        sent = matches ? 2 : 1;
                    }
                }
            }
            lock.lock();
            DeckLinkTestApi::Record& r = Card().record;
            if (sent == 3)
            {
                r.lastFormatChangeResult = reported;
                ++r.formatChanges;
            }
            else if (sent)
            {
                ++r.framesSent;
                if (sent == 2) ++r.signalFramesSent;
            }
        }
    }

    std::shared_ptr<DeckLinkTestApi::Impl> mImpl;
    size_t mCard;
    std::mutex mMutex;
    std::mutex mCallbackMutex;  // held while a callback runs
    std::condition_variable mWake;
    bool mQuit = false;
    bool mStreaming = false;
    bool mEnabled = false;
    bool mChangeReported = false;
    uint32_t mMode = 0, mFormat = 0, mFlags = 0;
    InputCallback* mCallback = nullptr;
    std::shared_ptr<const std::vector<uint8_t>> mBlank;
    std::thread mThread;
};

namespace
{
class TestCard final : public Card
{
public:
    TestCard(std::shared_ptr<DeckLinkTestApi::Impl> impl, size_t card) : mImpl(std::move(impl)), mCard(card) {}
    bool GetDisplayName(std::string& out) const override
    {
        if (mImpl->cards[mCard]->nameHidden.load()) return false;
        out = mImpl->cards[mCard]->name;
        return true;
    }
    bool GetVideoIoSupport(int64_t& out) const override
    {
        out = mImpl->noCapture->load() ? 0x2 : (kVideoIoCapture | 0x2);
        return true;
    }
    bool GetSupportsInputFormatDetection(bool& out) const override
    {
        out = !mImpl->noFormatDetection->load();
        return true;
    }
    std::shared_ptr<Input> QueryInput() override
    {
        // One input object per card, shared by whoever asks while it lives.
        std::lock_guard<std::mutex> lock(mImpl->inputsMutex);
        if (auto existing = mImpl->cards[mCard]->input.lock()) return existing;
        auto input = std::make_shared<TestInput>(mImpl, mCard);
        mImpl->cards[mCard]->input = input;
        mImpl->inputs.push_back(input);
        return input;
    }

private:
    std::shared_ptr<DeckLinkTestApi::Impl> mImpl;
    size_t mCard;
};

class TestIterator final : public CardIterator
{
public:
    explicit TestIterator(std::shared_ptr<DeckLinkTestApi::Impl> impl) : mImpl(std::move(impl)) {}
    CardRef Next() override
    {
        if (mNext >= mImpl->cards.size()) return nullptr;
        return std::make_shared<TestCard>(mImpl, mNext++);
    }

private:
    std::shared_ptr<DeckLinkTestApi::Impl> mImpl;
    size_t mNext = 0;
};

uint8_t Clamp8(double v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }
}  // namespace

const std::vector<TestDisplayMode>& TestDisplayModes()
{
    static const std::vector<TestDisplayMode> modes = {
        {FourCC("ntsc"), "NTSC", 720, 486},          {FourCC("pal "), "PAL", 720, 576},
        {FourCC("hp50"), "HD720p50", 1280, 720},     {FourCC("hp60"), "HD720p60", 1280, 720},
        {FourCC("Hp25"), "HD1080p25", 1920, 1080},   {FourCC("Hp50"), "HD1080p50", 1920, 1080},
        {FourCC("Hi50"), "HD1080i50", 1920, 1080},   {FourCC("4k60"), "4K2160p60", 3840, 2160},
    };
    return modes;
}

std::vector<uint8_t> EncodeUyvy(const std::vector<uint8_t>& rgb, int width, int height, bool hd)
{
    const double kr = hd ? 0.2126 : 0.299, kb = hd ? 0.0722 : 0.114, kg = 1.0 - kr - kb;
    std::vector<uint8_t> out(size_t(DefaultRowBytes(PixelFormat_8BitYUV, width)) * size_t(height), 0);
    const int row = DefaultRowBytes(PixelFormat_8BitYUV, width);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; x += 2)
        {
            double ys[2], cb = 0, cr = 0;
            for (int k = 0; k < 2; ++k)
            {
                const int px = std::min(x + k, width - 1);
                const uint8_t* p = &rgb[(size_t(y) * size_t(width) + size_t(px)) * 3];
                const double r = p[0] / 255.0, g = p[1] / 255.0, b = p[2] / 255.0;
                const double luma = kr * r + kg * g + kb * b;
                ys[k] = luma;
                cb += (b - luma) / (2.0 * (1.0 - kb)) / 2.0;
                cr += (r - luma) / (2.0 * (1.0 - kr)) / 2.0;
            }
            uint8_t* o = &out[size_t(y) * size_t(row) + size_t(x / 2) * 4];
            o[0] = Clamp8(128.0 + 224.0 * cb);
            o[1] = Clamp8(16.0 + 219.0 * ys[0]);
            o[2] = Clamp8(128.0 + 224.0 * cr);
            o[3] = Clamp8(16.0 + 219.0 * ys[1]);
        }
    return out;
}

TestSignal DefaultTestSignal()
{
    TestSignal s;
    s.displayMode = FourCC("hp50");
    s.pixelFormat = PixelFormat_8BitYUV;
    s.width = 1280;
    s.height = 720;
    std::vector<uint8_t> rgb(size_t(s.width) * size_t(s.height) * 3);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
        {
            uint8_t* p = &rgb[(size_t(y) * size_t(s.width) + size_t(x)) * 3];
            if (y < s.height / 8) p[0] = p[1] = p[2] = 255;
            else if (x < s.width / 2) p[0] = 255, p[1] = p[2] = 0;
            else p[1] = 255, p[0] = p[2] = 0;
        }
    s.bytes = EncodeUyvy(rgb, s.width, s.height, true);
    return s;
}

DeckLinkTestApi::DeckLinkTestApi(int cards) : mImpl(std::make_shared<Impl>())
{
    mImpl->noCapture = &noCapture;
    mImpl->noFormatDetection = &noFormatDetection;
    mImpl->failEnable = &failEnable;
    mImpl->failStart = &failStart;
    mImpl->frameIntervalMs = &frameIntervalMs;
    for (int i = 0; i < std::max(cards, 0); ++i)
    {
        auto card = std::make_unique<Impl::CardState>();
        card->name = i == 0 ? std::string(kTestCardName) : std::string(kTestCardName) + " " + std::to_string(i + 1);
        mImpl->cards.push_back(std::move(card));
    }
    for (int i = 0; i < int(mImpl->cards.size()); ++i) SetSignal(DefaultTestSignal(), i);
    mPrevious = InstalledDeckLinkApi();
    SetDeckLinkApi(this);
}

DeckLinkTestApi::~DeckLinkTestApi()
{
    if (InstalledDeckLinkApi() == this) SetDeckLinkApi(mPrevious);
    std::vector<std::shared_ptr<TestInput>> live;
    {
        std::lock_guard<std::mutex> lock(mImpl->inputsMutex);
        for (auto& weak : mImpl->inputs)
            if (auto input = weak.lock()) live.push_back(input);
    }
    // The switches the threads read live in this object: the threads end before it goes.
    for (auto& input : live) input->Quit();
    mImpl->noCapture = mImpl->noFormatDetection = mImpl->failEnable = mImpl->failStart = &mImpl->offSwitch;
    mImpl->frameIntervalMs = &mImpl->idleInterval;
}

std::unique_ptr<CardIterator> DeckLinkTestApi::CreateIterator()
{
    if (failIterator) return nullptr;
    return std::make_unique<TestIterator>(mImpl);
}

void DeckLinkTestApi::SetSignal(const TestSignal& signal, int card)
{
    if (card < 0 || card >= int(mImpl->cards.size())) return;
    SignalState state;
    state.present = true;
    state.signal = signal;
    state.rowBytes = signal.rowBytes > 0 ? signal.rowBytes : DefaultRowBytes(signal.pixelFormat, signal.width);
    // Never more rows than the bytes hold: a short picture is padded with zeros.
    std::vector<uint8_t> bytes = signal.bytes;
    bytes.resize(std::max(bytes.size(), size_t(std::max(state.rowBytes, 0)) * size_t(std::max(signal.height, 0))), 0);
    state.bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    state.signal.bytes.clear();
    std::lock_guard<std::mutex> lock(mImpl->cards[size_t(card)]->signalMutex);
    mImpl->cards[size_t(card)]->signal = std::move(state);
}

void DeckLinkTestApi::HideName(int card)
{
    if (card >= 0 && card < int(mImpl->cards.size())) mImpl->cards[size_t(card)]->nameHidden = true;
}

void DeckLinkTestApi::RemoveSignal(int card)
{
    if (card < 0 || card >= int(mImpl->cards.size())) return;
    std::lock_guard<std::mutex> lock(mImpl->cards[size_t(card)]->signalMutex);
    mImpl->cards[size_t(card)]->signal.present = false;
}

DeckLinkTestApi::Record& DeckLinkTestApi::Recorded(int card)
{
    return mImpl->cards[size_t(std::clamp(card, 0, int(mImpl->cards.size()) - 1))]->record;
}
}  // namespace vxdecklink
