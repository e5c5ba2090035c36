// The Add frame delay node on real framebuffers: a stream whose colour changes every update
// comes out the chosen number of updates later, a missing input freezes the ring, a changed
// delay or resolution restarts it, bypass passes the input through and frees the ring, and a
// wired-in delay out of range is held to what a ring can be, with a log line.
#include "TextureTestKit.h"

#include "core/util/FramebufferHelpers.h"
#include "graph/nodes/VSimpleShaderNodeBase.h"
#include "texnodes/FrameDelayNode.h"
#include "ui/CapturedLog.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

#include <imgui.h>

using namespace texturetest;

namespace
{
class FrameDelayTest : public TextureNodeTest
{
protected:
    void SetUp() override
    {
        TextureNodeTest::SetUp();
        node = Make<VXAddFrameDelayNode>(kAddFrameDelayNodeType);
        ASSERT_NE(node, nullptr);
        node->resolutionPin->value.SetSilently(glm::ivec2(8, 4));
        source = Source(Frame(0));
        Wire(source->output, node->inputPin);
    }
    // Frame n of the stream: a flat colour that tells n apart.
    static Picture Frame(int n)
    {
        return MakePicture(4, 2, [n](int, int) { return Rgba{n / 10.0f, 1.0f - n / 10.0f, 0.5f, 1.0f}; });
    }
    // Feeds frame n and runs the node; the red of the output tells which frame it shows.
    float Step(int n)
    {
        source->output->SetValue(Upload(Frame(n)));
        Run(node);
        return Shown();
    }
    float Shown()
    {
        EXPECT_NE(node->outputPin->texture, nullptr);
        if (!node->outputPin->texture) return -1.0f;
        // The last pixel: (3, 1) of the stream's frames, the only one of a held 1 x 1 output.
        const Picture shown = ReadBack(*node->outputPin->texture);
        return shown.At(shown.width - 1, shown.height - 1)[0] * 10.0f;
    }
    VXAddFrameDelayNode* node = nullptr;
    PictureNode* source = nullptr;
};
}  // namespace

TEST_F(FrameDelayTest, NewNodeHasItsPinsAndAnEmptyRing)
{
    auto* fresh = Make<VXAddFrameDelayNode>(kAddFrameDelayNodeType);
    ASSERT_EQ(fresh->inputs.size(), 3u);
    EXPECT_EQ(fresh->inputs[1]->name, "Delayed frames");
    EXPECT_EQ(fresh->delayPin->GetValue(), 0);
    EXPECT_EQ(fresh->delayPin->minimum.Value(), 0);
    EXPECT_EQ(fresh->resolutionPin->GetValue(), glm::ivec2(1920, 1080));
    EXPECT_EQ(fresh->nodeFlags, 0x12);
    EXPECT_EQ(fresh->RingLength(), 0u);
    EXPECT_EQ(fresh->vramMB, 0.0f);
}

TEST_F(FrameDelayTest, TheOutputShowsTheFrameFromDelayedFramesUpdatesBefore)
{
    struct Case
    {
        int delay;
    } cases[] = {{0}, {1}, {3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.delay);
        node->delayPin->value.SetSilently(c.delay);
        for (int n = 0; n < 8; ++n)
        {
            const float shown = Step(n);
            if (n >= c.delay)
            {
                EXPECT_NEAR(shown, static_cast<float>(n - c.delay), 0.05f) << n;
            }
        }
        EXPECT_EQ(node->RingLength(), static_cast<size_t>(c.delay) + 1);
        // The input is stretched to the resolution.
        EXPECT_EQ(node->outputPin->texture->GetWidth(), 8);
        EXPECT_EQ(node->outputPin->texture->GetHeight(), 4);
    }
    EXPECT_NEAR(node->vramMB, 4.0f * FboMemoryMegabytes(node->ring.front().get()), 1e-6f);
}

TEST_F(FrameDelayTest, AMissingInputFreezesTheRingAndAChangeRestartsIt)
{
    node->delayPin->value.SetSilently(2);
    for (int n = 0; n < 5; ++n) Step(n);
    EXPECT_NEAR(Shown(), 2.0f, 0.05f);
    const size_t index = node->writeIndex;
    source->output->SetValue(nullptr);
    const int32_t counter = node->outputPin->changeCounter;
    Run(node);
    Run(node);
    EXPECT_EQ(node->writeIndex, index);
    EXPECT_NEAR(Shown(), 3.0f, 0.05f);  // the slot after the write index
    EXPECT_NE(node->outputPin->changeCounter, counter);  // the output is stored every update

    // A new resolution rebuilds the ring: the history starts again at write index 0.
    node->resolutionPin->value.SetSilently(glm::ivec2(6, 6));
    Step(7);
    EXPECT_EQ(node->writeIndex, 1u);
    EXPECT_EQ(node->outputPin->texture->GetWidth(), 6);
    Step(8);
    EXPECT_NEAR(Step(9), 7.0f, 0.05f);
}

// A picture stretched into the ring keeps its edges: the border columns show the picture's own
// border, whether the picture was uploaded or drawn by another node (a framebuffer's picture,
// which repeats past its edges, so that the left column took in a quarter of the right one).
TEST_F(FrameDelayTest, AStretchedPictureKeepsItsEdgesWhicheverNodeMadeIt)
{
    const Picture halves = MakePicture(4, 2, [](int x, int) { return x < 2 ? Rgba{1, 0, 0, 1} : Rgba{0, 0, 1, 1}; });
    for (bool drawn : {false, true})
    {
        SCOPED_TRACE(drawn ? "drawn by a node" : "uploaded");
        NodeTextureRef picture = Upload(halves);
        if (drawn)
        {
            GlFboRef target;
            ASSERT_TRUE(EnsureFbo(4, 2, target, 0));
            ASSERT_TRUE(DrawTextureIntoTarget(*target, picture->GetId()));
            picture = NodeTexture::OfFramebuffer(target);
        }
        source->output->SetValue(picture);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture shown = ReadBack(*node->outputPin->texture);
        ASSERT_EQ(shown.width, 8);
        for (int y = 0; y < shown.height; ++y)
        {
            EXPECT_EQ(shown.At(0, y), (Rgba{1, 0, 0, 1})) << y;
            EXPECT_EQ(shown.At(7, y), (Rgba{0, 0, 1, 1})) << y;
        }
    }
}

TEST_F(FrameDelayTest, BypassPassesTheInputThroughAndFreesTheRing)
{
    node->delayPin->value.SetSilently(2);
    Step(1);
    ASSERT_EQ(node->RingLength(), 3u);
    node->Passthrough.SetSilently(true);
    source->output->SetValue(Upload(Frame(4)));
    Run(node);
    EXPECT_EQ(node->RingLength(), 0u);
    EXPECT_EQ(node->vramMB, 0.0f);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);  // at its own size
}

TEST_F(FrameDelayTest, AWiredDelayOrResolutionOutOfRangeIsHeldWithOneLogLine)
{
    CapturedLog log;
    // The pins' own ranges do not hold a wired value.
    auto* count = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* value = static_cast<VIntegerOutput*>(count->AddOutput(PinDataType_Integer, "Count"));
    Wire(value, node->delayPin);
    value->value = -3;
    EXPECT_NEAR(Step(1), 1.0f, 0.05f);  // no delay, and no division by an empty ring
    EXPECT_EQ(node->RingLength(), 1u);
    EXPECT_TRUE(log.Has("Node", "\"Delayed frames\" -3 is out of range; the node delays by 0 frames"));
    value->value = 1000000;
    Step(2);
    EXPECT_EQ(node->RingLength(), static_cast<size_t>(kMaxDelayedFrames) + 1);
    EXPECT_TRUE(log.Has("Node", "\"Delayed frames\" 1000000 is out of range; the node delays by 120 frames"));
    const std::string before = log.Text();
    Step(3);
    EXPECT_EQ(log.Text(), before);  // once per held value, not every update

    value->value = 1;
    node->resolutionPin->value.SetSilently(glm::ivec2(0, -5));
    Step(4);
    EXPECT_EQ(node->outputPin->texture->GetWidth(), 1);
    EXPECT_EQ(node->outputPin->texture->GetHeight(), 1);
    EXPECT_TRUE(log.Has("Node", "\"Resolution\" 0 x -5 is out of range; the node delays at 1 x 1"));
}

namespace
{
class FrameDelayBodyTest : public uitest::PanelHarness<TextureNodeTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(400, 400), [this] {
            node->contentWidth = 200.0f;
            node->DrawNodeUi();
        });
    }
    HeadlessImGui imgui;
    VXAddFrameDelayNode* node = nullptr;
};
}  // namespace

// The node body shows the delayed picture as the other texture nodes show theirs: only while
// the node ran in the frame, its preview is on and something reads its output.
TEST_F(FrameDelayBodyTest, TheDelayedPictureShowsOnlyWhileTheNodeRanWithPreviewAndAReader)
{
    for (const auto& c : kBodyPictureCases)
    {
        SCOPED_TRACE(c.what);
        node = Make<VXAddFrameDelayNode>(kAddFrameDelayNodeType);
        ASSERT_NE(node, nullptr);
        node->resolutionPin->value.SetSilently(glm::ivec2(8, 4));
        Wire(Source(MakePicture(4, 2, [](int, int) { return Rgba{1.0f, 0.0f, 0.0f, 1.0f}; }))->output, node->inputPin);
        VLayerNode* reader = Make<VLayerNode>(kAddFrameDelayNodeType);
        if (c.read) Wire(node->outputPin, reader->inputs[0]);
        node->preview = c.preview;
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        node->ranThisFrame = c.ran;
        Redraw();
        if (c.shown) EXPECT_GT(TextureDrawCount(*node->outputPin->texture), 0);
        else EXPECT_EQ(TextureDrawCount(*node->outputPin->texture), 0);
    }
}
