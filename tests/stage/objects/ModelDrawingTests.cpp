// 3D models in the viewport's colour pass, in a real headless GL context: a model shows its
// base colour through its content texture, a thrower's picture lands on it, a placeholder is
// seen only as outlines.
#include "stage/objects/ObjectsTestKit.h"

#include "assets/AssetKinds.h"
#include "assets/VBatchAsset.h"
#include "stage/StageViewport.h"
#include "stage/objects/VBatch.h"
#include "support/TestFolders.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace objectstest;

namespace
{
// A 2 x 2 m square in the x-y plane about the origin, its texture coordinates all zero.
const char* kSquare = "o Square\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nf 1/1 2/1 3/1\nf 1/1 3/1 4/1\n";

class ModelDrawingTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        RegisterModelKind();
        UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
        viewport = std::make_unique<StageViewport>();
        viewport->Resize(160, 90);
        viewport->LookAt({0.0f, 1.5f, 4.0f}, {0.0f, 1.5f, 0.0f});
        {
            std::ofstream out(folder.Path() / "square.obj");
            out << kSquare;
        }
        asset = CreateObjectWithNewId<VBatchAsset>(folder.Path() / "square.obj");
        asset->Load(AssetState_MetadataQueued);
        for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        asset->PollLoad();
    }
    void TearDown() override
    {
        viewport.reset();
        UnregisterModelKind();
        UpwardCast<VAsset>::fn = nullptr;
        ObjectsTest::TearDown();
    }

    std::vector<unsigned char> Draw()
    {
        root->UpdateTransforms();
        for (ViewportActor* a : root->ActorCollection.items) a->UpdateActor();
        viewport->DrawFrame();
        const int w = viewport->width, h = viewport->height;
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
        glBindTexture(GL_TEXTURE_2D, viewport->GetImageTexture());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    }
    // The centre pixel (the square's middle).
    const unsigned char* Centre(const std::vector<unsigned char>& p) const
    {
        return p.data() + (static_cast<size_t>(viewport->height / 2) * viewport->width + viewport->width / 2) * 4;
    }

    vxtest::TempFolder folder;
    VBatchAsset* asset = nullptr;
    std::unique_ptr<StageViewport> viewport;
};
}  // namespace

TEST_F(ModelDrawingTest, AModelShowsItsBaseColourAndAPlaceholderOnlyItsOutlines)
{
    ASSERT_EQ(asset->state, AssetState_Loaded);
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f, 1.5f, 0.0f), asset, -1);
    model->BaseMatColor.SetSilently({1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(AddStageObject(model));
    model->LoadPending = true;
    model->UpdateFrame();  // the load
    ASSERT_TRUE(model->MeshBuilt);
    std::vector<unsigned char> picture = Draw();
    EXPECT_EQ(model->ContentState, ContentState_None);
    const unsigned char* c = Centre(picture);
    EXPECT_GT(c[0], 200);
    EXPECT_LT(c[1], 40);
    EXPECT_LT(c[2], 40);

    // With its colour as the override the whole model shows the edit colour.
    model->Color.SetSilently({0.0f, 0.0f, 1.0f});
    model->Override.SetSilently(6);
    picture = Draw();
    c = Centre(picture);
    EXPECT_GT(c[2], 200);
    EXPECT_LT(c[0], 40);
    model->Override.SetSilently(0);

    // The asset goes: the placeholder cube (1 m) is not drawn filled, only as outlines.
    model->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(asset)));
    RemoveObject(asset);
    ASSERT_TRUE(model->Placeholder);
    model->Color.SetSilently({0.0f, 1.0f, 0.0f});
    picture = Draw();
    c = Centre(picture);
    EXPECT_LT(c[1] - std::max(c[0], c[2]), 30) << "no filled placeholder";
    model->RenderMode.SetSilently(ObjectRenderMode_Wireframe);
    picture = Draw();
    int green = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        if (picture[i + 1] > picture[i] + 80 && picture[i + 1] > picture[i + 2] + 80) ++green;
    EXPECT_GT(green, 20) << "outlines of the placeholder";
}
