#include "devices/video/blackmagic/BlackmagicController.h"

#include "core/util/ColourDepth.h"
#include "core/util/FramebufferHelpers.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "devices/video/blackmagic/DeckLinkFrameConversion.h"
#include "platform/ParallelFor.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>

using namespace vxdecklink;

namespace
{
constexpr const char* kControllerCategory = "Blackmagic device node";

DeckLinkFormatEntry FormatEntry(const char* name, const char (&code)[5]) { return {FourCC(code), name}; }

// The unpack programs read the raw texels by position: the framebuffer's row y (GL's, from the
// bottom) is the frame's row rows - 1 - y (frames come top row first).
constexpr const char* kUnpackVertex = R"(#version 150
uniform mat4 ciModelViewProjection;
in vec4 ciPosition;
void main() { gl_Position = ciModelViewProjection * ciPosition; }
)";

constexpr const char* kFragmentHead = R"(#version 150
uniform usampler2D uTexRaw;
uniform int uRows;
out vec4 oColor;
ivec2 SourcePixel() { ivec2 p = ivec2(gl_FragCoord.xy); return ivec2(p.x, uRows - 1 - p.y); }
)";

constexpr const char* kArgbBody = R"(
void main()
{
    uvec4 t = texelFetch(uTexRaw, SourcePixel(), 0);
    oColor = vec4(vec3(t.yzw) / 255.0, 1.0);
}
)";

constexpr const char* kRgb10Body = R"(
void main()
{
    uvec4 t = texelFetch(uTexRaw, SourcePixel(), 0);
    uint r = (t.x & 0x3Fu) << 4 | (t.y & 0xF0u) >> 4;
    uint g = (t.y & 0x0Fu) << 6 | (t.z & 0xFCu) >> 2;
    uint b = (t.z & 0x03u) << 8 | t.w;
    oColor = vec4(vec3(r, g, b) / 1023.0, 1.0);
}
)";

// The top eight bits of each channel, for a renderer of 8 bits.
constexpr const char* kRgb10To8Body = R"(
void main()
{
    uvec4 t = texelFetch(uTexRaw, SourcePixel(), 0);
    uint r = (t.x & 0x3Fu) << 2 | (t.y & 0xF0u) >> 6;
    uint g = (t.y & 0x0Fu) << 4 | (t.z & 0xFCu) >> 4;
    uint b = (t.z & 0x03u) << 6 | t.w >> 2;
    oColor = vec4(vec3(r, g, b) / 255.0, 1.0);
}
)";

// Each texel holds U, Y0, V, Y1 of two pixels: each pixel takes its own luma and the pair's
// chroma, limited range, through the matrix of the picture's size.
constexpr const char* kUyvyBody = R"(
uniform vec2 uWeights;
void main()
{
    ivec2 s = SourcePixel();
    uvec4 t = texelFetch(uTexRaw, ivec2(s.x / 2, s.y), 0);
    float kr = uWeights.x, kb = uWeights.y, kg = 1.0 - kr - kb;
    float y = (float((s.x & 1) == 0 ? t.y : t.w) - 16.0) / 219.0;
    float cb = (float(t.x) - 128.0) / 224.0;
    float cr = (float(t.z) - 128.0) / 224.0;
    vec3 rgb = vec3(y + 2.0 * (1.0 - kr) * cr,
                    y - 2.0 * kb * (1.0 - kb) / kg * cb - 2.0 * kr * (1.0 - kr) / kg * cr,
                    y + 2.0 * (1.0 - kb) * cb);
    oColor = vec4(clamp(rgb, 0.0, 1.0), 1.0);
}
)";

// The 10-bit YUV conversion in bands of rows on the worker pool (a 4K frame is 8 million
// pixels), every band through the whole picture's matrix. False when any band fails.
bool ConvertInBands(const uint8_t* src, size_t srcSize, int srcRowBytes, int width, int height, uint8_t* dst, size_t dstSize,
                    int dstRowBytes)
{
    const vxblackmagic::LumaWeights weights = vxblackmagic::MatrixWeights(width, height);
    const int bands = std::clamp(int(vxplatform::ParallelForThreads()), 1, std::max(1, height / 64));
    if (srcRowBytes < 0 || dstRowBytes < 0) return false;
    std::atomic<bool> ok{true};
    vxplatform::ParallelFor(size_t(bands), [&](size_t band) {
        const int y0 = int(int64_t(height) * int64_t(band) / bands), y1 = int(int64_t(height) * int64_t(band + 1) / bands);
        if (y1 <= y0) return;
        const size_t srcAt = size_t(srcRowBytes) * size_t(y0), dstAt = size_t(dstRowBytes) * size_t(y0);
        if (srcAt > srcSize || dstAt > dstSize ||
            !vxblackmagic::ConvertV210ToR210(src + srcAt, srcSize - srcAt, srcRowBytes, width, y1 - y0, dst + dstAt,
                                             dstSize - dstAt, dstRowBytes, weights))
            ok = false;
    });
    return ok;
}

// Texels of the raw texture a frame of this format and width needs in a row.
int TexelsWide(uint32_t pixelFormat, int width) { return pixelFormat == PixelFormat_8BitYUV ? width / 2 : width; }
// What a card that cannot tell its name is called, in the sources and in the controller's list.
constexpr const char* kUnnamedCard = "DeckLink";
}  // namespace

const std::array<DeckLinkFormatEntry, 4>& DeckLinkPixelFormatTable()
{
    static const std::array<DeckLinkFormatEntry, 4> table = {
        DeckLinkFormatEntry{PixelFormat_8BitARGB, "8 bit ARGB (4:4:4)"},
        DeckLinkFormatEntry{PixelFormat_10BitRGB, "10 bit RGB (4:4:4)"},
        DeckLinkFormatEntry{PixelFormat_8BitYUV, "8 bit YUV (4:2:2)"},
        DeckLinkFormatEntry{PixelFormat_10BitYUV, "10 bit YUV (4:2:2)"},
    };
    return table;
}

const std::vector<DeckLinkFormatEntry>& DeckLinkDisplayModeTable()
{
    struct Row
    {
        const char* name;
        const char code[5];
    };
    static const Row rows[] = {
    {"4K2160p60", "4k60"}, {"4K2160p30", "4k30"}, {"HD1080p6000", "Hp60"}, {"HD1080i6000", "Hi60"},
    {"1920x1200p60", "wux6"}, {"NTSC", "ntsc"}, {"NTSC2398", "nt23"}, {"PAL", "pal "}, {"NTSCp", "ntsp"},
    {"PALp", "palp"}, {"HD1080p2398", "23ps"}, {"HD1080p24", "24ps"}, {"HD1080p25", "Hp25"},
    {"HD1080p2997", "Hp29"}, {"HD1080p30", "Hp30"}, {"HD1080p4795", "Hp47"}, {"HD1080p48", "Hp48"},
    {"HD1080p50", "Hp50"}, {"HD1080p5994", "Hp59"}, {"HD1080p9590", "Hp95"}, {"HD1080p96", "Hp96"},
    {"HD1080p100", "Hp10"}, {"HD1080p11988", "Hp11"}, {"HD1080p120", "Hp12"}, {"HD1080i50", "Hi50"},
    {"HD1080i5994", "Hi59"}, {"HD720p50", "hp50"}, {"HD720p5994", "hp59"}, {"HD720p60", "hp60"},
    {"2k2398", "2k23"}, {"2k24", "2k24"}, {"2k25", "2k25"}, {"2kDCI2398", "2d23"}, {"2kDCI24", "2d24"},
    {"2kDCI25", "2d25"}, {"2kDCI2997", "2d29"}, {"2kDCI30", "2d30"}, {"2kDCI4795", "2d47"},
    {"2kDCI48", "2d48"}, {"2kDCI50", "2d50"}, {"2kDCI5994", "2d59"}, {"2kDCI60", "2d60"},
    {"2kDCI9590", "2d95"}, {"2kDCI96", "2d96"}, {"2kDCI100", "2d10"}, {"2kDCI11988", "2d11"},
    {"2kDCI120", "2d12"}, {"4K2160p2398", "4k23"}, {"4K2160p24", "4k24"}, {"4K2160p25", "4k25"},
    {"4K2160p2997", "4k29"}, {"4K2160p4795", "4k47"}, {"4K2160p48", "4k48"}, {"4K2160p50", "4k50"},
    {"4K2160p5994", "4k59"}, {"4K2160p9590", "4k95"}, {"4K2160p96", "4k96"}, {"4K2160p100", "4k10"},
    {"4K2160p11988", "4k11"}, {"4K2160p120", "4k12"}, {"4kDCI2398", "4d23"}, {"4kDCI24", "4d24"},
    {"4kDCI25", "4d25"}, {"4kDCI2997", "4d29"}, {"4kDCI30", "4d30"}, {"4kDCI4795", "4d47"},
    {"4kDCI48", "4d48"}, {"4kDCI50", "4d50"}, {"4kDCI5994", "4d59"}, {"4kDCI60", "4d60"},
    {"4kDCI9590", "4d95"}, {"4kDCI96", "4d96"}, {"4kDCI100", "4d10"}, {"4kDCI11988", "4d11"},
    {"4kDCI120", "4d12"}, {"8K4320p2398", "8k23"}, {"8K4320p24", "8k24"}, {"8K4320p25", "8k25"},
    {"8K4320p2997", "8k29"}, {"8K4320p30", "8k30"}, {"8K4320p4795", "8k47"}, {"8K4320p48", "8k48"},
    {"8K4320p50", "8k50"}, {"8K4320p5994", "8k59"}, {"8K4320p60", "8k60"}, {"8kDCI2398", "8d23"},
    {"8kDCI24", "8d24"}, {"8kDCI25", "8d25"}, {"8kDCI2997", "8d29"}, {"8kDCI30", "8d30"},
    {"8kDCI4795", "8d47"}, {"8kDCI48", "8d48"}, {"8kDCI50", "8d50"}, {"8kDCI5994", "8d59"},
    {"8kDCI60", "8d60"}, {"640x480p60", "vga6"}, {"800x600p60", "svg6"}, {"1440x900p50", "wxg5"},
    {"1440x900p60", "wxg6"}, {"1440x1080p50", "sxg5"}, {"1440x1080p60", "sxg6"}, {"1600x1200p50", "uxg5"},
    {"1600x1200p60", "uxg6"}, {"1920x1200p50", "wux5"}, {"1920x1440p50", "1945"}, {"1920x1440p60", "1946"},
    {"2560x1440p50", "wqh5"}, {"2560x1440p60", "wqh6"}, {"2560x1600p50", "wqx5"}, {"2560x1600p60", "wqx6"},
    };
    static const std::vector<DeckLinkFormatEntry> table = [] {
        std::vector<DeckLinkFormatEntry> t;
        for (const Row& r : rows) t.push_back(FormatEntry(r.name, r.code));
        return t;
    }();
    return table;
}

// ---- the callback object --------------------------------------------------------------------

DeckLinkInputDevice::DeckLinkInputDevice(CardRef c) : card(std::move(c)) {}

DeckLinkInputDevice::~DeckLinkInputDevice()
{
    if (input) input->SetCallback(nullptr);
    DropPendingFrame();
}

bool DeckLinkInputDevice::Init()
{
    if (!card) return false;
    input = card->QueryInput();
    if (!input) return false;
    if (!input->DisplayModes(displayModes)) return false;
    std::string name;
    if (card->GetDisplayName(name)) displayName = name;
    return true;
}

CallbackResult DeckLinkInputDevice::VideoInputFormatChanged(uint32_t events, const DisplayModeRef& newMode,
                                                            uint32_t detectedFlags)
{
    const uint32_t pixelFormat = vxblackmagic::PixelFormatFromDetectedFlags(detectedFlags);
    if (!pixelFormat || !newMode) return Callback_InvalidArgument;
    if (!(events & (FormatEvent_DisplayModeChanged | FormatEvent_ColorspaceChanged))) return Callback_Ok;
    input->StopStreams();
    if (!input->EnableVideoInput(newMode->Code(), pixelFormat, VideoInput_EnableFormatDetection) || !input->StartStreams())
        return Callback_Fail;
    std::string name;
    return newMode->GetName(name) ? Callback_Ok : Callback_Fail;
}

CallbackResult DeckLinkInputDevice::VideoInputFrameArrived(const VideoFrameRef& frame)
{
    if (!frame) return Callback_Ok;
    const bool signal = !(frame->Flags() & FrameFlag_HasNoInputSource);
    if (signal && !hadSignal)
    {
        // The first frame after a start or a loss of signal: the streams begin afresh, and
        // this frame is not shown.
        input->StopStreams();
        input->FlushStreams();
        input->StartStreams();
        noInputSource = true;
        hadSignal = true;
    }
    else if (signal)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPending = frame;  // an older frame not taken yet is let go
            mFrameReady = true;
        }
        noInputSource = false;
    }
    else
    {
        noInputSource = true;
        hadSignal = false;
    }
    return Callback_Ok;
}

VideoFrameRef DeckLinkInputDevice::TakeFrame()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mFrameReady) return nullptr;
    mFrameReady = false;
    return std::move(mPending);
}

void DeckLinkInputDevice::DropPendingFrame()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFrameReady = false;
    mPending.reset();
}

// ---- the controller -------------------------------------------------------------------------

BlackmagicController::BlackmagicController(std::function<int()> discoveryState)
    : mFormats(DeckLinkPixelFormatTable()),
      mDisplayMode(DeckLinkDisplayModeTable().front()),
      mPixelFormat(DeckLinkPixelFormatTable()[2]),
      mDiscoveryState(std::move(discoveryState))
{
    HasConverter();
}

BlackmagicController::~BlackmagicController()
{
    if (mInput && mInput->input) mInput->input->SetCallback(nullptr);
    mInput.reset();
}

bool BlackmagicController::HasConverter()
{
    // The conversion is this program's own, but it is only offered once the cards were
    // reached; a controller made before the first discovery gets it as soon as one succeeded.
    if (!mConverter && mDiscoveryState && mDiscoveryState() == 0) mConverter = true;
    return mConverter;
}

void BlackmagicController::EnumerateDevices()
{
    mDevices.clear();
    std::unique_ptr<CardIterator> iterator = GetDeckLinkApi().CreateIterator();
    if (!iterator) return;
    int32_t position = 0;
    for (CardRef card = iterator->Next(); card; card = iterator->Next(), ++position)
    {
        // A card that cannot tell its name is listed under the name the sources offer it by
        // (ListDeckLinkCards), so that a device set to that source finds it.
        std::string name;
        mDevices.push_back({position, card->GetDisplayName(name) ? name : std::string(kUnnamedCard)});
    }
}

CardRef BlackmagicController::FindDeckLinkByIndex(int32_t index)
{
    if (index < 0) return nullptr;
    std::unique_ptr<CardIterator> iterator = GetDeckLinkApi().CreateIterator();
    if (!iterator) return nullptr;
    for (int32_t position = 0;; ++position)
    {
        CardRef card = iterator->Next();
        if (!card) return nullptr;
        if (position == index) return card;
    }
}

bool BlackmagicController::ProbeDevice(Card& card)
{
    int64_t io = 0;
    if (!card.GetVideoIoSupport(io) || !(io & kVideoIoCapture)) return false;
    bool detection = false;
    SupportsFormatDetection = card.GetSupportsInputFormatDetection(detection) && detection;
    return true;
}

bool BlackmagicController::SelectDevice(const DeviceEntry& entry)
{
    if (mInput && mInput->input) mInput->input->SetCallback(nullptr);
    mInput.reset();
    mSelected.reset();
    mDeviceModes.clear();
    CardRef card = FindDeckLinkByIndex(entry.index);
    if (!card || !ProbeDevice(*card)) return false;
    auto device = std::make_shared<DeckLinkInputDevice>(card);
    if (!device->Init()) return false;
    for (const DisplayModeRef& mode : device->displayModes)
    {
        std::string name;
        if (mode && mode->GetName(name)) mDeviceModes.push_back({mode->Code(), name});
    }
    mInput = std::move(device);
    mSelected = entry;
    mChosenIndex = entry.index;
    return true;
}

bool BlackmagicController::StartCapture(uint32_t displayMode, bool autoFormat)
{
    if (!mInput || !mInput->input) return false;
    Input& input = *mInput->input;
    mInput->hadSignal = false;
    input.SetCallback(mInput.get());
    // A start that fails hands the input back as it found it, without our callback and not
    // enabled: a card's input takes one capture at a time, and a held one refuses the next.
    if (!input.EnableVideoInput(displayMode, PixelFormat_8BitYUV, autoFormat ? static_cast<uint32_t>(VideoInput_EnableFormatDetection) : 0u))
    {
        input.SetCallback(nullptr);
        return false;
    }
    if (!input.StartStreams())
    {
        input.SetCallback(nullptr);
        input.DisableVideoInput();
        return false;
    }
    mCaptureStarted = true;
    return true;
}

void BlackmagicController::StopCapture()
{
    if (mInput && mInput->input)
    {
        Input& input = *mInput->input;
        input.SetCallback(nullptr);
        mInput->DropPendingFrame();
        input.StopStreams();
        input.DisableVideoInput();
    }
    mOutput.reset();
    mCaptureStarted = false;
}

void BlackmagicController::AllocateTargets(int width, int height, uint32_t pixelFormat)
{
    mRaw.reset();
    mOutput.reset();
    GlTexture::Format format;
    format.internalFormat = GL_RGBA8UI;
    format.dataFormat = GL_RGBA_INTEGER;
    format.dataType = GL_UNSIGNED_BYTE;
    format.minFilter = GL_NEAREST;
    format.magFilter = GL_NEAREST;
    mRaw = GlTexture::Create2D(std::max(TexelsWide(pixelFormat, width), 1), height, nullptr, format);
    EnsureFbo(width, height, mOutput, 0);
}

bool BlackmagicController::EnsureUnpack(UnpackKind kind)
{
    const bool eightBit = ColourDepthInForce() <= 8;
    if (mUnpack && mUnpackKind == kind) return true;
    const char* body = kind == UnpackKind::Argb8   ? kArgbBody
                       : kind == UnpackKind::Uyvy8 ? kUyvyBody
                       : eightBit                  ? kRgb10To8Body
                                                   : kRgb10Body;
    GlProgramSources sources;
    sources.vertex = kUnpackVertex;
    sources.fragment = std::string(kFragmentHead) + body;
    std::string error;
    mUnpack = GlProgram::Build(sources, &error);
    if (!mUnpack)
    {
        mUnpackKind = UnpackKind::None;
        LogMessage(kControllerCategory, LogLevel_Warning, "Failed to compile shader. Stopping video capture...");
        return false;
    }
    mUnpackKind = kind;
    return true;
}

bool BlackmagicController::UploadRawFrame(const uint8_t* bytes, size_t size, int rowBytes, int texelsWide, int rows)
{
    // The rows are laid out at the frame's row bytes, which may hold padding past the picture
    // (10-bit RGB rows are padded to 64 pixels): the texture takes each row from its own start.
    const bool fits = bytes && mRaw && texelsWide >= 1 && rows >= 1 && rowBytes % 4 == 0 &&
                      rowBytes >= texelsWide * 4 && mRaw->GetWidth() == texelsWide && mRaw->GetHeight() == rows &&
                      size >= size_t(rowBytes) * size_t(rows - 1) + size_t(texelsWide) * 4;
    if (!fits)
    {
        LogMessage(kControllerCategory, LogLevel_Warning, "Error occurred while reading video data. Maybe pixel format is incorrect.");
        mRaw.reset();
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, mRaw->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes / 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, texelsWide, rows, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, bytes);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

void BlackmagicController::RenderUnpack(int pictureWidth, int pictureHeight)
{
    if (!mOutput || !mUnpack || !mRaw) return;
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    mOutput->Bind();
    const int w = mOutput->GetWidth(), h = mOutput->GetHeight();
    glmat::SetMatricesWindow(w, h);
    glViewport(0, 0, w, h);
    glDisable(GL_BLEND);
    mUnpack->Uniform("uTexRaw", 0);
    mUnpack->Uniform("uRows", pictureHeight);
    if (mUnpackKind == UnpackKind::Uyvy8)
    {
        const vxblackmagic::LumaWeights weights = vxblackmagic::MatrixWeights(pictureWidth, pictureHeight);
        mUnpack->Uniform("uWeights", glm::vec2(float(weights.kr), float(weights.kb)));
    }
    mRaw->Bind(0);
    DrawTexturedRect(*mUnpack, GlRect{0.0f, 0.0f, float(w), float(h)});
    mOutput->MarkOpaque();
}

BlackmagicController::FrameResult BlackmagicController::UpdateFrame()
{
    if (!mInput) return FrameResult::Nothing;
    VideoFrameRef frame = mInput->TakeFrame();
    if (!frame) return FrameResult::Nothing;

    const int width = frame->Width(), height = frame->Height();
    const uint32_t format = frame->PixelFormat();
    if (format != mPixelFormat.code)
        for (const DeckLinkFormatEntry& row : mFormats)
            if (row.code == format) mPixelFormat = row;

    const bool known = format == PixelFormat_8BitARGB || format == PixelFormat_10BitRGB ||
                       format == PixelFormat_8BitYUV || format == PixelFormat_10BitYUV;
    if (!known)
    {
        LogMessage(kControllerCategory, LogLevel_Warning, "Unsupported video data format received. Stopping video capture...");
        return FrameResult::StopCapture;
    }
    if (width < 2 || height < 1) return FrameResult::Dropped;
    // A change of size, or of format at the same size (the raw rows hold other texels), makes
    // the targets afresh.
    if (!mRaw || !mOutput || mOutput->GetWidth() != width || mOutput->GetHeight() != height ||
        mRaw->GetWidth() != std::max(TexelsWide(format, width), 1) || mRaw->GetHeight() != height)
        AllocateTargets(width, height, format);
    if (!mOutput) return FrameResult::Dropped;

    const size_t size = size_t(std::max(frame->RowBytes(), 0)) * size_t(height);
    switch (format)
    {
    case PixelFormat_8BitARGB:
        if (!EnsureUnpack(UnpackKind::Argb8)) return FrameResult::StopCapture;
        if (!UploadRawFrame(frame->Bytes(), size, frame->RowBytes(), width, height)) return FrameResult::Dropped;
        break;
    case PixelFormat_8BitYUV:
        if (!EnsureUnpack(UnpackKind::Uyvy8)) return FrameResult::StopCapture;
        if (!UploadRawFrame(frame->Bytes(), size, frame->RowBytes(), width / 2, height)) return FrameResult::Dropped;
        break;
    case PixelFormat_10BitRGB:
        if (!EnsureUnpack(UnpackKind::Rgb10)) return FrameResult::StopCapture;
        if (!UploadRawFrame(frame->Bytes(), size, frame->RowBytes(), width, height)) return FrameResult::Dropped;
        break;
    case PixelFormat_10BitYUV:
    {
        if (!EnsureUnpack(UnpackKind::Rgb10)) return FrameResult::StopCapture;
        // Without the conversion the framebuffer is drawn again from what the raw texture holds.
        if (HasConverter())
        {
            const int rowBytes = width * 4;
            mConversionFrame.resize(size_t(rowBytes) * size_t(height));
            if (!ConvertInBands(frame->Bytes(), size, frame->RowBytes(), width, height, mConversionFrame.data(),
                                mConversionFrame.size(), rowBytes))
                return FrameResult::Dropped;
            if (!UploadRawFrame(mConversionFrame.data(), mConversionFrame.size(), rowBytes, width, height))
                return FrameResult::Dropped;
        }
        break;
    }
    default: break;
    }
    RenderUnpack(width, height);
    return FrameResult::Nothing;
}

void BlackmagicController::ReadJson(const rapidjson::Value& object)
{
    if (!object.IsObject()) return;
    const auto member = [&](const char* key) -> const rapidjson::Value* {
        const auto m = object.FindMember(key);
        return m == object.MemberEnd() ? nullptr : &m->value;
    };
    if (const rapidjson::Value* v = member("AutoFormat")) AutoFormat = v->IsTrue();
    if (const rapidjson::Value* v = member("DeviceIdx"); v && v->IsInt64())
    {
        // The stored index is the card's place in the driver's order, as written below, which is
        // not its place in the list once a card before it is missing from the list.
        const int64_t index = v->GetInt64();
        // Kept while the cards are not listed yet, for the start to find the same card.
        if (index >= -1 && index <= INT32_MAX) mChosenIndex = int32_t(index);
        const auto entry = std::find_if(mDevices.begin(), mDevices.end(),
                                        [&](const DeviceEntry& e) { return index >= 0 && e.index == index; });
        if (entry != mDevices.end())
            if (!SelectDevice(DeviceEntry(*entry))) return;
    }
    if (const rapidjson::Value* v = member("DisplayMode"); v && v->IsInt64() && v->GetInt64() != -1)
    {
        const uint32_t code = uint32_t(v->GetInt64());
        // The selected card's modes first; a project read before any card was selected keeps
        // its mode through the fixed table, so saving it again does not lose it.
        bool found = false;
        for (const DeckLinkFormatEntry& mode : mDeviceModes)
            if (mode.code == code)
            {
                mDisplayMode = mode;
                found = true;
                break;
            }
        if (!found)
            for (const DeckLinkFormatEntry& mode : DeckLinkDisplayModeTable())
                if (mode.code == code)
                {
                    mDisplayMode = mode;
                    break;
                }
    }
    if (const rapidjson::Value* v = member("PixelFormat"); v && v->IsInt64() && v->GetInt64() != -1)
        for (const DeckLinkFormatEntry& row : mFormats)
            if (row.code == uint32_t(v->GetInt64())) mPixelFormat = row;
}

void BlackmagicController::WriteJson(JsonWriter& w) const
{
    w.StartObject();
    w.Key("AutoFormat");
    w.Bool(AutoFormat);
    w.Key("DeviceIdx");
    // A place read but not opened here (the cards not listed yet, or the card missing on this
    // machine) is written back as read, so a save on another machine keeps the show's card.
    w.Int(mSelected ? mSelected->index : mChosenIndex);
    w.Key("DisplayMode");
    w.Int64(int64_t(mDisplayMode.code));
    w.Key("PixelFormat");
    w.Int64(int64_t(mPixelFormat.code));
    w.EndObject();
}

bool ListDeckLinkCards(std::vector<std::string>& names, std::string& error)
{
    names.clear();
    error.clear();
    std::unique_ptr<CardIterator> iterator = GetDeckLinkApi().CreateIterator();
    if (!iterator)
    {
        // Without the driver the family is simply off; a driver that is there and refuses its
        // iterator is worth a line at each request.
        if (InstalledDeckLinkApi()) error = "Initialization of the DeckLink driver failed - no device iterator";
        return false;
    }
    for (CardRef card = iterator->Next(); card; card = iterator->Next())
    {
        std::string name;
        // A card that cannot tell its name still takes its place in the order.
        names.push_back(card->GetDisplayName(name) ? name : std::string(kUnnamedCard));
    }
    return true;
}
