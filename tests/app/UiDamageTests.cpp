// What a frame of the interface changes, from real Dear ImGui frames: a still frame changes
// nothing, a changed text or a moved window only where it was and is, windows changing their
// order everything, and a shown picture wherever it shows while it changes. Then, drawn on
// the headless window, the frames drawn where they changed show exactly what frames drawn
// whole show.
#include "app/MainWindowImGui.h"
#include "app/UiDamage.h"
#include "core/util/GlFbo.h"
#include "platform_app/HeadlessBackend.h"
#include "support/TestFolders.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>

namespace
{
bool Inside(const UiRect& inner, const UiRect& outer)
{
    return inner.x0 >= outer.x0 && inner.y0 >= outer.y0 && inner.x1 <= outer.x1 && inner.y1 <= outer.y1;
}
bool Overlap(const UiRect& a, const UiRect& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

// A window at a fixed place and size, so that frames are alike but for what a case changes.
void Window(const char* name, ImVec2 pos, ImVec2 size, const std::function<void()>& body)
{
    ImGui::SetNextWindowPos(pos);
    ImGui::SetNextWindowSize(size);
    ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
    body();
    ImGui::End();
}

class UiDamageFrames : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mContext = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(640, 400);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(intptr_t{1}));
    }
    void TearDown() override { ImGui::DestroyContext(mContext); }

    // One frame of the interface; the damage it leaves.
    std::vector<UiRect> Frame(const std::function<void()>& ui)
    {
        ImGui::NewFrame();
        ui();
        ImGui::Render();
        return damage.Update(*ImGui::GetDrawData(), ImGui::GetIO().Fonts->TexID, changed);
    }

    ImGuiContext* mContext = nullptr;
    UiDamage damage;
    UiDamage::TextureChanged changed = [](ImTextureID) { return false; };
};
}  // namespace

TEST_F(UiDamageFrames, AStillFrameChangesNothingAndACounterOnlyItsOwnPlace)
{
    const UiRect boxA{20, 20, 260, 200}, boxB{320, 40, 600, 360};
    int count = 1;
    auto ui = [&] {
        Window("A", ImVec2(20, 20), ImVec2(240, 180), [&] {
            ImGui::Text("Frames %d", count);
            ImGui::Button("Stays");
        });
        Window("B", ImVec2(320, 40), ImVec2(280, 320), [] { ImGui::Text("Unchanged"); });
    };
    EXPECT_TRUE(Frame(ui).size() == 1 && damage.WasWhole());  // the first frame: everything
    Frame(ui);                                                  // focus settles
    EXPECT_TRUE(Frame(ui).empty());
    EXPECT_TRUE(Frame(ui).empty());

    count = 2;
    const std::vector<UiRect> rects = Frame(ui);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_FALSE(damage.WasWhole());
    EXPECT_TRUE(Inside(rects[0], boxA)) << rects[0].x0 << "," << rects[0].y0 << " " << rects[0].x1 << "," << rects[0].y1;
    EXPECT_FALSE(Overlap(rects[0], boxB));
    EXPECT_LT(rects[0].Area(), 4000);  // the number, not the window
    EXPECT_TRUE(Frame(ui).empty());
}

TEST_F(UiDamageFrames, AMovedWindowChangesWhereItWasAndIsAndNewOrderChangesEverything)
{
    float x = 300;
    bool focusA = false;
    auto ui = [&] {
        Window("A", ImVec2(20, 20), ImVec2(200, 150), [] { ImGui::Text("A"); });
        ImGui::SetNextWindowPos(ImVec2(x, 200));
        ImGui::SetNextWindowSize(ImVec2(120, 100));
        if (focusA) ImGui::SetNextWindowFocus();
        ImGui::Begin("B", nullptr, ImGuiWindowFlags_NoSavedSettings);
        ImGui::Text("B");
        ImGui::End();
        if (focusA) ImGui::SetWindowFocus("A");
    };
    Frame(ui);
    Frame(ui);
    ASSERT_TRUE(Frame(ui).empty());
    x = 400;
    const std::vector<UiRect> moved = Frame(ui);
    ASSERT_FALSE(moved.empty());
    EXPECT_FALSE(damage.WasWhole());
    UiRect all;
    for (const UiRect& r : moved) all = UnionOf(all, r);
    EXPECT_TRUE(Inside(UiRect{300, 200, 520, 300}, all));
    EXPECT_TRUE(Inside(all, UiRect{290, 190, 530, 310}));
    // A brought in front of B: the drawing order changed, so all of it is drawn again.
    focusA = true;
    Frame(ui);
    EXPECT_TRUE(damage.WasWhole());
}

TEST_F(UiDamageFrames, APictureIsDrawnAgainWhereItShowsWhileItChangesAndAskedOnceAFrame)
{
    const ImTextureID picture = reinterpret_cast<ImTextureID>(intptr_t{7});
    bool pictureChanges = false;
    int asked = 0;
    changed = [&](ImTextureID texture) {
        EXPECT_EQ(texture, picture);  // the font atlas is never asked
        ++asked;
        return pictureChanges;
    };
    auto ui = [&] {
        Window("Preview", ImVec2(100, 50), ImVec2(300, 300), [&] {
            ImGui::Image(picture, ImVec2(128, 96));
            ImGui::Image(picture, ImVec2(64, 48));  // the same texture twice
            ImGui::Text("label");
        });
    };
    Frame(ui);
    Frame(ui);
    EXPECT_TRUE(Frame(ui).empty());
    asked = 0;
    pictureChanges = true;
    const std::vector<UiRect> rects = Frame(ui);
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(rects.empty());
    UiRect all;
    for (const UiRect& r : rects) all = UnionOf(all, r);
    EXPECT_TRUE(Inside(all, UiRect{100, 50, 400, 350}));
    EXPECT_GE(all.Area(), 128 * 96 + 64 * 48);
    EXPECT_LT(all.Area(), 300 * 300 / 2);
}

TEST(UiDamageMerge, RectanglesBecomeFewAndDisjointOrTheWholeDisplay)
{
    struct Case
    {
        const char* what;
        std::vector<UiRect> rects;
        std::size_t most;
        bool whole;
    };
    const Case cases[] = {
        {"two overlapping become one", {{0, 0, 10, 10}, {5, 5, 20, 20}}, 1, false},
        {"ten small apart become at most four", {{0, 0, 4, 4},     {100, 0, 104, 4}, {200, 0, 204, 4}, {300, 0, 304, 4},
                                                 {0, 100, 4, 104}, {100, 100, 104, 104}, {200, 100, 204, 104},
                                                 {300, 100, 304, 104}, {0, 200, 4, 204}, {100, 200, 104, 204}},
         4, false},
        {"most of the display is all of it", {{0, 0, 640, 350}}, 1, true},
    };
    for (const Case& c : cases)
    {
        std::vector<UiRect> rects = c.rects;
        EXPECT_EQ(UiDamage::Merge(rects, 640, 400), c.whole) << c.what;
        EXPECT_LE(rects.size(), c.most) << c.what;
        for (std::size_t i = 0; i < rects.size(); ++i)
            for (std::size_t j = i + 1; j < rects.size(); ++j) EXPECT_FALSE(Overlap(rects[i], rects[j])) << c.what;
        // Every rectangle given stays covered.
        for (const UiRect& given : c.rects)
        {
            bool covered = false;
            for (const UiRect& r : rects) covered |= Inside(given, r);
            EXPECT_TRUE(covered) << c.what;
        }
    }
}

namespace
{
// The same frames on the headless window, drawn where they changed or whole.
class UiDamageDrawn : public ::testing::Test
{
protected:
    struct Run
    {
        std::vector<vxapp::WindowImage> shown;
        std::vector<long long> drawnPixels;
    };

    Run Draw(bool redrawAll)
    {
        vxapp::HeadlessBackend backend;
        EXPECT_TRUE(backend.Initialise(vxapp::RendererOptions{}));
        vxapp::WindowFormat format;
        format.width = 480;
        format.height = 320;
        std::unique_ptr<vxapp::AppWindow> window = backend.CreateAppWindow(format, 0);
        Run run;
        if (!window) return run;
        auto imgui = std::make_unique<MainWindowImGui>();
        EXPECT_TRUE(imgui->Attach(*window));
        imgui->SetRedrawAll(redrawAll);
        imgui->NewFrame(1.0f / 60.0f);  // the fonts are uploaded by the first frame
        imgui->Render();
        window->SwapBuffers();
        // A picture drawn by a framebuffer, shown in a window, drawn again at frame 12.
        std::shared_ptr<GlFbo> picture = GlFbo::Create(64, 64, GlFbo::Format{});
        auto paint = [&](float r, float g, float b) {
            picture->Bind();
            glClearColor(r, g, b, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glBindFramebuffer(GL_FRAMEBUFFER, window->GetDefaultFramebuffer());
        };
        paint(0.9f, 0.2f, 0.1f);
        for (int frame = 0; frame < 24; ++frame)
        {
            if (frame == 12) paint(0.1f, 0.3f, 0.9f);
            window->MakeContextCurrent();
            imgui->NewFrame(1.0f / 60.0f);
            Window("Counter", ImVec2(10, 10), ImVec2(200, 120), [&] {
                ImGui::Text("Frame group %d", frame / 4);
                ImGui::Button("Button");
            });
            // Moves at frame 6, comes to the front at frame 16.
            ImGui::SetNextWindowPos(ImVec2(frame < 6 ? 150.0f : 180.0f, 90));
            ImGui::SetNextWindowSize(ImVec2(200, 150));
            if (frame == 16) ImGui::SetNextWindowFocus();
            ImGui::Begin("Moving", nullptr, ImGuiWindowFlags_NoSavedSettings);
            ImGui::Text("Over the counter");
            ImGui::End();
            if (frame >= 8)
                Window("Picture", ImVec2(300, 150), ImVec2(160, 150), [&] {
                    ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(picture->GetColourTexture())),
                                 ImVec2(64, 64));
                });
            imgui->Render();
            run.drawnPixels.push_back(imgui->LastDrawnPixels());
            if (!window->TakeKeptShownFrame()) window->SwapBuffers();
            vxapp::WindowImage image;
            EXPECT_TRUE(window->ReadShownFrame(image));
            run.shown.push_back(std::move(image));
        }
        imgui->Shutdown();
        return run;
    }

    vxtest::ScopedAppFolders folders;
};
}  // namespace

TEST_F(UiDamageDrawn, FramesDrawnWhereTheyChangedShowWhatFramesDrawnWholeShow)
{
    const Run whole = Draw(true);
    const Run changed = Draw(false);
    ASSERT_EQ(whole.shown.size(), 24u);
    ASSERT_EQ(changed.shown.size(), 24u);
    for (std::size_t frame = 0; frame < whole.shown.size(); ++frame)
    {
        ASSERT_EQ(whole.shown[frame].rgba.size(), changed.shown[frame].rgba.size()) << frame;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < whole.shown[frame].rgba.size(); ++i)
            differing += whole.shown[frame].rgba[i] != changed.shown[frame].rgba[i];
        EXPECT_EQ(differing, 0u) << "frame " << frame;
    }
    // Between the changes nothing is drawn at all; a changed count draws a little of the window.
    const long long display = 480LL * 320LL;
    EXPECT_EQ(changed.drawnPixels[3], 0);
    EXPECT_EQ(changed.drawnPixels[10], 0);
    EXPECT_GT(changed.drawnPixels[4], 0);
    // The count and what the frame before changed (the buffer drawn into is two frames old).
    EXPECT_LT(changed.drawnPixels[4], display / 5);
    EXPECT_GT(changed.drawnPixels[12], 0);  // the picture was drawn again
    EXPECT_LT(changed.drawnPixels[12], display / 4);
    for (long long pixels : whole.drawnPixels) EXPECT_EQ(pixels, display);
}
