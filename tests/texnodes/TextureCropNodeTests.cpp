// The Texture crop node: pins and objects of a new node, the cut-out against the input's own
// pixels for the editor's rectangle and for the pixel pins, re-rendering only on change,
// bypass, the node record with its crop object and the records that make no node.
#include "TextureTestKit.h"

#include "texnodes/TextureCropNode.h"
#include "support/ObjectRecordText.h"
#include "ui/CropBase.h"
#include "ui/windows/VCropWindow.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

using namespace texturetest;

namespace
{
// A node with one resolution output, standing in for whatever computes pixel positions.
class ResolutionSource : public VLayerNode
{
public:
    ResolutionSource(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        // The cast is unchecked, so the data type asked for here must be the one whose pin class
        // is VXResolutionOutput.
        output = static_cast<VXResolutionOutput*>(AddOutput(PinDataType_Resolution, "Resolution"));
    }
    VXResolutionOutput* output;
};

// Each helper makes new nodes and wires them to the crop node it is given, so one test can hold
// several crop nodes side by side without sharing inputs.
class TextureCropNodeTest : public TextureNodeTest
{
protected:
    VTextureCropNode* MakeCrop() { return Make<VTextureCropNode>(kTextureCropNodeType); }
    // Every call makes a new source and overwrites the member, so with several crop nodes in a
    // test it names the source of the one fed last.
    void Feed(VTextureCropNode* node, const Picture& picture)
    {
        source = Source(picture);
        Wire(source->output, node->inputPin);
    }
    // The value is set before the wire is made. The source itself is not kept: a test that wants
    // to change the value later reaches it through the pin's connections.
    void WireResolution(VXResolutionInput* pin, glm::ivec2 value)
    {
        auto* r = CreateObjectWithNewId<ResolutionSource>(glm::vec2(0.0f));
        r->output->value = value;
        Wire(r->output, pin);
    }
    // Returns null both when no node was made and when the node made is of another class, because
    // of the dynamic_cast. Callers that expect a node have to check before using it.
    VTextureCropNode* FromJson(const std::string& json, uint32_t requestedId)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        // EXPECT and not ASSERT: the fatal macros return without a value, which a function with a
        // result cannot do.
        EXPECT_FALSE(doc.HasParseError());
        return dynamic_cast<VTextureCropNode*>(
            CreateNodeWithId(requestedId, doc, kTextureCropNodeType, nullptr, glm::vec2(0.0f)));
    }
    // The input's pixels x0..x1-1 by y0..y1-1 (y from the top).
    static Picture Cut(const Picture& in, int x0, int y0, int x1, int y1)
    {
        // The right and lower edges are exclusive: 50, 30, 150, 120 gives a 100 x 90 picture whose
        // pixel (0, 0) is the input's (50, 30).
        return MakePicture(x1 - x0, y1 - y0, [&](int x, int y) { return in.At(x0 + x, y0 + y); });
    }
    // Null until Feed has run.
    PictureNode* source = nullptr;
};

// Far below one step of either channel depth: only the float read-back's own rounding.
constexpr float kSameValue = 1e-6f;

// Values the 8-bit upload holds exactly, so that a copied pixel compares equal.
Picture Ramp(int w, int h)
{
    // Pixel (10, 20) becomes 10/255, 20/255 and (70 + 60)/255. Up to 256 x 256, red names the
    // column and green the row, so a cut-out shifted by one pixel is off by 1/255, about 0.004,
    // far above kSameValue.
    return MakePicture(w, h, [&](int x, int y) {
        return Rgba{static_cast<float>(x % 256) / 255.0f, static_cast<float>(y % 256) / 255.0f,
                    static_cast<float>((x * 7 + y * 3) % 256) / 255.0f, 1.0f};
    });
}
}  // namespace

TEST_F(TextureCropNodeTest, ANewNodeHasItsPinsWindowAndCropObject)
{
    VTextureCropNode* node = MakeCrop();
    ASSERT_NE(node, nullptr);
    // Fatal, because the loop below indexes four pins.
    ASSERT_EQ(node->inputs.size(), 4u);
    const char* names[] = {"Input", "Advanced", "Upper left [px]", "Size [px]"};
    const int32_t types[] = {PinDataType_Texture, PinDataType_GroupName, PinDataType_Resolution,
                             PinDataType_Resolution};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(node->inputs[i]->name, names[i]);
        EXPECT_EQ(node->inputs[i]->DataTypeId(), types[i]);
    }
    EXPECT_TRUE(node->upperLeftPin->flags & PinFlag_NoValue);
    EXPECT_TRUE(node->sizePin->flags & PinFlag_NoValue);
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    ASSERT_NE(node->window, nullptr);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // what follows the ### is left open.
    EXPECT_EQ(node->window->GetTitle().rfind("Crop setup###", 0), 0u);
    CropBase* crop = node->Crop();
    ASSERT_NE(crop, nullptr);
    EXPECT_TRUE(IsObjectListed(crop));
    EXPECT_EQ(crop->VXType, VXType_Crop);
    EXPECT_EQ(crop->upperLeft.Value(), glm::vec2(0.0f));
    EXPECT_EQ(crop->bottomRight.Value(), glm::vec2(1.0f));
    EXPECT_FALSE(node->IsEditorOpen());

    // The crop object goes with the node.
    RemoveObject(node);
    // The pointer was taken before the removal; from here on it may only be looked up in the list,
    // not followed.
    EXPECT_FALSE(IsObjectListed(crop));
}

TEST_F(TextureCropNodeTest, TheWholeRectangleGivesTheInputAndOnlyANewCounterRendersAgain)
{
    VTextureCropNode* node = MakeCrop();
    const Picture in = Ramp(32, 18);
    Feed(node, in);
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), in), kSameValue);
    EXPECT_EQ(node->renderCount, 1);
    // Kept to show that a frame without a render also leaves the output's counter alone, so a
    // reader that compares counters sees no new picture.
    const int32_t counter = node->outputPin->changeCounter;
    Run(node);
    EXPECT_EQ(node->renderCount, 1) << "nothing changed";
    EXPECT_EQ(node->outputPin->changeCounter, counter);
    source->output->SetValue(source->output->texture);  // same picture, new counter
    Run(node);
    // The texture is the same object as before, so the decision to render has to follow the
    // input's counter and not the texture pointer.
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_NE(node->outputPin->changeCounter, counter);
    EXPECT_GT(node->vramMB, 0.0f);
}

TEST_F(TextureCropNodeTest, TheCutOutHoldsExactlyTheInputPixelsOfTheRectangle)
{
    struct Case
    {
        const char* what;
        glm::vec2 upperLeft, bottomRight;  // the editor's rectangle
        // Whether a pin gets wired at all; the pixel values below count only where the flag is
        // set.
        bool upperLeftPin, sizePin;
        glm::ivec2 upperLeftValue, sizeValue;
        glm::ivec4 expected;  // x0, y0, x1, y1
    };
    // Corners are fractions of the 200 x 120 input: 0.25 and 0.75 of 200 give 50 and 150. The size
    // pin counts from the upper left, wherever that comes from: (20, 24) plus 40 x 30 ends at (60,
    // 54), and the editor's 0.9 is ignored. The upper-left pin alone moves only that corner; the
    // lower right stays at (100, 60), so the size becomes 70 x 50. In the last case, cutting off
    // the exact product would give 116 in place of 117.
    const Case cases[] = {
        {"editor rectangle", {0.25f, 0.25f}, {0.75f, 1.0f}, false, false, {}, {}, {50, 30, 150, 120}},
        {"both pins", {0.0f, 0.0f}, {1.0f, 1.0f}, true, true, {100, 50}, {64, 36}, {100, 50, 164, 86}},
        {"only the size pin", {0.1f, 0.2f}, {0.9f, 0.9f}, false, true, {}, {40, 30}, {20, 24, 60, 54}},
        {"only the upper-left pin", {0.1f, 0.2f}, {0.5f, 0.5f}, true, false, {30, 10}, {}, {30, 10, 100, 60}},
        // Typed in whole pixels: each fraction is a hair below its pixel as a float holds it.
        {"whole pixels", {117.0f / 200.0f, 106.0f / 120.0f}, {177.0f / 200.0f, 118.0f / 120.0f}, false, false, {}, {},
         {117, 106, 177, 118}},
    };
    const Picture in = Ramp(200, 120);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new node for each case, so no wire or rectangle of the case before is left on it.
        VTextureCropNode* node = MakeCrop();
        Feed(node, in);
        node->Crop()->upperLeft.SetSilently(c.upperLeft);
        node->Crop()->bottomRight.SetSilently(c.bottomRight);
        if (c.upperLeftPin) WireResolution(node->upperLeftPin, c.upperLeftValue);
        if (c.sizePin) WireResolution(node->sizePin, c.sizeValue);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        const glm::ivec4 e = c.expected;
        EXPECT_EQ(out.width, e.z - e.x);
        EXPECT_EQ(out.height, e.w - e.y);
        EXPECT_LT(MaxDifference(out, Cut(in, e.x, e.y, e.z, e.w)), kSameValue);
        // The window's and the crop's override flags are checked only after this refresh.
        node->RefreshStatus();
        EXPECT_EQ(node->window->Overridden, c.upperLeftPin || c.sizePin);
        EXPECT_EQ(node->Crop()->upperLeftOverridden, c.upperLeftPin);
        // The size pin overrides the lower-right corner, as that corner is then the upper left
        // plus the size.
        EXPECT_EQ(node->Crop()->bottomRightOverridden, c.sizePin);
        EXPECT_EQ(node->statusBits, 0u);
    }
}

TEST_F(TextureCropNodeTest, AnEmptyRectangleClearsTheOutputWithAStatusAndNoInputClearsIt)
{
    VTextureCropNode* node = MakeCrop();
    Feed(node, Ramp(200, 120));
    Run(node);
    // There must be a picture first, or the null below would not show that the output was cleared.
    ASSERT_NE(node->outputPin->texture, nullptr);
    WireResolution(node->sizePin, {0, 36});
    Run(node);
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_TRUE(node->statusBits & NodeStatus_InvalidInputOutput);

    // Corners in the wrong order are as empty.
    VTextureCropNode* reversed = MakeCrop();
    Feed(reversed, Ramp(200, 120));
    // Only x is reversed, from pixel 160 back to 40; y runs properly from 12 to 108. One bad axis
    // is enough to make the rectangle empty.
    reversed->Crop()->upperLeft.SetSilently({0.8f, 0.1f});
    reversed->Crop()->bottomRight.SetSilently({0.2f, 0.9f});
    Run(reversed);
    EXPECT_EQ(reversed->outputPin->texture, nullptr);
    EXPECT_TRUE(reversed->statusBits & NodeStatus_InvalidInputOutput);

    VTextureCropNode* unfed = MakeCrop();
    Run(unfed);
    EXPECT_EQ(unfed->outputPin->texture, nullptr);
    // A missing input is no error: the output is empty as above, but no status bit is set.
    EXPECT_EQ(unfed->statusBits, 0u);
}

TEST_F(TextureCropNodeTest, EdgesPastTheIntegerRangeAreAnInvalidRectangle)
{
    constexpr int kMax = std::numeric_limits<int32_t>::max();
    constexpr int kMin = std::numeric_limits<int32_t>::min();
    struct Case
    {
        const char* what;
        glm::vec2 bottomRight;  // the editor's lower-right corner
        bool pins;
        glm::ivec2 upperLeftValue, sizeValue;
        bool valid;
    };
    // 100 + kMax overflows by far, and 2 + (kMax - 1) by exactly one. kMin + 16 stays in range, so
    // that rectangle is valid although it lies wholly left of the picture. 1e30 times the width
    // fits no integer, and converting it would be undefined behaviour. NaN makes every ordering
    // comparison false, so a check for "right edge not beyond left edge" alone would let it
    // through.
    const Case cases[] = {
        {"a size that reaches past the largest integer", {1.0f, 1.0f}, true, {100, 50}, {kMax, 36}, false},
        {"a height that reaches past the largest integer", {1.0f, 1.0f}, true, {0, 2}, {64, kMax - 1}, false},
        {"an upper-left far to the left with a small size", {1.0f, 1.0f}, true, {kMin, 0}, {16, 8}, true},
        {"an editor corner far beyond the picture", {1e30f, 1.0f}, false, {}, {}, false},
        {"an editor corner that is no number", {std::nanf(""), 1.0f}, false, {}, {}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VTextureCropNode* node = MakeCrop();
        Feed(node, Ramp(200, 120));
        node->Crop()->bottomRight.SetSilently(c.bottomRight);
        if (c.pins)
        {
            WireResolution(node->upperLeftPin, c.upperLeftValue);
            WireResolution(node->sizePin, c.sizeValue);
        }
        Run(node);
        EXPECT_EQ(node->outputPin->texture != nullptr, c.valid);
        // Exactly one of the two holds: a texture or the status bit.
        EXPECT_EQ((node->statusBits & NodeStatus_InvalidInputOutput) != 0, !c.valid);
        if (c.valid)
        {
            ASSERT_NE(node->outputPin->texture, nullptr);
            // Only the size is compared here, not the pixels.
            EXPECT_EQ(node->outputPin->texture->GetWidth(), c.sizeValue.x);
            EXPECT_EQ(node->outputPin->texture->GetHeight(), c.sizeValue.y);
        }
    }
}

// A size the GPU refuses gives the framebuffer that EnsureFbo falls back to: the node draws
// into it and hands it on, and does not let it go and ask for the refused size at every frame.
TEST_F(TextureCropNodeTest, ASizeTheGpuRefusesShowsTheFallbackFramebufferAndKeepsIt)
{
    // glGetIntegerv writes nothing when it fails, so the zero makes the check below catch that.
    int maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    ASSERT_GT(maxSize, 0);
    VTextureCropNode* node = MakeCrop();
    Feed(node, Ramp(200, 120));
    // One more than the limit is still an ordinary integer rectangle, so it passes the range
    // checks and only the GPU turns it down.
    WireResolution(node->sizePin, {maxSize + 1, 16});
    Run(node);
    ASSERT_NE(node->framebuffer, nullptr);
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->outputPin->texture->Framebuffer(), node->framebuffer);
    const GlFboRef first = node->framebuffer;
    // Renders are counted from here, so the check below asks for exactly one more for the new
    // picture.
    const int renders = node->renderCount;

    source->output->SetValue(source->output->texture);  // a new picture
    Run(node);
    EXPECT_EQ(node->framebuffer, first) << "the fallback framebuffer is kept";
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->outputPin->texture->Framebuffer(), node->framebuffer) << "the output shows what was drawn";
    EXPECT_EQ(node->renderCount, renders + 1);

    // A size it takes again makes a framebuffer of that size.
    ASSERT_EQ(node->sizePin->connections.size(), 1u);
    // Only the value is written; the picture and its counter stay as they were. The node therefore
    // has to notice the changed size by itself to render again.
    static_cast<VXResolutionOutput*>(node->sizePin->connections.front())->value = {64, 16};
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->outputPin->texture->GetWidth(), 64);
    EXPECT_EQ(node->outputPin->texture->Framebuffer(), node->framebuffer);
}

TEST_F(TextureCropNodeTest, BypassPassesTheInputThroughAndANodeThatDidNotRunGivesItsMemoryBack)
{
    VTextureCropNode* node = MakeCrop();
    Feed(node, TestPicture());
    // A quarter of the picture, so that a cropped output could not pass for the bypassed input.
    node->Crop()->bottomRight.SetSilently({0.5f, 0.5f});
    Run(node);
    ASSERT_NE(node->framebuffer, nullptr);
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, source->output->texture);
    EXPECT_EQ(node->outputPin->changeCounter, source->output->changeCounter);
    EXPECT_EQ(node->framebuffer, nullptr);
    // The source's counter does not change during the bypass. Had the old one been remembered, the
    // run after the bypass would take the picture as already rendered and leave the output without
    // a framebuffer.
    EXPECT_EQ(node->lastCounter, -1);

    node->Passthrough.SetSilently(false);
    Run(node);
    ASSERT_NE(node->framebuffer, nullptr);
    EXPECT_NE(node->window->inputTexture, nullptr);
    // Stands for a frame in which nothing ran the node. The flag has to be cleared before
    // OnFrameEnd, which decides by it whether to release.
    node->ranThisFrame = false;
    node->OnFrameEnd();
    EXPECT_EQ(node->framebuffer, nullptr);
    // The output and the editor window must drop their textures along with the framebuffer.
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->window->inputTexture, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
}

TEST_F(TextureCropNodeTest, TheRecordKeepsTheCropUnderCropWindowAndReadsBackTheSame)
{
    VTextureCropNode* node = MakeCrop();
    // These fractions are exact in binary, so they survive the way through text and can be
    // compared with ==.
    node->Crop()->upperLeft.SetSilently({0.25f, 0.125f});
    node->Crop()->bottomRight.SetSilently({0.75f, 1.0f});
    node->window->EditColour = {0.25f, 0.5f, 0.75f};
    // Taken as numbers now, since the node is removed before they are compared.
    const uint32_t nodeId = node->VXId(), cropId = node->Crop()->VXId();
    const std::string json = vxtest::ObjectRecordText(*node);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    const JsonValue& window = doc["Data"]["CropWindow"];
    ASSERT_TRUE(window.IsObject()) << json;
    EXPECT_FLOAT_EQ(window["EditCol"][1].GetFloat(), 0.5f);
    EXPECT_EQ(window["Crop"]["VXId"].GetUint(), cropId);
    // The literal number and not VXType_Crop: stored records hold the number, so a renumbered enum
    // has to fail here.
    EXPECT_EQ(window["Crop"]["VXType"].GetInt(), 17);
    ASSERT_EQ(window["Crop"]["Area"].Size(), 4u);
    // Area holds the upper left's x and y, then the lower right's; entry 1 is the upper left's y.
    EXPECT_FLOAT_EQ(window["Crop"]["Area"][1].GetFloat(), 0.125f);

    // Frees both ids, so the node read back can take them again. Clearing the history then leaves
    // it to show only what the reading adds.
    RemoveObject(node);
    undo->ClearHistory();
    VTextureCropNode* again = FromJson(json, nodeId);
    ASSERT_NE(again, nullptr);
    // Back at zero: whatever the reading suppressed has been released again.
    EXPECT_EQ(SuppressReadJsonDepth(), 0);
    EXPECT_EQ(again->VXId(), nodeId);
    EXPECT_EQ(again->Crop()->VXId(), cropId);
    EXPECT_EQ(again->Crop()->upperLeft.Value(), glm::vec2(0.25f, 0.125f));
    EXPECT_EQ(again->Crop()->bottomRight.Value(), glm::vec2(0.75f, 1.0f));
    EXPECT_EQ(again->window->EditColour, glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(vxtest::ObjectRecordText(*again), json);
    EXPECT_TRUE(undo->History().empty()) << "reading records nothing";

    // Pasted twice: two crop objects of their own.
    VTextureCropNode* a = nullptr;
    VTextureCropNode* b = nullptr;
    {
        // Within this scope the ids in the record are not reused: the node read above still holds
        // them, and each paste gets new ones.
        ScopedCreationScope paste;
        a = FromJson(json, nodeId);
    }
    {
        ScopedCreationScope paste;
        b = FromJson(json, nodeId);
    }
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->Crop()->VXId(), b->Crop()->VXId());
    EXPECT_NE(a->Crop()->VXId(), cropId);
    // Different ids alone would not prove separate data, so one crop is changed and the other must
    // keep its value.
    a->Crop()->upperLeft.SetSilently({0.5f, 0.5f});
    EXPECT_EQ(b->Crop()->upperLeft.Value(), glm::vec2(0.25f, 0.125f));
}

TEST_F(TextureCropNodeTest, RecordsWithoutTheirEditorDataMakeNoNodeAndBadAreasKeepTheDefaults)
{
    // In order: no Data, an empty one, one without CropWindow, a CropWindow that is a number, and
    // Data that is an array.
    const char* records[] = {
        R"({"VXId": 5000, "VXType": 2})",
        R"({"VXId": 5000, "VXType": 2, "Data": {}})",
        R"({"VXId": 5000, "VXType": 2, "Data": {"Setup": {}}})",
        R"({"VXId": 5000, "VXType": 2, "Data": {"CropWindow": 3}})",
        R"({"VXId": 5000, "VXType": 2, "Data": []})",
    };
    // A refused record must leave nothing behind, neither a node nor a crop object made on the
    // way; the id also has to stay free for the next record.
    const size_t before = MasterObjectCount();
    for (const char* record : records)
    {
        SCOPED_TRACE(record);
        EXPECT_EQ(FromJson(record, 5000), nullptr);
        EXPECT_EQ(MasterObjectCount(), before);
        EXPECT_EQ(FindObjectById(5000), nullptr);
    }

    struct Case
    {
        const char* record;
        glm::vec2 upperLeft, bottomRight;
    };
    // An Area is taken whole or not at all: with "x" as its second entry, the valid 0.1 before it
    // is dropped too. A crop without an id of its own still becomes a listed object with its area
    // read.
    const Case cases[] = {
        // A window without a crop of its own gives the whole image.
        {R"({"VXId": 5001, "VXType": 2, "Data": {"CropWindow": {"EditCol": [1, 0, 0]}}})", {0, 0}, {1, 1}},
        {R"({"VXId": 5002, "VXType": 2, "Data": {"CropWindow": {"Crop": {"VXId": 6002, "Area": [0.1, 0.2]}}}})",
         {0, 0}, {1, 1}},
        {R"({"VXId": 5003, "VXType": 2, "Data": {"CropWindow": {"Crop": {"VXId": 6003, "Area": [0.1, "x", 1, 1]}}}})",
         {0, 0}, {1, 1}},
        {R"({"VXId": 5004, "VXType": 2, "Data": {"CropWindow": {"Crop": {"Area": [0.1, 0.2, 0.3, 0.4]}}}})",
         {0.1f, 0.2f}, {0.3f, 0.4f}},
    };
    // Runs in step with the VXId of the records above, so a new case needs the next number in its
    // text. The nodes stay alive through the loop and cannot share an id.
    uint32_t id = 5001;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.record);
        VTextureCropNode* node = FromJson(c.record, id++);
        ASSERT_NE(node, nullptr);
        ASSERT_NE(node->Crop(), nullptr);
        EXPECT_TRUE(IsObjectListed(node->Crop()));
        EXPECT_EQ(node->Crop()->upperLeft.Value(), c.upperLeft);
        EXPECT_EQ(node->Crop()->bottomRight.Value(), c.bottomRight);
    }
}
