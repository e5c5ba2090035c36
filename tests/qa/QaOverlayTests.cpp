// What the main window draws over everything while QA records or replays: the frame round the
// window in palette colour 1 at the blink value's alpha, each status text in its box, and the
// replayed click's fading circle in palette colour 0.
#include "app/qa/QARecorder.h"
#include "app/qa/QATestRunner.h"
#include "app/qa/QaOverlay.h"

#include "core/util/SteadyClock.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The colours of the vertices the foreground list holds after the frame.
std::vector<ImU32> ForegroundColours()
{
    // The foreground list keeps its vertices after rendering until the next frame begins, so this
    // must be called between two frames.
    std::vector<ImU32> colours;
    const ImDrawList* list = ImGui::GetForegroundDrawList();
    for (const ImDrawVert& v : list->VtxBuffer) colours.push_back(v.col);
    return colours;
}

ImU32 WithAlpha(ImU32 colour, int alpha)
{
    // Only the alpha byte is replaced. Alpha has to lie in 0 to 255, as higher bits would be
    // shifted out of the 32-bit colour.
    return (colour & ~IM_COL32_A_MASK) | (static_cast<ImU32>(alpha) << IM_COL32_A_SHIFT);
}

bool Holds(const std::vector<ImU32>& colours, ImU32 colour)
{
    return std::find(colours.begin(), colours.end(), colour) != colours.end();
}

// The lowest and highest x and y of the vertices drawn in one colour.
struct Extent
{
    // The bounds start inverted, so a colour that was never drawn leaves x0 above x1 and fails the
    // position checks instead of looking like a box at the origin.
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
};
Extent ExtentOf(ImU32 colour)
{
    Extent e;
    for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer)
    {
        // The match includes alpha, so the transparent edge vertices that Dear ImGui adds for
        // smoothing do not widen the extent.
        if (v.col != colour) continue;
        e.x0 = std::min(e.x0, v.pos.x);
        e.y0 = std::min(e.y0, v.pos.y);
        e.x1 = std::max(e.x1, v.pos.x);
        e.y1 = std::max(e.y1, v.pos.y);
    }
    return e;
}

class QaOverlayTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        SetQARecorder(&recorder);
        SetQATestRunner(&runner);
    }
    void TearDown() override
    {
        // The global pointers refer to members of this fixture and are reset before those are
        // destroyed.
        SetQARecorder(nullptr);
        SetQATestRunner(nullptr);
        UiFrameTest::TearDown();
    }
    QARecorder recorder;
    QATestRunner runner;
};
}  // namespace

TEST_F(QaOverlayTest, TheFrameBlinksInPaletteOneWhileRecordingOrReplaying)
{
    // A blink value of 0.5 gives 0.5 * 255 = 127.5, rounded to 128.
    const ImU32 frame = WithAlpha(UiPalette.packed[1], 128);  // blink value 0.5
    struct Case
    {
        bool recording, playing, framed;
    } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}, {true, true, true}};
    for (const Case& c : cases)
    {
        recorder.recording = c.recording;
        runner.playing = c.playing;
        RawFrame([] { DrawQaMainWindowOverlay(0.5f); });
        const std::vector<ImU32> colours = ForegroundColours();
        EXPECT_EQ(Holds(colours, frame), c.framed) << c.recording << c.playing;
        // Without a frame there are no vertices to measure, so the extent checks are skipped.
        if (!c.framed) continue;
        const Extent e = ExtentOf(frame);
        EXPECT_NEAR(e.x0, 0.0f, 1.0f);
        EXPECT_NEAR(e.y0, 0.0f, 1.0f);
        EXPECT_NEAR(e.x1, 1280.0f, 1.0f);
        EXPECT_NEAR(e.y1, 720.0f, 1.0f);
    }
}

TEST_F(QaOverlayTest, EachStatusTextSitsInItsBoxAtOneHundred)
{
    // The box shares the frame's palette colour. At blink value 1 the frame has alpha 255 and the
    // box 0x40, so alpha alone tells them apart.
    const ImU32 box = WithAlpha(UiPalette.packed[1], 0x40);
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImU32 text = WithAlpha(ImGui::GetColorU32(ImGuiCol_Text) , 0x80);
    recorder.recording = true;
    recorder.overlayText = "Recording step 3";
    ImVec2 size;
    RawFrame([&size] {
        DrawQaMainWindowOverlay(1.0f);
        // The text is measured inside the frame and in the main font, because a size taken in
        // another font would not match the box.
        ImGui::PushFont(UiFont(UiFont_Main));
        size = ImGui::CalcTextSize("Recording step 3");
        ImGui::PopFont();
    });
    ASSERT_TRUE(Holds(ForegroundColours(), box));
    const Extent e = ExtentOf(box);
    EXPECT_NEAR(e.x0, 100.0f, 0.5f);
    EXPECT_NEAR(e.y0, 100.0f, 0.5f);
    // The box is the text size plus the padding on both sides, starting at 100.
    EXPECT_NEAR(e.x1, 100.0f + size.x + 2.0f * style.FramePadding.x, 0.5f);
    EXPECT_NEAR(e.y1, 100.0f + size.y + 2.0f * style.FramePadding.y, 0.5f);
    EXPECT_TRUE(Holds(ForegroundColours(), text));
    const Extent t = ExtentOf(text);
    // Glyphs may start a little inside their cell, so the text only gets a lower bound.
    EXPECT_GE(t.x0, 100.0f + style.FramePadding.x - 1.0f);
    EXPECT_GE(t.y0, 100.0f + style.FramePadding.y - 1.0f);

    // A replay running beside the recording shows its own text too.
    runner.playing = true;
    runner.overlayText = "Replaying test 1";
    RawFrame([] { DrawQaMainWindowOverlay(1.0f); });
    size_t boxes = 0;
    const ImDrawList* list = ImGui::GetForegroundDrawList();
    // The recording flag is still set from above, so both texts are drawn in this frame.
    for (const ImDrawVert& v : list->VtxBuffer) boxes += v.col == box ? 1 : 0;
    EXPECT_EQ(boxes, 8u) << "two filled boxes of four corners each";
}

TEST_F(QaOverlayTest, TheReplayedClickShrinksAndFadesInPaletteZero)
{
    runner.clickMarkerActive = true;
    runner.clickX = 200;
    runner.clickY = 150;
    struct Case
    {
        int64_t msAgo;
        bool shown;
    } cases[] = {{250, true}, {900, true}, {1100, false}};
    for (const Case& c : cases)
    {
        // The expired case switches the marker off, so it is armed again for each case.
        runner.clickMarkerActive = true;
        // The click is backdated in nanoseconds instead of waited for: 250 ms becomes 250,000,000
        // ns before now.
        runner.clickTime = SteadyClock::Real().NowNs() - c.msAgo * 1000000;
        RawFrame([] { DrawQaMainWindowOverlay(1.0f); });
        bool found = false;
        float radius = 0.0f;
        for (const ImDrawVert& v : ImGui::GetForegroundDrawList()->VtxBuffer)
        {
            // The colour is compared without alpha here, because alpha changes with the click's
            // age and is checked separately.
            if ((v.col & ~IM_COL32_A_MASK) != (UiPalette.packed[0] & ~IM_COL32_A_MASK)) continue;
            const int alpha = static_cast<int>(v.col >> IM_COL32_A_SHIFT);
            const float f = 1.0f - static_cast<float>(c.msAgo) / 1000.0f;
            // At 250 ms f is 0.75 and the expected alpha 191; at 900 ms it is 0.1 and 26. The
            // tolerance of 6 covers about 23 ms passing between stamp and drawing. At 1100 ms the
            // expected value is negative, so no visible vertex can match.
            if (alpha == 0 || std::abs(alpha - static_cast<int>(f * 255.0f + 0.5f)) > 6) continue;
            found = true;
            radius = std::max(radius, std::hypot(v.pos.x - 200.0f, v.pos.y - 150.0f));
        }
        EXPECT_EQ(found, c.shown) << c.msAgo;
        // Drawing also clears the marker once its second is over, so the overlay changes the
        // runner's state.
        EXPECT_EQ(runner.clickMarkerActive, c.shown) << c.msAgo;
        if (c.shown)
        {
            const float f = 1.0f - static_cast<float>(c.msAgo) / 1000.0f;
            // The outer edge shrinks with age: 0.75 * 4 + 6 = 9 pixels at 250 ms and 6.4 at 900
            // ms.
            EXPECT_NEAR(radius, f * 4.0f + 6.0f, 1.6f) << c.msAgo << " (outer edge of a 2-pixel line)";
        }
    }
}
