// A fixture's pixels in a real headless GL context: textures of known texels sampled at a
// model's pixels by the point-sampling program, the squares drawn with their colours, and the
// packed levels written into real DMX output universes.
#include "stage/objects/FixturePixels.h"

#include "core/util/LogCapture.h"
#include "render/RenderTestKit.h"
#include "stage/objects/ObjectsTestKit.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <memory>
#include <string>
#include <vector>

namespace
{
class FixturePixelsTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GlTest::SetUp());
        universes.Allocate();
    }
    void TearDown() override
    {
        pixels.reset();
        GlTest::TearDown();
    }
    // Samples a texture of the given RGBA8 texels (rows from the top) with the model.
    void SampleTexels(const FixtureModel& model, int width, int height, const std::vector<std::array<uint8_t, 4>>& topFirst)
    {
        std::vector<uint8_t> data(size_t(width) * height * 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 4; ++c)  // a texture's first row is its bottom
                    data[(size_t(height - 1 - y) * width + x) * 4 + c] = topFirst[size_t(y) * width + x][c];
        texture = GlTexture::Create2D(width, height, data.data());
        ASSERT_TRUE(texture);
        pixels = std::make_unique<FixturePixels>();
        ASSERT_TRUE(pixels->Rebuild(&model));
        pixels->Sample(texture->GetId());
    }
    std::vector<int> Levels(long universe, int from, int count)
    {
        std::vector<int> v;
        for (int c = from; c < from + count; ++c) v.push_back(universes.Out(universe)[c]);
        return v;
    }

    vxdmx::DmxUniverses universes;
    GlTextureRef texture;
    std::unique_ptr<FixturePixels> pixels;
};

// A model of single pixels at the given positions, all in the DMX order given.
FixtureModel ModelOfPoints(std::vector<glm::vec2> at, std::vector<int32_t> order, FixturePixelType type = FixturePixelType_RGB)
{
    FixtureModel m;
    m.rows = m.columns = 1;
    m.pixelType = type;
    for (size_t i = 0; i < at.size(); ++i)
    {
        FixturePixel p;
        p.x = at[i].x;
        p.y = at[i].y;
        p.id = int32_t(i);
        p.connected = true;
        m.pixels.push_back(p);
    }
    m.dmxOrder = std::move(order);
    return m;
}

std::array<int, 4> PixelRgba8(glm::vec4 c)
{
    return {int(std::lround(c.r * 255)), int(std::lround(c.g * 255)), int(std::lround(c.b * 255)), int(std::lround(c.a * 255))};
}
}  // namespace

// Each pixel reads the texel under it, rows counted from the panel's top, in the DMX order; an
// order entry naming no pixel is left out and a pixel off the panel reads transparent black.
TEST_F(FixturePixelsTest, EachPixelReadsTheTexelUnderItInDmxOrder)
{
    std::unique_ptr<FixtureModel> model(CreateBlankFixtureModel());  // 4 x 4, row by row from the top
    model->dmxOrder = {15, 0, 99, 5, -1, 10};
    FixturePixel off;
    off.x = 0.7f;  // past the right edge
    model->pixels.push_back(off);
    model->dmxOrder.push_back(16);

    std::vector<std::array<uint8_t, 4>> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back({uint8_t(x * 60), uint8_t(y * 60), 200, 255});
    ASSERT_NO_FATAL_FAILURE(SampleTexels(*model, 4, 4, texels));

    const std::vector<FixturePixelSample>& p = pixels->Pixels();
    ASSERT_EQ(p.size(), 5u);
    const int expectedIndex[] = {15, 0, 5, 10, 16};
    const std::array<int, 4> expected[] = {{180, 180, 200, 255}, {0, 0, 200, 255}, {60, 60, 200, 255},
                                           {120, 120, 200, 255}, {0, 0, 0, 0}};
    for (size_t i = 0; i < p.size(); ++i)
    {
        EXPECT_EQ(p[i].pixelIndex, expectedIndex[i]);
        EXPECT_EQ(PixelRgba8(p[i].colour), expected[i]) << "entry " << i;
    }
    EXPECT_FLOAT_EQ(p[0].coordinate.x, 0.875f);
    EXPECT_FLOAT_EQ(p[0].coordinate.y, 0.875f);
    EXPECT_EQ(pixels->PingPongIndex(), 0);

    // The next pass captures into the other buffer set and reads the new content.
    GlTextureRef red = vxtest::SolidTexture(2, 2, {255, 0, 0, 255});
    pixels->Sample(red->GetId());
    EXPECT_EQ(pixels->PingPongIndex(), 1);
    EXPECT_EQ(PixelRgba8(pixels->Pixels()[1].colour), (std::array<int, 4>{255, 0, 0, 255}));
    pixels->Sample(texture->GetId());
    EXPECT_EQ(PixelRgba8(pixels->Pixels()[1].colour), (std::array<int, 4>{0, 0, 200, 255}));

    EXPECT_FALSE(pixels->Rebuild(nullptr));
    EXPECT_TRUE(pixels->Pixels().empty());
    EXPECT_FALSE(pixels->HasGpuObjects());
}

// The channels of one pixel per pixel type, white method, dimming and alpha, as they land from
// channel 1 of the start universe.
TEST_F(FixturePixelsTest, PixelTypesPackTheirChannelsInTheirOrder)
{
    struct Case
    {
        FixturePixelType type;
        const char* custom;
        DMXPixelCalcMethod_ white;
        std::array<uint8_t, 4> texel;
        float dimming;
        std::vector<int> levels;
    };
    const Case cases[] = {
        {FixturePixelType_RGB, "", DMXPixelCalcMethod_Luminance, {255, 0, 255, 255}, 1.0f, {255, 0, 255}},
        {FixturePixelType_BGR, "", DMXPixelCalcMethod_Luminance, {255, 0, 0, 255}, 1.0f, {0, 0, 255}},
        {FixturePixelType_RGBW, "", DMXPixelCalcMethod_Luminance, {255, 0, 0, 255}, 1.0f, {255, 0, 0, 54}},
        {FixturePixelType_BGRW, "", DMXPixelCalcMethod_Average, {255, 0, 0, 255}, 1.0f, {0, 0, 255, 84}},
        {FixturePixelType_W, "", DMXPixelCalcMethod_Maximum, {255, 0, 0, 255}, 1.0f, {255}},
        {FixturePixelType_W, "", DMXPixelCalcMethod_Minimum, {255, 0, 0, 255}, 1.0f, {0}},
        // Output opacity 0.5 under full white.
        {FixturePixelType_RGB, "", DMXPixelCalcMethod_Luminance, {255, 255, 255, 255}, 0.5f, {127, 127, 127}},
        {FixturePixelType_RGBW, "", DMXPixelCalcMethod_Luminance, {255, 255, 255, 255}, 0.5f, {127, 127, 127, 127}},
        // Custom letters: white, amber and yellow from the colour; an unknown letter is 0.
        {FixturePixelType_CUSTOM, "RGBWAYX", DMXPixelCalcMethod_Luminance, {255, 255, 0, 255}, 1.0f,
         {255, 255, 0, 0, 255, 225, 0}},
        // Alpha weighs R, G and B but not the custom white.
        {FixturePixelType_CUSTOM, "RGBW", DMXPixelCalcMethod_Luminance, {255, 255, 255, 0}, 1.0f, {0, 0, 0, 255}},
        {FixturePixelType_RGBW, "", DMXPixelCalcMethod_Luminance, {255, 255, 255, 0}, 1.0f, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        FixtureModel model = ModelOfPoints({{0.0f, 0.0f}}, {0}, c.type);
        model.customOrder = c.custom;
        model.numberOfBytes = int32_t(model.customOrder.size());
        model.whiteMethod = c.white;
        ASSERT_NO_FATAL_FAILURE(SampleTexels(model, 1, 1, {c.texel}));
        universes.ZeroOut();
        std::vector<vxdmx::DmxWrittenSpan> written;
        pixels->WriteDmx(universes, {3, 1, true, c.dimming}, written);
        const int n = int(c.levels.size());
        EXPECT_EQ(Levels(3, 0, n + 1), [&] {
            std::vector<int> v = c.levels;
            v.push_back(0);
            return v;
        }()) << FixturePixelTypeText(c.type) << " " << c.custom << " white " << c.white;
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].universe, 3);
        EXPECT_EQ(written[0].startChannelIndex, 0);
        EXPECT_EQ(written[0].channelCount, n);
    }
}

// Read-back colours outside 0..1 (a float content texture) become the nearest level instead of
// a byte that wrapped round.
TEST_F(FixturePixelsTest, ColoursOutsideZeroToOneAreClampedBeforeTheyBecomeLevels)
{
    const float texel[4] = {2.0f, -1.0f, 0.5f, 1.5f};
    GlTexture::Format format;
    format.internalFormat = GL_RGBA32F;
    format.dataType = GL_FLOAT;
    format.minFilter = format.magFilter = GL_NEAREST;
    texture = GlTexture::Create2D(1, 1, texel, format);
    ASSERT_TRUE(texture);
    FixtureModel model = ModelOfPoints({{0.0f, 0.0f}}, {0}, FixturePixelType_RGBW);
    model.whiteMethod = DMXPixelCalcMethod_Maximum;
    pixels = std::make_unique<FixturePixels>();
    ASSERT_TRUE(pixels->Rebuild(&model));
    pixels->Sample(texture->GetId());
    ASSERT_FLOAT_EQ(pixels->Pixels()[0].colour.r, 2.0f);  // the float content reaches the pixel as it is

    std::vector<vxdmx::DmxWrittenSpan> written;
    pixels->WriteDmx(universes, {0, 1, true, 1.0f}, written);
    EXPECT_EQ(Levels(0, 0, 4), (std::vector<int>{255, 0, 127, 255}));
    // A dimming above 1 (a master opacity and an output opacity from a peer) does not brighten.
    pixels->WriteDmx(universes, {0, 1, true, 4.0f}, written);
    EXPECT_EQ(Levels(0, 0, 4), (std::vector<int>{255, 0, 127, 255}));
}

// Where the pixels land: the start universe and channel, a pixel moved to the next universe
// when it may not straddle one, nothing for a negative universe or channel 0, and channels past
// universe 65535 dropped and logged once, with only what was written reported.
TEST_F(FixturePixelsTest, PixelsLandFromTheStartAddressAndNothingLeavesTheBuffer)
{
    struct Case
    {
        int universe, channel;
        bool splitting;
        std::vector<vxdmx::DmxWrittenSpan> written;
        bool logs;
    };
    const Case cases[] = {
        {1, 1, true, {{1, 0, 6}}, false},
        {0, 511, false, {{1, 0, 6}}, false},
        {0, 511, true, {{0, 510, 6}}, false},
        {0, 510, false, {{0, 509, 6}}, false},  // the second pixel just fits the next universe
        {0, 509, false, {{0, 508, 3}, {1, 0, 3}}, false},
        {-1, 1, true, {}, false},
        {1, 0, true, {}, false},
        {2, 600, true, {{2, 511, 6}}, false},  // counts as channel 512
        {65535, 509, true, {{65535, 508, 4}}, true},
        {65535, 510, false, {{65535, 509, 3}}, true},
        {70000, 1, true, {}, true},
    };
    FixtureModel model = ModelOfPoints({{-0.25f, 0.0f}, {0.25f, 0.0f}}, {0, 1});
    std::vector<std::array<uint8_t, 4>> texels = {{10, 20, 30, 255}, {40, 50, 60, 255}};
    ASSERT_NO_FATAL_FAILURE(SampleTexels(model, 2, 1, texels));
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        universes.ZeroOut();
        std::vector<vxdmx::DmxWrittenSpan> written;
        pixels->WriteDmx(universes, {c.universe, c.channel, c.splitting, 1.0f}, written);
        const std::string label = std::to_string(c.universe) + "/" + std::to_string(c.channel);
        ASSERT_EQ(written.size(), c.written.size()) << label;
        std::vector<int> landed;
        for (size_t i = 0; i < written.size(); ++i)
        {
            EXPECT_EQ(written[i].universe, c.written[i].universe) << label;
            EXPECT_EQ(written[i].startChannelIndex, c.written[i].startChannelIndex) << label;
            EXPECT_EQ(written[i].channelCount, c.written[i].channelCount) << label;
            for (long k = 0; k < written[i].channelCount; ++k)
            {
                const long at = written[i].universe * 512 + written[i].startChannelIndex + k;
                landed.push_back(universes.Out(at / 512)[at % 512]);
            }
        }
        const std::vector<int> all = {10, 20, 30, 40, 50, 60};
        EXPECT_EQ(landed, std::vector<int>(all.begin(), all.begin() + long(landed.size()))) << label;
        EXPECT_EQ(log.Contains("past universe 65535 and are not sent"), c.logs) << label << log.Text();
        if (c.logs)
        {
            log.Reset();
            written.clear();
            pixels->WriteDmx(universes, {c.universe, c.channel, c.splitting, 1.0f}, written);
            EXPECT_FALSE(log.Contains("not sent")) << "logged again at " << label;
        }
    }
    EXPECT_EQ(FixtureDmxEnd(model, {0, 511, false, 1.0f}), 512 + 6);
    EXPECT_EQ(FixtureDmxEnd(model, {1, 1, true, 1.0f}), 512 + 6);
    // The default 4 x 4 RGB fixture from universe 1, channel 1 ends at universe 1, channel 48;
    // from channel 500 without straddling, its pixels go on at channel 1 of universe 2.
    std::unique_ptr<FixtureModel> grid(CreateBlankFixtureModel());
    for (int i = 0; i < 16; ++i) grid->dmxOrder.push_back(i);
    EXPECT_EQ(FixtureDmxEnd(*grid, {1, 1, false, 1.0f}), 512 + 48);
    EXPECT_EQ(FixtureDmxEnd(*grid, {1, 500, false, 1.0f}), 2 * 512 + 12 * 3);  // four pixels fit before 512
    EXPECT_EQ(FixtureDmxEnd(*grid, {1, 500, true, 1.0f}), 512 + 499 + 48);
}

// The squares are drawn one per pixel in the pixel's colour, 95 percent of a grid cell each.
TEST_F(FixturePixelsTest, SquaresShowThePixelColours)
{
    FixtureModel model = ModelOfPoints({{-0.25f, -0.25f}, {0.25f, -0.25f}, {-0.25f, 0.25f}, {0.25f, 0.25f}}, {0, 1, 2, 3});
    model.rows = model.columns = 2;
    model.width = model.height = 100.0f;  // 1 m
    ASSERT_NO_FATAL_FAILURE(SampleTexels(model, 2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 128}}));

    GlFboRef target = vxtest::MakeTarget(64, 64);
    vxtest::BeginTarget(*target, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    glmat::ScopedMatrices keep;
    glmat::SetProjection(glm::ortho(-0.5f, 0.5f, -0.5f, 0.5f, -1.0f, 1.0f));
    glmat::SetModelView(glm::mat4(1.0f));
    // Seen from above: the panel's top edge (z = -0.5) at the picture's top.
    pixels->Draw(glm::rotate(glm::mat4(1.0f), glm::radians(90.0f), glm::vec3(1, 0, 0)));
    const vxtest::Pixels8 picture = vxtest::ReadFbo8(*target);
    EXPECT_EQ(picture.AtTop(16, 16), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(picture.AtTop(48, 16), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(picture.AtTop(16, 48), (std::array<int, 4>{0, 0, 255, 255}));
    EXPECT_EQ(picture.AtTop(48, 48), (std::array<int, 4>{128, 128, 128, 255}));  // RGB times alpha
    EXPECT_EQ(picture.AtTop(32, 16), (std::array<int, 4>{0, 0, 0, 255}));        // the gap between squares
    EXPECT_EQ(picture.AtTop(0, 0), (std::array<int, 4>{0, 0, 0, 255}));
}

// Content that goes (state -1) turns the pixels to the cleared colour with one more pass, then
// sampling stops until content returns.
TEST_F(FixturePixelsTest, ContentThatGoesIsSampledOnceMoreThenNotAgain)
{
    FixtureModel model = ModelOfPoints({{0.0f, 0.0f}}, {0});
    ASSERT_NO_FATAL_FAILURE(SampleTexels(model, 1, 1, {{0, 0, 0, 0}}));
    GlTextureRef lit = vxtest::SolidTexture(1, 1, {255, 255, 255, 255});
    GlTextureRef cleared = vxtest::SolidTexture(1, 1, {0, 0, 0, 0});
    struct Step
    {
        int state;
        bool samples;
        int red;
    };
    const Step steps[] = {{5, true, 255}, {-1, true, 0}, {-1, false, 0}, {-1, false, 0}, {2, true, 255},
                          {0, true, 255}, {-1, true, 0}, {3, true, 255}};
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const Step& s = steps[i];
        const int pingPong = pixels->PingPongIndex();
        EXPECT_EQ(pixels->SampleFrame(s.state, (s.state == -1 ? cleared : lit)->GetId()), s.samples) << "step " << i;
        EXPECT_EQ(pixels->PingPongIndex() != pingPong, s.samples) << "step " << i;
        EXPECT_EQ(PixelRgba8(pixels->Pixels()[0].colour)[0], s.red) << "step " << i;
    }
}

namespace
{
// A stage object of the fixture type that writes through the pixels, as the fixture object does.
class PixelWriterObject : public stagetest::TestObject, public FixtureDmxWriter
{
public:
    PixelWriterObject(uint32_t id, const glm::vec3& position, int32_t type) : TestObject(id, position, type) {}
    bool IsDmxEnabled() const override { return enabled; }
    void WriteDmx(vxdmx::DmxUniverses& out, std::vector<vxdmx::DmxWrittenSpan>& written) override
    {
        pixels.WriteDmx(out, placement, written);
    }
    FixturePixels pixels;
    FixtureDmxPlacement placement;
    bool enabled = true;
};

class StageFixtureFillTest : public objectstest::ObjectsTest
{
};
}  // namespace

// The engine's fill runs every enabled fixture object of the stage in list order, and the
// universes to clear on the next frame are exactly those the fixtures wrote.
TEST_F(StageFixtureFillTest, EnabledFixturesOfTheStageWriteAndTheirUniversesAreRecorded)
{
    FixtureModel model = ModelOfPoints({{0.0f, 0.0f}}, {0});
    GlTextureRef white = vxtest::SolidTexture(1, 1, {255, 255, 255, 255});
    const auto add = [&](int32_t type, int universe, bool enabled) {
        auto* o = CreateObjectWithNewId<PixelWriterObject>(glm::vec3(0.0f), type);
        o->pixels.Rebuild(&model);
        o->pixels.Sample(white->GetId());
        o->placement = {universe, 1, true, 1.0f};
        o->enabled = enabled;
        EXPECT_TRUE(root->AddActor(o));
        return o;
    };
    add(ViewportActorType_Fixture, 4, true);
    add(ViewportActorType_Fixture, 5, false);                  // "Enabled" off
    add(ViewportActorType_NullObject, 6, true);                // not a fixture
    PixelWriterObject* last = add(ViewportActorType_Fixture, 4, true);
    last->placement.startChannel = 2;
    Add(ViewportActorType_Fixture);                            // a fixture that is no writer

    vxdmx::DmxUniverses universes;
    universes.Allocate();
    std::mutex sendLock, queueLock;
    std::vector<vxdmx::DmxQueuedWrite> queue;
    std::vector<vxdmx::DmxNodeRecord*> nodes;
    vxdmx::DmxNetworkSettings settings;
    vxdmx::dmxStreamController engine({&universes, &sendLock, &queueLock, &queue, &nodes, &settings});
    engine.AddFillSource([this](vxdmx::DmxUniverses& out, std::vector<vxdmx::DmxWrittenSpan>& written) {
        WriteStageFixtureLevels(root->ActorCollection.items, out, written);
    });
    {
        std::lock_guard<std::mutex> lock(sendLock);
        engine.FillOutputUniverses();
    }
    EXPECT_EQ(std::vector<int>(universes.Out(4), universes.Out(4) + 5), (std::vector<int>{255, 255, 255, 255, 0}));
    EXPECT_EQ(universes.Out(5)[0], 0);
    EXPECT_EQ(universes.Out(6)[0], 0);
    EXPECT_EQ(engine.UniversesToClear(), (std::vector<int32_t>{4, 4}));
}
