#include "core/util/ModelLoading.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
const char* kTwoMeshObj =
    "o First\nv 0 0 0\nv 2 0 0\nv 0 1 0\nv 2 1 0\nf 1 2 3\nf 2 4 3\n"
    "o Second\nv 0 0 3\nv 1 0 3\nv 0 1 3\nf 5 6 7\n";
}

TEST(ModelLoading, ObjWithTwoNamedMeshesGivesTwoPartsAndTheSize)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "model.obj", kTwoMeshObj);
    ModelLoadResult r;
    ASSERT_TRUE(LoadModelToTriMesh(folder / "model.obj", r));
    EXPECT_TRUE(r.loaded);
    EXPECT_EQ(r.status, "OK");
    ASSERT_EQ(r.parts.size(), 2u);
    EXPECT_EQ(r.parts[0].name, "First");
    EXPECT_EQ(r.parts[1].name, "Second");
    EXPECT_EQ(r.parts[0].vertexCount, 4u);
    EXPECT_EQ(r.parts[1].vertexCount, 3u);
    EXPECT_FLOAT_EQ(r.size[0], 2.0f);
    EXPECT_FLOAT_EQ(r.size[1], 1.0f);
    EXPECT_FLOAT_EQ(r.size[2], 3.0f);
}

TEST(ModelLoading, UpperCaseNameIsReadFromItsBytes)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "MODEL.OBJ", kTwoMeshObj);
    ModelLoadResult r;
    EXPECT_TRUE(LoadModelToTriMesh(folder / "MODEL.OBJ", r));
    EXPECT_EQ(r.parts.size(), 2u);
}

TEST(ModelLoading, ThreeVerticesLeaveTheSizeUnchanged)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "tri.obj", "o T\nv 0 0 0\nv 5 0 0\nv 0 5 0\nf 1 2 3\n");
    ModelLoadResult r;
    r.size[0] = r.size[1] = r.size[2] = 7.0f;
    ASSERT_TRUE(LoadModelToTriMesh(folder / "tri.obj", r));
    EXPECT_FLOAT_EQ(r.size[0], 7.0f);
}

TEST(ModelLoading, BrokenFileGivesTheLoadersError)
{
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "broken.fbx", "this is no model at all");
    ModelLoadResult r;
    EXPECT_FALSE(LoadModelToTriMesh(folder / "broken.fbx", r));
    EXPECT_FALSE(r.loaded);
    EXPECT_FALSE(r.status.empty());
    EXPECT_NE(r.status, "OK");
}
