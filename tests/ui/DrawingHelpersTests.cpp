// Arrows, thumbnails, node body steps and Euler orientation.
#include "UiTestKit.h"

#include "ui/DrawingHelpers.h"
#include "ui/VWindowBase.h"

#include <cmath>

namespace
{
using DrawingHelpersTest = UiFrameTest;

TEST_F(DrawingHelpersTest, ArrowLengthAndAlpha)
{
    bool shortOne = true, clear = true, full = false;
    Frame([&] {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        shortOne = DrawListArrow(dl, ImVec2(10, 10), ImVec2(25.9f, 10), ImVec4(1, 1, 1, 1), 1.0f);
        clear = DrawListArrow(dl, ImVec2(10, 10), ImVec2(100, 10), ImVec4(1, 1, 1, 0), 1.0f);
        full = DrawListArrow(dl, ImVec2(10, 10), ImVec2(26, 10), ImVec4(1, 1, 1, 1), 1.0f);
    });
    EXPECT_FALSE(shortOne);
    EXPECT_FALSE(clear);
    EXPECT_TRUE(full);
}

TEST_F(DrawingHelpersTest, NodeBodyStepsFollowZoom)
{
    VWindowBase window;
    CurrentWindow = &window;
    float step12 = 0, step0 = 0, advanced = 0, line = 0;
    Frame([&] {
        window.view->zoomLevel = 12.0f;
        step12 = NodeBodyRowStep(8.0f);
        window.view->zoomLevel = 0.0f;
        step0 = NodeBodyRowStep(8.0f);
        line = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
        const float before = GetNodeBodyCursor().y;
        AdvanceNodeBodyCursor(0.0f);
        advanced = GetNodeBodyCursor().y - before;
    });
    CurrentWindow = nullptr;
    EXPECT_FLOAT_EQ(step12, 8.0f);
    EXPECT_FLOAT_EQ(step0, line);
    EXPECT_FLOAT_EQ(advanced, line);
}

TEST(DrawingHelperRules, CaptionAndEuler)
{
    EXPECT_EQ(ThumbnailCaption(1920, 1080), "1920 x 1080 px\nAspect: 1.78");
    const glm::quat id = OrientationFromEulerDegrees(glm::vec3(0));
    EXPECT_FLOAT_EQ(id.w, 1.0f);
    EXPECT_FLOAT_EQ(id.y, 0.0f);
    const glm::quat q = OrientationFromEulerDegrees(glm::vec3(0, 90, 0));
    EXPECT_NEAR(q.y, 0.7071f, 1e-4f);
    EXPECT_NEAR(q.w, 0.7071f, 1e-4f);
    EXPECT_NEAR(q.x, 0.0f, 1e-6f);
}

TEST_F(DrawingHelpersTest, ThumbnailExportOpensTheFolderOnlyOnSuccess)
{
    for (bool succeed : {false, true})
    {
        int opened = 0;
        std::string folder;
        SetThumbnailServices(
            [&](const ThumbnailTexture&, const std::string& name, std::string& written) {
                written = "/tmp/out/" + name + ".png";
                return succeed;
            },
            [&](const std::string& f) {
                ++opened;
                folder = f;
            });
        ThumbnailTexture tex{reinterpret_cast<ImTextureID>(1), 64, 32};
        float width = 0.0f;
        bool flip = false;
        ImVec4 tint(1, 1, 1, 1);
        ImVec2 pos;
        auto draw = [&] { DrawTextureThumbnail(tex, "shot", &flip, &width, &pos, &tint); };
        Frame(draw);
        MouseTo(50, 50);
        Frame(draw);
        MouseDown(true, 1);
        Frame(draw);
        MouseDown(false, 1);
        Frame(draw);
        MouseTo(70, 62);  // the popup's one entry, just below where it opened
        Frame(draw);
        MouseDown(true);
        Frame(draw);
        MouseDown(false);
        Frame(draw);
        EXPECT_EQ(opened, succeed ? 1 : 0);
        if (succeed)
        {
            EXPECT_EQ(folder, "/tmp/out");
        }
        EXPECT_FALSE(ImGui::IsPopupOpen("preview_image_button", ImGuiPopupFlags_AnyPopupId));
        SetThumbnailServices(nullptr, nullptr);
    }
}
}  // namespace
