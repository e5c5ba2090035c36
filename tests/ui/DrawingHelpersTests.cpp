// Arrows, thumbnails, node body steps and Euler orientation.
#include "UiTestKit.h"

#include "ui/DrawingHelpers.h"
#include "ui/PopupInputKit.h"
#include "ui/VWindowBase.h"

#include <algorithm>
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
        EXPECT_FALSE(vxtest::PopupInput::PopupOpen("preview_image_button"));
        SetThumbnailServices(nullptr, nullptr);
    }
}
}  // namespace

namespace
{
// Where the last frame drew a texture: the bounds of its vertices and the uv at the top-left
// corner and at the bottom-right one.
struct DrawnImage
{
    bool found = false;
    ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
    ImVec2 uvAtMin, uvAtMax;
};

DrawnImage FindImage(ImTextureID id)
{
    DrawnImage image;
    const ImDrawData* data = ImGui::GetDrawData();
    for (int l = 0; data && l < data->CmdListsCount; ++l)
    {
        const ImDrawList* list = data->CmdLists[l];
        for (const ImDrawCmd& cmd : list->CmdBuffer)
        {
            if (cmd.TextureId != id) continue;
            for (unsigned k = cmd.IdxOffset; k < cmd.IdxOffset + cmd.ElemCount; ++k)
            {
                const ImDrawVert& v = list->VtxBuffer[cmd.VtxOffset + list->IdxBuffer[k]];
                image.found = true;
                if (v.pos.x <= image.min.x && v.pos.y <= image.min.y) image.uvAtMin = v.uv;
                if (v.pos.x >= image.max.x && v.pos.y >= image.max.y) image.uvAtMax = v.uv;
                image.min = ImMin(image.min, v.pos);
                image.max = ImMax(image.max, v.pos);
            }
        }
    }
    return image;
}
}  // namespace

// A 64 x 32 thumbnail: with no width it fills the available width less two item spacings from
// the window cursor, with a width it starts at its position half a line down; it is drawn
// bottom-up unless flipped; the transparency grid lies under it, 1:1 up to its own size; a
// texture tooltip is no wider than the texture.
TEST_F(DrawingHelpersTest, ThumbnailPlaceFlipGridAndTooltipWidth)
{
    const ImTextureID texId = reinterpret_cast<ImTextureID>(7), gridId = reinterpret_cast<ImTextureID>(9);
    const ThumbnailTexture tex{texId, 64, 32};
    struct Case
    {
        const char* name;
        float width;
        bool flip, grid;
    } cases[] = {
        {"fills the width", 0.0f, false, false},
        {"at its position", 200.0f, false, false},
        {"flipped", 200.0f, true, false},
        {"over the grid", 200.0f, false, true},
    };
    for (const Case& c : cases)
    {
        SetTransparencyGrid(c.grid, ThumbnailTexture{gridId, 1080, 1080});
        float width = c.width;
        bool flip = c.flip;
        ImVec2 pos(50.0f, 60.0f);
        ImVec4 tint(1, 1, 1, 1);
        ImVec2 cursor, avail;
        float halfLine = 0.0f, spacing = 0.0f;
        Frame([&] {
            cursor = ImGui::GetCursorScreenPos();
            avail = ImGui::GetContentRegionAvail();
            halfLine = ImGui::GetTextLineHeightWithSpacing() * 0.5f;
            spacing = ImGui::GetStyle().ItemSpacing.x;
            DrawTextureThumbnail(tex, "shot", &flip, &width, &pos, &tint);
        });
        const DrawnImage image = FindImage(texId);
        ASSERT_TRUE(image.found) << c.name;
        const float w = c.width < 1.0f ? avail.x - 2.0f * spacing : c.width;
        const ImVec2 start = c.width < 1.0f ? cursor : ImVec2(pos.x, pos.y + halfLine);
        EXPECT_NEAR(image.min.x, start.x, 0.01f) << c.name;
        EXPECT_NEAR(image.min.y, start.y, 0.01f) << c.name;
        EXPECT_NEAR(image.max.x - image.min.x, w, 0.01f) << c.name;
        EXPECT_NEAR(image.max.y - image.min.y, w / 2.0f, 0.01f) << c.name;
        EXPECT_EQ(image.uvAtMin.y, c.flip ? 0.0f : 1.0f) << c.name;
        EXPECT_EQ(image.uvAtMax.y, c.flip ? 1.0f : 0.0f) << c.name;
        const DrawnImage grid = FindImage(gridId);
        EXPECT_EQ(grid.found, c.grid) << c.name;
        if (c.grid)
        {
            EXPECT_NEAR(grid.uvAtMax.x, 200.0f / 1080.0f, 1e-5f) << c.name;
            EXPECT_NEAR(grid.uvAtMax.y, 100.0f / 1080.0f, 1e-5f) << c.name;
        }
    }
    SetTransparencyGrid(false, ThumbnailTexture{});

    for (float maximum : {256.0f, 40.0f})
    {
        // A tooltip sizes itself in its first frame and shows from the second.
        Frame([&] { TextureTooltip(tex, maximum); });
        Frame([&] { TextureTooltip(tex, maximum); });
        const DrawnImage image = FindImage(texId);
        ASSERT_TRUE(image.found) << maximum;
        const float w = std::min(maximum, 64.0f);
        EXPECT_NEAR(image.max.x - image.min.x, w, 0.01f) << maximum;
        EXPECT_NEAR(image.max.y - image.min.y, w / 2.0f, 0.01f) << maximum;
    }
}
