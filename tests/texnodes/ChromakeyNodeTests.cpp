// The Texture Chromakey node on real framebuffers against the key computed on the CPU: the
// hard key with spill suppression, the feathered mask and disc filter, mask ranges given
// backwards or with equal ends, drawing only on a change, "Reset" as one undo step, bypass,
// and the node made by its maker and read back from its record.
#include "TextureTestKit.h"
#include "graph/pins/VectorPins.h"
#include "texnodes/ChromakeyNode.h"
#include "support/ObjectRecordText.h"

#include <imgui.h>
#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
class ChromakeyNodeTest : public TextureNodeTest
{
protected:
    VChromakeyNode* Keyer(const Picture& picture)
    {
        auto* node = Make<VChromakeyNode>(kChromakeyNodeType);
        Wire(Source(picture)->output, node->inputPin);
        return node;
    }
};

constexpr float kChromakeyNodeTolerance = 2.0f / 255.0f;

Picture As8Bit(const Picture& p)
{
    return Apply(p, [](Rgba c, int, int) {
        for (float& v : c) v = std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
        return c;
    });
}

float EdgeStep(float e0, float e1, float x)
{
    if (e0 == e1) return x < e0 ? 0.0f : 1.0f;
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float Mask(const Rgba& s, PinColor key, glm::vec2 range)
{
    const glm::vec2 k = VChromakeyNode::KeyChroma(key);
    const float y = 0.299f * s[0] + 0.587f * s[1] + 0.114f * s[2];
    const glm::vec2 cc((s[2] - y) * 0.565f, (s[0] - y) * 0.713f);
    return EdgeStep(range.x, range.y, glm::distance(k, cc));
}

Rgba HardKey(const Rgba& s, PinColor key, glm::vec2 range)
{
    const float m = Mask(s, key, range);
    if (m == 0.0f) return {0, 0, 0, 0};
    if (m == 1.0f) return s;
    const float keyed[4] = {key.r, key.g, key.b, 1.0f};
    Rgba r;
    for (int c = 0; c < 4; ++c) r[c] = std::max(s[c] - (1.0f - m) * keyed[c], 0.0f);
    return r;
}

// Key colour on the left, a green ramp through the range, greys and colours on the right.
Picture Scene()
{
    return As8Bit(MakePicture(40, 20, [](int x, int y) {
        if (x < 8) return Rgba{0.05f, 0.63f, 0.14f, 1.0f};
        if (x < 16) return Rgba{0.0f, 0.75f + y * 0.0125f, 0.05f * (x - 8) / 8.0f, 1.0f};
        if (x < 24) return Rgba{y / 19.0f, y / 19.0f, y / 19.0f, 1.0f};
        return Rgba{0.9f, 0.3f + 0.02f * y, 0.1f * (x - 24) / 4.0f, 1.0f};
    }));
}

int Mismatches(const Picture& out, const Picture& expected, const Picture& in, PinColor key, glm::vec2 range)
{
    int wrong = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
        {
            const Rgba s = in.At(x, y);
            // Texels whose mask sits right at 0 or 1 may fall either way in single precision.
            const float m = Mask(s, key, range);
            if ((m > 0.0f && m < 1e-4f) || (m < 1.0f && m > 1.0f - 1e-4f)) continue;
            for (int c = 0; c < 4; ++c)
                if (std::fabs(out.At(x, y)[c] - expected.At(x, y)[c]) > kChromakeyNodeTolerance)
                {
                    ++wrong;
                    break;
                }
        }
    return wrong;
}
}  // namespace

TEST_F(ChromakeyNodeTest, TheHardKeyCutsTheKeyColourAndPullsItOutOfPartlyKeyedTexels)
{
    const Picture scene = Scene();
    VChromakeyNode* node = Keyer(scene);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    EXPECT_EQ(node->outputs[0]->name, "Texture");
    EXPECT_EQ(FindNodeCatalogueEntry(kChromakeyNodeType)->Description, "Block of a particular color in a texture");
    // Pure green lies inside the default range and is partly keyed.
    EXPECT_NEAR(Mask({0, 1, 0, 1}, VChromakeyNode::kDefaultKey, VChromakeyNode::kDefaultRange), 0.46f, 0.03f);
    EXPECT_EQ(Mask({0.5f, 0.5f, 0.5f, 1}, VChromakeyNode::kDefaultKey, VChromakeyNode::kDefaultRange), 1.0f);

    struct Case
    {
        PinColor key;
        glm::vec2 range;
    } cases[] = {{VChromakeyNode::kDefaultKey, VChromakeyNode::kDefaultRange},
                 {VChromakeyNode::kDefaultKey, {0.1f, 0.3f}},
                 {{0.0f, 0.9f, 0.0f, 1.0f}, {0.05f, 0.35f}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range.y);
        node->colorPin->value.SetSilently(c.key);
        node->rangePin->value.SetSilently(c.range);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture expected = Apply(scene, [&](Rgba s, int, int) { return HardKey(s, c.key, c.range); });
        const Picture out = ReadBack(*node->outputPin->texture);
        EXPECT_EQ(Mismatches(out, expected, scene, c.key, c.range), 0);
    }
    node->colorPin->value.SetSilently(VChromakeyNode::kDefaultKey);
    node->rangePin->value.SetSilently(VChromakeyNode::kDefaultRange);
    Run(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    for (float v : out.At(3, 3)) EXPECT_NEAR(v, 0.0f, kChromakeyNodeTolerance);          // the key colour: gone
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(out.At(20, 10)[c], scene.At(20, 10)[c], kChromakeyNodeTolerance);  // grey: kept
    EXPECT_EQ(node->maskFramebuffer, nullptr);
}

TEST_F(ChromakeyNodeTest, AMaskRangeGivenBackwardsIsTheSameRangeAndEqualEndsKeyHard)
{
    const Picture scene = Scene();
    VChromakeyNode* node = Keyer(scene);
    node->rangePin->value.SetSilently({0.1f, 0.3f});
    Run(node);
    const Picture forwards = ReadBack(*node->outputPin->texture);
    node->rangePin->value.SetSilently({0.3f, 0.1f});
    Run(node);
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), forwards), 1e-6f);
    EXPECT_EQ(VChromakeyNode::OrderedRange({0.3f, 0.1f}), glm::vec2(0.1f, 0.3f));

    node->rangePin->value.SetSilently({0.2f, 0.2f});
    Run(node);
    const Picture hard = ReadBack(*node->outputPin->texture);
    const PinColor key = VChromakeyNode::kDefaultKey;
    const Picture expected = Apply(scene, [&](Rgba s, int, int) { return HardKey(s, key, {0.2f, 0.2f}); });
    EXPECT_EQ(Mismatches(hard, expected, scene, key, {0.2f, 0.2f}), 0);
    // Nothing in between: every texel is either gone or kept as it was.
    for (int y = 0; y < hard.height; ++y)
        for (int x = 0; x < hard.width; ++x)
        {
            const Rgba p = hard.At(x, y);
            EXPECT_TRUE(p[3] == 0.0f || std::fabs(p[3] - scene.At(x, y)[3]) < kChromakeyNodeTolerance);
        }
}

TEST_F(ChromakeyNodeTest, TheFeatherDrawsTheMaskThenADiscOfKeptTexels)
{
    const Picture scene = Scene();
    VChromakeyNode* node = Keyer(scene);
    node->rangePin->value.SetSilently({0.1f, 0.3f});
    const PinColor key = VChromakeyNode::kDefaultKey;
    const glm::vec2 range(0.1f, 0.3f);
    float vramBoth = 0.0f;
    // Radius 1 takes the five texels of the plus sign, radius 2 a disc of thirteen.
    for (const int radius : {1, 2})
    {
        SCOPED_TRACE(radius);
        node->featherPin->value.SetSilently(radius);
        Run(node);
        ASSERT_NE(node->maskFramebuffer, nullptr);
        vramBoth = node->vramMB;
        const Picture expected = MakePicture(scene.width, scene.height, [&](int x, int y) {
            const float r = static_cast<float>(radius), w0 = 0.3780f / std::pow(r, 1.975f);
            Rgba sum{0, 0, 0, 0};
            int keyed = 0, kept = 0;
            for (int dy = -radius; dy <= radius; ++dy)
                for (int dx = -radius; dx <= radius; ++dx)
                {
                    if (dx * dx + dy * dy > radius * radius) continue;
                    // Outside the picture the edge texel is read again.
                    const Rgba s = scene.At(std::clamp(x + dx, 0, scene.width - 1), std::clamp(y + dy, 0, scene.height - 1));
                    if (Mask(s, key, range) == 0.0f)
                    {
                        ++keyed;
                        continue;
                    }
                    const float wt = w0 * std::exp(-(dx * dx + dy * dy) / (2.0f * r * r));
                    for (int c = 0; c < 4; ++c) sum[c] += s[c] * wt;
                    ++kept;
                }
            if (keyed == 0) return scene.At(x, y);
            if (kept == 0) return Rgba{0, 0, 0, 0};
            return Rgba{std::min(sum[0], 1.0f), std::min(sum[1], 1.0f), std::min(sum[2], 1.0f), std::min(sum[3] / keyed, 1.0f)};
        });
        EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), expected), kChromakeyNodeTolerance);
    }

    // Back to no feather: the mask framebuffer goes and the hard key is drawn.
    node->featherPin->value.SetSilently(0);
    Run(node);
    EXPECT_EQ(node->maskFramebuffer, nullptr);
    EXPECT_LT(node->vramMB, vramBoth);
    const Picture hard = Apply(scene, [&](Rgba s, int, int) { return HardKey(s, key, range); });
    EXPECT_EQ(Mismatches(ReadBack(*node->outputPin->texture), hard, scene, key, range), 0);
    // A negative feather through a connection counts as none.
    node->featherPin->value.SetSilently(-4);
    Run(node);
    EXPECT_EQ(node->maskFramebuffer, nullptr);
}

// The soft pass samples a disc of about 3.14 r² texels per output texel: a mistyped radius
// is held to a safe one, typed into the field or arriving through a wire.
TEST_F(ChromakeyNodeTest, AHugeFeatherIsHeldToTheSafeRadius)
{
    VChromakeyNode* node = Keyer(Scene());
    EXPECT_EQ(node->featherPin->minimum.Value(), 0);
    EXPECT_EQ(node->featherPin->maximum.Value(), VChromakeyNode::kMaxFeatherRadius);
    EXPECT_LE(VChromakeyNode::kMaxFeatherRadius, 64);
    node->featherPin->value.SetSilently(500);
    Run(node);
    EXPECT_EQ(node->lastFeather, VChromakeyNode::kMaxFeatherRadius);
    ASSERT_NE(node->maskFramebuffer, nullptr);
    const Picture held = ReadBack(*node->outputPin->texture);
    node->featherPin->value.SetSilently(VChromakeyNode::kMaxFeatherRadius);
    Run(node);
    EXPECT_EQ(MaxDifference(ReadBack(*node->outputPin->texture), held), 0.0f);
}

TEST_F(ChromakeyNodeTest, DrawsOnlyOnChangeResetIsOneUndoStepAndBypassPassesTheInput)
{
    VChromakeyNode* node = Keyer(Scene());
    Run(node);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    PinColor key = node->colorPin->GetValue();
    key.a = 0.5f;  // not used by the key, but a change all the same
    node->colorPin->value.SetSilently(key);
    Run(node);
    EXPECT_EQ(node->renderCount, 2);

    node->colorPin->value.Set({1.0f, 0.0f, 1.0f, 1.0f});
    node->rangePin->value.Set({0.1f, 0.2f});
    node->featherPin->value.Set(3);
    node->ResetSettings();
    EXPECT_EQ(node->colorPin->GetValue(), VChromakeyNode::kDefaultKey);
    EXPECT_EQ(node->rangePin->GetValue(), VChromakeyNode::kDefaultRange);
    EXPECT_EQ(node->featherPin->GetValue(), 0);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->colorPin->GetValue(), PinColor(1.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(node->rangePin->GetValue(), glm::vec2(0.1f, 0.2f));
    EXPECT_EQ(node->featherPin->GetValue(), 3);

    Run(node);
    ASSERT_NE(node->maskFramebuffer, nullptr);
    node->Passthrough.SetSilently(true);
    Run(node);
    node->RefreshStatus();
    EXPECT_EQ(node->outputPin->texture, node->inputPin->ReadTexture());
    EXPECT_EQ(node->outputPin->changeCounter, node->inputPin->changeCounter);
    EXPECT_EQ(node->framebuffer, nullptr);
    EXPECT_EQ(node->maskFramebuffer, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
}

TEST_F(ChromakeyNodeTest, TheRecordKeepsTheSettings)
{
    auto* node = Make<VChromakeyNode>(kChromakeyNodeType);
    node->colorPin->value.SetSilently({0.1f, 0.2f, 0.9f, 1.0f});
    node->rangePin->value.SetSilently({0.05f, 0.5f});
    node->featherPin->value.SetSilently(4);
    rapidjson::Document doc;
    doc.Parse(vxtest::ObjectRecordText(*node).c_str());
    ASSERT_FALSE(doc.HasParseError());
    EXPECT_EQ(doc["Data"].MemberCount(), 0u);
    auto* again = dynamic_cast<VChromakeyNode*>(CreateNodeWithId(8000, doc, kChromakeyNodeType, nullptr, glm::vec2(0.0f)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->colorPin->GetValue(), PinColor(0.1f, 0.2f, 0.9f, 1.0f));
    EXPECT_EQ(again->rangePin->GetValue(), glm::vec2(0.05f, 0.5f));
    EXPECT_EQ(again->featherPin->GetValue(), 4);
}

// The "Reset" button of the node body, pressed in real ImGui frames, with "Mask range" wired:
// the pin's own value goes back all the same (the wired one still wins), and one undo step
// brings all three settings back.
TEST_F(ChromakeyNodeTest, TheResetButtonSetsEveryPinOwnValueInOneUndoStepWhileAWiredRangeStillWins)
{
    VChromakeyNode* node = Keyer(Scene());
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* range = static_cast<VVec2Output*>(driver->AddOutput(PinDataType_Vec2, "Value"));
    range->value = glm::vec2(0.3f, 0.4f);
    Wire(range, node->rangePin);
    node->colorPin->value.SetSilently({1.0f, 0.0f, 1.0f, 1.0f});
    node->rangePin->value.SetSilently({0.1f, 0.2f});
    node->featherPin->value.SetSilently(3);
    undo->ClearHistory();
    texturetest::PressFirstBodyButton(*node);  // "Reset"
    EXPECT_EQ(node->colorPin->value.Value(), VChromakeyNode::kDefaultKey);
    EXPECT_EQ(node->rangePin->value.Value(), VChromakeyNode::kDefaultRange) << "the wired pin's own value too";
    EXPECT_EQ(node->rangePin->GetValue(), glm::vec2(0.3f, 0.4f)) << "the wired value still wins";
    EXPECT_EQ(node->featherPin->value.Value(), 0);
    EXPECT_EQ(undo->History().size(), 1u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->colorPin->value.Value(), PinColor(1.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(node->rangePin->value.Value(), glm::vec2(0.1f, 0.2f));
    EXPECT_EQ(node->featherPin->value.Value(), 3);
}

// A wired key colour or range component that is no number (a 0 / 0 upstream) or a key colour
// that is endless counts as the pin's default there: through the chroma distance it keyed out
// the whole picture. Such a value draws once, like any other, not again every frame.
TEST_F(ChromakeyNodeTest, AKeyOrRangeThatIsNoNumberCountsAsThePinsDefault)
{
    const Picture scene = Scene();
    VChromakeyNode* node = Keyer(scene);
    const float nan = std::nanf("");
    const PinColor key{0.1f, 0.7f, 0.2f, 1.0f};
    const glm::vec2 range(0.1f, 0.3f);
    struct Case
    {
        PinColor wiredKey;
        glm::vec2 wiredRange;
        PinColor drawnKey;
        glm::vec2 drawnRange;
    } cases[] = {
        {key, {nan, range.y}, key, {VChromakeyNode::kDefaultRange.x, range.y}},
        {key, {range.x, nan}, key, {range.x, VChromakeyNode::kDefaultRange.y}},
        {{nan, key.g, key.b, 1.0f}, range, {VChromakeyNode::kDefaultKey.r, key.g, key.b, 1.0f}, range},
        {{key.r, INFINITY, key.b, 1.0f}, range, {key.r, VChromakeyNode::kDefaultKey.g, key.b, 1.0f}, range},
        {{key.r, key.g, -INFINITY, nan}, range, {key.r, key.g, VChromakeyNode::kDefaultKey.b, 1.0f}, range},
    };
    for (int feather : {0, 2})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "feather " << feather << ", case " << (&c - cases));
            node->featherPin->value.SetSilently(feather);
            node->colorPin->value.SetSilently(c.drawnKey);
            node->rangePin->value.SetSilently(c.drawnRange);
            Run(node);
            const Picture expected = ReadBack(*node->outputPin->texture);
            node->colorPin->value.SetSilently(c.wiredKey);
            node->rangePin->value.SetSilently(c.wiredRange);
            Run(node);
            const int drawn = node->renderCount;
            Run(node);
            EXPECT_EQ(node->renderCount, drawn) << "drawn again with nothing changed";
            EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), expected), 1e-6f);
        }
}
