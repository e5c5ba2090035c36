#include "core/util/OutsideFile.h"

#include "LogCapture.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LutFileReaders.h"
#include "core/util/ModelLoading.h"
#include "core/util/ProjectFileProbe.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The kinds of path that must never be read whole.
enum class Hostile
{
    Fifo,          // would block the reader for good
    LinkToZero,    // endless bytes
    SparseOverCap, // 1 GiB + 1 byte that takes no disk space
};

void Make(Hostile kind, const fs::path& path)
{
    switch (kind)
    {
    case Hostile::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path; break;
    case Hostile::LinkToZero: fs::create_symlink("/dev/zero", path); break;
    case Hostile::SparseOverCap:
    {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(kOutsideFileLimit + 1)), 0);
        ::close(fd);
        break;
    }
    }
}

const char* Name(Hostile kind)
{
    switch (kind)
    {
    case Hostile::Fifo: return "FIFO";
    case Hostile::LinkToZero: return "link to /dev/zero";
    case Hostile::SparseOverCap: return "sparse file over 1 GiB";
    }
    return "";
}

class OutsideFileTest : public ::testing::Test
{
protected:
    vxtest::TempFolder temp;
    vxtest::LogCapture log;
};
}

TEST_F(OutsideFileTest, RegularFilesAndLinksToThemAreReadWhole)
{
    const std::string content("one\r\ntwo\0three", 14);
    vxtest::WriteFile(temp / "a.bin", content);
    fs::create_symlink(temp / "a.bin", temp / "link.bin");
    for (const char* name : {"a.bin", "link.bin"})
    {
        std::string bytes = "old";
        OutsideFileResult r = ReadOutsideFile(temp / name, bytes);
        EXPECT_TRUE(r.Ok()) << name << ": " << r.error;
        EXPECT_EQ(bytes, content) << name;
    }
    vxtest::WriteFile(temp / "empty", "");
    std::string bytes = "old";
    EXPECT_TRUE(ReadOutsideFile(temp / "empty", bytes).Ok());
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(log.Text(), "");
}

TEST_F(OutsideFileTest, TheLimitIsTheLargestSizeRead)
{
    vxtest::WriteFile(temp / "ten", "0123456789");
    std::string bytes;
    EXPECT_TRUE(ReadOutsideFile(temp / "ten", bytes, 10).Ok());
    EXPECT_EQ(bytes, "0123456789");
    bytes = "kept";
    OutsideFileResult r = ReadOutsideFile(temp / "ten", bytes, 9);
    EXPECT_EQ(r.status, OutsideFileStatus::TooLarge);
    EXPECT_TRUE(r.Refused());
    EXPECT_EQ(bytes, "kept");
    EXPECT_TRUE(log.Contains("[error][Filesystem] Refused to read \"" + (temp / "ten").string() +
                             "\": it is larger than 9 bytes."))
        << log.Text();
}

TEST_F(OutsideFileTest, MissingFilesAndFoldersFailWithoutALine)
{
    struct Case { fs::path path; OutsideFileStatus status; };
    fs::create_directory(temp / "folder.vx");
    vxtest::WriteFile(temp / "file", "x");
    const Case cases[] = {
        {temp / "none", OutsideFileStatus::Missing},
        {temp / "file" / "below", OutsideFileStatus::Missing},
        {temp / "folder.vx", OutsideFileStatus::Folder},
    };
    for (const Case& c : cases)
    {
        std::string bytes = "kept";
        OutsideFileResult r = ReadOutsideFile(c.path, bytes);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_FALSE(r.Refused());
        EXPECT_FALSE(r.error.empty());
        EXPECT_EQ(bytes, "kept");
        EXPECT_EQ(CheckOutsideFile(c.path).status, c.status) << c.path;
    }
    EXPECT_EQ(log.Text(), "");
}

// Every reader of outside files refuses FIFOs, devices and oversized files with one line,
// without blocking and without trying to hold the bytes.
TEST_F(OutsideFileTest, EveryReaderRefusesFifosDevicesAndOversizedFiles)
{
    struct Reader
    {
        const char* name;
        const char* fileName;
        std::function<bool(const fs::path&)> read;
    };
    const Reader readers[] = {
        {"ReadOutsideFile", "a.bin", [](const fs::path& p) { std::string b; return ReadOutsideFile(p, b).Ok(); }},
        {"CheckOutsideFile", "b.bin", [](const fs::path& p) { return CheckOutsideFile(p).Ok(); }},
        {"ReadTextFile", "workspace.ini", [](const fs::path& p) { std::string t; return ReadTextFile(p, t); }},
        {"ProbeProjectFile", "options.ini", [](const fs::path& p) { rapidjson::Document d; return ProbeProjectFile(p, d); }},
        {"CheckProjectEnvironment", "show.vx", [](const fs::path& p) { return CheckProjectEnvironment(p); }},
        {"ReadCubeLut", "grade.cube", [](const fs::path& p) {
             unsigned size = 0;
             std::vector<glm::vec3> triples;
             return ReadCubeLut(p, size, triples);
         }},
        {"LoadModelToTriMesh by path", "model.obj", [](const fs::path& p) { ModelLoadResult r; return LoadModelToTriMesh(p, r); }},
        {"LoadModelToTriMesh by bytes", "model.fbx", [](const fs::path& p) { ModelLoadResult r; return LoadModelToTriMesh(p, r); }},
    };
    for (Hostile kind : {Hostile::Fifo, Hostile::LinkToZero, Hostile::SparseOverCap})
        for (const Reader& reader : readers)
        {
            SCOPED_TRACE(std::string(reader.name) + " of a " + Name(kind));
            const fs::path folder = temp / (std::to_string(static_cast<int>(kind)) + reader.name);
            fs::create_directories(folder);
            const fs::path path = folder / reader.fileName;
            Make(kind, path);
            log.Reset();
            EXPECT_FALSE(reader.read(path));
            EXPECT_TRUE(log.Contains("[error][Filesystem] Refused to read \"" + path.string() + "\": it is")) << log.Text();
            EXPECT_EQ(log.Text().find("Failed to read file"), std::string::npos) << log.Text();
        }
    // The oversized files are holes: nothing of them was ever written to disk.
    struct stat st{};
    ASSERT_EQ(::stat((temp / "2ReadOutsideFile" / "a.bin").c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 1 << 20);
}

TEST_F(OutsideFileTest, ModelLoaderRefusesFifoMaterialBesideAnObj)
{
    vxtest::WriteFile(temp / "lit.obj", "mtllib lit.mtl\no T\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nusemtl Red\nf 1 2 3\n");
    ASSERT_EQ(::mkfifo((temp / "lit.mtl").c_str(), 0600), 0);
    ModelLoadResult r;
    // The geometry still loads; the material file is refused rather than waited on.
    EXPECT_TRUE(LoadModelToTriMesh(temp / "lit.obj", r)) << r.status;
    EXPECT_EQ(r.parts.size(), 1u);
    EXPECT_TRUE(log.Contains("Refused to read \"" + (temp / "lit.mtl").string() + "\": it is not a regular file."))
        << log.Text();
}

TEST_F(OutsideFileTest, OverLongObjPathIsRefusedNotCut)
{
    // A path of more than 519 bytes whose first 519 bytes name another, valid model.
    fs::path folder = temp.Path();
    while (folder.string().size() < 400) folder /= std::string(60, 'd');
    fs::create_directories(folder);
    const std::string model = "o Cube\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n";
    const size_t stem = 519 - folder.string().size() - 1 - 4;
    const fs::path cutPath = folder / (std::string(stem, 'm') + ".obj");
    const fs::path longPath = folder / (std::string(stem, 'm') + ".obj" + std::string(40, 'x') + ".obj");
    ASSERT_EQ(cutPath.string().size(), 519u);
    ASSERT_EQ(longPath.string().substr(0, 519), cutPath.string());
    vxtest::WriteFile(longPath, model);
    vxtest::WriteFile(cutPath, model);

    ModelLoadResult r;
    EXPECT_FALSE(LoadModelToTriMesh(longPath, r));
    EXPECT_FALSE(r.loaded);
    EXPECT_TRUE(r.parts.empty());
    EXPECT_EQ(r.status, "Path longer than 519 bytes");
    EXPECT_TRUE(log.Contains("[error][Filesystem] Refused to load model \"" + longPath.string() +
                             "\": its path is longer than 519 bytes."))
        << log.Text();
    // A path of exactly 519 bytes is still loaded.
    ModelLoadResult cut;
    EXPECT_TRUE(LoadModelToTriMesh(cutPath, cut)) << cut.status;
}
