// The Texture rotate and Texture scroll nodes on real framebuffers: the rotated framebuffer's
// size, the picture turned clockwise (y down) against OpenCV's rotate, transparent corners and
// the short side of odd sizes; the scroll phase from the frame number, the picture shifted
// cyclically in both directions, re-rendering rules, and the input texture's own wrap mode
// left alone.
#include "TextureTestKit.h"
#include "core/util/AppHooks.h"
#include "core/util/Timecode.h"
#include "texnodes/GeometryNodes.h"

#include <opencv2/core.hpp>

#include <limits>

using namespace texturetest;

namespace
{
class GeometryNodeTest : public TextureNodeTest
{
protected:
    void TearDown() override
    {
        GetAppHooks().applicationFrameNumber = nullptr;
        TextureNodeTest::TearDown();
    }
    template <class T>
    T* Node(int type, const Picture& picture)
    {
        T* node = Make<T>(type);
        if (node)
        {
            source = Source(picture);
            Wire(source->output, node->inputPin);
        }
        return node;
    }
    PictureNode* source = nullptr;
};

// Distinct opaque colours per pixel, so that any displacement shows.
Picture Numbered(int w, int h)
{
    return MakePicture(w, h, [&](int x, int y) {
        return Rgba{std::round(x * 255.0f / (w - 1)) / 255.0f, std::round(y * 255.0f / (h - 1)) / 255.0f,
                    ((x + 2 * y) % 3) * 0.5f, 1.0f};
    });
}
}  // namespace

TEST_F(GeometryNodeTest, RotatedSizesHoldTheTurnedPicture)
{
    struct Row
    {
        int w, h;
        float degrees;
        glm::ivec2 size;
    };
    const Row rows[] = {{32, 18, 0.0f, {32, 18}},  {32, 18, 90.0f, {18, 32}}, {40, 20, 45.0f, {42, 42}},
                        {32, 18, 180.0f, {32, 18}}, {32, 18, -90.0f, {18, 32}}, {10, 10, 30.0f, {13, 13}}};
    for (const Row& r : rows)
        EXPECT_EQ(VTextureRotateNode::RotatedSize(r.w, r.h, r.degrees), r.size) << r.w << "x" << r.h << " " << r.degrees;
}

TEST_F(GeometryNodeTest, RotateTurnsThePictureClockwiseAndLeavesUncoveredCornersTransparent)
{
    const Picture picture = Numbered(32, 18);
    auto* node = Node<VTextureRotateNode>(kTextureRotateNodeType, picture);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->inputs[0]->name, "Texture");
    EXPECT_EQ(node->inputs[1]->name, "Angle [deg]");
    EXPECT_EQ(node->outputs[0]->name, "Output");
    EXPECT_EQ(node->nodeFlags, 0x12u);

    node->anglePin->value.SetSilently(90.0f);
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    const Picture out = ReadBack(*node->outputPin->texture);
    ASSERT_EQ(out.width, 18);
    ASSERT_EQ(out.height, 32);
    // Clockwise in a y-down picture: output (x, y) shows input (y, H - 1 - x).
    const Picture expected = MakePicture(18, 32, [&](int x, int y) { return picture.At(y, 17 - x); });
    EXPECT_LT(MaxDifference(out, expected), 1.5f / 255.0f);

    node->anglePin->value.SetSilently(45.0f);
    Run(node);
    const Picture turned = ReadBack(*node->outputPin->texture);
    ASSERT_EQ(turned.width, 35);  // (32 + 18) / sqrt 2
    for (auto [x, y] : {std::pair{0, 0}, std::pair{34, 0}, std::pair{0, turned.height - 1}, std::pair{34, turned.height - 1}})
        EXPECT_EQ(turned.At(x, y), (Rgba{0.0f, 0.0f, 0.0f, 0.0f})) << x << "," << y;
    EXPECT_FLOAT_EQ(turned.At(17, turned.height / 2)[3], 1.0f);
}

// An angle from a wire may be no number at all (0 / 0 upstream, an infinity): it has no turn, so
// the picture passes unturned at its own size, rendered once like any still setting, where the
// size would come from converting NaN to an int.
TEST_F(GeometryNodeTest, RotateByAnAngleThatIsNoNumberShowsThePictureUnturnedAndRendersOnce)
{
    const Picture picture = Numbered(32, 18);
    for (const float angle : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(angle);
        EXPECT_EQ(VTextureRotateNode::RotatedSize(32, 18, angle), glm::ivec2(32, 18));
        auto* node = Node<VTextureRotateNode>(kTextureRotateNodeType, picture);
        ASSERT_NE(node, nullptr);
        node->anglePin->value.SetSilently(angle);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        ASSERT_EQ(out.width, 32);
        ASSERT_EQ(out.height, 18);
        EXPECT_LT(MaxDifference(out, picture), 1.5f / 255.0f);
        Run(node);
        EXPECT_EQ(node->renderCount, 1);
    }
}

// Turned between right angles, the picture is read between its texels, bilinear and held at its
// edges, whichever node made it: its red half's border shows red only and its blue half's blue
// only. Another node's framebuffer picture has its own wrap, which repeats past its edges (the
// red border took in blue from the opposite one), and its own filter, which takes the nearest
// texel where the turn reads it even slightly shrunk.
TEST_F(GeometryNodeTest, ATurnedPictureKeepsItsEdgesAndIsTheSameWhicheverNodeMadeIt)
{
    const int w = 24, h = 12;
    const Picture halves = MakePicture(w, h, [&](int x, int) { return x < w / 2 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 1, 1}; });
    for (float degrees : {30.0f, 45.0f, -100.0f})
    {
        Picture uploaded;
        for (bool drawn : {false, true})
        {
            SCOPED_TRACE(testing::Message() << degrees << " degrees" << (drawn ? ", drawn by a node" : ", uploaded"));
            auto* node = Node<VTextureRotateNode>(kTextureRotateNodeType, halves);
            ASSERT_NE(node, nullptr);
            if (drawn) source->output->SetValue(DrawnByANode(halves));
            node->anglePin->value.SetSilently(degrees);
            Run(node);
            ASSERT_NE(node->outputPin->texture, nullptr);
            const Picture out = ReadBack(*node->outputPin->texture);
            // Each pixel centre back to the input rectangle (y down, clockwise turn).
            const float t = degrees * 0.017453292f, c = std::cos(t), s = std::sin(t);
            int checked = 0;
            float stray = 0.0f;
            for (int y = 0; y < out.height; ++y)
                for (int x = 0; x < out.width; ++x)
                {
                    const float ox = x + 0.5f - out.width / 2, oy = y + 0.5f - out.height / 2;
                    const float ix = c * ox + s * oy + w / 2, iy = -s * ox + c * oy + h / 2;
                    if (ix < 0.05f || iy < 0.05f || ix > w - 0.05f || iy > h - 0.05f) continue;  // outside, or on the edge
                    if (std::fabs(ix - w / 2) < 1.5f) continue;  // the seam mixes both halves
                    ++checked;
                    stray = std::max(stray, out.At(x, y)[ix < w / 2 ? 2 : 0]);
                }
            EXPECT_GT(checked, w * h / 2);
            EXPECT_LT(stray, 1.0f / 255.0f);
            if (!drawn)
                uploaded = out;
            else
                EXPECT_LT(MaxDifference(out, uploaded), 2.0f / 255.0f);
        }
    }
}

TEST_F(GeometryNodeTest, RotateOfAnOddSizeDrawsOnePixelShortAndRendersOnlyOnChanges)
{
    auto* node = Node<VTextureRotateNode>(kTextureRotateNodeType, Numbered(33, 17));
    ASSERT_NE(node, nullptr);
    Run(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    ASSERT_EQ(out.width, 33);
    ASSERT_EQ(out.height, 17);
    for (int y = 0; y < 16; ++y)
    {
        EXPECT_EQ(out.At(32, y)[3], 0.0f) << y;
        EXPECT_EQ(out.At(31, y)[3], 1.0f) << y;
    }
    EXPECT_EQ(out.At(10, 16)[3], 0.0f);
    EXPECT_EQ(node->renderCount, 1);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    node->anglePin->value.SetSilently(10.0f);
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    // Bypassed: the input itself, and no framebuffer kept.
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_EQ(node->renderTarget, nullptr);
}

TEST_F(GeometryNodeTest, ScrollPhaseComesFromTheFrameNumberAndStaysExact)
{
    struct Row
    {
        int64_t frame;
        float speed;
        double rate, phase;
    };
    const Row rows[] = {{0, 1.0f, 60.0, 0.0},          {30, 1.0f, 60.0, 0.5},           {15, -1.0f, 60.0, 0.75},
                        {45, 2.0f, 60.0, 0.5},         {1000000030, 1.0f, 60.0, 10.0 / 60.0},
                        {25, 0.5f, 25.0, 0.5},         {7, 0.0f, 60.0, 0.0},            {7, 1.0f, 0.0, 0.0}};
    for (const Row& r : rows)
        EXPECT_NEAR(VTextureScrollNode::Phase(r.frame, r.speed, r.rate), r.phase, 1e-9) << r.frame << " " << r.speed;
}

// A speed from a wire that is no number (NaN, an infinity) has no phase: the picture shows
// unshifted instead of being sampled at texture coordinates that are no numbers either.
TEST_F(GeometryNodeTest, ScrollAtASpeedThatIsNoNumberShowsThePictureUnshifted)
{
    const Picture picture = Numbered(40, 20);
    int64_t frame = 17;
    GetAppHooks().applicationFrameNumber = [&frame] { return frame; };
    for (const float speed : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(speed);
        EXPECT_EQ(VTextureScrollNode::Phase(frame, speed, 60.0), 0.0);
        auto* node = Node<VTextureScrollNode>(kTextureScrollNodeType, picture);
        ASSERT_NE(node, nullptr);
        node->speedPin->value.SetSilently(speed);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), picture), 0.5f / 255.0f);
    }
}

TEST_F(GeometryNodeTest, ScrollShiftsCyclicallyAndLeavesTheInputsWrapModeAlone)
{
    const Picture picture = Numbered(40, 20);
    auto* node = Node<VTextureScrollNode>(kTextureScrollNodeType, picture);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->inputs[0]->name, "Texture");
    EXPECT_EQ(node->inputs[1]->name, "Speed");
    EXPECT_EQ(node->inputs[2]->name, "Vertical");
    const GLuint input = source->output->texture->GetId();
    glBindTexture(GL_TEXTURE_2D, input);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);

    const double rate = GetProjectTimecodeRate();
    int64_t frame = 0;
    GetAppHooks().applicationFrameNumber = [&frame] { return frame; };
    // A quarter second into the show: a quarter cycle at speed 1, the other way round at -1,
    // half a cycle at 2.
    frame = std::llround(0.25 * rate);
    struct Case
    {
        float speed;
        bool vertical;
    };
    for (const Case& c : {Case{1.0f, false}, Case{-1.0f, false}, Case{1.0f, true}, Case{2.0f, false}})
    {
        node->speedPin->value.SetSilently(c.speed);
        node->verticalPin->value.SetSilently(c.vertical);
        Run(node);
        const double phase = VTextureScrollNode::Phase(frame, c.speed, rate);
        const int dx = c.vertical ? 0 : static_cast<int>(40 * phase), dy = c.vertical ? static_cast<int>(20 * phase) : 0;
        if (rate == 60.0 && !c.vertical)
        {
            EXPECT_EQ(dx, c.speed == 1.0f ? 10 : c.speed == -1.0f ? 30 : 20);
        }
        const Picture out = ReadBack(*node->outputPin->texture);
        const Picture expected = MakePicture(40, 20, [&](int x, int y) { return picture.At((x + dx) % 40, (y + dy) % 20); });
        EXPECT_LT(MaxDifference(out, expected), 0.5f / 255.0f) << c.speed << (c.vertical ? " vertical" : "");
    }
    GLint wrapS = 0, wrapT = 0;
    glBindTexture(GL_TEXTURE_2D, input);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);
}

TEST_F(GeometryNodeTest, AStillScrollRendersOnlyOnChangesAndAMovingOneEveryUpdate)
{
    const Picture picture = Numbered(16, 8);
    auto* node = Node<VTextureScrollNode>(kTextureScrollNodeType, picture);
    ASSERT_NE(node, nullptr);
    int64_t frame = 123;
    GetAppHooks().applicationFrameNumber = [&frame] { return frame; };
    node->speedPin->value.SetSilently(0.0f);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), picture), 0.5f / 255.0f);
    ++frame;
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    node->verticalPin->value.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    node->speedPin->value.SetSilently(0.5f);
    Run(node);
    Run(node);
    EXPECT_EQ(node->renderCount, 4);
}

// Bypassed, either node hands on its input as it is and keeps no framebuffer; its output's
// number moves only when the input's does, so the nodes after it draw once per new picture, not
// every frame; once the bypass ends it draws its own picture again at the next update, although
// nothing upstream changed.
TEST_F(GeometryNodeTest, ABypassedRotateOrScrollPassesItsInputAndDrawsAgainAfterwards)
{
    int64_t frame = 90;
    GetAppHooks().applicationFrameNumber = [&frame] { return frame; };
    for (const int type : {kTextureRotateNodeType, kTextureScrollNodeType})
    {
        SCOPED_TRACE(type);
        auto* node = Node<VBuiltinShaderNode>(type, Numbered(24, 12));
        ASSERT_NE(node, nullptr);
        // A still setting: only a change draws.
        if (auto* scroll = dynamic_cast<VTextureScrollNode*>(node)) scroll->speedPin->value.SetSilently(0.0f);
        Run(node);
        ASSERT_EQ(node->renderCount, 1);
        node->Passthrough.SetSilently(true);
        Run(node);
        EXPECT_EQ(node->outputPin->texture, source->output->texture);
        EXPECT_EQ(node->renderTarget, nullptr);
        const int32_t passed = node->outputPin->changeCounter;
        Run(node);
        EXPECT_EQ(node->outputPin->changeCounter, passed) << "a still input is no new picture";
        source->output->SetValue(source->output->texture);
        Run(node);
        EXPECT_NE(node->outputPin->changeCounter, passed) << "a new frame of the input";
        EXPECT_EQ(node->renderCount, 1);
        node->Passthrough.SetSilently(false);
        Run(node);
        EXPECT_EQ(node->renderCount, 2);
        ASSERT_NE(node->renderTarget, nullptr);
        EXPECT_NE(node->outputPin->texture, source->output->texture);
        EXPECT_NE(node->outputPin->texture, nullptr);
    }
}

TEST_F(GeometryNodeTest, TheMakersMakeBothNodesWithTheirDescriptions)
{
    // Each node's number field with the drag rate it offers first: the float pin's own "0.1x"
    // for the angle, "0.01x" for the speed.
    struct Row
    {
        int type;
        const char* description;
        const char* field;
        int32_t dragRate;
    };
    for (const Row& r : {Row{kTextureRotateNodeType, "Rotates texture", "Angle [deg]", 4},
                         Row{kTextureScrollNodeType, "Cyclically scrolls a texture", "Speed", 5}})
    {
        ASSERT_NE(FindNodeCatalogueEntry(r.type), nullptr);
        EXPECT_EQ(FindNodeCatalogueEntry(r.type)->Description, r.description);
        VLayerNode* node = Make<VLayerNode>(r.type);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->TypeId(), r.type);
        auto* field = dynamic_cast<VXFloatInput*>(node->inputs[node->FindInput(r.field)]);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->dragRate.Value(), r.dragRate) << r.field;
    }
}

TEST_F(GeometryNodeTest, ARotateOrStillScrollRewiredToAnotherStillPictureShowsTheNewOne)
{
    // Two still pictures each set once carry the same version number: the wire is what changed.
    const Picture first = Numbered(16, 8);
    const Picture second = MakePicture(16, 8, [](int, int) { return Rgba{0.0f, 0.0f, 1.0f, 1.0f}; });
    GetAppHooks().applicationFrameNumber = [] { return int64_t{123}; };
    auto rewired = [&](VBuiltinShaderNode* node, VTextureInput* in, VTextureOutput* out) {
        PictureNode* other = Source(second);
        ASSERT_EQ(other->output->changeCounter, source->output->changeCounter);
        Run(node);
        EXPECT_LT(MaxDifference(ReadBack(*out->texture), first), 0.5f / 255.0f);
        source->output->Disconnect(in);
        Wire(other->output, in);
        Run(node);
        EXPECT_LT(MaxDifference(ReadBack(*out->texture), second), 0.5f / 255.0f);
        const int renders = node->renderCount;
        Run(node);
        EXPECT_EQ(node->renderCount, renders) << "a wire that stays is no change";
    };
    auto* rotate = Node<VTextureRotateNode>(kTextureRotateNodeType, first);
    ASSERT_NE(rotate, nullptr);
    rewired(rotate, rotate->inputPin, rotate->outputPin);
    auto* scroll = Node<VTextureScrollNode>(kTextureScrollNodeType, first);
    ASSERT_NE(scroll, nullptr);
    scroll->speedPin->value.SetSilently(0.0f);
    rewired(scroll, scroll->inputPin, scroll->outputPin);
}
