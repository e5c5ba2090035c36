// The String to texture node with real fonts: the line it draws against ImageMagick drawing the
// same string in the same font file and size, the fallback when a face is not installed, the
// 64-byte cut, drawing only on a change, empty text, bypass and the node's record.
#include "TextureTestKit.h"
#include "core/util/JsonWriter.h"
#include "graph/pins/StringPins.h"
#include "texnodes/TextTextureNodes.h"
#include "platform_text/TextLayout.h"
#include "support/CommandOutput.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <opencv2/imgcodecs.hpp>
#include <fstream>
#include <rapidjson/document.h>

using namespace texturetest;
namespace fs = std::filesystem;

namespace
{
struct Ink
{
    int left = INT32_MAX, top = INT32_MAX, right = -1, bottom = -1;
    double coverage = 0.0;  // sum of the ink's coverage, in pixels
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};

// Ink of white text on black: the red channel is the coverage.
Ink InkOf(int w, int h, const std::function<float(int, int)>& coverage)
{
    Ink ink;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float c = coverage(x, y);
            ink.coverage += c;
            if (c < 0.25f) continue;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.top = std::min(ink.top, y);
            ink.bottom = std::max(ink.bottom, y);
        }
    return ink;
}

class TextTextureNodeTest : public TextureNodeTest
{
protected:
    VStringToTextureNode* Text(const std::string& text, const char* face = "DejaVu Sans", int size = 32)
    {
        auto* node = Make<VStringToTextureNode>(kStringToTextureNodeType);
        node->stringPin->value.SetSilently(text);
        node->Face.SetText(face);
        node->fontSizePin->value.SetSilently(size);
        node->fontColorPin->value.SetSilently(PinColor(1.0f));
        node->backgroundColorPin->value.SetSilently(PinColor(0.0f, 0.0f, 0.0f, 1.0f));
        return node;
    }
    static Picture Drawn(VStringToTextureNode* node)
    {
        EXPECT_TRUE(node->outputPin->texture);
        return node->outputPin->texture ? ReadBack(*node->outputPin->texture) : Picture{};
    }
    vxtest::TempFolder folder;
};
}  // namespace

TEST_F(TextTextureNodeTest, LineMatchesImageMagickInTheSameFontFileAndSize)
{
    const std::optional<FontFace> face = FindFontFamily("DejaVu Sans");
    ASSERT_TRUE(face) << "fonts-dejavu-core is not installed";
    for (const char* text : {"Hello, Vorexa", "Stage 7 / Cue 12.5", "Wg"})
        for (int size : {18, 32, 64})
        {
            VStringToTextureNode* node = Text(text, "DejaVu Sans", size);
            Run(node);
            const Picture ours = Drawn(node);
            ASSERT_GT(ours.width, 0);
            const Ink a = InkOf(ours.width, ours.height, [&](int x, int y) { return ours.At(x, y)[0]; });

            const fs::path png = folder / "reference.png";
            vxtest::CommandOutput("convert -background black -fill white -font '" + face->file + "' -pointsize " +
                                  std::to_string(size) + " 'label:" + text + "' '" + png.string() + "'");
            const cv::Mat reference = cv::imread(png.string(), cv::IMREAD_GRAYSCALE);
            ASSERT_FALSE(reference.empty()) << "ImageMagick drew nothing";
            const Ink b = InkOf(reference.cols, reference.rows,
                                [&](int x, int y) { return reference.at<uint8_t>(y, x) / 255.0f; });
            // Both rasterise with FreeType; hinting and placement may move an edge by a pixel.
            const std::string what = std::string(text) + " at " + std::to_string(size);
            EXPECT_NEAR(a.Width(), b.Width(), 2) << what;
            EXPECT_NEAR(a.Height(), b.Height(), 2) << what;
            EXPECT_NEAR(a.coverage, b.coverage, 0.05 * b.coverage) << what;
            // The picture is as large as the line: the ink fills its width and sits inside it.
            EXPECT_GE(ours.width, a.right + 1) << what;
            EXPECT_LE(ours.width, a.right + 1 + 0.25 * size) << what;
            EXPECT_GE(ours.height, a.Height()) << what;
            EXPECT_LE(ours.height, 2 * size) << what;
            RemoveObject(node);
        }
}

TEST_F(TextTextureNodeTest, ColoursAreStraightAndATransparentBackgroundStaysTransparent)
{
    VStringToTextureNode* node = Text("I", "DejaVu Sans", 40);
    node->fontColorPin->value.SetSilently(PinColor(0.2f, 0.6f, 1.0f, 1.0f));
    node->backgroundColorPin->value.SetSilently(PinColor(1.0f, 0.0f, 0.0f, 0.0f));
    Run(node);
    const Picture p = Drawn(node);
    int inked = 0;
    for (const Rgba& c : p.pixels)
    {
        if (c[3] == 0.0f) continue;
        ++inked;
        // Not premultiplied: partly covered texels keep the text colour, only alpha falls.
        EXPECT_NEAR(c[0], 0.2f, 2.0f / 255.0f);
        EXPECT_NEAR(c[1], 0.6f, 2.0f / 255.0f);
        EXPECT_NEAR(c[2], 1.0f, 2.0f / 255.0f);
    }
    EXPECT_GT(inked, 40);
    EXPECT_EQ(p.At(0, 0)[3], 0.0f);
}

TEST_F(TextTextureNodeTest, ArialIsNotInstalledSoItsLinesAreDrawnInTheSystemSansAndSaySo)
{
    CapturedLog log;
    VStringToTextureNode* node = Text("Hello", "Arial");
    Run(node);
    EXPECT_EQ(node->drawnFamily, DefaultFontFace()->family);
    EXPECT_TRUE(log.Has("String To Texture", "Font \"Arial\" not installed on system. Drawing with \"" +
                                                 node->drawnFamily + "\"."))
        << log.Text();
    // The same line as the family drawn directly.
    VStringToTextureNode* direct = Text("Hello", DefaultFontFace()->family.c_str());
    Run(direct);
    EXPECT_EQ(MaxDifference(Drawn(node), Drawn(direct)), 0.0f);
    // A change of the face from undo, redo or a peer to one not installed falls back to Arial.
    node->Face.SetText("Nonexistent Sans");
    node->OnPropertyChanged(kStringToTextureFacePropertyId);
    EXPECT_STREQ(node->Face.Text(), "Arial");
    EXPECT_TRUE(log.Has("String To Texture",
                        "Font \"Nonexistent Sans\" not installed on system. Switching to \"Arial\"."));
    // An installed one stays.
    node->Face.SetText("DejaVu Sans");
    node->OnPropertyChanged(kStringToTextureFacePropertyId);
    EXPECT_STREQ(node->Face.Text(), "DejaVu Sans");
    EXPECT_TRUE(IsFontFamilyInstalled("DejaVu Sans"));
    EXPECT_FALSE(IsFontFamilyInstalled("dejavu sans"));  // the list is compared exactly
}

TEST_F(TextTextureNodeTest, TextIsCutAtSixtyFourBytesEvenInsideACharacter)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::string drawnAs;
    } cases[] = {
        {"70 letters", std::string(70, 'a'), std::string(64, 'a')},
        {"a two-byte letter across the cut", std::string(63, 'a') + "\xC3\xA9" + "bc", std::string(63, 'a')},
        {"exactly 64", std::string(64, 'w'), std::string(64, 'w')},
    };
    for (const Case& c : cases)
    {
        VStringToTextureNode* node = Text(c.text, "DejaVu Sans", 12);
        VStringToTextureNode* expected = Text(c.drawnAs, "DejaVu Sans", 12);
        Run(node);
        Run(expected);
        EXPECT_EQ(node->lastString.size(), std::min<size_t>(c.text.size(), 64)) << c.name;
        EXPECT_EQ(MaxDifference(Drawn(node), Drawn(expected)), 0.0f) << c.name;
    }
}

TEST_F(TextTextureNodeTest, DrawsOnlyOnAChangeAndHoldsNothingForEmptyTextOrWhileBypassed)
{
    VStringToTextureNode* node = Text("Cue");
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    const int width = node->outputPin->texture->GetWidth();
    struct Change
    {
        const char* name;
        std::function<void()> apply;
    } changes[] = {
        {"text", [&] { node->stringPin->value.SetSilently("Cue 2"); }},
        {"font colour", [&] { node->fontColorPin->value.SetSilently(PinColor(0.5f, 0.5f, 0.5f, 1.0f)); }},
        {"background", [&] { node->backgroundColorPin->value.SetSilently(PinColor(0.0f, 0.0f, 0.0f, 0.5f)); }},
        {"size", [&] { node->fontSizePin->value.SetSilently(40); }},
        {"face", [&] { node->Face.SetText("DejaVu Serif"); }},
    };
    for (const Change& c : changes)
    {
        const int before = node->renderCount;
        c.apply();
        Run(node);
        EXPECT_EQ(node->renderCount, before + 1) << c.name;
        Run(node);
        EXPECT_EQ(node->renderCount, before + 1) << c.name;
    }
    EXPECT_NE(node->outputPin->texture->GetWidth(), width);  // the texture follows the text

    // Sizes are held to 1..1024.
    node->fontSizePin->value.SetSilently(5000);
    Run(node);
    EXPECT_EQ(node->lastFontSize, 1024);
    node->fontSizePin->value.SetSilently(-3);
    Run(node);
    EXPECT_EQ(node->lastFontSize, 1);
    {
        // 64 wide letters at the largest size are wider than any texture: a line, no picture.
        CapturedLog log;
        node->stringPin->value.SetSilently(std::string(64, 'W'));
        node->fontSizePin->value.SetSilently(1024);
        Run(node);
        EXPECT_FALSE(node->outputPin->texture);
        EXPECT_TRUE(log.Has("String To Texture", "larger than a texture can be")) << log.Text();
    }

    node->stringPin->value.SetSilently("");
    Run(node);
    EXPECT_FALSE(node->outputPin->texture);
    EXPECT_TRUE(node->lastString.empty());
    node->stringPin->value.SetSilently("Back");
    Run(node);
    EXPECT_TRUE(node->outputPin->texture);

    node->Passthrough.SetSilently(true);
    node->RefreshStatus();
    Run(node);
    EXPECT_FALSE(node->outputPin->texture);
    EXPECT_FALSE(node->texture);
    node->Passthrough.SetSilently(false);
    const int before = node->renderCount;
    Run(node);
    EXPECT_EQ(node->renderCount, before + 1);
    EXPECT_TRUE(node->outputPin->texture);
}

TEST_F(TextTextureNodeTest, NewNodesHaveTheirPinsRandomOpaqueColoursAndTheFaceInTheirRecord)
{
    auto* node = Make<VStringToTextureNode>(kStringToTextureNodeType);
    ASSERT_EQ(node->inputs.size(), 4u);
    EXPECT_EQ(node->inputs[0]->name, "String");
    EXPECT_EQ(node->stringPin->GetValue(), "String");
    EXPECT_EQ(node->inputs[1]->name, "Font color");
    EXPECT_EQ(node->inputs[2]->name, "Background color");
    EXPECT_EQ(node->inputs[3]->name, "Font size");
    EXPECT_EQ(node->fontSizePin->GetValue(), 32);
    EXPECT_EQ(node->outputs[0]->name, "Texture");
    EXPECT_EQ(node->fontColorPin->GetValue().a, 1.0f);
    EXPECT_EQ(node->backgroundColorPin->GetValue().a, 1.0f);
    EXPECT_EQ(node->nodeFlags, 0x12u);
    EXPECT_STREQ(node->Face.Text(), "Arial");

    node->Face.SetText("DejaVu Serif");
    std::string text;
    {
        JsonWriter writer(text);
        node->WriteData(writer);
    }
    EXPECT_EQ(text, R"({"Face": "DejaVu Serif"})");
    auto* other = Make<VStringToTextureNode>(kStringToTextureNodeType);
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    other->ReadData(doc);
    EXPECT_STREQ(other->Face.Text(), "DejaVu Serif");
    doc.Parse(R"({"Face": 3})");
    other->ReadData(doc);
    EXPECT_STREQ(other->Face.Text(), "DejaVu Serif");
}

namespace
{
Rgba CardAt(const LabelCard& card, int x, int y)
{
    const uint8_t* p = &card.rgba[(static_cast<size_t>(y) * card.width + x) * 4];
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
}
bool IsColor(const Rgba& c, const PinColor& e) { return std::fabs(c[0] - e.r) < 0.01f && std::fabs(c[1] - e.g) < 0.01f && std::fabs(c[2] - e.b) < 0.01f; }
}  // namespace

TEST_F(TextTextureNodeTest, LabelCardHasItsGridCirclesEmblemsAndAFittedTitle)
{
    const PinColor line{0.9f, 0.8f, 0.7f, 1.0f};
    const int W = 640, H = 360;
    const LabelCard card = VTextureLabelNode::ComposeCard(W, H, "Title", "Subtitle", line, 1.0f);
    ASSERT_EQ(card.width, W);
    const PinColor bg = VTextureLabelNode::kBackground;
    const float c = W / 16.0f;  // 40
    // Lines through the centre and every 40 px from it, the background in between.
    EXPECT_TRUE(IsColor(CardAt(card, 5, H / 2), line));
    EXPECT_TRUE(IsColor(CardAt(card, W / 2, 5), line));
    EXPECT_TRUE(IsColor(CardAt(card, W / 2 + 3 * static_cast<int>(c), 2), line));
    EXPECT_TRUE(IsColor(CardAt(card, W / 2 - 7 * static_cast<int>(c), 2), line));
    EXPECT_TRUE(IsColor(CardAt(card, 3, H / 2 + 4 * static_cast<int>(c)), line));
    EXPECT_TRUE(IsColor(CardAt(card, 3, H / 2 - 4 * static_cast<int>(c)), line));
    EXPECT_TRUE(IsColor(CardAt(card, 5, 5), bg));  // between lines, in the corner's margin
    EXPECT_TRUE(IsColor(CardAt(card, W / 2 + 20, 3), bg));
    // Beyond the seventh vertical line on each side there are none.
    EXPECT_TRUE(IsColor(CardAt(card, W / 2 + 7 * static_cast<int>(c) + 20, H / 2 + 20), bg));
    // The circle of radius 3c crosses the diagonal; half-way between circles is background.
    auto lineNear = [&](float x, float y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (IsColor(CardAt(card, static_cast<int>(x) + dx, static_cast<int>(y) + dy), line)) return true;
        return false;
    };
    const float diagonal = 1.0f / std::sqrt(2.0f);
    EXPECT_TRUE(lineNear(W / 2.0f + 3 * c * diagonal, H / 2.0f + 3 * c * diagonal));
    EXPECT_TRUE(lineNear(W / 2.0f - 5 * c * diagonal, H / 2.0f - 5 * c * diagonal));
    EXPECT_FALSE(lineNear(W / 2.0f + 3.5f * c * diagonal, H / 2.0f + 3.5f * c * diagonal));
    // Emblems inset by (24, 16) at UI scale 1: some of their texels are drawn, none outside.
    int emblemTexels = 0;
    for (int y = 16; y < 16 + VTextureLabelNode::kEmblemSize; ++y)
        for (int x = 24; x < 24 + VTextureLabelNode::kEmblemSize; ++x)
            if (!IsColor(CardAt(card, x, y), bg) && x != W / 2 - 7 * static_cast<int>(c) && y != H / 2 - 4 * static_cast<int>(c))
                ++emblemTexels;
    EXPECT_GT(emblemTexels, 50);

    // The first size of 16, 32, ... whose block reaches half the width or the height.
    ASSERT_GT(card.textSize, 16);
    EXPECT_TRUE(card.textWidth >= W / 2 || card.textHeight >= H / 2);
    const FontFace face = *DefaultFontFace();
    const int smaller = card.textSize - 16;
    const TextImage t = RenderTextLine("Title", face, smaller, {1, 1, 1, 1}, {0, 0, 0, 0});
    const TextImage s = RenderTextLine("Subtitle", face, smaller / 2, {1, 1, 1, 1}, {0, 0, 0, 0});
    EXPECT_LT(std::max(t.width, s.width), W / 2);
    EXPECT_LT(t.height + s.height, H / 2);
    // The text is tinted twice: its fully covered texels are the line colour squared.
    bool squared = false;
    for (int x = W / 2 - card.textWidth / 2; x < W / 2 + card.textWidth / 2 && !squared; ++x)
        for (int y = H / 2 - card.textHeight / 2; y < H / 2 && !squared; ++y)
            squared = IsColor(CardAt(card, x, y), PinColor(line.r * line.r, line.g * line.g, line.b * line.b, 1.0f));
    EXPECT_TRUE(squared);

    const LabelCard bare = VTextureLabelNode::ComposeCard(W, H, "", "", line, 1.0f);
    EXPECT_EQ(bare.textSize, 0);
}

TEST_F(TextTextureNodeTest, LabelNodeDrawsItsCardOnceAndKeepsItForAResolutionOfZero)
{
    auto* node = Make<VTextureLabelNode>(kTextureLabelNodeType);
    EXPECT_EQ(node->nodeFlags, 0x10u);
    EXPECT_EQ(node->titlePin->GetValue(), "Title");
    EXPECT_EQ(node->subtitlePin->GetValue(), "Subtitle");
    EXPECT_EQ(node->resolutionPin->GetValue(), glm::ivec2(1920, 1080));
    node->resolutionPin->value.SetSilently(glm::ivec2(320, 180));
    Run(node);
    ASSERT_TRUE(node->outputPin->texture);
    EXPECT_EQ(node->renderCount, 1);
    EXPECT_GT(node->vramMB, 0.0f);
    const Picture drawn = ReadBack(*node->outputPin->texture);
    const LabelCard card = VTextureLabelNode::ComposeCard(320, 180, "Title", "Subtitle", VTextureLabelNode::LineColor(), UiScale);
    float worst = 0.0f;
    for (int y = 0; y < 180; ++y)
        for (int x = 0; x < 320; ++x)
            for (int k = 0; k < 4; ++k) worst = std::max(worst, std::fabs(drawn.At(x, y)[k] - CardAt(card, x, y)[k]));
    EXPECT_LE(worst, 1.0f / 255.0f);
    Run(node);
    EXPECT_EQ(node->renderCount, 1);
    node->subtitlePin->value.SetSilently("Stage left");
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    const NodeTextureRef before = node->outputPin->texture;
    node->resolutionPin->value.SetSilently(glm::ivec2(0, 180));
    Run(node);
    EXPECT_EQ(node->renderCount, 2);
    EXPECT_EQ(node->outputPin->texture, before);
    node->resolutionPin->value.SetSilently(glm::ivec2(160, 90));
    Run(node);
    EXPECT_EQ(node->outputPin->texture->GetWidth(), 160);
    EXPECT_EQ(node->renderCount, 3);
}

// A label with only a subtitle fits the subtitle alone, at half of each size tried: its block is
// that one line, and the size before the chosen one would not have reached half the card.
TEST_F(TextTextureNodeTest, LabelWithOnlyASubtitleFitsItAtHalfEachSize)
{
    const PinColor line{1.0f, 1.0f, 1.0f, 1.0f};
    const int W = 640, H = 360;
    const LabelCard card = VTextureLabelNode::ComposeCard(W, H, "", "Subtitle", line, 1.0f);
    ASSERT_GT(card.textSize, 16);
    const FontFace face = *DefaultFontFace();
    const TextImage chosen = RenderTextLine("Subtitle", face, card.textSize / 2, {1, 1, 1, 1}, {0, 0, 0, 0});
    EXPECT_EQ(card.textWidth, chosen.width);
    EXPECT_EQ(card.textHeight, chosen.height);
    EXPECT_TRUE(chosen.width >= W / 2 || chosen.height >= H / 2);
    const TextImage before = RenderTextLine("Subtitle", face, (card.textSize - 16) / 2, {1, 1, 1, 1}, {0, 0, 0, 0});
    EXPECT_TRUE(before.width < W / 2 && before.height < H / 2);
    // The same text as a title alone is fitted at the whole size, so it stops earlier.
    const LabelCard title = VTextureLabelNode::ComposeCard(W, H, "Subtitle", "", line, 1.0f);
    EXPECT_LT(title.textSize, card.textSize);
}

// Undoing a face choice back to a face this machine does not have (one a project file brought):
// the node says so in the log and takes "Arial"; a face that is installed comes back as it is.
TEST_F(TextTextureNodeTest, UndoingBackToAFaceThatIsNotInstalledFallsBackToArialWithAWarning)
{
    const std::vector<std::string>& families = InstalledFontFamilies();
    ASSERT_FALSE(families.empty());
    const std::string installed = families.front();
    auto* node = Make<VStringToTextureNode>(kStringToTextureNodeType);
    ASSERT_NE(node, nullptr);
    struct Case
    {
        std::string before;  // the face read from the file
        std::string after;   // the face once the choice is undone
        bool warned;
    } cases[] = {{"No Such Face Anywhere", "Arial", true}, {installed, installed, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.before);
        rapidjson::Document data;
        data.Parse(("{\"Face\": \"" + c.before + "\"}").c_str());
        node->ReadData(data);
        ASSERT_EQ(std::string(node->Face.Text()), c.before);  // read as it is
        node->Face.SetAndCommit(families.back());
        CapturedLog log;
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(std::string(node->Face.Text()), c.after);
        EXPECT_EQ(log.Has("String To Texture", "Font \"" + c.before + "\" not installed on system. Switching to \"Arial\"."),
                  c.warned)
            << log.Text();
    }
}

TEST_F(TextTextureNodeTest, LabelCirclesHoldEveryPixelWhoseCentreIsWithinHalfAPixelOfThem)
{
    // Cards of several shapes, without text and without emblems in the way (the checks skip
    // the corners): a pixel is on a circle exactly when its centre lies within half a pixel of
    // one of the seven radii, wherever it is on the card.
    const PinColor line{0.9f, 0.8f, 0.7f, 1.0f};
    const PinColor bg = VTextureLabelNode::kBackground;
    const struct { int w, h; } sizes[] = {{640, 360}, {333, 777}, {1000, 40}, {37, 5}, {16, 16}};
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(testing::Message() << size.w << " x " << size.h);
        const LabelCard card = VTextureLabelNode::ComposeCard(size.w, size.h, "", "", line, 1.0f);
        ASSERT_EQ(card.width, size.w);
        const float W = static_cast<float>(size.w), H = static_cast<float>(size.h), c = W / 16.0f;
        auto onGrid = [&](int x, int y) {
            for (int i = -7; i <= 7; ++i)
                if (x == static_cast<int>(std::floor(W / 2 + i * c))) return true;
            for (int i = -static_cast<int>(std::ceil(H / c)); i <= static_cast<int>(std::ceil(H / c)); ++i)
                if (y == static_cast<int>(std::floor(H / 2 + i * c))) return true;
            return false;
        };
        auto inCorner = [&](int x, int y) {
            const int e = VTextureLabelNode::kEmblemSize + 24;
            return (x < e || x >= size.w - e) && (y < e || y >= size.h - e);
        };
        int ring = 0, wrong = 0;
        for (int y = 0; y < size.h; ++y)
            for (int x = 0; x < size.w; ++x)
            {
                if (onGrid(x, y) || inCorner(x, y)) continue;
                bool onCircle = false;
                for (int i = 1; i <= 7; ++i)
                    onCircle = onCircle || std::fabs(std::hypot(x + 0.5f - W / 2, y + 0.5f - H / 2) - i * c) <= 0.5f;
                ring += onCircle;
                if (!IsColor(CardAt(card, x, y), onCircle ? line : bg)) ++wrong;
            }
        EXPECT_EQ(wrong, 0);
        if (size.w >= 333)
        {
            EXPECT_GT(ring, 100);
        }
    }
}
TEST_F(TextTextureNodeTest, LabelWithATitleFarWiderThanAnyCardShowsItsMiddleWithoutDrawingItWhole)
{
    // A wired title may be a whole file's text. Centred on the card, only its middle can show:
    // the card is the one its middle part gives, and the block drawn stays near the card's size
    // instead of growing with the text (400 000 characters were a 6-million-pixel-wide line).
    const std::string middle(8192, 'W');
    const std::string huge = std::string(200000, 'x') + middle + std::string(200000, 'x');
    const LabelCard whole = VTextureLabelNode::ComposeCard(1920, 1080, huge, "Sub", {1, 1, 1, 1}, 1.0f);
    const LabelCard part = VTextureLabelNode::ComposeCard(1920, 1080, middle, "Sub", {1, 1, 1, 1}, 1.0f);
    EXPECT_EQ(whole.textSize, 16);
    EXPECT_LT(whole.textWidth, 1000000);
    EXPECT_EQ(whole.textWidth, part.textWidth);
    EXPECT_TRUE(whole.rgba == part.rgba);
}

// A letter under thousands of combining marks is a narrow column as high as its size, so the
// fitting tries over a hundred sizes on an 8K card. Each try is only measured, on the face the
// card opened once: the card rasterises no more glyphs than the block it draws holds, however
// many sizes it tried (every try drawn held the frame for over a minute).
TEST_F(TextTextureNodeTest, LabelFittingOpensItsFaceOnceAndRasterisesOnlyTheBlockItDraws)
{
    std::string title = "a";
    for (int i = 0; i < 4000; ++i) title += "\xCC\x81";  // U+0301, the combining acute
    const size_t characters = 4001 + std::string("Subtitle").size();
    const TextLayoutWork before = TextLayoutWorkDone();
    const LabelCard card = VTextureLabelNode::ComposeCard(7680, 4320, title, "Subtitle", {1, 1, 1, 1}, 1.0f);
    const TextLayoutWork after = TextLayoutWorkDone();
    EXPECT_GT(card.textSize, 1000) << "the fitting tried many sizes";
    EXPECT_EQ(after.facesOpened - before.facesOpened, 1u);
    EXPECT_LE(after.glyphsRasterised - before.glyphsRasterised, characters);
    // The block drawn is the title over the subtitle at the size chosen.
    const FontFace face = *DefaultFontFace();
    const TextImage t = RenderTextLine(title, face, card.textSize, {1, 1, 1, 1}, {0, 0, 0, 0});
    const TextImage s = RenderTextLine("Subtitle", face, card.textSize / 2, {1, 1, 1, 1}, {0, 0, 0, 0});
    EXPECT_EQ(card.textWidth, std::max(t.width, s.width));
    EXPECT_EQ(card.textHeight, t.height + s.height);
    EXPECT_TRUE(card.textWidth >= 7680 / 2 || card.textHeight >= 4320 / 2);
}

// A face opened once lays out every line and size as a face opened for the line alone does, and
// its measure is the size of the line drawn: the fitting's sizes and the card's block stay those
// of drawing each try.
TEST_F(TextTextureNodeTest, AFaceOpenedOnceMeasuresAndDrawsEachLineAsAFreshOneDrawsIt)
{
    const std::string texts[] = {"Title", "Subtitle", "AVAWAY Tj fi", "a\xCC\x81\xCC\x81 e\xCC\x80\xCC\x81",
                                 "\xC3\x9C" "ber \xE2\x82\xAC 12", "  spaced  ", "cut \xE2\x82"};
    for (const FontFace& face : {*DefaultFontFace(), *FindFontFamily("DejaVu Serif")})
    {
        OpenedFontFace opened(face);
        ASSERT_TRUE(opened.IsOpen()) << face.file;
        for (int size : {1, 7, 16, 48, 200, 16})
            for (const std::string& text : texts)
            {
                SCOPED_TRACE(face.family + " " + std::to_string(size) + " \"" + text + "\"");
                const TextImage fresh = RenderTextLine(text, face, size, {0.9f, 0.8f, 0.7f, 1.0f}, {0, 0, 0, 0});
                const TextSize measured = opened.Measure(text, size);
                EXPECT_EQ(measured.width, fresh.width);
                EXPECT_EQ(measured.height, fresh.height);
                const TextImage again = opened.Render(text, size, {0.9f, 0.8f, 0.7f, 1.0f}, {0, 0, 0, 0});
                EXPECT_EQ(again.width, fresh.width);
                EXPECT_TRUE(again.rgba == fresh.rgba);
            }
    }
}

// Faces that carry bitmaps of their own (bitmap fonts, the small-size strikes some outline fonts
// embed) hand over one bit per pixel, rows padded to whole bytes: read as one byte per pixel
// they drew stripes and read past the glyph's rows.
TEST_F(TextTextureNodeTest, GlyphsFromAOneBitPerPixelFaceAreDrawnAsTheirBitsSay)
{
    // A 16-pixel bitmap face whose "A" fills its left half.
    std::string bdf =
        "STARTFONT 2.1\nFONT -vx-halves-medium-r-normal--16-160-75-75-c-160-iso10646-1\nSIZE 16 75 75\n"
        "FONTBOUNDINGBOX 16 16 0 0\nSTARTPROPERTIES 3\nFONT_ASCENT 16\nFONT_DESCENT 0\nPIXEL_SIZE 16\n"
        "ENDPROPERTIES\nCHARS 1\nSTARTCHAR A\nENCODING 65\nSWIDTH 1000 0\nDWIDTH 16 0\nBBX 16 16 0 0\nBITMAP\n";
    for (int row = 0; row < 16; ++row) bdf += "FF00\n";
    bdf += "ENDCHAR\nENDFONT\n";
    const fs::path file = folder / "halves.bdf";
    {
        std::ofstream out(file);
        out << bdf;
    }
    const TextImage image = RenderTextLine("A", FontFace{"Halves", file.string(), 0}, 16, {1.0f, 1.0f, 1.0f, 1.0f},
                                           {0.0f, 0.0f, 0.0f, 0.0f});
    ASSERT_EQ(image.width, 16);
    ASSERT_EQ(image.height, 16);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (image.rgba[(static_cast<size_t>(y) * 16 + x) * 4 + 3] != (x < 8 ? 255 : 0)) ++wrong;
    EXPECT_EQ(wrong, 0) << "pixels whose coverage is not the glyph's bit";
}

// A wired colour component that is no number or endless (a 0 / 0 upstream) draws as the pin's
// default component, and, staying so, is no change: the text is drawn once and then kept.
TEST_F(TextTextureNodeTest, AWiredColourThatIsNoNumberDrawsAsItsDefaultAndOnlyOnce)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        bool font;  // else the background
        PinColor value;
    } cases[] = {
        {"font red NaN", true, {nan, 0.5f, 0.5f, 1.0f}},
        {"font alpha endless", true, {0.5f, 0.5f, 0.5f, inf}},
        {"background green NaN", false, {0.25f, nan, 0.75f, 1.0f}},
        {"background blue -endless", false, {0.25f, 0.5f, -inf, 1.0f}},
    };
    auto* driver = CreateObjectWithNewId<VLayerNode>(4, glm::vec2(0.0f));
    auto* wired = static_cast<VColorOutput*>(driver->AddOutput(PinDataType_Color, "Colour"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VStringToTextureNode* node = Text("I", "DejaVu Sans", 40);
        VColorInput* pin = c.font ? node->fontColorPin : node->backgroundColorPin;
        wired->value = c.value;
        Wire(wired, pin);
        for (int i = 0; i < 3; ++i) Run(node);
        EXPECT_EQ(node->renderCount, 1) << "drawn once";
        const PinColor drawn = c.font ? node->lastFontColor : node->lastBackgroundColor;
        const PinColor d = pin->defaultValue.Value();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(drawn[i], std::isfinite(c.value[i]) ? c.value[i] : d[i]) << "component " << i;
        if (!c.font)
        {
            // The corner is background: drawn in the colour with the default in the bad component.
            const Rgba corner = Drawn(node).At(0, 0);
            for (int i = 0; i < 4; ++i) EXPECT_NEAR(corner[i], drawn[i], 2.0f / 255.0f) << "component " << i;
        }
        RemoveObject(node);
    }
}
