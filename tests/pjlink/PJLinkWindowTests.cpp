// The projector table in real Dear ImGui frames with synthetic input: the lock of a projector
// that asks for a password opens the password dialog, the typed password is kept hidden, and
// OK computes the digest and asks for the projector's data.
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/WindowImagePng.h"
#include "pjlink/PJLinkController.h"
#include "stage/StageTestKit.h"
#include "support/FreeLoopbackPort.h"
#include "support/ImGuiOffscreen.h"
#include "ui/CapturedLog.h"
#include "ui/FrameDriverKit.h"
#include "ui/ImGuiTextCapture.h"
#include "ui/UiTestKit.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>

namespace
{
constexpr float kWidth = 1200.0f, kHeight = 420.0f;
constexpr const char* kWindow = "PJLink";

class PJLinkWindowTest : public ::testing::Test, public FrameDriver
{
protected:
    void SetUp() override
    {
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
        controller.port = vxtest::FreeLoopbackPort(SOCK_STREAM);  // nothing listens: no greeting comes
        projector = std::make_shared<PJLinkProjector>();
        projector->ipAddress = "127.0.0.1";
        projector->name = "Left wall";
        projector->model = "LX-100";
        projector->resolution[0] = 1920;
        projector->resolution[1] = 1200;
        projector->seed = "498e4a67";
        projector->responseText = "Invalid password";
        controller.AddProjector(projector);
        auto second = std::make_shared<PJLinkProjector>();
        second->ipAddress = "127.0.0.3";
        second->responseText = "Power status: On";
        controller.AddProjector(second);
    }
    void TearDown() override
    {
        controller.ClearProjectors();
        ImGui::DestroyContext();
    }
    void Frame() override
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        controller.DrawWindow();
        ImGui::End();
        ImGui::Render();
    }
    // The lock button of the first row: table scope, the row's record, "password", "#image".
    ImGuiID LockId() const
    {
        ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
        const ImGuiID table = ImHashStr("##PJLinkProjectors", 0, window->ID);
        const PJLinkProjector* record = projector.get();
        const ImGuiID row = ImHashData(&record, sizeof record, table);
        return ImHashStr("#image", 0, ImHashStr("password", 0, row));
    }
    // Where hovering gives the widget, swept over the window (or popup).
    ImVec2 Find(ImGuiID id, ImGuiWindow* within)
    {
        for (float fx = 0.005f; fx < 1.0f; fx += 0.005f)
            for (float fy = 0.02f; fy < 1.0f; fy += 0.02f)
            {
                const ImVec2 at(within->Pos.x + within->Size.x * fx, within->Pos.y + within->Size.y * fy);
                MouseTo(at);
                Frame();
                if (GImGui->HoveredIdPreviousFrame == id) return at;
            }
        return ImVec2(-1, -1);
    }
    bool Screenshot(const std::filesystem::path& file)
    {
        vxapp::EglHeadlessContext context;
        if (!context.Create(vxapp::RendererOptions{})) return false;
        vxtest::ImGuiOffscreen target(static_cast<int>(kWidth), static_cast<int>(kHeight));
        if (!target.Ready()) return false;
        for (int i = 0; i < 3; ++i)
        {
            target.NewFrame();
            Frame();
        }
        std::filesystem::create_directories(file.parent_path());
        return vxapp::WriteWindowImagePng(file, target.Draw());
    }

    PJLinkController controller;
    std::shared_ptr<PJLinkProjector> projector;
    CapturedLog log;
};

// The table over a stage of the tests' own objects, for the twin column's choices.
class PJLinkTwinColumnTest : public stagetest::StageTest, public FrameDriver
{
protected:
    void SetUp() override
    {
        StageTest::SetUp();
        CreateHeadlessUiContext();
        ImGui::GetIO().DisplaySize = ImVec2(kWidth, kHeight);
        controller.port = vxtest::FreeLoopbackPort(SOCK_STREAM);  // nothing listens: no greeting comes
        projector = std::make_shared<PJLinkProjector>();
        projector->ipAddress = "127.0.0.1";
        projector->name = "Left wall";
        controller.AddProjector(projector);
    }
    void TearDown() override
    {
        controller.ClearProjectors();
        ImGui::DestroyContext();
        StageTest::TearDown();
    }
    void Frame() override
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
        ImGui::Begin(kWindow, nullptr, ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        controller.DrawWindow();
        ImGui::End();
        ImGui::Render();
    }
    // Where hovering gives the widget, swept over the window (or popup).
    ImVec2 Find(ImGuiID id, const ImGuiWindow* within)
    {
        for (float fx = 0.005f; fx < 1.0f; fx += 0.005f)
            for (float fy = 0.02f; fy < 1.0f; fy += 0.02f)
            {
                const ImVec2 at(within->Pos.x + within->Size.x * fx, within->Pos.y + within->Size.y * fy);
                MouseTo(at);
                Frame();
                if (GImGui->HoveredIdPreviousFrame == id) return at;
            }
        return ImVec2(-1, -1);
    }

    PJLinkController controller;
    std::shared_ptr<PJLinkProjector> projector;
    CapturedLog log;
};
}  // namespace

TEST_F(PJLinkWindowTest, TheTableShowsEachProjectorsColumns)
{
    const std::string text = DrawnWindowText(kWindow, ImVec2(kWidth, kHeight), [this] { controller.DrawWindow(); });
    for (const char* expected : {"Projector name", "Vorexa twin", "Send command", "Response", "Info", "Left wall", "No data",
                                 "None", "PowerOn", "Invalid password", "1920 x 1200 px", "LX-100", "127.0.0.3",
                                 "Power status: On"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // A narrow window keeps the name and the command, and drops the rest.
    const std::string narrow = DrawnWindowText(kWindow, ImVec2(320, kHeight), [this] { controller.DrawWindow(); });
    EXPECT_NE(narrow.find("Send command"), std::string::npos);
    EXPECT_EQ(narrow.find("Response"), std::string::npos);
    EXPECT_EQ(narrow.find("Vorexa twin"), std::string::npos);
}

TEST_F(PJLinkWindowTest, ATypedPasswordIsHiddenAndOkAuthorisesWithItsDigest)
{
    Frames(2);
    const ImVec2 lock = Find(LockId(), ImGui::FindWindowByName(kWindow));
    ASSERT_GE(lock.x, 0.0f) << "the lock button was not found";
    Click(lock);
    ImGuiWindow* popup = TopPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_STREQ(popup->Name, "Enter PJLink password");
    // The password field has the keyboard focus once the dialog shows: typing goes there.
    Frame();
    for (char c : std::string("JBMIAProjectorLink")) ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(c));
    Frames(2);
    EXPECT_EQ(projector->password, "JBMIAProjectorLink");
    const std::string shown = DrawnWindowText(kWindow, ImVec2(kWidth, kHeight), [this] { controller.DrawWindow(); });
    EXPECT_EQ(shown.find("JBMIAProjectorLink"), std::string::npos) << "the password must not be shown";
    ASSERT_TRUE(Screenshot(std::filesystem::path(VX_PJLINK_SHOT_DIR) / "pjlink-password-dialog.png"));

    const ImGuiID ok = ImHashStr("OK", 0, TopPopup()->ID);
    const ImVec2 at = Find(ok, TopPopup());
    ASSERT_GE(at.x, 0.0f);
    Click(at);
    EXPECT_EQ(TopPopup(), nullptr);
    std::lock_guard<std::mutex> hold(projector->lock);
    EXPECT_EQ(projector->digest, "5d8409bc1c3fa39749434aa3a5c38682");
    // A fresh link waiting for its greeting, then the six data queries.
    ASSERT_EQ(projector->pending.size(), 7u);
    EXPECT_EQ(projector->pending.front().text, "PJLINK ?\r");
    EXPECT_EQ(projector->pending.back().text, "%1INST ?\r");
    EXPECT_TRUE(log.Has("PJLink", "Getting initial projector data for \"127.0.0.1\""));
}

// A password the project holds is edited whole, however long, with a character across any
// byte count: its end is where the cursor goes, and a key there changes only that end.
TEST_F(PJLinkWindowTest, APasswordFieldEditsTheWholeStoredPassword)
{
    const std::string stored = std::string(254, 'k') + "\xC3\xBC" + std::string(60, 'q');  // "ü" on bytes 254 and 255
    {
        std::lock_guard<std::mutex> hold(projector->lock);
        projector->password = stored;
    }
    ImGui::GetIO().KeyMap[ImGuiKey_End] = 1;
    Frames(2);
    const ImVec2 lock = Find(LockId(), ImGui::FindWindowByName(kWindow));
    ASSERT_GE(lock.x, 0.0f) << "the lock button was not found";
    Click(lock);
    ASSERT_NE(TopPopup(), nullptr);
    Frames(3);
    ASSERT_NE(ImGui::GetActiveID(), 0u) << "the password field does not have the keyboard focus";
    Press(ImGui::GetKeyIndex(ImGuiKey_End));
    Press(ImGui::GetKeyIndex(ImGuiKey_Backspace));
    Frames(2);
    std::lock_guard<std::mutex> hold(projector->lock);
    EXPECT_EQ(projector->password, stored.substr(0, stored.size() - 1));
}

TEST_F(PJLinkWindowTest, TheDeleteIconRemovesItsProjector)
{
    Frames(2);
    ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
    const ImGuiID table = ImHashStr("##PJLinkProjectors", 0, window->ID);
    const PJLinkProjector* record = controller.Projectors().back().get();
    const ImGuiID remove = ImHashStr("#image", 0, ImHashStr("##deleteButton", 0, ImHashData(&record, sizeof record, table)));
    const ImVec2 at = Find(remove, window);
    ASSERT_GE(at.x, 0.0f);
    Click(at);
    ASSERT_EQ(controller.Projectors().size(), 1u);
    EXPECT_EQ(controller.Projectors().front(), projector);
}

// Send empties the row's response and queues the chosen command behind the link's greeting;
// a response is shown as the projector wrote it, and a projector of unknown size has no size
// line under Info.
TEST_F(PJLinkWindowTest, SendQueuesTheChosenCommandAndResponsesShowAsWritten)
{
    const std::shared_ptr<PJLinkProjector> second = controller.Projectors().back();
    {
        std::lock_guard<std::mutex> hold(second->lock);
        second->responseText = "Lamp at 100% of its life";
        second->selectedCommand = kPJLinkGetName;
    }
    const std::string text = DrawnWindowText(kWindow, ImVec2(kWidth, kHeight), [this] { controller.DrawWindow(); });
    EXPECT_NE(text.find("Lamp at 100% of its life"), std::string::npos) << text;
    EXPECT_EQ(text.find("0 x 0 px"), std::string::npos) << text;

    Frames(2);
    ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
    const ImGuiID table = ImHashStr("##PJLinkProjectors", 0, window->ID);
    const PJLinkProjector* record = second.get();
    const ImVec2 at = Find(ImHashStr("Send", 0, ImHashData(&record, sizeof record, table)), window);
    ASSERT_GE(at.x, 0.0f) << "the Send button was not found";
    Click(at);
    std::lock_guard<std::mutex> hold(second->lock);
    EXPECT_TRUE(second->responseText.empty());
    ASSERT_EQ(second->pending.size(), 2u);
    EXPECT_EQ(second->pending.front().text, "PJLINK ?\r");
    EXPECT_EQ(second->pending.back().text, "%1NAME ?\r");
}

// Stage projectors named alike up to a "##" are offered and shown as twin by their whole names,
// and each entry is its own object.
TEST_F(PJLinkTwinColumnTest, TwinNamesHoldingLabelMarkupAreShownWholeAndApart)
{
    ViewportActor* left = Add(4, glm::vec3(0.0f), "Projector##left");
    ViewportActor* right = Add(4, glm::vec3(1.0f), "Projector##right");
    projector->twin = static_cast<int32_t>(left->VXId());
    auto text = [this] { return DrawnWindowText(kWindow, ImVec2(kWidth, kHeight), [this] { controller.DrawWindow(); }); };
    const std::string before = text();
    EXPECT_NE(before.find("Projector##left"), std::string::npos) << before;

    Frames(2);
    ImGuiWindow* window = ImGui::FindWindowByName(kWindow);
    const ImGuiID table = ImHashStr("##PJLinkProjectors", 0, window->ID);
    const PJLinkProjector* record = projector.get();
    const ImVec2 combo = Find(ImHashStr("##twin", 0, ImHashData(&record, sizeof record, table)), window);
    ASSERT_GE(combo.x, 0.0f) << "the twin combo was not found";
    Click(combo);
    Frame();  // the list as it stands once fitted to its rows
    const ImGuiWindow* list = TopPopup();
    ASSERT_TRUE(list);
    const std::string listed = LettersDrawnInWindow(list);
    EXPECT_NE(listed.find("Projector##left"), std::string::npos) << listed;
    EXPECT_NE(listed.find("Projector##right"), std::string::npos) << listed;
    const int32_t rightId = static_cast<int32_t>(right->VXId());
    // The entry's row, under the object's id, as a name row (ui/Buttons.h NameSelectable) draws it.
    const int row = 0;
    const ImGuiID entryId = ImHashStr("##name", 0, ImHashData(&row, sizeof row, ImHashData(&rightId, sizeof rightId, list->ID)));
    const ImVec2 entry = Find(entryId, list);
    ASSERT_GE(entry.x, 0.0f) << "the entry of the second projector was not found";
    Click(entry);
    EXPECT_EQ(projector->twin, rightId);
    const std::string after = text();
    EXPECT_NE(after.find("Projector##right"), std::string::npos) << after;
}
