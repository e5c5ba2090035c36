// The capture-card library of tests and of runs without a card: one card (or more) whose input
// plays a "signal" set by the test: a display mode, a pixel format and one frame of bytes with
// its row bytes, repeated on the card's own thread at a steady pace while the streams run. The
// input behaves as a card does: frames of a signal that does not match the enabled mode and
// format carry the no-input-source flag; with format detection enabled such a signal is
// reported once through the format-change callback; a signal can be changed or lost at any
// time. What the engine did to the input is recorded for the tests to read.
#pragma once

#include "platform/sdk/decklink/DeckLinkApi.h"

#include <atomic>
#include <mutex>

namespace vxdecklink
{
inline constexpr const char* kTestCardName = "DeckLink Test Card";

struct TestSignal
{
    uint32_t displayMode = 0;
    uint32_t pixelFormat = PixelFormat_8BitYUV;
    int width = 0;
    int height = 0;
    int rowBytes = 0;  // 0: the card's layout (DefaultRowBytes)
    std::vector<uint8_t> bytes;
    // What the format detection reports; 0: taken from the pixel format.
    uint32_t detectedFlags = 0;
};

// A display mode of the test cards with its size.
struct TestDisplayMode
{
    uint32_t code;
    const char* name;
    int width;
    int height;
};
const std::vector<TestDisplayMode>& TestDisplayModes();

// The default signal: HD720p50 in 8-bit YUV (BT.709), a white bar over the top eighth, red on
// the left half and green on the right half below it.
TestSignal DefaultTestSignal();
// An RGB picture (8-bit, rows top first, tightly packed) as a 4:2:2 8-bit YUV frame, limited
// range, BT.709 (hd) or BT.601; each pair's chroma is the mean of its two pixels.
std::vector<uint8_t> EncodeUyvy(const std::vector<uint8_t>& rgb, int width, int height, bool hd);

class DeckLinkTestApi final : public DeckLinkApi
{
public:
    // Installs itself as the library in use; `cards` cards named kTestCardName, then
    // "DeckLink Test Card 2" ..., each with the default signal.
    explicit DeckLinkTestApi(int cards = 1);
    // Stops every input thread and restores the library that was in use.
    ~DeckLinkTestApi() override;

    std::unique_ptr<CardIterator> CreateIterator() override;
    std::string Description() const override { return "test library"; }

    // The signal at card `card`'s input from its next frame on.
    void SetSignal(const TestSignal& signal, int card = 0);
    // No signal: frames carry the no-input-source flag.
    void RemoveSignal(int card = 0);
    // Card `card` cannot tell its name from now on: asked for it, the card fails.
    void HideName(int card);

    // Switches, read when asked.
    std::atomic<bool> failIterator{false};
    std::atomic<bool> noCapture{false};          // the cards' video IO support lacks capture
    std::atomic<bool> noFormatDetection{false};  // the cards cannot detect the format
    std::atomic<bool> failEnable{false};
    std::atomic<bool> failStart{false};  // the streams refuse to start
    std::atomic<int> frameIntervalMs{4};

    // What the engine did, per card.
    struct Record
    {
        std::atomic<int> enables{0};
        std::atomic<uint32_t> enabledMode{0};
        std::atomic<uint32_t> enabledFormat{0};
        std::atomic<uint32_t> enabledFlags{0};
        std::atomic<int> starts{0};
        std::atomic<int> stops{0};
        std::atomic<int> flushes{0};
        std::atomic<int> disables{0};
        std::atomic<int> framesSent{0};        // frames handed to the callback
        std::atomic<int> signalFramesSent{0};  // of them, with a signal
        std::atomic<int> formatChanges{0};     // format-change calls made
        std::atomic<int32_t> lastFormatChangeResult{0};
        std::atomic<bool> streaming{false};
        std::atomic<bool> callbackSet{false};
        std::atomic<bool> inputEnabled{false};
    };
    Record& Recorded(int card = 0);

    struct Impl;

private:
    std::shared_ptr<Impl> mImpl;
    DeckLinkApi* mPrevious = nullptr;
};
}  // namespace vxdecklink
