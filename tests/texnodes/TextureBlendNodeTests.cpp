// The Texture blend node on real framebuffers: multiply of the defaults, a second texture
// stretched or placed at its own size, one texture alone by priority, bypass, the HSV modes
// with a grey second texture, no draw while nothing changed, the multiply by opaque white that
// hands the first texture on, and the node's record with and without a "Mode" pin.
#include "TextureTestKit.h"
#include "core/util/FramebufferHelpers.h"
#include "texnodes/TextureBlendNode.h"
#include "support/ObjectRecordText.h"
#include "ui/HeadlessImGui.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/PanelTestKit.h"

#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <functional>

using namespace texturetest;

namespace
{
class TextureBlendNodeTest : public TextureNodeTest
{
protected:
    VTextureBlendNode* MakeBlend() { return Make<VTextureBlendNode>(kTextureBlendNodeType); }
    VTextureBlendNode* FromJson(const std::string& json, uint32_t requestedId)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError());
        return dynamic_cast<VTextureBlendNode*>(
            CreateNodeWithId(requestedId, doc, kTextureBlendNodeType, nullptr, glm::vec2(0.0f)));
    }
};

constexpr float kTextureBlendNodeTolerance = 2.0f / 255.0f;

Picture Flat(int w, int h, Rgba c)
{
    return MakePicture(w, h, [&](int, int) { return c; });
}

Picture As8Bit(const Picture& p)
{
    return Apply(p, [](Rgba c, int, int) {
        for (float& v : c) v = std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f) / 255.0f;
        return c;
    });
}

// An opaque picture whose every texel differs from its neighbours.
Picture Cells(int w, int h)
{
    return MakePicture(w, h, [](int x, int y) {
        return Rgba{static_cast<float>((x * 37 + y * 11) % 256) / 255.0f, static_cast<float>((x * 13 + y * 71) % 256) / 255.0f,
                    static_cast<float>((x + y) % 2), 1.0f};
    });
}
}  // namespace

TEST_F(TextureBlendNodeTest, DefaultsMultiplyAtTheFirstTexturesSize)
{
    VTextureBlendNode* node = MakeBlend();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags & 0x1012u, 0x1012u);
    EXPECT_EQ(FindNodeCatalogueEntry(kTextureBlendNodeType)->Description, "Blends two textures together");
    ASSERT_EQ(node->inputs.size(), 8u);
    EXPECT_FALSE(node->legacyBuild);
    EXPECT_EQ(node->Mode(), 3);
    EXPECT_STREQ(node->modePin->LabelOf(20), "HSV Saturation");
    const Picture t1 = As8Bit(TestPicture()), t2 = As8Bit(Cells(32, 18));
    Wire(Source(t1)->output, node->texture1Pin);
    auto* second = Source(t2);
    Wire(second->output, node->texture2Pin);
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    const Picture expected = Apply(t1, [&](Rgba b, int x, int y) {
        const Rgba l = t2.At(x, y);
        return Rgba{b[0] * l[0], b[1] * l[1], b[2] * l[2], b[3] * l[3]};
    });
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), expected), kTextureBlendNodeTolerance);
    // Not drawn again while neither picture nor setting changed: the output keeps its version.
    const int32_t drawn = node->outputPin->changeCounter;
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    EXPECT_EQ(node->outputPin->changeCounter, drawn);

    // A second texture of another size is stretched over the first.
    second->output->SetValue(Upload(Flat(5, 3, {0.5f, 1.0f, 0.25f, 1.0f})));
    Run(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    EXPECT_EQ(out.width, 32);
    const Picture scaled = Apply(t1, [](Rgba b, int, int) { return Rgba{b[0] * 0.5f, b[1], b[2] * 0.25f, b[3]}; });
    EXPECT_LT(MaxDifference(out, scaled), kTextureBlendNodeTolerance);
}

TEST_F(TextureBlendNodeTest, StretchOffPlacesTheSecondTextureAtItsOffset)
{
    VTextureBlendNode* node = MakeBlend();
    const Picture t1 = As8Bit(Cells(64, 40)), t2 = As8Bit(Flat(16, 8, {0.9f, 0.1f, 0.4f, 1.0f}));
    Wire(Source(t1)->output, node->texture1Pin);
    auto* second = Source(t2);
    Wire(second->output, node->texture2Pin);
    node->modePin->value.SetSilently(NodeBlendingMode_Normal);
    node->stretchPin->value.SetSilently(false);
    node->offsetXPin->value.SetSilently(10);
    node->offsetYPin->value.SetSilently(5);
    Run(node);
    const Picture out = ReadBack(*node->outputPin->texture);
    int wrong = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const bool inside = x >= 10 && x < 26 && y >= 5 && y < 13;
            const Rgba expected = inside ? t2.At(x - 10, y - 5) : t1.At(x, y);
            for (int c = 0; c < 4; ++c)
                if (std::fabs(out.At(x, y)[c] - expected[c]) > kTextureBlendNodeTolerance)
                {
                    ++wrong;
                    break;
                }
        }
    EXPECT_EQ(wrong, 0);

    // Of the same size the offset does nothing: the stretched path.
    second->output->SetValue(Upload(Flat(64, 40, {0.9f, 0.1f, 0.4f, 1.0f})));
    Run(node);
    EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), Flat(64, 40, t2.At(0, 0))), kTextureBlendNodeTolerance);
}

TEST_F(TextureBlendNodeTest, OneTextureAlonePassesByPriorityAndBypassGivesTheFirst)
{
    VTextureBlendNode* node = MakeBlend();
    auto* first = Source(TestPicture());
    auto* second = Source(Cells(8, 8));
    const NodeTextureRef t1 = first->output->texture, t2 = second->output->texture;

    Wire(first->output, node->texture1Pin);
    Run(node);  // no second texture, priority on: the first
    EXPECT_EQ(node->outputPin->texture, t1);
    EXPECT_EQ(node->outputPin->changeCounter, first->output->changeCounter);

    node->texture1Pin->Disconnect(first->output);
    first->output->Disconnect(node->texture1Pin);
    Wire(second->output, node->texture2Pin);
    Run(node);  // the second alone does not pass while the first has priority
    EXPECT_EQ(node->outputPin->texture, nullptr);
    node->priorityPin->value.SetSilently(false);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, t2);

    Wire(first->output, node->texture1Pin);
    Run(node);
    EXPECT_NE(node->outputPin->texture, t1);
    EXPECT_NE(node->framebuffer, nullptr);
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->outputPin->texture, t1);
    EXPECT_EQ(node->framebuffer, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
}

// A frame in which the node did not run empties its output whatever it held, so that an idle
// layer keeps no picture alive: a first texture handed on (alone, or bypassed) is a picture
// another node's framebuffer holds, and holding it kept that framebuffer in video memory.
TEST_F(TextureBlendNodeTest, AFrameWithoutARunLetsGoOfAHandedOnTexture)
{
    struct Case
    {
        const char* what;
        bool second;
        bool bypassed;
    } cases[] = {{"the first alone", false, false}, {"bypassed", true, true}, {"blended", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VTextureBlendNode* node = MakeBlend();
        auto* first = Source(TestPicture());
        auto* second = Source(Cells(8, 8));
        Wire(first->output, node->texture1Pin);
        if (c.second) Wire(second->output, node->texture2Pin);
        node->Passthrough.SetSilently(c.bypassed);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const std::weak_ptr<NodeTexture> held = node->outputPin->texture;
        node->ranThisFrame = false;
        node->OnFrameEnd();
        EXPECT_EQ(node->outputPin->texture, nullptr);
        EXPECT_EQ(node->framebuffer, nullptr);
        EXPECT_EQ(node->vramMB, 0.0f);
        // Only the picture's own node holds it now.
        if (!c.second || c.bypassed) EXPECT_EQ(held.use_count(), 1);
        else EXPECT_TRUE(held.expired());
    }
}

// What draws again and what does not: a new version of either input, a new picture in a
// framebuffer it reads, each setting; never a repeated frame.
TEST_F(TextureBlendNodeTest, ItDrawsAgainOnlyForANewPictureVersionOrSetting)
{
    VTextureBlendNode* node = MakeBlend();
    auto* first = Source(As8Bit(Cells(16, 8)));
    GlFboRef drawnInto;
    EnsureFbo(16, 8, drawnInto, 0);
    ASSERT_NE(drawnInto, nullptr);
    auto* second = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
    second->output->SetValue(NodeTexture::OfFramebuffer(drawnInto));
    Wire(first->output, node->texture1Pin);
    Wire(second->output, node->texture2Pin);
    Run(node);
    ASSERT_EQ(node->renderCount, 1);

    const ChangeStep steps[] = {
        {"nothing", [] {}, false},
        {"a new version of the first", [&] { first->output->SetValue(first->output->texture); }, true},
        {"a new version of the second", [&] { second->output->SetValue(second->output->texture); }, true},
        {"the second's framebuffer drawn into", [&] { drawnInto->MarkWritten(); }, true},
        {"the mode", [&] { node->modePin->value.SetSilently(NodeBlendingMode_Screen); }, true},
        {"the strength", [&] { node->strengthPin->value.SetSilently(0.5f); }, true},
        {"the same strength again", [&] { node->strengthPin->value.SetSilently(0.5f); }, false},
        {"stretch off, the sizes equal", [&] { node->stretchPin->value.SetSilently(false); }, false},
        {"a smaller second: placed", [&] { second->output->SetValue(Upload(Flat(4, 4, {1, 0, 0, 1}))); }, true},
        {"its offset", [&] { node->offsetXPin->value.SetSilently(3); }, true},
        {"nothing again", [] {}, false},
    };
    for (const ChangeStep& step : steps)
    {
        SCOPED_TRACE(step.what);
        const int before = node->renderCount;
        const int32_t counter = node->outputPin->changeCounter;
        step.change();
        Run(node);
        EXPECT_EQ(node->renderCount - before, step.draws ? 1 : 0);
        EXPECT_EQ(node->outputPin->changeCounter != counter, step.draws);
        EXPECT_EQ(node->outputPin->texture, node->framebufferTexture);
    }
}

// A multiply by a second texture that is opaque white everywhere, at full strength, leaves the
// first unchanged: it is handed on with its own version, nothing drawn and no framebuffer held.
TEST_F(TextureBlendNodeTest, AMultiplyByOpaqueWhiteHandsTheFirstTextureOn)
{
    VTextureBlendNode* node = MakeBlend();
    auto* first = Source(As8Bit(Cells(16, 8)));
    auto* second = CreateObjectWithNewId<PictureNode>(glm::vec2(0.0f));
    Wire(first->output, node->texture1Pin);
    Wire(second->output, node->texture2Pin);
    // A mask's framebuffer said to be white everywhere, as an empty polygon mask is.
    GlFboRef mask;
    EnsureFbo(16, 8, mask, 0);
    mask->Bind();
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    mask->MarkUniform(1, 1, 1, 1);
    const GLuint whiteTexel = [] {
        GLuint id = 0;
        const uint8_t white[4] = {255, 255, 255, 255};
        glGenTextures(1, &id);
        glBindTexture(GL_TEXTURE_2D, id);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
        return id;
    }();

    struct Case
    {
        const char* what;
        std::function<NodeTextureRef()> second;
        int mode;
        float strength;
        bool handedOn;
    } cases[] = {
        {"a uniform white texel", [&] { return NodeTexture::WrapUniform(whiteTexel, 1, 1, GL_RGBA8, glm::vec4(1)); },
         NodeBlendingMode_Multiply, 1.0f, true},
        {"a white mask", [&] { return NodeTexture::OfFramebuffer(mask); }, NodeBlendingMode_Multiply, 1.0f, true},
        {"white at half strength", [&] { return NodeTexture::OfFramebuffer(mask); }, NodeBlendingMode_Multiply, 0.5f, false},
        {"white added", [&] { return NodeTexture::OfFramebuffer(mask); }, NodeBlendingMode_Add, 1.0f, false},
        {"the same texel not known to be white", [&] { return NodeTexture::Wrap(whiteTexel, 1, 1, GL_RGBA8); },
         NodeBlendingMode_Multiply, 1.0f, false},
        {"a uniform grey", [&] { return NodeTexture::WrapUniform(whiteTexel, 1, 1, GL_RGBA8, glm::vec4(0.5f, 0.5f, 0.5f, 1)); },
         NodeBlendingMode_Multiply, 1.0f, false},
        {"the mask drawn into since", [&] {
             mask->MarkWritten();
             return NodeTexture::OfFramebuffer(mask);
         },
         NodeBlendingMode_Multiply, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        second->output->SetValue(c.second());
        node->modePin->value.SetSilently(c.mode);
        node->strengthPin->value.SetSilently(c.strength);
        first->output->SetValue(first->output->texture);
        const int before = node->renderCount;
        Run(node);
        EXPECT_EQ(node->renderCount - before, c.handedOn ? 0 : 1);
        EXPECT_EQ(node->outputPin->texture == first->output->texture, c.handedOn);
        if (c.handedOn)
        {
            EXPECT_EQ(node->outputPin->changeCounter, first->output->changeCounter);
            EXPECT_EQ(node->framebuffer, nullptr);
            EXPECT_EQ(node->vramMB, 0.0f);
        }
    }
    glDeleteTextures(1, &whiteTexel);
}

TEST_F(TextureBlendNodeTest, HsvModesWithAGreySecondTextureGiveADefinedColour)
{
    // A grey has no hue: it counts as hue 0 and saturation 0, never a division by zero.
    struct Case
    {
        int mode;
        Rgba grey, expected;
    } cases[] = {{19, {0.5f, 0.5f, 0.5f, 1.0f}, {0.8f, 0.2f, 0.2f, 1.0f}},
                 {20, {0.5f, 0.5f, 0.5f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}},
                 {19, {0.0f, 0.0f, 0.0f, 1.0f}, {0.8f, 0.2f, 0.2f, 1.0f}},
                 {20, {1.0f, 1.0f, 1.0f, 1.0f}, {0.8f, 0.8f, 0.8f, 1.0f}}};
    VTextureBlendNode* node = MakeBlend();
    Wire(Source(Flat(8, 4, {0.2f, 0.4f, 0.8f, 1.0f}))->output, node->texture1Pin);
    auto* second = Source(Flat(8, 4, {0, 0, 0, 1}));
    Wire(second->output, node->texture2Pin);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        second->output->SetValue(Upload(Flat(8, 4, c.grey)));
        node->modePin->value.SetSilently(c.mode);
        Run(node);
        EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), Flat(8, 4, c.expected)), kTextureBlendNodeTolerance);
    }
}

TEST_F(TextureBlendNodeTest, TheRecordCarriesTheModeByPinOrInDataForOlderPinSets)
{
    VTextureBlendNode* node = MakeBlend();
    node->modePin->value.SetSilently(15);
    node->strengthPin->value.SetSilently(0.25f);
    const std::string json = vxtest::ObjectRecordText(*node);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc["Data"].IsObject());
    EXPECT_EQ(doc["Data"].MemberCount(), 0u);
    VTextureBlendNode* again = FromJson(json, 5000);
    ASSERT_NE(again, nullptr);
    ASSERT_NE(again->modePin, nullptr);
    EXPECT_EQ(again->Mode(), 15);
    EXPECT_EQ(again->strengthPin->GetValue(), 0.25f);

    // An older record without the "Mode" pin keeps its mode in "Data": a mode of the list comes
    // back as it was written (the settings' list offers all 21), a number no mode has is
    // "Multiply".
    ASSERT_TRUE(doc["Inputs"].IsArray());
    rapidjson::Value& inputs = doc["Inputs"];
    for (auto it = inputs.Begin(); it != inputs.End(); ++it)
        if ((*it).HasMember("Description") && std::string((*it)["Description"].GetString()) == "Mode")
        {
            inputs.Erase(it);
            break;
        }
    doc["Data"].AddMember("Mode", 0, doc.GetAllocator());
    const struct
    {
        int stored, read;
    } modes[] = {{0, 0}, {3, 3}, {15, 15}, {20, 20}, {21, 3}, {-1, 3}, {1000, 3}};
    uint32_t id = 5001;
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.stored);
        doc["Data"]["Mode"].SetInt(m.stored);
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        VTextureBlendNode* older = FromJson(buffer.GetString(), id++);
        ASSERT_NE(older, nullptr);
        EXPECT_EQ(older->modePin, nullptr);
        EXPECT_EQ(older->inputs.size(), 7u);
        EXPECT_TRUE(older->legacyBuild);
        EXPECT_EQ(older->Mode(), m.read);
        rapidjson::Document written;
        written.Parse(vxtest::ObjectRecordText(*older).c_str());
        EXPECT_EQ(written["Data"]["Mode"].GetInt(), m.read);
    }

    // Such a node's mode is a property of its own: one edit is one undo step, and the mode
    // picked is the one its record brings back.
    VTextureBlendNode* older = dynamic_cast<VTextureBlendNode*>(FindObjectById(5002));
    ASSERT_NE(older, nullptr);
    older->ModeProperty.Set(NodeBlendingMode_Screen);
    EXPECT_EQ(older->Mode(), 15);
    VTextureBlendNode* reopened = FromJson(vxtest::ObjectRecordText(*older), id++);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->Mode(), NodeBlendingMode_Screen);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(older->Mode(), NodeBlendingMode_Multiply);
}

// The strength through the node: "Normal" at strength 0 keeps the first texture where it is
// opaque and gives the second's colour with alpha 0 where the first is transparent; "Add" where
// the first is transparent gives the second's texel with its alpha scaled by the strength.
TEST_F(TextureBlendNodeTest, TheStrengthScalesTheSecondTexturesAlphaWhereTheFirstIsTransparent)
{
    const Rgba red{1, 0, 0, 1}, clear{0, 0, 0, 0}, second{0.2f, 0.6f, 0.4f, 1.0f};
    const Picture first = MakePicture(8, 4, [&](int x, int) { return x < 4 ? red : clear; });
    auto* node = MakeBlend();
    ASSERT_NE(node, nullptr);
    Wire(Source(first)->output, node->texture1Pin);
    Wire(Source(Flat(8, 4, second))->output, node->texture2Pin);
    struct Case
    {
        int mode;
        float strength;
        Rgba opaque, transparent;  // the results over the first texture's two halves
    } cases[] = {{NodeBlendingMode_Normal, 0.0f, red, {0.2f, 0.6f, 0.4f, 0.0f}},
                 {NodeBlendingMode_Add, 0.5f, {1.0f, 0.3f, 0.2f, 1.0f}, {0.2f, 0.6f, 0.4f, 0.5f}},
                 {NodeBlendingMode_Add, 1.0f, {1.0f, 0.6f, 0.4f, 1.0f}, second}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", strength " << c.strength);
        node->modePin->value.SetSilently(c.mode);
        node->strengthPin->value.SetSilently(c.strength);
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_NEAR(out.At(1, 1)[k], c.opaque[k], kTextureBlendNodeTolerance) << k;
            EXPECT_NEAR(out.At(6, 2)[k], c.transparent[k], kTextureBlendNodeTolerance) << k;
        }
    }
}
TEST_F(TextureBlendNodeTest, AWiredStrengthOutsideZeroToOneOrNoNumberBlendsAtItsNearestBound)
{
    // A wire carries any float: an LFO past 1, a 0 / 0 upstream. The strength is the second
    // texture's share, so it is held to 0..1; no number counts as 0 and leaves the first.
    const Rgba red{1, 0, 0, 1}, second{0.2f, 0.6f, 0.4f, 1.0f};
    auto* node = MakeBlend();
    ASSERT_NE(node, nullptr);
    Wire(Source(Flat(8, 4, red))->output, node->texture1Pin);
    Wire(Source(Flat(8, 4, second))->output, node->texture2Pin);
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* strength = static_cast<VXFloatOutput*>(driver->AddOutput(PinDataType_Float, "Value"));
    Wire(strength, node->strengthPin);
    node->modePin->value.SetSilently(NodeBlendingMode_Normal);
    const struct
    {
        float wired;
        Rgba expected;
    } cases[] = {{7.0f, second}, {INFINITY, second}, {-5.0f, red}, {-INFINITY, red}, {std::nanf(""), red}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.wired);
        strength->value = c.wired;
        Run(node);
        ASSERT_NE(node->outputPin->texture, nullptr);
        const Picture out = ReadBack(*node->outputPin->texture);
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(out.At(3, 2)[k], c.expected[k], kTextureBlendNodeTolerance) << k;
    }
}

namespace
{
const ImVec2 kBlendSettingsPanel(420, 600);

// A node's properties in real Dear ImGui frames: the "Node properties" the selected node shows.
class TextureBlendSettingsTest : public uitest::PanelHarness<TextureBlendNodeTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(kBlendSettingsPanel, [this] {
            if (shown) shown->DrawProperties();
        });
    }
    std::string Text()
    {
        std::string text;
        PanelFrame(kBlendSettingsPanel, [&] { text = TextDrawnBy([this] { shown->DrawProperties(); }); });
        return text;
    }
    // A node read from a record of the older pin set, without its "Mode" pin.
    VTextureBlendNode* OlderNode()
    {
        VTextureBlendNode* node = MakeBlend();
        rapidjson::Document doc;
        doc.Parse(vxtest::ObjectRecordText(*node).c_str());
        rapidjson::Value& inputs = doc["Inputs"];
        for (auto it = inputs.Begin(); it != inputs.End(); ++it)
            if (std::string((*it)["Description"].GetString()) == "Mode")
            {
                inputs.Erase(it);
                break;
            }
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        doc.Accept(writer);
        return FromJson(buffer.GetString(), 6000);
    }

    HeadlessImGui imgui;
    VTextureBlendNode* shown = nullptr;
};
}  // namespace

// A node of the older pin set keeps its mode as a property, chosen from a "Mode" list in its
// properties among the 21 blend modes: one pick is one undo step and blends at once. A node
// with a "Mode" pin chooses on the pin and shows no such list.
TEST_F(TextureBlendSettingsTest, AnOlderNodesModeIsPickedFromItsPropertiesAsOneUndoStep)
{
    VTextureBlendNode* modern = MakeBlend();
    ASSERT_NE(modern, nullptr);
    shown = modern;
    Redraw();
    EXPECT_LT(FindItem("Mode", kBlendSettingsPanel, 120.0f, 400.0f), 0.0f) << "the pin carries the mode";

    VTextureBlendNode* older = OlderNode();
    ASSERT_NE(older, nullptr);
    ASSERT_EQ(older->modePin, nullptr);
    shown = older;
    Redraw();
    EXPECT_NE(Text().find("Multiply"), std::string::npos);
    undo->ClearHistory();
    const float y = FindItem("Mode", kBlendSettingsPanel, 120.0f, 400.0f);
    ASSERT_GE(y, 0.0f);
    Click(120.0f, y);
    const auto entries = PopupEntriesDown(120.0f, y, 600.0f);
    ASSERT_GE(entries.size(), 2u) << "the list shows the blend modes below the field";
    // The list starts at "Normal", then "Add".
    Click(120.0f, entries[NodeBlendingMode_Add].second + 2.0f);
    EXPECT_EQ(older->ModeProperty.Value(), NodeBlendingMode_Add);
    EXPECT_EQ(older->Mode(), NodeBlendingMode_Add);
    EXPECT_EQ(undo->History().size(), 1u);
    EXPECT_NE(Text().find("Add"), std::string::npos);

    // "Add" of a grey over a grey is white where "Multiply" gives a darker grey.
    const Rgba grey{0.5f, 0.5f, 0.5f, 1.0f};
    Wire(Source(Flat(4, 4, grey))->output, older->texture1Pin);
    Wire(Source(Flat(4, 4, grey))->output, older->texture2Pin);
    Run(older);
    ASSERT_NE(older->outputPin->texture, nullptr);
    const Picture screened = ReadBack(*older->outputPin->texture);
    EXPECT_NEAR(screened.At(1, 1)[0], 1.0f, kTextureBlendNodeTolerance);

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(older->Mode(), NodeBlendingMode_Multiply);
    Run(older);
    EXPECT_NEAR(ReadBack(*older->outputPin->texture).At(1, 1)[0], 0.25f, kTextureBlendNodeTolerance);
}
