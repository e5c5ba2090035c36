// The request dialog of "Package for Support" in real Dear ImGui frames with synthetic mouse
// and key input: typed texts, Enter inside a box, OK writing the summary, Cancel keeping texts.
#include "ProjectTestKit.h"
#include "core/util/LogCapture.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "support/ImGuiOffscreen.h"
#include "ui/KeyboardState.h"
#include "ui/UiTestKit.h"

#include <imgui.h>
#include <ctime>
#include <imgui_internal.h>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kPopup = "Package for Support";

class SupportRequestDialogTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        ProjectTest::SetUp();
        context = CreateHeadlessUiContext();
        project = folder / "show" / "show.vx";
        WriteFile(project, "{}");
        SetCurrentProjectPath(project);
    }
    void TearDown() override
    {
        ImGui::DestroyContext(context);
        ProjectTest::TearDown();
    }
    void Frame()
    {
        if (target) target->NewFrame();
        ImGui::NewFrame();
        pm->DrawDialogs();
        ImGui::Render();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) Frame();
    }
    // The box of a text field: the child window Dear ImGui makes for a multi-line field.
    ImRect Box(const char* id)
    {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && w->ParentWindow && std::string(w->ParentWindow->Name) == kPopup &&
                std::string(w->Name).find(id) != std::string::npos)
                return w->Rect();
        return ImRect();
    }
    void Click(ImVec2 p)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = p;
        Frame();
        io.MouseDown[0] = true;
        Frame();
        io.MouseDown[0] = false;
        Frame();
    }
    void TypeInto(const char* id, const char* text)
    {
        const ImRect box = Box(id);
        ASSERT_GT(box.GetWidth(), 0.0f) << id;
        Click(box.GetCenter());
        ImGui::GetIO().AddInputCharactersUTF8(text);
        Frame();
    }
    void Press(int key)
    {
        ImGui::GetIO().KeysDown[key] = true;
        Frame();
        ImGui::GetIO().KeysDown[key] = false;
        Frame();
    }
    // A click on the dialog's own background ends the edit of any box.
    void ClickBesideTheBoxes()
    {
        const ImRect box = Box("##observed");
        Click(ImVec2(box.Max.x - 4.0f, box.Max.y + 4.0f));
    }
    std::vector<fs::path> Summaries() const
    {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(folder / "show" / "Logs", ec))
            if (e.path().filename().string().find("_supportRequestSummary.txt") != std::string::npos)
                found.push_back(e.path());
        return found;
    }
    bool Open()
    {
        bool open = false;
        Frame();
        open = ImGui::IsPopupOpen(kPopup, ImGuiPopupFlags_AnyPopupId) &&
               ImGui::FindWindowByName(kPopup) && ImGui::FindWindowByName(kPopup)->Active;
        return open;
    }

    ImGuiContext* context = nullptr;
    vxtest::ImGuiOffscreen* target = nullptr;
    fs::path project;
    vxtest::LogCapture log;
};
}

TEST_F(SupportRequestDialogTest, TypedTextsBecomeTheSummaryAndEnterInABoxDoesNotSubmit)
{
    pm->supportPackageState = 1;
    Frames(3);
    ASSERT_TRUE(Open());
    TypeInto("##desc", "Outputs go black");
    // Enter inside the box is a line break there, not OK.
    Press(UiKey_Enter);
    ImGui::GetIO().AddInputCharactersUTF8("after a cue");
    Frame();
    EXPECT_EQ(pm->supportPackageState, 1);
    TypeInto("##observed", "Black");
    ClickBesideTheBoxes();
    EXPECT_EQ(pm->supportPackageState, 1);
    Press(UiKey_Enter);
    EXPECT_EQ(pm->supportPackageState, 2);
    EXPECT_FALSE(Open());
    const std::vector<fs::path> summaries = Summaries();
    ASSERT_EQ(summaries.size(), 1u);
    EXPECT_EQ(ReadFile(summaries.front()),
              "Description: Outputs go black\nafter a cue\n\nExpected not provided\n\nObserved: Black\n");
    // OK empties the texts for the next request.
    EXPECT_TRUE(pm->supportDescription.empty());
    EXPECT_TRUE(pm->supportObserved.empty());
}

TEST_F(SupportRequestDialogTest, EscapeCancelsAndKeepsTheTexts)
{
    pm->supportPackageState = 1;
    Frames(3);
    TypeInto("##expected", "A picture");
    ClickBesideTheBoxes();
    Press(UiKey_Escape);
    EXPECT_EQ(pm->supportPackageState, 0);
    EXPECT_FALSE(Open());
    EXPECT_TRUE(Summaries().empty());
    EXPECT_EQ(pm->supportExpected, "A picture");
    // Opened again, the dialog shows what was typed.
    pm->supportPackageState = 1;
    Frames(3);
    ASSERT_TRUE(Open());
    EXPECT_EQ(pm->supportExpected, "A picture");
}

// Escape while a box is being written in cancels the dialog too, and what the box was given
// stays for the next opening like the other texts.
TEST_F(SupportRequestDialogTest, EscapeInsideABoxCancelsAndKeepsItsText)
{
    pm->supportDescription = "Outputs go black";
    pm->supportPackageState = 1;
    Frames(3);
    TypeInto("##expected", "A picture");
    Press(UiKey_Escape);
    EXPECT_EQ(pm->supportPackageState, 0);
    EXPECT_FALSE(Open());
    EXPECT_TRUE(Summaries().empty());
    EXPECT_EQ(pm->supportExpected, "A picture");
    EXPECT_EQ(pm->supportDescription, "Outputs go black");
}

TEST_F(SupportRequestDialogTest, WithoutAProjectFolderNothingIsPackaged)
{
    SetCurrentProjectPath({});
    pm->supportDescription = "kept";
    pm->supportPackageState = 1;
    Frames(3);
    Press(UiKey_Enter);
    EXPECT_EQ(pm->supportPackageState, 0);
    EXPECT_TRUE(log.Contains("Failed to process request")) << log.Text();
    EXPECT_EQ(pm->supportDescription, "kept");
}

// A file named "Logs" in the project folder is no folder for the summary: the request is
// refused as when the folder cannot be made, nothing is packaged and the texts are kept.
TEST_F(SupportRequestDialogTest, AFileNamedLogsIsNoFolderForTheSummary)
{
    fs::create_directories(folder / "show");
    WriteFile(folder / "show" / "Logs", "not a folder");
    ASSERT_TRUE(fs::is_regular_file(folder / "show" / "Logs"));
    pm->supportDescription = "Outputs go black";
    pm->supportPackageState = 1;
    Frames(3);
    Press(UiKey_Enter);
    EXPECT_EQ(pm->supportPackageState, 0);
    EXPECT_FALSE(Open());
    EXPECT_TRUE(log.Contains("Failed to process request")) << log.Text();
    EXPECT_FALSE(log.Contains("Failed to generate request file")) << log.Text();
    EXPECT_EQ(pm->supportDescription, "Outputs go black");
    EXPECT_TRUE(fs::is_regular_file(folder / "show" / "Logs"));
}

// A summary that cannot be written is reported, and the request goes on to the packing all the
// same: the texts are emptied as after a written one. Every name the summary could take in the
// next two minutes is a folder, which no write replaces.
TEST_F(SupportRequestDialogTest, ASummaryThatCannotBeWrittenStillStartsThePackage)
{
    const fs::path logs = folder / "show" / "Logs";
    fs::create_directories(logs);
    const std::time_t now = std::time(nullptr);
    for (std::time_t t = now; t < now + 120; ++t)
    {
        std::tm local{};
        ASSERT_NE(::localtime_r(&t, &local), nullptr);
        char stamp[32];
        ASSERT_GT(std::strftime(stamp, sizeof(stamp), "%Y%m%d_%H%M%S", &local), 0u);
        fs::create_directories(logs / (std::string(stamp) + "_supportRequestSummary.txt"));
    }
    pm->supportDescription = "Outputs go black";
    pm->supportPackageState = 1;
    Frames(3);
    Press(UiKey_Enter);
    EXPECT_EQ(pm->supportPackageState, 2);
    EXPECT_FALSE(Open());
    EXPECT_TRUE(log.Contains("Failed to generate request file")) << log.Text();
    EXPECT_FALSE(log.Contains("Failed to process request")) << log.Text();
    EXPECT_TRUE(pm->supportDescription.empty());
}

TEST_F(SupportRequestDialogTest, Screenshot)
{
    vxapp::EglHeadlessContext gl;
    if (!gl.Create(vxapp::RendererOptions{})) GTEST_SKIP() << "no headless GL context";
    vxtest::ImGuiOffscreen offscreen(1280, 720);
    ASSERT_TRUE(offscreen.Ready());
    target = &offscreen;
    pm->supportDescription = "The outputs go black after the second cue.";
    pm->supportExpected = "The picture stays.";
    pm->supportPackageState = 1;
    Frames(3);
    TypeInto("##observed", "Black on all three projectors");
    Frames(2);
    const vxapp::WindowImage image = offscreen.Draw(0.2f);
    target = nullptr;
    const fs::path file = fs::path(VX_APP_SHOT_DIR) / "SupportRequestDialog.png";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(vxapp::WriteWindowImagePng(file, image));
}
