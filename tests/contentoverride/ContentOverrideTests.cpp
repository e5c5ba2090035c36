// The content override's pictures on a real stage object, read back from a real headless GL
// context.
#include "contentoverride/ContentOverride.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/AppHooks.h"
#include "outputs/ContentTestKit.h"
#include "stage/outputs/OutputsRegistration.h"
#include "platform/GlContextRelease.h"
#include "platform_text/TextLayout.h"
#include "render/RenderTestKit.h"
#include "render/shaders/DefaultTextures.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace
{
using vxtest::Pixels8;
using vxtest::TestContentObject;
using Rgba = std::array<int, 4>;

class ContentOverrideTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        ReleaseAllObjects();
        ResetObjectIdCounter();
        CreateGlobalObject();
        RegisterOutputClasses();
        GetAppHooks().applicationFrameNumber = [this] { return frame; };
        object = CreateObjectWithNewId<TestContentObject>(glm::ivec2(64, 32));
        object->Color.SetSilently(glm::vec3(1.0f, 0.0f, 1.0f));
        override = std::make_shared<ContentOverride>(object, nullptr, nullptr);
        target = vxtest::MakeTarget(64, 32);
    }
    void TearDown() override
    {
        GetAppHooks().applicationFrameNumber = nullptr;
        GetAppHooks().localMachineColour = nullptr;
        override.reset();
        UnregisterOutputClasses();
        ReleaseAllObjects();
        vxtest::GlTest::TearDown();
    }
    void Mode(int32_t mode)
    {
        object->Override.SetSilently(mode);
        override->ReleaseSourceFrame();
    }
    Pixels8 Render()
    {
        EXPECT_TRUE(override->Render(object->GetResolution(), target));
        return vxtest::ReadFbo8(*target);
    }

    int64_t frame = 0;
    TestContentObject* object = nullptr;
    std::shared_ptr<ContentOverride> override;
    GlFboRef target;
};

TEST_F(ContentOverrideTest, NoneAndNoOwnerDrawNothing)
{
    EXPECT_FALSE(override->Render({64, 32}, target));
    ContentOverride orphan(nullptr, nullptr, nullptr);
    EXPECT_FALSE(orphan.Render({64, 32}, target));
    EXPECT_EQ(orphan.ReadSettings().overrideColour, glm::vec3(0.5f));
}

TEST_F(ContentOverrideTest, BlackAndWhiteIsDrawnOnceUntilReleased)
{
    Mode(ContentOverride_BlackAndWhite);
    Pixels8 px = Render();
    EXPECT_EQ(px.AtTop(0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(px.AtTop(31, 31), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(px.AtTop(32, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(px.AtTop(63, 31), (Rgba{255, 255, 255, 255}));

    // Again in the same frame: nothing drawn, the target keeps its picture.
    vxtest::BeginTarget(*target, glm::vec4(0, 1, 0, 1));
    EXPECT_FALSE(override->Render({64, 32}, target));
    EXPECT_EQ(vxtest::ReadFbo8(*target).AtTop(0, 0), (Rgba{0, 255, 0, 255}));
    override->ReleaseSourceFrame();
    EXPECT_EQ(Render().AtTop(0, 0), (Rgba{0, 0, 0, 255}));
}

// An owner may hand its pictures round several targets (an output's delay ring): a static
// picture is drawn once into each target it is given, and only once into each.
TEST_F(ContentOverrideTest, AStaticPictureIsDrawnOnceIntoEachTargetItIsGiven)
{
    for (int32_t mode : {ContentOverride_White, ContentOverride_BlackAndWhite, ContentOverride_ID,
                         ContentOverride_PixelChessboard, ContentOverride_DotPattern})
    {
        Mode(mode);
        const Pixels8 first = Render();
        GlFboRef second = vxtest::MakeTarget(64, 32), third = vxtest::MakeTarget(64, 32);
        for (const GlFboRef& other : {second, third})
        {
            vxtest::BeginTarget(*other, glm::vec4(0, 1, 0, 1));
            EXPECT_TRUE(override->Render({64, 32}, other)) << mode;
            EXPECT_EQ(vxtest::ReadFbo8(*other).data, first.data) << mode;
        }
        for (const GlFboRef& each : {target, second, third})
        {
            vxtest::BeginTarget(*each, glm::vec4(0, 1, 0, 1));
            EXPECT_FALSE(override->Render({64, 32}, each)) << mode;
            EXPECT_EQ(vxtest::ReadFbo8(*each).AtTop(0, 0), (Rgba{0, 255, 0, 255})) << mode << ": kept as it was";
        }
    }
}

TEST_F(ContentOverrideTest, ColourModes)
{
    struct Case
    {
        int32_t mode;
        bool machine;
        Rgba colour;
    };
    const Case cases[] = {
        {ContentOverride_Black, false, {0, 0, 0, 255}},
        {ContentOverride_White, false, {255, 255, 255, 255}},
        {ContentOverride_EditColor, false, {255, 0, 255, 255}},
        {ContentOverride_MachineEditColor, false, {0, 0, 0, 255}},
        {ContentOverride_MachineEditColor, true, {0, 255, 255, 255}},
    };
    for (const Case& c : cases)
    {
        GetAppHooks().localMachineColour = nullptr;
        if (c.machine)
            GetAppHooks().localMachineColour = [] { return std::optional<std::array<float, 3>>({0.0f, 1.0f, 1.0f}); };
        Mode(c.mode);
        Pixels8 px = Render();
        EXPECT_EQ(px.AtTop(5, 5), c.colour) << c.mode;
        EXPECT_EQ(px.AtTop(60, 30), c.colour) << c.mode;
    }
}

// "Machine edit color" shows the colour this machine has now: a colour given to the machine
// later (picked in the cluster's window, or read with a project's machine entries) reaches the
// picture at the next render, with nothing else edited; an unchanged colour is not drawn again.
TEST_F(ContentOverrideTest, MachineEditColorFollowsTheMachinesColour)
{
    std::array<float, 3> machine{0.0f, 1.0f, 1.0f};
    bool known = false;
    GetAppHooks().localMachineColour = [&]() -> std::optional<std::array<float, 3>> {
        if (!known) return std::nullopt;
        return machine;
    };
    Mode(ContentOverride_MachineEditColor);
    EXPECT_EQ(Render().AtTop(5, 5), (Rgba{0, 0, 0, 255}));  // no machine entry yet
    EXPECT_FALSE(override->Render({64, 32}, target));
    known = true;
    EXPECT_EQ(Render().AtTop(5, 5), (Rgba{0, 255, 255, 255}));
    EXPECT_FALSE(override->Render({64, 32}, target));
    machine = {1.0f, 1.0f, 0.0f};
    EXPECT_EQ(Render().AtTop(60, 30), (Rgba{255, 255, 0, 255}));
    EXPECT_FALSE(override->Render({64, 32}, target));
}

TEST_F(ContentOverrideTest, PixelChessboardAlternatesEveryPixel)
{
    Mode(ContentOverride_PixelChessboard);
    Pixels8 px = Render();
    const Rgba black{0, 0, 0, 255}, colour{255, 0, 255, 255};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(px.At(x, y), ((x + y) % 2 == 0) ? black : colour) << x << "," << y;
}

TEST_F(ContentOverrideTest, IdCardIsUprightWithItsFrame)
{
    target = vxtest::MakeTarget(640, 360);
    object->resolution = {640, 360};
    object->Name.SetText("Stage left");
    Mode(ContentOverride_ID);
    Pixels8 px = Render();
    const Rgba dark{128, 0, 128, 255}, full{255, 0, 255, 255};
    // The frame: 360 / 32 = 11 px in the full colour; the card inside at half brightness.
    EXPECT_EQ(px.AtTop(0, 0), full);
    EXPECT_EQ(px.AtTop(10, 180), full);
    EXPECT_EQ(px.AtTop(639, 359), full);
    EXPECT_EQ(px.AtTop(20, 20), dark);

    // The text: two bands, the name above the smaller resolution line.
    std::vector<int> rows;
    for (int y = 12; y < 348; ++y)
    {
        int ink = 0;
        for (int x = 12; x < 628; ++x)
            if (px.AtTop(x, y)[0] > 200) ++ink;
        if (ink > 0) rows.push_back(y);
    }
    ASSERT_FALSE(rows.empty());
    std::vector<std::pair<int, int>> bands{{rows[0], rows[0]}};
    for (int y : rows)
    {
        if (y > bands.back().second + 1) bands.push_back({y, y});
        bands.back().second = y;
    }
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_GT(bands[0].second - bands[0].first, bands[1].second - bands[1].first);
    // Centred: the text lies about the middle.
    EXPECT_LT(std::abs((bands[0].first + bands[1].second) / 2 - 180), 12);
}

// A card asked for at a size past what the GPU can hold (a damaged project's resolution) is
// drawn at the largest it can, once, where it would otherwise fail and be tried again every frame.
TEST_F(ContentOverrideTest, ACardPastTheTextureLimitIsDrawnAtTheLimit)
{
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    object->Name.SetText("Wide");
    Mode(ContentOverride_ID);
    const struct
    {
        glm::ivec2 asked, drawn;
    } cases[] = {
        {{largest + 1, 32}, {largest, 32}},
        {{64, largest + 100}, {64, largest}},
    };
    for (const auto& c : cases)
    {
        GlFboRef card;
        EXPECT_TRUE(override->RenderIntoTargetOfSize(c.asked, card));
        ASSERT_TRUE(card);
        EXPECT_EQ(glm::ivec2(card->GetWidth(), card->GetHeight()), c.drawn);
        // The frame's full colour at a corner: the card was drawn.
        EXPECT_EQ(vxtest::ReadFbo8(*card).AtTop(0, 0), (Rgba{255, 0, 255, 255}));
        // The next frame keeps the card: nothing made again.
        EXPECT_FALSE(override->RenderIntoTargetOfSize(c.asked, card));
        override->ReleaseSourceFrame();
    }
}

TEST_F(ContentOverrideTest, ImageModesAreDrawnOnce)
{
    for (int32_t mode : {ContentOverride_CirclesAndLines, ContentOverride_DotPattern})
    {
        Mode(mode);
        Pixels8 px = Render();
        // Circles and lines: a vertical line through the centre; the dots: the first disc at
        // (24, 24) of a 48-pixel cell (none fits a 32-pixel target), so all black.
        if (mode == ContentOverride_CirclesAndLines) EXPECT_EQ(px.AtTop(32, 3), (Rgba{255, 255, 255, 255}));
        else EXPECT_EQ(px.AtTop(24, 24), (Rgba{0, 0, 0, 255}));
        EXPECT_FALSE(override->Render({64, 32}, target));
    }
    object->OverrideBoxSize.SetSilently(8);
    Mode(ContentOverride_DotPattern);
    Pixels8 px = Render();
    EXPECT_EQ(px.AtTop(4, 4), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(px.AtTop(0, 0), (Rgba{0, 0, 0, 255}));
    object->OverrideBoxSize.SetSilently(0);  // only a damaged file gives this; one-pixel cells
    Mode(ContentOverride_DotPattern);
    Render();
}

TEST_F(ContentOverrideTest, TravelingGradientMovesItsStrip)
{
    target = vxtest::MakeTarget(1920, 8);
    object->OverrideLine0.SetSilently(4);
    object->OverrideLine1.SetSilently(0);
    object->OverrideLine2.SetSilently(glm::vec3(0.0f, 0.0f, 1.0f));
    object->OverrideLine3.SetSilently(glm::vec3(1.0f, 0.0f, 0.0f));
    Mode(ContentOverride_TravelingGradient);
    frame = 1000;
    Pixels8 px = Render();
    ASSERT_NE(override->PatternCache, nullptr);
    EXPECT_EQ(override->PatternCache->GetWidth(), 480);
    for (int x : {0, 479, 1000, 1919}) EXPECT_EQ(px.AtTop(x, 4), (Rgba{0, 0, 255, 255})) << x;  // still off the left

    // Speed 1 at frame 240: x = 240 - 480, so the strip's right half covers 0..239.
    object->OverrideLine1.SetSilently(1);
    frame = 240;
    px = Render();
    EXPECT_GT(px.AtTop(238, 4)[0], 240);
    EXPECT_LT(px.AtTop(238, 4)[2], 15);
    EXPECT_NEAR(px.AtTop(0, 4)[0], 128, 3);
    EXPECT_EQ(px.AtTop(240, 4), (Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(override->Render({1920, 8}, target));  // animated: every call draws

    // More columns rebuild the strip at once.
    object->OverrideLine0.SetSilently(8);
    Render();
    EXPECT_EQ(override->PatternCache->GetWidth(), 240);
}

TEST_F(ContentOverrideTest, TravelingLinesOfOnePixelAndBands)
{
    object->OverrideLine1.SetSilently(3);
    object->OverrideLine2.SetSilently(glm::vec3(0.0f));
    object->OverrideLine3.SetSilently(glm::vec3(0.0f, 1.0f, 0.0f));
    frame = 10;  // x = 30, y = 30 % 32 = 30
    const Rgba line{0, 255, 0, 255}, background{0, 0, 0, 255};
    for (int thickness : {1, 3})
    {
        object->OverrideLine0.SetSilently(thickness);
        Mode(ContentOverride_TravelingLines);
        Pixels8 px = Render();
        EXPECT_EQ(px.AtTop(29, 5), background);
        for (int i = 0; i < thickness; ++i) EXPECT_EQ(px.AtTop(30 + i, 5), line) << thickness;
        EXPECT_EQ(px.AtTop(30 + thickness, 5), background) << thickness;
        EXPECT_EQ(px.AtTop(5, 30), line);
        EXPECT_EQ(px.AtTop(5, 29), background);
    }
}

TEST_F(ContentOverrideTest, StrobeFlashesOncePerSecondOfFrames)
{
    VXDummyObject* global = GlobalObject();
    VXProperty<int32_t> num(global, 16, 60, nullptr), den(global, 17, 1, nullptr);
    global->AddProperty(&num);
    global->AddProperty(&den);
    object->OverrideLine0.SetSilently(1);
    object->OverrideLine1.SetSilently(0);
    object->OverrideSymbols.SetSilently(false);
    Mode(ContentOverride_Strobe);
    struct Case
    {
        int64_t frame;
        bool white;
    };
    for (Case c : {Case{0, true}, Case{1, false}, Case{59, false}, Case{60, true}, Case{120, true}})
    {
        frame = c.frame;
        Pixels8 px = Render();
        const Rgba expected = c.white ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
        EXPECT_EQ(px.AtTop(10, 10), expected) << c.frame;
    }
    ASSERT_NE(override->PatternCache, nullptr);  // the label is kept
    global->Properties.clear();
}

TEST_F(ContentOverrideTest, StrobePeriodIsTheRoundedRate)
{
    EXPECT_EQ(StrobePeriodFrames(60, 1), 60);
    EXPECT_EQ(StrobePeriodFrames(30000, 1001), 30);
    EXPECT_EQ(StrobePeriodFrames(2997, 100), 30);
    EXPECT_EQ(StrobePeriodFrames(0, 1), 1);
    EXPECT_EQ(StrobePeriodFrames(25, 0), 1);
    EXPECT_EQ(StrobePeriodFrames(1, 2), 1);
}

TEST_F(ContentOverrideTest, ReleasingDropsTheCacheOnlyInAnimatedModes)
{
    object->OverrideLine0.SetSilently(4);
    Mode(ContentOverride_TravelingGradient);
    Render();
    ASSERT_NE(override->PatternCache, nullptr);
    override->ReleaseSourceFrame();
    EXPECT_EQ(override->PatternCache, nullptr);

    Render();
    ASSERT_NE(override->PatternCache, nullptr);
    object->Override.SetSilently(ContentOverride_Black);
    override->ReleaseSourceFrame();  // a static mode: only marked for drawing again
    EXPECT_NE(override->PatternCache, nullptr);
    EXPECT_FALSE(override->Drawn);
    Render();
    EXPECT_EQ(override->PatternCache, nullptr);  // every static mode empties it
    EXPECT_TRUE(override->Drawn);
}
}  // namespace

namespace
{
// The ink of one line of text: coverage (0..1) per pixel of its bounding box.
struct InkBox
{
    int width = 0, height = 0;
    std::vector<float> cover;
    double Total() const
    {
        double t = 0;
        for (float c : cover) t += c;
        return t;
    }
};

// The bounding box of the ink (coverage above a quarter) in rows y0 to y1 of a coverage picture.
InkBox InkIn(int w, int y0, int y1, const std::function<float(int, int)>& coverage)
{
    int left = w, right = -1, top = y1, bottom = -1;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < w; ++x)
            if (coverage(x, y) > 0.25f)
            {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    InkBox box;
    if (right < left) return box;
    box.width = right - left + 1;
    box.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) box.cover.push_back(coverage(x, y));
    return box;
}

// FreeType's own rendering of the line in the same font file and size: outlines as designed
// (unhinted), pens in FreeType's 26.6 units with the face's kerning.
InkBox ReferenceLine(const std::u32string& text, int pixels)
{
    const std::optional<FontFace> face = FindFontFamily("Arial") ? FindFontFamily("Arial") : DefaultFontFace();
    EXPECT_TRUE(face);
    if (!face) return {};
    const int w = pixels * static_cast<int>(text.size() + 2), h = pixels * 3;
    std::vector<float> cover(static_cast<size_t>(w) * h, 0.0f);
    FT_Library library = nullptr;
    FT_Face ft = nullptr;
    if (FT_Init_FreeType(&library) != 0) return {};
    if (FT_New_Face(library, face->file.c_str(), face->index, &ft) == 0)
    {
        FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixels));
        FT_Pos pen = 0;
        FT_UInt previous = 0;
        for (char32_t ch : text)
        {
            const FT_UInt index = FT_Get_Char_Index(ft, ch);
            FT_Vector kerning{};
            if (previous && index && FT_HAS_KERNING(ft) && FT_Get_Kerning(ft, previous, index, FT_KERNING_DEFAULT, &kerning) == 0)
                pen += kerning.x;
            previous = index;
            if (FT_Load_Glyph(ft, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0) continue;
            const FT_GlyphSlot g = ft->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned c = 0; c < g->bitmap.width; ++c)
                {
                    const int x = static_cast<int>(pen >> 6) + g->bitmap_left + static_cast<int>(c);
                    const int y = pixels * 2 - g->bitmap_top + static_cast<int>(r);
                    if (x >= 0 && y >= 0 && x < w && y < h)
                        cover[static_cast<size_t>(y) * w + x] = g->bitmap.buffer[r * g->bitmap.pitch + c] / 255.0f;
                }
            pen += g->advance.x;
        }
        FT_Done_Face(ft);
    }
    FT_Done_FreeType(library);
    return InkIn(w, 0, h, [&](int x, int y) { return cover[static_cast<size_t>(y) * w + x]; });
}

// Mean coverage difference of two inks laid over each other at their top left corners.
double MeanDifference(const InkBox& a, const InkBox& b)
{
    const int w = std::max(a.width, b.width), h = std::max(a.height, b.height);
    auto at = [](const InkBox& k, int x, int y) {
        return x < k.width && y < k.height ? k.cover[static_cast<size_t>(y) * k.width + x] : 0.0f;
    };
    double d = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d += std::abs(at(a, x, y) - at(b, x, y));
    return d / std::max(1, w * h);
}

void ExpectLineOfText(const InkBox& ours, const std::u32string& text, const std::u32string& plain, int pixels)
{
    const InkBox reference = ReferenceLine(text, pixels), unaccented = ReferenceLine(plain, pixels);
    ASSERT_GT(ours.width, 0);
    ASSERT_GT(reference.width, 0);
    EXPECT_NEAR(ours.width, reference.width, 1);
    EXPECT_NEAR(ours.height, reference.height, 1);
    EXPECT_NEAR(ours.Total(), reference.Total(), 0.02 * reference.Total());
    // Pixel for pixel the same letters, and not the unaccented ones: the accent is there.
    EXPECT_LT(MeanDifference(ours, reference), 0.02);
    EXPECT_GT(MeanDifference(ours, unaccented), 2.0 * MeanDifference(ours, reference) + 0.005);
}
}  // namespace

TEST_F(ContentOverrideTest, IdCardAndStrobeLabelDrawAccentedNamesInTheTextLayout)
{
    const std::u32string name = U"Sortie Scène", plain = U"Sortie Scene";
    object->Name.SetText("Sortie Scène");

    // A card of 400 x 200: the first font size (40) already passes half its width.
    target = vxtest::MakeTarget(400, 200);
    object->resolution = {400, 200};
    Mode(ContentOverride_ID);
    Pixels8 card = Render();
    // Red runs from 128 (the card) to 255 (the letters); the name is the upper line of the text
    // (the frame is 200 / 32 = 6 px).
    auto cardCover = [&](int x, int y) {
        return x < 8 || x >= 392 ? 0.0f : std::clamp((card.AtTop(x, y)[0] - 128) / 127.0f, 0.0f, 1.0f);
    };
    // The name's band: from the first inked row inside the frame to the first empty row after it.
    auto inked = [&](int y) {
        for (int x = 8; x < 392; ++x)
            if (cardCover(x, y) > 0.25f) return true;
        return false;
    };
    int top = 8;
    while (top < 192 && !inked(top)) ++top;
    int bottom = top;
    while (bottom < 192 && inked(bottom)) ++bottom;
    const InkBox cardName = InkIn(400, top, bottom, cardCover);
    ExpectLineOfText(cardName, name, plain, 40);

    // The strobe label: the name at 64 over its resolution line, its coverage as alpha.
    Mode(ContentOverride_Strobe);
    Render();
    ASSERT_NE(override->PatternCache, nullptr);
    const Pixels8 label = vxtest::ReadFbo8(*override->PatternCache);
    const InkBox labelName =
        InkIn(label.width, 0, label.height / 2, [&](int x, int y) { return label.AtTop(x, y)[3] / 255.0f; });
    ExpectLineOfText(labelName, name, plain, 64);
}

// With "Symbols" on, the strobe's counter square at the lower left shows the frame counter's
// cell "00" to "15" of the number atlas, upright, and the label names an owner without a name
// "<No name>". Each square is matched against every cell of the atlas: its own must fit best.
// The strobe's counter atlas made on first use goes with the context that made it: a later
// context is not handed a texture name it never made.
TEST_F(ContentOverrideTest, TheStrobeCounterAtlasGoesWithItsContext)
{
    DefaultTextures().NumberLabelsTexture.reset();
    object->OverrideSymbols.SetSilently(true);
    Mode(ContentOverride_Strobe);
    Render();
    ASSERT_TRUE(DefaultTextures().NumberLabelsTexture);
    vxplatform::RunGlContextReleaseSteps();
    EXPECT_FALSE(DefaultTextures().NumberLabelsTexture);
}

TEST_F(ContentOverrideTest, StrobeCounterShowsTheFramesCellAndAnUnnamedOwnersLabel)
{
    constexpr int kSize = 1024, kSide = 196;  // the square is 196 px at the content's own width
    target = vxtest::MakeTarget(kSize, kSize);
    object->resolution = {kSize, kSize};
    object->Name.SetText("");
    object->OverrideLine0.SetSilently(1);
    object->OverrideLine1.SetSilently(0);  // both lines stay on row and column 0
    object->OverrideSymbols.SetSilently(true);
    Mode(ContentOverride_Strobe);

    const Surface8 atlas = NumberLabelsSurface();
    ASSERT_GT(atlas.width, 0);
    const int cell = atlas.height / 16;
    ASSERT_GT(cell, 0);
    // Ink of the atlas cell `k` at the square's pixel (x, y), rows top first.
    auto atlasInk = [&](int k, int x, int y) {
        const int sx = std::min(atlas.width - 1, x * atlas.width / kSide);
        const int sy = k * cell + std::min(cell - 1, y * cell / kSide);
        return atlas.pixels[(static_cast<size_t>(sy) * atlas.width + sx) * 4 + 3] > 128;
    };
    for (int64_t f : {1, 2, 7, 13, 31})
    {
        frame = f;
        const Pixels8 px = Render();
        // The white digits against the black frame; the lines' colours are far from white.
        auto squareInk = [&](int x, int y) { return px.AtTop(x, kSize - kSide + y)[2] > 128; };
        int best = -1, inked = 0;
        double bestAgreement = -1.0;
        for (int y = 1; y < kSide; ++y)
            for (int x = 1; x < kSide; ++x) inked += squareInk(x, y);
        ASSERT_GT(inked, 0) << f;
        for (int k = 0; k < 16; ++k)
        {
            int same = 0, total = 0;
            for (int y = 1; y < kSide; ++y)
                for (int x = 1; x < kSide; ++x)
                {
                    const bool ours = squareInk(x, y), theirs = atlasInk(k, x, y);
                    if (ours || theirs) ++total, same += ours == theirs;
                }
            const double agreement = total ? double(same) / total : 0.0;
            if (agreement > bestAgreement) bestAgreement = agreement, best = k;
        }
        EXPECT_EQ(best, int(f & 15)) << "frame " << f;
        EXPECT_GT(bestAgreement, 0.8) << "frame " << f;
        // Nothing of the counter outside its square.
        EXPECT_FALSE(px.AtTop(kSide + 20, kSize - kSide / 2)[2] > 128) << f;
    }

    // The label of an owner with an empty name.
    ASSERT_NE(override->PatternCache, nullptr);
    const Pixels8 label = vxtest::ReadFbo8(*override->PatternCache);
    const InkBox labelName =
        InkIn(label.width, 0, label.height / 2, [&](int x, int y) { return label.AtTop(x, y)[3] / 255.0f; });
    const InkBox reference = ReferenceLine(U"<No name>", 64);
    ASSERT_GT(labelName.width, 0);
    EXPECT_NEAR(labelName.width, reference.width, 1);
    EXPECT_LT(MeanDifference(labelName, reference), 0.02);
}

// A name of a letter under its marks (as many as the name holds) is a narrow column, so the card's
// fitting tries many sizes. Each try is only measured, on the face the card opened once: the card
// rasterises no more glyphs than the text it draws holds.
TEST_F(ContentOverrideTest, IdCardFittingOpensItsFaceOnceAndRasterisesOnlyTheTextItDraws)
{
    std::string name = "a";
    for (int i = 0; i < 15; ++i) name += "\xCC\x81";  // U+0301, the combining acute
    object->Name.SetText(name);
    ASSERT_EQ(object->Name.Text(), name);
    Mode(ContentOverride_ID);
    const size_t characters = 16 + std::string("7680 x 4320 px").size();
    const TextLayoutWork before = TextLayoutWorkDone();
    GlFboRef card;
    EXPECT_TRUE(override->RenderIntoTargetOfSize({7680, 4320}, card));
    const TextLayoutWork after = TextLayoutWorkDone();
    ASSERT_TRUE(card);
    EXPECT_EQ(after.facesOpened - before.facesOpened, 1u);
    EXPECT_LE(after.glyphsRasterised - before.glyphsRasterised, characters);
    // The card holds its text: ink of the full colour inside the frame.
    const Pixels8 px = vxtest::ReadFbo8(*card);
    bool inked = false;
    for (int y = 200; y < 4120 && !inked; y += 4)
        for (int x = 200; x < 7480 && !inked; x += 4) inked = px.AtTop(x, y)[0] > 200;
    EXPECT_TRUE(inked);
}
