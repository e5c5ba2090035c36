// The Quick tips window in real Dear ImGui frames: the topic of an info icon, the user guide's
// link and the topic's shortcuts read from the web services' cache file. What the window shows
// is read back through Dear ImGui's text log (the group headings are drawn lines with text,
// which the log does not see: the desktop test finds them on the screen).
#include "ui/UiTestKit.h"
#include "core/util/LogCapture.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/PlatformLogBridge.h"
#include "core/util/WebLinks.h"
#include "platform/PlatformLog.h"
#include "remote_services/WebServices.h"
#include "support/TestFolders.h"
#include "ui/Buttons.h"
#include "ui/VWindowBase.h"
#include "ui/WindowRegistry.h"
#include "panels/QuickTips.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

namespace
{
int Count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class QuickTipsTest : public UiFrameTest
{
protected:
    void SetUp() override
    {
        UiFrameTest::SetUp();
        BuildWindowRegistry();
        CloseAllWindows();
        SetShowToolWindowHook([](int index) {
            WindowRegistryEntry* entry = RegistryEntry(index);
            if (!entry || !entry->window) return;
            entry->window->open = true;
            RequestWindowFocus(entry->title);
        });
        GetQuickTipsState() = QuickTipsState{};
        ClearWebLinks();
    }
    void TearDown() override
    {
        SetShowToolWindowHook(nullptr);
        GetQuickTipsState() = QuickTipsState{};
        ClearWebLinks();
        CloseAllWindows();
        UiFrameTest::TearDown();
    }
    void PutCacheFile(const std::string& text)
    {
        std::filesystem::create_directories(folders.DataDir() / "cache");
        vxtest::WriteFile(folders.DataDir() / "cache" / "shortcuts.data", text);
    }
    void PutFixture() { PutCacheFile(vxtest::ReadFile(std::filesystem::path(VX_TEST_DATA_DIR) / "quicktips" / "shortcuts.data")); }

    // One main-window frame with the Quick tips window; the text it showed ("" when it was not
    // drawn).
    std::string Frame()
    {
        std::string shown;
        RawFrame([&] {
            ServeWindowFocusRequest();
            if (BeginRegistryWindow(kQuickTipsWindow, 0, 1))
            {
                ImGui::LogToBuffer();
                DrawHelpWindowBody();
                shown = GImGui->LogBuffer.c_str();
                ImGui::LogFinish();
                ImGui::End();
            }
        });
        return shown;
    }

    vxtest::ScopedAppFolders folders;
};

TEST_F(QuickTipsTest, LinkKeyIsTheFirstWordLowerCased)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Timeline", "timeline"},       {"Polygon Mask Node", "polygon"}, {"Mesh Warp Node", "mesh"},
        {"Perspective Warp Node", "perspective"}, {"Viewport", "viewport"}, {"", ""}};
    for (const auto& [topic, key] : cases) EXPECT_EQ(QuickTipsLinkKey(topic), key) << topic;
}

TEST_F(QuickTipsTest, OpensOnATopicWithItsLinkAndTheShortcutsOfTheCacheFile)
{
    PutFixture();
    ASSERT_TRUE(LoadShortcutsList());
    RegisterWebLink("timeline", "https://guide.example/timeline");
    EXPECT_EQ(Frame(), "");  // closed until an info icon opens it

    OpenQuickTips(nullptr, "Timeline");
    EXPECT_TRUE(RegistryEntry(kQuickTipsWindow)->window->open);
    EXPECT_EQ(GetQuickTipsState().link, "https://guide.example/timeline");
    Frame();
    const std::string shown = Frame();
    EXPECT_NE(shown.find("Timeline"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Using the Timeline"), std::string::npos) << shown;
    EXPECT_EQ(Count(shown, "Shortcuts"), 1) << shown;
    EXPECT_NE(shown.find("Space - Play or pause the focused timeline"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Home - Jump to the start"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Ctrl+, - Previous marker"), std::string::npos) << shown;
    // Entries without both texts are left out; other topics' shortcuts do not show.
    EXPECT_EQ(shown.find("left out"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("without a shortcut member"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Translate"), std::string::npos) << shown;
}

TEST_F(QuickTipsTest, TwoTopicsOfOneNameShowTwoHeadersAndNoLinkShowsNoButton)
{
    PutFixture();
    ASSERT_TRUE(LoadShortcutsList());
    OpenQuickTips(nullptr, "Viewport");
    Frame();
    const std::string shown = Frame();
    EXPECT_EQ(Count(shown, "Shortcuts"), 2) << shown;
    EXPECT_NE(shown.find("T - Translate"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Keypad 1 - Orbit mode"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Using the"), std::string::npos) << shown;
    // Loaded a second time, the list is replaced rather than doubled.
    ASSERT_TRUE(LoadShortcutsList());
    EXPECT_EQ(Count(Frame(), "Shortcuts"), 2);
}

TEST_F(QuickTipsTest, WithoutACacheFileOrATopicTheWindowShowsNoShortcuts)
{
    EXPECT_FALSE(LoadShortcutsList());
    PutCacheFile("{ not json");
    EXPECT_FALSE(LoadShortcutsList());
    EXPECT_TRUE(GetQuickTipsState().shortcutTopics.empty());

    ShowToolWindow(kQuickTipsWindow);
    Frame();
    EXPECT_NE(Frame().find("Click on info icons to show quick tips."), std::string::npos);
    OpenQuickTips(nullptr, "Timeline");
    const std::string shown = Frame();
    EXPECT_NE(shown.find("Timeline"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Shortcuts"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Click on info icons"), std::string::npos) << shown;
}

// The cache file holds a web answer: one that would nest past the bounded reader or is longer
// than an answer may be is refused with a line, and the shortcuts read before stay.
TEST_F(QuickTipsTest, AHostileCacheFileIsRefusedAndKeepsTheListReadBefore)
{
    ConnectPlatformLog();
    vxtest::LogCapture log;
    PutFixture();
    ASSERT_TRUE(LoadShortcutsList());
    const size_t topics = GetQuickTipsState().shortcutTopics.size();
    ASSERT_GT(topics, 0u);
    const std::string path = (folders.DataDir() / "cache" / "shortcuts.data").string();
    std::string chain;
    while (chain.size() < (1u << 20)) chain += "{\"a\":";
    struct Case
    {
        const char* name;
        std::string text;
        std::string line;
    } cases[] = {
        {"1 MiB of [", std::string(1u << 20, '['), path + ": not readable as JSON at offset 512 (nesting deeper than 512 levels)"},
        {"a 1 MiB {\"a\": chain", chain, path + ": not readable as JSON at offset 2560"},
        {"cut short", "{\"Viewport\": {\"Camera\": [{\"shortcut\": \"F\"", path + ": not readable as JSON at offset"},
        {"past the bound", "{\"T\": {\"G\": [{\"shortcut\": \"" + std::string(WebServices::kMaxAnswerBytes, 'x') + "\"}]}}",
         "larger than " + std::to_string(WebServices::kMaxAnswerBytes) + " bytes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Reset();
        PutCacheFile(c.text);
        EXPECT_FALSE(LoadShortcutsList());
        EXPECT_EQ(GetQuickTipsState().shortcutTopics.size(), topics);
        EXPECT_TRUE(log.Contains(c.line)) << log.Text().substr(0, 2000);
    }
    vxplatform::SetPlatformLogSink(nullptr);
}

TEST_F(QuickTipsTest, OpeningTheCollapsedWindowExpandsAndFocusesIt)
{
    ShowToolWindow(kQuickTipsWindow);
    Frame();
    ImGuiWindow* window = ImGui::FindWindowByName(RegistryEntry(kQuickTipsWindow)->title.c_str());
    ASSERT_NE(window, nullptr);
    window->Collapsed = true;
    RawFrame([] { ImGui::Begin("Other"); ImGui::End(); });
    EXPECT_EQ(Frame(), "");
    // The topic is kept as a copy: the caller's text may go away.
    std::string topic = "Mesh Warp Node";
    OpenQuickTips(nullptr, topic.c_str());
    topic.assign(topic.size(), 'x');
    Frame();
    const std::string shown = Frame();
    EXPECT_FALSE(window->Collapsed);
    EXPECT_EQ(GImGui->NavWindow, window);
    EXPECT_NE(shown.find("Mesh Warp Node"), std::string::npos) << shown;
}
}  // namespace
