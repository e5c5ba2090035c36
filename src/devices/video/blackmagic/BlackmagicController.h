// The capture engine behind one Blackmagic receiver device: lists the local capture cards,
// selects one, starts and stops its video input in a chosen display mode (optionally with the
// card's format detection, which re-enables the input in the detected mode and format on the
// card's thread), takes the newest frame the card's thread handed over and turns it into an
// RGBA framebuffer on the main thread. Frames arrive packed (8-bit ARGB, 10-bit RGB, 8-bit or
// 10-bit YUV); the raw bytes go into an integer texture, row by row at the frame's own row
// bytes, and small GL programs unpack them. 10-bit YUV frames are first converted to 10-bit RGB
// on the CPU. Everything but the two callbacks runs on the main thread.
#pragma once

#include "core/util/GlFbo.h"
#include "platform/sdk/decklink/DeckLinkApi.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/GlTexture.h"

#include <rapidjson/fwd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class JsonWriter;

struct DeckLinkFormatEntry
{
    uint32_t code;
    std::string name;
};

// The four pixel formats the settings show, in their order; and the 110 display modes, the
// first five above a separator.
const std::array<DeckLinkFormatEntry, 4>& DeckLinkPixelFormatTable();
const std::vector<DeckLinkFormatEntry>& DeckLinkDisplayModeTable();
inline constexpr int kDeckLinkDisplayModeGroup = 5;

// The callback object on one card's input: keeps the newest frame for the main thread and
// restarts the streams when a signal returns or the format changes.
class DeckLinkInputDevice final : public vxdecklink::InputCallback
{
public:
    explicit DeckLinkInputDevice(vxdecklink::CardRef card);
    ~DeckLinkInputDevice() override;

    // The card's input and its display modes, then its name ("DeckLink" when it cannot tell).
    bool Init();

    vxdecklink::CallbackResult VideoInputFormatChanged(uint32_t events, const vxdecklink::DisplayModeRef& newMode,
                                                       uint32_t detectedFlags) override;
    vxdecklink::CallbackResult VideoInputFrameArrived(const vxdecklink::VideoFrameRef& frame) override;

    // The pending frame, taken (null when none is ready).
    vxdecklink::VideoFrameRef TakeFrame();
    void DropPendingFrame();

    std::string displayName = "DeckLink";
    vxdecklink::CardRef card;
    std::shared_ptr<vxdecklink::Input> input;
    std::vector<vxdecklink::DisplayModeRef> displayModes;
    std::atomic<bool> hadSignal{false};
    std::atomic<bool> noInputSource{false};

private:
    std::mutex mMutex;
    vxdecklink::VideoFrameRef mPending;
    bool mFrameReady = false;
};

class BlackmagicController
{
public:
    struct DeviceEntry
    {
        int32_t index = -1;
        std::string name;
    };
    enum class FrameResult
    {
        Nothing,      // shown, or nothing to do
        Dropped,
        StopCapture,  // a failure whose message says the capture stops
    };
    enum class UnpackKind
    {
        None,
        Rgb10,
        Argb8,
        Uyvy8,
    };

    // discoveryState: the Blackmagic family's discovery state of the device source list (0
    // after a discovery that reached the cards).
    explicit BlackmagicController(std::function<int()> discoveryState);
    ~BlackmagicController();
    BlackmagicController(const BlackmagicController&) = delete;
    BlackmagicController& operator=(const BlackmagicController&) = delete;

    void EnumerateDevices();
    static vxdecklink::CardRef FindDeckLinkByIndex(int32_t index);
    bool ProbeDevice(vxdecklink::Card& card);
    bool SelectDevice(const DeviceEntry& entry);
    bool StartCapture(uint32_t displayMode, bool autoFormat);
    void StopCapture();
    FrameResult UpdateFrame();
    void ReadJson(const rapidjson::Value& object);
    void WriteJson(JsonWriter& writer) const;

    // The output framebuffer's colour texture is what the device hands on; null while none.
    const GlFboRef& OutputFramebuffer() const { return mOutput; }
    const GlTextureRef& RawTexture() const { return mRaw; }
    bool CaptureStarted() const { return mCaptureStarted; }
    DeckLinkInputDevice* InputDevice() const { return mInput.get(); }
    const std::vector<DeviceEntry>& DeviceList() const { return mDevices; }
    const std::vector<DeckLinkFormatEntry>& DeviceDisplayModes() const { return mDeviceModes; }
    const std::optional<DeviceEntry>& SelectedDevice() const { return mSelected; }
    // The driver place of the card last selected or read from the settings, -1 when none: of
    // two cards offered under one name, it tells which one the device is set to.
    int32_t ChosenIndex() const { return mChosenIndex; }
    const DeckLinkFormatEntry& SelectedDisplayMode() const { return mDisplayMode; }
    void SelectDisplayMode(const DeckLinkFormatEntry& mode) { mDisplayMode = mode; }
    const DeckLinkFormatEntry& CurrentPixelFormat() const { return mPixelFormat; }
    UnpackKind CurrentUnpackKind() const { return mUnpackKind; }
    // Whether the 10-bit YUV conversion is there: made once the card discovery succeeded.
    bool HasConverter();

    bool SupportsFormatDetection = false;
    bool AutoFormat = false;

private:
    void AllocateTargets(int width, int height, uint32_t pixelFormat);
    bool EnsureUnpack(UnpackKind kind);
    // The frame's rows into the raw texture at its row bytes; false (and the raw texture gone)
    // when they do not fit.
    bool UploadRawFrame(const uint8_t* bytes, size_t size, int rowBytes, int texelsWide, int rows);
    void RenderUnpack(int pictureWidth, int pictureHeight);

    std::array<DeckLinkFormatEntry, 4> mFormats;
    bool mCaptureStarted = false;
    GlTextureRef mRaw;
    GlFboRef mOutput;
    GlProgramRef mUnpack;
    UnpackKind mUnpackKind = UnpackKind::None;
    std::shared_ptr<DeckLinkInputDevice> mInput;
    std::vector<DeckLinkFormatEntry> mDeviceModes;
    std::vector<DeviceEntry> mDevices;
    bool mConverter = false;
    std::vector<uint8_t> mConversionFrame;  // r210 words, width x 4 bytes a row
    std::optional<DeviceEntry> mSelected;
    int32_t mChosenIndex = -1;
    DeckLinkFormatEntry mDisplayMode;
    DeckLinkFormatEntry mPixelFormat;
    std::function<int()> mDiscoveryState;
};

// The source list's scan of family 8: the cards' display names in the driver's order; false
// when the driver's iterator cannot be made (error: the line to log, empty without a driver).
bool ListDeckLinkCards(std::vector<std::string>& names, std::string& error);
