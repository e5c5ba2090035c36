// The Texture Gradient node on real framebuffers: the linear ramp of a new node, extrapolation
// clamped by the format, radial and uniform fills, points held to the picture, gradients of
// zero length, drawing only on a change, and the node's record read back.
#include "TextureTestKit.h"
#include "graph/pins/VectorPins.h"
#include "texnodes/GradientNode.h"
#include "support/ObjectRecordText.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using namespace texturetest;

namespace
{
class GradientNodeTest : public TextureNodeTest
{
protected:
    VGradientNode* MakeGradient() { return Make<VGradientNode>(kGradientNodeType); }
    VGradientNode* FromJson(const std::string& json, uint32_t requestedId)
    {
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        EXPECT_FALSE(doc.HasParseError());
        return dynamic_cast<VGradientNode*>(
            CreateNodeWithId(requestedId, doc, kGradientNodeType, nullptr, glm::vec2(0.0f)));
    }
};

constexpr float kGradientNodeTolerance = 1.5f / 255.0f;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
Rgba Mix(PinColor a, PinColor b, float t)
{
    PinColor c = a * (1.0f - t) + b * t;
    return {Clamp01(c.r), Clamp01(c.g), Clamp01(c.b), Clamp01(c.a)};
}
}  // namespace

TEST_F(GradientNodeTest, ANewNodeRampsFromWhiteAt768ToBlackAt1152)
{
    VGradientNode* node = MakeGradient();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->nodeFlags, 0x10u);
    EXPECT_EQ(FindNodeCatalogueEntry(kGradientNodeType)->Description, "Creates gradient texture");
    ASSERT_EQ(node->inputs.size(), 6u);
    EXPECT_EQ(node->typePin->name, "Type");
    EXPECT_STREQ(node->typePin->LabelOf(1), "Radial");
    EXPECT_EQ(node->outputs[0]->name, "Texture");
    Run(node);
    ASSERT_NE(node->outputPin->texture, nullptr);
    Picture out = ReadBack(*node->outputPin->texture);
    ASSERT_EQ(out.width, 1920);
    ASSERT_EQ(out.height, 1080);
    float worst = 0.0f;
    for (int y : {0, 300, 539, 1079})
        for (int x = 0; x < 1920; ++x)
        {
            const float t = ((x + 0.5f) - 768.0f) / 384.0f;
            const float grey = Clamp01(1.0f - t);
            const Rgba p = out.At(x, y);
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(p[c] - grey));
            worst = std::max(worst, std::fabs(p[3] - 1.0f));
        }
    EXPECT_LT(worst, kGradientNodeTolerance);
    EXPECT_NEAR(out.At(700, 10)[0], 1.0f, kGradientNodeTolerance);
    EXPECT_NEAR(out.At(960, 10)[0], 0.5f, kGradientNodeTolerance);
    EXPECT_NEAR(out.At(1200, 10)[0], 0.0f, kGradientNodeTolerance);
}

TEST_F(GradientNodeTest, PixelTableOfTypesPointsAndZeroLengths)
{
    struct Case
    {
        const char* what;
        int type;
        glm::vec2 start, end;
        PinColor c1, c2;
        // Expected colour of the pixel centre (x + 0.5, y + 0.5), y from the top.
        std::function<Rgba(float, float)> expected;
    };
    const PinColor white(1.0f), black(0.0f, 0.0f, 0.0f, 1.0f);
    const PinColor green(0.2f, 0.8f, 0.0f, 1.0f), orange(0.6f, 0.4f, 0.0f, 1.0f);
    const int w = 200, h = 100;
    const Case cases[] = {
        // Extrapolated beyond the end point, then clamped: (1, 0, 0) two lengths past it.
        {"linear extrapolation", 0, {0.2f, 0.5f}, {0.4f, 0.5f}, green, orange,
         [&](float x, float) { return Mix(green, orange, (x - 40.0f) / 40.0f); }},
        // Along y: (0, 0) is the lower left corner.
        {"linear vertical", 0, {0.5f, 0.0f}, {0.5f, 1.0f}, white, black,
         [&](float, float y) { return Mix(white, black, (h - y) / h); }},
        {"radial", 1, {0.5f, 0.5f}, {1.0f, 0.5f}, white, black,
         [&](float x, float y) {
             const float f = std::hypot(x - 100.0f, y - 50.0f) / 100.0f;
             return f >= 1.0f ? Mix(white, black, 1.0f) : Mix(white, black, f);
         }},
        {"uniform", 2, {0.4f, 0.5f}, {0.6f, 0.5f}, green, orange, [](float, float) { return Rgba{1, 1, 1, 1}; }},
        {"type outside the list", 7, {0.4f, 0.5f}, {0.6f, 0.5f}, green, orange,
         [](float, float) { return Rgba{1, 1, 1, 1}; }},
        // Connected values beyond the picture are held to it: (1.5, -0.2) is (1, 0).
        {"points held to the picture", 0, {-3.0f, 0.5f}, {1.5f, -0.2f}, white, black,
         [&](float x, float y) {
             const glm::vec2 s(0.0f, 50.0f), e(200.0f, 100.0f), d = e - s;
             return Mix(white, black, glm::dot(glm::vec2(x, y) - s, d) / glm::dot(d, d));
         }},
        // Start and end on one spot: the start colour for linear, the end colour for radial.
        {"linear of zero length", 0, {0.3f, 0.3f}, {0.3f, 0.3f}, green, orange,
         [&](float, float) { return Mix(green, orange, 0.0f); }},
        {"radial of zero length", 1, {0.3f, 0.3f}, {0.3f, 0.3f}, green, orange,
         [&](float, float) { return Mix(green, orange, 1.0f); }},
    };
    VGradientNode* node = MakeGradient();
    node->resolutionPin->value.SetSilently({w, h});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        node->typePin->value.SetSilently(c.type);
        node->startPointPin->value.SetSilently(c.start);
        node->endPointPin->value.SetSilently(c.end);
        node->startColorPin->value.SetSilently(c.c1);
        node->endColorPin->value.SetSilently(c.c2);
        Run(node);
        Picture out = ReadBack(*node->outputPin->texture);
        Picture expected = MakePicture(w, h, [&](int x, int y) { return c.expected(x + 0.5f, y + 0.5f); });
        int wrong = 0;
        for (size_t i = 0; i < out.pixels.size(); ++i)
            for (int k = 0; k < 4; ++k)
                if (std::fabs(out.pixels[i][k] - expected.pixels[i][k]) > kGradientNodeTolerance)
                {
                    ++wrong;
                    break;
                }
        // The radial edge at f = 1 may fall either side within a pixel.
        EXPECT_LE(wrong, c.type == 1 ? 8 : 0);
    }
    // Two gradient lengths beyond the end point the colour is (1, 0, 0), not the end colour.
    node->typePin->value.SetSilently(0);
    node->startPointPin->value.SetSilently({0.2f, 0.5f});
    node->endPointPin->value.SetSilently({0.4f, 0.5f});
    node->startColorPin->value.SetSilently(green);
    node->endColorPin->value.SetSilently(orange);
    Run(node);
    const Rgba far = ReadBack(*node->outputPin->texture).At(160, 50);
    EXPECT_NEAR(far[0], 1.0f, kGradientNodeTolerance);
    EXPECT_NEAR(far[1], 0.0f, kGradientNodeTolerance);
}

TEST_F(GradientNodeTest, DrawsOnlyOnChangeAndAFrameWithoutItLetsTheFramebufferGo)
{
    VGradientNode* node = MakeGradient();
    node->resolutionPin->value.SetSilently({64, 32});
    Run(node);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    PinColor end = node->endColorPin->GetValue();
    end.a = 0.5f;  // the alpha alone
    node->endColorPin->value.SetSilently(end);
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    node->resolutionPin->value.SetSilently({0, 32});
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_NE(node->outputPin->texture, nullptr);  // left as it was
    node->resolutionPin->value.SetSilently({64, 32});
    node->ranThisFrame = false;
    node->OnFrameEnd();
    EXPECT_EQ(node->outputPin->texture, nullptr);
    EXPECT_EQ(node->vramMB, 0.0f);
    Run(node);
    EXPECT_EQ(node->renderCount, 3);
    EXPECT_GT(node->vramMB, 0.0f);
}

TEST_F(GradientNodeTest, TheRecordKeepsThePinsAndAnOlderModeSetsTheType)
{
    VGradientNode* node = MakeGradient();
    node->typePin->value.SetSilently(1);
    node->startPointPin->value.SetSilently({0.1f, 0.9f});
    node->endColorPin->value.SetSilently({0.25f, 0.5f, 0.75f, 1.0f});
    node->resolutionPin->value.SetSilently({320, 200});
    const std::string json = vxtest::ObjectRecordText(*node);
    rapidjson::Document doc;
    doc.Parse(json.c_str());
    ASSERT_TRUE(doc["Data"].IsObject());
    EXPECT_EQ(doc["Data"].MemberCount(), 0u);
    VGradientNode* again = FromJson(json, 5000);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->typePin->GetValue(), 1);
    EXPECT_EQ(again->startPointPin->GetValue(), glm::vec2(0.1f, 0.9f));
    EXPECT_EQ(again->endColorPin->GetValue(), PinColor(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(again->resolutionPin->GetValue(), glm::ivec2(320, 200));

    // An older record kept the type in "Data": {"Mode": 1}.
    rapidjson::Document older;
    older.Parse(json.c_str());
    older["Data"].AddMember("Mode", 2, older.GetAllocator());
    again->ReadData(older["Data"]);
    EXPECT_EQ(again->typePin->GetValue(), 2);
    EXPECT_EQ(again->typePin->defaultValue.Value(), 2);
    EXPECT_EQ(again->typePin->maximum.Value(), 2);
    EXPECT_TRUE(again->needsRender);
}

// An older node, loaded as a project loads it: its record has no "Type" pin and keeps the type
// in "Data": {"Mode": n}; the node comes up with that type, and draws it.
TEST_F(GradientNodeTest, AnOlderRecordLoadsWithItsModeAsTheType)
{
    VGradientNode* node = MakeGradient();
    node->resolutionPin->value.SetSilently({64, 64});
    rapidjson::Document doc;
    doc.Parse(vxtest::ObjectRecordText(*node).c_str());
    ASSERT_TRUE(doc.IsObject());
    ASSERT_TRUE(doc.HasMember("Inputs") && doc["Inputs"].IsArray());
    auto& pins = doc["Inputs"];
    bool dropped = false;
    for (auto it = pins.Begin(); it != pins.End() && !dropped; ++it)
        if (it->IsObject() && it->HasMember("Description") && (*it)["Description"] == "Type")
        {
            pins.Erase(it);
            dropped = true;
        }
    ASSERT_TRUE(dropped);
    doc["Data"].AddMember("Mode", 1, doc.GetAllocator());
    rapidjson::StringBuffer text;
    rapidjson::Writer<rapidjson::StringBuffer> writer(text);
    doc.Accept(writer);
    VGradientNode* older = FromJson(text.GetString(), 6000);
    ASSERT_NE(older, nullptr);
    EXPECT_EQ(older->typePin->GetValue(), 1);
    Run(older);
    ASSERT_TRUE(older->outputPin->texture);
    // Radial from (0.4, 0.5) to (0.6, 0.5): the end colour (black) in the corners.
    const Picture out = ReadBack(*older->outputPin->texture);
    EXPECT_NEAR(out.At(0, 0)[0], 0.0f, kGradientNodeTolerance);
    EXPECT_NEAR(out.At(25, 32)[0], 1.0f, 0.05f);
}

// A wired colour or point component that is no number (a 0 / 0 upstream), or a colour
// component that is endless, is drawn as the pin default's component, and drawn once.
TEST_F(GradientNodeTest, AColourOrPointThatIsNoNumberCountsAsThePinsDefault)
{
    const float nan = std::nanf("");
    const PinColor c1(0.2f, 0.8f, 0.1f, 1.0f), c2(0.6f, 0.4f, 0.9f, 1.0f);
    const glm::vec2 p1(0.3f, 0.2f), p2(0.7f, 0.9f);
    const PinColor d1(1.0f, 1.0f, 1.0f, 1.0f), d2(0.0f, 0.0f, 0.0f, 1.0f);
    const glm::vec2 dp1(0.4f, 0.5f), dp2(0.6f, 0.5f);
    struct Case
    {
        PinColor wired1, wired2;
        glm::vec2 wiredStart, wiredEnd;
        PinColor drawn1, drawn2;
        glm::vec2 drawnStart, drawnEnd;
    } cases[] = {
        {{nan, c1.g, c1.b, c1.a}, c2, p1, p2, {d1.r, c1.g, c1.b, c1.a}, c2, p1, p2},
        {c1, {c2.r, INFINITY, c2.b, nan}, p1, p2, c1, {c2.r, d2.g, c2.b, d2.a}, p1, p2},
        {c1, c2, {nan, p1.y}, p2, c1, c2, {dp1.x, p1.y}, p2},
        {c1, c2, p1, {p2.x, nan}, c1, c2, p1, {p2.x, dp2.y}},
    };
    VGradientNode* node = MakeGradient();
    node->resolutionPin->value.SetSilently({64, 32});
    for (int type : {0, 1})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(testing::Message() << "type " << type << ", case " << (&c - cases));
            node->typePin->value.SetSilently(type);
            node->startColorPin->value.SetSilently(c.drawn1);
            node->endColorPin->value.SetSilently(c.drawn2);
            node->startPointPin->value.SetSilently(c.drawnStart);
            node->endPointPin->value.SetSilently(c.drawnEnd);
            Run(node);
            const Picture expected = ReadBack(*node->outputPin->texture);
            node->startColorPin->value.SetSilently(c.wired1);
            node->endColorPin->value.SetSilently(c.wired2);
            node->startPointPin->value.SetSilently(c.wiredStart);
            node->endPointPin->value.SetSilently(c.wiredEnd);
            Run(node);
            const int drawn = node->renderCount;
            Run(node);
            EXPECT_EQ(node->renderCount, drawn) << "drawn again with nothing changed";
            EXPECT_LT(MaxDifference(ReadBack(*node->outputPin->texture), expected), 1e-6f);
        }
}
