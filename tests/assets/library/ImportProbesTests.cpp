#include "assets/library/ImportProbes.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

// The dialog's "Frames: %d" is the count of the imported file's own sequence: another
// sequence, stills and a version of the same shot beside it are no frames of it, nor are
// folders or files of another extension.
TEST(ImportProbes, SequenceCountsTheFramesOfItsOwnSequenceOnly)
{
    vxtest::TempFolder folder;
    char name[32];
    for (int i = 0; i < 100; ++i)
    {
        std::snprintf(name, sizeof name, "frame_%04d.png", i);
        vxtest::WriteFile(folder / name, "x");
    }
    for (int i = 0; i < 30; ++i)
    {
        std::snprintf(name, sizeof name, "other_%04d.png", i);
        vxtest::WriteFile(folder / name, "x");
    }
    vxtest::WriteFile(folder / "frame_0000_v2.png", "x");
    vxtest::WriteFile(folder / "frame_0001_v2.png", "x");
    vxtest::WriteFile(folder / "poster.png", "x");
    vxtest::WriteFile(folder / "frame_0100.jpg", "x");
    vxtest::WriteFile(folder / "notes.txt", "x");
    fs::create_directory(folder / "frame_0101.png");
    ImportProbeResult result;
    ProbeImageSequence(folder / "frame_0001.png", result);
    EXPECT_EQ(result.state.load(), kImportProbeDone);
    EXPECT_EQ(result.info[0], 100.0f);
    ImportProbeResult other;
    ProbeImageSequence(folder / "other_0007.png", other);
    EXPECT_EQ(other.info[0], 30.0f);
    ImportProbeResult version;
    ProbeImageSequence(folder / "frame_0001_v2.png", version);
    EXPECT_EQ(version.info[0], 2.0f);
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
