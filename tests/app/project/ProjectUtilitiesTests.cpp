#include "app/project/ProjectUtilities.h"
#include "core/util/Preferences.h"
#include "support/TestFolders.h"

#include <fstream>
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
