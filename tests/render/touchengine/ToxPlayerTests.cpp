// The TouchDesigner component player on the test runtime in a headless GL context: the links
// it lists for pins, configure outcomes, float buffers, and the output pictures it fetches.
#include "render/touchengine/TOXPlayer.h"

#include "render/RenderTestKit.h"
#include "support/TestFolders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

using namespace vxte;

namespace
{
std::string Component(const char* name) { return std::string(VX_TEST_DATA_DIR) + "/touchengine/" + name; }

class ToxPlayerTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        UseTestTouchEngine(true);
    }
    void TearDown() override
    {
        player.ReleaseInstance();
        EXPECT_EQ(GetTestTouchEngineCounters().instancesAlive, 0);
        UseTestTouchEngine(false);
        vxtest::GlTest::TearDown();
    }
    // Runs the player's update until the runtime said everything it queued; the last answer.
    bool Settle()
    {
        EXPECT_TRUE(WaitForTestTouchEngineIdle(10000));
        return player.Update();
    }
    // Loads and waits until the player may start frames.
    void LoadReady(const char* name)
    {
        ASSERT_TRUE(player.Load(Component(name)));
        bool ready = false;
        for (int i = 0; i < 20 && !ready; ++i) ready = Settle();
        ASSERT_TRUE(ready) << player.ConfigureError();
    }
    // One started frame, finished, and the update that takes its pictures in.
    void RunFrame()
    {
        ASSERT_EQ(player.StartFrame(), TEResultSuccess);
        ASSERT_TRUE(WaitForTestTouchEngineIdle(10000));
        ASSERT_TRUE(player.Update());
    }
    std::vector<uint8_t> ReadTexture(uint32_t name, int width, int height)
    {
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height * 4));
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return pixels;
    }

    TOXPlayer player;
};
}  // namespace

// Each kind of link becomes the pin type the node makes of it; group headers come first in
// their group, kinds the player does not know are left out, float buffers carry the flag.
TEST_F(ToxPlayerTest, LinksBecomeEntriesOfTheirPinTypes)
{
    ASSERT_NO_FATAL_FAILURE(LoadReady("all_kinds.tox"));
    std::vector<ToxLinkEntry> inputs, outputs;
    ASSERT_TRUE(player.GetLinks(0, inputs));
    ASSERT_TRUE(player.GetLinks(1, outputs));
    struct Expected
    {
        const char* id;
        int32_t type;
        int32_t buffer;
    };
    const Expected wantedInputs[] = {{"Parameters", 22, 0}, {"Speed", 1, 0},   {"Offset", 11, 0}, {"Position", 13, 0},
                                     {"Tint", 6, 0},        {"Count", 2, 0},   {"Size", 21, 0},   {"Wide", 1, 0},
                                     {"Enabled", 3, 0},     {"Label", 4, 0},   {"Curve", 1, 1},   {"Xform", 81, 1},
                                     {"Pictures", 22, 0},   {"Source", 7, 0}};
    ASSERT_EQ(inputs.size(), std::size(wantedInputs));
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        EXPECT_EQ(inputs[i].identifier, wantedInputs[i].id) << i;
        EXPECT_EQ(inputs[i].dataType, wantedInputs[i].type) << wantedInputs[i].id;
        EXPECT_EQ(inputs[i].bufferFlag, wantedInputs[i].buffer) << wantedInputs[i].id;
    }
    const Expected wantedOutputs[] = {{"Results", 22, 0}, {"Image", 7, 0}, {"Copy", 7, 0},    {"Level", 1, 0},
                                      {"Flag", 3, 0},     {"Text", 4, 0},  {"Frames", 2, 0}, {"Moved", 81, 1}};
    ASSERT_EQ(outputs.size(), std::size(wantedOutputs));
    for (size_t i = 0; i < outputs.size(); ++i)
    {
        EXPECT_EQ(outputs[i].identifier, wantedOutputs[i].id) << i;
        EXPECT_EQ(outputs[i].dataType, wantedOutputs[i].type) << wantedOutputs[i].id;
    }
    // One placeholder per texture input, one image per texture output.
    EXPECT_EQ(player.Renderer()->GetInputImageCount(), 1u);
    EXPECT_EQ(player.Renderer()->outputImages.size(), 2u);
}

// The configure outcomes: a notice of a configure under way changes nothing, a component the
// runtime cannot read fails with its reason and stops the player, a missing file fails the load.
TEST_F(ToxPlayerTest, ConfigureOutcomes)
{
    ASSERT_TRUE(player.Load(Component("broken.tox")));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Settle());
    EXPECT_TRUE(player.ConfigureFailed());
    EXPECT_EQ(player.ConfigureError(),
              "There was an error configuring TouchEngine: The component file does not describe a component");

    ASSERT_NO_FATAL_FAILURE(LoadReady("other.tox"));
    EXPECT_FALSE(player.ConfigureFailed());
    // A late notice with the under-way code is not a configure: the player stays ready.
    player.OnEvent(TEEventInstanceDidConfigure, TEResultCancelled);
    EXPECT_TRUE(player.Update());
    EXPECT_FALSE(player.ConfigureFailed());

    EXPECT_FALSE(player.Load(Component("missing.tox")));
    UseTestTouchEngine(false);
    EXPECT_FALSE(player.Load(Component("other.tox")));
}

// A component path that names no regular file fails the load as a missing one does: a named
// pipe would hold the configure in its open until something wrote into it.
TEST_F(ToxPlayerTest, AComponentThatIsNoFileFailsTheLoad)
{
    vxtest::TempFolder temp;
    ASSERT_EQ(mkfifo((temp / "pipe.tox").c_str(), 0600), 0);
    std::filesystem::create_directories(temp / "folder.tox");
    for (const char* name : {"pipe.tox", "folder.tox"})
        EXPECT_FALSE(player.Load((temp / name).string())) << name;
    // The player is still good for a component file.
    ASSERT_NO_FATAL_FAILURE(LoadReady("other.tox"));
}

// A float buffer of two channels of nine values gives 18 floats, channel by channel, when nine
// are expected; with another count expected it gives none.
TEST_F(ToxPlayerTest, FloatBufferChannelsComeInOrder)
{
    ASSERT_NO_FATAL_FAILURE(LoadReady("channels.tox"));
    std::vector<float> values;
    ASSERT_TRUE(player.GetFloatBufferValue("Pair", values, TELinkValueDefault, 9));
    ASSERT_EQ(values.size(), 18u);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[8], 9.0f);
    EXPECT_EQ(values[9], 11.0f);
    EXPECT_EQ(values[17], 19.0f);
    values.clear();
    EXPECT_TRUE(player.GetFloatBufferValue("Pair", values, TELinkValueDefault, 3));
    EXPECT_TRUE(values.empty());
}

// After a frame the changed texture outputs are fetched: the first shows its source colour,
// the second the picture given to the texture input; an identifier the image layout does not
// know is passed over.
TEST_F(ToxPlayerTest, OutputPicturesFollowTheirSources)
{
    ASSERT_NO_FATAL_FAILURE(LoadReady("all_kinds.tox"));
    const float green[4] = {0.0f, 1.0f, 0.0f, 1.0f};
    ASSERT_TRUE(player.SetDoubleValues("Tint", green, 4));

    // The picture for the texture input: a blue 8 x 8 texture.
    GLuint blue = 0;
    glGenTextures(1, &blue);
    glBindTexture(GL_TEXTURE_2D, blue);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 2] = pixels[i + 3] = 255;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    OpenGLRenderer& renderer = *player.Renderer();
    ASSERT_TRUE(renderer.SetInputImage(blue, 8, 8, 0));
    EXPECT_FALSE(renderer.SetInputImage(blue, 8, 8, 1));
    TEOpenGLTexture* given = nullptr;
    ASSERT_TRUE(renderer.GetInputImage(0, given));
    EXPECT_FALSE(renderer.GetInputImage(0, given)) << "the changed bit is cleared by the hand-over";
    ASSERT_EQ(TEInstanceLinkSetTextureValue(player.Instance(), "Source", given, renderer.GetGraphicsContext()),
              TEResultSuccess);
    TERelease_(given);

    player.OnLinkEvent(player.Instance(), TELinkEventValueDidChange, "NotALink");
    ASSERT_NO_FATAL_FAILURE(RunFrame());
    int32_t width = 0, height = 0;
    uint32_t name = 0;
    ASSERT_TRUE(renderer.GetOutputImage(0, width, height, name));
    EXPECT_EQ(width, 32);
    EXPECT_EQ(height, 16);
    std::vector<uint8_t> image = ReadTexture(name, width, height);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[1], 255);
    EXPECT_EQ(image[2], 0);
    ASSERT_TRUE(renderer.GetOutputImage(1, width, height, name));
    image = ReadTexture(name, width, height);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[2], 255);
    EXPECT_FALSE(renderer.GetOutputImage(2, width, height, name));
    glDeleteTextures(1, &blue);
}

// A layout change rebuilds the images; the pictures come on the update after it, not in it.
TEST_F(ToxPlayerTest, PicturesComeOnTheUpdateAfterALayoutChange)
{
    ASSERT_NO_FATAL_FAILURE(LoadReady("other.tox"));
    ASSERT_EQ(player.StartFrame(), TEResultSuccess);
    ASSERT_TRUE(WaitForTestTouchEngineIdle(10000));
    player.OnLinkEvent(player.Instance(), TELinkEventLayoutDidChange, "");
    int32_t width = 0, height = 0;
    uint32_t name = 0;
    EXPECT_TRUE(player.Update());
    EXPECT_FALSE(player.Renderer()->GetOutputImage(0, width, height, name));
    ASSERT_NO_FATAL_FAILURE(RunFrame());
    ASSERT_TRUE(player.Renderer()->GetOutputImage(0, width, height, name));
    EXPECT_EQ(width, 16);
}

// A layout change lets go of the pictures of the layout before: no output shows a picture of
// the old layout (which may have been another link's) until its own comes, the images are as
// many as the new layout's texture outputs, and their textures are unlocked for the runtime.
TEST_F(ToxPlayerTest, ALayoutChangeLetsGoOfTheOldLayoutsPictures)
{
    ASSERT_NO_FATAL_FAILURE(LoadReady("all_kinds.tox"));
    ASSERT_NO_FATAL_FAILURE(RunFrame());
    OpenGLRenderer& renderer = *player.Renderer();
    int32_t width = 0, height = 0;
    uint32_t name = 0;
    ASSERT_TRUE(renderer.GetOutputImage(0, width, height, name));
    ASSERT_TRUE(renderer.GetOutputImage(1, width, height, name));
    TEOpenGLTexture* held = renderer.outputImages[0].texture;
    ASSERT_NE(held, nullptr);
    TERetain(held);
    EXPECT_TRUE(held->locked);
    for (int change = 0; change < 3; ++change)
    {
        SCOPED_TRACE(change);
        player.OnLinkEvent(player.Instance(), TELinkEventLayoutDidChange, "");
        EXPECT_TRUE(player.Update());
        EXPECT_EQ(renderer.outputImages.size(), 2u);
        EXPECT_FALSE(renderer.GetOutputImage(0, width, height, name)) << "a picture of the old layout";
        EXPECT_FALSE(renderer.GetOutputImage(1, width, height, name)) << "a picture of the old layout";
    }
    EXPECT_FALSE(held->locked) << "the old picture is still locked";
    TERelease_(held);
    ASSERT_NO_FATAL_FAILURE(RunFrame());
    EXPECT_TRUE(renderer.GetOutputImage(0, width, height, name));
    EXPECT_TRUE(renderer.GetOutputImage(1, width, height, name));
}
