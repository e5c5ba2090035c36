// Props: names, a person's gradient, facing and fixed depth, the loader thread of a prop made
// from an asset, and the project JSON that keeps people by file name and other props by asset.
#include "support/Utf8Check.h"
#include "stage/objects/ObjectsTestKit.h"

#include "assets/AssetKinds.h"
#include "assets/AssetsRegistration.h"
#include "assets/VBatchAsset.h"
#include "core/util/GlFbo.h"
#include "core/object/UndoController.h"
#include "core/util/LogCapture.h"
#include "core/util/TextConversion.h"
#include "render/shaders/GlDraw.h"
#include "stage/ObjectsWindow.h"
#include "stage/SelectionTransforms.h"
#include "stage/StageViewport.h"
#include "stage/ViewportDrawing.h"
#include "stage/objects/VProp.h"
#include "support/TestFolders.h"
#include "ui/HeadlessImGui.h"
#include "ui/PanelTestKit.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <fstream>
#include <thread>

using namespace objectstest;
namespace fs = std::filesystem;

namespace
{
class PropTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        RegisterPropKind();
    }
    void TearDown() override
    {
        root->PropModels.clear();
        UnregisterPropKind();
        ObjectsTest::TearDown();
    }
    VBatchAsset* Asset(const std::string& file, int state)
    {
        const fs::path path = folder.Path() / file;
        std::ofstream(path) << "o Figure\nv 0 0 0\nv 1 0 0\nv 0 2 0\nvt 0 0\nvt 1 0\nvt 0 1\nf 1/1 2/2 3/3\n";
        VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(path);
        asset->state = state;
        return asset;
    }
    static void RunUntilBuilt(VProp& prop)
    {
        for (int i = 0; i < 6000 && !(prop.MeshBuilt && prop.LoadStateNow() == 0); ++i)
        {
            prop.UpdateFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    vxtest::TempFolder folder;
};
}  // namespace

TEST_F(PropTest, NamesComeFromTheModelFileOrTheCount)
{
    VBatchAsset* asset = Asset("abcdefghijklmnopqrstuvwxyz12.obj", AssetState_Created);
    auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), asset, false);
    EXPECT_STREQ(prop->Name.Text(), "abcdefghijklmnopqrstuv... prop");
    EXPECT_EQ(std::string(prop->Name.Text()).size(), 30u);
    auto* other = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), nullptr, true);
    EXPECT_STREQ(other->Name.Text(), "Prop 0");
    EXPECT_EQ(other->Type, ViewportActorType_Prop);
    EXPECT_EQ(other->CapabilityFlags, 0);
}

using vxtest::IsWholeUtf8;

TEST_F(PropTest, ALongFileNameIsCutAfterItsTwentySecondCharacterNotInsideOne)
{
    struct Case
    {
        const char* file;
        const char* name;
    };
    const Case cases[] = {
        // Two-byte letters: the 22nd character ends on byte 23.
        {"a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4.obj",
         "a\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4"
         "\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4\xC3\xA4... prop"},
        // Twenty three-byte characters, then the extension's first two.
        {"\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0"
         "\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0"
         "\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0.obj",
         "\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0"
         "\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0"
         "\xE8\x88\x9E\xE5\x8F\xB0\xE8\x88\x9E\xE5\x8F\xB0.o... prop"},
        // Exactly 22 characters, several bytes each: kept whole, no dots.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.obj1234567",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9.obj1234567 prop"},
    };
    // The name field holds 31 bytes: what it keeps is whole text and the start of the name.
    for (const Case& c : cases)
    {
        VBatchAsset* asset = Asset(c.file, AssetState_Created);
        auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), asset, false);
        const std::string name = prop->Name.Text(), wanted = c.name;
        EXPECT_TRUE(IsWholeUtf8(name)) << name;
        EXPECT_EQ(wanted.compare(0, name.size(), name), 0) << name << " is not the start of " << wanted;
        EXPECT_GE(name.size(), std::min<size_t>(wanted.size(), 28u)) << name;
    }
}

TEST_F(PropTest, APersonHasItsGradientFacesTheCameraAndKeepsItsDepth)
{
    VBatchAsset* model = Asset("person.obj", AssetState_Present);
    auto* person = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), model, true);
    EXPECT_TRUE(person->MeshBuilt);
    EXPECT_GE(person->Range.current.x, 0.0f);
    EXPECT_LT(person->Range.current.x, 0.33f);
    EXPECT_FLOAT_EQ(person->Range.current.y, person->Range.current.x + 0.5f);
    EXPECT_EQ(person->Color.current, glm::vec3(0.76862746f));

    person->Rotation.Store(glm::angleAxis(0.5f, glm::vec3(0, 1, 0)));
    person->OnRotationEdited();
    EXPECT_EQ(person->Rotation.current, glm::quat(1, 0, 0, 0));
    person->Size.Store(glm::vec3(2.0f, 2.0f, 3.0f));
    person->ConstrainSize();
    EXPECT_EQ(person->Size.current, glm::vec3(2.0f, 2.0f, 1.0f));
    ASSERT_TRUE(AddStageObject(person));
    stagetest::ExpectHeldSizeIsWhereTheNextEditStarts(*person, *undo, glm::vec3(2.0f, 2.0f, 3.0f));

    // Mirrored, the figure turns half way round about the vertical axis.
    glm::mat4 facing(1.0f), standing(1.0f), mirrored(1.0f);
    person->UpdateWorldMatrix();
    person->GetPropModelMatrices(facing, standing);
    person->Mirrored = true;
    person->GetPropModelMatrices(mirrored, standing);
    const glm::vec3 a = glm::normalize(glm::vec3(facing * glm::vec4(0, 0, 1, 0)));
    const glm::vec3 b = glm::normalize(glm::vec3(mirrored * glm::vec4(0, 0, 1, 0)));
    EXPECT_NEAR(glm::dot(a, b), -1.0f, 1e-4f);
}

// Scaling a person with the gizmo works from the size the drag started at, keeps its depth,
// and is one undo step, however many frames the drag lasts.
TEST_F(PropTest, AGizmoScaleOfAPersonKeepsItsDepthAndIsOneUndoStep)
{
    VBatchAsset* model = Asset("person.obj", AssetState_Present);
    auto* person = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), model, true);
    ASSERT_TRUE(AddStageObject(person));
    undo->ClearHistory();
    GetObjectsWindow().SelectActor(person, false, false);
    root->UpdateTransforms();
    MarkSelectionEditStart();
    ScaleSelection({1.5f, 1.5f, 1.5f}, glm::vec3(0.0f));
    ScaleSelection({2.0f, 2.0f, 2.0f}, glm::vec3(0.0f));
    EXPECT_EQ(person->Size.current, glm::vec3(2.0f, 2.0f, 1.0f)) << "frames of one drag do not compound";
    CommitTransformEdit(2, {person});
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(person->Size.current, glm::vec3(1.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(person->Size.current, glm::vec3(2.0f, 2.0f, 1.0f));
    GetObjectsWindow().ClearSelection();
}

TEST_F(PropTest, APropOfAnAssetLoadsOnItsThreadAndWaitsForItsAsset)
{
    VBatchAsset* chair = Asset("chair.obj", AssetState_Loading);
    vxtest::LogCapture log;
    auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), chair, false);
    EXPECT_TRUE(prop->Waiting);
    EXPECT_FALSE(prop->HasLoaderThread());
    chair->state = AssetState_Loaded;
    RunUntilBuilt(*prop);
    EXPECT_TRUE(prop->MeshBuilt);
    EXPECT_FALSE(prop->Waiting);
    EXPECT_FALSE(prop->HasLoaderThread());
    EXPECT_EQ(prop->Mesh->VertexCount(), 3u);
    EXPECT_TRUE(log.Contains("Loading override prop model"));
    EXPECT_TRUE(log.Contains("Prop mesh loaded"));

    // Removed while its thread reads: the thread is waited for, nothing is left behind.
    auto* second = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), chair, false);
    EXPECT_NE(second->LoadStateNow(), 0);
    EXPECT_FALSE(second->StartPropLoad()) << "no second load while one runs";
    RemoveObject(second);
}

TEST_F(PropTest, TheJsonKeepsPeopleByFileNameAndPropsByAsset)
{
    VBatchAsset* person = Asset("woman.obj", AssetState_Present);
    root->PropModels.push_back(person);
    VBatchAsset* chair = Asset("chair.obj", AssetState_Loaded);
    auto* a = CreateObjectWithNewId<VProp>(glm::vec3(1, 0, 0), person, true);
    a->Mirrored = true;
    auto* b = CreateObjectWithNewId<VProp>(glm::vec3(2, 0, 0), chair, false);
    const std::string ta = Write(*a), tb = Write(*b);
    const rapidjson::Document da = Parse(ta), db = Parse(tb);
    ASSERT_TRUE(da["Data"].HasMember("Prop")) << ta;
    EXPECT_STREQ(da["Data"]["Prop"].GetString(), "woman.obj");
    EXPECT_FALSE(da["Data"].HasMember("Asset"));
    ASSERT_TRUE(db["Data"].HasMember("Asset")) << tb;
    EXPECT_EQ(db["Data"]["Asset"].GetUint(), chair->VXId());
    RemoveObject(a);
    RemoveObject(b);

    auto* ra = dynamic_cast<VProp*>(Make(ta));
    auto* rb = dynamic_cast<VProp*>(Make(tb));
    ASSERT_NE(ra, nullptr);
    ASSERT_NE(rb, nullptr);
    EXPECT_TRUE(ra->Person);
    EXPECT_EQ(ra->ModelAsset, person);
    EXPECT_TRUE(ra->Mirrored);
    EXPECT_TRUE(ra->MeshBuilt);
    EXPECT_FALSE(rb->Person);
    EXPECT_EQ(rb->ModelAsset, chair);
    RunUntilBuilt(*rb);
    EXPECT_TRUE(rb->MeshBuilt);
}

// A person whose figure this machine's people models lack takes the model of that file name
// from the project's asset repository, and failing that from the project's imported assets.
TEST_F(PropTest, APersonNotAmongThePeopleModelsTakesItsFigureFromTheAssetRepository)
{
    VBatchAsset* figure = Asset("dancer.obj", AssetState_Present);
    VBatchAsset* onlyImported = Asset("juggler.obj", AssetState_Present);
    root->RepositoryAssets.Items().push_back(figure);
    root->DispersedAssets.Items().push_back(onlyImported);
    // Saved where the people models held both figures.
    const auto saved = [&](const std::string& file) {
        VBatchAsset* there = Asset(file, AssetState_Present);
        auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0, 0, 0), there, true);
        const std::string text = Write(*prop);
        RemoveObject(prop);
        return text;
    };
    const std::string dancer = saved("dancer.obj"), juggler = saved("juggler.obj");
    auto* person = dynamic_cast<VProp*>(Make(dancer));
    auto* other = dynamic_cast<VProp*>(Make(juggler));
    root->RepositoryAssets.Items().clear();
    root->DispersedAssets.Items().clear();
    ASSERT_NE(person, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(person->Person);
    EXPECT_EQ(person->ModelAsset, figure);
    EXPECT_TRUE(person->MeshBuilt);
    EXPECT_EQ(other->ModelAsset, onlyImported);
}

// A project opened where no people model or asset holds a person's figure shows nothing of it,
// and saved from there still names the figure: back where the figure is, the person shows again.
TEST_F(PropTest, APersonWhoseFigureIsMissingHereKeepsItsFileNameThroughASave)
{
    VBatchAsset* elsewhere = Asset("dancer.obj", AssetState_Present);
    auto* original = CreateObjectWithNewId<VProp>(glm::vec3(0, 0, 0), elsewhere, true);
    const std::string saved = Write(*original);
    RemoveObject(original);

    auto* here = dynamic_cast<VProp*>(Make(saved));
    ASSERT_NE(here, nullptr);
    EXPECT_TRUE(here->Person);
    EXPECT_EQ(here->ModelAsset, nullptr);
    EXPECT_FALSE(here->MeshBuilt);
    const std::string again = Write(*here);
    RemoveObject(here);
    const rapidjson::Document d = Parse(again);
    ASSERT_TRUE(d["Data"].HasMember("Prop")) << again;
    EXPECT_STREQ(d["Data"]["Prop"].GetString(), "dancer.obj");

    root->PropModels.push_back(elsewhere);
    auto* back = dynamic_cast<VProp*>(Make(again));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ModelAsset, elsewhere);
    EXPECT_TRUE(back->MeshBuilt);
}

TEST_F(PropTest, ABlankProjectsPersonIsAPeopleModelOnTheStage)
{
    EXPECT_EQ(CreatePersonProp(glm::vec3(0.0f)), nullptr);
    root->PropModels.push_back(Asset("man.obj", AssetState_Present));
    VBatchAsset* man = root->PropModels.front();
    man->state = AssetState_PresenceChecking;
    VProp* person = CreatePersonProp(glm::vec3(0.0f));
    ASSERT_NE(person, nullptr);
    EXPECT_EQ(person->VXId(), 1000000002u);
    EXPECT_TRUE(person->Person);
    EXPECT_EQ(root->ActorCollection.items.back(), person);
    // Made before the library has found its file, it waits and loads once it has.
    EXPECT_TRUE(person->Waiting);
    EXPECT_FALSE(person->MeshBuilt);
    man->state = AssetState_Present;
    person->UpdateFrame();
    EXPECT_FALSE(person->Waiting);
    EXPECT_TRUE(person->MeshBuilt);
}

// A second blank project over a stage that still holds the first person (or anything else under
// its id) gives the new person the pending id rather than a second object under the same one;
// each person is one of the "People" models.
TEST_F(PropTest, APersonWhoseIdIsTakenWaitsForAnIdOfItsOwn)
{
    root->PropModels.push_back(Asset("man.obj", AssetState_Present));
    root->PropModels.push_back(Asset("woman.obj", AssetState_Present));
    VProp* first = CreatePersonProp(glm::vec3(0.0f));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->VXId(), 1000000002u);
    VProp* second = CreatePersonProp(glm::vec3(0.0f, 0.0f, 5.0f));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->VXId(), kPendingObjectId) << "the id is held by the first person";
    EXPECT_EQ(FindObjectById(1000000002u), first);
    EXPECT_EQ(second->Position.current, glm::vec3(0.0f, 0.0f, 5.0f));
    EXPECT_EQ(root->ActorCollection.items.back(), second);
    for (VProp* person : {first, second})
        EXPECT_NE(std::find(root->PropModels.begin(), root->PropModels.end(), person->ModelAsset), root->PropModels.end());
}

// A prop of an asset this project no longer has (deleted here, or the prop pasted from another
// project) is still a prop, not a person, after a save and a read: it can be turned and keeps
// its depth. The file names no object for its model, never the asset that went.
TEST_F(PropTest, APropWhoseAssetIsMissingStaysAPropThroughASaveAndNamesNoAsset)
{
    // The asset kinds as the program binds them: their removal is announced to the props.
    RegisterAssetClasses();
    struct Case
    {
        const char* name;
        bool deletedHere;  // else the prop comes from a file whose asset is not in this project
    };
    for (const Case& c : {Case{"deleted here", true}, Case{"pasted from another project", false}})
    {
        SCOPED_TRACE(c.name);
        VBatchAsset* chair = Asset("chair.obj", AssetState_Loaded);
        const uint32_t chairId = chair->VXId();
        auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), chair, false);
        RunUntilBuilt(*prop);
        if (c.deletedHere)
        {
            // On the stage, where the removal's announcement reaches it.
            ASSERT_TRUE(root->AddActor(prop));
            NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(chair)));
            RemoveObject(chair);
            ASSERT_EQ(prop->ModelAsset, nullptr);
        }
        else
        {
            const std::string there = Write(*prop);
            RemoveObject(prop);
            RemoveObject(chair);
            prop = dynamic_cast<VProp*>(Make(there));
            ASSERT_NE(prop, nullptr);
            EXPECT_FALSE(prop->Person);
            EXPECT_EQ(prop->ModelAsset, nullptr);
        }
        const std::string saved = Write(*prop);
        if (!c.deletedHere) RemoveObject(prop);
        const rapidjson::Document d = Parse(saved);
        if (d["Data"].HasMember("Asset"))
        {
            const ObjectRef ref = ReadObjectRefValue(d["Data"]["Asset"]);
            EXPECT_FALSE(ref.valid && ref.byId && ref.id == chairId) << saved;
        }

        auto* back = dynamic_cast<VProp*>(Make(saved));
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(back->Person) << saved;
        EXPECT_EQ(back->ModelAsset, nullptr);
        const glm::quat turned = glm::angleAxis(0.5f, glm::vec3(0, 1, 0));
        back->Rotation.Store(turned);
        back->OnRotationEdited();
        EXPECT_EQ(back->Rotation.current, turned);
        back->Size.Store(glm::vec3(2.0f, 2.0f, 3.0f));
        back->ConstrainSize();
        EXPECT_EQ(back->Size.current, glm::vec3(2.0f, 2.0f, 3.0f));
        RemoveObject(back);
    }
    UnregisterAssetClasses();
}

// Drawn in the viewport: nothing before the mesh exists; a prop in its colour times its gradient,
// shaded towards the viewer; a person unshaded and brightening from its feet to its head; the
// selected prop's box in the selection colour. Looking down -Z at x -1.5..1.5, y -0.5..2.5, one
// unit over 32 pixels; the model is the triangle (0, 0), (1, 0), (0, 2) with v = 1 at the top.
TEST_F(PropTest, APropIsDrawnInItsColourAndGradientOnceItsMeshExists)
{
    StageViewport* viewport = GetStageViewport();
    ASSERT_NE(viewport, nullptr);
    // The camera straight in front: a person turns to it and shows the side drawn here.
    viewport->LookAt({0.0f, 1.0f, 20.0f}, {0.0f, 1.0f, 0.0f});
    const GlFboRef target = GlFbo::Create(96, 96, GlFbo::Format{0x8058, 0, true});
    ASSERT_NE(target, nullptr);
    std::vector<unsigned char> rgba(96 * 96 * 4);
    auto draw = [&](VProp& prop, bool decorated) {
        prop.UpdateWorldMatrix();
        target->Bind();
        glViewport(0, 0, 96, 96);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_BLEND);
        {
            glmat::ScopedMatrices scope;
            glmat::SetProjection(glm::ortho(-1.5f, 1.5f, -0.5f, 2.5f, -10.0f, 10.0f));
            glmat::SetModelView(glm::mat4(1.0f));
            prop.DrawInViewport(decorated);
        }
        glReadPixels(0, 0, 96, 96, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    };
    // The pixel over a point of the plane z = 0.
    auto at = [&](float x, float y) {
        const int px = static_cast<int>((x + 1.5f) * 32.0f), py = static_cast<int>((y + 0.5f) * 32.0f);
        const unsigned char* p = &rgba[static_cast<size_t>(py * 96 + px) * 4];
        return glm::ivec3(p[0], p[1], p[2]);
    };
    // Either side of the vertical axis: the figure may face the camera mirrored.
    auto brightest = [&](float y) {
        const glm::ivec3 a = at(0.15f, y), b = at(-0.15f, y);
        return a.x + a.y + a.z >= b.x + b.y + b.z ? a : b;
    };

    VBatchAsset* chair = Asset("chair.obj", AssetState_Loading);
    auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), chair, false);
    prop->Color.SetSilently({1.0f, 0.0f, 0.0f});
    draw(*prop, true);
    EXPECT_EQ(at(0.2f, 0.2f), glm::ivec3(0)) << "nothing before the mesh";
    chair->state = AssetState_Loaded;
    RunUntilBuilt(*prop);
    ASSERT_TRUE(prop->MeshBuilt);
    draw(*prop, false);
    // Range (0.5, 0.5), facing the viewer: half its colour everywhere on it.
    for (const glm::vec2 p : {glm::vec2(0.2f, 0.2f), glm::vec2(0.1f, 1.5f)})
    {
        const glm::ivec3 c = at(p.x, p.y);
        EXPECT_NEAR(c.x, 128, 6) << p.x << ", " << p.y;
        EXPECT_EQ(c.y, 0);
        EXPECT_EQ(c.z, 0);
    }
    EXPECT_EQ(at(0.9f, 1.5f), glm::ivec3(0)) << "outside the triangle";
    EXPECT_EQ(at(0.9f, 1.98f), glm::ivec3(0)) << "no box while not selected";
    prop->Selected = true;
    draw(*prop, true);
    bool boxed = false;
    for (float y : {1.95f, 1.98f, 2.0f, 2.02f})
        boxed = boxed || at(0.9f, y) == glm::ivec3(glm::round(kViewportSelectionColour * 255.0f));
    EXPECT_TRUE(boxed) << "the selected prop's box runs along the top of its bounds";
    draw(*prop, false);
    EXPECT_EQ(at(0.9f, 1.98f), glm::ivec3(0)) << "undecorated, no box";

    VBatchAsset* figure = Asset("figure.obj", AssetState_Present);
    auto* person = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), figure, true);
    ASSERT_TRUE(person->MeshBuilt);
    person->Color.SetSilently(glm::vec3(1.0f));
    person->Range.SetSilently({0.0f, 1.0f});
    draw(*person, false);
    // Unshaded, g = v: grey rising with the height (the person stands on its feet, so the
    // triangle spans y 0..2 from the floor).
    const glm::ivec3 low = brightest(0.2f), high = brightest(1.2f);
    EXPECT_EQ(low.x, low.y);
    EXPECT_EQ(low.y, low.z);
    EXPECT_NEAR(low.x, 26, 8) << "v = 0.1 near the feet";
    EXPECT_NEAR(high.x, 153, 8) << "v = 0.6 higher up";
}

// The shading towards the viewer does not depend on the prop's size: a chair three times as
// large, or half as large, facing the viewer shows half its colour at Range (0.5, 0.5) as the
// chair of size 1 does. The normals of a scaled model are no longer of unit length.
TEST_F(PropTest, AScaledPropIsShadedAsBrightAsItsUnscaledTwin)
{
    StageViewport* viewport = GetStageViewport();
    ASSERT_NE(viewport, nullptr);
    const GlFboRef target = GlFbo::Create(96, 96, GlFbo::Format{0x8058, 0, true});
    ASSERT_NE(target, nullptr);
    VBatchAsset* chair = Asset("chair.obj", AssetState_Loaded);
    auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), chair, false);
    RunUntilBuilt(*prop);
    ASSERT_TRUE(prop->MeshBuilt);
    prop->Color.SetSilently({1.0f, 0.0f, 0.0f});
    for (const float size : {1.0f, 3.0f, 0.5f})
    {
        prop->Size.SetSilently(glm::vec3(size));
        prop->UpdateWorldMatrix();
        target->Bind();
        glViewport(0, 0, 96, 96);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        {
            glmat::ScopedMatrices scope;
            glmat::SetProjection(glm::ortho(-1.5f, 1.5f, -0.5f, 2.5f, -10.0f, 10.0f));
            glmat::SetModelView(glm::mat4(1.0f));
            prop->DrawInViewport(false);
        }
        // The point (0.1, 0.1) of the plane z = 0 lies inside the triangle at every size.
        unsigned char p[4] = {0, 0, 0, 0};
        glReadPixels(static_cast<int>(1.6f * 32.0f), static_cast<int>(0.6f * 32.0f), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        EXPECT_NEAR(p[0], 128, 6) << "size " << size;
        EXPECT_EQ(p[1], 0) << "size " << size;
    }
}

// A model asset deleted and the delete undone: the asset comes back under its id, and the prop
// shows and keeps it again. Forgotten for good, the prop stayed empty and the next save dropped
// its model.
TEST_F(PropTest, APropTakesBackItsAssetWhenTheAssetsDeleteIsUndone)
{
    // The asset kinds as the program binds them: their records bring a deleted asset back.
    RegisterAssetClasses();
    VBatchAsset* chair = Asset("chair.obj", AssetState_Loaded);
    const uint32_t id = chair->VXId();
    auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), chair, false);
    ASSERT_TRUE(root->AddActor(prop));
    RunUntilBuilt(*prop);
    undo->ClearHistory();
    undo->BeginTransaction("");
    NotifyObjectRemoved(RemovalPayload(static_cast<VXObject*>(chair)));
    undo->RecordObjectRemoved(*chair);
    RemoveObject(chair);
    undo->EndTransaction(true);
    EXPECT_EQ(prop->ModelAsset, nullptr);

    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<VBatchAsset*>(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    prop->UpdateFrame();
    EXPECT_EQ(prop->ModelAsset, back);
    const std::string text = Write(*prop);
    EXPECT_NE(text.find("\"Asset\": " + std::to_string(id)), std::string::npos) << text;
    UnregisterAssetClasses();
}

// A person is clicked where it is drawn: turned towards the camera, also seen from the side,
// where the figure as it stands in its own pose shows only its edge.
TEST_F(PropTest, APersonIsPickedWhereItIsDrawnTurnedTowardsTheCamera)
{
    StageViewport* viewport = GetStageViewport();
    ASSERT_NE(viewport, nullptr);
    viewport->Resize(320, 200);
    ASSERT_TRUE(viewport->pickTarget);
    VBatchAsset* model = Asset("person.obj", AssetState_Present);
    auto* person = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), model, true);
    ASSERT_TRUE(person->MeshBuilt);
    root->AddActor(person);
    person->UpdateWorldMatrix();
    // Looking along -X from the side, and along -Z from the front, at the figure's middle.
    for (const glm::vec3& eye : {glm::vec3(10.0f, 0.7f, 0.0f), glm::vec3(0.0f, 0.7f, 10.0f)})
        for (const bool mirrored : {false, true})
        {
            person->Mirrored = mirrored;
            viewport->LookAt(eye, glm::vec3(0.0f, 0.7f, 0.0f));
            viewport->ReadPickBuffer();
            glm::mat4 drawn(1.0f), standing(1.0f);
            person->GetPropModelMatrices(drawn, standing);
            // A point inside the figure as drawn: a third of the way into its triangle.
            const glm::vec3 inside(drawn * glm::vec4(0.3f, 0.6f, 0.0f, 1.0f));
            glm::vec2 screen(0.0f);
            ASSERT_TRUE(viewport->ProjectToScreen(inside, screen));
            EXPECT_EQ(viewport->PickActorAt(glm::ivec2(screen)), person)
                << "from " << eye.x << ", " << eye.z << (mirrored ? ", mirrored" : "");
        }
}

namespace
{
class PropInspectorTest : public uitest::PanelHarness<PropTest>
{
protected:
    void Redraw() override
    {
        PanelFrame(ImVec2(420, 300), [this] { prop->DrawRenderModeSection(); });
    }
    HeadlessImGui imgui{ImVec2(1280, 800)};
    VProp* prop = nullptr;
};
}  // namespace

// The render-mode section of the inspector: "Mirror" turns a person round at once and is no undo
// step; dragging "Gradient low/high" changes the low end, held at 1, and its release is one step.
TEST_F(PropInspectorTest, MirrorTurnsAPersonRoundAndTheGradientDragIsOneUndoStepHeldWithinItsRange)
{
    prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), Asset("person.obj", AssetState_Present), true);
    ASSERT_TRUE(AddStageObject(prop));
    prop->Range.SetSilently({0.2f, 0.7f});
    undo->ClearHistory();

    const float mirror = FindItem("Mirror", ImVec2(420, 300), 20.0f, 200.0f);
    ASSERT_GE(mirror, 0.0f);
    Click(20.0f, mirror);
    EXPECT_TRUE(prop->Mirrored);
    EXPECT_TRUE(undo->History().empty()) << "a plain field";
    Click(20.0f, mirror);
    EXPECT_FALSE(prop->Mirrored);

    // The first item of the section is the pair's low field, at its left.
    const std::vector<float> fields = ItemsAcross(10.0f, 300.0f, 6.0f);
    ASSERT_GE(fields.size(), 2u);
    Mouse(fields[0], 10.0f, false);
    Redraw();
    Mouse(fields[0], 10.0f, true);
    Redraw();
    for (int i = 1; i <= 10; ++i)
    {
        Mouse(fields[0] + 30.0f * static_cast<float>(i), 10.0f, true);
        Redraw();
    }
    Mouse(fields[0] + 300.0f, 10.0f, false);
    Redraw();
    Redraw();
    EXPECT_FLOAT_EQ(prop->Range.current.x, 1.0f) << "0.01 a pixel over 300 pixels, held at 1";
    EXPECT_FLOAT_EQ(prop->Range.current.y, 0.7f);
    ASSERT_TRUE(undo->Undo());
    EXPECT_FLOAT_EQ(prop->Range.current.x, 0.2f);
    EXPECT_FALSE(undo->Undo()) << "the drag was one step";
}

namespace
{
// A model that does not import leaves its prop without a mesh, so nothing is drawn, and says why
// in the log: a missing or unreadable file for a prop's loader thread and for a person alike.
TEST_F(PropTest, AModelThatDoesNotImportLeavesThePropWithoutAMeshAndTellsTheLog)
{
    struct Case
    {
        const char* file;
        const char* text;  // nullptr: no file at all
        bool person;
    };
    const Case cases[] = {
        {"gone.obj", nullptr, false},
        {"gone.obj", nullptr, true},
        {"noise.fbx", "\x01\x02 this is no model \xff", false},
        {"noise.fbx", "\x01\x02 this is no model \xff", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.file) + (c.person ? " as a person" : " as a prop"));
        const fs::path path = folder.Path() / c.file;
        fs::remove(path);
        if (c.text) std::ofstream(path, std::ios::binary) << c.text;
        VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(path);
        asset->state = c.person ? AssetState_Present : AssetState_Loaded;
        vxtest::LogCapture log;
        auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), asset, c.person);
        for (int i = 0; i < 6000 && (prop->LoadStateNow() != 0 || prop->HasLoaderThread()); ++i)
        {
            prop->UpdateFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        prop->UpdateFrame();
        EXPECT_FALSE(prop->MeshBuilt);
        EXPECT_FALSE(prop->Waiting) << "the file was tried; nothing is retried every frame";
        EXPECT_TRUE(log.Contains("Error loading object")) << log.Text();
        RemoveObject(prop);
    }
}

// The meshes of a model with several objects are merged into the prop's one mesh.
TEST_F(PropTest, AModelOfSeveralObjectsIsMergedIntoOnePropMesh)
{
    const fs::path path = folder.Path() / "table.obj";
    std::ofstream(path) << "o Top\nv 0 1 0\nv 1 1 0\nv 0 1 1\nf 1 2 3\n"
                           "o Leg\nv 0 0 0\nv 0.1 0 0\nv 0 1 0\nv 0.1 1 0\nf 4 5 6\nf 5 7 6\n";
    VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(path);
    asset->state = AssetState_Loaded;
    vxtest::LogCapture log;
    auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), asset, false);
    RunUntilBuilt(*prop);
    ASSERT_TRUE(prop->MeshBuilt);
    EXPECT_EQ(prop->Mesh->TriangleCount(), 3u);
    EXPECT_TRUE(log.Contains("Merging 2 sub batches into Prop.")) << log.Text();
    EXPECT_NEAR(prop->BoundsHalfExtents.y, 0.5f, 1e-5f) << "the bounds take in every part";
}
}  // namespace

// The clipboard outlives the project, and ids start again in the next one: the asset id a
// copied prop carries may name an unrelated model there. The paste takes the asset of that id
// only when it is the copied model's file; otherwise the project's own asset of that file, or
// none, never another model.
TEST_F(PropTest, APropPastedIntoAnotherProjectNeverShowsAnUnrelatedModel)
{
    struct Case
    {
        const char* name;
        bool tableTakesTheOldId;   // the next project's asset of the chair's old id is a table
        bool nextHasAChair;        // the next project imported a chair.obj of its own
        const char* expectedFile;  // the pasted prop's model, "" for none
    };
    const Case cases[] = {
        {"the old id names a table", true, false, ""},
        {"the old id names a table, a chair is there too", true, true, "chair.obj"},
        {"the old id names nothing, a chair is there", false, true, "chair.obj"},
    };
    ObjectsWindow& window = GetObjectsWindow();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The first project: a chair prop, copied as Ctrl+C copies it.
        VBatchAsset* chair = Asset("chair.obj", AssetState_Loaded);
        const uint32_t chairId = chair->VXId();
        auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), chair, false);
        ASSERT_TRUE(root->AddActor(prop));
        RunUntilBuilt(*prop);
        window.ClearSelection();
        window.SelectActor(prop, false, false);
        window.CopySelectionToClipboard(false);
        window.ClearSelection();
        RemoveObject(prop);
        RemoveObject(chair);

        // The next project.
        VBatchAsset* table = nullptr;
        VBatchAsset* ownChair = nullptr;
        if (c.tableTakesTheOldId)
        {
            table = Asset("table.obj", AssetState_Loaded);
            AssignObjectId(table, chairId);
            root->DispersedAssets.Items().push_back(table);
        }
        if (c.nextHasAChair)
        {
            fs::create_directories(folder.Path() / "next");
            ownChair = Asset("next/chair.obj", AssetState_Loaded);
            ASSERT_NE(ownChair->VXId(), chairId);
            root->DispersedAssets.Items().push_back(ownChair);
        }
        {
            ScopedUndoStep step("");
            window.PasteFromClipboard();
        }
        ASSERT_FALSE(window.SelectedObjects.empty());
        auto* pasted = dynamic_cast<VProp*>(window.SelectedObjects.back());
        ASSERT_NE(pasted, nullptr);
        EXPECT_FALSE(pasted->Person);
        const std::string shown = pasted->ModelAsset ? PathToUtf8(pasted->ModelAsset->GetPath().filename()) : "";
        EXPECT_EQ(shown, c.expectedFile);
        if (c.nextHasAChair)
        {
            EXPECT_EQ(pasted->ModelAsset, ownChair);
        }
        window.ClearSelection();
        RemoveObject(pasted);
        root->DispersedAssets.Items().clear();
        if (table) RemoveObject(table);
        if (ownChair) RemoveObject(ownChair);
    }
}

// Copied and pasted in one project, a prop keeps its asset.
TEST_F(PropTest, APropPastedInItsOwnProjectKeepsItsAsset)
{
    VBatchAsset* chair = Asset("chair.obj", AssetState_Loaded);
    root->DispersedAssets.Items().push_back(chair);
    auto* prop = CreateObjectWithNewId<VProp>(glm::vec3(0.0f), chair, false);
    ASSERT_TRUE(root->AddActor(prop));
    RunUntilBuilt(*prop);
    ObjectsWindow& window = GetObjectsWindow();
    window.ClearSelection();
    window.SelectActor(prop, false, false);
    window.CopySelectionToClipboard(false);
    {
        ScopedUndoStep step("");
        window.PasteFromClipboard();
    }
    ASSERT_FALSE(window.SelectedObjects.empty());
    auto* pasted = dynamic_cast<VProp*>(window.SelectedObjects.back());
    ASSERT_NE(pasted, nullptr);
    ASSERT_NE(pasted, prop);
    EXPECT_EQ(pasted->ModelAsset, chair);
    RunUntilBuilt(*pasted);
    window.ClearSelection();
    RemoveObject(pasted);
    RemoveObject(prop);
    root->DispersedAssets.Items().clear();
}
