// The capture-card calls the Blackmagic capture engine makes: the cards in iteration order,
// each card's name and attributes (can it capture, can it detect the input format), and one
// video input per card: its display modes, enabling it in a mode and pixel format, starting,
// stopping and flushing its streams, and a callback that hands over frames and reports format
// changes on the card's own thread. The default library stands in on machines without the
// card driver: it yields no card and its iterator cannot be made. Tests and runs without a card
// install the test library (DeckLinkTestApi.h), chosen at start-up by VOREXA_DECKLINK=test.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxdecklink
{
// The 32-bit big-endian character constant of a four-character code: 'r210' etc.
constexpr uint32_t FourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) | (uint32_t(uint8_t(code[2])) << 8) |
           uint32_t(uint8_t(code[3]));
}

// Pixel formats of frames, by their codes.
enum PixelFormatCode : uint32_t
{
    PixelFormat_8BitARGB = 32,                 // A, R, G, B bytes
    PixelFormat_8BitBGRA = FourCC("BGRA"),     // B, G, R, A bytes (not unpacked by the capture engine)
    PixelFormat_10BitRGB = FourCC("r210"),     // big-endian words: 2 spare bits, R, G, B of 10 bits
    PixelFormat_8BitYUV = FourCC("2vuy"),      // U, Y0, V, Y1 per pair of pixels
    PixelFormat_10BitYUV = FourCC("v210"),     // six pixels in four little-endian words
};

// Bytes of one row of a frame as a card lays it out: 10-bit RGB rows are padded to 64 pixels,
// 10-bit YUV rows to 48 pixels (128 bytes); 0 for an unknown format or a width below 1.
int DefaultRowBytes(uint32_t pixelFormat, int width);

enum FrameFlagBits : uint32_t
{
    FrameFlag_HasNoInputSource = 0x80000000u,
};

enum FormatChangeEvents : uint32_t
{
    FormatEvent_DisplayModeChanged = 0x1,
    FormatEvent_FieldDominanceChanged = 0x2,
    FormatEvent_ColorspaceChanged = 0x4,
};

enum DetectedSignalFlags : uint32_t
{
    Detected_YCbCr422 = 0x1,
    Detected_RGB444 = 0x2,
    Detected_DualStream3D = 0x4,
    Detected_12BitDepth = 0x8,
    Detected_10BitDepth = 0x10,
    Detected_8BitDepth = 0x20,
};

enum VideoInputFlags : uint32_t
{
    VideoInput_Default = 0x0,
    VideoInput_EnableFormatDetection = 0x1,
};

// The "video IO support" attribute's capture bit.
inline constexpr int64_t kVideoIoCapture = 0x1;

// Result codes of the callback, as the card's driver reads them.
enum CallbackResult : int32_t
{
    Callback_Ok = 0,
    Callback_Fail = int32_t(0x80004005u),
    Callback_InvalidArgument = int32_t(0x80070057u),
};

// A display mode of a card's input.
class DisplayMode
{
public:
    virtual ~DisplayMode() = default;
    virtual uint32_t Code() const = 0;
    // False when the mode cannot tell its name.
    virtual bool GetName(std::string& out) const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
};
using DisplayModeRef = std::shared_ptr<const DisplayMode>;

// One captured frame; held by reference (the card reuses its buffer once every holder let go).
class VideoFrame
{
public:
    virtual ~VideoFrame() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Bytes from the start of one row to the next; at least what the format needs of a row.
    virtual int RowBytes() const = 0;
    virtual uint32_t PixelFormat() const = 0;
    virtual uint32_t Flags() const = 0;
    // RowBytes() x Height() bytes, first row the top of the picture.
    virtual const uint8_t* Bytes() const = 0;
};
using VideoFrameRef = std::shared_ptr<const VideoFrame>;

// Called on the card's capture thread.
class InputCallback
{
public:
    virtual ~InputCallback() = default;
    virtual CallbackResult VideoInputFormatChanged(uint32_t events, const DisplayModeRef& newMode, uint32_t detectedFlags) = 0;
    // frame is null for an audio-only packet.
    virtual CallbackResult VideoInputFrameArrived(const VideoFrameRef& frame) = 0;
};

class Input
{
public:
    virtual ~Input() = default;
    // The modes this input offers, in the card's order; false when it cannot list them.
    virtual bool DisplayModes(std::vector<DisplayModeRef>& out) = 0;
    // Null detaches the callback; the input never owns it.
    virtual bool SetCallback(InputCallback* callback) = 0;
    virtual bool EnableVideoInput(uint32_t displayMode, uint32_t pixelFormat, uint32_t flags) = 0;
    virtual bool DisableVideoInput() = 0;
    virtual bool StartStreams() = 0;
    virtual bool StopStreams() = 0;
    virtual bool FlushStreams() = 0;
};

class Card
{
public:
    virtual ~Card() = default;
    virtual bool GetDisplayName(std::string& out) const = 0;
    // The "video IO support" bits; false when the attribute cannot be read.
    virtual bool GetVideoIoSupport(int64_t& out) const = 0;
    // Whether the input can detect the signal's format; false when the attribute cannot be read.
    virtual bool GetSupportsInputFormatDetection(bool& out) const = 0;
    // The card's input; null when it has none.
    virtual std::shared_ptr<Input> QueryInput() = 0;
};
using CardRef = std::shared_ptr<Card>;

// The cards in iteration order, one at a time.
class CardIterator
{
public:
    virtual ~CardIterator() = default;
    // Null when no card is left.
    virtual CardRef Next() = 0;
};

class DeckLinkApi
{
public:
    virtual ~DeckLinkApi() = default;
    // Null when the driver's iterator cannot be made (always, when the driver is absent).
    virtual std::unique_ptr<CardIterator> CreateIterator() = 0;
    virtual std::string Description() const = 0;
};

// The library in use: the absent one unless another was installed.
DeckLinkApi& GetDeckLinkApi();
// Installs `api` (not owned; null restores the absent one).
void SetDeckLinkApi(DeckLinkApi* api);
// The installed library, null when the absent one is in use.
DeckLinkApi* InstalledDeckLinkApi();
inline constexpr const char* kDeckLinkNotAvailable = "DeckLink driver not available";

// The start-up switch: VOREXA_DECKLINK=test installs the test library with its test card.
// Returns the line the program logs.
inline constexpr const char* kDeckLinkVariable = "VOREXA_DECKLINK";
std::string SelectDeckLinkApiFromEnvironment();
}  // namespace vxdecklink
