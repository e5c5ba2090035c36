// The main window's Dear ImGui context fed by the real window on the headless back end: key
// events stamped as X11 stamps them leave no modifier held once its key is up, keys released
// while the window had no focus do not stay down, and a click made while the program starts
// reaches the interface once its windows have come up; a name in Chinese is drawn as FreeType
// draws it.
#include "app/MainWindowImGui.h"
#include "platform_app/HeadlessBackend.h"
#include "platform_app/KeyCodes.h"
#include "support/TestFolders.h"
#include "ui/KeyboardState.h"
#include "ui/UiFonts.h"
#include "ui/UiStyle.h"
#include "ui/dock/DockLayer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kKeyV = KeyCode_A + ('v' - 'a');

class MainWindowImGuiInput : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Initialise(vxapp::RendererOptions{}));
        vxapp::WindowFormat format;
        format.width = 320;
        format.height = 200;
        window = backend.CreateAppWindow(format, 0);
        ASSERT_NE(window, nullptr);
        imgui = std::make_unique<MainWindowImGui>();
        ASSERT_TRUE(imgui->Attach(*window));
    }
    void TearDown() override
    {
        if (!imgui) return;
        window->MakeContextCurrent();
        imgui->Shutdown();
        imgui.reset();
    }
    // One frame of the window's context, with the keyboard snapshot the editors read.
    void Frame()
    {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        UpdateKeyboardState();
        imgui->Render();
    }
    void Key(int code, unsigned stamped, bool down)
    {
        window->DeliverKey(code, stamped, down, false);
        Frame();
    }
    // A change of the left button at one place of the window, with no frame after it.
    void Button(vxapp::MouseEventKind kind)
    {
        vxapp::MouseEvent e;
        e.kind = kind;
        e.button = 0;
        e.x = 40.0f;
        e.y = 30.0f;
        window->DeliverMouse(e);
    }
    // The frame mark the interface writes into `folder`, opened for reading.
    void OpenFrameMark(const vxtest::TempFolder& folder, vxplatform::FrameMarkReader& mark)
    {
        ASSERT_TRUE(imgui->WriteFrameMarkTo(folder.Path() / "mark"));
        ASSERT_TRUE(mark.Open(folder.Path() / "mark"));
    }

    vxtest::ScopedAppFolders folders;  // the layout file goes there
    vxapp::HeadlessBackend backend;
    std::unique_ptr<vxapp::AppWindow> window;
    std::unique_ptr<MainWindowImGui> imgui;
};
}  // namespace

TEST_F(MainWindowImGuiInput, CtrlVInTheX11OrderLeavesCtrlUpOnceItIsReleased)
{
    Key(KeyCode_LeftControl, 0, true);
    Key(kKeyV, KeyModifier_Control, true);
    EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
    EXPECT_TRUE(IsControlDown);
    EXPECT_TRUE(ImGui::IsKeyDown(kKeyV));
    Key(kKeyV, KeyModifier_Control, false);
    EXPECT_TRUE(IsControlDown);
    // X11 stamps Ctrl's own release with Ctrl, the state before it.
    Key(KeyCode_LeftControl, KeyModifier_Control, false);
    EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
    EXPECT_EQ(ImGui::GetIO().KeyMods, ImGuiKeyModFlags_None);
    EXPECT_FALSE(IsControlDown);

    // A Shift tapped alone is not left held either.
    Key(KeyCode_LeftShift, 0, true);
    EXPECT_TRUE(IsShiftDown);
    Key(KeyCode_LeftShift, KeyModifier_Shift, false);
    EXPECT_FALSE(ImGui::GetIO().KeyShift);
    EXPECT_FALSE(IsShiftDown);
}

TEST_F(MainWindowImGuiInput, FocusLossLetsGoOfEveryKeyWithoutAReleaseOfItsOwn)
{
    Key(KeyCode_LeftAlt, 0, true);
    Key(KeyCode_LeftControl, KeyModifier_Alt, true);
    Key(kKeyV, KeyModifier_Control | KeyModifier_Alt, true);
    ASSERT_TRUE(IsControlDown && IsAltDown);
    window->DeliverFocus(false);
    Frame();
    const ImGuiIO& io = ImGui::GetIO();
    EXPECT_FALSE(io.KeyCtrl || io.KeyAlt);
    EXPECT_FALSE(IsControlDown || IsAltDown);
    for (int code : {kKeyV, static_cast<int>(KeyCode_LeftControl), static_cast<int>(KeyCode_LeftAlt)})
    {
        EXPECT_FALSE(ImGui::IsKeyDown(code)) << code;
        EXPECT_FALSE(ImGui::IsKeyReleased(code)) << code;  // let go of, not released here
    }
    // Back in focus, a key pressed with no modifier stamped finds none held.
    window->DeliverFocus(true);
    Key(kKeyV, 0, true);
    EXPECT_FALSE(io.KeyCtrl || io.KeyAlt);
    EXPECT_TRUE(ImGui::IsKeyPressed(kKeyV, false));
}

// A frame that moves the pointer (an arrow key with nothing to nudge) has the window put it
// there before the next frame, which sees the pointer at its new place.
TEST_F(MainWindowImGuiInput, APointerMoveAskedForInAFrameMovesTheWindowsPointer)
{
    vxapp::MouseEvent e;
    e.kind = vxapp::MouseEvent_Move;
    e.x = 40.0f;
    e.y = 30.0f;
    window->DeliverMouse(e);
    Frame();
    ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
    MoveMouseCursorBy(ImVec2(3.0f, -2.0f));
    imgui->Render();
    Frame();
    float x = 0.0f, y = 0.0f;
    ASSERT_TRUE(window->GetPointerPosition(x, y));
    EXPECT_EQ(x, 43.0f);
    EXPECT_EQ(y, 28.0f);
    EXPECT_EQ(ImGui::GetIO().MousePos.x, 43.0f);
    EXPECT_EQ(ImGui::GetIO().MousePos.y, 28.0f);
    EXPECT_FALSE(ImGui::GetIO().WantSetMousePos) << "asked for once, moved once";
    // A frame that asks for nothing leaves the pointer where the user put it.
    e.x = 10.0f;
    e.y = 12.0f;
    window->DeliverMouse(e);
    Frame();
    Frame();
    ASSERT_TRUE(window->GetPointerPosition(x, y));
    EXPECT_EQ(x, 10.0f);
    EXPECT_EQ(y, 12.0f);
}

TEST_F(MainWindowImGuiInput, ButtonChangesShorterThanAFrameReachTheInterfaceOnePerFrame)
{
    vxtest::TempFolder folder;
    vxplatform::FrameMarkReader mark;
    ASSERT_NO_FATAL_FAILURE(OpenFrameMark(folder, mark));
    Frame();
    // A whole double-click arrives between two frames, as a tap does while frames are slow.
    for (auto kind : {vxapp::MouseEvent_Down, vxapp::MouseEvent_Up, vxapp::MouseEvent_Down, vxapp::MouseEvent_Up})
        Button(kind);
    const ImGuiIO& io = ImGui::GetIO();
    struct Seen
    {
        bool down, clicked, released, doubleClicked;
    };
    const Seen expected[] = {{true, true, false, false}, {false, false, true, false}, {true, true, false, true},
                             {false, false, true, false}, {false, false, false, false}};
    for (size_t frame = 0; frame < std::size(expected); ++frame)
    {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        EXPECT_EQ(io.MouseDown[0], expected[frame].down) << frame;
        EXPECT_EQ(ImGui::IsMouseClicked(0), expected[frame].clicked) << frame;
        EXPECT_EQ(ImGui::IsMouseReleased(0), expected[frame].released) << frame;
        EXPECT_EQ(ImGui::IsMouseDoubleClicked(0), expected[frame].doubleClicked) << frame;
        imgui->Render();
    }
    // The frame mark counts the changes as the interface took them in.
    vxplatform::FrameMarkRecord record;
    ASSERT_TRUE(mark.Read(record));
    EXPECT_EQ(record.frame, 6u);
    EXPECT_EQ(record.mouseDowns, 2u);
    EXPECT_EQ(record.mouseUps, 2u);
    EXPECT_EQ(record.doubleClicks, 1u);
    EXPECT_NEAR(record.lastPressGap, 2.0f / 60.0f, 1e-4f);
    EXPECT_EQ(record.mouseX, 40.0f);
}

// A key tapped between two frames (Enter or an arrow while frames are slow, a driver's quick
// tap) is pressed in the next frame and released in the one after; a key held meanwhile keeps
// its own changes in their order.
TEST_F(MainWindowImGuiInput, KeyChangesShorterThanAFrameReachTheInterfaceOnePerFrame)
{
    vxtest::TempFolder folder;
    vxplatform::FrameMarkReader mark;
    ASSERT_NO_FATAL_FAILURE(OpenFrameMark(folder, mark));
    Frame();
    window->DeliverKey(KeyCode_Return, 0, true, false);
    window->DeliverKey(KeyCode_Return, 0, false, false);
    window->DeliverKey(kKeyV, 0, true, false);
    window->DeliverKey(kKeyV, 0, true, true);  // the window's repeat of a held key
    window->DeliverKey(kKeyV, 0, false, false);
    struct Seen
    {
        bool enterPressed, enterReleased, vPressed, vReleased;
        uint32_t waiting;  // the changes the frame mark says are left for later frames
    };
    // Enter's release waits a frame, and V's changes behind it wait with it.
    const Seen expected[] = {{true, false, false, false, 4}, {false, true, true, false, 1},
                             {false, false, false, true, 0}, {false, false, false, false, 0}};
    for (size_t frame = 0; frame < std::size(expected); ++frame)
    {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        EXPECT_EQ(ImGui::IsKeyPressed(KeyCode_Return, false), expected[frame].enterPressed) << frame;
        EXPECT_EQ(ImGui::IsKeyReleased(KeyCode_Return), expected[frame].enterReleased) << frame;
        EXPECT_EQ(ImGui::IsKeyPressed(kKeyV, false), expected[frame].vPressed) << frame;
        EXPECT_EQ(ImGui::IsKeyReleased(kKeyV), expected[frame].vReleased) << frame;
        imgui->Render();
        vxplatform::FrameMarkRecord now;
        ASSERT_TRUE(mark.Read(now));
        EXPECT_EQ(now.keysWaiting, expected[frame].waiting) << frame;
    }
    // The frame mark counts the changes as the interface took them in.
    vxplatform::FrameMarkRecord record;
    ASSERT_TRUE(mark.Read(record));
    EXPECT_EQ(record.keyDowns, 3u);
    EXPECT_EQ(record.keyUps, 2u);
}

// The window system lets go of a held button when the window loses the focus (another
// program's window took it mid-click), and the real release comes after: one release for the
// interface, and both counted as taken in, so that a driver waiting for its release sees it.
TEST_F(MainWindowImGuiInput, AReleaseAfterTheFocusLeftMidClickIsTakenInOnce)
{
    vxtest::TempFolder folder;
    vxplatform::FrameMarkReader mark;
    ASSERT_NO_FATAL_FAILURE(OpenFrameMark(folder, mark));
    const ImGuiIO& io = ImGui::GetIO();
    int released = 0;
    auto frame = [&] {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        released += ImGui::IsMouseReleased(0) ? 1 : 0;
        imgui->Render();
    };
    Frame();
    Button(vxapp::MouseEvent_Down);
    ASSERT_NO_FATAL_FAILURE(frame());
    EXPECT_TRUE(io.MouseDown[0]);
    window->DeliverFocus(false);
    Button(vxapp::MouseEvent_Up);
    ASSERT_NO_FATAL_FAILURE(frame());
    vxplatform::FrameMarkRecord record;
    ASSERT_TRUE(mark.Read(record));
    const uint32_t upsBefore = record.mouseUps;
    Button(vxapp::MouseEvent_Up);
    ASSERT_NO_FATAL_FAILURE(frame());
    ASSERT_NO_FATAL_FAILURE(frame());
    EXPECT_FALSE(io.MouseDown[0]);
    EXPECT_EQ(released, 1);
    ASSERT_TRUE(mark.Read(record));
    EXPECT_EQ(record.mouseDowns, 1u);
    EXPECT_EQ(record.mouseUps, upsBefore + 1) << "the second release was not counted as taken in";
}

namespace
{
// Two docked windows side by side under a menu bar, as a stored workspace lays them out; each
// leaf's selection names its window.
std::string TwoLeafLayout()
{
    char text[1024];
    std::snprintf(text, sizeof text,
                  "[Window][LEFT]\nPos=0,19\nSize=100,181\nCollapsed=0\nDockId=0x00000001,0\n\n"
                  "[Window][RIGHT]\nPos=102,19\nSize=218,181\nCollapsed=0\nDockId=0x00000002,0\n\n"
                  "[Docking][Data]\n"
                  "DockSpace ID=0xE3F0A7A5 Window=0x5A92E297 Pos=0,19 Size=320,181 Split=X\n"
                  "DockNode ID=0x00000001 Parent=0xE3F0A7A5 SizeRef=100,181 Selected=0x%08X\n"
                  "DockNode ID=0x00000002 Parent=0xE3F0A7A5 SizeRef=218,181 CentralNode=1 Selected=0x%08X\n\n",
                  DockLayer::TabId(ImHashStr("LEFT")), DockLayer::TabId(ImHashStr("RIGHT")));
    return text;
}
}  // namespace

TEST_F(MainWindowImGuiInput, AClickMadeWhileTheProgramStartsOpensTheMenuUnderIt)
{
    DockLayer dock(ImGui::GetCurrentContext());
    const std::string layout = TwoLeafLayout();
    ImGui::LoadIniSettingsFromMemory(layout.c_str(), layout.size());
    // The window shows before the interface has drawn into it: the click waits in the queue.
    for (auto kind : {vxapp::MouseEvent_Move, vxapp::MouseEvent_Down, vxapp::MouseEvent_Up})
    {
        vxapp::MouseEvent e;
        e.kind = kind;
        e.x = 12.0f;
        e.y = 8.0f;
        window->DeliverMouse(e);
    }
    bool open = false;
    for (int frame = 0; frame < 8; ++frame)
    {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        open = false;
        if (ImGui::BeginMainMenuBar())
        {
            if (ImGui::BeginMenu("FILE"))
            {
                open = true;
                ImGui::MenuItem("Save");
                ImGui::EndMenu();
            }
            ImGui::EndMainMenuBar();
        }
        dock.MainDockSpace();
        for (const char* name : {"LEFT", "RIGHT"})
        {
            if (dock.Begin(name)) ImGui::TextUnformatted(name);
            dock.End();
        }
        imgui->Render();
    }
    EXPECT_TRUE(open) << "the start-up click did not leave the menu open";
}

namespace
{
// A line of text as FreeType draws it with the rasteriser's settings (hinted outlines at the
// face's real height, pens advanced by whole pixels): coverage 0..1, width x height.
struct Coverage
{
    int width = 0, height = 0;
    std::vector<float> c;
    float At(int x, int y) const
    {
        return x < 0 || y < 0 || x >= width || y >= height ? 0.0f : c[static_cast<size_t>(y) * width + x];
    }
};

Coverage FreeTypeLine(const std::u32string& text, const UiFontFile& file, float pixels)
{
    Coverage out;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return out;
    if (FT_New_Face(library, file.path, file.faceIndex, &face) == 0)
    {
        FT_Size_RequestRec request{};
        request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
        request.height = static_cast<FT_Long>(pixels * 64);
        FT_Request_Size(face, &request);
        const int ascender = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        out.width = static_cast<int>(pixels) * static_cast<int>(text.size() + 1);
        out.height = static_cast<int>(pixels) * 2;
        out.c.assign(static_cast<size_t>(out.width) * out.height, 0.0f);
        int pen = 0;
        for (char32_t ch : text)
        {
            if (FT_Load_Char(face, ch, FT_LOAD_NO_BITMAP) != 0 || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
                continue;
            const FT_GlyphSlot g = face->glyph;
            for (unsigned r = 0; r < g->bitmap.rows; ++r)
                for (unsigned x = 0; x < g->bitmap.width; ++x)
                {
                    const int px = pen + g->bitmap_left + static_cast<int>(x);
                    const int py = ascender - g->bitmap_top + static_cast<int>(r);
                    if (px >= 0 && py >= 0 && px < out.width && py < out.height)
                        out.c[static_cast<size_t>(py) * out.width + px] = g->bitmap.buffer[r * g->bitmap.pitch + x] / 255.0f;
                }
            pen += static_cast<int>((g->advance.x + 63) >> 6);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return out;
}

// The part of a picture its ink covers (coverage above a quarter), cut out.
Coverage InkOf(const Coverage& p)
{
    int left = p.width, right = -1, top = p.height, bottom = -1;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (p.At(x, y) > 0.25f)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    Coverage ink;
    if (right < left) return ink;
    ink.width = right - left + 1;
    ink.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) ink.c.push_back(p.At(x, y));
    return ink;
}

// Mean coverage difference of two inks laid over each other at their top left corners.
float MeanDifference(const Coverage& a, const Coverage& b)
{
    const int w = std::max(a.width, b.width), h = std::max(a.height, b.height);
    double d = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) d += std::abs(a.At(x, y) - b.At(x, y));
    return static_cast<float>(d / std::max(1, w * h));
}
}  // namespace

TEST_F(MainWindowImGuiInput, AChineseNameIsDrawnInTheDefaultFaceAsFreeTypeDrawsIt)
{
    InitUiStyle(1.0f);
    // White letters on black, so that the red channel is the coverage.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(0, 0, 0, 1);
    ImGui::GetStyle().Colors[ImGuiCol_Text] = ImVec4(1, 1, 1, 1);
    const std::u32string name = U"舞台时间线";
    const char* utf8 = "舞台时间线";
    vxapp::WindowImage shown;
    auto frame = [&] {
        ASSERT_TRUE(imgui->NewFrame(1.0f / 60.0f));
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(320, 200));
        ImGui::Begin("Name", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::TextUnformatted(utf8);
        ImGui::End();
        imgui->Render();
        window->SwapBuffers();
        ASSERT_TRUE(window->ReadShownFrame(shown));
    };
    // The first frame shows the start's Latin face: the characters come out as replacements,
    // and the next frame draws them in the widened face.
    frame();
    EXPECT_FALSE(UiFontsHoldFullChinese(*ImGui::GetIO().Fonts));
    frame();
    EXPECT_TRUE(UiFontsHoldFullChinese(*ImGui::GetIO().Fonts));
    Coverage drawn;
    drawn.width = shown.width;
    drawn.height = shown.height;
    for (size_t p = 0; p < shown.rgba.size(); p += 4) drawn.c.push_back(shown.rgba[p] / 255.0f);
    const Coverage ours = InkOf(drawn);
    const Coverage reference = InkOf(FreeTypeLine(name, UiDefaultFontFile(), 16.0f));
    // Without the widening the line stays replacement characters (the system face's).
    const UiFontFile replacementFace{"DejaVu Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0};
    const Coverage replaced = InkOf(FreeTypeLine(std::u32string(name.size(), U'\uFFFD'), replacementFace, 16.0f));
    ASSERT_GT(reference.width, 40);
    EXPECT_NEAR(ours.width, reference.width, 1);
    EXPECT_NEAR(ours.height, reference.height, 1);
    EXPECT_LT(MeanDifference(ours, reference), 0.03f);
    EXPECT_GT(MeanDifference(ours, replaced), 0.1f);
}
