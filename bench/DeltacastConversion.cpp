// The Deltacast card layouts to and from RGBA for one 1080p frame, with libswscale doing the
// same conversion in the same run as the anchor (one thread, limited-range BT.709); then a whole
// receive (buffer to picture texture) and a whole SDI send (texture to card buffer in memory)
// per frame, on the GPU through the converter beside the same work done on the CPU with one
// upload or read-back of the full RGBA picture, in the offscreen GL context; last, what one
// 60 Hz frame's receive or send costs the main thread through a controller on the test boards,
// the send also with its two halves around other work of the frame, and, apart, its GL
// transfers and a send's drawing pass and read-back.
#include "devices/video/deltacast/DeltacastController.h"
#include "devices/video/deltacast/DeltacastConverter.h"
#include "devices/video/deltacast/DeltacastFrameConversion.h"
#include "platform/sdk/deltacast/DeltacastTestSdk.h"
#include "platform_app/EglHeadlessContext.h"

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr int kWidth = 1920, kHeight = 1080;

std::vector<uint8_t> Picture()
{
    std::vector<uint8_t> rgba(deltacast::RgbaFrameBytes(kWidth, kHeight));
    for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = uint8_t((i * 7) ^ (i >> 9));
    return rgba;
}

void UyvyToRgbaOurs(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> uyvy(deltacast::UyvyFrameBytes(kWidth, kHeight)), out(rgba.size());
    deltacast::RgbaToUyvy(rgba.data(), rgba.size(), kWidth, kHeight, deltacast::YuvMatrix::Bt709, uyvy.data(), uyvy.size());
    for (auto _ : state)
        benchmark::DoNotOptimize(deltacast::UyvyToRgba(uyvy.data(), uyvy.size(), kWidth, kHeight,
                                                       deltacast::YuvMatrix::Bt709, out.data(), out.size()));
}

void RgbaToUyvyOurs(benchmark::State& state)
{
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> uyvy(deltacast::UyvyFrameBytes(kWidth, kHeight));
    for (auto _ : state)
        benchmark::DoNotOptimize(deltacast::RgbaToUyvy(rgba.data(), rgba.size(), kWidth, kHeight,
                                                       deltacast::YuvMatrix::Bt709, uyvy.data(), uyvy.size()));
}

void Swscale(benchmark::State& state, AVPixelFormat from, AVPixelFormat to)
{
    SwsContext* sws = sws_getContext(kWidth, kHeight, from, kWidth, kHeight, to, SWS_POINT | SWS_ACCURATE_RND, nullptr,
                                     nullptr, nullptr);
    const int* coefficients = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(sws, coefficients, 0, coefficients, 0, 0, 1 << 16, 1 << 16);
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> uyvy(deltacast::UyvyFrameBytes(kWidth, kHeight)), out(rgba.size());
    const bool toRgba = to == AV_PIX_FMT_RGBA;
    const uint8_t* src[1] = {toRgba ? uyvy.data() : rgba.data()};
    uint8_t* dst[1] = {toRgba ? out.data() : uyvy.data()};
    const int srcStride[1] = {toRgba ? kWidth * 2 : kWidth * 4}, dstStride[1] = {toRgba ? kWidth * 4 : kWidth * 2};
    for (auto _ : state) benchmark::DoNotOptimize(sws_scale(sws, src, srcStride, 0, kHeight, dst, dstStride));
    sws_freeContext(sws);
}

// One GL context for the GPU cases, made at the first. It is never destroyed: its release
// steps at exit would reach the shader library's programs after they are gone.
bool Gl()
{
    static auto* context = new vxapp::EglHeadlessContext;
    static const bool made = context->Create(vxapp::RendererOptions{});
    return made;
}

std::vector<uint8_t> Uyvy()
{
    const std::vector<uint8_t> rgba = Picture();
    std::vector<uint8_t> uyvy(deltacast::UyvyFrameBytes(kWidth, kHeight));
    deltacast::RgbaToUyvy(rgba.data(), rgba.size(), kWidth, kHeight, deltacast::YuvMatrix::Bt709, uyvy.data(), uyvy.size());
    return uyvy;
}

void ReceiveOnGpu(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const std::vector<uint8_t> uyvy = Uyvy();
    deltacast::DeltacastConverter converter;
    converter.UploadUyvy(uyvy.data(), uyvy.size(), kWidth, kHeight);
    for (auto _ : state)
    {
        converter.UploadUyvy(uyvy.data(), uyvy.size(), kWidth, kHeight);
        glFinish();
    }
}

void ReceiveOnCpu(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const std::vector<uint8_t> uyvy = Uyvy();
    std::vector<uint8_t> rgba, flipped(deltacast::RgbaFrameBytes(kWidth, kHeight));
    NodeTextureRef texture = NodeTexture::Create(kWidth, kHeight, GL_RGBA8);
    const size_t row = size_t(kWidth) * 4;
    for (auto _ : state)
    {
        deltacast::DeltacastConverter::Unpack(uyvy.data(), uyvy.size(), kWidth, kHeight, 0, rgba);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&rgba[size_t(y) * row], row, &flipped[size_t(kHeight - 1 - y) * row]);
        glBindTexture(GL_TEXTURE_2D, texture->GetId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        glFinish();
    }
}

NodeTextureRef PictureTexture()
{
    const std::vector<uint8_t> rgba = Picture();
    NodeTextureRef texture = NodeTexture::Create(kWidth, kHeight, GL_RGBA8);
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture;
}

void SendOnGpu(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const NodeTextureRef texture = PictureTexture();
    deltacast::DeltacastConverter converter;
    std::vector<uint8_t> surface;
    for (auto _ : state)
    {
        converter.PackForSdi(texture, kWidth, kHeight);
        converter.ReadCardBuffer(surface);
        benchmark::DoNotOptimize(surface.data());
    }
}

void SendOnCpu(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const NodeTextureRef texture = PictureTexture();
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->GetId(), 0);
    std::vector<uint8_t> raw(deltacast::RgbaFrameBytes(kWidth, kHeight)), upright(raw.size()), packed;
    const size_t row = size_t(kWidth) * 4;
    for (auto _ : state)
    {
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&raw[size_t(kHeight - 1 - y) * row], row, &upright[size_t(y) * row]);
        deltacast::DeltacastConverter::Pack(upright.data(), upright.size(), kWidth, kHeight, kWidth, kHeight, true, packed);
        benchmark::DoNotOptimize(packed.data());
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
}

// ---- the main thread's share of a 1080p60 frame ------------------------------------------------
// One iteration is one program frame at 60 Hz on the test boards (manual clock): the card's
// frame is handed out and its copy made by the controller's loop, untimed; then only the main
// thread's call of that frame is timed (PickUpFrame for a receive, SendFrame for a send), and
// the rest of the frame passes before the next one, as in the program, while the GL driver's own
// threads go on with what the call queued. Argument 0: SDI (UYVY), 1: HDMI (BGR).
using Clock = std::chrono::steady_clock;
constexpr Clock::duration kFramePeriod = std::chrono::nanoseconds(16'666'667);
constexpr uint32_t kSdiBoard = 0, kHdmiBoard = 1;

// The stream on the first channel of the board, each way at 1080p60.
bool OpenStream(vxdc::DeltacastTestSdk& sdk, deltacast::DeltacastController& c, bool sdi, bool receive,
                std::string& text)
{
    sdk.SetManualClock(true);
    sdk.SetSlotTimeoutMs(20);
    const uint32_t board = sdi ? kSdiBoard : kHdmiBoard;
    vxdc::TestInput& in = sdk.Input(board, 0);
    in.standard = 9;
    in.width = kWidth, in.height = kHeight, in.rate = 60;
    c.waits.pollMs = 1;
    c.waits.hdmiSettleMs = 0;
    c.RefreshBoards();
    const auto& info = c.Boards().at(board);
    c.Select(info, receive ? info->receiveChannels.at(0) : info->transmitChannels.at(0));
    if (!c.Open(9, sdi ? deltacast::Encoding_Yuv422 : deltacast::Encoding_Rgb24, false, text)) return false;
    if (c.Width() == kWidth && c.Height() == kHeight) return true;
    text = "not 1080p";
    return false;
}

// Waits (spinning, untimed) until `done`; false after 5 s.
template <class Done>
bool Await(Done done)
{
    const auto limit = Clock::now() + std::chrono::seconds(5);
    while (!done())
        if (Clock::now() > limit) return false;
        else std::this_thread::yield();
    return true;
}

// The rest of the frame that began at `frameStart`; its end hands the queued GL work to the
// driver, as the program's swap does.
void PaceFrame(Clock::time_point& frameStart)
{
    glFlush();
    frameStart += kFramePeriod;
    if (frameStart < Clock::now()) frameStart = Clock::now();
    std::this_thread::sleep_until(frameStart);
}

void ReceiveFrameOnMainThread(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const bool sdi = state.range(0) == 0;
    const int board = int(sdi ? kSdiBoard : kHdmiBoard);
    vxdc::DeltacastTestSdk sdk;
    deltacast::DeltacastController c(&sdk);
    std::string text;
    if (!OpenStream(sdk, c, sdi, true, text)) return state.SkipWithError(text.c_str());
    const auto cardFrame = [&] {
        const uint32_t before = c.FrameCounter();
        sdk.DeliverFrames(1, board);
        return Await([&] { return c.FrameCounter() != before; });
    };
    // The first pictures make the textures.
    for (int i = 0; i < 3; ++i)
        if (!cardFrame() || !c.PickUpFrame(false)) return state.SkipWithError("no frame");
    glFinish();
    Clock::time_point frameStart = Clock::now();
    for (auto _ : state)
    {
        if (!cardFrame()) return state.SkipWithError("no frame");
        const Clock::time_point start = Clock::now();
        c.PickUpFrame(false);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        PaceFrame(frameStart);
    }
    glFinish();
    c.Close();
}

// A sender stream open on the test card, with the picture to send, three frames sent already.
struct OpenSender
{
    explicit OpenSender(bool sdi) : board(sdi ? kSdiBoard : kHdmiBoard)
    {
        c.waits.sendReadMs = 20000;  // each card frame carries the picture of its frame
        if (!OpenStream(sdk, c, sdi, false, problem)) return;
        for (int i = 0; i < 3 && problem.empty(); ++i)
        {
            c.SendFrame(texture);
            c.FinishSend();
            if (!CardFrame()) problem = "no card frame";
        }
        glFinish();
    }
    // The card takes the picture sent last in its next frame.
    bool CardFrame()
    {
        const uint32_t sent = sdk.SentFrames(board, 0);
        sdk.DeliverFrames(1, int(board));
        return Await([&] { return sdk.SentFrames(board, 0) != sent; });
    }

    const uint32_t board;
    vxdc::DeltacastTestSdk sdk;
    deltacast::DeltacastController c{&sdk};
    const NodeTextureRef texture = PictureTexture();
    std::string problem;  // empty when the stream is open
};

// The send's two halves back to back, the card taking each frame's picture; argument 0: SDI, 1:
// HDMI.
void SendFrameOnMainThread(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    OpenSender open(state.range(0) == 0);
    if (!open.problem.empty()) return state.SkipWithError(open.problem.c_str());
    deltacast::DeltacastController& c = open.c;
    const NodeTextureRef& texture = open.texture;
    const auto cardFrame = [&] { return open.CardFrame(); };
    Clock::time_point frameStart = Clock::now();
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        c.SendFrame(texture);
        c.FinishSend();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!cardFrame()) return state.SkipWithError("no card frame");
        PaceFrame(frameStart);
    }
    glFinish();
    c.Close();
}

// The same frame's GL transfer alone, from or to client memory (argument 1: 0) beside a
// pixel-buffer object (1): an upload of the received buffer written into a mapped buffer first
// (untimed: the card's loop would write it), a read-back into a buffer that is mapped and
// copied out one frame later. Argument 0 of the upload: 0 SDI (UYVY pairs as RGBA8 texels), 1
// HDMI as BGR pixels into RGB8 (the driver converts them to its 4-byte texels), 2 HDMI as the
// converter uploads it (the bytes four a texel into RGBA8); of the read-back: 0 SDI, 1 HDMI,
// both the converter's RGBA8 framebuffer of the card's bytes. What the driver still does on the
// calling thread shows as the time.
void UploadPerFrame(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const int kind = int(state.range(0));
    const bool sdi = kind == 0, pbo = state.range(1) == 1;
    const glm::ivec2 byteTexture = deltacast::DeltacastConverter::BgrByteTextureSize(kWidth, kHeight);
    const int w = sdi ? kWidth / 2 : kind == 1 ? kWidth : byteTexture.x;
    const int h = kind == 2 ? byteTexture.y : kHeight;
    const GLenum format = kind == 1 ? GL_BGR : GL_RGBA;
    std::vector<uint8_t> bytes(sdi ? deltacast::UyvyFrameBytes(kWidth, kHeight) : deltacast::BgrFrameBytes(kWidth, kHeight));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
    const NodeTextureRef texture = NodeTexture::Create(w, h, kind == 1 ? GL_RGB8 : GL_RGBA8);
    GLuint buffers[3] = {};
    glGenBuffers(3, buffers);
    for (GLuint b : buffers)
    {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, b);
        glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(bytes.size()), nullptr, GL_STREAM_DRAW);
    }
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    Clock::time_point frameStart = Clock::now();
    int frame = 0;
    for (auto _ : state)
    {
        const GLuint buffer = buffers[frame++ % 3];
        if (pbo)
        {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
            void* mapped = glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(bytes.size()),
                                            GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT);
            if (!mapped) return state.SkipWithError("no mapping");
            std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(mapped));
            glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        }
        const Clock::time_point start = Clock::now();
        glBindTexture(GL_TEXTURE_2D, texture->GetId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, format, GL_UNSIGNED_BYTE, pbo ? nullptr : bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        PaceFrame(frameStart);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glDeleteBuffers(3, buffers);
}

void ReadBackPerFrame(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const bool sdi = state.range(0) == 0, pbo = state.range(1) == 1;
    const NodeTextureRef texture = PictureTexture();
    deltacast::DeltacastConverter converter;
    const auto convert = [&] {
        if (sdi) converter.PackForSdi(texture, kWidth, kHeight);
        else converter.PrepareRgbOutput(texture, kWidth, kHeight);
    };
    convert();
    const GlFboRef& output = converter.OutputFramebuffer();
    const int w = output->GetWidth(), h = output->GetHeight();
    const GLenum format = GL_RGBA;
    const size_t size = size_t(w) * size_t(h) * 4;
    std::vector<uint8_t> out(size);
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    for (GLuint b : buffers)
    {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, b);
        glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(size), nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    Clock::time_point frameStart = Clock::now();
    int frame = 0;
    for (auto _ : state)
    {
        convert();  // this frame's picture in the card's layout, as SendFrame draws it
        const Clock::time_point start = Clock::now();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, output->GetId());
        if (!pbo)
            glReadPixels(0, 0, w, h, format, GL_UNSIGNED_BYTE, out.data());
        else
        {
            glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[frame % 2]);
            glReadPixels(0, 0, w, h, format, GL_UNSIGNED_BYTE, nullptr);
            // The previous frame's read-back, which has had a frame to arrive.
            if (frame > 0)
            {
                glBindBuffer(GL_PIXEL_PACK_BUFFER, buffers[(frame + 1) % 2]);
                if (const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(size), GL_MAP_READ_BIT))
                    std::copy_n(static_cast<const uint8_t*>(mapped), size, out.data());
                glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            }
            glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        ++frame;
        benchmark::DoNotOptimize(out.data());
        PaceFrame(frameStart);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glDeleteBuffers(2, buffers);
}

// The send's two halves apart, in the converter as SendFrame drives it, frame after frame with
// no pause: the pass that draws the card's bytes, waited for (argument 1: 0), and the read-back
// of the finished bytes (1); 2 both without the wait between, as SendFrame does them. Argument
// 0: SDI, 1: HDMI.
void SendPassAndReadBack(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const bool sdi = state.range(0) == 0;
    const int part = int(state.range(1));
    const NodeTextureRef texture = PictureTexture();
    deltacast::DeltacastConverter converter;
    converter.mode = 2;
    std::vector<uint8_t> surface;
    for (auto _ : state)
    {
        const Clock::time_point start = Clock::now();
        if (sdi) converter.PackForSdi(texture, kWidth, kHeight);
        else converter.PrepareRgbOutput(texture, kWidth, kHeight);
        if (part != 2) glFinish();
        const Clock::time_point drawn = Clock::now();
        converter.ReadCardBuffer(surface);
        const Clock::time_point read = Clock::now();
        state.SetIterationTime(std::chrono::duration<double>(part == 0 ? drawn - start : part == 1 ? read - drawn : read - start).count());
        benchmark::DoNotOptimize(surface.data());
    }
}

// Work of the main thread that stands for the rest of a program frame: `span` of arithmetic,
// no sleeping, so the thread stays busy as building the interface keeps it.
void OtherFrameWork(std::chrono::microseconds span)
{
    const Clock::time_point until = Clock::now() + span;
    volatile uint64_t sink = 0;
    while (Clock::now() < until)
        for (int i = 0; i < 1000; ++i) sink = sink * 6364136223846793005ull + 1442695040888963407ull;
}

// The main thread's time inside the send's two calls, SendFrame and FinishSend, in a program
// frame with 8 ms of other main-thread work; the card takes the frame's picture after it, each
// frame. Argument 1: 0 the two calls back to back before the other work (the send at one
// point), 1 SendFrame before the other work and FinishSend after it, as the program does, 2 the
// same with GL drawing in the other work (three full-screen 1080p draws, as the interface and
// the outputs queue after the send's conversion). Argument 0: SDI, 1: HDMI.
void SendAroundOtherWork(benchmark::State& state)
{
    if (!Gl()) return state.SkipWithError("no GL context");
    const bool split = state.range(1) >= 1, drawing = state.range(1) == 2;
    OpenSender open(state.range(0) == 0);
    if (!open.problem.empty()) return state.SkipWithError(open.problem.c_str());
    deltacast::DeltacastController& c = open.c;
    const NodeTextureRef& texture = open.texture;
    const auto cardFrame = [&] { return open.CardFrame(); };
    constexpr std::chrono::microseconds kOtherWork{8000};
    deltacast::DeltacastConverter interfaceDrawing;
    Clock::duration inSend{}, inFinish{};
    Clock::time_point frameStart = Clock::now();
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        c.SendFrame(texture);
        const Clock::time_point sent = Clock::now();
        if (!split) c.FinishSend();
        Clock::duration inside = Clock::now() - start;
        inSend += sent - start;
        inFinish += Clock::now() - sent;
        if (drawing)
        {
            for (int i = 0; i < 3; ++i) interfaceDrawing.PrepareRgbOutput(texture, kWidth, kHeight, i);
            glFlush();
        }
        OtherFrameWork(kOtherWork);
        if (split)
        {
            start = Clock::now();
            c.FinishSend();
            inside += Clock::now() - start;
            inFinish += Clock::now() - start;
        }
        state.SetIterationTime(std::chrono::duration<double>(inside).count());
        if (!cardFrame()) return state.SkipWithError("no card frame");
        PaceFrame(frameStart);
    }
    // The two calls' shares, in milliseconds a frame.
    const double frames = double(state.iterations());
    state.counters["SendFrame_ms"] = std::chrono::duration<double, std::milli>(inSend).count() / frames;
    state.counters["FinishSend_ms"] = std::chrono::duration<double, std::milli>(inFinish).count() / frames;
    glFinish();
    c.Close();
}

void UyvyToRgbaSwscale(benchmark::State& state) { Swscale(state, AV_PIX_FMT_UYVY422, AV_PIX_FMT_RGBA); }
void RgbaToUyvySwscale(benchmark::State& state) { Swscale(state, AV_PIX_FMT_RGBA, AV_PIX_FMT_UYVY422); }
}  // namespace

BENCHMARK(UyvyToRgbaOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(UyvyToRgbaSwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaToUyvyOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(RgbaToUyvySwscale)->Unit(benchmark::kMillisecond);
BENCHMARK(ReceiveOnCpu)->Unit(benchmark::kMillisecond);
BENCHMARK(ReceiveOnGpu)->Unit(benchmark::kMillisecond);
BENCHMARK(SendOnCpu)->Unit(benchmark::kMillisecond);
BENCHMARK(SendOnGpu)->Unit(benchmark::kMillisecond);
// Two seconds of frames each.
BENCHMARK(ReceiveFrameOnMainThread)->Arg(0)->Arg(1)->Iterations(120)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SendFrameOnMainThread)->Arg(0)->Arg(1)->Iterations(120)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(UploadPerFrame)->ArgsProduct({{0, 1, 2}, {0, 1}})->Iterations(120)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ReadBackPerFrame)->ArgsProduct({{0, 1}, {0, 1}})->Iterations(120)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SendAroundOtherWork)->ArgsProduct({{0, 1}, {0, 1, 2}})->Iterations(120)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SendPassAndReadBack)->ArgsProduct({{0, 1}, {0, 1, 2}})->Iterations(120)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
