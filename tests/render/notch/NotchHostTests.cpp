// The Notch block host driving a real block library: the test block library is a shared object
// built beside this program, loaded with the dynamic loader, rendering into real framebuffers
// of a headless GL context. It records every call it gets and fails the calls a test names.
#include "core/util/ColourDepth.h"
#include "core/util/Logger.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform/sdk/notch/NotchModule.h"
#include "render/NotchHost.h"
#include "render/notch/NotchBlockLibrary.h"
#include "render/notch/NotchRenderTarget.h"
#include "support/TestFolders.h"

#include <dlfcn.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace
{
// The path comes from the build, and both the host and the tests open this same file. A dlopen of
// a file that is already loaded returns the module in place, so TestBlock sees the calls the host
// makes.
const fs::path kBlock = VX_TEST_BLOCK_LIBRARY;
// A variant of the test block with no DemolitionLoadDFX export, for the test of a refused library.
const fs::path kBlockWithoutLoad = VX_TEST_BLOCK_LIBRARY_WITHOUT_LOAD;

// The recording exports of a loaded test block (the same module the host opened).
struct TestBlock
{
    // A library that fails to open leaves each function pointer null, so a test checks handle
    // before it uses them. The reset at the end empties the recording, which lives in the module
    // and could still hold calls from an earlier test in this process.
    explicit TestBlock(const fs::path& path)
    {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        reset = reinterpret_cast<void (*)()>(dlsym(handle, "TestBlockReset"));
        calls = reinterpret_cast<const char* (*)()>(dlsym(handle, "TestBlockCalls"));
        createArgument = reinterpret_cast<const char* (*)()>(dlsym(handle, "TestBlockCreateArgument"));
        fail = reinterpret_cast<void (*)(const char*)>(dlsym(handle, "TestBlockFail"));
        if (reset) reset();
    }
    // Splits the recording, one call per line, into a copy that later calls do not change. It
    // calls straight through the export pointer, so the library must have been opened.
    std::vector<std::string> Calls() const
    {
        std::vector<std::string> lines;
        std::istringstream in(calls());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    void* handle = nullptr;
    void (*reset)() = nullptr;
    const char* (*calls)() = nullptr;
    const char* (*createArgument)() = nullptr;
    void (*fail)(const char*) = nullptr;
};

// A framebuffer around a texture for the length of one read or fill.
struct TextureFramebuffer
{
    // Needs a current GL context. The framebuffer is bound for both reading and drawing, so the
    // same helper serves glReadPixels and glClear.
    explicit TextureFramebuffer(const D3DTargetTexture& t)
    {
        glGenFramebuffers(1, &id);
        glBindFramebuffer(GL_FRAMEBUFFER, id);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.texture, 0);
    }
    // Binds framebuffer 0 and not whatever was bound before, so a PixelAt or Fill loses the
    // caller's binding. A test that checks bindings must not use them in between.
    ~TextureFramebuffer()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &id);
    }
    GLuint id = 0;
};

// Coordinates are GL's, counted from zero: the last pixel of a 480x270 texture is (479, 269). The
// result is four bytes whatever the texture's own format, because glReadPixels converts.
std::array<unsigned char, 4> PixelAt(const D3DTargetTexture& texture, int x, int y)
{
    std::array<unsigned char, 4> p{};
    TextureFramebuffer fb(texture);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// Tests fill a destination with a colour the block does not draw, so that a pixel showing the
// block's colour must have come from the render under test.
void Fill(const D3DTargetTexture& texture, float r, float g, float b, float a)
{
    TextureFramebuffer fb(texture);
    glViewport(0, 0, texture.width, texture.height);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

// Counts substrings and not whole lines, so a name that begins a longer one is counted in both.
// The search resumes one character further on, so overlapping finds count too: "aa" is in "aaa"
// twice.
int CountOf(const std::string& text, const std::string& piece)
{
    int n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

using Pixel = std::array<unsigned char, 4>;
// Each channel times 255: 0.2 gives 51, 0.4 gives 102 and 0.6 gives 153. The comparison is exact,
// so the colour has to pass through the render and the copy without blending or conversion loss.
const Pixel kBlockColour = {51, 102, 153, 255};  // the test block's (0.2, 0.4, 0.6, 1)

// Gives each test a context, a logger, the block's recording and a host. The host loads nothing
// until a test asks, so a recording begins with the test's own first load.
class NotchHostTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context comes first because the host's render device and the tests' own GL calls
        // need one current. When an assertion here fails, gtest skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        // The colour depth is global and decides the host's texture format, so it is set for each
        // test. The "format 28" in the expected calls depends on this 8-bit setting.
        SetColourDepths(8, 8);
        ASSERT_NE(block.handle, nullptr) << dlerror();
        SetLogger(&logger);
    }
    void TearDown() override
    {
        // Releasing comes before the logger is taken away, so anything reported while unloading
        // still has somewhere to go. The logger is then unset before the member itself is
        // destroyed.
        host.ReleaseAll();
        SetLogger(nullptr);
    }
    std::string LogText() const { return logger.WindowText(); }
    // A destination like the shared texture's copy target.
    std::unique_ptr<D3DTargetTexture> Destination(int w, int h)
    {
        // The texture is made by the host's own device and in the host's format, so the device
        // must exist first. Any failure gives null, which a caller has to check before rendering.
        if (!host.Init()) return nullptr;
        auto texture = std::make_unique<D3DTargetTexture>();
        if (!host.RenderDevice().CreateTargetTexture(*texture, w, h, host.Format())) return nullptr;
        return texture;
    }

    // The order of these members matters: they are destroyed from the last to the first, so the
    // host goes while the block, the logger and the GL context still exist.
    vxapp::EglHeadlessContext context;
    Logger logger;
    TestBlock block{kBlock};
    NotchHost host;
};
}

TEST_F(NotchHostTest, BlockLoadsRendersThreeFramesAndUnloadsInTheFixedCallOrder)
{
    // Being a local, the target is destroyed when the test body ends, before TearDown releases the
    // host it refers to.
    NotchRenderTarget target(host);
    ASSERT_EQ(target.Create(480, 270), 0);
    NotchInstancePlayer* instance = host.CreateInstance(kBlock);
    ASSERT_NE(instance, nullptr) << LogText();
    target.instance = instance;
    target.loaded = true;
    // The frame length appears as the second figure of each recorded DemolitionSetTime, and the
    // loop below steps the time by the same 0.04 seconds.
    target.frameDuration = 0.04;
    GpuTimerRing timer;
    timer.Create(MakeGlTimestampSource());
    target.timer = &timer;
    // As the player does it: into the shared texture's copy target, read through its GL name.
    ASSERT_NE(target.Shared(), nullptr);
    const D3DTargetTexture& destination = target.Shared()->CopyTarget();
    for (int frame = 0; frame < 3; ++frame)
    {
        // Red again before each frame, or the second and third checks would pass on the pixels the
        // first frame left behind.
        Fill(destination, 1, 0, 0, 1);
        target.time = frame * 0.04;
        target.Render(destination);
        // The texture is read only between Lock and Unlock. Lock has to return 1, and each turn
        // unlocks again so that the next render can have the texture.
        ASSERT_EQ(target.Shared()->Lock(), 1);
        // The first and the last pixel together show that the copy reached both corners of the
        // 480x270 area.
        EXPECT_EQ(PixelAt(destination, 0, 0), kBlockColour) << "frame " << frame;
        EXPECT_EQ(PixelAt(destination, 479, 269), kBlockColour) << "frame " << frame;
        target.Shared()->Unlock();
    }
    // Two marks a frame, so three frames make six.
    EXPECT_EQ(timer.MarkCounter(), 6u);
    EXPECT_EQ(timer.LastGpuSeconds(), 0.0);  // before seven marks nothing is read back
    timer.Destroy();
    EXPECT_TRUE(host.DestroyInstance(instance));
    // The instance no longer exists after DestroyInstance, so the target must not keep pointing at
    // it.
    target.instance = nullptr;

    const std::string path = kBlock.string();
    // The whole sequence is compared, so an extra, missing or moved call fails the test. Creation
    // makes the calls up to the layer's value, then each frame makes the same five, with only the
    // time changing: 0.00, 0.04, 0.08.
    const std::vector<std::string> expected = {
        "DemolitionCreate",
        "DemolitionSetLogCallbackC",
        "DemolitionLoadDFX " + path,
        "DemolitionInitRenderDeviceD3D11 format 28",
        "DemolitionGetProjectWorkingColourSpace",
        "DemolitionInitialiseDFX",
        // The new instance lists its exposed properties and layers, and plays the first layer.
        "DemolitionSetCurrentDocumentHandle 1", "DemolitionGetNumProperties",
        "DemolitionSetCurrentDocumentHandle 1",
        "DemolitionSetCurrentDocumentHandle 1", "DemolitionSetPropertyValueById layerlayerlayer 0",
        "DemolitionSetCurrentDocumentHandle 1", "DemolitionSetTime 0.0000 0.0400",
        "DemolitionSetCurrentDocumentHandle 1", "DemolitionHasExposedPropertiesChanged",
        "DemolitionRenderFrameToRenderTarget 480x270 document 1",
        "DemolitionSetCurrentDocumentHandle 1", "DemolitionSetTime 0.0400 0.0400",
        "DemolitionSetCurrentDocumentHandle 1", "DemolitionHasExposedPropertiesChanged",
        "DemolitionRenderFrameToRenderTarget 480x270 document 1",
        "DemolitionSetCurrentDocumentHandle 1", "DemolitionSetTime 0.0800 0.0400",
        "DemolitionSetCurrentDocumentHandle 1", "DemolitionHasExposedPropertiesChanged",
        "DemolitionRenderFrameToRenderTarget 480x270 document 1",
        // The last instance gone: video memory back, then the library shut down. The library
        // is not asked to release the instance itself.
        "DemolitionPurgeVRAMPool",
        "DemolitionRelease",
    };
    EXPECT_EQ(block.Calls(), expected);
    const std::string argument = block.createArgument();
    EXPECT_EQ(argument, "+document test.dfx +nopassword +debug 1 +exposecoloursascolours 1 ");
    // The length counts the blank that ends the text, which is easily lost when the argument is
    // edited.
    EXPECT_EQ(argument.size(), 66u);
    EXPECT_TRUE(host.Libraries().empty());
    EXPECT_TRUE(host.Instances().empty());
    // A run without failures writes no log line that mentions Notch.
    EXPECT_EQ(LogText().find("Notch"), std::string::npos) << LogText();
}

TEST_F(NotchHostTest, AFailingCallLeavesTheBlockNotLoadedWithOneLogLine)
{
    const std::string path = kBlock.string();
    struct Case
    {
        // The export made to fail, the exact calls expected up to and including the clean-up, and
        // whether the library is still held afterwards. A failed DemolitionCreate is followed by
        // no DemolitionRelease, while a failure in loading or in the render device is.
        const char* failing;
        std::vector<std::string> calls;
        bool libraryKept;
    };
    const std::vector<Case> cases = {
        {"DemolitionCreate", {"DemolitionCreate"}, false},
        {"DemolitionLoadDFX",
         {"DemolitionCreate", "DemolitionSetLogCallbackC", "DemolitionLoadDFX " + path, "DemolitionRelease"}, false},
        {"DemolitionInitRenderDeviceD3D11",
         {"DemolitionCreate", "DemolitionSetLogCallbackC", "DemolitionLoadDFX " + path,
          "DemolitionInitRenderDeviceD3D11 format 28", "DemolitionRelease"},
         false},
        // The block itself loaded: it stays loaded for the next try, with no instance.
        {"DemolitionInitialiseDFX",
         {"DemolitionCreate", "DemolitionSetLogCallbackC", "DemolitionLoadDFX " + path,
          "DemolitionInitRenderDeviceD3D11 format 28", "DemolitionGetProjectWorkingColourSpace",
          "DemolitionInitialiseDFX"},
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.failing);
        // The reset must come before the failure is set, since it also clears failures named
        // earlier. It drops the calls that the previous turn's ReleaseAll recorded as well.
        block.reset();
        logger.Clear();
        block.fail(c.failing);
        EXPECT_EQ(host.CreateInstance(kBlock), nullptr);
        EXPECT_EQ(block.Calls(), c.calls);
        EXPECT_TRUE(host.Instances().empty());
        EXPECT_EQ(host.Libraries().size(), c.libraryKept ? 1u : 0u);
        // Exactly one line for one failed request, and the next check wants the failing call's
        // name in the log.
        EXPECT_EQ(CountOf(LogText(), "Error: Couldn't setup Notch"), 1) << LogText();
        EXPECT_NE(LogText().find(c.failing), std::string::npos) << LogText();
        // The last case keeps its library. Without this release the attempt after the loop would
        // reuse it, and its recording would not begin with DemolitionCreate.
        host.ReleaseAll();
    }
    // Asking again after a failed load loads again.
    block.reset();
    NotchInstancePlayer* instance = host.CreateInstance(kBlock);
    ASSERT_NE(instance, nullptr) << LogText();
    EXPECT_EQ(block.Calls().front(), "DemolitionCreate");
}

TEST_F(NotchHostTest, FailingRenderCallsLeaveATransparentFrame)
{
    NotchRenderTarget target(host);
    ASSERT_EQ(target.Create(64, 32), 0);
    target.instance = host.CreateInstance(kBlock);
    ASSERT_NE(target.instance, nullptr);
    auto destination = Destination(64, 32);
    // A good frame first, which proves that the setup draws and leaves the block's colour in the
    // destination. The zeros expected later must therefore have been written by the failing
    // render, because a skipped copy would leave 51, 102, 153, 255.
    target.Render(*destination);
    ASSERT_EQ(PixelAt(*destination, 10, 10), kBlockColour);
    // Failures add up: both calls fail in the next render, the time as well as the drawing.
    block.fail("DemolitionRenderFrameToRenderTarget");
    block.fail("DemolitionSetTime");
    target.Render(*destination);
    EXPECT_EQ(PixelAt(*destination, 10, 10), (Pixel{0, 0, 0, 0}));
}

TEST_F(NotchHostTest, ALibraryWithoutARequiredExportIsRefused)
{
    TestBlock partial(kBlockWithoutLoad);
    ASSERT_NE(partial.handle, nullptr);
    EXPECT_FALSE(host.EnsureLibrary(kBlockWithoutLoad));
    // The missing export comes to light only after the block object has been created and given its
    // log callback, so the refusal has to release that object again.
    EXPECT_EQ(partial.Calls(), (std::vector<std::string>{"DemolitionCreate", "DemolitionSetLogCallbackC", "DemolitionRelease"}));
    EXPECT_TRUE(host.Libraries().empty());
    EXPECT_EQ(CountOf(LogText(), "Error: Couldn't setup Notch"), 1) << LogText();
    EXPECT_NE(LogText().find("no DemolitionLoadDFX"), std::string::npos) << LogText();
}

TEST_F(NotchHostTest, FilesThatAreNoCompleteLibraryAreRefusedBeforeLoading)
{
    vxtest::TempFolder folder;
    std::ifstream in(kBlock, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The cuts below are taken from the real library, which must be long enough for 64 bytes and
    // half the file to be true fragments.
    ASSERT_GT(whole.size(), 4096u);
    // The stream is a temporary, so it is flushed and closed at the end of its statement and the
    // file is complete before its path is returned.
    auto write = [&](const char* name, const std::string& bytes) {
        const fs::path p = folder.Path() / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    };
    fs::create_directories(folder.Path() / "folder.dfxdll");
    const fs::path fifo = folder.Path() / "fifo.dfxdll";
    // Opening a pipe for reading normally waits for a writer, and none ever comes here. The check
    // must recognise the file type without such an open, or the test would hang instead of
    // failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<fs::path> refused = {
        folder.Path() / "missing.dfxdll",
        write("empty.dfxdll", ""),
        write("text.dfxdll", "This is not a block library, only some text.\n"),
        write("header.dfxdll", whole.substr(0, 64)),
        write("half.dfxdll", whole.substr(0, whole.size() / 2)),
        write("cut.dfxdll", whole.substr(0, whole.size() - 1)),
        folder.Path() / "folder.dfxdll",
        fifo,
    };
    for (const fs::path& p : refused)
    {
        SCOPED_TRACE(p.filename().string());
        logger.Clear();
        // CheckSharedObjectFile returns the reason for refusing, and an empty text means the file
        // is accepted. A file cut short by a single byte must already give a reason.
        EXPECT_FALSE(CheckSharedObjectFile(p).empty());
        EXPECT_FALSE(host.EnsureLibrary(p));
        EXPECT_EQ(host.CreateInstance(p), nullptr);
        EXPECT_TRUE(host.Libraries().empty());
        // Two lines because two requests were made, one by EnsureLibrary and one by
        // CreateInstance.
        EXPECT_EQ(CountOf(LogText(), "Error: Couldn't setup Notch"), 2) << LogText();
    }
    // A full copy in the same folder passes, so the refusals above come from the files themselves
    // and not from their place or extension.
    EXPECT_TRUE(CheckSharedObjectFile(write("copy.dfxdll", whole)).empty());
    EXPECT_TRUE(block.Calls().empty());
}

TEST_F(NotchHostTest, InstancesOfOneBlockShareItsLibraryUntilTheLastGoes)
{
    NotchInstancePlayer* a = host.CreateInstance(kBlock);
    NotchInstancePlayer* b = host.CreateInstance(kBlock);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // One library object serves both instances, and the document handle is what tells them apart
    // inside it.
    EXPECT_EQ(&a->Library(), &b->Library());
    EXPECT_NE(a->DocumentHandle(), b->DocumentHandle());
    ASSERT_EQ(host.Libraries().size(), 1u);
    EXPECT_EQ(CountOf(block.calls(), "DemolitionCreate"), 1);
    EXPECT_TRUE(host.DestroyInstance(a));
    EXPECT_EQ(host.Libraries().size(), 1u);
    EXPECT_EQ(CountOf(block.calls(), "DemolitionRelease"), 0);
    // Destroying the same instance again is answered with false and must not count against the
    // library, which the second instance still uses.
    EXPECT_FALSE(host.DestroyInstance(a));
    EXPECT_TRUE(host.DestroyInstance(b));
    EXPECT_TRUE(host.Libraries().empty());
    EXPECT_EQ(block.Calls().back(), "DemolitionRelease");

    // Three instances and a preloaded block cleared at once: instances first, then libraries.
    block.reset();
    for (int i = 0; i < 3; ++i) ASSERT_NE(host.CreateInstance(kBlock), nullptr);
    // The library is already loaded by the three instances, so this only asks for it again. The
    // counts below show that it is still released once, with one purge.
    ASSERT_TRUE(host.EnsureLibrary(kBlock));
    host.ReleaseAll();
    EXPECT_TRUE(host.Instances().empty());
    EXPECT_TRUE(host.Libraries().empty());
    EXPECT_EQ(CountOf(block.calls(), "DemolitionRelease"), 1);
    EXPECT_EQ(CountOf(block.calls(), "DemolitionPurgeVRAMPool"), 1);
}

TEST_F(NotchHostTest, RenderTargetSidesAreClampedAndTheCopyKeepsToTheDestination)
{
    NotchRenderTarget target(host);
    struct Size
    {
        // The size asked for and the size the target should report. Zero and negative sides become
        // 1, each side on its own: (-100000, 3) gives 1x3.
        int w, h, expectW, expectH;
    };
    for (const Size& s : {Size{0, -5, 1, 1}, Size{-100000, 3, 1, 3}, Size{7, 1, 7, 1}})
    {
        EXPECT_EQ(target.Create(s.w, s.h), 0);
        EXPECT_EQ(target.Width(), s.expectW);
        EXPECT_EQ(target.Height(), s.expectH);
    }
    // Beyond the bound the side is cut to it; a size the GL cannot make leaves the target empty.
    EXPECT_EQ(target.Create(100000, 1), -1);
    EXPECT_EQ(target.Width(), 61440);
    EXPECT_EQ(target.Shared(), nullptr);

    // The same target is usable again after the failed Create.
    ASSERT_EQ(target.Create(64, 32), 0);
    target.instance = host.CreateInstance(kBlock);
    ASSERT_NE(target.instance, nullptr);
    // A smaller destination gets its whole area; a larger one only the target's corner.
    auto small = Destination(32, 16), large = Destination(128, 64);
    ASSERT_TRUE(small && large);
    Fill(*large, 1, 0, 0, 1);
    target.Render(*small);
    target.Render(*large);
    // The copy is not scaled. Pixel (31, 15) is the last of the small destination, and (63, 31) is
    // the last that the 64x32 target covers in the large one. One step further right or up, the
    // red fill must remain.
    EXPECT_EQ(PixelAt(*small, 31, 15), kBlockColour);
    EXPECT_EQ(PixelAt(*large, 63, 31), kBlockColour);
    EXPECT_EQ(PixelAt(*large, 64, 31), (Pixel{255, 0, 0, 255}));
    EXPECT_EQ(PixelAt(*large, 63, 32), (Pixel{255, 0, 0, 255}));
    // With copy-out off the destination is left alone.
    Fill(*small, 0, 0, 1, 1);
    target.copyOut = false;
    target.Render(*small);
    EXPECT_EQ(PixelAt(*small, 0, 0), (Pixel{0, 0, 255, 255}));
    // A resize with an instance attached gives the block's video memory back.
    block.reset();
    ASSERT_EQ(target.Create(16, 16), 0);
    // The exact list also shows that a resize does not load the block or set up the instance
    // again.
    EXPECT_EQ(block.Calls(), (std::vector<std::string>{"DemolitionPurgeVRAMPool"}));
}

// Making or remaking a target leaves the caller's read and draw framebuffers bound as they were.
TEST_F(NotchHostTest, CreatingATargetGivesBackTheCallersFramebuffers)
{
    auto destination = Destination(8, 8), other = Destination(8, 8);
    ASSERT_TRUE(destination && other);
    // Two different framebuffers, because binding GL_FRAMEBUFFER sets the read and draw bindings
    // together. Code that saved one name and restored it that way would pass if both were the
    // same.
    GLuint framebuffers[2] = {};
    glGenFramebuffers(2, framebuffers);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers[0]);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, destination->texture, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers[1]);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, other->texture, 0);
    NotchRenderTarget target(host);
    // The first size makes the target and the second remakes it, which has old textures to
    // replace. Both ways must restore the bindings.
    for (const std::array<int, 2> size : {std::array<int, 2>{64, 32}, std::array<int, 2>{16, 16}})
    {
        ASSERT_EQ(target.Create(size[0], size[1]), 0);
        GLint draw = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        EXPECT_EQ(static_cast<GLuint>(draw), framebuffers[0]) << size[0];
        EXPECT_EQ(static_cast<GLuint>(read), framebuffers[1]) << size[0];
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(2, framebuffers);
}

TEST_F(NotchHostTest, TextureFormatFollowsTheColourDepth)
{
    // Set before the second host is made and initialised, so that its format comes from the 10-bit
    // depth.
    SetColourDepths(10, 10);
    NotchHost deep;
    ASSERT_TRUE(deep.Init());
    EXPECT_EQ(deep.Format(), NotchFormat_RGBA16Float);
    ASSERT_TRUE(deep.EnsureLibrary(kBlock));
    EXPECT_TRUE(deep.Libraries().front().library->floatFormat);
    // The fourth call, after create, log callback and load. The format given to the block changes
    // with the host's: 10 here, 28 at 8 bits.
    EXPECT_EQ(block.Calls()[3], "DemolitionInitRenderDeviceD3D11 format 10");
    deep.ReleaseAll();
    // The depth is global, so it is put back for whatever runs next.
    SetColourDepths(8, 8);
}

TEST_F(NotchHostTest, BlockLogLinesGoToTheNotchLogFileOnlyWhenOneIsSet)
{
    vxtest::TempFolder folder;
    const fs::path file = folder.Path() / "notch.log";
    ASSERT_TRUE(host.EnsureLibrary(kBlock));
    EXPECT_FALSE(fs::exists(file));
    // The first library has to go, or the next EnsureLibrary would find it loaded and the block
    // would have no new line to log.
    host.ReleaseAll();
    SetNotchLogFile(file);
    ASSERT_TRUE(host.EnsureLibrary(kBlock));
    // The setting is global and the file sits in a temporary folder, so it is cleared before that
    // folder is removed.
    SetNotchLogFile({});
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One line only: the first load, made with no file set, left nothing to be written later.
    EXPECT_EQ(text, "test block loaded\n");
}

TEST(NotchHostWithoutContext, NoRenderDeviceMeansNoBlockAndOneLineEachTime)
{
    // This test stands outside the fixture because the fixture always makes a context current. It
    // therefore sets and unsets its own logger.
    Logger logger;
    SetLogger(&logger);
    {
        // A context that has come and gone: nothing is current any more.
        vxapp::EglHeadlessContext context;
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
        context.Destroy();
    }
    NotchHost host;
    EXPECT_FALSE(host.Init());
    EXPECT_FALSE(host.EnsureLibrary(kBlock));
    EXPECT_EQ(host.CreateInstance(kBlock), nullptr);
    NotchRenderTarget target(host);
    EXPECT_EQ(target.Create(480, 270), -1);
    EXPECT_FALSE(host.IsInitialised());
    EXPECT_TRUE(host.Libraries().empty());
    const std::string text = logger.WindowText();
    // The text is copied and the logger unset before the locals go, so nothing can log to it while
    // the target and the host are destroyed.
    SetLogger(nullptr);
    EXPECT_EQ(CountOf(text, "Error: Couldn't setup Notch (no render device)"), 2) << text;
}
