#include "assets/library/ImportProbes.h"
#include "support/TestFolders.h"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

TEST(ImportProbes, SequenceCountsFilesOfTheSameExtension)
{
    vxtest::TempFolder folder;
    for (int i = 1; i <= 100; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "frame_%04d.png", i);
        vxtest::WriteFile(folder / name, "x");
    }
    vxtest::WriteFile(folder / "notes.txt", "x");
    fs::create_directory(folder / "sub.png");
    ImportProbeResult result;
    ProbeImageSequence(folder / "frame_0001.png", result);
    EXPECT_EQ(result.state.load(), kImportProbeDone);
    EXPECT_EQ(result.info[0], 100.0f);
}

TEST(ImportProbes, ModelSizeOrFailureState)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "tri.obj", "v 0 0 0\nv 2 0 0\nv 0 3 1\nv 1 1 0.5\nf 1 2 3\nf 1 3 4\n");
    ImportProbeResult model;
    ProbeModelImport(folder / "tri.obj", model);
    ASSERT_EQ(model.state.load(), kImportProbeDone);
    EXPECT_FLOAT_EQ(model.info[0], 2.0f);
    EXPECT_FLOAT_EQ(model.info[1], 3.0f);
    EXPECT_FLOAT_EQ(model.info[2], 1.0f);

    vxtest::WriteFile(folder / "broken.fbx", std::string("\x01\x02not a model", 13));
    ImportProbeResult broken;
    ProbeModelImport(folder / "broken.fbx", broken);
    EXPECT_EQ(broken.state.load(), kImportProbeFailed);
    ImportProbeResult missing;
    ProbeModelImport(folder / "missing.obj", missing);
    EXPECT_EQ(missing.state.load(), kImportProbeFailed);
}

TEST(ImportProbes, ImageSequenceCountsFilesOfTheSameExtension)
{
    vxtest::TempFolder seq;
    char name[32];
    for (int i = 1; i <= 100; ++i)
    {
        std::snprintf(name, sizeof name, "frame_%04d.png", i);
        std::ofstream(seq / name) << "x";
    }
    std::ofstream(seq / "notes.txt") << "x";
    fs::create_directory(seq / "more.png");
    EXPECT_EQ(CountImageSequenceFrames(seq / "frame_0001.png"), 100);
}
