#include "app/project/ProjectUtilities.h"
#include "core/util/Preferences.h"
#include "support/TestFolders.h"

#include <fstream>
#include <iterator>
#include <set>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace
{
TEST(ProjectUtilities, ExportFileNamesStayInTheFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"Screen 1", "Screen 1.png"},      {"front.mov", "front.png"},   {"a.b.c", "a.b.png"},
        {"../../etc/passwd", ".._..png"}, {"sub/dir\\name", "sub_dir_name.png"}, {"C:evil", "C_evil.png"},
        {"", "unnamed.png"},               {"..", "unnamed.png"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(QAExportFileName(name), expected) << name;
}

TEST(ProjectUtilities, TexturesOfObjectsNamedAlikeEachKeepTheirOwnFile)
{
    vxtest::TempFolder out;
    std::vector<fs::path> written;
    SetQAExportSource([&] {
        auto writer = [&](const char* content) {
            return [&written, content](const fs::path& p) {
                std::ofstream(p) << content;
                written.push_back(p);
                return true;
            };
        };
        // A stage object and a video output of one name, and two names that differ after a dot.
        return std::vector<QAExportItem>{{"Output 1", writer("object")},
                                         {"Screen 1.5", writer("screen 5")},
                                         {"Screen 1.7", writer("screen 7")},
                                         {"Output 1", writer("output")}};
    });
    EXPECT_EQ(QAExportTextures(out.Path(), 0), 4);
    SetQAExportSource(nullptr);
    ASSERT_EQ(written.size(), 4u);
    std::set<fs::path> distinct(written.begin(), written.end());
    EXPECT_EQ(distinct.size(), 4u);
    // The first of each name keeps the name it always had, so stored references still match.
    EXPECT_EQ(written[0].filename(), "Output 1.png");
    EXPECT_EQ(written[1].filename(), "Screen 1.png");
    const char* contents[] = {"object", "screen 5", "screen 7", "output"};
    for (size_t i = 0; i < written.size(); ++i)
    {
        std::ifstream in(written[i]);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, contents[i]) << written[i];
    }
}

TEST(ProjectUtilities, TextureExportWritesIntoItsNumberedFolder)
{
    vxtest::TempFolder out;
    std::vector<fs::path> written;
    SetQAExportSource([&] {
        auto writer = [&](const fs::path& p) {
            std::ofstream(p) << "png";
            written.push_back(p);
            return true;
        };
        return std::vector<QAExportItem>{{"Screen.001", writer}, {"../Escape", writer}};
    });
    EXPECT_EQ(QAExportTextures(out.Path(), 3), 2);
    ASSERT_EQ(written.size(), 2u);
    for (const fs::path& p : written) EXPECT_EQ(p.parent_path(), out / "TEX3");
    EXPECT_EQ(QAExportDmx(out.Path(), 3), 0);
    EXPECT_TRUE(fs::is_directory(out / "DMX3"));
    EXPECT_EQ(QAExportPerformance(out.Path(), 3), 0);
    EXPECT_TRUE(fs::is_directory(out / "PERF3"));
    SetQAExportSource(nullptr);
}
}
