// The default textures made in a real headless context, read back pixel by pixel.
#include "render/RenderTestKit.h"
#include "core/util/IconAtlasCells.h"
#include "render/shaders/DefaultTextures.h"
#include "render/shaders/IconSheet.h"
#include "support/IconFontNames.h"

#include <algorithm>

namespace
{
class DefaultTexturesTest : public vxtest::GlTest
{
protected:
    // The textures go before the base fixture's own teardown, because GL names can only be deleted
    // while their context is current.
    void TearDown() override
    {
        ReleaseDefaultTextures();
        vxtest::GlTest::TearDown();
    }
};

// Every call reads back the whole texture, so take the result once and index into it when many
// pixels are needed.
vxtest::Pixels8 Read(const GlTextureRef& t) { return vxtest::ReadTexture8(t->GetId(), t->GetWidth(), t->GetHeight()); }
}  // namespace

TEST_F(DefaultTexturesTest, EveryTextureExistsWithItsSize)
{
    // Fills the set that DefaultTextures() hands out; the references in the rows below point into
    // that set and hold nothing alive themselves.
    CreateDefaultTextures();
    const DefaultTextureSet& t = DefaultTextures();
    struct Row
    {
        const char* name;
        const GlTextureRef& texture;
        int width, height;
    };
    const Row rows[] = {
        {"BlackTexture", t.BlackTexture, 1, 1},          {"GreyTexture", t.GreyTexture, 1, 1},
        {"WhiteTexture", t.WhiteTexture, 1, 1},          {"TransparentTexture", t.TransparentTexture, 1, 1},
        {"StripeTexture", t.StripeTexture, 1920, 24},    {"TransparencyGridTexture", t.TransparencyGridTexture, 1080, 1080},
        {"SmallMarkTexture", t.SmallMarkTexture, 300, 96}, {"WideMarkTexture", t.WideMarkTexture, 960, 96},
        {"IconAtlasTexture", t.IconAtlasTexture, 800, 256}, {"GrayRampTexture", t.GrayRampTexture, 256, 64},
    };
    for (const Row& r : rows)
    {
        // Fatal, because the next lines go through the pointer.
        ASSERT_NE(r.texture, nullptr) << r.name;
        EXPECT_EQ(r.texture->GetWidth(), r.width) << r.name;
        EXPECT_EQ(r.texture->GetHeight(), r.height) << r.name;
    }
    ASSERT_NE(t.NumberLabelsTexture, nullptr);
    // Sixteen labels are stacked in this texture, so its height must divide evenly for each to
    // have whole pixel rows. The width is left open.
    EXPECT_EQ(t.NumberLabelsTexture->GetHeight() % 16, 0);
    // This format has no alpha channel, which is why the ramp reads back with alpha 255 in the
    // pixel table.
    EXPECT_EQ(t.GrayRampTexture->GetFormat().internalFormat, static_cast<unsigned>(GL_RGB8));
}

// Pixels as (x, y) from the upper-left corner of the picture.
TEST_F(DefaultTexturesTest, PixelTable)
{
    CreateDefaultTextures();
    const DefaultTextureSet& t = DefaultTextures();
    struct Row
    {
        const char* name;
        const GlTextureRef& texture;
        int x, y;
        std::array<int, 4> rgba;
    };
    // The grid rows fit 8-pixel squares: 1079 / 8 is 134 both across and down, an even sum, so the
    // last corner is dark like the first. The ramp ends at 252 rather than 255, the same value '~'
    // decodes to in the block test.
    const Row rows[] = {
        {"black", t.BlackTexture, 0, 0, {0, 0, 0, 255}},
        {"grey", t.GreyTexture, 0, 0, {128, 128, 128, 255}},
        {"white", t.WhiteTexture, 0, 0, {255, 255, 255, 255}},
        {"transparent", t.TransparentTexture, 0, 0, {0, 0, 0, 0}},
        {"stripe (0,0)", t.StripeTexture, 0, 0, {255, 255, 255, 255}},
        {"stripe (11,0)", t.StripeTexture, 11, 0, {255, 255, 255, 255}},
        {"stripe (12,0)", t.StripeTexture, 12, 0, {0, 0, 0, 255}},
        {"stripe (0,12)", t.StripeTexture, 0, 12, {0, 0, 0, 255}},
        {"stripe (12,12)", t.StripeTexture, 12, 12, {255, 255, 255, 255}},
        {"stripe (1919,23)", t.StripeTexture, 1919, 23, {0, 0, 0, 255}},
        {"grid (0,0)", t.TransparencyGridTexture, 0, 0, {102, 102, 102, 255}},
        {"grid (8,0)", t.TransparencyGridTexture, 8, 0, {153, 153, 153, 255}},
        {"grid (0,8)", t.TransparencyGridTexture, 0, 8, {153, 153, 153, 255}},
        {"grid (1079,1079)", t.TransparencyGridTexture, 1079, 1079, {102, 102, 102, 255}},
        {"ramp left", t.GrayRampTexture, 0, 0, {0, 0, 0, 255}},
        {"ramp right", t.GrayRampTexture, 255, 63, {252, 252, 252, 255}},
    };
    for (const Row& r : rows)
    {
        const vxtest::Pixels8 px = Read(r.texture);
        const std::array<int, 4> got = px.AtTop(r.x, r.y);
        // One step of slack allows for rounding on the way to 8 bits and back.
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], r.rgba[c], 1) << r.name << " channel " << c;
    }
}

TEST_F(DefaultTexturesTest, GreySamplesAs128Over255AndTransparentAsZero)
{
    CreateDefaultTextures();
    // An 8-bit target would round the sample again; float lets 128 / 255 be checked to 1e-5.
    GlFboRef target = vxtest::MakeTarget(4, 4, GL_RGBA32F);
    GlProgramRef p = UseBuiltinShader(Shader_TextureMultiply);
    ASSERT_TRUE(target && p);
    for (const auto& [texture, want] : {std::pair{DefaultTextures().GreyTexture, glm::vec4(128.0f / 255.0f, 128.0f / 255.0f, 128.0f / 255.0f, 1)},
                                        std::pair{DefaultTextures().TransparentTexture, glm::vec4(0)}})
    {
        // The clear colour matches neither expected value, so a draw that writes nothing, or
        // blends with what is there, fails the check.
        vxtest::BeginTarget(*target, glm::vec4(0.7f));
        texture->Bind(0);
        p->Uniform("tex0", 0);
        // Multipliers of 1 pass the sampled colour through unchanged.
        p->Uniform("uMultipliers", glm::vec4(1));
        vxtest::DrawFull(*target, *p);
        for (const glm::vec4& v : vxtest::ReadFboFloat(*target))
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(v[c], want[c], 1e-5f);
    }
}

TEST_F(DefaultTexturesTest, BlocksDecodeByTheCharacterRules)
{
    // Five characters for six pixels: the last pixel has no character and must come out
    // transparent, as must the 'x'. '.' is full alpha and '9' is 35.
    const Surface8 mark = MarkSurfaceFromBlock(" .09x", 6, 1);
    const int alphas[] = {0, 255, 0, 35, 0, 0};
    for (int i = 0; i < 6; ++i)
    {
        // Four bytes a pixel here, alpha last; the grey surface below has three and no alpha.
        EXPECT_EQ(mark.pixels[static_cast<std::size_t>(i) * 4 + 3], alphas[i]) << i;
        EXPECT_EQ(mark.pixels[static_cast<std::size_t>(i) * 4], 255) << i;  // colour is always white
    }
    // Space is 0 and '~' is 252; 'O', code 79, lies halfway between their codes 32 and 126 and
    // gives 126. The character after '~' falls back to 0.
    const Surface8 grey = GreySurfaceFromBlock(std::string(" O~") + '\x7f', 4, 1);
    const int greys[] = {0, 126, 252, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(grey.pixels[static_cast<std::size_t>(i) * 3], greys[i]) << i;
}

TEST_F(DefaultTexturesTest, IconSheetHoldsOneIconFontGlyphPerIndexAndLabelsHaveSixteenLines)
{
    CreateDefaultTextures();
    // Read once and shared by the cell lambda and the edge check below.
    const vxtest::Pixels8 atlas = Read(DefaultTextures().IconAtlasTexture);
    // The picture of a cell, top row first, and how much of it is ink.
    auto cell = [&](int index) {
        int column = 0, row = 0;
        // Must be the non-fatal kind: a fatal check returns nothing, and this lambda returns a
        // vector.
        EXPECT_TRUE(IconAtlasCell(index, column, row)) << index;
        std::vector<int> alpha;
        // Row by row, so pixel (x, y) of a cell sits at y * kIconSheetCell + x, and two cells can
        // be compared as whole vectors.
        for (int y = 0; y < kIconSheetCell; ++y)
            for (int x = 0; x < kIconSheetCell; ++x)
                alpha.push_back(atlas.AtTop(column * kIconSheetCell + x, row * kIconSheetCell + y)[3]);
        return alpha;
    };
    // Counts pixels more than half opaque, so faint smoothed edges do not add to the ink.
    auto ink = [](const std::vector<int>& a) { return std::count_if(a.begin(), a.end(), [](int v) { return v > 128; }); };
    int count = 0;
    const IconGlyph* table = IconGlyphTable(count);
    // Fatal, since the loop below trusts count as the table's length and the number of cells.
    ASSERT_EQ(count, kIconAtlasSmallCount);
    for (int i = 0; i < count; ++i)
    {
        // The table must be in index order without gaps, because other code here looks up an icon
        // as table[index].
        EXPECT_EQ(table[i].index, i);
        EXPECT_GT(ink(cell(i)), 20) << "icon " << i << " (" << table[i].what << ") is empty";
    }
    // The same glyph in two cells is the same picture, another glyph is not: the closed padlock
    // (icon 3, in column 2) is not the open one (icon 2, in column 3), the cube of a 3D model is
    // the cubic thrower's.
    EXPECT_NE(cell(2), cell(3));
    // Different icons may share a glyph, but each still has a cell of its own, and both cells must
    // be drawn alike.
    EXPECT_EQ(cell(11), cell(56));
    EXPECT_EQ(cell(26), cell(100));
    // The expanded row's triangle is the play triangle turned to point down.
    EXPECT_NE(cell(0), cell(1));
    // Turning moves ink without adding any, so the amounts agree; the tenth allows for small
    // differences in how the turned shape falls on pixels.
    EXPECT_NEAR(ink(cell(0)), ink(cell(1)), 0.1 * ink(cell(0)));
    // Not pinned is the pin turned a quarter turn clockwise: its column x is the pinned row
    // 31 - x, give or take the centring of an odd-sized bitmap.
    const std::vector<int> pinned = cell(98), loose = cell(97);
    // Without this, a pin drawn unturned in both cells would still pass the ink comparison.
    EXPECT_NE(pinned, loose);
    EXPECT_NEAR(ink(pinned), ink(loose), 0.1 * ink(pinned));
    // Nothing spills over a cell's edge into its neighbour.
    for (int y = 0; y < kIconSheetHeight; ++y)
        for (int column = 0; column < kIconAtlasColumns; ++column)
            EXPECT_EQ(atlas.AtTop(column * kIconSheetCell, y)[3], 0) << column << ", " << y;
    const GlTextureRef& labels = DefaultTextures().NumberLabelsTexture;
    const vxtest::Pixels8 px = Read(labels);
    // Whole pixels, given the multiple of 16 checked in the size test. Line n covers the rows from
    // n * line up to, but not including, (n + 1) * line.
    const int line = labels->GetHeight() / 16;
    for (int n = 0; n < 16; ++n)
    {
        // Hides the ink lambda above within this loop.
        int ink = 0;
        for (int y = n * line; y < (n + 1) * line; ++y)
            for (int x = 0; x < labels->GetWidth(); ++x)
                if (px.AtTop(x, y)[3] > 128) ++ink;
        EXPECT_GT(ink, 20) << "line " << n;
    }
}

// Which picture of the icon font each icon shows, named as the font's own list names them, for
// the places that show it. Fit is a matter of looking at them; this pins what was chosen.
TEST(IconGlyphTable, EachIconShowsTheGlyphChosenForItsUses)
{
    struct Row
    {
        // Position in the icon table, which must stay below kIconAtlasSmallCount.
        int index;
        // A name from the font's list, turned into a code point when the row is checked.
        const char* glyph;
        int quarterTurns;
        // Only printed when a row fails, to tell which places would show the wrong picture.
        const char* uses;
    };
    // Not every index is listed, so icons in the gaps are not pinned by this test. Some glyphs
    // serve several icons, such as "cube" for 11 and 56 or "globe" for 55 and 77. Rows 0 and 1
    // share "play" and differ only in the turn, so the turn is part of what is pinned.
    const Row rows[] = {
        {0, "play", 0, "play; a collapsed row; cue trigger"},
        {1, "play", 1, "an expanded row"},
        {2, "unlock", 0, "unlocked lane"},
        {3, "lock", 0, "locked lane, locked object in the viewport, locked UI"},
        {11, "cube", 0, "3D model"},
        {12, "folder", 0, "asset and object collections"},
        {15, "trash", 0, "delete"},
        {16, "cog", 0, "settings, viewport preferences, new-item menus"},
        {17, "video-camera", 0, "projector"},
        {18, "object-group", 0, "group"},
        {19, "camera", 0, "camera"},
        {20, "desktop", 0, "video screen"},
        {21, "map-marker", 0, "marker"},
        {24, "square-o", 0, "canvas"},
        {28, "diamond", 0, "primitive"},
        {29, "link", 0, "fixture connection"},
        {30, "lightbulb-o", 0, "DMX fixture"},
        {31, "th", 0, "fixture placement"},
        {32, "plus", 0, "create a timecode reference"},
        {33, "bullhorn", 0, "thrower, perspective thrower"},
        {34, "line-chart", 0, "a variable's curve input"},
        {35, "crosshairs", 0, "null object"},
        {38, "male", 0, "prop, people"},
        {44, "camera-retro", 0, "Okul camera"},
        {45, "exclamation-triangle", 0, "not on this machine"},
        {46, "tag", 0, "variable"},
        {48, "umbrella", 0, "dome"},
        {49, "lightbulb-o", 0, "DMX input"},
        {50, "sliders", 0, "OSC input"},
        {53, "pencil", 0, "edit the options file"},
        {54, "arrows-h", 0, "distance measure"},
        {55, "globe", 0, "spherical thrower"},
        {56, "cube", 0, "cubic thrower"},
        {57, "arrows", 0, "translate"},
        {62, "sitemap", 0, "cluster of machines"},
        {63, "database", 0, "cylindrical video screen"},
        {64, "television", 0, "curved video screen"},
        {65, "users", 0, "Vortrack system"},
        {66, "expand", 0, "scale"},
        {67, "external-link", 0, "file manager, web links, other windows"},
        {71, "binoculars", 0, "Vortrack sensor"},
        {75, "qrcode", 0, "Okul system"},
        {76, "magnet", 0, "snap to vertex"},
        {77, "globe", 0, "expose to the WebUI"},
        {79, "flag", 0, "global cue"},
        {81, "align-justify", 0, "ortho thrower"},
        {82, "database", 0, "cylindrical thrower"},
        {83, "music", 0, "MIDI input"},
        {87, "repeat", 0, "rotate"},
        {101, "dot-circle-o", 0, "ZovAdaru system"},
    };
    int count = 0;
    const IconGlyph* table = IconGlyphTable(count);
    // Guards the lookups by r.index below, which reach up to 101.
    ASSERT_EQ(count, kIconAtlasSmallCount);
    for (const Row& r : rows)
    {
        // A name missing from the list gives 0, so a misspelt row stops the test here instead of
        // being reported as a wrong icon.
        const std::uint32_t wanted = vxtest::IconFontCodePoint(r.glyph);
        ASSERT_NE(wanted, 0u) << r.glyph << " is not in the icon font's list";
        // Code points are compared, and the message turns the one found back into a name so that a
        // failure can be read without the font's table.
        EXPECT_EQ(table[r.index].glyph, wanted)
            << "icon " << r.index << " (" << r.uses << ") shows " << vxtest::IconFontGlyphName(table[r.index].glyph)
            << ", not " << r.glyph;
        EXPECT_EQ(table[r.index].quarterTurns, r.quarterTurns) << "icon " << r.index;
    }
}

// Making the grid draws with its own blending; the caller's blend function and switch are left
// as they were.
TEST_F(DefaultTexturesTest, TransparencyGridLeavesTheBlendStateAsItFoundIt)
{
    glEnable(GL_BLEND);
    // Four different factors, so that restoring them swapped, or setting colour and alpha alike
    // with glBlendFunc, would be noticed.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    CreateBasicTextures();
    // Shows that the grid was really made; otherwise unchanged blend state would prove nothing.
    ASSERT_NE(DefaultTextures().TransparencyGridTexture, nullptr);
    GLint srcRgb = 0, dstRgb = 0, srcAlpha = 0, dstAlpha = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
    EXPECT_EQ(srcRgb, GL_SRC_ALPHA);
    EXPECT_EQ(dstRgb, GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(srcAlpha, GL_ONE);
    EXPECT_EQ(dstAlpha, GL_ZERO);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    // Back to GL's initial blend state, so this test's settings do not carry over into later
    // drawing in the context.
    glDisable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
}
