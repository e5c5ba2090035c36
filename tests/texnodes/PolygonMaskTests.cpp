// The polygon mask rendered for real and read back: white without polygons, the three gradient
// kinds inside a polygon, products where polygons overlap, the enabled flag, size changes, the
// limit of sixteen polygons in the combine pass and zero-length gradients.
#include "texnodes/PolygonMask.h"

#include "TextureTestKit.h"
#include "texnodes/PolygonObjects.h"
#include "ui/CapturedLog.h"

using namespace texturetest;

namespace
{
class PolygonMaskTest : public TextureNodeTest
{
protected:
    Picture Mask(MaskBase& mask) { return ReadBack(*mask.MaskTexture()); }
    VPolygon* Add(MaskBase& mask, std::vector<glm::vec2> points)
    {
        auto* p = CreateObjectWithNewId<VPolygon>();
        p->Nodes.items = std::move(points);
        return mask.AddPolygon(p);
    }
};

std::vector<glm::vec2> Rect(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
}

TEST_F(PolygonMaskTest, WithoutPolygonsTheMaskIsWhiteAndTheCounterStays)
{
    MaskBase mask(kPendingObjectId);
    int changes = 0;
    mask.changed.Connect([&] { ++changes; });
    mask.Update(30, 20, true);
    const Picture p = Mask(mask);
    EXPECT_EQ(p.At(0, 0), (Rgba{1, 1, 1, 1}));
    EXPECT_EQ(p.At(29, 19), (Rgba{1, 1, 1, 1}));
    EXPECT_EQ(mask.changeCounter, 0);
    EXPECT_EQ(changes, 1) << "the framebuffer was made";
    mask.Update(40, 20, true);
    EXPECT_EQ(changes, 2) << "and made again for the new size";
    EXPECT_EQ(mask.maskFramebuffer->GetWidth(), 40);
}

TEST_F(PolygonMaskTest, TheDefaultPolygonRampsFromWhiteToBlackAlongItsGradient)
{
    for (bool swap : {false, true})
    {
        MaskBase mask(kPendingObjectId);
        VPolygon* p = mask.AddPolygon(CreateObjectWithNewId<VPolygon>());
        p->Swap.SetSilently(swap);
        mask.Update(300, 100, true);
        const Picture m = Mask(mask);
        EXPECT_EQ(mask.changeCounter, 1);
        const float inside = swap ? 0.0f : 1.0f;
        EXPECT_NEAR(m.At(80, 50)[0], inside, 0.01f) << "before the start point";
        EXPECT_NEAR(m.At(210, 50)[0], 1.0f - inside, 0.01f) << "beyond the end point";
        EXPECT_NEAR(m.At(150, 50)[0], 0.5f, 0.02f) << "halfway";
        EXPECT_NEAR(m.At(125, 30)[0], swap ? 0.25f : 0.75f, 0.02f);
        EXPECT_EQ(m.At(210, 10)[0], 1.0f) << "outside the polygon";
        EXPECT_EQ(m.At(240, 50)[0], 1.0f);
        EXPECT_EQ(m.At(150, 90)[0], 1.0f);
    }
}

// A new size makes the mask and every polygon's gradient framebuffer again at that size, and
// lays the outlines out on it: the ramp lands where it lay, scaled with the mask.
TEST_F(PolygonMaskTest, ASizeChangeRemakesThePolygonsFramebuffersAndOutlinesAtTheNewSize)
{
    MaskBase mask(kPendingObjectId);
    VPolygon* p = mask.AddPolygon(CreateObjectWithNewId<VPolygon>());
    int changes = 0;
    mask.changed.Connect([&] { ++changes; });
    mask.Update(300, 100, true);
    ASSERT_NE(p->maskFbo, nullptr);
    EXPECT_EQ(p->maskFbo->GetWidth(), 300);
    const int before = changes;
    const int counter = mask.changeCounter;

    mask.Update(150, 50, true);
    EXPECT_GT(changes, before) << "the owner recounts its video memory";
    EXPECT_EQ(mask.changeCounter, counter + 1);
    ASSERT_NE(p->maskFbo, nullptr);
    EXPECT_EQ(p->maskFbo->GetWidth(), 150);
    EXPECT_EQ(p->maskFbo->GetHeight(), 50);
    const Picture m = Mask(mask);
    EXPECT_NEAR(m.At(40, 25)[0], 1.0f, 0.02f) << "before the start point";
    EXPECT_NEAR(m.At(75, 25)[0], 0.5f, 0.03f) << "halfway";
    EXPECT_NEAR(m.At(105, 25)[0], 0.0f, 0.02f) << "beyond the end point";
    EXPECT_EQ(m.At(120, 25)[0], 1.0f) << "outside the outline laid out at the new size";
    EXPECT_EQ(m.At(75, 5)[0], 1.0f);
}

TEST_F(PolygonMaskTest, OverlappingUniformPolygonsMultiplyAndOpacityIsHeldToOne)
{
    MaskBase mask(kPendingObjectId);
    VPolygon* a = Add(mask, Rect(0.0f, 0.0f, 0.6f, 1.0f));
    VPolygon* b = Add(mask, Rect(0.4f, 0.0f, 1.0f, 1.0f));
    for (VPolygon* p : {a, b}) p->Type.SetSilently(GradientType_Uniform);
    mask.Update(100, 10, true);
    Picture m = Mask(mask);
    EXPECT_NEAR(m.At(20, 5)[0], 0.5f, 0.01f);
    EXPECT_NEAR(m.At(50, 5)[0], 0.25f, 0.01f);
    EXPECT_NEAR(m.At(80, 5)[0], 0.5f, 0.01f);

    a->Opacity.SetSilently(1.7f);
    a->renderDirty = true;
    mask.Update(100, 10, true);
    m = Mask(mask);
    EXPECT_NEAR(m.At(20, 5)[0], 1.0f, 0.01f);
    EXPECT_NEAR(m.At(50, 5)[0], 0.5f, 0.01f);

    // None enabled: white, and the counter still advances.
    const int counter = mask.changeCounter;
    for (VPolygon* p : {a, b}) p->Enabled.SetSilently(false);
    a->renderDirty = true;
    mask.Update(100, 10, true);
    EXPECT_EQ(Mask(mask).At(50, 5)[0], 1.0f);
    EXPECT_EQ(mask.changeCounter, counter + 1);
}

TEST_F(PolygonMaskTest, DisablingTheMaskMakesItWhiteAndEnablingRendersAgain)
{
    MaskBase mask(kPendingObjectId);
    VPolygon* p = Add(mask, Rect(0.0f, 0.0f, 1.0f, 1.0f));
    p->Type.SetSilently(GradientType_Uniform);
    mask.Update(20, 20, true);
    EXPECT_NEAR(Mask(mask).At(10, 10)[0], 0.5f, 0.01f);
    const int drawn = mask.changeCounter;
    mask.Update(20, 20, false);
    EXPECT_EQ(Mask(mask).At(10, 10)[0], 1.0f);
    EXPECT_NE(mask.changeCounter, drawn) << "the white mask is a new picture";
    mask.Update(20, 20, true);
    EXPECT_NEAR(Mask(mask).At(10, 10)[0], 0.5f, 0.01f) << "no polygon changed, yet it renders again";
    const int counter = mask.changeCounter;
    mask.Update(20, 20, true);
    EXPECT_EQ(mask.changeCounter, counter) << "nothing changed: no render";
}

TEST_F(PolygonMaskTest, ASeventeenthPolygonIsKeptWithAWarningButLeftOutOfTheMask)
{
    CapturedLog log;
    MaskBase mask(kPendingObjectId);
    for (int i = 0; i < 16; ++i)
    {
        VPolygon* p = Add(mask, Rect(0.0f, 0.0f, 1.0f, 1.0f));
        p->Type.SetSilently(GradientType_Uniform);
        p->Opacity.SetSilently(1.0f);
    }
    EXPECT_FALSE(log.Has("Polygon mask node", "Maximum number of polygons"));
    VPolygon* extra = Add(mask, Rect(0.0f, 0.0f, 1.0f, 1.0f));
    extra->Type.SetSilently(GradientType_Uniform);
    extra->Opacity.SetSilently(0.0f);
    EXPECT_TRUE(log.Has("Polygon mask node", "Maximum number of polygons (16) reached"));
    EXPECT_EQ(mask.polygons.size(), 17u) << "nothing a file or an undo holds is dropped";
    mask.Update(16, 16, true);
    EXPECT_EQ(Mask(mask).At(8, 8)[0], 1.0f) << "the seventeenth is not sampled";
    // Disabling one of the first sixteen lets the seventeenth in.
    mask.polygons[3]->Enabled.SetSilently(false);
    mask.polygons[3]->renderDirty = true;
    mask.Update(16, 16, true);
    EXPECT_EQ(Mask(mask).At(8, 8)[0], 0.0f);
}

TEST_F(PolygonMaskTest, ZeroLengthGradientsGiveTheirFirstOrSecondColour)
{
    struct Case
    {
        int32_t type;
        bool swap;
        float value;
    } cases[] = {
        {GradientType_Linear, false, 1.0f},  // the first colour
        {GradientType_Linear, true, 0.0f},
        {GradientType_Radial, false, 0.0f},  // a radius of zero covers nothing: the second colour
        {GradientType_Radial, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        MaskBase mask(kPendingObjectId);
        VPolygon* p = Add(mask, Rect(0.0f, 0.0f, 1.0f, 1.0f));
        p->Type.SetSilently(c.type);
        p->Swap.SetSilently(c.swap);
        p->GradientEnd.SetSilently(p->GradientStart.Value());
        mask.Update(20, 20, true);
        const Picture m = Mask(mask);
        for (int x : {0, 6, 19})
        {
            EXPECT_FALSE(std::isnan(m.At(x, 10)[0]));
            EXPECT_NEAR(m.At(x, 10)[0], c.value, 0.01f) << c.type << " " << c.swap << " at " << x;
        }
    }
}

TEST_F(PolygonMaskTest, PolygonsFromJsonAndRemovalRenderAgain)
{
    MaskBase mask(77);
    rapidjson::Document d;
    d.Parse(R"({"VXId": 500, "VXType": 18, "Parent": 3, "Type": 2, "Uniform": 0.5, "Nodes": [0, 0, 1, 0, 1, 1, 0, 1]})");
    ASSERT_TRUE(mask.CreatePolygonFromJson(d));
    rapidjson::Document none;
    none.Parse(R"({"Type": 2})");
    EXPECT_FALSE(mask.CreatePolygonFromJson(none));
    ASSERT_EQ(mask.polygons.size(), 1u);
    EXPECT_EQ(mask.polygons[0]->VXId(), 500u);
    EXPECT_EQ(mask.polygons[0]->parent, 77u);
    EXPECT_EQ(mask.nameCounter, 1);
    mask.Update(10, 10, true);
    EXPECT_NEAR(Mask(mask).At(5, 5)[0], 0.5f, 0.01f);
    mask.RemovePolygon(mask.polygons[0]);
    EXPECT_FALSE(IsObjectIdTaken(500));
    mask.Update(10, 10, true);
    EXPECT_EQ(Mask(mask).At(5, 5)[0], 1.0f);
    EXPECT_EQ(mask.nameCounter, 1) << "never decreases";
    VPolygon* made = mask.AddPolygon(nullptr);
    EXPECT_STREQ(made->Name.Text(), "Polygon 1");
    EXPECT_EQ(undo->History().size(), 1u) << "the editor's addition is one undo step";
}

// A size the GPU refuses leaves a stand-in framebuffer of another size; the polygons are laid
// out on that framebuffer, so the stand-in shows the same mask scaled, not outlines placed for a
// picture it is not.
TEST_F(PolygonMaskTest, OnAStandInForARefusedSizeThePolygonsAreLaidOutOnTheStandIn)
{
    int maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    MaskBase mask(kPendingObjectId);
    VPolygon* p = Add(mask, Rect(0.25f, 0.25f, 0.75f, 0.75f));
    p->Type.SetSilently(GradientType_Uniform);
    p->Opacity.SetSilently(0.5f);
    mask.Update(maxSize + 1, 64, true);
    ASSERT_NE(mask.maskFramebuffer, nullptr);
    const int w = mask.maskFramebuffer->GetWidth(), h = mask.maskFramebuffer->GetHeight();
    ASSERT_NE(w, maxSize + 1) << "the GPU took the size: nothing to test here";
    const Picture m = Mask(mask);
    EXPECT_NEAR(m.At(w / 2, h / 2)[0], 0.5f, 0.01f) << "inside the polygon";
    EXPECT_NEAR(m.At(w / 8, h / 2)[0], 1.0f, 0.01f) << "left of it";
    EXPECT_NEAR(m.At(w / 2, h / 8)[0], 1.0f, 0.01f) << "above it";
}

// Points and gradient ends are read with y downwards from the top edge, on a mask that is not
// square: an outline in the top part covers the top rows only, a ramp along y runs from the
// start point down to the end point, and a radial ramp measures its radius in pixels.
TEST_F(PolygonMaskTest, OutlinesAndRampsAreLaidOutFromTheTopEdgeDown)
{
    struct Probe
    {
        int x, y;
        float value;
    };
    struct Case
    {
        const char* what;
        std::vector<glm::vec2> outline;
        int32_t type;
        glm::vec2 start, end;
        std::vector<Probe> probes;
    } cases[] = {
        {"an outline in the top quarter", Rect(0.0f, 0.0f, 1.0f, 0.25f), GradientType_Uniform, {}, {},
         {{50, 10, 0.5f}, {50, 40, 0.5f}, {50, 70, 1.0f}, {50, 190, 1.0f}}},
        {"a triangle pointing down", {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.5f, 1.0f}}, GradientType_Uniform, {}, {},
         {{50, 5, 0.5f}, {5, 5, 0.5f}, {5, 190, 1.0f}, {50, 190, 0.5f}}},
        {"a ramp down the picture", Rect(0.0f, 0.0f, 1.0f, 1.0f), GradientType_Linear, {0.5f, 0.25f}, {0.5f, 0.75f},
         {{50, 20, 1.0f}, {50, 100, 0.5f}, {50, 180, 0.0f}, {10, 75, 0.75f}}},
        {"a radial ramp about a point near the top", Rect(0.0f, 0.0f, 1.0f, 1.0f), GradientType_Radial, {0.5f, 0.25f},
         {0.5f, 0.5f}, {{50, 50, 1.0f}, {50, 75, 0.5f}, {50, 25, 0.5f}, {75, 50, 0.5f}, {50, 150, 0.0f}}},
    };
    for (const Case& c : cases)
    {
        MaskBase mask(kPendingObjectId);
        VPolygon* p = Add(mask, c.outline);
        p->Type.SetSilently(c.type);
        if (c.type == GradientType_Uniform)
            p->Opacity.SetSilently(0.5f);
        else
        {
            p->GradientStart.SetSilently(c.start);
            p->GradientEnd.SetSilently(c.end);
        }
        mask.Update(100, 200, true);
        const Picture m = Mask(mask);
        for (const Probe& probe : c.probes)
            EXPECT_NEAR(m.At(probe.x, probe.y)[0], probe.value, 0.02f) << c.what << " at " << probe.x << ", " << probe.y;
    }
}

// A record whose gradient points lie near the top of the float range (a damaged file or a
// hostile paste) keeps the polygon's gradient as it was: such points would overflow the
// gradient's length and turn the mask into NaN or one colour over the whole polygon.
TEST_F(PolygonMaskTest, AGradientFromJsonWithPointsNearTheFloatLimitKeepsTheRamp)
{
    const char* gradients[] = {
        "[1e38, 0.5, 0.666, 0.5]",
        "[0.333, 0.5, 3e38, 0.5]",
        "[-3e38, 3e38, 3e38, -3e38]",
        "[0.333, 1e38, 0.666, 0.5]",
        "[1e300, 0.5, 0.666, 0.5]",
    };
    int id = 600;
    for (const char* gradient : gradients)
    {
        MaskBase mask(kPendingObjectId);
        rapidjson::Document d;
        const std::string record = "{\"VXId\": " + std::to_string(id++) +
                                   R"(, "VXType": 18, "Type": 0, "Nodes": [0, 0, 1, 0, 1, 1, 0, 1], "Gradient": )" + gradient + "}";
        d.Parse(record.c_str());
        ASSERT_FALSE(d.HasParseError()) << gradient;
        ASSERT_TRUE(mask.CreatePolygonFromJson(d)) << gradient;
        const VPolygon* p = mask.polygons.back();
        EXPECT_EQ(p->GradientStart.Value(), glm::vec2(0.333f, 0.5f)) << gradient;
        EXPECT_EQ(p->GradientEnd.Value(), glm::vec2(0.666f, 0.5f)) << gradient;
        mask.Update(300, 100, true);
        const Picture m = Mask(mask);
        for (int x : {20, 150, 280})
            EXPECT_FALSE(std::isnan(m.At(x, 50)[0])) << gradient << " at " << x;
        EXPECT_NEAR(m.At(80, 50)[0], 1.0f, 0.01f) << gradient << ": before the start point";
        EXPECT_NEAR(m.At(150, 50)[0], 0.5f, 0.02f) << gradient << ": halfway";
        EXPECT_NEAR(m.At(210, 50)[0], 0.0f, 0.01f) << gradient << ": beyond the end point";
    }
}
