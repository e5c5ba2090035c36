// The video screen in a real headless GL context: what a new screen of each shape starts with,
// the saved form read and written back byte for byte, damaged entries (no segments, a mask
// that names no asset) loading with a log line, the tiles calculator, the opacity mask in the
// viewport picture with the content left whole, thrower light and a mapped canvas landing on
// the screen, and the calibration's projector preview.
#include "stage/objects/ObjectsTestKit.h"

#include "assets/AssetKinds.h"
#include "core/object/UndoApplier.h"
#include "core/util/FramebufferHelpers.h"
#include "assets/VAudioAsset.h"
#include "assets/VXGraphicsAsset.h"
#include "variables/VTextureVariables.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/StageViewport.h"
#include "stage/objects/VThrower.h"
#include "stage/objects/VVideoScreen.h"
#include "ui/CapturedLog.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <vector>

using namespace objectstest;

namespace
{
class VideoScreenTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        RegisterVideoScreenKind();
        RegisterThrowerKind();
    }
    void TearDown() override
    {
        viewport.reset();
        ObjectsTest::TearDown();
        UnregisterVideoScreenKind();
        UnregisterThrowerKind();
    }

    VVideoScreen* Screen(glm::ivec2 resolution, int32_t shape = VideoScreenShape_Flat)
    {
        auto* s = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), resolution, shape);
        s->Color.SetSilently({0.3f, 0.55f, 0.8f});
        return s;
    }

    // A thrower 2 m in front of the screen with a wide lens, on the stage and observed by the
    // screen: its image covers the whole screen. Null where it could not be added.
    VThrower* ThrowerCoveringTheScreen(VVideoScreen* s)
    {
        VThrower* t = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 3);
        t->VFov.SetSilently(60.0f);
        t->OnOwnPropertyChanged(PropId_VFov);
        if (!AddStageObject(t)) return nullptr;
        root->UpdateTransforms();
        t->UpdateFrame();
        return s->TryAddObservedObjects({t}) ? t : nullptr;
    }

    // The viewport's colour pass, top row first, RGBA.
    std::vector<unsigned char> Draw()
    {
        root->UpdateTransforms();
        viewport->DrawFrame();
        const int w = viewport->width, h = viewport->height;
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4), flipped(pixels.size());
        glBindTexture(GL_TEXTURE_2D, viewport->GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        const size_t row = static_cast<size_t>(w) * 4;
        for (int y = 0; y < h; ++y) std::copy_n(pixels.data() + (h - 1 - y) * row, row, flipped.data() + y * row);
        return flipped;
    }
    const unsigned char* At(const std::vector<unsigned char>& picture, const glm::vec3& world)
    {
        glm::vec2 at;
        EXPECT_TRUE(viewport->ProjectToScreen(world, at));
        const int x = std::clamp(static_cast<int>(at.x), 0, viewport->width - 1);
        const int y = std::clamp(static_cast<int>(at.y), 0, viewport->height - 1);
        return picture.data() + (static_cast<size_t>(y) * viewport->width + x) * 4;
    }

    std::unique_ptr<StageViewport> viewport;
};

int Green(const unsigned char* p) { return p[1] - std::max(p[0], p[2]); }

// One channel of every pixel of a read of `size`, row by row, and in `stray` the largest
// difference from expected(x) over the columns where that is not -1.
std::vector<int> ChannelOfEachPixel(const vxtest::Pixels8& read, glm::ivec2 size, int channel,
                                    const std::function<int(int)>& expected, int& stray)
{
    std::vector<int> values;
    stray = 0;
    for (int row = 0; row < size.y; ++row)
        for (int x = 0; x < size.x; ++x)
        {
            const int v = read.At(x, row)[channel];
            values.push_back(v);
            if (expected(x) >= 0) stray = std::max(stray, std::abs(v - expected(x)));
        }
    return values;
}
}  // namespace

TEST_F(VideoScreenTest, EachShapeStartsWithItsSizeNameTilesAndFlags)
{
    struct Case
    {
        int32_t shape;
        glm::ivec2 resolution;
        glm::vec3 size;
        bool curved;
    };
    const Case cases[] = {
        {VideoScreenShape_Flat, {1920, 1080}, {1.92f, 1.08f, 0.01f}, false},
        {VideoScreenShape_Curved, {1920, 1080}, {5.0f, 2.0f, 1.0f}, true},
        {VideoScreenShape_Curved, {640, 360}, {5.0f, 2.0f, 1.0f}, true},
        {VideoScreenShape_Dome, {1920, 1080}, {5.0f, 5.0f, 5.0f}, true},
        {VideoScreenShape_Cylinder, {1920, 1080}, {1.5f, 3.0f, 1.5f}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shape);
        VVideoScreen* s = Screen(c.resolution, c.shape);
        EXPECT_EQ(s->Type, ViewportActorType_VideoScreen);
        EXPECT_EQ(s->IsCurved(), c.curved);
        EXPECT_NEAR(glm::length(s->Size.current - c.size), 0.0f, 1e-5f);
        EXPECT_EQ(s->Resolution.current, c.resolution);
        EXPECT_EQ(s->Content.Size(), c.resolution);
        EXPECT_STREQ(s->Name.Text(), "Video screen 0");
        EXPECT_EQ(s->CapabilityFlags, 0x1F);
        EXPECT_EQ(s->RenderMode.current, ObjectRenderMode_Unshaded);
        EXPECT_EQ(s->AllowedRenderModes, (std::vector<int32_t>{0, 1, 2}));
        EXPECT_TRUE(s->ContentSources);
        EXPECT_TRUE(s->OverrideFrame);
        RemoveObject(s);
    }
    // A 1920 x 1080 screen's calculator starts at four panels of half its size.
    VVideoScreen* s = Screen({1920, 1080});
    EXPECT_FLOAT_EQ(s->Tiles.panelWidth, 960.0f);
    EXPECT_FLOAT_EQ(s->Tiles.panelHeight, 540.0f);
    EXPECT_EQ(s->Tiles.panelResolution, glm::ivec2(960, 540));
    EXPECT_EQ(s->Tiles.columns, 2);
    EXPECT_EQ(s->Tiles.rows, 2);
    ASSERT_TRUE(AddStageObject(s));
    VVideoScreen* second = Screen({1920, 1080});
    EXPECT_STREQ(second->Name.Text(), "Video screen 1");
}

TEST_F(VideoScreenTest, AFlatScreenKeepsItsCentimetreDepth)
{
    VVideoScreen* s = Screen({1920, 1080});
    s->Size.Set(glm::vec3(2.0f, 1.0f, 0.5f));
    s->ConstrainSize();
    EXPECT_FLOAT_EQ(s->Size.current.z, 0.01f);
    EXPECT_FLOAT_EQ(s->Size.committed.z, 0.01f);
    EXPECT_FLOAT_EQ(s->Size.current.x, 2.0f);
    ASSERT_TRUE(AddStageObject(s));
    stagetest::ExpectHeldSizeIsWhereTheNextEditStarts(*s, *undo, glm::vec3(3.0f, 2.0f, 0.4f));
}

TEST_F(VideoScreenTest, SaveLoadSaveGivesTheSameViewportBytes)
{
    VVideoScreen* flat = Screen({1024, 512});
    flat->Position.SetSilently({1.0f, 1.5f, -2.0f});
    flat->TranMask.SetSilently(true);
    flat->TranChan.SetSilently(1);
    flat->Blending.SetSilently(1);
    flat->Tiles.columns = 8;
    ASSERT_TRUE(AddStageObject(flat));
    VVideoScreen* curved = Screen({800, 600}, VideoScreenShape_Curved);
    curved->Depth.SetSilently(0.5f);
    curved->SegmentsLat.SetSilently(20);
    curved->NormalInside.SetSilently(false);
    ASSERT_TRUE(AddStageObject(curved));
    VVideoScreen* dome = Screen({512, 512}, VideoScreenShape_Dome);
    dome->SegmentsLong.SetSilently(30);
    dome->Autoblend.SetSilently(true);
    ASSERT_TRUE(AddStageObject(dome));
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 1.0f, 3.0f), ThrowerShape_Perspective, 2);
    ASSERT_TRUE(AddStageObject(thrower));
    ASSERT_TRUE(curved->TryAddObservedObjects({thrower, flat}));
    EXPECT_EQ(curved->ObservedObjects.items, (std::vector<ViewportActor*>{thrower})) << "throwers only";

    const std::string first = WriteSection();
    ClearStage();
    rapidjson::Document d = Parse(first);
    ReadViewportSection(d);
    ResolveStageObjectsAfterLoad();
    ASSERT_EQ(root->ActorCollection.Size(), 4u);
    std::vector<VVideoScreen*> screens;
    for (ViewportActor* a : root->ActorCollection.items)
        if (auto* s = dynamic_cast<VVideoScreen*>(a)) screens.push_back(s);
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0]->Resolution.current, glm::ivec2(1024, 512));
    EXPECT_EQ(screens[0]->Tiles.columns, 8);
    EXPECT_EQ(screens[1]->Shape, VideoScreenShape_Curved);
    EXPECT_EQ(screens[1]->SegmentsLat.current, 20);
    EXPECT_FALSE(screens[1]->NormalInside.current);
    EXPECT_EQ(screens[1]->ObservedObjects.Size(), 1u);
    EXPECT_EQ(screens[2]->Shape, VideoScreenShape_Dome);
    EXPECT_EQ(screens[2]->Mesh->VertexCount(), 2u * (12 * 31 + 1));
    EXPECT_EQ(WriteSection(), first);
}

TEST_F(VideoScreenTest, DamagedEntriesLoadWithALogLineAndTheRestIntact)
{
    CapturedLog log;
    auto* other = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 2);
    ASSERT_TRUE(AddStageObject(other));
    const std::string json = R"({"VXId": 950, "VXType": 0, "Type": 1, "Name": "Dome", "Pos": [0, 2, 0],
        "Data": {"Resolution": [640, 480],
                 "Curved": {"shapeType": 2, "depth": 1.0, "angle": 360, "segmentsLat": 0, "segmentsLong": 100000},
                 "TranMask": true, "TranMaskAsset": )" +
                             std::to_string(other->VXId()) + R"(, "TranChan": 9, "Blending": 2}})";
    auto* s = dynamic_cast<VVideoScreen*>(Make(json));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Shape, VideoScreenShape_Dome);
    EXPECT_EQ(s->SegmentsLat.current, kMinScreenSegments);
    EXPECT_EQ(s->SegmentsLong.current, kMaxScreenSegments);
    EXPECT_EQ(s->Mesh->VertexCount(), 2u * (4 * 129 + 1));
    EXPECT_EQ(s->TranMaskAsset.current, nullptr);
    EXPECT_TRUE(log.Has("Viewport", "names no asset")) << log.Text();
    EXPECT_TRUE(s->TranMask.current) << "what follows the bad reference still loads";
    EXPECT_EQ(s->TranChan.current, 3);
    EXPECT_EQ(s->Blending.current, 2);
    EXPECT_EQ(s->Resolution.current, glm::ivec2(640, 480));
    s->UpdateFrame();
    // A side no GPU allocates is held as read.
    auto* wide = dynamic_cast<VVideoScreen*>(
        Make(R"({"VXId": 951, "VXType": 0, "Type": 1, "Data": {"Resolution": [100000000, -3]}})"));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(wide->Resolution.current, glm::ivec2(16384, 1));
    EXPECT_FALSE(s->MaskActive);

    // An edit (or a record) with 0 segments is held too, and the mesh is built.
    VVideoScreen* curved = Screen({640, 360}, VideoScreenShape_Curved);
    curved->SegmentsLat.Set(0);
    curved->OnPropertyChanged(ScreenPropId_SegmentsLat);
    EXPECT_EQ(curved->SegmentsLat.current, kMinScreenSegments);
    EXPECT_EQ(curved->Mesh->VertexCount(), 4u * 5);
}

// A number a file can hold but a float cannot (1e39 and past) is no depth or angle: the screen
// keeps the value it had, and its mesh and bounds stay finite.
TEST_F(VideoScreenTest, ADepthOrAngleBeyondAFloatIsNotRead)
{
    struct Case
    {
        const char* what;
        const char* curved;
        int32_t shape;
        float depth;
        float angle;
    };
    const Case cases[] = {
        {"huge depth", R"({"shapeType": 1, "depth": 1e39, "segmentsLat": 8})", VideoScreenShape_Curved, 1.0f, 360.0f},
        {"huge negative depth", R"({"shapeType": 1, "depth": -1e300, "segmentsLat": 8})", VideoScreenShape_Curved, 1.0f, 360.0f},
        {"huge angle", R"({"shapeType": 3, "angle": 1e39, "depth": 0.5})", VideoScreenShape_Cylinder, 0.5f, 360.0f},
        {"usable values", R"({"shapeType": 1, "depth": 0.25, "angle": 90})", VideoScreenShape_Curved, 0.25f, 90.0f},
    };
    uint32_t id = 960;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string json = R"({"VXId": )" + std::to_string(id++) +
                                 R"(, "VXType": 0, "Type": 1, "Data": {"Resolution": [640, 360], "Curved": )" + c.curved + "}}";
        auto* s = dynamic_cast<VVideoScreen*>(Make(json));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->Shape, c.shape);
        EXPECT_FLOAT_EQ(s->Depth.current, c.depth);
        EXPECT_FLOAT_EQ(s->Angle.current, c.angle);
        ASSERT_TRUE(s->Mesh);
        for (const glm::vec3& p : s->Mesh->positions)
            ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) << p.x << " " << p.y << " " << p.z;
        EXPECT_TRUE(std::isfinite(s->BoundsHalfExtents.x) && std::isfinite(s->BoundsHalfExtents.z));
    }
}

TEST_F(VideoScreenTest, ApplyingTheTilesCalculatorIsOneUndoStep)
{
    VVideoScreen* s = Screen({1920, 1080});
    ASSERT_TRUE(AddStageObject(s));
    s->Tiles.panelWidth = 500.0f;
    s->Tiles.panelHeight = 500.0f;
    s->Tiles.panelResolution = {128, 128};
    s->Tiles.columns = 8;
    s->Tiles.rows = 4;
    EXPECT_EQ(s->Tiles.ScreenResolution(), glm::ivec2(1024, 512));
    s->ApplyTileCalculator();
    EXPECT_NEAR(glm::length(s->Size.current - glm::vec3(4.0f, 2.0f, 0.01f)), 0.0f, 1e-5f);
    EXPECT_EQ(s->Resolution.current, glm::ivec2(1024, 512));
    EXPECT_EQ(s->Content.Size(), glm::ivec2(1024, 512));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(s->Resolution.current, glm::ivec2(1920, 1080));
    EXPECT_NEAR(glm::length(s->Size.current - glm::vec3(1.92f, 1.08f, 0.01f)), 0.0f, 1e-5f);

    // Products past what an int holds saturate instead of wrapping.
    s->Tiles.columns = 100000;
    s->Tiles.panelResolution = {100000, 10};
    EXPECT_EQ(s->Tiles.ScreenResolution().x, INT32_MAX);

    // Zero in any field becomes 1.
    s->Tiles.panelWidth = 0.0f;
    s->Tiles.columns = 0;
    s->Tiles.panelResolution = {0, -5};
    s->Tiles.KeepAtLeastOne();
    EXPECT_FLOAT_EQ(s->Tiles.panelWidth, 1.0f);
    EXPECT_EQ(s->Tiles.columns, 1);
    EXPECT_EQ(s->Tiles.panelResolution, glm::ivec2(1, 1));
}

// Panels typed or stored so large that the screen's width or height is no finite number of
// metres: the size is not applied (a screen of infinite size could be neither drawn nor saved),
// the resolution still is.
TEST_F(VideoScreenTest, TilesThatGiveNoFiniteSizeLeaveTheSizeAsItWas)
{
    struct Case
    {
        const char* name;
        float width, height;
        int columns, rows, panelPixels;
    };
    for (const Case& c : {Case{"wide", 3.0e38f, 500.0f, 10, 1, 64}, Case{"tall", 500.0f, 3.0e38f, 1, 10, 64},
                          Case{"both", 3.4e38f, 3.4e38f, 2000, 2000, 2}})
    {
        SCOPED_TRACE(c.name);
        VVideoScreen* s = Screen({1920, 1080});
        ASSERT_TRUE(AddStageObject(s));
        const glm::vec3 before = s->Size.current;
        s->Tiles.panelWidth = c.width;
        s->Tiles.panelHeight = c.height;
        s->Tiles.panelResolution = {c.panelPixels, c.panelPixels};
        s->Tiles.columns = c.columns;
        s->Tiles.rows = c.rows;
        s->ApplyTileCalculator();
        EXPECT_TRUE(std::isfinite(s->Size.current.x) && std::isfinite(s->Size.current.y) &&
                    std::isfinite(s->Size.current.z));
        EXPECT_EQ(s->Size.current, before);
        EXPECT_EQ(s->Resolution.current, glm::ivec2(c.panelPixels * c.columns, c.panelPixels * c.rows));
    }
}

TEST_F(VideoScreenTest, ARedCircleMaskShowsTheContentOnlyInsideItInTheViewport)
{
    viewport = std::make_unique<StageViewport>();
    viewport->Resize(320, 180);
    viewport->LookAt({0.0f, 1.0f, 2.5f}, {0.0f, 1.0f, 0.0f});
    // A 2 x 2 m screen facing the camera, all green.
    VVideoScreen* s = Screen({256, 256});
    s->Position.SetSilently({0.0f, 1.0f, 0.0f});
    s->Size.SetSilently({2.0f, 2.0f, 0.01f});
    s->SetContentOverrideMode(ContentOverride_EditColor);
    s->Color.SetSilently({0.0f, 1.0f, 0.0f});
    ASSERT_TRUE(AddStageObject(s));
    // The mask: red inside a circle of radius 0.4 of the picture, blue (not red) outside.
    GlFboRef maskFbo = vxtest::MakeTarget(256, 256);
    vxtest::BeginTarget(*maskFbo, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    {
        std::vector<unsigned char> pixels(256 * 256 * 4);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x)
            {
                const bool inside = std::hypot(x + 0.5 - 128.0, y + 0.5 - 128.0) < 0.4 * 256;
                unsigned char* p = pixels.data() + (y * 256 + x) * 4;
                p[0] = inside ? 255 : 0;
                p[1] = 0;
                p[2] = inside ? 0 : 255;
                p[3] = 255;
            }
        glBindTexture(GL_TEXTURE_2D, maskFbo->GetColourTexture());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 256, 256, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    auto* mask = CreateObjectWithNewId<VTextureVariable>(nullptr);
    mask->SetTexture(NodeTexture::OfFramebuffer(maskFbo));

    s->UpdateFrame();
    const std::vector<unsigned char> before = Draw();
    EXPECT_GT(Green(At(before, {0.9f, 1.9f, 0.0f})), 150) << "without a mask the corner shows the content";

    s->TranMask.Set(true);
    s->TranMaskVar.Set(mask);
    s->TranChan.Set(RGBAChannel_Red);
    for (int id : {ScreenPropId_TranMask, ScreenPropId_TranMaskVar, ScreenPropId_TranChan}) s->OnPropertyChanged(id);
    s->UpdateFrame();
    EXPECT_TRUE(s->MaskActive);
    EXPECT_EQ(s->Mesh->VertexCount(), 4u) << "a masked flat screen is one quad";
    ASSERT_TRUE(s->MaskTarget);
    const std::vector<unsigned char> picture = Draw();
    EXPECT_GT(Green(At(picture, {0.0f, 1.0f, 0.0f})), 150) << "the middle, inside the circle";
    EXPECT_GT(Green(At(picture, {0.5f, 1.3f, 0.0f})), 150);
    EXPECT_LT(Green(At(picture, {0.9f, 1.9f, 0.0f})), 30) << "a corner, outside the circle";
    EXPECT_LT(Green(At(picture, {-0.9f, 0.1f, 0.0f})), 30);

    // What goes to the outputs keeps the whole picture, corners included.
    const std::shared_ptr<NodeTexture> content = s->GetContentTexture();
    ASSERT_TRUE(content);
    const vxtest::Pixels8 whole = vxtest::ReadTexture8(content->GetId(), content->GetWidth(), content->GetHeight());
    EXPECT_EQ(whole.At(2, 2), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(whole.At(128, 128), (std::array<int, 4>{0, 255, 0, 255}));

    // When the variable goes (announced as the variable lists do) the mask goes with it and
    // the screen shows whole again.
    NotifyObjectRemoved(RemovalPayload(static_cast<VVariable*>(mask)));
    RemoveObject(mask);
    EXPECT_EQ(s->TranMaskVar.current, nullptr);
    s->UpdateFrame();
    EXPECT_FALSE(s->MaskActive);
    EXPECT_FALSE(s->MaskTarget);
    EXPECT_EQ(s->Mesh->VertexCount(), 24u);
    EXPECT_GT(Green(At(Draw(), {0.9f, 1.9f, 0.0f})), 150);
}

// A mask of another size than the screen is read bilinear and held at its edges, whichever way
// it was made. A texture variable's picture (and an image asset's thumbnail) is a framebuffer's,
// whose own wrap repeats past its edges (a clear border stretched took in the opposite, opaque
// one) and whose own filter takes the nearest texel where the mask is shrunk (one-pixel stripes
// came out clear or opaque, not half).
TEST_F(VideoScreenTest, AMaskOfAnotherSizeKeepsItsEdgesAndIsTheSameWhicheverWayItWasMade)
{
    const glm::ivec2 screen(32, 16);
    struct Case
    {
        const char* what;
        glm::ivec2 size;
        std::function<int(int)> red;  // of a column
        std::function<int(int)> alpha;  // of the screen's column, or -1 where left unchecked
    } cases[] = {
        // Stretched eight times: the clear first column covers the screen's first four.
        {"stretched", {4, 2}, [](int x) { return x == 0 ? 0 : 255; }, [](int x) { return x < 4 ? 0 : -1; }},
        {"shrunk", {64, 32}, [](int x) { return x % 2 ? 255 : 0; }, [](int) { return 128; }},
    };
    for (const Case& c : cases)
    {
        std::vector<int> uploaded;
        for (bool framebuffer : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (framebuffer ? ", a framebuffer's picture" : ", uploaded"));
            VVideoScreen* s = Screen(screen);
            s->SetContentOverrideMode(ContentOverride_EditColor);
            s->Color.SetSilently({0.0f, 1.0f, 0.0f});
            ASSERT_TRUE(AddStageObject(s));
            const NodeTextureRef picture = RedColumns(c.size, c.red, framebuffer);
            ASSERT_TRUE(picture);
            auto* mask = CreateObjectWithNewId<VTextureVariable>(nullptr);
            mask->SetTexture(picture);
            s->TranMask.Set(true);
            s->TranMaskVar.Set(mask);
            s->TranChan.Set(RGBAChannel_Red);
            for (int id : {ScreenPropId_TranMask, ScreenPropId_TranMaskVar, ScreenPropId_TranChan}) s->OnPropertyChanged(id);
            s->UpdateFrame();
            ASSERT_TRUE(s->MaskTarget);
            const vxtest::Pixels8 masked = vxtest::ReadFbo8(*s->MaskTarget);
            int stray = 0;
            const std::vector<int> alphas = ChannelOfEachPixel(masked, screen, 3, c.alpha, stray);
            EXPECT_LE(stray, 1);
            if (!framebuffer)
                uploaded = alphas;
            else
                EXPECT_EQ(alphas, uploaded);
        }
    }
}

// A picture a node hands the screen at another size than its resolution is stretched or shrunk
// onto it bilinear and held at its edges, whichever way it was made. A node's picture is a
// framebuffer's, whose own wrap repeats past its edges (the stretched blue left column took in
// the opposite red border) and whose own filter takes the nearest texel when shrunk (one-pixel
// stripes came out red or blue, not their mean).
TEST_F(VideoScreenTest, ContentOfAnotherSizeKeepsItsEdgesAndIsTheSameWhicheverWayItWasMade)
{
    const glm::ivec2 screen(32, 16);
    struct Case
    {
        const char* what;
        glm::ivec2 size;
        std::function<int(int)> red;    // of a column
        std::function<int(int)> shown;  // red of the screen's column, or -1 where left unchecked
    } cases[] = {
        // Stretched eight times: the blue first column covers the screen's first four.
        {"stretched", {4, 2}, [](int x) { return x == 0 ? 0 : 255; }, [](int x) { return x < 4 ? 0 : -1; }},
        {"shrunk", {64, 32}, [](int x) { return x % 2 ? 255 : 0; }, [](int) { return 128; }},
    };
    for (const Case& c : cases)
    {
        std::vector<int> uploaded;
        for (bool framebuffer : {false, true})
        {
            SCOPED_TRACE(std::string(c.what) + (framebuffer ? ", a framebuffer's picture" : ", uploaded"));
            VVideoScreen* s = Screen(screen);
            ASSERT_TRUE(AddStageObject(s));
            s->ResetFrameContent();
            s->UpdateFrame();
            const NodeTextureRef picture = RedColumns(c.size, c.red, framebuffer);
            ASSERT_TRUE(picture);
            s->ResetFrameContent();
            s->RenderTextureToContent(picture);
            s->UpdateFrame();
            const std::shared_ptr<NodeTexture> content = s->GetContentTexture();
            ASSERT_TRUE(content);
            ASSERT_EQ(content->GetWidth(), screen.x);
            const vxtest::Pixels8 shown = vxtest::ReadTexture8(content->GetId(), content->GetWidth(), content->GetHeight());
            int stray = 0;
            const std::vector<int> reds = ChannelOfEachPixel(shown, screen, 0, c.shown, stray);
            EXPECT_LE(stray, 1);
            if (!framebuffer)
                uploaded = reds;
            else
                EXPECT_EQ(reds, uploaded);
        }
    }
}

// The viewport shows a screen's picture shrunk or stretched to wherever the screen stands, so it
// reads it bilinear: the content is a framebuffer's, whose own filter takes the nearest texel
// when shrunk, and one-pixel columns seen at about a 2.5th of their size came out as runs of
// pure red and pure blue instead of their mixtures.
TEST_F(VideoScreenTest, ThePictureShrunkInTheViewportIsReadBilinear)
{
    viewport = std::make_unique<StageViewport>();
    viewport->Resize(320, 180);
    viewport->LookAt({0.0f, 1.0f, 3.0f}, {0.0f, 1.0f, 0.0f});
    VVideoScreen* s = Screen({256, 256});
    s->Position.SetSilently({0.0f, 1.0f, 0.0f});
    s->Size.SetSilently({2.0f, 2.0f, 0.01f});
    ASSERT_TRUE(AddStageObject(s));
    const NodeTextureRef columns = RedAndBlueColumns(256, 256);
    ASSERT_TRUE(columns);
    s->ResetFrameContent();
    s->UpdateFrame();
    s->ResetFrameContent();
    s->RenderTextureToContent(columns);
    s->UpdateFrame();
    const std::vector<unsigned char> picture = Draw();

    // The screen's middle half, about 2.5 texels to a pixel.
    glm::vec2 left, right;
    ASSERT_TRUE(viewport->ProjectToScreen({-0.5f, 1.0f, 0.005f}, left));
    ASSERT_TRUE(viewport->ProjectToScreen({0.5f, 1.0f, 0.005f}, right));
    const int y = static_cast<int>(left.y);
    ASSERT_NO_FATAL_FAILURE(ExpectTheShrunkColumnsReadBilinear(picture, viewport->width, left, right, y - 10, y + 10));
}

TEST_F(VideoScreenTest, AThrowerBehindAMaskedScreenShowsThroughItsClearPart)
{
    viewport = std::make_unique<StageViewport>();
    viewport->Resize(320, 180);
    viewport->LookAt({0.0f, 1.0f, 2.5f}, {0.0f, 1.0f, 0.0f});
    // A 2 x 2 m green screen facing the camera and, half a metre behind it, a magenta thrower
    // turned to throw to the right, so that the camera sees its frustum edges across.
    VVideoScreen* s = Screen({64, 64});
    s->Position.SetSilently({0.0f, 1.0f, 0.0f});
    s->Size.SetSilently({2.0f, 2.0f, 0.01f});
    s->SetContentOverrideMode(ContentOverride_EditColor);
    s->Color.SetSilently({0.0f, 1.0f, 0.0f});
    ASSERT_TRUE(AddStageObject(s));
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.3f, 1.2f, -0.5f), ThrowerShape_Perspective, 2);
    thrower->Rotation.SetSilently(glm::angleAxis(glm::radians(-90.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
    thrower->Color.SetSilently({1.0f, 0.0f, 1.0f});
    ASSERT_TRUE(AddStageObject(thrower));
    root->UpdateTransforms();
    const float top = 0.25f * std::tan(thrower->VFov.current * 0.5f * 0.017453292f);
    const float right = top * thrower->GetCameraAspect();
    const glm::vec3 edge = glm::vec3(thrower->WorldMatrix * glm::vec4(0.8f * glm::vec3(right, top, -0.25f), 1.0f));
    auto magenta = [&](const std::vector<unsigned char>& picture) {
        glm::vec2 at;
        EXPECT_TRUE(viewport->ProjectToScreen(edge, at));
        int best = -1000;
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
            {
                const int x = std::clamp(static_cast<int>(at.x) + dx, 0, viewport->width - 1);
                const int y = std::clamp(static_cast<int>(at.y) + dy, 0, viewport->height - 1);
                const unsigned char* p = picture.data() + (static_cast<size_t>(y) * viewport->width + x) * 4;
                best = std::max(best, std::min(p[0], p[2]) - p[1]);
            }
        return best;
    };

    s->UpdateFrame();
    EXPECT_LT(magenta(Draw()), 30) << "the whole screen hides the thrower";

    // A mask whose red channel is empty everywhere: the screen is clear all over.
    GlFboRef maskFbo = vxtest::MakeTarget(64, 64);
    vxtest::BeginTarget(*maskFbo, glm::vec4(0.0f, 0.0f, 1.0f, 1.0f));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    auto* mask = CreateObjectWithNewId<VTextureVariable>(nullptr);
    mask->SetTexture(NodeTexture::OfFramebuffer(maskFbo));
    s->TranMask.Set(true);
    s->TranMaskVar.Set(mask);
    s->TranChan.Set(RGBAChannel_Red);
    for (int id : {ScreenPropId_TranMask, ScreenPropId_TranMaskVar, ScreenPropId_TranChan}) s->OnPropertyChanged(id);
    s->UpdateFrame();
    ASSERT_TRUE(s->MaskActive);
    EXPECT_GT(magenta(Draw()), 60) << "the thrower shows through the clear screen";
}

TEST_F(VideoScreenTest, TheProjectorPreviewDrawsNothingElseAndReportsDoneAfterTwoFrames)
{
    VVideoScreen* s = Screen({64, 32});
    ASSERT_TRUE(AddStageObject(s));
    auto* t = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    ASSERT_TRUE(AddStageObject(t));
    ASSERT_TRUE(s->TryAddObservedObjects({t}));
    s->SetContentOverrideMode(ContentOverride_White);
    s->SuspendContentOverride(true);
    EXPECT_EQ(s->Override.current, ContentOverride_None);
    // A save meanwhile keeps the screen's own override, which the preview only holds back.
    {
        const rapidjson::Document saved = Parse(Write(*s));
        ASSERT_TRUE(saved.HasMember("Override"));
        EXPECT_EQ(saved["Override"].GetInt(), ContentOverride_White);
    }
    s->RequestMeshRebuild();
    EXPECT_FALSE(s->PollMeshRebuilt());
    s->UpdateFrame();
    EXPECT_EQ(s->ContentState, ContentState_Visualizer) << "no thrower, layer or route content meanwhile";
    EXPECT_FALSE(s->PollMeshRebuilt()) << "drawn, not yet done";
    s->UpdateFrame();
    EXPECT_TRUE(s->PollMeshRebuilt());
    EXPECT_FALSE(s->PollMeshRebuilt()) << "the request is over";
    s->SuspendContentOverride(false);
    EXPECT_EQ(s->Override.current, ContentOverride_White) << "the override comes back";
}

// An override chosen while a calibration run holds the screen's own back (from the menu, a
// peer's or an undo record) is the one the screen has after the run, and the one a save
// writes meanwhile; only an untouched override comes back.
TEST_F(VideoScreenTest, AnOverrideChosenDuringACalibrationRunOutlivesIt)
{
    VVideoScreen* s = Screen({64, 32});
    ASSERT_TRUE(AddStageObject(s));
    enum Path
    {
        Untouched,
        Menu,
        Record,
    };
    struct Case
    {
        Path path;
        int32_t chosen;
        int32_t after;
    };
    const Case cases[] = {
        {Untouched, 0, ContentOverride_White},
        {Menu, ContentOverride_Black, ContentOverride_Black},
        {Record, ContentOverride_ID, ContentOverride_ID},
        {Record, ContentOverride_None, ContentOverride_None},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "path " << c.path << ", chosen " << c.chosen);
        s->SetContentOverrideMode(ContentOverride_White);
        ASSERT_TRUE(s->SetCalibrationRendering(true));
        ASSERT_EQ(s->Override.current, ContentOverride_None);
        if (c.path == Menu) s->SetContentOverrideMode(c.chosen);
        if (c.path == Record)
        {
            const rapidjson::Document event = Parse("{\"ObjectId\": " + std::to_string(s->VXId()) +
                                                    ", \"PropId\": " + std::to_string(PropId_Override) +
                                                    ", \"Data\": {\"Prev\": 2, \"Current\": " +
                                                    std::to_string(c.chosen) + "}}");
            ASSERT_TRUE(ApplyPropertyUndoEvent(event, false));
        }
        const rapidjson::Document saved = Parse(Write(*s));
        ASSERT_TRUE(saved.HasMember("Override"));
        EXPECT_EQ(saved["Override"].GetInt(), c.after);
        ASSERT_TRUE(s->SetCalibrationRendering(false));
        EXPECT_EQ(s->Override.current, c.after);
    }
}

// A choice made during a calibration run undoes to the screen's own override from before
// the run, whether undone during the run or after it, never to the "none" the run shows.
TEST_F(VideoScreenTest, UndoingAnOverrideChosenDuringACalibrationRunGivesBackTheOneBefore)
{
    VVideoScreen* s = Screen({64, 32});
    ASSERT_TRUE(AddStageObject(s));
    for (const bool undoneDuringRun : {true, false})
    {
        SCOPED_TRACE(undoneDuringRun ? "undone during the run" : "undone after it");
        s->SetContentOverrideMode(ContentOverride_White);
        ASSERT_TRUE(s->SetCalibrationRendering(true));
        ASSERT_EQ(s->Override.current, ContentOverride_None);
        undo->ClearHistory();
        s->SetContentOverrideMode(ContentOverride_Black);
        ASSERT_EQ(s->Override.current, ContentOverride_Black);
        if (!undoneDuringRun)
        {
            ASSERT_TRUE(s->SetCalibrationRendering(false));
        }
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(s->StoredOverrideMode(), ContentOverride_White);
        if (undoneDuringRun)
        {
            ASSERT_TRUE(s->SetCalibrationRendering(false));
        }
        EXPECT_EQ(s->Override.current, ContentOverride_White);
    }
}

TEST_F(VideoScreenTest, TwoThrowersLandOnTheScreenTheSecondOverTheFirst)
{
    // A 2 x 1 m screen at the origin facing +z; two throwers 2 m in front, the second one's
    // image shifted to the right so that the two overlap in the middle.
    VVideoScreen* s = Screen({200, 100});
    s->Size.SetSilently({2.0f, 1.0f, 0.01f});
    ASSERT_TRUE(AddStageObject(s));
    auto* red = CreateObjectWithNewId<VThrower>(glm::vec3(-0.5f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    auto* blue = CreateObjectWithNewId<VThrower>(glm::vec3(0.5f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    // Images 0.7 m high and 1.25 m wide at the screen: they overlap only in its middle.
    for (VThrower* t : {red, blue})
    {
        t->VFov.SetSilently(20.0f);
        ASSERT_TRUE(AddStageObject(t));
    }
    root->UpdateTransforms();
    red->UpdateFrame();
    blue->UpdateFrame();
    red->RenderTextureToContent(SolidTexture(64, 36, {1, 0, 0, 1}));
    blue->RenderTextureToContent(SolidTexture(64, 36, {0, 0, 1, 1}));
    ASSERT_TRUE(s->TryAddObservedObjects({red, blue}));
    s->FrameRenderCount = 0;
    s->UpdateFrame();
    EXPECT_EQ(s->ContentState, ContentState_Throwers);
    const std::shared_ptr<NodeTexture> content = s->GetContentTexture();
    ASSERT_TRUE(content);
    const vxtest::Pixels8 p = vxtest::ReadTexture8(content->GetId(), 200, 100);
    EXPECT_EQ(p.At(100, 50)[2], 255) << "where both reach, the second one";
    EXPECT_EQ(p.At(100, 50)[0], 0);
    EXPECT_GT(p.At(40, 50)[0], 250) << "only the first one reaches here";
}

TEST_F(VideoScreenTest, ACanvasMappedOntoTheScreenFillsItsContentAndAnEmptyListTakesItAway)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 32));
    ASSERT_TRUE(AddStageObject(canvas));
    ASSERT_NE(canvas->SourceEntry, nullptr);
    canvas->FrameRenderCount = 0;
    canvas->ResetFrameContent();
    canvas->RenderTextureToContent(SolidTexture(64, 32, {1, 0, 0, 1}));
    VVideoScreen* s = Screen({64, 32});
    ASSERT_TRUE(AddStageObject(s));
    ASSERT_TRUE(s->CreateContentSources({canvas->SourceEntry->DefaultArea}, nullptr, true));
    ASSERT_EQ(s->ContentSources->Blocks.size(), 1u);
    s->FrameRenderCount = 0;
    s->UpdateFrame();
    EXPECT_EQ(s->ContentState, ContentState_Canvas);
    const std::shared_ptr<NodeTexture> content = s->GetContentTexture();
    ASSERT_TRUE(content);
    EXPECT_EQ(vxtest::ReadTexture8(content->GetId(), 64, 32).At(32, 16), (std::array<int, 4>{255, 0, 0, 255}));

    ASSERT_TRUE(s->CreateContentSources({}, nullptr, true));
    EXPECT_TRUE(s->ContentSources->Blocks.empty());
    s->UpdateFrame();
    EXPECT_EQ(s->ContentState, ContentState_None);
    EXPECT_EQ(vxtest::ReadTexture8(s->GetContentTexture()->GetId(), 64, 32).At(32, 16)[3], 0);
}

// A project file lists its stage objects in any order: a screen listed before the canvas it
// shows (a file put together by hand or by another tool) keeps its area of that canvas, as a
// file this program wrote, which lists canvases first, does; and it is written back in that
// order.
TEST_F(VideoScreenTest, AScreenListedBeforeItsCanvasKeepsItsAreaOfItOnLoad)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 32));
    ASSERT_TRUE(AddStageObject(canvas));
    ASSERT_NE(canvas->SourceEntry, nullptr);
    const uint32_t inputId = canvas->SourceEntry->DefaultArea->VXId();
    VVideoScreen* s = Screen({64, 32});
    ASSERT_TRUE(AddStageObject(s));
    ASSERT_TRUE(s->CreateContentSources({canvas->SourceEntry->DefaultArea}, nullptr, true));
    ASSERT_EQ(s->ContentSources->Blocks.size(), 1u);
    const uint32_t screenId = s->VXId();
    const std::string written = WriteSection();

    for (const bool screenFirst : {false, true})
    {
        SCOPED_TRACE(screenFirst ? "the screen listed first" : "as written");
        rapidjson::Document d = Parse(written);
        ASSERT_TRUE(d.IsObject() && d.HasMember("Objects") && d["Objects"].Size() == 2u);
        if (screenFirst) d["Objects"][0].Swap(d["Objects"][1]);
        ClearStage();
        undo->ClearHistory();
        ReadViewportSection(d);
        ResolveStageObjectsAfterLoad();
        auto* back = dynamic_cast<VVideoScreen*>(FindObjectById(screenId));
        ASSERT_NE(back, nullptr);
        ASSERT_TRUE(back->ContentSources);
        ASSERT_EQ(back->ContentSources->Blocks.size(), 1u);
        ASSERT_NE(back->ContentSources->Blocks[0]->InputArea, nullptr);
        EXPECT_EQ(back->ContentSources->Blocks[0]->InputArea->VXId(), inputId);
        EXPECT_EQ(WriteSection(), written);
    }
}

// A mapped canvas showing its test picture is seen where its area lies over whatever else the
// screen shows there: over what nodes drew into the screen, and over the light of the
// throwers it observes; beside the area the screen keeps showing that.
TEST_F(VideoScreenTest, AMappedSourceShowingItsOverrideGoesOverWhatNodesDrewAndThrowersLit)
{
    using Rgba = std::array<int, 4>;
    const struct
    {
        const char* what;
        bool throwers;
        int32_t state;
        Rgba before;
    } cases[] = {
        {"nodes drew blue", false, ContentState_Nodes, {0, 0, 255, 255}},
        {"a thrower lights it red", true, ContentState_Throwers, {255, 0, 0, 255}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearStage();
        VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 32));
        ASSERT_TRUE(AddStageObject(canvas));
        VVideoScreen* s = Screen({64, 32});
        s->Size.SetSilently({2.0f, 1.0f, 0.01f});
        ASSERT_TRUE(AddStageObject(s));
        ASSERT_TRUE(s->CreateContentSources({canvas->SourceEntry->DefaultArea}, nullptr, true));
        // The canvas is mapped onto the screen's left half only.
        ASSERT_EQ(s->ContentSources->Blocks.size(), 1u);
        s->ContentSources->Blocks[0]->UlDock.SetSilently({0, 0});
        s->ContentSources->Blocks[0]->Resolution.SetSilently({32, 32});
        VThrower* t = nullptr;
        if (c.throwers)
        {
            t = ThrowerCoveringTheScreen(s);
            ASSERT_NE(t, nullptr);
        }
        const auto frame = [&] {
            if (t)
            {
                t->FrameRenderCount = 0;
                t->ResetFrameContent();
                t->RenderTextureToContent(SolidTexture(64, 36, {1, 0, 0, 1}));
                t->UpdateFrame();
            }
            s->FrameRenderCount = 0;
            s->ResetFrameContent();
            if (!t) s->RenderTextureToContent(SolidTexture(64, 32, {0, 0, 1, 1}));
            s->UpdateFrame();
            EXPECT_EQ(s->ContentState, c.state);
            const vxtest::Pixels8 p = vxtest::ReadTexture8(s->GetContentTexture()->GetId(), 64, 32);
            return std::array<Rgba, 2>{p.At(16, 16), p.At(48, 16)};
        };
        // A canvas drawing nothing special: the nodes' picture or the thrower's light stays.
        canvas->UpdateFrame();
        canvas->SourceEntry->UpdateAreas();
        EXPECT_EQ(frame(), (std::array<Rgba, 2>{c.before, c.before}));
        // The canvas shows its edit colour: its area of the screen shows it over the rest.
        canvas->Color.SetSilently({0.0f, 1.0f, 0.0f});
        canvas->Override.SetSilently(ContentOverride_EditColor);
        canvas->UpdateFrame();
        ASSERT_EQ(canvas->ContentState, ContentState_Override);
        // The outputs' frame step hands each source's picture to its areas.
        canvas->SourceEntry->UpdateAreas();
        EXPECT_EQ(frame(), (std::array<Rgba, 2>{Rgba{0, 255, 0, 255}, c.before}));
    }
}

// A thrower that a layer drew into hands its picture to the screens it lights as it is drawn;
// a canvas mapped onto the thrower that shows its test picture goes into the thrower's picture
// later in the frame, and the thrower hands that picture on again, so the screen shows the
// test picture where the thrower casts the canvas's area, beside the layer's light.
TEST_F(VideoScreenTest, ATestPictureMappedOntoAThrowerALayerDrewIntoReachesTheScreenItLights)
{
    using Rgba = std::array<int, 4>;
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(64, 36));
    ASSERT_TRUE(AddStageObject(canvas));
    VVideoScreen* s = Screen({64, 32});
    s->Size.SetSilently({2.0f, 1.0f, 0.01f});
    ASSERT_TRUE(AddStageObject(s));
    VThrower* t = ThrowerCoveringTheScreen(s);
    ASSERT_NE(t, nullptr);
    // The canvas is mapped onto the thrower's left half.
    ASSERT_TRUE(t->CreateContentSources({canvas->SourceEntry->DefaultArea}, nullptr, true));
    ASSERT_EQ(t->ContentSources->Blocks.size(), 1u);
    const glm::ivec2 res = t->GetResolution();
    t->ContentSources->Blocks[0]->UlDock.SetSilently({0, 0});
    t->ContentSources->Blocks[0]->Resolution.SetSilently({res.x / 2, res.y});
    canvas->Color.SetSilently({0.0f, 1.0f, 0.0f});
    canvas->Override.SetSilently(ContentOverride_EditColor);

    // One frame in the program's order: every object starts the frame, a layer draws red into
    // the thrower, the canvas shows its test picture, and the objects update.
    t->FrameRenderCount = 0;
    t->ResetFrameContent();
    s->FrameRenderCount = 0;
    s->ResetFrameContent();
    t->RenderTextureToContent(SolidTexture(64, 36, {1, 0, 0, 1}));
    canvas->UpdateFrame();
    ASSERT_EQ(canvas->ContentState, ContentState_Override);
    canvas->SourceEntry->UpdateAreas();
    t->UpdateFrame();
    ASSERT_EQ(t->ContentState, ContentState_Nodes);
    const vxtest::Pixels8 thrown = vxtest::ReadTexture8(t->GetContentTexture()->GetId(), res.x, res.y);
    ASSERT_EQ(thrown.At(res.x / 4, res.y / 2), (Rgba{0, 255, 0, 255})) << "the test picture is in the thrower's picture";
    ASSERT_EQ(thrown.At(3 * res.x / 4, res.y / 2), (Rgba{255, 0, 0, 255}));
    s->UpdateFrame();
    const vxtest::Pixels8 p = vxtest::ReadTexture8(s->GetContentTexture()->GetId(), 64, 32);
    EXPECT_EQ(p.At(16, 16), (Rgba{0, 255, 0, 255})) << "where the thrower casts the canvas's area";
    EXPECT_EQ(p.At(48, 16), (Rgba{255, 0, 0, 255})) << "the layer's light beside it";
}

// The opacity mask takes its alpha from an asset's thumbnail picture: still images are offered
// beside videos, in the order of the asset lists; sounds are not.
TEST_F(VideoScreenTest, TheOpacityMaskOffersImageAndVideoAssets)
{
    auto* image = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/stills/outline.png"));
    auto* clip = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/clips/shape.mov"));
    auto* sound = CreateObjectWithNewId<VAudioAsset>(std::filesystem::path("/media/sound/hum.wav"));
    auto* old = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/stills/older.png"));
    old->Type = AssetKind_Image;  // an image asset by its own kind
    root->RepositoryAssets.Items() = {image, sound, clip};
    root->DispersedAssets.Items() = {old};
    EXPECT_EQ(OpacityMaskAssets(), (std::vector<VAsset*>{image, clip, old}));
    EXPECT_FALSE(IsOpacityMaskAsset(sound));
    EXPECT_FALSE(IsOpacityMaskAsset(nullptr));
    root->RepositoryAssets.Items().clear();
    root->DispersedAssets.Items().clear();
}

// A mask without a picture, or whose asset leaves the project, lets the screen show whole:
// a texture variable with no texture releases the mask target, and a removed mask asset is
// let go of.
TEST_F(VideoScreenTest, AMaskWithoutAPictureOrWhoseAssetGoesLeavesTheScreenWhole)
{
    VVideoScreen* s = Screen({64, 64});
    ASSERT_TRUE(AddStageObject(s));
    auto* empty = CreateObjectWithNewId<VTextureVariable>(nullptr);
    s->TranMask.Set(true);
    s->TranMaskVar.Set(empty);
    for (int id : {ScreenPropId_TranMask, ScreenPropId_TranMaskVar}) s->OnPropertyChanged(id);
    s->UpdateFrame();
    EXPECT_FALSE(s->MaskTarget) << "no picture, no mask target";

    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };  // as start-up sets it
    auto* image = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/stills/outline.png"));
    s->TranMaskVar.Set(nullptr);
    s->TranMaskAsset.Set(image);
    s->OnPropertyChanged(ScreenPropId_TranMaskAsset);
    s->UpdateFrame();
    NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(image)));
    RemoveObject(image);
    EXPECT_EQ(s->TranMaskAsset.current, nullptr);
    s->UpdateFrame();
    EXPECT_FALSE(s->MaskActive);
    EXPECT_FALSE(s->MaskTarget);
    RemoveObject(empty);
    UpwardCast<VAsset>::fn = nullptr;
}


// Object ids are 32 bits: a stored mask reference past them names nothing, never the object its
// low bits happen to name, and is not written back as that object's id.
TEST_F(VideoScreenTest, AMaskReferencePastThirtyTwoBitsNamesNoObject)
{
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };  // as start-up sets it
    auto* image = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/stills/outline.png"));
    auto* variable = CreateObjectWithNewId<VTextureVariable>(nullptr);
    const long long wrap = 4294967296LL;
    const struct
    {
        const char* key;
        long long id;
    } cases[] = {{"TranMaskAsset", image->VXId() + wrap}, {"TranMaskVar", variable->VXId() + wrap},
                 {"TranMaskAsset", image->VXId() + 3 * wrap}, {"TranMaskVar", variable->VXId() + 7 * wrap}};
    uint32_t next = 960;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.key) + " " + std::to_string(c.id));
        auto* s = dynamic_cast<VVideoScreen*>(Make(R"({"VXId": )" + std::to_string(next++) +
                                                   R"(, "VXType": 0, "Type": 1, "Data": {"Resolution": [64, 64],
                                                   "TranMask": true, ")" + c.key + R"(": )" + std::to_string(c.id) + "}}"));
        ASSERT_NE(s, nullptr);
        s->UpdateFrame();
        EXPECT_EQ(s->TranMaskAsset.current, nullptr);
        EXPECT_EQ(s->TranMaskVar.current, nullptr);
        EXPECT_FALSE(s->MaskActive);
        const std::string text = Write(*s);
        EXPECT_EQ(text.find("\"TranMaskVar\":" + std::to_string(variable->VXId())), std::string::npos) << text;
        EXPECT_EQ(text.find("\"TranMaskAsset\":" + std::to_string(image->VXId())), std::string::npos) << text;
        RemoveObject(s);
    }
    RemoveObject(variable);
    RemoveObject(image);
    UpwardCast<VAsset>::fn = nullptr;
}
// Every asset the mask list offers is let go of when it leaves the project: a still image by its
// own kind as much as a video, whether chosen in the list or named by a file.
// A stored thrower reference past 32 bits names no thrower either; the one beside it is kept.
TEST_F(VideoScreenTest, AThrowerReferencePastThirtyTwoBitsNamesNoThrower)
{
    auto* named = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    auto* kept = CreateObjectWithNewId<VThrower>(glm::vec3(1.0f, 0.0f, 2.0f), ThrowerShape_Perspective, 2);
    ASSERT_TRUE(AddStageObject(named));
    ASSERT_TRUE(AddStageObject(kept));
    const long long wrap = 4294967296LL;
    for (const std::string& far : {std::to_string(named->VXId() + wrap), std::to_string(named->VXId() + 5 * wrap) + ".0",
                                   std::to_string(static_cast<long long>(named->VXId()) - wrap)})
    {
        SCOPED_TRACE(far);
        auto* s = dynamic_cast<VVideoScreen*>(Make(R"({"VXId": 970, "VXType": 0, "Type": 1, "Data": {"Resolution": [64, 64],
            "Throwers": [)" + far + ", " + std::to_string(kept->VXId()) + "]}}"));
        ASSERT_NE(s, nullptr);
        s->UpdateActor();  // the stage step, which resolves the stored references
        EXPECT_EQ(s->ObservedObjects.items, std::vector<ViewportActor*>{kept});
        RemoveObject(s);
    }
}

TEST_F(VideoScreenTest, AnImageOrVideoMaskAssetLeavingTheProjectIsLetGoOf)
{
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };  // as start-up sets it
    const struct
    {
        AssetKind kind;
        bool fromFile;
    } cases[] = {{AssetKind_Image, false}, {AssetKind_Image, true}, {AssetKind_Video, false}, {AssetKind_Video, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(AssetKindName(c.kind)) + (c.fromFile ? " named by a file" : " chosen"));
        auto* asset = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/stills/outline.png"));
        asset->Type = c.kind;
        ASSERT_TRUE(IsOpacityMaskAsset(asset));
        VVideoScreen* s = nullptr;
        if (c.fromFile)
        {
            s = dynamic_cast<VVideoScreen*>(Make(R"({"VXId": )" + std::to_string(asset->VXId() + 500) +
                R"(, "VXType": 0, "Type": 1, "Name": "Masked", "Data": {"Resolution": [64, 64], "TranMask": true,
                "TranMaskAsset": )" + std::to_string(asset->VXId()) + "}}"));
            ASSERT_NE(s, nullptr);
            ASSERT_TRUE(AddStageObject(s));
        }
        else
        {
            s = Screen({64, 64});
            ASSERT_TRUE(AddStageObject(s));
            s->TranMask.Set(true);
            s->TranMaskAsset.Set(asset);
            s->OnPropertyChanged(ScreenPropId_TranMaskAsset);
        }
        ASSERT_EQ(s->TranMaskAsset.current, asset);
        s->UpdateFrame();
        NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(asset)));
        RemoveObject(asset);
        EXPECT_EQ(s->TranMaskAsset.current, nullptr) << "a removed asset must not stay the mask";
        if (s->TranMaskAsset.current) s->TranMaskAsset.SetSilently(nullptr);  // never touch the freed asset
        s->UpdateFrame();
        EXPECT_FALSE(s->MaskTarget);
    }
    UpwardCast<VAsset>::fn = nullptr;
}

// The mask asset or variable leaving the project clears the screen's choice inside the removal's
// own undo step, so that taking the removal back gives the screen its mask again.
TEST_F(VideoScreenTest, UndoingTheRemovalOfTheMaskAssetOrVariableGivesTheMaskBack)
{
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };  // as start-up sets them
    UpwardCast<VAsset>::toObject = [](VAsset* a) { return static_cast<VXObject*>(a); };
    auto* image = CreateObjectWithNewId<VXGraphicsAsset>(std::filesystem::path("/media/stills/outline.png"));
    auto* matte = CreateObjectWithNewId<VTextureVariable>(nullptr);
    const struct
    {
        const char* name;
        std::function<void(VVideoScreen&)> choose;
        std::function<bool(VVideoScreen&)> chosen;
        RemovalPayload removal;
    } cases[] = {
        {"asset", [&](VVideoScreen& s) { s.TranMaskAsset.Set(image); },
         [&](VVideoScreen& s) { return s.TranMaskAsset.current == image; }, RemovalPayload(static_cast<VXObject*>(image))},
        {"variable", [&](VVideoScreen& s) { s.TranMaskVar.Set(matte); },
         [&](VVideoScreen& s) { return s.TranMaskVar.current == matte; }, RemovalPayload(static_cast<VVariable*>(matte))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        VVideoScreen* s = Screen({64, 64});
        ASSERT_TRUE(AddStageObject(s));
        s->TranMask.Set(true);
        c.choose(*s);
        ASSERT_TRUE(c.chosen(*s));
        undo->ClearHistory();
        // The removal as the assets window and the variables list run it: one undo step.
        undo->BeginTransaction("");
        NotifyObjectRemoved(c.removal);
        undo->EndTransaction(true);
        EXPECT_FALSE(c.chosen(*s)) << "a removed mask must not stay the screen's";
        ASSERT_TRUE(undo->Undo()) << "the screen's letting go is part of the removal's step";
        EXPECT_TRUE(c.chosen(*s)) << "undone, the removal gives the screen its mask back";
        s->UpdateFrame();
        EXPECT_TRUE(s->MaskActive);
        RemoveObject(s);
    }
    RemoveObject(matte);
    RemoveObject(image);
    UpwardCast<VAsset>::fn = nullptr;
    UpwardCast<VAsset>::toObject = nullptr;
}

// "Apply" of the tiles calculator makes a curved screen flat-deep as well: 0.01 m.
TEST_F(VideoScreenTest, ApplyingTheTilesCalculatorToACurvedScreenSetsItsDepthToOneCentimetre)
{
    VVideoScreen* s = Screen({1920, 1080}, VideoScreenShape_Curved);
    ASSERT_TRUE(AddStageObject(s));
    ASSERT_NE(s->Size.current.z, 0.01f);
    s->Tiles.panelWidth = 500.0f;
    s->Tiles.panelHeight = 500.0f;
    s->Tiles.panelResolution = {128, 128};
    s->Tiles.columns = 8;
    s->Tiles.rows = 4;
    s->ApplyTileCalculator();
    EXPECT_NEAR(glm::length(s->Size.current - glm::vec3(4.0f, 2.0f, 0.01f)), 0.0f, 1e-5f);
    EXPECT_EQ(s->Resolution.current, glm::ivec2(1024, 512));
}
