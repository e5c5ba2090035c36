// The Texture channel mixer and Texture swap nodes on real framebuffers: channels picked from
// either input, values held to the eight channels, older two-entry source lists, the second
// input placed at an offset, the cross-fade of two sizes, and single inputs and bypass.
#include "TextureTestKit.h"
#include "texnodes/ChannelMixerNodes.h"
#include "support/ObjectRecordText.h"
#include "core/object/UndoApplier.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphRegistration.h"

#include <algorithm>
#include <rapidjson/document.h>

using namespace texturetest;

namespace
{
class ChannelMixerNodeTest : public TextureNodeTest
{
};

constexpr float kTolerance = 2.0f / 255.0f;

Picture Flat(int w, int h, Rgba c)
{
    return MakePicture(w, h, [&](int, int) { return c; });
}

bool Near(const Rgba& a, const Rgba& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::fabs(a[i] - b[i]) > kTolerance) return false;
    return true;
}
}  // namespace

TEST_F(ChannelMixerNodeTest, EachChannelComesFromTheChosenInputAndChannel)
{
    auto* node = Make<VXTextureChannelMixerNode>(kTextureChannelMixerNodeType);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    EXPECT_EQ(FindNodeCatalogueEntry(kTextureChannelMixerNodeType)->Description,
              "Combines two textures with selected channels");
    EXPECT_STREQ(node->sourcePins[3]->LabelOf(7), "A from Input 2");
    const Rgba a{0.1f, 0.2f, 0.3f, 0.4f}, b{0.6f, 0.7f, 0.8f, 0.9f};
    auto* first = Source(Flat(16, 8, a));
    Wire(first->output, node->input1Pin);
    Run(node);  // the second input missing: nothing, not the first
    EXPECT_EQ(node->outputPin->texture, nullptr);
    Wire(Source(Flat(16, 8, b))->output, node->input2Pin);
    struct Case
    {
        int r, g, b, a;
        Rgba expected;
    } cases[] = {{0, 2, 4, 6, a},
                 {1, 2, 4, 6, {b[0], a[1], a[2], a[3]}},
                 {7, 5, 3, 1, {b[3], b[2], b[1], b[0]}},
                 {9, -3, 6, 3, {b[3], a[0], a[3], b[1]}}};  // 9 is held to 7, -3 to 0
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.r);
        node->sourcePins[0]->value.SetSilently(c.r);
        node->sourcePins[1]->value.SetSilently(c.g);
        node->sourcePins[2]->value.SetSilently(c.b);
        node->sourcePins[3]->value.SetSilently(c.a);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), Flat(16, 8, c.expected)), kTolerance);
    }
    const int count = node->renderCount;
    Run(node);
    EXPECT_EQ(node->renderCount, count);
    node->Passthrough.SetSilently(true);
    Run(node);
    node->RefreshStatus();
    EXPECT_EQ(node->outputPin->texture, first->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, first->output->changeCounter);
    EXPECT_EQ(node->framebuffer, nullptr);
}

// With Stretch off the second input lies unscaled at the offset, bounds included, whatever the
// two sizes: of the first input's own size too (where a blend would stretch it), its picture
// starts at the offset and the pixels before it keep the first input's channels.
TEST_F(ChannelMixerNodeTest, StretchOffPlacesTheSecondInputIncludingItsBounds)
{
    const Rgba a{0.1f, 0.2f, 0.3f, 1.0f}, b{0.6f, 0.7f, 0.8f, 1.0f};
    struct Case
    {
        const char* name;
        int width, height;  // of the second input; the first is 64 x 32
    } cases[] = {{"smaller", 20, 10}, {"the same size", 64, 32}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* node = Make<VXTextureChannelMixerNode>(kTextureChannelMixerNodeType);
        Wire(Source(Flat(64, 32, a))->output, node->input1Pin);
        Wire(Source(Flat(c.width, c.height, b))->output, node->input2Pin);
        node->sourcePins[0]->value.SetSilently(1);  // red from the second input
        node->stretchPin->value.SetSilently(false);
        node->offsetXPin->value.SetSilently(4);
        node->offsetYPin->value.SetSilently(2);
        Run(node);
        const Picture out = ReadBack(*node->outputPin->texture);
        int wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const bool inside = x >= 4 && x < 4 + c.width && y >= 2 && y < 2 + c.height;
                if (!Near(out.At(x, y), {inside ? b[0] : a[0], a[1], a[2], a[3]})) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ChannelMixerNodeTest, AnOlderTwoEntrySourceListPicksTheChannelsOwnPair)
{
    auto* node = Make<VXTextureChannelMixerNode>(kTextureChannelMixerNodeType);
    for (VIntegerInput* pin : node->sourcePins) pin->labels.SetSilently({"Input 1", "Input 2"});
    node->OnPropertyChanged(998);
    EXPECT_TRUE(node->olderSourceList);
    EXPECT_TRUE(node->legacyBuild);
    // 0 keeps the channel of the first input, 1 takes it from the second; anything else is
    // held to that choice before the channel's pair is added, never past the alpha pair.
    const int values[] = {0, 1, 7, -2};
    const int expected[4][4] = {{0, 2, 4, 6}, {1, 3, 5, 7}, {1, 3, 5, 7}, {0, 2, 4, 6}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(node->SourceIndex(values[i], k), expected[i][k]);

    const Rgba a{0.1f, 0.2f, 0.3f, 0.4f}, b{0.6f, 0.7f, 0.8f, 0.9f};
    Wire(Source(Flat(8, 8, a))->output, node->input1Pin);
    Wire(Source(Flat(8, 8, b))->output, node->input2Pin);
    node->sourcePins[0]->value.SetSilently(0);
    node->sourcePins[1]->value.SetSilently(1);
    node->sourcePins[2]->value.SetSilently(0);
    node->sourcePins[3]->value.SetSilently(13);
    Run(node);
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), Flat(8, 8, {a[0], b[1], a[2], b[3]})), kTolerance);

    // A list of the eight channels leaves a node as it is.
    auto* fresh = Make<VXTextureChannelMixerNode>(kTextureChannelMixerNodeType);
    fresh->OnPropertyChanged(998);
    EXPECT_FALSE(fresh->olderSourceList);
    EXPECT_FALSE(fresh->legacyBuild);
}

TEST_F(ChannelMixerNodeTest, SwapCrossFadesTwoSizesFromTheTopLeftCorner)
{
    auto* node = Make<VXTextureSwapNode>(kTextureSwapNodeType);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    EXPECT_FALSE(node->legacyBuild);
    EXPECT_EQ(FindNodeCatalogueEntry(kTextureSwapNodeType)->Description, "Swaps textures based on ratio");
    const Rgba a{0.8f, 0.4f, 0.2f, 1.0f}, b{0.2f, 0.6f, 1.0f, 0.5f};
    auto* first = Source(Flat(48, 27, a));
    Wire(first->output, node->texture1Pin);
    Run(node);  // the second missing: the first, not rendered
    EXPECT_EQ(node->outputPin->texture, first->output->texture);
    EXPECT_EQ(node->renderCount, 0);
    Wire(Source(Flat(32, 18, b))->output, node->texture2Pin);
    for (float ratio : {0.0f, 0.25f, 1.0f})
    {
        SCOPED_TRACE(ratio);
        node->ratioPin->value.SetSilently(ratio);
        Run(node);
        const Picture out = ReadBack(*node->outputPin->texture);
        ASSERT_EQ(out.width, 48);
        ASSERT_EQ(out.height, 27);
        Rgba mix;
        for (int c = 0; c < 3; ++c) mix[c] = a[c] * a[3] * (1.0f - ratio) + b[c] * b[3] * ratio;
        mix[3] = 1.0f;
        EXPECT_TRUE(Near(out.At(0, 0), mix));
        EXPECT_TRUE(Near(out.At(31, 17), mix));
        EXPECT_TRUE(Near(out.At(40, 5), {a[0], a[1], a[2], a[3] * (1.0f - ratio)}));
        EXPECT_TRUE(Near(out.At(5, 20), {a[0], a[1], a[2], a[3] * (1.0f - ratio)}));
    }
    const int count = node->renderCount;
    Run(node);
    EXPECT_EQ(node->renderCount, count);
    node->Passthrough.SetSilently(true);
    Run(node);
    node->RefreshStatus();
    EXPECT_EQ(node->outputPin->texture, first->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, first->output->changeCounter);
    EXPECT_EQ(node->framebuffer, nullptr);
}

TEST_F(ChannelMixerNodeTest, TheRecordsKeepTheSettings)
{
    auto* mixer = Make<VXTextureChannelMixerNode>(kTextureChannelMixerNodeType);
    mixer->sourcePins[2]->value.SetSilently(5);
    mixer->stretchPin->value.SetSilently(false);
    auto* swap = Make<VXTextureSwapNode>(kTextureSwapNodeType);
    swap->ratioPin->value.SetSilently(0.75f);
    uint32_t id = 7000;
    for (VLayerNode* node : {static_cast<VLayerNode*>(mixer), static_cast<VLayerNode*>(swap)})
    {
        rapidjson::Document doc;
        doc.Parse(vxtest::ObjectRecordText(*node).c_str());
        ASSERT_FALSE(doc.HasParseError());
        EXPECT_EQ(doc["Data"].MemberCount(), 0u);
        VLayerNode* again = CreateNodeWithId(id++, doc, node->TypeId(), nullptr, glm::vec2(0.0f));
        ASSERT_NE(again, nullptr);
        if (auto* m = dynamic_cast<VXTextureChannelMixerNode*>(again))
        {
            EXPECT_EQ(m->sourcePins[2]->GetValue(), 5);
            EXPECT_FALSE(m->stretchPin->GetValue());
            EXPECT_FALSE(m->olderSourceList);
        }
        else
        {
            auto* s = dynamic_cast<VXTextureSwapNode*>(again);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->ratioPin->GetValue(), 0.75f);
        }
    }
}

// A still second texture whose wire is taken off and put back: while it is off the swap shows
// the first texture alone; back on, the cross-fade comes back although the picture's counter is
// the one it had before.
TEST_F(ChannelMixerNodeTest, SwapMixesAgainWhenAStillSecondTextureIsWiredBack)
{
    auto* node = Make<VXTextureSwapNode>(kTextureSwapNodeType);
    ASSERT_NE(node, nullptr);
    const Rgba a{0.8f, 0.4f, 0.2f, 1.0f}, b{0.2f, 0.6f, 1.0f, 1.0f};
    auto* first = Source(Flat(16, 8, a));
    auto* second = Source(Flat(16, 8, b));
    Wire(first->output, node->texture1Pin);
    Wire(second->output, node->texture2Pin);
    node->ratioPin->value.SetSilently(1.0f);
    const Rgba mixed{b[0], b[1], b[2], 1.0f};
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_TRUE(Near(ReadBack(*node->outputPin->texture).At(3, 3), mixed));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        node->texture2Pin->Disconnect(second->output);
        second->output->Disconnect(node->texture2Pin);
        Run(node);
        EXPECT_EQ(node->outputPin->texture.get(), first->output->texture.get());
        Wire(second->output, node->texture2Pin);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        EXPECT_NE(node->outputPin->texture.get(), first->output->texture.get());
        EXPECT_TRUE(Near(ReadBack(*node->outputPin->texture).At(3, 3), mixed));
    }
}

TEST_F(ChannelMixerNodeTest, SwapHoldsAWiredRatioToZeroToOneAndTakesNoNumberAsZero)
{
    auto* node = Make<VXTextureSwapNode>(kTextureSwapNodeType);
    ASSERT_NE(node, nullptr);
    const Rgba a{0.8f, 0.4f, 0.2f, 1.0f}, b{0.2f, 0.6f, 1.0f, 1.0f};
    Wire(Source(Flat(16, 8, a))->output, node->texture1Pin);
    Wire(Source(Flat(16, 8, b))->output, node->texture2Pin);
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* ratio = static_cast<VXFloatOutput*>(driver->AddOutput(PinDataType_Float, "Value"));
    Wire(ratio, node->ratioPin);
    const struct
    {
        float wired;
        Rgba expected;
    } cases[] = {{3.0f, b}, {INFINITY, b}, {-2.0f, a}, {std::nanf(""), a}, {-INFINITY, a}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wired);
        ratio->value = c.wired;
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        EXPECT_TRUE(Near(ReadBack(*node->outputPin->texture).At(5, 3), c.expected));
    }
}

// A mixer stored by the older pin set (each source list offering only the two inputs) is read
// from its record as a legacy build whose channels keep their own pair; the current set is not.
TEST_F(ChannelMixerNodeTest, AStoredOlderSourceListIsReadAsALegacyBuild)
{
    for (bool older : {true, false})
    {
        SCOPED_TRACE(older ? "older lists" : "current lists");
        auto* stored = Make<VXTextureChannelMixerNode>(kTextureChannelMixerNodeType);
        if (older)
            for (VIntegerInput* pin : stored->sourcePins) pin->labels.SetSilently({"Input 1", "Input 2"});
        stored->sourcePins[1]->value.SetSilently(1);
        rapidjson::Document doc;
        doc.Parse(vxtest::ObjectRecordText(*stored).c_str());
        ASSERT_FALSE(doc.HasParseError());
        auto* read = dynamic_cast<VXTextureChannelMixerNode*>(
            CreateNodeWithId(older ? 7100 : 7101, doc, kTextureChannelMixerNodeType, nullptr, glm::vec2(0.0f)));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->olderSourceList, older);
        EXPECT_EQ(read->legacyBuild, older);
        // Green's 1: from the second input, green (3) in the older set; the second's red (1) now.
        EXPECT_EQ(read->SourceIndex(read->sourcePins[1]->GetValue(), 1), older ? 3 : 1);
    }
}

// Where only one texture covers a pixel it shows with its alpha weighed by the ratio, and where
// neither does the output is transparent white.
TEST_F(ChannelMixerNodeTest, SwapWeighsALoneTextureAndLeavesUncoveredPixelsTransparentWhite)
{
    auto* node = Make<VXTextureSwapNode>(kTextureSwapNodeType);
    ASSERT_NE(node, nullptr);
    const Rgba a{0.8f, 0.4f, 0.2f, 1.0f}, b{0.2f, 0.6f, 1.0f, 0.5f};
    Wire(Source(Flat(40, 10, a))->output, node->texture1Pin);  // wide
    Wire(Source(Flat(10, 30, b))->output, node->texture2Pin);  // tall
    for (float ratio : {0.0f, 0.4f, 1.0f})
    {
        SCOPED_TRACE(ratio);
        node->ratioPin->value.SetSilently(ratio);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        ASSERT_EQ(out.width, 40);
        ASSERT_EQ(out.height, 30);
        const struct
        {
            int x, y;
            Rgba expected;
        } cases[] = {
            {30, 5, {a[0], a[1], a[2], a[3] * (1.0f - ratio)}},  // the first alone
            {5, 20, {b[0], b[1], b[2], b[3] * ratio}},          // the second alone
            {30, 20, {1.0f, 1.0f, 1.0f, 0.0f}},                 // neither
        };
        for (const auto& c : cases) EXPECT_TRUE(Near(out.At(c.x, c.y), c.expected)) << c.x << ", " << c.y;
    }
}

// A pin record that arrives for a pin the node was built with (a peer's stray edit, an old undo
// step) leaves that pin where it is: the node works through it every frame.
TEST_F(ChannelMixerNodeTest, ARecordThatRemovesABuiltInPinLeavesItInPlace)
{
    registrar->Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    auto* swap = Make<VXTextureSwapNode>(kTextureSwapNodeType);
    auto* mixer = Make<VXTextureChannelMixerNode>(kTextureChannelMixerNodeType);
    ASSERT_TRUE(swap && mixer);
    const auto destroy = [](VNodeInputOutput& pin) {
        std::string data;
        {
            JsonWriter w(data);
            pin.WriteJson(w);
        }
        return ApplyUndoRecord("{\"UndoRedo\": [{\"Stage\": 8, \"Event\": 8, \"Data\": " + data + "}]}", false);
    };
    const size_t swapInputs = swap->inputs.size(), mixerInputs = mixer->inputs.size();
    const size_t swapOutputs = swap->outputs.size();
    destroy(*swap->ratioPin);
    destroy(*swap->outputPin);
    destroy(*mixer->sourcePins[2]);
    ASSERT_EQ(swap->inputs.size(), swapInputs);
    ASSERT_EQ(swap->outputs.size(), swapOutputs);
    ASSERT_EQ(mixer->inputs.size(), mixerInputs);
    EXPECT_NE(std::find(swap->inputs.begin(), swap->inputs.end(), swap->ratioPin), swap->inputs.end());
    EXPECT_NE(std::find(mixer->inputs.begin(), mixer->inputs.end(), mixer->sourcePins[2]), mixer->inputs.end());

    // Both still run on their pins.
    const Rgba a{0.1f, 0.2f, 0.3f, 1.0f}, b{0.6f, 0.7f, 0.8f, 1.0f};
    Wire(Source(Flat(8, 8, a))->output, swap->texture1Pin);
    Wire(Source(Flat(8, 8, b))->output, swap->texture2Pin);
    swap->ratioPin->value.SetSilently(1.0f);
    Run(swap);
    ASSERT_NE(swap->outputPin->texture, nullptr);
    EXPECT_LT(MaxDifference(ReadBack(*swap->outputPin->texture), Flat(8, 8, b)), kTolerance);
    Wire(Source(Flat(8, 8, a))->output, mixer->input1Pin);
    Wire(Source(Flat(8, 8, b))->output, mixer->input2Pin);
    Run(mixer);
    ASSERT_NE(mixer->outputPin->texture, nullptr);
}
