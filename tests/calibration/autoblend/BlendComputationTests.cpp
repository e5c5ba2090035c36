// The automatic blend on real projectors and primitives in a headless GL context: which
// objects a calculation takes in, masks of overlapping projectors on a wall checked pixel for
// pixel against the blend formula computed here on the CPU, their sums, the lumen ratio, the
// source limit, the depth images, and what the projectors keep after the calculation.
#include "calibration/autoblend/BlendController.h"
#include "calibration/ProjectorStageKit.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ColourDepth.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerHooks.h"
#include "graph/nodes/NodeFactories.h"
#include "logicdata/LogicRegistration.h"
#include "stage/outputs/OutputsRegistration.h"
#include "render/RenderTestKit.h"
#include "stage/StageTestKit.h"
#include "assets/VBatchAsset.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VProjector.h"
#include "ui/CapturedLog.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = calibrationkit::kBlendTestWidth, kHeight = calibrationkit::kBlendTestHeight;
constexpr float kPixel = calibrationkit::kBlendTestPixel;

class BlendComputationTest : public calibrationkit::ProjectorStageTest
{
protected:
    void TearDown() override
    {
        blend.Release();
        SetColourDepths(8, 8);
        ProjectorStageTest::TearDown();
    }

    using ProjectorStageTest::AddProjector;
    VProjector* AddProjector(float x, int32_t lumens, std::vector<ViewportActor*> observed)
    {
        VProjector* p = AddProjector(x, std::move(observed));
        p->Lumens.SetSilently(lumens);
        projectors.push_back(p);
        return p;
    }

    // The one-shot run: prepare, targets, the mask pass (and the depth pass), release.
    bool Blend()
    {
        bool missing = false;
        if (!blend.Prepare(missing)) return false;
        EXPECT_FALSE(missing);
        blend.CreateMaskTargets();
        if (blend.settings.depthCalc) blend.CreateDepthTargets();
        blend.RenderBlendPass(BlendController::kMaskPass);
        blend.RenderBlendPass(BlendController::kDepthPass);
        blend.Release();
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return true;
    }
    static std::vector<glm::vec4> Read(const GlFboRef& fbo) { return vxtest::ReadFboFloat(*fbo); }

    BlendController blend;
    std::vector<VProjector*> projectors;
};

// The wall point a projector's pixel centre (origin bottom left) lands on.
glm::vec3 WallPointOf(VProjector& p, int px, int py)
{
    glm::mat4 projection, view;
    glm::vec3 eye;
    p.ComputeViewProjection(projection, view, eye);
    const glm::mat4 inverse = glm::inverse(projection * view);
    const glm::vec2 ndc((px + 0.5f) / kWidth * 2.0f - 1.0f, (py + 0.5f) / kHeight * 2.0f - 1.0f);
    glm::vec4 a = inverse * glm::vec4(ndc, -1.0f, 1.0f), b = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    const glm::vec3 from = glm::vec3(a) / a.w, to = glm::vec3(b) / b.w;
    const float t = from.z / (from.z - to.z);
    return from + (to - from) * t;
}

// What one projector's light pass leaves for a wall point: (u, v) in its image and the light
// strength, or black where it does not reach.
// What the light pass gives for the light p at a point the viewer sees: where the point falls
// in p's image and p's share of light there, measured with the viewer's lens (p's own when the
// viewer is p).
glm::vec3 LightTexel(VProjector& p, const glm::vec3& point, const BlendSettings& s, const VProjector* viewer = nullptr)
{
    const VProjector& lens = viewer ? *viewer : p;
    glm::mat4 projection, view;
    glm::vec3 eye;
    p.ComputeViewProjection(projection, view, eye);
    const glm::vec4 clip = projection * view * glm::vec4(point, 1.0f);
    if (clip.w <= 0.0f) return glm::vec3(0.0f);
    const glm::vec2 uv = glm::vec2(clip) / clip.w * 0.5f + 0.5f;
    if (uv.x < 0.0f || uv.x > 1.0f || uv.y < 0.0f || uv.y > 1.0f) return glm::vec3(0.0f);
    const glm::vec3 toLight = eye - point;
    const float d = glm::length(toLight);
    const float nl = glm::dot(glm::vec3(0, 0, 1), toLight / d);
    if (nl <= 0.0f) return glm::vec3(0.0f);
    // The viewer's beam 2 d tan(v/2) by 2 d tan(h/2) at the light's distance.
    const float halfV = glm::radians(lens.VFov.current * 0.5f), halfH = glm::radians(lens.HFov.current * 0.5f);
    const float area = std::tan(halfV) * d * 2.0f * std::tan(halfH) * d * 2.0f;
    float m = std::min(1.0f / area, 1.0f);
    if (s.enableCutoff)
    {
        const float angle = std::acos(std::clamp(nl, -1.0f, 1.0f));
        const float threshold = glm::radians(s.angleCutoff);
        if (angle >= threshold) m *= s.cutoffLinear ? std::clamp((1.5708f - angle) / (1.5708f - threshold), 0.0f, 1.0f) : 0.0f;
    }
    return {uv, m};
}

// True when the point sees the projector at nearly the hard cut-off angle: there the GPU's
// arc cosine may fall on either side of the threshold.
bool NearHardCutoff(VProjector& p, const glm::vec3& point, const BlendSettings& s)
{
    if (!s.enableCutoff || s.cutoffLinear) return false;
    glm::mat4 projection, view;
    glm::vec3 eye;
    p.ComputeViewProjection(projection, view, eye);
    const float angle = std::acos(std::clamp(glm::normalize(eye - point).z, -1.0f, 1.0f));
    return std::abs(angle - glm::radians(s.angleCutoff)) < glm::radians(0.25f);
}

// The blend formula: the first source's light over every source's, each ramped near its
// image's edges and, with distance, scaled by its strength; 0 where no light arrives.
float ReferenceMask(const std::vector<glm::vec3>& texels, const std::vector<float>& lumens, const BlendSettings& s)
{
    const float r = s.ramp * 0.01f;
    float own = 0.0f, total = 0.0f;
    for (size_t i = 0; i < texels.size(); ++i)
    {
        const glm::vec3 t = texels[i];
        if (t.z <= 0.0f) continue;
        float edge = 1.0f;
        for (float e : {t.x, 1.0f - t.x, t.y, 1.0f - t.y})
            if (e < r) edge *= std::clamp(e / r, 0.0f, 1.0f);
        float light = lumens[i] * edge;
        if (s.blendWithDistance) light *= t.z;
        if (i == 0) own = light;
        total += light;
    }
    float value = total > 0.0f ? own / total : 0.0f;
    if (s.applyGamma) value *= s.gamma;
    return std::clamp(value, 0.0f, 1.0f);  // the mask's format holds 0..1
}
}  // namespace

TEST_F(BlendComputationTest, PreparationTakesInObservedBlendSurfacesOnly)
{
    struct Case
    {
        const char* what;
        bool projector, surface, autoblend, hidden, observed;
        bool prepared;
    };
    const Case cases[] = {
        {"a projector observing a blend surface", true, true, true, false, true, true},
        {"no projector", false, true, true, false, true, false},
        {"no surface", true, false, true, false, true, false},
        {"the surface's Autoblend is off", true, true, false, false, true, false},
        {"the surface is hidden", true, true, true, true, true, false},
        {"the projector observes no blend surface", true, true, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        ClearStage();
        projectors.clear();
        VPrimitive* wall = c.surface ? AddWall(20.0f, 20.0f, c.autoblend) : nullptr;
        if (wall && c.hidden) wall->Hidden.SetSilently(true);
        VProjector* p = nullptr;
        if (c.projector)
        {
            std::vector<ViewportActor*> observed;
            if (c.observed && wall) observed.push_back(wall);
            p = AddProjector(0.0f, 5000, observed);
        }
        bool missing = true;
        EXPECT_EQ(blend.Prepare(missing), c.prepared) << c.what;
        EXPECT_FALSE(missing) << c.what;
        EXPECT_EQ(blend.Calculation() != nullptr, c.prepared) << c.what;
        if (c.prepared)
        {
            ASSERT_EQ(blend.Calculation()->projectors.size(), 1u);
            ProjectorBlend& entry = *blend.Calculation()->projectors[0];
            EXPECT_EQ(entry.projector, p);
            ASSERT_TRUE(entry.HasTargets());
            EXPECT_EQ(entry.visibilityFbo->GetWidth(), kWidth);
            EXPECT_EQ(entry.shadow.Size(), 2 * kWidth);
            blend.Release();
        }
        // Nothing was drawn: no projector got a mask.
        if (p)
        {
            EXPECT_FALSE(p->blendMask) << c.what;
        }
    }
}

TEST_F(BlendComputationTest, FullyOverlappingProjectorsShareByTheirLumens)
{
    VPrimitive* wall = AddWall();
    VProjector* dim = AddProjector(0.0f, 5000, {wall});
    VProjector* bright = AddProjector(0.0f, 10000, {wall});
    blend.settings.ramp = 0.0f;
    blend.settings.blendWithDistance = false;
    // Each shadow lookup (one comparison, 3 x 3, random) gives the same shares on an open wall.
    for (int shadowAlg : {0, 1, 2})
    {
        blend.settings.shadowAlg = shadowAlg;
        ASSERT_TRUE(Blend());
        ASSERT_TRUE(dim->blendMask && bright->blendMask);
        EXPECT_EQ(dim->blendMask->GetWidth(), kWidth);
        EXPECT_EQ(dim->blendVersion, static_cast<uint32_t>(shadowAlg + 1));
        const std::vector<glm::vec4> a = Read(dim->blendMask), b = Read(bright->blendMask);
        for (size_t i = 0; i < a.size(); i += 7)
        {
            ASSERT_NEAR(a[i].r, 1.0f / 3.0f, 1.0f / 255.0f) << "shadow " << shadowAlg << " pixel " << i;
            ASSERT_NEAR(b[i].r, 2.0f / 3.0f, 1.0f / 255.0f) << "shadow " << shadowAlg << " pixel " << i;
        }
    }
}

// Three projectors 2 m and 3 m apart on one wall: every mask pixel matches the formula, and
// wherever the wall is lit the masks of the projectors reaching it add up to 1 (or Gamma):
// within 1/255 in 16-bit masks; in 8-bit ones each mask is rounded to its nearest step, so
// n of them add up within n half steps.
TEST_F(BlendComputationTest, OverlappingMasksMatchTheFormulaAndAddUp)
{
    for (int bits : {10, 8})
    {
        SCOPED_TRACE(bits);
        SetColourDepths(bits, bits);
        ClearStage();
        projectors.clear();
        struct Case
        {
            const char* what;
            float ramp;
            bool distance;
            bool gamma;
            float angleCutoff;
            bool linear = true;
        };
        const Case cases[] = {
            {"no ramp, no distance", 0.0f, false, false, 45.0f},
            {"ramped edges", 20.0f, false, false, 45.0f},
            {"ramped, with distance and the angle cut-off", 20.0f, true, false, 12.0f},
            {"with distance and a hard angle cut-off", 5.0f, true, false, 15.0f, false},
            {"with gamma", 10.0f, true, true, 45.0f},
        };
        VPrimitive* wall = AddWall();
        AddProjector(-40 * kPixel, 5000, {wall});
        AddProjector(0.0f, 10000, {wall});
        AddProjector(60 * kPixel, 7000, {wall});
        for (const Case& c : cases)
        {
            blend.settings.ramp = c.ramp;
            blend.settings.blendWithDistance = c.distance;
            blend.settings.applyGamma = c.gamma;
            blend.settings.gamma = 0.8f;
            blend.settings.angleCutoff = c.angleCutoff;
            blend.settings.cutoffLinear = c.linear;
            ASSERT_TRUE(Blend()) << c.what;
            std::vector<std::vector<glm::vec4>> masks;
            std::vector<float> lumens;
            for (VProjector* p : projectors)
            {
                masks.push_back(Read(p->blendMask));
                lumens.push_back(static_cast<float>(p->Lumens.current));
            }
            const float full = c.gamma ? blend.settings.gamma : 1.0f;
            int compared = 0, summed = 0;
            for (size_t m = 0; m < projectors.size(); ++m)
                for (int py = 0; py < kHeight; py += 3)
                    for (int px = 0; px < kWidth; px += 3)
                    {
                        const glm::vec3 point = WallPointOf(*projectors[m], px, py);
                        // This projector first, then the others in order.
                        std::vector<glm::vec3> texels{LightTexel(*projectors[m], point, blend.settings)};
                        std::vector<float> order{lumens[m]};
                        for (size_t o = 0; o < projectors.size(); ++o)
                            if (o != m)
                            {
                                texels.push_back(LightTexel(*projectors[o], point, blend.settings, projectors[m]));
                                order.push_back(lumens[o]);
                            }
                        if (std::any_of(projectors.begin(), projectors.end(),
                                        [&](VProjector* o) { return NearHardCutoff(*o, point, blend.settings); }))
                            continue;
                        const float want = ReferenceMask(texels, order, blend.settings);
                        const float got = masks[m][static_cast<size_t>(py * kWidth + px)].r;
                        ASSERT_NEAR(got, want, 1.0f / 255.0f) << c.what << ": projector " << m << " pixel " << px << ", " << py;
                        ++compared;
                        if (m != 0) continue;
                        // The same wall point in every projector that reaches it.
                        float sum = 0.0f;
                        int reaching = 0;
                        for (size_t o = 0; o < projectors.size(); ++o)
                        {
                            const glm::vec3 t = LightTexel(*projectors[o], point, blend.settings);
                            if (t.z <= 0.0f) continue;
                            ++reaching;
                            const int ox = static_cast<int>(std::floor(t.x * kWidth));
                            const int oy = static_cast<int>(std::floor(t.y * kHeight));
                            sum += masks[o][static_cast<size_t>(std::min(oy, kHeight - 1) * kWidth + std::min(ox, kWidth - 1))].r;
                        }
                        // Only where light of any strength arrives: at a ramp's outer edge none does.
                        if (want > 0.0f)
                        {
                            const float tolerance = bits == 8 ? std::max(1.0f, 0.5f * reaching) / 255.0f + 1e-5f : 1.0f / 255.0f;
                            ASSERT_NEAR(sum, full, tolerance) << c.what << ": wall point " << point.x << ", " << point.y;
                            ++summed;
                        }
                    }
            EXPECT_GT(compared, 3000) << c.what;
            EXPECT_GT(summed, 500) << c.what;
        }
    }
}

// With distance, a light's strength at a point is its beam's share per unit area there, from
// that light's own lens: a wide and a narrow projector of equal lumens share by it.
TEST_F(BlendComputationTest, DistanceWeightingMeasuresEveryLightWithTheViewersLens)
{
    VPrimitive* wall = AddWall();
    VProjector* narrow = AddProjector(-1.0f, 5000, {wall});
    VProjector* wide = AddProjector(1.5f, 5000, {wall});
    wide->HFov.SetSilently(glm::degrees(2.0f * std::atan(0.6f)));
    wide->OnOwnPropertyChanged(PropId_HFov);
    blend.settings.ramp = 0.0f;
    blend.settings.blendWithDistance = true;
    ASSERT_TRUE(Blend());
    int overlapping = 0;
    for (VProjector* p : {narrow, wide})
    {
        VProjector* other = p == narrow ? wide : narrow;
        const std::vector<glm::vec4> mask = Read(p->blendMask);
        for (int py = 1; py < kHeight; py += 4)
            for (int px = 1; px < kWidth; px += 4)
            {
                const glm::vec3 point = WallPointOf(*p, px, py);
                const std::vector<glm::vec3> texels{LightTexel(*p, point, blend.settings),
                                                    LightTexel(*other, point, blend.settings, p)};
                const float want = ReferenceMask(texels, {5000.0f, 5000.0f}, blend.settings);
                ASSERT_NEAR(mask[static_cast<size_t>(py * kWidth + px)].r, want, 1.0f / 255.0f) << px << ", " << py;
                if (texels[1].z > 0.0f) ++overlapping;
            }
    }
    EXPECT_GT(overlapping, 300);
    // Half way between the two, each as far as the other: the wide lens takes no less than
    // the narrow one, both masks give half there.
    const glm::vec3 middle(0.25f, 0.0f, 0.0f);
    for (VProjector* viewer : {narrow, wide})
    {
        VProjector* other = viewer == narrow ? wide : narrow;
        const glm::vec3 own = LightTexel(*viewer, middle, blend.settings);
        const glm::vec3 theirs = LightTexel(*other, middle, blend.settings, viewer);
        EXPECT_NEAR(ReferenceMask({own, theirs}, {5000.0f, 5000.0f}, blend.settings), 0.5f, 1e-3f);
    }
}

// Where a projector's image misses every surface no light arrives from anyone: the mask is 0
// there, not the 0/0 of the formula.
TEST_F(BlendComputationTest, MaskIsZeroWhereNoLightArrives)
{
    VPrimitive* wall = AddWall(4.0f, 20.0f);  // x from -2 to 2; the image spans -4 to 4
    VProjector* p = AddProjector(0.0f, 5000, {wall});
    ASSERT_TRUE(Blend());
    const std::vector<glm::vec4> mask = Read(p->blendMask);
    const int row = kHeight / 2 * kWidth;
    EXPECT_FLOAT_EQ(mask[static_cast<size_t>(row + 5)].r, 0.0f);              // x = -3.7
    EXPECT_FLOAT_EQ(mask[static_cast<size_t>(row + kWidth - 5)].r, 0.0f);     // x = 3.7
    EXPECT_NEAR(mask[static_cast<size_t>(row + kWidth / 2)].r, 1.0f, 1e-3f);  // the wall alone: all its own
}

// More projectors than the mask pass reads: each mask reads itself and the first 15 others,
// nothing past the pass's arrays, and says so.
TEST_F(BlendComputationTest, SeventeenOverlappingProjectorsReadSixteenSources)
{
    VPrimitive* wall = AddWall();
    for (int i = 0; i < 17; ++i) AddProjector(0.0f, 1000, {wall});
    blend.settings.ramp = 0.0f;
    blend.settings.blendWithDistance = false;
    CapturedLog log;
    ASSERT_TRUE(Blend());
    for (VProjector* p : projectors)
    {
        ASSERT_TRUE(p->blendMask);
        const std::vector<glm::vec4> mask = Read(p->blendMask);
        EXPECT_NEAR(mask[mask.size() / 2 + kWidth / 2].r, 1.0f / 16.0f, 1.0f / 255.0f);
    }
    EXPECT_TRUE(log.Has("Autoblend", "left out of its mask"));
}

TEST_F(BlendComputationTest, AProjectorTooWideForItsShadowMapHasNoTargets)
{
    // The shadow map is twice the output width square: an output wider than half the largest
    // texture cannot have one. That projector takes no part (its mask is not drawn from an
    // empty map); a normal one beside it is blended alone.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    VPrimitive* wall = AddWall();
    VProjector* wide = AddProjector(0.0f, 5000, {wall});
    wide->Resolution.SetSilently({largest / 2 + 8, 4});
    wide->OnOwnPropertyChanged(PropId_Resolution);
    VProjector* normal = AddProjector(0.0f, 5000, {wall});
    blend.settings.ramp = 0.0f;
    blend.settings.blendWithDistance = false;
    bool missing = false;
    ASSERT_TRUE(blend.Prepare(missing));
    ASSERT_EQ(blend.Calculation()->projectors.size(), 2u);
    const ProjectorBlend& wideEntry = *blend.Calculation()->projectors[0];
    ASSERT_EQ(wideEntry.projector, wide);
    EXPECT_FALSE(wideEntry.HasTargets());
    EXPECT_FALSE(wideEntry.shadow.Held());
    EXPECT_TRUE(blend.Calculation()->projectors[1]->HasTargets());
    while (glGetError() != GL_NO_ERROR) {}
    blend.Release();
    ASSERT_TRUE(Blend());
    ASSERT_TRUE(normal->blendMask);
    const std::vector<glm::vec4> mask = Read(normal->blendMask);
    EXPECT_NEAR(mask[mask.size() / 2 + kWidth / 2].r, 1.0f, 1.0f / 255.0f);
}

// The depth image greys the projector's near-to-far range: 1 at near, 0 at far.
TEST_F(BlendComputationTest, DepthImageRampsOverTheNearToFarRange)
{
    VPrimitive* wall = AddWall();
    VProjector* p = AddProjector(0.0f, 5000, {wall});
    p->Near.SetSilently(5.0f);
    p->Far.SetSilently(15.0f);
    p->OnOwnPropertyChanged(PropId_Near);
    blend.settings.depthCalc = true;
    ASSERT_TRUE(Blend());
    ASSERT_TRUE(p->depthImage);
    EXPECT_EQ(p->depthVersion, 1u);
    const std::vector<glm::vec4> depth = Read(p->depthImage);
    glm::mat4 projection, view;
    glm::vec3 eye;
    p->ComputeViewProjection(projection, view, eye);
    for (glm::ivec2 px : {glm::ivec2(kWidth / 2, kHeight / 2), glm::ivec2(3, 3), glm::ivec2(kWidth - 10, 70)})
    {
        const float d = glm::length(WallPointOf(*p, px.x, px.y) - eye);
        EXPECT_NEAR(depth[static_cast<size_t>(px.y * kWidth + px.x)].r, 1.0f - (d - 5.0f) / 10.0f, 1.0f / 255.0f)
            << px.x << ", " << px.y;
    }
    // Without depthCalc the depth pass leaves the image alone.
    blend.settings.depthCalc = false;
    ASSERT_TRUE(Blend());
    EXPECT_EQ(p->depthVersion, 1u);
    EXPECT_EQ(p->blendVersion, 2u);
    // A wall turned away from the projector takes no light: its depth image is black, as its
    // mask is.
    wall->Rotation.SetSilently(glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)));
    wall->UpdateWorldMatrix();
    blend.settings.depthCalc = true;
    ASSERT_TRUE(Blend());
    EXPECT_EQ(p->depthVersion, 2u);
    const std::vector<glm::vec4> away = Read(p->depthImage);
    const std::vector<glm::vec4> mask = Read(p->blendMask);
    const size_t middle = static_cast<size_t>(kHeight / 2 * kWidth + kWidth / 2);
    EXPECT_EQ(away[middle].r, 0.0f);
    EXPECT_EQ(mask[middle].r, 0.0f);
}

TEST_F(BlendComputationTest, MutedNodesLeaveTheMasksAndAResizeMakesThemAgain)
{
    VPrimitive* wall = AddWall();
    VProjector* p = AddProjector(0.0f, 5000, {wall});
    ASSERT_TRUE(Blend());
    const GlFbo* first = p->blendMask.get();
    blend.settings.muteNodes = true;
    ASSERT_TRUE(Blend());
    EXPECT_EQ(p->blendVersion, 1u);
    EXPECT_EQ(p->blendMask.get(), first);
    blend.settings.muteNodes = false;
    p->Resolution.SetSilently({80, 45});
    p->OnOwnPropertyChanged(PropId_Resolution);
    ASSERT_TRUE(Blend());
    ASSERT_TRUE(p->blendMask);
    EXPECT_EQ(p->blendMask->GetWidth(), 80);
    EXPECT_EQ(p->blendVersion, 2u);
    // The version goes round after 255.
    p->blendVersion = 255;
    ASSERT_TRUE(Blend());
    EXPECT_EQ(p->blendVersion, 0u);
}

// A 1 m model cube 5 m in front of the wall shadows projector A's light at wall point
// (1.5, 0), which projector B still sees: there B's mask is all B's while the cube is opaque;
// a cube of opacity 0 neither casts the shadow nor takes light, and both share the point.
TEST_F(BlendComputationTest, ModelsOfOpacityZeroNeitherShadowNorTakeLight)
{
    VPrimitive* wall = AddWall();
    VBatch* cube = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f, 0.0f, 5.0f));
    root->AddActor(cube);
    cube->MakePlaceholderCube(1.0f);
    cube->Autoblend.SetSilently(true);
    cube->UpdateWorldMatrix();
    AddProjector(-1.0f, 5000, {wall, cube});
    VProjector* b = AddProjector(1.0f, 5000, {wall, cube});
    blend.settings.ramp = 0.0f;
    blend.settings.blendWithDistance = false;
    struct Case
    {
        float opacity, mask;
    };
    for (const Case& c : {Case{1.0f, 1.0f}, Case{0.0f, 0.5f}})
    {
        cube->Opacity.SetSilently(c.opacity);
        ASSERT_TRUE(Blend());
        const std::vector<glm::vec4> mask = Read(b->blendMask);
        EXPECT_NEAR(mask[45 * kWidth + 90].r, c.mask, 1.0f / 255.0f) << "opacity " << c.opacity;
    }
}

// A 3D model whose asset is still loading holds the whole run back and says so.
TEST_F(BlendComputationTest, ALoadingModelReportsAssetsMissing)
{
    VPrimitive* wall = AddWall();
    VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(std::filesystem::path("model.obj"));
    VBatch* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f, 0.0f, 5.0f));
    root->AddActor(model);
    model->MakePlaceholderCube(1.0f);
    model->Autoblend.SetSilently(true);
    model->Asset.SetSilently(asset);
    model->LoadPending = true;
    VProjector* p = AddProjector(0.0f, 5000, {wall, model});
    bool missing = false;
    EXPECT_FALSE(blend.Prepare(missing));
    EXPECT_TRUE(missing);
    EXPECT_EQ(blend.Calculation(), nullptr);
    model->LoadPending = false;
    EXPECT_TRUE(blend.Prepare(missing));
    EXPECT_FALSE(missing);
    ASSERT_NE(blend.Calculation(), nullptr);
    EXPECT_EQ(blend.Calculation()->surfaces.size(), 2u);
    blend.Release();
    EXPECT_FALSE(p->blendMask);
    model->Asset.SetSilently(nullptr);
}


// A soft edge wider than the picture ramps every pixel from every edge: beyond 100 % each
// light's edge factor only shrinks by the same power of the width, which the shares cancel, so
// any wider "Ramp" (a hand-edited or peer's value) gives the masks of 100 %, never black ones.
TEST_F(BlendComputationTest, ASoftEdgeWiderThanThePictureGivesTheMasksOfAFullOne)
{
    VPrimitive* wall = AddWall();
    VProjector* left = AddProjector(-1.0f, 5000, {wall});
    VProjector* right = AddProjector(1.0f, 5000, {wall});
    blend.settings.blendWithDistance = false;
    blend.settings.ramp = 100.0f;
    ASSERT_TRUE(Blend());
    const std::vector<glm::vec4> fullLeft = Read(left->blendMask), fullRight = Read(right->blendMask);
    float lit = 0.0f;
    for (const glm::vec4& t : fullLeft) lit = std::max(lit, t.r);
    ASSERT_GT(lit, 0.9f) << "the left projector lights the wall alone somewhere";
    for (float ramp : {1000.0f, 1e30f, std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(ramp);
        blend.settings.ramp = ramp;
        ASSERT_TRUE(Blend());
        const std::vector<glm::vec4> a = Read(left->blendMask), b = Read(right->blendMask);
        ASSERT_EQ(a.size(), fullLeft.size());
        for (size_t i = 0; i < a.size(); i += 5)
        {
            ASSERT_NEAR(a[i].r, fullLeft[i].r, 2.0f / 255.0f) << "pixel " << i;
            ASSERT_NEAR(b[i].r, fullRight[i].r, 2.0f / 255.0f) << "pixel " << i;
        }
    }
}

// A mask the GPU cannot hold at the projector's output size is made once at a size it can, and
// that stand-in is kept while the size is asked again: the every-frame blend asks each update,
// and taking it for a mask of the wrong size dropped and remade it every frame.
TEST_F(BlendComputationTest, AMaskTheGpuRefusedKeepsItsStandInFromUpdateToUpdate)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    VPrimitive* wall = AddWall();
    VProjector* huge = AddProjector(0.0f, 5000, {wall});
    huge->Resolution.SetSilently({largest + 8, 4});
    huge->OnOwnPropertyChanged(PropId_Resolution);
    AddProjector(0.0f, 5000, {wall});
    ASSERT_EQ(huge->OutputSize(), glm::ivec2(largest + 8, 4));
    bool missing = false;
    ASSERT_TRUE(blend.Prepare(missing));
    CapturedLog log;
    const auto refusals = [&log] {
        const std::string text = log.Text();
        size_t count = 0;
        for (size_t at = text.find("refused"); at != std::string::npos; at = text.find("refused", at + 1)) ++count;
        return count;
    };
    blend.CreateMaskTargets();
    ASSERT_TRUE(huge->blendMask) << "a stand-in takes the refused size's place";
    EXPECT_TRUE(FboServesSize(huge->blendMask, largest + 8, 4));
    huge->blendMask->Bind();
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const size_t first = refusals();
    EXPECT_GE(first, 1u);
    for (int update = 0; update < 3; ++update) blend.CreateMaskTargets();
    while (glGetError() != GL_NO_ERROR) {}
    EXPECT_EQ(refusals(), first) << "the refused size is not asked of the GPU again\n" << log.Text();
    ASSERT_TRUE(huge->blendMask);
    EXPECT_NEAR(Read(huge->blendMask)[0].g, 0.5f, 0.01f) << "what was drawn into the stand-in stays";
    blend.Release();
}
