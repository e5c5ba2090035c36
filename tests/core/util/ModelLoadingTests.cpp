/*
 * Writes small model files into a temporary folder, loads each with LoadModelToTriMesh and checks
 * the parts, size and status it returns. A result may be filled before the call, which shows which
 * fields the loader leaves alone. The last test accepts either a refusal or a load for some input,
 * but holds every returned mesh to indices within its positions.
 */
#include "core/util/ModelLoading.h"

#include "support/TestFolders.h"

#include <gtest/gtest.h>

namespace
{
// OBJ counts vertices from 1 across the whole file, so the face of Second names 5 6 7 and not 1 2
// 3.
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
    // The two triangles name six corners but share an edge, so four vertices remain.
    EXPECT_EQ(r.parts[0].vertexCount, 4u);
    EXPECT_EQ(r.parts[1].vertexCount, 3u);
    // The size spans both parts: x and y extents come from First, and the depth of 3 from the
    // distance between the two.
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
    // Three vertices in total are too few for the size to be computed, so the caller's 7 must
    // survive instead of becoming 5.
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

// A face that names a vertex the file does not hold: no index of a loaded part may point past
// its positions, or a draw or a pick on the mesh would read beyond them.
TEST(ModelLoading, FacesNamingMissingVerticesNeverPointPastThePositions)
{
    vxtest::TempFolder folder;
    // refused: the file cannot be read as its maker meant; the others' loaders drop the face.
    const struct
    {
        const char* name;
        // When false, loading may succeed or fail, and only the index check below applies.
        bool refused;
        const char* text;
    } files[] = {
        {"far.ply", true, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                    "element face 2\nproperty list uchar int vertex_indices\nend_header\n"
                    "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 4000000\n"},
        {"negative.ply", true, "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                         "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                         "0 0 0\n1 0 0\n0 1 0\n3 0 1 -7\n"},
        {"far.obj", true, "o T\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 99\n"},
        {"far.off", false, "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n3 0 1 12345\n"},
    };
    for (const auto& f : files)
    {
        vxtest::WriteFile(folder / f.name, f.text);
        ModelLoadResult r;
        // The return value and the loaded field must agree, whichever way the file goes.
        const bool loaded = LoadModelToTriMesh(folder / f.name, r);
        EXPECT_EQ(loaded, r.loaded) << f.name;
        if (f.refused)
        {
            // Refused with the loader's word, not taken as a good model.
            EXPECT_FALSE(loaded) << f.name;
            EXPECT_NE(r.status, "OK") << f.name;
            EXPECT_FALSE(r.status.empty()) << f.name;
        }
        for (const ModelPart& part : r.parts)
        {
            // Stops the test here, since the next line dereferences the mesh.
            ASSERT_TRUE(part.mesh) << f.name;
            // Three positions allow the indices 0 to 2. An index of -7 kept as unsigned would be
            // 4294967289 and fail here just as 12345 would.
            for (uint32_t index : part.mesh->indices) EXPECT_LT(index, part.mesh->positions.size()) << f.name;
        }
    }
}
