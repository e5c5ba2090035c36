// The content holders' shared operations and the viewport marks of the base: invalidating the
// areas that hang on an object's size, the shared PNG export, the bounding box drawn into a
// real framebuffer and the colour of the pick marker.
#include "stage/objects/ObjectsTestKit.h"

#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/ProjectPath.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/nodes/NodeFactories.h"
#include "logicdata/LogicRegistration.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/OutputsRegistration.h"
#include "render/shaders/GlDraw.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "support/TestFolders.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_precision.hpp>

using namespace objectstest;

namespace
{
// Each test builds objects on a stage whose node catalogue, projector kind and output classes are
// registered in SetUp. Drawing is judged by pixels read back from a framebuffer. Invalidation is
// judged by clearing the stale flags on content areas, triggering one change and reading the flags
// again. There a canvas is the source: its SourceEntry's DefaultArea goes to a projector or
// thrower, whose ContentSources makes the received area under watch. Registrations and the project
// path outlive a test, so TearDown or the test itself takes them back.
class ContentHolderTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        BuildPinDataTypeTable();
        // A fatal failure leaves SetUp here; GoogleTest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        RegisterProjectorKind();
        RegisterOutputClasses();
    }
    void TearDown() override
    {
        // The base goes first, while the output classes, projector kind and catalogue still exist;
        // those three then go in reverse order of their setup. The logic nodes have no line here
        // because the registrar was handed their unregister function.
        ObjectsTest::TearDown();
        UnregisterOutputClasses();
        UnregisterProjectorKind();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }
};
}  // namespace

TEST_F(ContentHolderTest, ThePickMarkerTakesTheOppositeHue)
{
    struct Case
    {
        glm::vec3 colour, marker;
    };
    // The hue moves half a turn and wraps: blue at 2/3 becomes 7/6, which is 1/6, yellow.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 1}},          // red (hue 0) -> cyan (hue 0.5)
        {{0, 1, 1}, {1, 0, 0}},          // and back
        {{0, 1, 0}, {1, 0, 1}},          // green -> magenta
        {{0, 0, 1}, {1, 1, 0}},          // blue -> yellow
        {{0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}},  // no hue to turn
    };
    VPrimitive* p = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Cube);
    for (const Case& c : cases)
    {
        p->Color.SetSilently(c.colour);
        // One object serves all the cases, so a marker colour cached from the previous case would
        // fail here.
        const glm::vec3 m = p->PickMarkerColour();
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(m[i], c.marker[i], 1e-5f) << c.colour[i];
    }
    // This object was never added to root, so the test removes it itself.
    RemoveObject(p);
}

TEST_F(ContentHolderTest, TheBoundingBoxIsDrawnAroundTheLocalBoundsAndNothingWithoutAMesh)
{
    VPrimitive* cube = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Cube);
    root->AddActor(cube);
    ASSERT_TRUE(cube->Mesh && !cube->Mesh->Empty());
    GlFboRef target = vxtest::MakeTarget(64, 64);
    auto draw = [&](ViewportActor& object) {
        vxtest::BeginTarget(*target, glm::vec4(0.0f));
        glViewport(0, 0, 64, 64);
        glmat::PushProjection();
        glmat::PushModelView();
        // Looking down -z at the unit box: its edges land on a square of half width 0.5 in a
        // view of half width 1, so at pixels 16 and 47.
        glmat::SetProjection(glm::ortho(-1.0f, 1.0f, -1.0f, 1.0f, -10.0f, 10.0f));
        // No camera is multiplied in, so the cube at the origin stays centred in the view.
        glmat::SetModelView(object.GetModelMatrix());
        object.DrawBoundingBox({0, 1, 0});
        glmat::PopModelView();
        glmat::PopProjection();
        std::vector<glm::u8vec4> px(64 * 64);
        glReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        // glReadPixels reads the bound framebuffer, so the target may only be unbound after it.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return px;
    };
    std::vector<glm::u8vec4> px = draw(*cube);
    auto lit = [&](int x, int y) { return px[static_cast<size_t>(y) * 64 + x].g > 0; };
    bool leftEdge = false, rightEdge = false;
    // Row 32 lies midway between the box's horizontal edges and so crosses only the vertical ones.
    // Two pixels of slack on either side allow for line width and rasterising.
    for (int x = 14; x <= 18; ++x) leftEdge = leftEdge || lit(x, 32);
    for (int x = 45; x <= 49; ++x) rightEdge = rightEdge || lit(x, 32);
    EXPECT_TRUE(leftEdge);
    EXPECT_TRUE(rightEdge);
    EXPECT_FALSE(lit(32, 32));  // a wire box: its middle stays empty
    EXPECT_FALSE(lit(4, 32));

    stagetest::TestObject* bare = Add(ViewportActorType_NullObject);
    bare->Mesh.reset();
    px = draw(*bare);
    // The target was cleared to alpha 0, so a single pixel drawn with any alpha would show.
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](glm::u8vec4 p) { return p.a == 0; }));
}

TEST_F(ContentHolderTest, InvalidatingMarksTheSourceEntryAndTheReceivedAreas)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(640, 360));
    root->AddActor(canvas);
    ASSERT_NE(canvas->SourceEntry, nullptr);
    ASSERT_NE(canvas->SourceEntry->DefaultArea, nullptr);
    VProjector* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 9);
    root->AddActor(projector);
    ASSERT_NE(projector->ContentSources, nullptr);
    OutputContentArea* received = projector->ContentSources->CreateOutputArea(canvas->SourceEntry->DefaultArea, {0, 0}, false);
    ASSERT_NE(received, nullptr);
    projector->ContentSources->AddArea(received);

    InputContentArea* entryArea = canvas->SourceEntry->DefaultArea;
    entryArea->CornerCacheStale = false;
    // Flags are cleared by hand so that a true value afterwards can only come from the call under
    // test.
    received->CornerCacheStale = received->RelRectStale = false;
    canvas->InvalidateContentSources();
    EXPECT_TRUE(entryArea->CornerCacheStale);
    // The canvas marks its own entry area but does not reach the area a projector already made
    // from it.
    EXPECT_FALSE(received->CornerCacheStale);

    // A projector's new resolution marks the areas it received.
    projector->Resolution.SetSilently({800, 600});
    projector->OnOwnPropertyChanged(PropId_Resolution);
    EXPECT_TRUE(received->CornerCacheStale);
    EXPECT_TRUE(received->RelRectStale);
}

// A new resolution that comes by undo, redo or a peer (the property's change handler, not
// the inspector field) marks the areas the object received, so the maps place them against
// its new size.
TEST_F(ContentHolderTest, AResolutionChangedByItsHandlerMarksTheReceivedAreas)
{
    // SetUp registers only the projector kind, so this test brings the thrower's and takes it back
    // at the end.
    RegisterThrowerKind();
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(640, 360));
    root->AddActor(canvas);
    ASSERT_NE(canvas->SourceEntry, nullptr);
    struct Case
    {
        const char* name;
        ViewportActor* object;
        // Points at each class's own Resolution, so the loop can treat both objects alike through
        // ViewportActor.
        VXProperty<glm::ivec2>* resolution;
    };
    auto* projector = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 9);
    auto* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 2);
    const Case cases[] = {
        {"projector", projector, &projector->Resolution},
        {"thrower", thrower, &thrower->Resolution},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        root->AddActor(c.object);
        ASSERT_NE(c.object->ContentSources, nullptr);
        OutputContentArea* received =
            c.object->ContentSources->CreateOutputArea(canvas->SourceEntry->DefaultArea, {0, 0}, false);
        ASSERT_NE(received, nullptr);
        c.object->ContentSources->AddArea(received);
        received->CornerCacheStale = received->RelRectStale = false;
        c.resolution->SetSilently({800, 600});
        // Enters through the base pointer with the id as an int, where the previous test called
        // OnOwnPropertyChanged on the projector directly.
        c.object->OnPropertyChanged(static_cast<int>(PropId_Resolution));
        EXPECT_TRUE(received->CornerCacheStale);
        EXPECT_TRUE(received->RelRectStale);
    }
    UnregisterThrowerKind();
}

TEST_F(ContentHolderTest, TheSharedExportWritesTheContentUnderASafeNameAndKeepsTheWorkingFolder)
{
    vxtest::TempFolder folder;
    SetCurrentProjectPath(folder / "show.vxp");
    const std::filesystem::path before = std::filesystem::current_path();
    VProjector* p = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f), 9);
    root->AddActor(p);
    p->Name.SetText("../left/beam");
    // No program yet: no content, nothing written.
    p->UpdateFrame();
    EXPECT_FALSE(p->ExportContentAsPng(false));
    p->BuildDefaultNodeProgram();
    p->SetContentOverrideMode(ContentOverride_White);
    // UpdateFrame already ran once without a program, so the frame content is reset before the
    // second run.
    p->ResetFrameContent();
    p->UpdateFrame();
    std::filesystem::path written;
    ASSERT_TRUE(p->ExportContentAsPng(false, &written));
    EXPECT_TRUE(std::filesystem::exists(written));
    EXPECT_EQ(written.parent_path(), folder / "Exports");
    // Each slash becomes an underscore and the dots stay, so "../left/beam" gives ".._left_beam".
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test; what follows the dash is left open.
    EXPECT_EQ(written.filename().string().rfind(".._left_beam-", 0), 0u) << written;
    EXPECT_EQ(std::filesystem::current_path(), before);
    SetCurrentProjectPath({});
}
