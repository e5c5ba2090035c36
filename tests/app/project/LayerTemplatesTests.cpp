#include "app/project/LayerTemplates.h"
#include "app/project/ProjectTestKit.h"
#include "app/project/TemplateFolders.h"
#include "app/project/TemplateHeader.h"
#include "app/project/TemplateTestFiles.h"
#include "core/util/LogCapture.h"
#include "core/util/PlatformLogBridge.h"
#include "platform/PlatformLog.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace
{
class LayerTemplatesTest : public ProjectTest
{
protected:
    vxtest::ScopedAppFolders apps;

    static const LayerTemplateInfo* Find(const std::string& fileName)
    {
        for (const auto& info : GetLayerTemplates())
            if (info->path.filename() == fileName) return info.get();
        return nullptr;
    }
};

TEST_F(LayerTemplatesTest, StartupLoadsTheTemplates)
{
    vxtest::WriteTemplate(StockTemplatesFolder() / "Intro.lay", "{}");
    ProjectManager other;
    other.Startup();
    EXPECT_NE(Find("Intro.lay"), nullptr);
}

// A template is a ".lay" file, its extension in lower or upper case; a file whose extension is
// only a part of that (".la", ".a", ".y") is no template, even when it holds JSON.
TEST_F(LayerTemplatesTest, ExtensionTest)
{
    EXPECT_TRUE(IsLayerTemplateFile("a/Intro.lay"));
    EXPECT_TRUE(IsLayerTemplateFile("a/Notes.LAY"));
    for (const char* other : {"a/x.la", "a/x.a", "a/x.y", "a/x.L", "a/x.LA", "a/x.AY", "a/x.y.LAY.", "a/x.lay.LAY"})
        EXPECT_EQ(IsLayerTemplateFile(other), std::string(other) == "a/x.lay.LAY") << other;
    EXPECT_FALSE(IsLayerTemplateFile("a/Notes.Lay"));
    EXPECT_FALSE(IsLayerTemplateFile("a/readme.txt"));
    EXPECT_FALSE(IsLayerTemplateFile("a/noextension"));

    vxtest::WriteTemplate(StockTemplatesFolder() / "Intro.lay", "{}");
    vxtest::WriteTemplate(StockTemplatesFolder() / "Notes.la", "{}");
    vxtest::WriteTemplate(UserTemplatesFolder() / "Draft.a", "{}");
    vxtest::WriteTemplate(UserTemplatesFolder() / "Mine.LAY", "{}");
    pm->LoadLayerTemplates();
    ASSERT_EQ(GetLayerTemplates().size(), 2u);
    EXPECT_NE(Find("Intro.lay"), nullptr);
    EXPECT_NE(Find("Mine.LAY"), nullptr);
}

TEST_F(LayerTemplatesTest, StockAndUserTemplatesWithTheirMembers)
{
    vxtest::WriteTemplate(StockTemplatesFolder() / "Intro.lay",
                          R"({"Timestamp":"5. Mar 21, 14:03:09","Category":"Shows","Shortcut":3,"Keywords":"fade in","Nodes":[]})");
    vxtest::WriteTemplate(StockTemplatesFolder() / "Notes.LAY", R"({})");
    vxtest::WriteTemplate(StockTemplatesFolder() / "readme.txt", R"(not json)");
    vxtest::WriteTemplate(UserTemplatesFolder() / "Mine.lay", R"({"Timestamp":"garbage","Shortcut":"x"})");
    vxtest::LogCapture log;

    pm->LoadLayerTemplates();

    ASSERT_EQ(GetLayerTemplates().size(), 3u);
    const LayerTemplateInfo* intro = Find("Intro.lay");
    ASSERT_NE(intro, nullptr);
    EXPECT_EQ(intro->name, "Intro");
    EXPECT_TRUE(intro->stock);
    EXPECT_EQ(intro->category, "Shows");
    EXPECT_EQ(intro->shortcut, 3);
    EXPECT_EQ(intro->keywords, "fade in");
    EXPECT_TRUE(intro->hasTimestamp);
    int64_t stamp = 0;
    ASSERT_TRUE(ParseTimestampText("5. Mar 21, 14:03:09", stamp));
    EXPECT_EQ(intro->timestamp, stamp);
    EXPECT_TRUE(intro->loaded);
    EXPECT_NE(intro->json.find("\"Nodes\":[]"), std::string::npos);
    EXPECT_EQ(intro->searchScore, 1);

    const LayerTemplateInfo* mine = Find("Mine.lay");
    ASSERT_NE(mine, nullptr);
    EXPECT_FALSE(mine->stock);
    EXPECT_FALSE(mine->hasTimestamp);
    EXPECT_EQ(mine->timestamp, 0);
    EXPECT_EQ(mine->shortcut, -1);
    EXPECT_EQ(mine->category, "");

    EXPECT_NE(Find("Notes.LAY"), nullptr);
    EXPECT_FALSE(log.Contains("readme.txt"));
    EXPECT_TRUE(log.Contains("Loading stock layer templates from \"" + StockTemplatesFolder().string() + "\"."));
    EXPECT_TRUE(log.Contains("Loading user layer templates from \"" + UserTemplatesFolder().string() + "\"."));
    EXPECT_TRUE(log.Contains("Loading layer templates finished. 3 templates loaded."));

    // A reload starts from an empty list.
    pm->LoadLayerTemplates();
    EXPECT_EQ(GetLayerTemplates().size(), 3u);
}

TEST_F(LayerTemplatesTest, UserTemplateWithAStockNameIsRejectedCaseSensitively)
{
    vxtest::WriteTemplate(StockTemplatesFolder() / "Intro.lay", "{}");
    vxtest::WriteTemplate(UserTemplatesFolder() / "Intro.lay", "{}");
    vxtest::WriteTemplate(UserTemplatesFolder() / "intro.lay", "{}");
    vxtest::LogCapture log;
    pm->LoadLayerTemplates();
    EXPECT_TRUE(log.Contains("User layer template \"Intro.lay\" was not loaded because a stock layer template with "
                             "the same name exists."));
    ASSERT_EQ(GetLayerTemplates().size(), 2u);
    EXPECT_TRUE(Find("Intro.lay")->stock);
    ASSERT_NE(Find("intro.lay"), nullptr);
    EXPECT_FALSE(Find("intro.lay")->stock);
}

// A user template whose name is a stock one's, its extension in the other case, would be listed
// beside it under the same name: it is refused like one of the very same file name.
TEST_F(LayerTemplatesTest, UserTemplateNamedLikeAStockOneInTheOtherExtensionCaseIsRejected)
{
    vxtest::WriteTemplate(StockTemplatesFolder() / "A.lay", "{}");
    vxtest::WriteTemplate(StockTemplatesFolder() / "B.LAY", "{}");
    vxtest::WriteTemplate(UserTemplatesFolder() / "A.LAY", "{}");
    vxtest::WriteTemplate(UserTemplatesFolder() / "B.lay", "{}");
    vxtest::WriteTemplate(UserTemplatesFolder() / "a.LAY", "{}");
    vxtest::LogCapture log;
    pm->LoadLayerTemplates();
    for (const char* name : {"A.LAY", "B.lay"})
        EXPECT_TRUE(log.Contains(std::string("User layer template \"") + name +
                                 "\" was not loaded because a stock layer template with the same name exists."))
            << name;
    ASSERT_EQ(GetLayerTemplates().size(), 3u);
    EXPECT_TRUE(Find("A.lay")->stock);
    EXPECT_TRUE(Find("B.LAY")->stock);
    ASSERT_NE(Find("a.LAY"), nullptr) << "the names are compared case-sensitively";
    EXPECT_FALSE(Find("a.LAY")->stock);
}

TEST_F(LayerTemplatesTest, UnparsableFileIsSkippedAndTheLoadGoesOn)
{
    vxtest::WriteTemplate(StockTemplatesFolder() / "Bad.lay", "{\"Category\":");
    vxtest::WriteTemplate(StockTemplatesFolder() / "Good.lay", "{}");
    vxtest::LogCapture log;
    pm->LoadLayerTemplates();
    EXPECT_TRUE(log.Contains("Failed to parse template file \"" + (StockTemplatesFolder() / "Bad.lay").string() + "\"."));
    ASSERT_EQ(GetLayerTemplates().size(), 1u);
    EXPECT_NE(Find("Good.lay"), nullptr);
}

TEST_F(LayerTemplatesTest, MissingStockFolderIsMadeAndNothingIsLoaded)
{
    fs::remove_all(TemplatesFolder());
    vxtest::LogCapture log;
    pm->LoadLayerTemplates();
    EXPECT_TRUE(log.Contains("Folder \"" + StockTemplatesFolder().string() +
                             "\" was missing and was recreated. No templates loaded."));
    EXPECT_FALSE(log.Contains("Loading user layer templates"));
    EXPECT_TRUE(fs::is_directory(StockTemplatesFolder()));
    // Made as well, so that a drop before the next load finds its folder.
    EXPECT_TRUE(fs::is_directory(UserTemplatesFolder()));
    EXPECT_TRUE(GetLayerTemplates().empty());
}

TEST_F(LayerTemplatesTest, MissingUserFolderIsMadeAndTheStockTemplatesStay)
{
    vxtest::WriteTemplate(StockTemplatesFolder() / "Intro.lay", "{}");
    fs::remove_all(UserTemplatesFolder());
    vxtest::LogCapture log;
    pm->LoadLayerTemplates();
    EXPECT_TRUE(log.Contains("Folder \"" + UserTemplatesFolder().string() +
                             "\" was missing and was recreated. No templates loaded."));
    EXPECT_TRUE(fs::is_directory(UserTemplatesFolder()));
    EXPECT_EQ(GetLayerTemplates().size(), 1u);
}

TEST_F(LayerTemplatesTest, ScoresCountTheWordsFound)
{
    vxtest::WriteTemplate(StockTemplatesFolder() / "Intro.lay", R"({"Category":"Loop"})");
    vxtest::WriteTemplate(StockTemplatesFolder() / "Outro.lay", R"({"Keywords":"end credits"})");
    vxtest::WriteTemplate(StockTemplatesFolder() / "Looper.lay", R"({})");
    pm->LoadLayerTemplates();

    // Two spaces part the words as one does: the empty piece between them is no word.
    ScoreLayerTemplates("INTRO  loop");
    EXPECT_EQ(Find("Intro.lay")->searchScore, 2);
    EXPECT_EQ(Find("Outro.lay")->searchScore, 0);
    EXPECT_EQ(Find("Looper.lay")->searchScore, 1);

    ScoreLayerTemplates("credits ");  // a trailing space gives no empty word
    EXPECT_EQ(Find("Outro.lay")->searchScore, 1);
    EXPECT_EQ(Find("Intro.lay")->searchScore, 0);

    ScoreLayerTemplates("");
    for (const auto& info : GetLayerTemplates()) EXPECT_EQ(info->searchScore, 1);
}

TEST_F(LayerTemplatesTest, WriteBackPutsTheFourMembersLastInOrder)
{
    const fs::path file = UserTemplatesFolder() / "Mine.lay";
    vxtest::WriteTemplate(file, "{\n  \"Keywords\": \"old\",\n  \"Nodes\": [1, 2],\n  \"Stock\": true,\n  \"Name\": \"x\"\n}");
    LayerTemplateInfo info;
    info.path = file;
    info.category = "Shows";
    info.stock = false;
    info.shortcut = 7;
    info.keywords = "fade \"in\"";
    vxtest::LogCapture log;

    ASSERT_TRUE(WriteLayerTemplateInfo(info));

    EXPECT_EQ(vxtest::ReadFile(file),
              R"({"Nodes":[1,2],"Name":"x","Category":"Shows","Stock":false,"Shortcut":7,"Keywords":"fade \"in\""})");
    EXPECT_TRUE(log.Contains("Template \"" + file.string() + "\" updated."));
}

TEST_F(LayerTemplatesTest, WriteBackOfAMissingOrBrokenFileWritesNothing)
{
    LayerTemplateInfo info;
    info.path = UserTemplatesFolder() / "Gone.lay";
    EXPECT_FALSE(WriteLayerTemplateInfo(info));
    EXPECT_FALSE(fs::exists(info.path));

    info.path = UserTemplatesFolder() / "Broken.lay";
    vxtest::WriteTemplate(info.path, "{\"Nodes\":");
    vxtest::LogCapture log;
    EXPECT_FALSE(WriteLayerTemplateInfo(info));
    EXPECT_EQ(vxtest::ReadFile(info.path), "{\"Nodes\":");
    EXPECT_FALSE(log.Contains("updated"));
}

// Hostile template files never stop the others from loading: each damaged one is refused with
// its line, the large but sound ones load, and the good template beside them is listed.
TEST_F(LayerTemplatesTest, DamagedAndHostileTemplateFilesAreRefusedOneByOne)
{
    std::string wide = "{\"Nodes\":[";
    for (int i = 0; i < 1000000; ++i) wide += i ? ",{}" : "{}";
    wide += "]}";
    struct Case
    {
        const char* file;
        std::string text;
        bool listed;
    };
    const Case cases[] = {
        {"Deep.lay", "{\"Nodes\":" + std::string(200000, '[') + std::string(200000, ']') + "}", false},
        {"Cut.lay", R"({"Category":"Shows","Nodes":[{"VXId":)", false},
        {"Garbage.lay", std::string("\x00\x01\xfe\xff\x13garbage", 12), false},
        {"NaN.lay", R"({"Shortcut":NaN})", false},
        {"Array.lay", "[1, 2, 3]", false},
        {"WrongTypes.lay", R"({"Category":5,"Shortcut":"x","Keywords":[],"Stock":{}})", true},
        {"HugeText.lay", "{\"Keywords\":\"" + std::string(100u << 20, 'k') + "\"}", true},
        {"Wide.lay", wide, true},
        {"Good.lay", R"({"Category":"Shows","Nodes":[]})", true},
    };
    for (const Case& c : cases) vxtest::WriteTemplate(UserTemplatesFolder() / c.file, c.text);
    vxtest::LogCapture log;
    ConnectPlatformLog();

    pm->LoadLayerTemplates();

    for (const Case& c : cases)
    {
        EXPECT_EQ(Find(c.file) != nullptr, c.listed) << c.file;
        const std::string refused = "Failed to parse template file \"" + (UserTemplatesFolder() / c.file).string();
        EXPECT_EQ(log.Contains(refused), !c.listed) << c.file << "\n" << log.Text().substr(0, 2000);
    }
    EXPECT_TRUE(log.Contains("Deep.lay: not readable as JSON at offset 520 (nesting deeper than 512 levels)"))
        << log.Text().substr(0, 2000);
    vxplatform::SetPlatformLogSink(nullptr);
}
}

// A hand-edited "Shortcut" outside the letters a to z is no shortcut: the list holds -1 for it,
// as every reader of the list (the layer editor's keys, the preferences' combo) takes it.
TEST_F(LayerTemplatesTest, AShortcutOutsideTheLettersIsReadAsNone)
{
    struct Case
    {
        const char* file;
        const char* shortcut;
        int read;
    };
    const Case cases[] = {{"None.lay", "-1", -1},   {"Negative.lay", "-5", -1}, {"First.lay", "0", 0},
                          {"Last.lay", "25", 25},   {"PastZ.lay", "26", -1},     {"Far.lay", "1000", -1},
                          {"Lowest.lay", "-2147483648", -1}};
    for (const Case& c : cases)
        vxtest::WriteTemplate(UserTemplatesFolder() / c.file, std::string(R"({"Shortcut":)") + c.shortcut + "}");
    pm->LoadLayerTemplates();
    for (const Case& c : cases)
    {
        const LayerTemplateInfo* info = Find(c.file);
        ASSERT_NE(info, nullptr) << c.file;
        EXPECT_EQ(info->shortcut, c.read) << c.file;
    }
}
