// The projection study on real projectors and primitives in a headless GL context: its four
// pictures read back in pixels (a wall, a box in front of it, two projectors), the study
// projector limit, the lists followed through undo and removals, and the project section.
#include "stage/objects/ObjectsTestKit.h"

#include "assets/AssetKinds.h"
#include "assets/VBatchAsset.h"
#include "catalogue/NodeCatalogue.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineEntry.h"
#include "graph/nodes/NodeFactories.h"
#include "logicdata/LogicRegistration.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/ProjectionStudy.h"
#include "stage/StageViewport.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "stage/objects/VBatch.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VProp.h"
#include "stage/outputs/OutputsRegistration.h"
#include "support/TestFolders.h"
#include "ui/CapturedLog.h"
#include "ui/PanelTestKit.h"
#include "ui/UiStyle.h"
#include "ui/UiTestKit.h"

#include <algorithm>

#include <imgui_internal.h>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

using namespace objectstest;
using namespace stagetest;

namespace
{
// A projector whose content is one colour, as if its node program had drawn it.
class TintedProjector : public VProjector
{
public:
    TintedProjector(uint32_t id, const glm::vec3& position) : VProjector(id, position, 9) {}
    std::shared_ptr<NodeTexture> GetContentTexture() override { return content; }
    std::shared_ptr<NodeTexture> content;
};

// The camera looks at the wall (z = 0) from z = 20, orthographically: 20 x 20 m over 200 x 200
// pixels, so pixel centre (px, py) is at x = -10 + 0.1 (px + 0.5), y likewise.
constexpr int kSide = 200;
int PixelOf(float metres) { return static_cast<int>(std::floor((metres + 10.0f) * 10.0f)); }

class ProjectionStudyTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        RegisterProjectorKind();
        RegisterOutputClasses();
        study = &CreateProjectionStudy();
        study->showGround = false;
    }
    void TearDown() override
    {
        DestroyProjectionStudy();
        ObjectsTest::TearDown();
        UnregisterOutputClasses();
        UnregisterProjectorKind();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }

    // HFov 2 atan(0.4): 8 m wide (4.5 m high at 640 x 360) on the wall 10 m away.
    TintedProjector* AddProjector(float x, glm::vec4 colour)
    {
        TintedProjector* p = CreateObjectWithNewId<TintedProjector>(glm::vec3(x, 0.0f, 10.0f));
        root->AddActor(p);
        p->HFov.SetSilently(glm::degrees(2.0f * std::atan(0.4f)));
        p->OnOwnPropertyChanged(PropId_HFov);
        p->Color.SetSilently(glm::vec3(colour));
        p->UpdateWorldMatrix();
        p->content = SolidTexture(4, 4, colour);
        return p;
    }
    VPrimitive* AddPrimitive(int32_t type, glm::vec3 position, glm::vec3 size, bool facingZ)
    {
        VPrimitive* o = CreateObjectWithNewId<VPrimitive>(position, type);
        o->Size.SetSilently(size);
        if (facingZ) o->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
        root->AddActor(o);
        o->UpdateWorldMatrix();
        return o;
    }
    // The wall (20 x 20 m facing +z), the box (0.5 m, halfway to the left projector, whose
    // shadow falls where only that projector reaches) and the two projectors: A at x = -1
    // covers x -5..3 on the wall, B at x = 1 covers -3..5.
    void BuildScene()
    {
        wall = AddPrimitive(PrimitiveType_Plane, {0, 0, 0}, {20, 1, 20}, true);
        box = AddPrimitive(PrimitiveType_Cube, {-2.5f, 0, 5}, {0.5f, 0.5f, 0.5f}, false);
        a = AddProjector(-1.0f, {1, 0, 0, 1});
        b = AddProjector(1.0f, {0, 1, 0, 1});
        ASSERT_TRUE(wall->MeshBuilt && box->MeshBuilt);
        for (ViewportActor* o : std::initializer_list<ViewportActor*>{a, b}) study->Projectors.items.push_back(o);
        for (ViewportActor* o : std::initializer_list<ViewportActor*>{wall, box}) study->Batches.items.push_back(o);
        study->Resync();
    }

    vxtest::Pixels8 Draw(int mode)
    {
        study->StudyMode = mode;
        study->Enabled = true;
        study->Update();
        study->Update();
        EXPECT_TRUE(study->Running);
        GlFbo::Format format;
        format.depthRenderbuffer = true;
        GlFboRef target = GlFbo::Create(kSide, kSide, format);
        target->Bind();
        glViewport(0, 0, kSide, kSide);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthMask(GL_TRUE);
        {
            glmat::ScopedMatrices keep;
            glmat::SetProjection(glm::ortho(-10.0f, 10.0f, -10.0f, 10.0f, 0.1f, 100.0f));
            glmat::SetModelView(glm::lookAt(glm::vec3(0, 0, 20), glm::vec3(0), glm::vec3(0, 1, 0)));
            study->Render();
        }
        glDisable(GL_DEPTH_TEST);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return vxtest::ReadFbo8(*target);
    }
    static std::array<int, 3> Rgb(const vxtest::Pixels8& p, float x, float y)
    {
        const std::array<int, 4> c = p.At(PixelOf(x), PixelOf(y));
        return {c[0], c[1], c[2]};
    }

    ProjectionStudyController* study = nullptr;
    VPrimitive* wall = nullptr;
    VPrimitive* box = nullptr;
    TintedProjector* a = nullptr;
    TintedProjector* b = nullptr;
};

void ExpectRgb(std::array<int, 3> got, std::array<int, 3> want, int tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " channel " << i;
}
}  // namespace

TEST_F(ProjectionStudyTest, ContentAndShadowPicturesShowCoverageOverlapAndTheBoxsShadow)
{
    BuildScene();
    ASSERT_EQ(study->ActiveProjectorCount(), 2);
    ASSERT_EQ(study->StudyObjects.size(), 2u);
    struct Point
    {
        const char* what;
        float x, y;
        std::array<int, 3> content, shadow;
    };
    // The box's shadow from A is about 1.1 m wide round (-4, 0); B does not reach there.
    const Point points[] = {
        {"only A", -4.0f, 1.5f, {255, 0, 0}, {255, 255, 255}},
        {"both (sum)", 0.0f, 1.5f, {255, 255, 0}, {255, 255, 255}},
        {"only B", 4.0f, 1.5f, {0, 255, 0}, {255, 255, 255}},
        {"the box's shadow", -4.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {"beyond both", -7.0f, 0.0f, {0, 0, 0}, {0, 0, 0}},
        {"above both", 0.0f, 3.0f, {0, 0, 0}, {0, 0, 0}},
    };
    const vxtest::Pixels8 content = Draw(StudyMode_ProjectedContent);
    const vxtest::Pixels8 shadow = Draw(StudyMode_ShadowAnalysis);
    for (const Point& p : points)
    {
        ExpectRgb(Rgb(content, p.x, p.y), p.content, 1, p.what);
        ExpectRgb(Rgb(shadow, p.x, p.y), p.shadow, 1, p.what);
    }
    // The box itself faces both projectors and is lit.
    ExpectRgb(Rgb(shadow, -2.5f, 0.0f), {255, 255, 255}, 1, "the box's front");

    // The filtered lookups agree away from the shadow's edges; Random with no offset is Basic.
    struct Technique
    {
        int technique;
        float offset;
    };
    for (const Technique& t : {Technique{1, 0.032f}, Technique{2, 0.032f}, Technique{3, 0.0f}})
    {
        study->ShadowTechnique = t.technique;
        study->RandomOffset = t.offset;
        const vxtest::Pixels8 filtered = Draw(StudyMode_ShadowAnalysis);
        for (const Point& p : points) ExpectRgb(Rgb(filtered, p.x, p.y), p.shadow, 1, p.what);
    }
    // A surface facing away from the projectors is black, unless normals are ignored.
    study->ShadowTechnique = 0;
    wall->Rotation.SetSilently(glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)));
    wall->UpdateWorldMatrix();
    ExpectRgb(Rgb(Draw(StudyMode_ShadowAnalysis), 4.0f, 1.5f), {0, 0, 0}, 1, "facing away");
    study->IgnoreNormals = true;
    ExpectRgb(Rgb(Draw(StudyMode_ShadowAnalysis), 4.0f, 1.5f), {255, 255, 255}, 1, "normals ignored");
}

TEST_F(ProjectionStudyTest, ABoxCloseBeforeTheWallStillCastsItsShadow)
{
    // The depth bias is added to the lookup before the projector's perspective divide, so the
    // default one is a few centimetres at this distance: a box 1.5 m before the wall that
    // lies 10 m from A shadows it, as any blocker well clear of a surface does.
    BuildScene();
    box->Position.SetSilently({-2.5f, 0.0f, 1.5f});
    box->UpdateWorldMatrix();
    study->Projectors.items = {a};
    study->Resync();
    ASSERT_EQ(study->ActiveProjectorCount(), 1);
    // A at (-1, 0, 10) throws the box's left edge onto the wall at x = -1 - 1.75 x 10 / 8.5
    // (-3.06); the box itself hides the shadow's right half from the camera.
    const float shadowX = -2.95f;
    for (int technique : {0, 1, 2})
    {
        SCOPED_TRACE(technique);
        study->ShadowTechnique = technique;
        const vxtest::Pixels8 p = Draw(StudyMode_ShadowAnalysis);
        ExpectRgb(Rgb(p, shadowX, 0.0f), {0, 0, 0}, 1, "the box's shadow");
        ExpectRgb(Rgb(p, shadowX, 1.5f), {255, 255, 255}, 1, "the wall above it");
    }
}

TEST_F(ProjectionStudyTest, AnObjectWhoseMeshIsRebuiltIsStudiedWithItsNewMesh)
{
    // A ball on A's axis halfway to the wall: its shadow there is twice its radius. Grown from
    // 10 cm to 80 cm while the study runs, it shadows a point 1.2 m below the centre, which
    // the ball itself does not cover in the camera's view.
    BuildScene();
    study->Projectors.items = {a};
    VPrimitive* ball = AddPrimitive(PrimitiveType_Sphere, {-1.0f, 0.0f, 5.0f}, {1, 1, 1}, false);
    ball->Rad0.SetSilently(0.1f);
    ball->OnOwnPropertyChanged(PropId_Rad0);
    ball->UpdateFrame();
    study->Batches.items = {wall, ball};
    study->Resync();
    ASSERT_EQ(study->StudyObjects.size(), 2u);
    ExpectRgb(Rgb(Draw(StudyMode_ShadowAnalysis), -1.0f, -1.2f), {255, 255, 255}, 1, "beside the small ball's shadow");

    ball->Rad0.SetSilently(0.8f);
    ball->OnOwnPropertyChanged(PropId_Rad0);
    ball->UpdateFrame();
    ExpectRgb(Rgb(Draw(StudyMode_ShadowAnalysis), -1.0f, -1.2f), {0, 0, 0}, 1, "in the grown ball's shadow");
}

TEST_F(ProjectionStudyTest, IlluminanceIsTheLumensOverTheImageAreaAtTheDistance)
{
    BuildScene();
    study->Projectors.items = {a};
    study->Resync();
    ASSERT_EQ(study->ActiveProjectorCount(), 1);
    // Only A lights the wall. Its own model hides the point straight ahead of it, so the
    // sample lies 1.2 m below that, at the distance of that pixel's centre.
    const float h = std::atan(0.4f);
    const float v = 2.0f * std::atan(std::tan(h * 0.5f) / a->GetAspectRatio());
    const glm::vec2 sample(-1.0f, -1.2f);
    const glm::vec3 centre(-10.0f + 0.1f * (PixelOf(sample.x) + 0.5f), -10.0f + 0.1f * (PixelOf(sample.y) + 0.5f), 0.0f);
    const float d = glm::distance(centre, glm::vec3(-1.0f, 0.0f, 10.0f));
    const float lux = 5000.0f / ((2.0f * d * std::tan(v)) * (2.0f * d * std::tan(h)));
    struct Case
    {
        float targetFactor;  // the lux of full scale, as a multiple of the expected lux
        std::array<int, 3> colour;
    };
    // A quarter of full scale is halfway from blue to green, three quarters halfway from
    // green to red; outside the image it is blue.
    const Case cases[] = {{4.0f, {0, 128, 128}}, {4.0f / 3.0f, {128, 128, 0}}, {0.5f, {255, 0, 0}}};
    for (const Case& c : cases)
    {
        study->TargetLux = lux * c.targetFactor;
        const vxtest::Pixels8 p = Draw(StudyMode_Illuminance);
        ExpectRgb(Rgb(p, sample.x, sample.y), c.colour, 2, "below A");
        ExpectRgb(Rgb(p, 7.0f, 1.5f), {0, 0, 255}, 1, "beyond A");
    }
}

namespace
{
// The automatic blend's side of the link: one blend map for every projector and its mute switch.
class BlendMapLink : public ProjectorCalibrationLink
{
public:
    std::shared_ptr<NodeTexture> AutoblendMap(VProjector&) override { return map; }
    bool MuteAllAutoblendNodes() override { return muted; }
    std::shared_ptr<NodeTexture> map;
    bool muted = false;
};
}  // namespace

TEST_F(ProjectionStudyTest, IlluminanceWeighsAProjectorByItsBlendMapUnlessBlendsAreMuted)
{
    BuildScene();
    study->Projectors.items = {a};
    study->Resync();
    // As above: a quarter of full scale below A is halfway from blue to green.
    const float h = std::atan(0.4f);
    const float v = 2.0f * std::atan(std::tan(h * 0.5f) / a->GetAspectRatio());
    const glm::vec2 sample(-1.0f, -1.2f);
    const glm::vec3 centre(-10.0f + 0.1f * (PixelOf(sample.x) + 0.5f), -10.0f + 0.1f * (PixelOf(sample.y) + 0.5f), 0.0f);
    const float d = glm::distance(centre, glm::vec3(-1.0f, 0.0f, 10.0f));
    study->TargetLux = 4.0f * 5000.0f / ((2.0f * d * std::tan(v)) * (2.0f * d * std::tan(h)));
    auto owned = std::make_unique<BlendMapLink>();
    BlendMapLink* link = owned.get();
    SetProjectorCalibrationLink(std::move(owned));
    // The map's red channel scales the light: half of it is an eighth of full scale. The
    // content's own colours (A's red) play no part.
    link->map = SolidTexture(4, 4, {0.5f, 1.0f, 1.0f, 1.0f});
    struct Case
    {
        bool muted;
        std::array<int, 3> colour;
    };
    for (const Case& c : {Case{false, {0, 64, 191}}, Case{true, {0, 128, 128}}})
    {
        SCOPED_TRACE(c.muted);
        link->muted = c.muted;
        ExpectRgb(Rgb(Draw(StudyMode_Illuminance), sample.x, sample.y), c.colour, 2, "below A");
    }
    SetProjectorCalibrationLink(nullptr);
}

TEST_F(ProjectionStudyTest, PixelSizeShowsCheckersOfTheProjectorsPixelsInItsColour)
{
    BuildScene();
    // A's pixel is 8 m / 640 = 1.25 cm on the wall: 64 of them make 0.8 m squares from its
    // image's left edge at x = -5.
    study->PixelSize = 64;
    const vxtest::Pixels8 p = Draw(StudyMode_PixelSize);
    const std::array<int, 3> first = Rgb(p, -4.6f, 1.3f), second = Rgb(p, -3.8f, 1.3f);
    EXPECT_NE(first, second);
    for (const std::array<int, 3>& c : {first, second})
        EXPECT_TRUE(c == (std::array<int, 3>{255, 0, 0}) || c == (std::array<int, 3>{0, 0, 0})) << c[0] << " " << c[1];
    // One row of squares down the colours swap (above the box's shadow).
    ExpectRgb(Rgb(p, -4.6f, 0.8f), second, 1, "a square below");
    study->PixelSize = 512;
    const vxtest::Pixels8 wide = Draw(StudyMode_PixelSize);
    // 512 pixels are 6.4 m: the left part of A's image is one square.
    EXPECT_EQ(Rgb(wide, -4.6f, 1.3f), Rgb(wide, -3.8f, 1.3f));
}

TEST_F(ProjectionStudyTest, EighteenProjectorsGiveSixteenActiveAndTwoWarnings)
{
    CapturedLog log;
    std::vector<TintedProjector*> projectors;
    for (int i = 0; i < 18; ++i)
    {
        projectors.push_back(AddProjector(static_cast<float>(i), {1, 1, 1, 1}));
        study->Projectors.items.push_back(projectors.back());
    }
    study->Resync();
    ASSERT_EQ(study->StudyProjectors.size(), 18u);
    EXPECT_EQ(study->ActiveProjectorCount(), 16);
    int warnings = 0;
    for (size_t at = log.Text().find("Maximum number of projectors reached (16)."); at != std::string::npos;
         at = log.Text().find("Maximum number of projectors reached (16).", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 2);
    EXPECT_FALSE(study->StudyProjectors[16]->Active);
    EXPECT_EQ(study->StudyProjectors[16]->Shadow, nullptr);
    ASSERT_NE(study->StudyProjectors[0]->Shadow, nullptr);
    EXPECT_EQ(study->StudyProjectors[0]->Shadow->Size(), 512);

    // Removing an active one does not promote an inactive one.
    study->Projectors.items.erase(study->Projectors.items.begin());
    study->Resync();
    EXPECT_EQ(study->StudyProjectors.size(), 17u);
    EXPECT_EQ(study->ActiveProjectorCount(), 15);
}

TEST_F(ProjectionStudyTest, UndoOfAListEditBringsTheRecordsInStepAtTheNextUpdate)
{
    BuildScene();
    TintedProjector* c = AddProjector(3.0f, {0, 0, 1, 1});
    {
        ScopedUndoStep step("Add to projection study");
        study->Projectors.PushBack(c);
    }
    study->Update();
    EXPECT_EQ(study->StudyProjectors.size(), 2u) << "an edit of the list alone waits for the window's resync";
    study->ResyncPending = true;
    study->Update();
    ASSERT_EQ(study->StudyProjectors.size(), 3u);
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(study->ResyncPending);
    study->Update();
    EXPECT_EQ(study->StudyProjectors.size(), 2u);
    ASSERT_TRUE(Redo());
    study->Update();
    EXPECT_EQ(study->StudyProjectors.size(), 3u);
}

TEST_F(ProjectionStudyTest, DeletingTheOnlyProjectorOrObjectStopsTheStudy)
{
    struct Case
    {
        bool deleteProjector;
        const char* stopLine;
    };
    for (const Case& c : {Case{true, "Stopping projection study (no projectors)"},
                          Case{false, "Stopping projection study (no objects)"}})
    {
        SCOPED_TRACE(c.stopLine);
        CapturedLog log;
        study->Clear();
        ClearStage();
        wall = AddPrimitive(PrimitiveType_Plane, {0, 0, 0}, {20, 1, 20}, true);
        wall->Name.SetText("Wall");
        a = AddProjector(0.0f, {1, 1, 1, 1});
        a->Name.SetText("Left projector");
        study->Projectors.items.push_back(a);
        study->Batches.items.push_back(wall);
        study->Resync();
        study->Enabled = true;
        study->Update();
        ASSERT_TRUE(study->Running);
        ViewportActor* gone = c.deleteProjector ? static_cast<ViewportActor*>(a) : wall;
        const std::string name = gone->Name.Text();
        const uint32_t id = gone->VXId();
        gone->Selected = true;
        DeleteSelectionAsUndoStep();
        EXPECT_TRUE(log.Has("Projection study", "Removing \"" + name + "\" from projection study")) << log.Text();
        EXPECT_TRUE(log.Has("Projection study", c.stopLine)) << log.Text();
        EXPECT_FALSE(study->Enabled);
        EXPECT_FALSE(study->Contains(gone));
        study->Update();
        EXPECT_FALSE(study->Running);
        // Undoing the deletion puts the object back on its list.
        ASSERT_TRUE(Undo());
        ViewportActor* back = AsViewportActor(FindObjectById(id));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(study->Contains(back));
    }
}

TEST_F(ProjectionStudyTest, TheSectionReadsBackAsWrittenAndBadValuesAreLoggedAndSkipped)
{
    BuildScene();
    study->Enabled = true;
    study->Update();
    study->StudyMode = 2;
    study->DepthBias = -0.0012f;
    study->TargetLux = 300.5f;
    study->ShadowTechnique = 3;
    study->showPeople = true;
    auto write = [this] {
        std::string text;
        JsonWriter w(text);
        study->WriteJson(w);
        return text;
    };
    const std::string first = write();
    EXPECT_NE(first.find("\"Projectors\": [\"ID\", " + std::to_string(a->VXId()) + ", \"ID\", " + std::to_string(b->VXId()) + "]"),
              std::string::npos)
        << first;
    study->Clear();
    EXPECT_FALSE(study->Running);
    study->ReadJson(Parse(first));
    EXPECT_TRUE(study->EnableAfterLoad);
    EXPECT_FALSE(study->Enabled);
    study->RefreshAfterLoad();
    EXPECT_TRUE(study->Enabled);
    EXPECT_EQ(study->StudyProjectors.size(), 2u);
    study->Update();
    EXPECT_TRUE(study->Running);
    EXPECT_EQ(write(), first);

    // Plain id lists read the same way; wrong types and ranges keep the defaults the clear
    // went back to, with a line each, and the rest of the section still loads.
    CapturedLog log;
    study->Clear();
    study->ReadJson(Parse(R"({"Enabled": 1, "StudyMode": 9, "DepthBias": "x", "RandomSamples": 0, "PixelSize": 64,
        "Projectors": [)" + std::to_string(a->VXId()) + R"(, 99999, -3, {}], "Batches": 5, "TargetLux": 2000})"));
    EXPECT_FALSE(study->EnableAfterLoad);
    EXPECT_EQ(study->StudyMode, 0);
    EXPECT_FLOAT_EQ(study->DepthBias, -0.0005f);
    EXPECT_EQ(study->RandomSamples, 32);
    EXPECT_EQ(study->PixelSize, 64);
    EXPECT_FLOAT_EQ(study->TargetLux, 2000.0f);
    ASSERT_EQ(study->Projectors.items.size(), 1u);
    EXPECT_EQ(study->Projectors.items[0], a);
    EXPECT_TRUE(study->Batches.items.empty());
    EXPECT_TRUE(study->ResyncPending);
    for (const char* line : {"\"StudyMode\"", "\"DepthBias\"", "\"RandomSamples\"", "object 99999", "\"Batches\" is not a list"})
        EXPECT_TRUE(log.Has("Projection study", line)) << line << "\n" << log.Text();
}

// A file that names one object twice in a list gives one entry; and however an object came to
// stand twice on a list (an older file, a peer's record), deleting it leaves no entry of it
// behind for the next resync to take up.
TEST_F(ProjectionStudyTest, AnObjectNamedTwiceIsListedOnceAndItsDeletionLeavesNoEntry)
{
    BuildScene();
    CapturedLog log;
    study->Clear();
    const std::string ids = std::to_string(a->VXId());
    const std::string wallId = std::to_string(wall->VXId());
    study->ReadJson(Parse(R"({"Projectors": ["ID", )" + ids + R"(, "ID", )" + ids + R"(, )" + ids +
                          R"(], "Batches": [)" + wallId + ", " + wallId + "]}"));
    EXPECT_EQ(study->Projectors.items.size(), 1u);
    EXPECT_EQ(study->Batches.items.size(), 1u);
    EXPECT_TRUE(log.Has("Projection study", "listed twice")) << log.Text();
    study->Update();
    EXPECT_EQ(study->StudyProjectors.size(), 1u);

    struct Case
    {
        bool projector;
    };
    for (const Case& c : {Case{true}, Case{false}})
    {
        SCOPED_TRACE(c.projector ? "projector" : "surface");
        ViewportActor* gone = c.projector ? static_cast<ViewportActor*>(b) : box;
        auto& list = c.projector ? study->Projectors.items : study->Batches.items;
        list.push_back(gone);
        list.push_back(gone);
        study->Resync();
        gone->Selected = true;
        DeleteSelectionAsUndoStep();
        EXPECT_EQ(std::count(list.begin(), list.end(), gone), 0);
        study->Update();
        EXPECT_FALSE(study->Contains(gone));
    }
}

// The projectors' list takes projectors and the objects' list surfaces: a file (or a peer's
// record) that names a surface among the projectors or a projector among the objects does not
// make the surface light the stage or the projector a lit surface.
TEST_F(ProjectionStudyTest, EachListTakesOnlyItsOwnKindOfObject)
{
    BuildScene();
    study->Clear();
    CapturedLog log;
    const auto id = [](ViewportActor* o) { return std::to_string(o->VXId()); };
    study->ReadJson(Parse(R"({"Projectors": [)" + id(wall) + ", " + id(a) + R"(], "Batches": [)" + id(b) + ", " + id(box) +
                          "]}"));
    ASSERT_EQ(study->Projectors.items.size(), 1u);
    EXPECT_EQ(study->Projectors.items[0], a);
    ASSERT_EQ(study->Batches.items.size(), 1u);
    EXPECT_EQ(study->Batches.items[0], box);
    EXPECT_TRUE(log.Has("Projection study", "object " + id(wall))) << log.Text();
    EXPECT_TRUE(log.Has("Projection study", "object " + id(b))) << log.Text();
    study->RefreshAfterLoad();
    ASSERT_EQ(study->StudyProjectors.size(), 1u);
    EXPECT_EQ(static_cast<ViewportActor*>(study->StudyProjectors[0]->Projector), a);
    ASSERT_EQ(study->StudyObjects.size(), 1u);
    EXPECT_EQ(study->StudyObjects[0]->Object, box);

    // The same lists as they arrive from elsewhere (an undo, a peer): the records keep to the
    // kinds, however often the lists are brought in step.
    study->Projectors.items.push_back(box);
    study->Batches.items.push_back(a);
    for (int pass = 0; pass < 3; ++pass)
    {
        study->Resync();
        ASSERT_EQ(study->StudyProjectors.size(), 1u) << pass;
        EXPECT_EQ(static_cast<ViewportActor*>(study->StudyProjectors[0]->Projector), a) << pass;
        ASSERT_EQ(study->StudyObjects.size(), 1u) << pass;
        EXPECT_EQ(study->StudyObjects[0]->Object, box) << pass;
    }
}

TEST(ShadowMapTarget, ADepthTextureThatComparesLessOrEqualAndGoesWithRelease)
{
    vxapp::EglHeadlessContext context;
    ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
    ShadowMap map;
    map.Reset(512);
    ASSERT_TRUE(map.Held());
    GLint value = 0;
    glBindTexture(GL_TEXTURE_2D, map.DepthTexture());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &value);
    EXPECT_EQ(value, 512);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &value);
    EXPECT_EQ(value, GL_DEPTH_COMPONENT32F);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &value);
    EXPECT_EQ(value, GL_COMPARE_REF_TO_TEXTURE);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, &value);
    EXPECT_EQ(value, GL_LEQUAL);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
    EXPECT_EQ(value, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, map.Framebuffer());
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const unsigned first = map.DepthTexture();
    map.Release();
    EXPECT_FALSE(map.Held());
    EXPECT_EQ(map.DepthTexture(), 0u);
    EXPECT_FALSE(glIsTexture(first));
    map.Reset(64);
    EXPECT_TRUE(map.Held());
    EXPECT_EQ(map.Size(), 64);
}

TEST(LuxRamp, RunsFromBlueThroughGreenToRed)
{
    const std::vector<uint8_t> ramp = LuxRampPixels();
    ASSERT_EQ(ramp.size(), 128u * 3u);
    auto at = [&](int i) { return std::array<int, 3>{ramp[i * 3], ramp[i * 3 + 1], ramp[i * 3 + 2]}; };
    EXPECT_EQ(at(0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_EQ(at(64), (std::array<int, 3>{0, 255, 0}));
    EXPECT_EQ(at(32), (std::array<int, 3>{0, 127, 127}));
    EXPECT_EQ(at(127), (std::array<int, 3>{251, 3, 0}));
}

TEST_F(ProjectionStudyTest, TheViewportShowsAndPicksOnlyTheStudyWhileItRuns)
{
    BuildScene();
    study->Projectors.items = {a};
    study->Resync();
    // A panel in front of the wall that takes no part in the study.
    VPrimitive* other = AddPrimitive(PrimitiveType_Plane, {-3, 1, 6}, {1, 1, 1}, true);
    other->Color.SetSilently({0, 0, 1});
    StageViewport* viewport = GetStageViewport();
    ASSERT_NE(viewport, nullptr);
    viewport->Resize(128, 128);
    viewport->LookAt({0.0f, 0.0f, 20.0f}, {0, 0, 0});

    auto picked = [&](glm::vec3 world) {
        viewport->ReadPickBuffer();
        glm::vec2 screen;
        EXPECT_TRUE(viewport->ProjectToScreen(world, screen));
        return viewport->PickActorAt(glm::ivec2(screen));
    };
    EXPECT_EQ(picked({-3, 1, 6}), other);
    study->StudyMode = StudyMode_ShadowAnalysis;
    study->Enabled = true;
    study->Update();
    ASSERT_TRUE(ProjectionStudyRunning());
    EXPECT_EQ(picked({-3, 1, 6}), wall) << "the panel lets the click through to the study's wall";

    // The colour pass draws the study's picture: the wall white where A reaches, the panel
    // not drawn at all.
    viewport->DrawFrame();
    const vxtest::Pixels8 shown = vxtest::ReadTexture8(viewport->GetImageTexture(), 128, 128);
    glm::vec2 at;
    ASSERT_TRUE(viewport->ProjectToScreen({-3, 1, 6}, at));
    const std::array<int, 4> c = shown.AtTop(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_GT(std::min({c[0], c[1], c[2]}), 250) << c[0] << " " << c[1] << " " << c[2];

    // A rebuilt floor marks the study's ground for rebuilding.
    study->GroundDirty = false;
    viewport->RebuildFloor();
    EXPECT_TRUE(study->GroundDirty);
    study->showGround = true;
    study->Update();
    ASSERT_NE(study->GroundBatch, nullptr);
    EXPECT_FALSE(study->GroundDirty);
    EXPECT_EQ(study->GroundBatch->positions.size(), 24u);
}

TEST_F(ProjectionStudyTest, TheWindowWaitsForComponentsAndItsListsChangeAsUndoSteps)
{
    CreateHeadlessUiContext();
    wall = AddPrimitive(PrimitiveType_Plane, {0, 0, 0}, {20, 1, 20}, true);
    wall->Name.SetText("Wall");
    a = AddProjector(0.0f, {1, 1, 1, 1});
    study->Projectors.items.push_back(a);
    study->Resync();
    auto frame = [&] {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 700));
        ImGui::Begin("PROJECTION STUDY", nullptr, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoMove);
        study->DrawWindow();
        ImGui::End();
        ImGui::Render();
    };
    auto mouse = [](ImVec2 at, bool down) {
        ImGui::GetIO().MousePos = at;
        ImGui::GetIO().MouseDown[0] = down;
    };
    auto click = [&](ImVec2 at) {
        mouse(at, false);
        frame();
        mouse(at, true);
        frame();
        mouse(at, false);
        frame();
    };
    frame();
    const ImVec2 button(300.0f, 10.0f + ImGui::GetFrameHeight());
    // A projector but no object: the button reads "Add components" and does nothing.
    click(button);
    EXPECT_FALSE(study->Enabled);

    // The wall's "+" in the objects picker: the only row left to add.
    ImGuiID plus = 0;
    ImVec2 at(-1, -1);
    for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
        if (std::string(w->Name).find("available") != std::string::npos && w->DC.CursorMaxPos.y > w->Pos.y + 4.0f)
        {
            const int row = 0;
            plus = ImHashStr("+##add", 0, ImHashData(&row, sizeof(row), w->ID));
            for (float y = w->Pos.y; y < w->Pos.y + w->Size.y && at.x < 0; y += 2.0f)
            {
                mouse(ImVec2(w->Pos.x + 12.0f, y), false);
                frame();
                if (ImGui::GetCurrentContext()->HoveredIdPreviousFrame == plus) at = ImVec2(w->Pos.x + 12.0f, y);
            }
            if (at.x >= 0) break;
        }
    ASSERT_GE(at.x, 0.0f) << "no \"+\" for the wall";
    click(at);
    ASSERT_EQ(study->Batches.items, std::vector<ViewportActor*>{wall});
    EXPECT_TRUE(study->ResyncPending);
    study->Update();
    ASSERT_EQ(study->StudyObjects.size(), 1u);

    // Now "Enable" switches it on, "Disable" off.
    frame();
    click(button);
    EXPECT_TRUE(study->Enabled);
    click(button);
    EXPECT_FALSE(study->Enabled);

    // The list edit was one undo step.
    ASSERT_TRUE(Undo());
    EXPECT_TRUE(study->Batches.items.empty());
    study->Update();
    EXPECT_TRUE(study->StudyObjects.empty());
    ImGui::DestroyContext();
}

// A 3D model chosen for the study before its mesh has loaded waits; while the study runs the
// waiting models join one per frame, each once its mesh is there. One taken off the list
// waits no more.
TEST_F(ProjectionStudyTest, ModelsStillLoadingJoinOneAFrameOnceTheirMeshIsThere)
{
    RegisterModelKind();
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
    vxtest::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "tri.obj";
    {
        std::ofstream out(file);
        out << "o Tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    }
    VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(file);
    asset->Load(AssetState_MetadataQueued);
    for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    asset->PollLoad();
    ASSERT_EQ(asset->model.parts.size(), 1u);

    BuildScene();
    std::vector<VBatch*> models;
    for (int i = 0; i < 3; ++i)
    {
        VBatch* m = CreateObjectWithNewId<VBatch>(glm::vec3(static_cast<float>(i), 0.0f, 1.0f), asset, -1);
        root->AddActor(m);
        ASSERT_FALSE(m->MeshBuilt);
        models.push_back(m);
        study->Batches.items.push_back(m);
    }
    study->Resync();
    EXPECT_EQ(study->StudyObjects.size(), 2u) << "only the wall and the box have meshes";
    ASSERT_EQ(study->WaitingObjects.size(), 3u);
    study->Enabled = true;
    study->Update();  // starts
    ASSERT_TRUE(study->Running);
    study->Update();
    EXPECT_EQ(study->StudyObjects.size(), 2u) << "the first waiting model has no mesh yet";

    // The last one leaves the list before its mesh is there.
    study->Batches.items.pop_back();
    study->Resync();
    EXPECT_EQ(study->WaitingObjects.size(), 2u);

    for (VBatch* m : models)
    {
        m->LoadPending = true;
        for (int i = 0; i < 6000 && !m->MeshBuilt; ++i)
        {
            m->UpdateFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(m->MeshBuilt);
    }
    study->Update();
    ASSERT_EQ(study->StudyObjects.size(), 3u);
    EXPECT_EQ(study->StudyObjects.back()->Object, models[0]);
    study->Update();
    ASSERT_EQ(study->StudyObjects.size(), 4u);
    EXPECT_EQ(study->StudyObjects.back()->Object, models[1]);
    study->Update();
    EXPECT_EQ(study->StudyObjects.size(), 4u) << "the model taken off the list does not join";
    EXPECT_TRUE(study->WaitingObjects.empty());

    study->Enabled = false;
    study->Update();
    study->Clear();
    UnregisterModelKind();
    UpwardCast<VAsset>::fn = nullptr;
}

// A stopped study takes in its waiting objects as well: the "Enable" button waits for a surface
// record, so a model chosen while it loads, or reloaded while the study is off, must join
// without the study running, or the study could never be started again.
TEST_F(ProjectionStudyTest, AModelThatLoadsWhileTheStudyIsStoppedJoinsItAndLetsItStart)
{
    RegisterModelKind();
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
    vxtest::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "tri.obj";
    std::ofstream(file) << "o Tri\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(file);
    asset->Load(AssetState_MetadataQueued);
    for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    asset->PollLoad();
    ASSERT_EQ(asset->model.parts.size(), 1u);
    const auto loadMesh = [](VBatch* m) {
        m->LoadPending = true;
        for (int i = 0; i < 6000 && !m->MeshBuilt; ++i)
        {
            m->UpdateFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return m->MeshBuilt;
    };

    a = AddProjector(0.0f, {1, 0, 0, 1});
    VBatch* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f, 0.0f, 1.0f), asset, -1);
    root->AddActor(model);
    study->Projectors.items.push_back(a);
    study->Batches.items.push_back(model);
    study->ResyncPending = true;
    study->Update();
    ASSERT_TRUE(study->StudyObjects.empty()) << "no mesh yet";
    ASSERT_EQ(study->WaitingObjects, std::vector<ViewportActor*>{model});

    ASSERT_TRUE(loadMesh(model));
    study->Update();
    EXPECT_FALSE(study->Running);
    ASSERT_EQ(study->StudyObjects.size(), 1u) << "joined while the study is stopped";
    EXPECT_EQ(study->StudyObjects[0]->Batch, model->Mesh);
    EXPECT_TRUE(study->WaitingObjects.empty());

    // Reloaded while the study is off, it leaves and comes back with its new mesh.
    model->ReloadFromAsset();
    EXPECT_TRUE(study->StudyObjects.empty());
    ASSERT_TRUE(loadMesh(model));
    study->Update();
    ASSERT_EQ(study->StudyObjects.size(), 1u) << "back after the reload";
    EXPECT_EQ(study->StudyObjects[0]->Batch, model->Mesh);
    study->Enabled = true;
    study->Update();
    EXPECT_TRUE(study->Running);

    study->Enabled = false;
    study->Update();
    study->Clear();
    UnregisterModelKind();
    UpwardCast<VAsset>::fn = nullptr;
}

// A prop named among the objects whose model is still to be read joins once its mesh is there,
// as a 3D model does; one that never gets a mesh keeps no other object waiting behind it.
TEST_F(ProjectionStudyTest, APropStillWithoutItsMeshJoinsOnceItHasOne)
{
    RegisterPropKind();
    vxtest::TempFolder folder;
    const std::filesystem::path file = folder.Path() / "figure.obj";
    {
        std::ofstream out(file);
        out << "o Figure\nv 0 0 0\nv 1 0 0\nv 0 2 0\nf 1 2 3\n";
    }
    VBatchAsset* asset = CreateObjectWithNewId<VBatchAsset>(file);
    asset->state = AssetState_Created;

    BuildScene();
    VProp* bare = CreateObjectWithNewId<VProp>(glm::vec3(-1.0f, 0.0f, 1.0f), nullptr, false);
    VProp* prop = CreateObjectWithNewId<VProp>(glm::vec3(1.0f, 0.0f, 1.0f), asset, false);
    for (VProp* o : {bare, prop})
    {
        root->AddActor(o);
        ASSERT_FALSE(o->MeshBuilt);
        study->Batches.items.push_back(o);
    }
    study->Resync();
    EXPECT_EQ(study->StudyObjects.size(), 2u) << "only the wall and the box have meshes";
    study->Enabled = true;
    study->Update();  // starts
    ASSERT_TRUE(study->Running);

    // The asset is found: the prop reads its model on its loader thread.
    asset->state = AssetState_Present;
    for (int i = 0; i < 6000 && !(prop->MeshBuilt && prop->LoadStateNow() == 0); ++i)
    {
        prop->UpdateFrame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(prop->MeshBuilt);
    study->Update();
    ASSERT_EQ(study->StudyObjects.size(), 3u) << "the prop joins at the next frame";
    EXPECT_EQ(study->StudyObjects.back()->Object, prop);
    EXPECT_EQ(study->StudyObjects.back()->Batch, prop->Mesh);
    study->Update();
    EXPECT_EQ(study->StudyObjects.size(), 3u) << "the prop without a model has nothing to study";

    study->Enabled = false;
    study->Update();
    study->Clear();
    UnregisterPropKind();
}

namespace
{
// This machine as the first machine entry, in the role given.
class ThisMachine : public MachineEntry
{
public:
    explicit ThisMachine(int32_t role) : mRole(role) {}
    int32_t NodeRole() const override { return mRole; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return "Group1"; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }

private:
    int32_t mRole;
    std::string mName = "Here", mAddress = "127.0.0.1";
};
}  // namespace

// Off the cluster's Primary the window shows only its notice; the Primary, or a machine without
// a cluster, gets the controls.
TEST_F(ProjectionStudyTest, TheSettingsShowTheFieldsOfTheChosenModeAndTechnique)
{
    CreateHeadlessUiContext();
    struct Case
    {
        int32_t mode, technique;
        bool random, lux, pixelSize;
    };
    const Case cases[] = {
        {StudyMode_ProjectedContent, 0, false, false, false}, {StudyMode_ShadowAnalysis, 3, true, false, false},
        {StudyMode_Illuminance, 1, false, true, false},       {StudyMode_Illuminance, 3, true, true, false},
        {StudyMode_PixelSize, 2, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", technique " << c.technique);
        study->StudyMode = c.mode;
        study->ShadowTechnique = c.technique;
        const std::string text =
            DrawnWindowText("PROJECTION STUDY", ImVec2(600, 900), [&] { study->DrawWindow(); });
        for (const char* label : {"Depth bias", "Shadow technique"})
            EXPECT_NE(text.find(label), std::string::npos) << label << " in " << text;
        for (const char* label : {"Samples", "Offset", "Enable norm slope offset"})
            EXPECT_EQ(text.find(label) != std::string::npos, c.random) << label << " in " << text;
        EXPECT_EQ(text.find("Lux scale") != std::string::npos, c.lux) << text;
        // The radio button of the mode bears the same words; the stepper has its buttons.
        EXPECT_EQ(text.find("[ + ] Pixel size") != std::string::npos, c.pixelSize) << text;
    }
    ImGui::DestroyContext();
}

namespace
{
// The study's tool window drawn as a panel, for typing into its fields.
class ProjectionStudyWindowTest : public uitest::PanelHarness<ProjectionStudyTest>
{
protected:
    void SetUp() override
    {
        uitest::PanelHarness<ProjectionStudyTest>::SetUp();
        CreateHeadlessUiContext();
    }
    void TearDown() override
    {
        ImGui::DestroyContext();
        uitest::PanelHarness<ProjectionStudyTest>::TearDown();
    }
    void Redraw() override { PanelFrame(kWindow, [this] { study->DrawWindow(); }); }
    const ImVec2 kWindow{600, 900};
};
}  // namespace

TEST_F(ProjectionStudyWindowTest, ANumberTypedIntoASettingIsHeldToItsRange)
{
    // Typed with a double click, a drag field takes any number: the settings keep to their
    // ranges, so that the lux legend never counts past what its labels hold.
    struct Case
    {
        int32_t technique;
        const char* label;
        const char* typed;
        float ProjectionStudyController::*field;
        float expected;
    };
    const Case cases[] = {
        {0, "Lux scale", "3000000000", &ProjectionStudyController::TargetLux, 536870912.0f},
        {0, "Lux scale", "0", &ProjectionStudyController::TargetLux, 1.0f},
        {0, "Lux scale", "2048", &ProjectionStudyController::TargetLux, 2048.0f},
        {0, "Depth bias", "5", &ProjectionStudyController::DepthBias, 1.0f},
        {0, "Depth bias", "-0.25", &ProjectionStudyController::DepthBias, -0.25f},
        {3, "Offset", "-9", &ProjectionStudyController::RandomOffset, -5.0f},
    };
    study->StudyMode = StudyMode_Illuminance;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.label << " " << c.typed);
        study->ShadowTechnique = c.technique;
        const float y = FindItem(c.label, kWindow, 40.0f, 880.0f);
        ASSERT_GE(y, 0.0f);
        RetypeAt(40.0f, y + 2.0f, c.typed);
        EXPECT_FLOAT_EQ(study->*c.field, c.expected);
    }
}

// The floor takes part in a running study while "Show ground" is ticked: unticking it lets the
// ground go, ticking it again builds it anew, and a floor of another size made while the study
// runs is the ground the study draws from then on.
TEST_F(ProjectionStudyWindowTest, ShowGroundLetsTheGroundGoAndBuildsItAgainAtTheFloorsSize)
{
    BuildScene();
    StageViewport* viewport = GetStageViewport();
    ASSERT_NE(viewport, nullptr);
    const float colour[3] = {0.5f, 0.5f, 0.5f};
    viewport->ApplyLookPreferences(colour, colour, colour, 2, 1, true);
    const auto groundHalfWidth = [&] {
        float widest = 0.0f;
        for (const glm::vec3& p : study->GroundBatch->positions) widest = std::max(widest, std::abs(p.x));
        return widest;
    };
    study->showGround = true;
    study->Enabled = true;
    study->Update();
    study->Update();
    ASSERT_TRUE(study->Running);
    ASSERT_NE(study->GroundBatch, nullptr);
    EXPECT_FLOAT_EQ(groundHalfWidth(), 2.0f);

    const float y = FindItem("Show ground", kWindow, 12.0f, 880.0f);
    ASSERT_GE(y, 0.0f) << "no \"Show ground\" in the window";
    Click(12.0f, y + 2.0f);
    EXPECT_FALSE(study->showGround);
    study->Update();
    EXPECT_EQ(study->GroundBatch, nullptr) << "an unticked ground is let go";

    Click(12.0f, y + 2.0f);
    EXPECT_TRUE(study->showGround);
    study->Update();
    ASSERT_NE(study->GroundBatch, nullptr) << "ticked again, the ground is built anew";
    EXPECT_FLOAT_EQ(groundHalfWidth(), 2.0f);

    // Five tiles of two metres: the study draws the new floor from the next frame.
    viewport->ApplyLookPreferences(colour, colour, colour, 5, 2, true);
    study->Update();
    ASSERT_NE(study->GroundBatch, nullptr);
    EXPECT_FLOAT_EQ(groundHalfWidth(), 10.0f);
    EXPECT_FALSE(study->GroundDirty);
}

TEST_F(ProjectionStudyTest, OnlyThePrimaryGetsTheControls)
{
    CreateHeadlessUiContext();
    const char* notice = "Projection Study is only enabled on Primary machine.";
    struct Case
    {
        int32_t role;  // -1: no machine entries
        bool controls;
    };
    for (const Case c : {Case{-1, true}, Case{MachineRole_Primary, true}, Case{MachineRole_Secondary, false},
                         Case{MachineRole_Backup, false}, Case{MachineRole_Editor, false}})
    {
        SCOPED_TRACE(c.role);
        ThisMachine here(c.role);
        if (c.role >= 0) MachineEntryList().push_back(&here);
        const std::string text =
            DrawnWindowText("PROJECTION STUDY", ImVec2(600, 700), [&] { study->DrawWindow(); });
        MachineEntryList().clear();
        EXPECT_EQ(text.find(notice) != std::string::npos, !c.controls) << text;
        EXPECT_EQ(text.find("Setup") != std::string::npos, c.controls) << text;
        EXPECT_EQ(text.find("Shadow technique") != std::string::npos, c.controls) << text;
    }
    ImGui::DestroyContext();
}

// The study's projector limit is a support figure: the window names it only in remote-support
// mode, above the Enable button.
TEST_F(ProjectionStudyTest, TheProjectorLimitIsShownOnlyInRemoteSupportMode)
{
    CreateHeadlessUiContext();
    char line[64];
    std::snprintf(line, sizeof line, "Max projectors per study: %d", MaxStudyProjectors());
    for (const bool support : {false, true})
    {
        SCOPED_TRACE(support);
        SetRemoteSupportMode(support);
        const std::string text =
            DrawnWindowText("PROJECTION STUDY", ImVec2(600, 700), [&] { study->DrawWindow(); });
        SetRemoteSupportMode(false);
        const size_t at = text.find(line);
        EXPECT_EQ(at != std::string::npos, support) << text;
        if (support)
        {
            EXPECT_LT(at, text.find("Add components")) << text;
        }
    }
    ImGui::DestroyContext();
}

// "Reload 3D model" on a model in the study: it leaves the study while it is read again and
// rejoins with its new mesh, so the study does not go on drawing the old one; another model
// waiting to join keeps its place.
TEST_F(ProjectionStudyTest, AReloadedModelRejoinsTheStudyWithItsNewMesh)
{
    RegisterModelKind();
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
    vxtest::TempFolder folder;
    auto* asset = LoadedSquareModelAsset(folder.Path());
    const auto loaded = [&](int subBatch) {
        auto* m = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, subBatch);
        root->AddActor(m);
        m->LoadPending = true;
        m->UpdateFrame();
        m->UpdateFrame();
        return m;
    };
    VBatch* model = loaded(-1);  // merged: every load makes a mesh of its own
    ASSERT_TRUE(model->MeshBuilt);
    auto* waiting = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);  // not loaded yet
    root->AddActor(waiting);
    a = AddProjector(0.0f, {1, 0, 0, 1});
    study->Projectors.items.push_back(a);
    study->Batches.items.push_back(model);
    study->Batches.items.push_back(waiting);
    study->Resync();
    study->Enabled = true;
    study->Update();
    const auto recordOf = [&](const ViewportActor* o) -> const StudyBatch* {
        for (const auto& r : study->StudyObjects)
            if (r && r->Object == o) return r.get();
        return nullptr;
    };
    ASSERT_NE(recordOf(model), nullptr);
    ASSERT_EQ(study->WaitingObjects, std::vector<ViewportActor*>{waiting});
    const auto before = model->Mesh;  // held, so the new mesh cannot take its address

    model->ReloadFromAsset();
    EXPECT_EQ(recordOf(model), nullptr) << "out of the study while it is read again";
    EXPECT_EQ(study->WaitingObjects, (std::vector<ViewportActor*>{waiting, model}));
    study->Update();
    EXPECT_EQ(recordOf(model), nullptr) << "no mesh yet";
    for (int i = 0; i < 4 && !model->MeshBuilt; ++i) model->UpdateFrame();
    ASSERT_TRUE(model->MeshBuilt);
    ASSERT_NE(model->Mesh, before);
    waiting->LoadPending = true;
    waiting->UpdateFrame();
    waiting->UpdateFrame();
    for (int i = 0; i < 3; ++i) study->Update();  // one joins per update
    const StudyBatch* record = recordOf(model);
    ASSERT_NE(record, nullptr) << "back in the study";
    EXPECT_EQ(record->Batch.get(), model->Mesh.get()) << "with its new mesh";
    EXPECT_NE(recordOf(waiting), nullptr) << "the other waiting model joined too";
    EXPECT_TRUE(study->WaitingObjects.empty());
    UnregisterModelKind();
    UpwardCast<VAsset>::fn = nullptr;
}
