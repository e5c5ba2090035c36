// The content override's pictures on a real stage object, read back from a real headless GL
// context.
#include "devices/video/ContentOverride.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/StageLabelTables.h"
#include "core/util/AppHooks.h"
#include "outputs/ContentTestKit.h"
#include "outputs/OutputsRegistration.h"
#include "render/RenderTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{
using vxtest::Pixels8;
using vxtest::TestContentObject;
using Rgba = std::array<int, 4>;

// Each test starts with a fresh object, override and 64 by 32 target, and drives them in one
// pattern: write settings into the object, call Mode, then Render and compare pixels. Animated
// modes also depend on frame, which stands in for the application's frame counter.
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
        // The hook captures this fixture and reads frame when called, so a test advances time by
        // assigning the member. TearDown has to clear it, or the global hook would point to a
        // destroyed fixture.
        GetAppHooks().applicationFrameNumber = [this] { return frame; };
        object = CreateObjectWithNewId<TestContentObject>(glm::ivec2(64, 32));
        // Magenta, with green at zero, differs from black, white and the green used as a marker,
        // so a pixel shows which colour was drawn.
        object->Color.SetSilently(glm::vec3(1.0f, 0.0f, 1.0f));
        override = std::make_shared<ContentOverride>(object, nullptr, nullptr);
        target = vxtest::MakeTarget(64, 32);
    }
    void TearDown() override
    {
        GetAppHooks().applicationFrameNumber = nullptr;
        GetAppHooks().localMachineColour = nullptr;
        // The override was built on the raw object pointer, so it goes before ReleaseAllObjects
        // destroys that object, and while the GL fixture is still up.
        override.reset();
        UnregisterOutputClasses();
        ReleaseAllObjects();
        vxtest::GlTest::TearDown();
    }
    // Switches the mode and marks the picture for drawing again. Without the release, a static
    // mode that had already drawn would return false from its next Render and fail the check in
    // the helper below.
    void Mode(int32_t mode)
    {
        object->Override.SetSilently(mode);
        override->ReleaseSourceFrame();
    }
    // For calls that must draw: a false return fails the test. Tests that expect nothing to be
    // drawn call override->Render directly.
    Pixels8 Render()
    {
        EXPECT_TRUE(override->Render(object->GetResolution(), target));
        return vxtest::ReadFbo8(*target);
    }

    int64_t frame = 0;
    // Not owned here: the object is destroyed by ReleaseAllObjects in TearDown.
    TestContentObject* object = nullptr;
    // A legal member name, because override is a keyword only in places such as the end of the
    // SetUp declaration.
    std::shared_ptr<ContentOverride> override;
    GlFboRef target;
};

// Two ways to get false: an owner whose mode was never set, and no owner at all. Without an owner
// the settings still read as defaults, with mid grey as the colour.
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
    // The split is at half the width, 64 / 2 = 32, so column 31 is the last black one and column
    // 32 the first white one.
    EXPECT_EQ(px.AtTop(32, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(px.AtTop(63, 31), (Rgba{255, 255, 255, 255}));

    // Again in the same frame: nothing drawn, the target keeps its picture.
    vxtest::BeginTarget(*target, glm::vec4(0, 1, 0, 1));
    // The target was just filled with green, so a redraw would show as black at (0, 0) even if the
    // return value were wrong.
    EXPECT_FALSE(override->Render({64, 32}, target));
    EXPECT_EQ(vxtest::ReadFbo8(*target).AtTop(0, 0), (Rgba{0, 255, 0, 255}));
    override->ReleaseSourceFrame();
    EXPECT_EQ(Render().AtTop(0, 0), (Rgba{0, 0, 0, 255}));
}

// The object's own colour is used for EditColor, and the hook's colour for MachineEditColor, which
// falls back to black when no hook is set.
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
        // Cleared for each case so that a colour hook set by one case cannot leak into the next.
        GetAppHooks().localMachineColour = nullptr;
        if (c.machine)
            GetAppHooks().localMachineColour = [] { return std::optional<std::array<float, 3>>({0.0f, 1.0f, 1.0f}); };
        Mode(c.mode);
        Pixels8 px = Render();
        EXPECT_EQ(px.AtTop(5, 5), c.colour) << c.mode;
        EXPECT_EQ(px.AtTop(60, 30), c.colour) << c.mode;
    }
}

TEST_F(ContentOverrideTest, PixelChessboardAlternatesEveryPixel)
{
    Mode(ContentOverride_PixelChessboard);
    Pixels8 px = Render();
    const Rgba black{0, 0, 0, 255}, colour{255, 0, 255, 255};
    // An even x + y is black: (0, 0) is black and (1, 0) magenta. With 32 rows, counting from the
    // opposite edge turns y into 31 - y and swaps the colours, so At and AtTop are not
    // interchangeable here.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(px.At(x, y), ((x + y) % 2 == 0) ? black : colour) << x << "," << y;
}

TEST_F(ContentOverrideTest, IdCardIsUprightWithItsFrame)
{
    target = vxtest::MakeTarget(640, 360);
    // The Render helper passes the object's resolution, so it is changed together with the target.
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
    // The scan stays inside the 11-pixel frame, whose full colour would otherwise count as ink.
    // The card's red is 128, so the threshold of 200 picks out only the text.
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
        // A gap of at least one empty row starts a new band: rows 100, 101, 150 give 100 to 101
        // and 150 to 150. The first row seeds the list, which is why rows must not be empty.
        if (y > bands.back().second + 1) bands.push_back({y, y});
        bands.back().second = y;
    }
    ASSERT_EQ(bands.size(), 2u);
    // The name is the taller line, so a picture drawn upside down would put the shorter band first
    // and fail.
    EXPECT_GT(bands[0].second - bands[0].first, bands[1].second - bands[1].first);
    // Centred: the text lies about the middle.
    EXPECT_LT(std::abs((bands[0].first + bands[1].second) / 2 - 180), 12);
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
    // With 8-pixel cells the first disc is centred at 8 / 2 = 4, which fits the small target.
    object->OverrideBoxSize.SetSilently(8);
    Mode(ContentOverride_DotPattern);
    Pixels8 px = Render();
    EXPECT_EQ(px.AtTop(4, 4), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(px.AtTop(0, 0), (Rgba{0, 0, 0, 255}));
    object->OverrideBoxSize.SetSilently(0);  // only a damaged file gives this; one-pixel cells
    Mode(ContentOverride_DotPattern);
    // No pixel is compared; the check is that a zero cell size still draws and returns true.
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
    // The strip is one column wide: 1920 / 4 = 480. At speed 0 it stays at x = -480 whatever the
    // frame, covering -480 to -1.
    EXPECT_EQ(override->PatternCache->GetWidth(), 480);
    for (int x : {0, 479, 1000, 1919}) EXPECT_EQ(px.AtTop(x, 4), (Rgba{0, 0, 255, 255})) << x;  // still off the left

    // Speed 1 at frame 240: x = 240 - 480, so the strip's right half covers 0..239.
    object->OverrideLine1.SetSilently(1);
    frame = 240;
    px = Render();
    // Column 238 is 478 pixels into the 480-pixel strip, almost pure red; column 0 is 240 pixels
    // in, halfway between blue and red, hence about 128. Column 240 is the first one past the
    // strip.
    EXPECT_GT(px.AtTop(238, 4)[0], 240);
    EXPECT_LT(px.AtTop(238, 4)[2], 15);
    EXPECT_NEAR(px.AtTop(0, 4)[0], 128, 3);
    EXPECT_EQ(px.AtTop(240, 4), (Rgba{0, 0, 255, 255}));
    EXPECT_TRUE(override->Render({1920, 8}, target));  // animated: every call draws

    // More columns rebuild the strip at once.
    object->OverrideLine0.SetSilently(8);
    // Mode is not called in between, so the rebuild comes from the changed setting alone: 1920 / 8
    // = 240.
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
        // Row 5 and column 5 are clear of the other line, so each probe sees one line only. At
        // thickness 3 the vertical line covers columns 30 to 32 and column 33 is background again.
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
    // At 60 / 1 the period is 60 frames, and only its first frame is white. Nothing is released
    // between the frames, since this mode redraws on every call.
    for (Case c : {Case{0, true}, Case{1, false}, Case{59, false}, Case{60, true}, Case{120, true}})
    {
        frame = c.frame;
        Pixels8 px = Render();
        const Rgba expected = c.white ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 0, 255};
        EXPECT_EQ(px.AtTop(10, 10), expected) << c.frame;
    }
    ASSERT_NE(override->PatternCache, nullptr);  // the label is kept
    // The two properties are locals, but the global object lives on until TearDown, so its list is
    // emptied before their addresses become invalid.
    global->Properties.clear();
}

// 30000 / 1001 and 2997 / 100 are both about 29.97 and round to 30. A zero numerator, a zero
// denominator or a rate below one still gives 1, so the period can serve as a divisor.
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
    // The strip from the gradient is still cached at this point, which shows that the release goes
    // by the current mode and not by the one that filled the cache.
    object->Override.SetSilently(ContentOverride_Black);
    override->ReleaseSourceFrame();  // a static mode: only marked for drawing again
    EXPECT_NE(override->PatternCache, nullptr);
    EXPECT_FALSE(override->Drawn);
    Render();
    EXPECT_EQ(override->PatternCache, nullptr);  // every static mode empties it
    EXPECT_TRUE(override->Drawn);
}
}  // namespace
