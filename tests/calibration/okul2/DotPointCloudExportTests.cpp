// The dot cloud file: its exact text, its reading back by the point-cloud reader the models use,
// the log lines of each outcome, and a failed open or write reported as an error.
#include "calibration/okul2/DotPointCloudExport.h"

#include "core/util/ProjectPath.h"
#include "stage/objects/VBatch.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
namespace fs = std::filesystem;

// The open project lives in a folder of its own for the test, and is closed afterwards.
class OpenProject
{
public:
    OpenProject() { SetCurrentProjectPath(folder_ / "show.vxp"); }
    ~OpenProject() { SetCurrentProjectPath({}); }
    fs::path Okul() const { return folder_ / "Okul"; }
    fs::path Cloud(uint32_t id) const { return Okul() / "Stage3_PointClouds" / (std::to_string(id) + "_DOTPC.ply"); }

private:
    vxtest::TempFolder folder_;
};

const char* kHeaderTwo = "ply\r\nformat ascii 1.0\r\nelement vertex 2\r\nproperty float x\r\nproperty float y\r\n"
                         "property float z\r\nproperty uint8 red\r\nproperty uint8 green\r\nproperty uint8 blue\r\n"
                         "end_header\r\n";

TEST(DotPointCloudExport, WritesTheFileAndReadsBack)
{
    CapturedLog log;
    OpenProject project;
    ASSERT_TRUE(ExportDotPointCloud(42, {1.0f, 0.5f, 0.0f}, {{0.0f, 0.0f, 0.0f}, {1.5f, -2.0f, 3.25f}}));
    EXPECT_EQ(vxtest::ReadFile(project.Cloud(42)),
              std::string(kHeaderTwo) + "0 0 0 255 127 0\r\n1.5 -2 3.25 255 127 0\r\n");
    EXPECT_TRUE(log.Has("Okul", "Exporting PLY file..."));
    EXPECT_TRUE(log.Has("Okul", "Point cloud file exported ..."));

    std::vector<glm::vec3> read;
    ASSERT_TRUE(ReadPlyPoints(project.Cloud(42), read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], glm::vec3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(read[1], glm::vec3(1.5f, -2.0f, 3.25f));
}

TEST(DotPointCloudExport, AReaderOfTheEarlierCloudReadsItWholeWhileTheNextIsWritten)
{
    // The Okul system may be reading the cloud (a rebuild asked for by the render switch) while
    // the next alignment writes it: the reader keeps the whole earlier file, the next file takes
    // its place whole, and nothing else is left in the folder.
    OpenProject project;
    ASSERT_TRUE(ExportDotPointCloud(42, {1.0f, 0.5f, 0.0f}, {{0.0f, 0.0f, 0.0f}, {1.5f, -2.0f, 3.25f}}));
    const std::string earlier = std::string(kHeaderTwo) + "0 0 0 255 127 0\r\n1.5 -2 3.25 255 127 0\r\n";
    ASSERT_EQ(vxtest::ReadFile(project.Cloud(42)), earlier);
    std::ifstream reader(project.Cloud(42), std::ios::binary);
    ASSERT_TRUE(reader.is_open());

    const std::vector<glm::vec3> next = {{4.0f, 5.0f, 6.0f}, {7.0f, 8.0f, 9.0f}, {-1.0f, -2.0f, -3.0f}};
    ASSERT_TRUE(ExportDotPointCloud(42, {0.0f, 0.0f, 1.0f}, next));
    const std::string read((std::istreambuf_iterator<char>(reader)), std::istreambuf_iterator<char>());
    EXPECT_EQ(read, earlier);

    std::vector<glm::vec3> points;
    ASSERT_TRUE(ReadPlyPoints(project.Cloud(42), points));
    EXPECT_EQ(points.size(), next.size());
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(project.Cloud(42).parent_path()))
        names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"42_DOTPC.ply"});
}

TEST(DotPointCloudExport, PointLineFormatting)
{
    struct Case
    {
        glm::vec3 point, colour;
        const char* line;
    };
    const Case cases[] = {
        {{1234567.0f, 0.1f, -0.000012345f}, {0.2f, 1.0f, 0.999f}, "1.23457e+06 0.1 -1.2345e-05 51 255 254"},
        {{100000.0f, 123456.0f, 0.5f}, {0.0f, 0.0f, 1.0f}, "100000 123456 0.5 0 0 255"},
        // Colours outside 0..1 are held at the ends rather than wrapped.
        {{1.0f, 2.0f, 3.0f}, {-0.5f, 1.5f, 0.5f}, "1 2 3 0 255 127"},
        // A colour that is not a number is written as 0, infinities as the nearer end.
        {{1.0f, 2.0f, 3.0f}, {std::nanf(""), INFINITY, -INFINITY}, "1 2 3 0 255 0"},
    };
    vxtest::TempFolder folder;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        const fs::path file = folder / "cloud.ply";
        ASSERT_TRUE(WriteDotPointCloudFile(file, c.colour, {c.point}));
        const std::string text = vxtest::ReadFile(file);
        const std::string body = text.substr(text.find("end_header\r\n") + 12);
        EXPECT_EQ(body, std::string(c.line) + "\r\n");
        EXPECT_NE(text.find("element vertex 1\r\n"), std::string::npos);
    }
}

TEST(DotPointCloudExport, NothingWrittenWithoutPointsOrFolder)
{
    {
        CapturedLog log;
        OpenProject project;
        EXPECT_FALSE(ExportDotPointCloud(3, {1, 1, 1}, {}));
        EXPECT_TRUE(log.Has("Okul", "Nothing to export."));
        EXPECT_FALSE(log.Has("Okul", "Exporting PLY file..."));
        EXPECT_FALSE(fs::exists(project.Cloud(3)));
    }
    {
        CapturedLog log;
        SetCurrentProjectPath({});
        EXPECT_FALSE(ExportDotPointCloud(3, {1, 1, 1}, {{1, 2, 3}}));
        EXPECT_TRUE(log.Has("Okul", "Working directory does not exist."));
        EXPECT_FALSE(log.Has("Okul", "exported"));
    }
}

TEST(DotPointCloudExport, FailedOpenIsAnErrorNotASuccess)
{
    // The stage folder is a file: nothing can be opened below it.
    {
        CapturedLog log;
        OpenProject project;
        fs::create_directories(project.Okul());
        vxtest::WriteFile(project.Okul() / "Stage3_PointClouds", "not a folder");
        EXPECT_FALSE(ExportDotPointCloud(7, {1, 0, 0}, {{1, 2, 3}}));
        EXPECT_TRUE(log.Has("Okul", "could not be written"));
        EXPECT_FALSE(log.Has("Okul", "exported ..."));
        EXPECT_EQ(vxtest::ReadFile(project.Okul() / "Stage3_PointClouds"), "not a folder");
    }
    // The file's name is taken by a folder, which stays.
    {
        CapturedLog log;
        OpenProject project;
        fs::create_directories(project.Cloud(7));
        EXPECT_FALSE(ExportDotPointCloud(7, {1, 0, 0}, {{1, 2, 3}}));
        EXPECT_TRUE(log.Has("Okul", "could not be written"));
        EXPECT_FALSE(log.Has("Okul", "exported ..."));
        EXPECT_TRUE(fs::is_directory(project.Cloud(7)));
    }
}

TEST(DotPointCloudExport, FailedWriteIsReported)
{
    // A device that opens but takes no bytes.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    std::vector<glm::vec3> many(20000, glm::vec3(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(WriteDotPointCloudFile("/dev/full", {1, 1, 1}, many));
    EXPECT_TRUE(fs::exists("/dev/full"));
}
} // namespace
