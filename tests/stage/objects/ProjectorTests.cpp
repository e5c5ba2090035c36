// The projector: its properties, lens rules, JSON, undo state and the picture it renders of the
// stage objects it observes, read back from a headless GL context.
#include "stage/objects/ObjectsTestKit.h"

#include "core/object/LiveEdits.h"
#include "core/util/AppHooks.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "stage/ContentDrawing.h"
#include "stage/StageQueries.h"
#include "stage/ObjectsWindow.h"
#include "core/object/UndoController.h"
#include "core/util/ObjectHousekeeping.h"
#include <type_traits>
#include "stage/objects/VThrower.h"
#include "assets/AssetKinds.h"
#include "assets/VBatchAsset.h"
#include "stage/objects/VBatch.h"
#include "support/TestFolders.h"
#include "support/Utf8Check.h"
#include <fstream>
#include <thread>
#include "assets/library/AssetContentHooks.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/CatalogueRegistration.h"
#include "catalogue/NodeCatalogue.h"
#include "catalogue/VLayerWindow.h"
#include "graph/nodes/NodeFactories.h"
#include "layers/VLayer.h"
#include "variables/VTextureVariables.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"
#include "logic/VReferenceNode.h"
#include "logic/EventNodes.h"
#include "logic/FlowNodes.h"
#include "logic/TriggerVolumeNode.h"
#include "core/util/JsonWriter.h"
#include "core/util/LegacySettingsFlag.h"
#include "graph/pins/StageReferencePins.h"
#include "core/util/SmallDataHelpers.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/wires/VConnection.h"
#include "logicdata/LogicRegistration.h"
#include "logic/ProjectorTextureNodes.h"
#include "stage/canvas/MappingRegistration.h"
#include "timeline/editor/ObjectPinSources.h"
#include "mapping/SoftedgeBase.h"
#include "mapping/WarpBase.h"
#include "mapping/WarpPerspectiveBase.h"
#include "texnodes/TextureBlendNode.h"
#include "texnodes/TextureMaskNode.h"
#include "texnodes/TextureSoftedgeNode.h"
#include "texnodes/TextureWarpMeshNode.h"
#include "texnodes/TextureWarpPerspectiveNode.h"
#include "texnodes/TextureNodesRegistration.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/ViewportPicking.h"
#include "stage/ViewportSection.h"
#include "stage/StageViewport.h"
#include "logic/AutoblendNodes.h"
#include "logic/ProjectorPictureNodes.h"
#include "render/shaders/DefaultTextures.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VVideoScreen.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutputController.h"
#include "ui/CapturedLog.h"
#include "support/HelperSphereRadiusGuard.h"
#include "ui/UiStyle.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_precision.hpp>

#include <cfloat>
#include <cstring>
#include <functional>

using namespace objectstest;
using namespace stagetest;

namespace
{
constexpr float kProjectorDeg = 0.017453292f;

class ProjectorTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        // The node programs are made of the real logic nodes (Tick, input and output texture).
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        RegisterProjectorKind();
        // The content override reads its owner's settings through the outputs' readers.
        RegisterOutputClasses();
        SetLegacySourcesEnabled(false);
    }
    void TearDown() override
    {
        ObjectsTest::TearDown();
        UnregisterOutputClasses();
        UnregisterProjectorKind();
        SetLegacySourcesEnabled(false);
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
    }

    VProjector* AddProjector(const glm::vec3& position = glm::vec3(0.0f), int32_t preset = 2)
    {
        VProjector* p = CreateObjectWithNewId<VProjector>(position, preset);
        root->AddActor(p);
        return p;
    }
    VPrimitive* AddPlane(const glm::vec3& position, const glm::vec3& colour)
    {
        VPrimitive* plane = CreateObjectWithNewId<VPrimitive>(position, PrimitiveType_Plane);
        plane->Color.SetSilently(colour);
        root->AddActor(plane);
        return plane;
    }
    static std::vector<glm::u8vec4> ReadBack(VProjector& p)
    {
        GlFboRef fbo = p.CurrentFramebuffer();
        std::vector<glm::u8vec4> px;
        if (!fbo) return px;
        px.resize(static_cast<size_t>(fbo->GetWidth()) * fbo->GetHeight());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(0, 0, fbo->GetWidth(), fbo->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
};

// This machine in a cluster's machine list.
class LocalMachine : public MachineEntry
{
public:
    int32_t NodeRole() const override { return 0; }
    const std::string& MachineName() const override { return mName; }
    std::string GroupName() const override { return mName; }
    std::string Name() const override { return mName; }
    const std::string& DataAddr() const override { return mAddress; }
    int32_t DataConnectionState() const override { return 0; }
    bool PlayStateEditing() const override { return false; }
    bool ObjectCountDiffers(uint32_t) const override { return false; }
    std::string mName = "here";
    std::string mAddress = "10.0.0.1";
};

void ExpectNear(glm::vec2 a, glm::vec2 b, float eps)
{
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
}
}  // namespace

TEST_F(ProjectorTest, ANewProjectorHasItsDefaultsNamesAndCapabilities)
{
    VProjector* first = AddProjector();
    EXPECT_EQ(first->Type, ViewportActorType_Projector);
    EXPECT_EQ(first->CapabilityFlags, 0x1D);
    EXPECT_STREQ(first->Name.Text(), "Projector 0");
    EXPECT_STREQ(first->ShareName.Text(), "VXProj_0");
    EXPECT_EQ(first->Resolution.current, glm::ivec2(1920, 1080));
    EXPECT_TRUE(first->Antialiasing.current);
    EXPECT_TRUE(first->RenderViewport.current);
    EXPECT_FALSE(first->Okul.current);
    EXPECT_EQ(first->Lumens.current, 5000);
    EXPECT_EQ(first->CalibrationBackground.current, glm::vec3(0, 0, 1));
    EXPECT_EQ(first->CalibrationCircleColor.current, glm::vec3(1));
    EXPECT_FLOAT_EQ(first->CalibrationCircleRadius.current, 4.0f);
    EXPECT_FLOAT_EQ(first->CalibrationLineThickness.current, 2.0f);
    EXPECT_FLOAT_EQ(first->WireframeLineThickness.current, 2.0f);
    EXPECT_EQ(first->FrameSync.current, 1);
    EXPECT_EQ(first->SurfaceSync.current, 0);
    EXPECT_EQ(first->GpuIndex.current, -1);
    EXPECT_TRUE(first->NDisplayEnabled.current);
    EXPECT_NE(first->OverrideFrame, nullptr);
    EXPECT_NE(first->ContentSources, nullptr);

    VProjector* second = AddProjector();
    EXPECT_STREQ(second->Name.Text(), "Projector 1");
    EXPECT_STREQ(second->ShareName.Text(), "VXProj_1");
    for (auto [preset, size] : {std::pair{0, glm::ivec2(3840, 2160)}, {1, glm::ivec2(1920, 1200)},
                                {3, glm::ivec2(1280, 720)}, {7, glm::ivec2(640, 360)}})
        EXPECT_EQ(VProjector::PresetResolution(preset), size) << preset;

    // The stage counts its projectors; the asset seam lists them.
    EXPECT_EQ(CountProjectors(), 2);
    ASSERT_TRUE(GetAssetContentHooks().projectors);
    const auto uses = GetAssetContentHooks().projectors();
    ASSERT_EQ(uses.size(), 2u);
    EXPECT_EQ(uses[1].name, "Projector 1");
}

TEST_F(ProjectorTest, LensEditsKeepTheAnglesAndTheProjectedPixelsConsistent)
{
    VProjector* p = AddProjector({0, 0, 2}, 3);
    struct Case
    {
        int property;
        float value;
        float hfov;  // degrees expected afterwards
    };
    const float aspect = 1280.0f / 720.0f;
    const Case cases[] = {
        {PropId_ThrowRatio, 1.0f, 2.0f * std::atan(0.5f) / kProjectorDeg},
        {PropId_ThrowRatio, 0.0f, 2.0f * std::atan(1.0f / (2.0f * VpCaptureDevice::kMinThrowRatio)) / kProjectorDeg},
        {PropId_HFov, 60.0f, 60.0f},
        {PropId_VFov, 30.0f, 2.0f * std::atan(aspect * std::tan(15.0f * kProjectorDeg)) / kProjectorDeg},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.property << " " << c.value);
        if (c.property == PropId_ThrowRatio) p->ThrowRatio.SetSilently(c.value);
        if (c.property == PropId_HFov) p->HFov.SetSilently(c.value);
        if (c.property == PropId_VFov) p->VFov.SetSilently(c.value);
        p->OnOwnPropertyChanged(c.property);
        EXPECT_NEAR(p->HFov.current, c.hfov, 1e-3f);
        const float tanH = std::tan(p->HFov.current * kProjectorDeg / 2.0f);
        EXPECT_NEAR(std::tan(p->VFov.current * kProjectorDeg / 2.0f), tanH / aspect, 1e-4f);
        EXPECT_NEAR(p->ThrowRatio.current, 1.0f / (2.0f * tanH), 1e-3f * p->ThrowRatio.current);
    }

    // A point 0.5 m right and 0.25 m up on the plane 2 m ahead, with and without lens shift.
    p->HFov.SetSilently(60.0f);
    p->OnOwnPropertyChanged(PropId_HFov);
    for (float shift : {0.0f, 25.0f, -40.0f})
    {
        p->HShift.SetSilently(shift);
        p->VShift.SetSilently(shift / 2.0f);
        p->OnOwnPropertyChanged(PropId_HShift);
        const float halfW = 2.0f * std::tan(30.0f * kProjectorDeg), halfH = halfW / aspect;
        // The image centre moves by the shift fraction of the half extents.
        const float ndcX = (0.5f - halfW * shift / 100.0f) / halfW;
        const float ndcY = (0.25f - halfH * shift / 200.0f) / halfH;
        glm::vec2 px;
        EXPECT_TRUE(p->ProjectPoint({0.5f, 0.25f, 0.0f}, px));
        ExpectNear(px, {(ndcX * 0.5f + 0.5f) * 1280.0f, (ndcY * 0.5f + 0.5f) * 720.0f}, 0.05f);
    }
    glm::vec2 px;
    EXPECT_FALSE(p->ProjectPoint({50.0f, 0.0f, 0.0f}, px));

    // A far-plane change (as from undo or a peer) reaches the camera.
    p->Far.SetSilently(33.0f);
    p->OnOwnPropertyChanged(PropId_Far);
    EXPECT_FLOAT_EQ(p->Camera.farClip, 33.0f);
}

TEST_F(ProjectorTest, APlaneSeenByTheProjectorLandsWhereTheFrustumPutsIt)
{
    struct Case
    {
        const char* name;
        float hshift, vshift;
        float parentTurn;  // degrees about Y
        glm::vec3 parentScale;
    };
    const Case cases[] = {
        {"on axis", 0, 0, 0, {1, 1, 1}},
        {"lens shift", 15, -10, 0, {1, 1, 1}},
        {"turned parent", 0, 0, 10, {1, 1, 1}},
        {"scaled parent", 0, 0, 0, {1.5f, 1.5f, 1.5f}},
    };
    const glm::vec3 colour(1.0f, 0.5f, 0.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearStage();
        // A 2 x 1 m plane turned to face +Z, 2 m in front of the projector.
        VPrimitive* plane = AddPlane({0, 0, 0}, colour);
        plane->Size.SetSilently({2, 1, 1});
        plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
        plane->UpdateWorldMatrix();
        TestObject* parent = Add(ViewportActorType_NullObject);
        parent->Size.SetSilently(c.parentScale);
        parent->Rotation.SetSilently(glm::angleAxis(glm::radians(c.parentTurn), glm::vec3(0, 1, 0)));
        parent->UpdateWorldMatrix();
        VProjector* p = AddProjector({0, 0, 2}, 9);  // 640 x 360
        AttachActorToParent(p, parent, false);
        p->UpdateWorldMatrix();
        p->VFov.SetSilently(40.0f);
        p->OnOwnPropertyChanged(PropId_VFov);
        p->HShift.SetSilently(c.hshift);
        p->VShift.SetSilently(c.vshift);
        p->OnOwnPropertyChanged(PropId_HShift);
        ASSERT_TRUE(p->TryAddObservedObjects({plane}));
        p->BuildDefaultNodeProgram();
        p->ResetFrameContent();
        p->UpdateFrame();
        EXPECT_EQ(p->ContentState, ContentState_Visualizer);

        // The quad the formulas give: the plane's corners through the projector's camera.
        glm::vec2 lo(1e9f), hi(-1e9f);
        const glm::mat4 model = plane->GetModelMatrix();
        for (const glm::vec3& v : plane->Mesh->positions)
        {
            glm::vec2 px;
            EXPECT_TRUE(p->ProjectPoint(glm::vec3(model * glm::vec4(v, 1.0f)), px));
            lo = glm::min(lo, px);
            hi = glm::max(hi, px);
        }
        if (c.hshift == 0.0f && c.parentTurn == 0.0f && c.parentScale.x == 1.0f)
        {
            // On the axis the formula is plain: half extents 2 tan(20 deg) high, 16/9 of that wide.
            const float halfH = 2.0f * std::tan(20.0f * kProjectorDeg), halfW = halfH * 640.0f / 360.0f;
            ExpectNear(lo, {(0.5f - 0.5f / halfW) * 640.0f, (0.5f - 0.25f / halfH) * 360.0f}, 0.01f);
            ExpectNear(hi, {(0.5f + 0.5f / halfW) * 640.0f, (0.5f + 0.25f / halfH) * 360.0f}, 0.01f);
        }
        const std::vector<glm::u8vec4> px = ReadBack(*p);
        ASSERT_EQ(px.size(), 640u * 360u);
        glm::ivec2 litLo(100000), litHi(-1);
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x)
                if (px[static_cast<size_t>(y) * 640 + x].a > 0)
                {
                    litLo = glm::min(litLo, glm::ivec2(x, y));
                    litHi = glm::max(litHi, glm::ivec2(x, y));
                }
        ASSERT_GE(litHi.x, 0) << "nothing drawn";
        // The lit area's bounding box within a pixel of the quad's (a turned view makes a
        // trapezoid, the other cases a rectangle).
        EXPECT_NEAR(litLo.x, lo.x, 1.0f);
        EXPECT_NEAR(litLo.y, lo.y, 1.0f);
        EXPECT_NEAR(litHi.x + 1, hi.x, 1.0f);
        EXPECT_NEAR(litHi.y + 1, hi.y, 1.0f);
        // The plane's colour inside, transparent black outside.
        const glm::ivec2 mid = (litLo + litHi) / 2;
        EXPECT_EQ(px[static_cast<size_t>(mid.y) * 640 + mid.x], glm::u8vec4(255, 128, 0, 255));
        if (litLo.x > 2)
        {
            EXPECT_EQ(px[static_cast<size_t>(mid.y) * 640 + litLo.x - 2], glm::u8vec4(0));
        }
        EXPECT_EQ(p->GetContentTexture()->GetWidth(), 640);
    }
}

// Another view of the stage through the projector (the pose setup's depth check of its points)
// gets the observed objects alone, opaque over black with their depth, whatever the target held
// before; a hidden object is not drawn, and the projector's own picture is left as it was.
TEST_F(ProjectorTest, ItsViewIntoAnotherFramebufferIsTheObservedObjectsOpaqueOverBlack)
{
    VPrimitive* plane = AddPlane({0, 0, 0}, {1.0f, 0.5f, 0.0f});
    plane->Size.SetSilently({2, 1, 1});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->UpdateWorldMatrix();
    // A hidden plane nearer the lens, which would cover the first.
    VPrimitive* hidden = AddPlane({0, 0, 1}, {0.0f, 0.0f, 1.0f});
    hidden->Size.SetSilently({4, 4, 1});
    hidden->Rotation.SetSilently(plane->Rotation.current);
    hidden->Hidden.SetSilently(true);
    hidden->UpdateWorldMatrix();
    VProjector* p = AddProjector({0, 0, 2}, 9);  // 640 x 360
    p->UpdateWorldMatrix();
    p->VFov.SetSilently(40.0f);
    p->OnOwnPropertyChanged(PropId_VFov);
    ASSERT_TRUE(p->TryAddObservedObjects({plane, hidden}));

    GlFbo::Format format;
    format.depthRenderbuffer = true;
    GlFboRef view = GlFbo::Create(640, 360, format);
    ASSERT_TRUE(view);
    view->Bind();
    glClearColor(0.2f, 0.9f, 0.3f, 0.5f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    p->RenderView(view);

    glm::u8vec4 middle(0), corner(0);
    float depth[2] = {1.0f, 0.0f};
    view->Bind();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(320, 180, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &middle);
    glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &corner);
    EXPECT_EQ(middle, glm::u8vec4(255, 128, 0, 255)) << "the plane, not the hidden one before it";
    EXPECT_EQ(corner, glm::u8vec4(0, 0, 0, 255)) << "opaque black where nothing is";
    glReadPixels(320, 180, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[0]);
    glReadPixels(2, 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth[1]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    EXPECT_LT(depth[0], 1.0f) << "the plane's depth is written";
    EXPECT_FLOAT_EQ(depth[1], 1.0f) << "the depth is cleared where nothing is";
    EXPECT_FALSE(p->HasOutput()) << "the projector's own picture is not made by another view";
}

// Another view draws the projector's picture in the middle of its own frame: the depth and
// blend state it found is the state it gets back.
TEST_F(ProjectorTest, ItsViewIntoAnotherFramebufferLeavesTheDepthAndBlendStateAsItFoundIt)
{
    VPrimitive* plane = AddPlane({0, 0, 0}, {1.0f, 0.5f, 0.0f});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->UpdateWorldMatrix();
    VProjector* p = AddProjector({0, 0, 2}, 9);
    p->UpdateWorldMatrix();
    ASSERT_TRUE(p->TryAddObservedObjects({plane}));
    GlFbo::Format format;
    format.depthRenderbuffer = true;
    GlFboRef view = GlFbo::Create(64, 36, format);
    ASSERT_TRUE(view);

    auto expectState = [](bool depthTest, bool depthWrite, bool blend, const char* what) {
        GLboolean write = GL_FALSE;
        glGetBooleanv(GL_DEPTH_WRITEMASK, &write);
        EXPECT_EQ(glIsEnabled(GL_DEPTH_TEST) == GL_TRUE, depthTest) << what;
        EXPECT_EQ(write == GL_TRUE, depthWrite) << what;
        EXPECT_EQ(glIsEnabled(GL_BLEND) == GL_TRUE, blend) << what;
    };
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    p->RenderView(view);
    expectState(true, false, true, "with everything on");

    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    p->RenderView(view);
    expectState(false, true, false, "with everything off");
}

// With "Antialiasing" on the stage is drawn into a framebuffer of the output's size and the
// anti-aliasing pass carries it into the output: the slanted edges of a turned plane gain
// intermediate values and nothing else changes. Off, both go at the next rendering.
TEST_F(ProjectorTest, AntialiasingSmoothsOnlyTheEdgesAndItsFramebufferFollowsTheOption)
{
    // A 2 x 1 m plane facing +Z, then turned 20 degrees about the projector's axis.
    VPrimitive* plane = AddPlane({0, 0, 0}, {1, 1, 1});
    plane->Size.SetSilently({2, 1, 1});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(20.0f), glm::vec3(0, 0, 1)) *
                                glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->UpdateWorldMatrix();
    VProjector* p = AddProjector({0, 0, 2}, 9);  // 640 x 360
    p->VFov.SetSilently(40.0f);
    p->OnOwnPropertyChanged(PropId_VFov);
    ASSERT_TRUE(p->TryAddObservedObjects({plane}));
    p->BuildDefaultNodeProgram();
    auto render = [&](bool antialiasing) {
        p->Antialiasing.SetSilently(antialiasing);
        p->ResetFrameContent();
        p->UpdateFrame();
        return ReadBack(*p);
    };
    const std::vector<glm::u8vec4> smoothed = render(true);
    ASSERT_NE(p->AntiAliasing, nullptr);
    ASSERT_NE(p->AntiAliasingSource, nullptr);
    EXPECT_EQ(p->AntiAliasingSource->GetWidth(), 640);
    EXPECT_EQ(p->AntiAliasingSource->GetHeight(), 360);
    const std::vector<glm::u8vec4> plain = render(false);
    EXPECT_EQ(p->AntiAliasing, nullptr);
    EXPECT_EQ(p->AntiAliasingSource, nullptr);
    ASSERT_EQ(smoothed.size(), plain.size());

    int edges = 0, intermediate = 0;
    for (int y = 1; y < 359; ++y)
        for (int x = 1; x < 639; ++x)
        {
            const glm::u8vec4 c = plain[static_cast<size_t>(y) * 640 + x];
            bool flat = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) flat = flat && plain[static_cast<size_t>(y + dy) * 640 + x + dx] == c;
            const glm::u8vec4 s = smoothed[static_cast<size_t>(y) * 640 + x];
            if (flat)
            {
                ASSERT_EQ(s, c) << x << "," << y;
                continue;
            }
            ++edges;
            if (s != c && s.a > 8 && s.a < 247) ++intermediate;
        }
    EXPECT_GT(edges, 100);
    EXPECT_GT(intermediate, edges / 4) << intermediate << " of " << edges;
}

TEST_F(ProjectorTest, TheContentOverrideIsShownAsStateFiveAndANewProjectorIsTransparent)
{
    VProjector* p = AddProjector({0, 0, 2}, 9);
    p->ResetFrameContent();
    p->UpdateFrame();
    EXPECT_EQ(p->ContentState, ContentState_None);
    EXPECT_EQ(ReadBack(*p)[640 * 180 + 320], glm::u8vec4(0));

    struct Case
    {
        int32_t mode;
        glm::u8vec4 middle;
    };
    p->Color.SetSilently({0.0f, 1.0f, 0.0f});
    for (const Case& c : {Case{ContentOverride_White, {255, 255, 255, 255}},
                          Case{ContentOverride_Black, {0, 0, 0, 255}},
                          Case{ContentOverride_EditColor, {0, 255, 0, 255}}})
    {
        SCOPED_TRACE(c.mode);
        p->SetContentOverrideMode(c.mode);
        p->ResetFrameContent();
        p->UpdateFrame();
        EXPECT_EQ(p->ContentState, ContentState_Override);
        EXPECT_EQ(ReadBack(*p)[640 * 180 + 320], c.middle);
    }

    // Observing a surface turns the override off and the 3-D path on.
    VPrimitive* plane = AddPlane({0, 0, 0}, {1, 1, 1});
    p->RenderViewport.SetSilently(false);
    ASSERT_TRUE(p->TryAddObservedObjects({plane}));
    EXPECT_EQ(p->Override.current, ContentOverride_None);
    EXPECT_TRUE(p->RenderViewport.current);
}

// The label of content lists names what the projector's outputs show: its calibration points
// while they are rendered, whatever its content otherwise is.
TEST_F(ProjectorTest, ItsContentLabelNamesTheCalibrationPointsWhileTheyAreShown)
{
    VProjector* p = AddProjector({0, 0, 2}, 9);
    auto label = [&] {
        p->ResetFrameContent();
        p->UpdateFrame();
        std::string text;
        EXPECT_TRUE(AppendActorSourceLabel(p, text));
        return text.substr(0, text.find('\n'));
    };
    const std::string name = p->Name.Text();
    EXPECT_EQ(label(), name + " (Src: None)");
    p->RenderCalibrationPoints.SetSilently(true);
    EXPECT_EQ(label(), name + " (Src: Calibration points)");
    p->SetContentOverrideMode(ContentOverride_White);
    EXPECT_EQ(label(), name + " (Src: Calibration points)") << "the points are what the outputs show";
    p->RenderCalibrationPoints.SetSilently(false);
    EXPECT_EQ(label(), name + " (Src: Override)");
}

TEST_F(ProjectorTest, OnlySurfacesCanBeObserved)
{
    VProjector* p = AddProjector();
    TestObject* curved = Add(ViewportActorType_CurvedVideoScreen);
    TestObject* canvas = Add(ViewportActorType_Canvas);
    TestObject* screen = Add(ViewportActorType_VideoScreen);
    EXPECT_FALSE(p->TryAddObservedObjects({curved, canvas}));
    EXPECT_TRUE(p->ObservedObjects.Empty());
    EXPECT_TRUE(p->TryAddObservedObjects({curved, screen, screen}));
    ASSERT_EQ(p->ObservedObjects.Size(), 1u);
    EXPECT_EQ(p->ObservedObjects.Items()[0], screen);
    EXPECT_FALSE(p->TryAddObservedObjects({screen}));
    EXPECT_TRUE(p->TryRemoveObservedObjects({screen}));
    EXPECT_FALSE(p->TryRemoveObservedObjects({screen}));
}

// Taking a surface on switches the projector to the stage picture and its content override off,
// and its warning list names a surface that is shaded in the viewport.
TEST_F(ProjectorTest, AnObservedSurfaceSwitchesToTheStagePictureAndAShadedOneIsWarnedOf)
{
    VProjector* p = AddProjector();
    p->RenderViewport.SetSilently(false);
    p->SetContentOverrideMode(ContentOverride_EditColor);
    TestObject* screen = Add(ViewportActorType_VideoScreen);
    undo->ClearHistory();
    {
        ScopedUndoStep step("Observe");
        ASSERT_TRUE(p->TryAddObservedObjects({screen}));
    }
    EXPECT_TRUE(p->RenderViewport.current);
    EXPECT_EQ(p->Override.current, ContentOverride_None);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(p->ObservedObjects.Empty());
    EXPECT_FALSE(p->RenderViewport.current) << "the switch is part of the step";
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(p->ObservedObjects.Size(), 1u);

    struct Case
    {
        int32_t renderMode;
        bool warned;
    };
    for (const Case c : {Case{0, true}, Case{1, false}, Case{2, false}})
    {
        screen->RenderMode.SetSilently(c.renderMode);
        std::vector<int32_t> codes;
        EXPECT_EQ(p->CollectWarnings(codes), c.warned) << c.renderMode;
        EXPECT_EQ(codes, c.warned ? std::vector<int32_t>{0} : std::vector<int32_t>{}) << c.renderMode;
    }
}

// Calibration colours and line widths whose float needs more than the record's eight decimal
// places: read back they are the same floats, and a second save writes the same text.
TEST_F(ProjectorTest, SmallCalibrationFloatsReadBackAsTheSameFloats)
{
    VProjector* p = AddProjector({1, 2, 3});
    p->WireframeLineThickness.SetSilently(0.0036f);
    p->CalibrationBackground.SetSilently({0.0036f, 0.081234567f, 0.0999f});
    p->CalibrationLineThickness.SetSilently(0.081234567f);
    const std::string first = Write(*p);
    RemoveObject(p);
    auto* back = dynamic_cast<VProjector*>(Make(first));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->WireframeLineThickness.current, 0.0036f);
    EXPECT_EQ(back->CalibrationBackground.current, glm::vec3(0.0036f, 0.081234567f, 0.0999f));
    EXPECT_EQ(back->CalibrationLineThickness.current, 0.081234567f);
    EXPECT_EQ(Write(*back), first);
}

TEST_F(ProjectorTest, AProjectorWrittenAndReadBackWritesTheSameBytes)
{
    VPrimitive* plane = AddPlane({0, 0, 0}, {1, 1, 1});
    VPrimitive* mask = AddPlane({0, 0, 1}, {1, 1, 1});
    VProjector* p = AddProjector({1, 2, 3});
    p->Resolution.SetSilently({1024, 768});
    p->HShift.SetSilently(12.5f);
    p->VFov.SetSilently(33.0f);
    p->OnOwnPropertyChanged(PropId_VFov);
    p->Lumens.SetSilently(7200);
    p->Okul.SetSilently(true);
    p->Antialiasing.SetSilently(false);
    p->WireframeLineThickness.SetSilently(3.5f);
    p->GpuIndex.SetSilently(1);
    p->ShareName.SetText("Left");
    p->CalibrationCircleColor.SetSilently({1, 0, 0});
    p->CalibrationBackground.SetSilently({0, 0.5f, 0});
    p->CalibrationCircleRadius.SetSilently(6.0f);
    p->CalibrationLineThickness.SetSilently(1.5f);
    p->ObservedObjects.Items().push_back(plane);
    p->MaskObjects.Items().push_back(mask);
    p->BuildDefaultNodeProgram();
    const std::string first = Write(*p);
    rapidjson::Document d = Parse(first);
    ASSERT_FALSE(d.HasParseError()) << first;
    const JsonValue& data = d["Data"];
    EXPECT_EQ(data["Resolution"][0].GetInt(), 1024);
    EXPECT_FALSE(data["FXAA"].GetBool());
    EXPECT_EQ(data["Sources"][0].GetUint(), plane->VXId());
    EXPECT_EQ(data["Masks"][0].GetUint(), mask->VXId());
    EXPECT_STREQ(data["nDisplay"]["shareName"].GetString(), "Left");
    EXPECT_EQ(data["3DCalcHandles"].Size(), 8u);
    EXPECT_TRUE(data["Setup"].IsObject());

    const uint32_t id = p->VXId();
    RemoveObject(p);
    auto* back = dynamic_cast<VProjector*>(Make(first));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->VXId(), id);
    EXPECT_EQ(back->Resolution.current, glm::ivec2(1024, 768));
    EXPECT_FLOAT_EQ(back->CalibrationCircleRadius.current, 6.0f);
    // Before the references are resolved they are written back as read.
    EXPECT_EQ(Write(*back), first);
    back->ResolvePendingReferences();
    back->ResetFrameContent();
    back->UpdateFrame();
    ASSERT_EQ(back->MaskObjects.Size(), 1u);
    EXPECT_EQ(back->MaskObjects.Items()[0], mask);
    EXPECT_EQ(back->ObservedObjects.Size(), 1u);
    EXPECT_EQ(Write(*back), first);

    // A removed mask object leaves the list.
    back->OnObjectRemoved(RemovalPayload(static_cast<VXObject*>(mask)));
    EXPECT_TRUE(back->MaskObjects.Empty());
}

TEST_F(ProjectorTest, OlderAndShortEntriesAreReadOrSkipped)
{
    CapturedLog log;
    struct Case
    {
        const char* data;
        bool antialiasing;
        glm::ivec2 resolution;
        float circleRadius;
        float lineThickness;
        float wireframeThickness;
        bool renderViewport;
    };
    const Case cases[] = {
        {R"({"MSAA":4,"FXAA":false})", false, {1920, 1080}, 4.0f, 2.0f, 2.0f, true},
        {R"({"MSAA":0})", true, {1920, 1080}, 4.0f, 2.0f, 2.0f, true},
        {R"({"Resolution":[800],"3DCalcHandles":[1,1,1,0,0,1,9]})", true, {1920, 1080}, 4.0f, 2.0f, 2.0f, true},
        {R"({"Resolution":[0,-5],"3DCalcHandles":[1,1,1,0,0,1,9,3]})", true, {1, 1}, 9.0f, 3.0f, 2.0f, true},
        {R"({"SourceType":2})", true, {1920, 1080}, 4.0f, 2.0f, 2.0f, false},
        {R"({"Viewport":false,"SourceType":3})", true, {1920, 1080}, 4.0f, 2.0f, 2.0f, true},
        // A number no float holds is no value: the thicknesses and the handles keep theirs.
        {R"({"WFLT":5,"3DCalcHandles":[1,1,1,0,0,1,9,1e39]})", true, {1920, 1080}, 4.0f, 2.0f, 5.0f, true},
        {R"({"WFLT":1e39})", true, {1920, 1080}, 4.0f, 2.0f, 2.0f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.data);
        const std::string json = std::string(R"({"VXId":900,"VXType":0,"Type":4,"Data":)") + c.data + "}";
        auto* p = dynamic_cast<VProjector*>(Make(json));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Antialiasing.current, c.antialiasing);
        EXPECT_EQ(p->Resolution.current, c.resolution);
        EXPECT_FLOAT_EQ(p->CalibrationCircleRadius.current, c.circleRadius);
        EXPECT_FLOAT_EQ(p->CalibrationLineThickness.current, c.lineThickness);
        EXPECT_FLOAT_EQ(p->WireframeLineThickness.current, c.wireframeThickness);
        EXPECT_EQ(p->RenderViewport.current, c.renderViewport);
        RemoveObject(p);
    }
    // A projector saved with canvas sources turns them on for the whole program.
    EXPECT_TRUE(LegacySourcesEnabled());

    auto* p = dynamic_cast<VProjector*>(
        Make(R"({"VXId":901,"VXType":0,"Type":4,"Data":{"SourceType":1,"Sources":[7,"x",{}],"Masks":[4242]}})"));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(log.Has("Texture share with projector", "Texture share functionality with projector has been removed"));
    EXPECT_EQ(p->PendingObserved.size(), 1u);
    p->UpdateFrame();
    EXPECT_TRUE(log.Has("ViewportActor", "Mask object with ID=4242 not found"));
    EXPECT_TRUE(p->PendingMasks.empty());
    EXPECT_TRUE(p->MaskObjects.Empty());
}

// A stored resolution no framebuffer can take (a damaged or hand-edited file) gives way to the
// size the framebuffers hold, at the first frame: the projector renders, its camera keeps the
// framebuffers' aspect and the refusal is logged once, not at every frame.
TEST_F(ProjectorTest, AStoredResolutionTheFramebuffersRefuseGivesWayToTheirSize)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    const std::string cases[] = {
        "[" + std::to_string(most * 4) + ", 1080]",
        "[1280, " + std::to_string(most + 1) + "]",
        "[2147483647, 2147483647]",
    };
    for (const std::string& resolution : cases)
    {
        SCOPED_TRACE(resolution);
        CapturedLog log;
        const std::string json = R"({"VXId":910,"VXType":0,"Type":4,"Data":{"Resolution":)" + resolution + "}}";
        auto* p = dynamic_cast<VProjector*>(Make(json));
        ASSERT_NE(p, nullptr);
        for (int frame = 0; frame < 3; ++frame)
        {
            p->ResetFrameContent();
            p->UpdateFrame();
        }
        EXPECT_EQ(p->Resolution.current, glm::ivec2(1920, 1080));
        EXPECT_EQ(p->OutputSize(), glm::ivec2(1920, 1080));
        EXPECT_NEAR(p->GetAspectRatio(), 1920.0f / 1080.0f, 1e-4f);
        const std::string text = log.Text();
        size_t refusals = 0;
        for (size_t at = text.find("refused"); at != std::string::npos; at = text.find("refused", at + 1)) ++refusals;
        EXPECT_EQ(refusals, 1u) << text;
        RemoveObject(p);
    }
}

// A stored vertical field of view that no lens has (0 degrees or less, 180 or more, a damaged
// 1e30) is held to the field's ends, so the horizontal angle and the throw ratio derived from
// it stay a lens's; an angle between is taken as stored.
TEST_F(ProjectorTest, AStoredFieldOfViewBeyondAnyLensIsHeldToTheFieldsEnds)
{
    const float aspect = 1920.0f / 1080.0f;
    struct Case
    {
        const char* vfov;
        float expected;
    };
    const Case cases[] = {
        {"30", 30.0f}, {"0.5", 0.5f},   {"179.5", 179.5f}, {"1e30", 179.0f}, {"1e300", 179.0f},
        {"180", 179.0f}, {"200", 179.0f}, {"0", 1.0f},       {"-40", 1.0f},    {"-1e30", 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.vfov);
        const std::string json = std::string(R"({"VXId":902,"VXType":0,"Type":4,"Data":{"Resolution":[1920,1080],)") +
                                 R"("Capture":{"VFov":)" + c.vfov + "}}}";
        auto* p = dynamic_cast<VProjector*>(Make(json));
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->VFov.current, c.expected);
        const float hfov = 2.0f * std::atan(aspect * std::tan(c.expected * kProjectorDeg / 2.0f)) / kProjectorDeg;
        EXPECT_NEAR(p->HFov.current, hfov, 1e-3f);
        EXPECT_GT(p->HFov.current, 0.0f);
        EXPECT_LT(p->HFov.current, 180.0f);
        EXPECT_GT(p->ThrowRatio.current, 0.0f);
        EXPECT_TRUE(std::isfinite(p->ThrowRatio.current));
        RemoveObject(p);
    }
}

// A stored clip plane at or behind the eye, or past a float, is no plane a lens has: the
// projector keeps the plane it had, and a point in front of it still lands on a pixel.
TEST_F(ProjectorTest, AStoredClipPlaneThatNoLensHasIsLeftOut)
{
    struct Case
    {
        const char* nearClip;
        const char* farClip;
        float expectedNear, expectedFar;
    };
    const Case cases[] = {
        {"0.5", "200", 0.5f, 200.0f}, {"0", "200", 0.01f, 200.0f},      {"-2", "200", 0.01f, 200.0f},
        {"1e300", "200", 0.01f, 200.0f}, {"0.5", "0", 0.5f, 1000.0f}, {"0.5", "-10", 0.5f, 1000.0f},
        {"0.5", "1e300", 0.5f, 1000.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.nearClip) + " " + c.farClip);
        const std::string json = std::string(R"({"VXId":904,"VXType":0,"Type":4,"Data":{"Resolution":[1920,1080],)") +
                                 R"("Capture":{"Near":)" + c.nearClip + R"(,"Far":)" + c.farClip + "}}}";
        auto* p = dynamic_cast<VProjector*>(Make(json));
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->Near.current, c.expectedNear);
        EXPECT_FLOAT_EQ(p->Far.current, c.expectedFar);
        p->UpdateWorldMatrix();
        glm::vec2 pixel(-1.0f);
        EXPECT_TRUE(p->ProjectPoint(glm::vec3(0.0f, 0.0f, -5.0f), pixel));
        EXPECT_NEAR(pixel.x, 960.0f, 0.5f);
        EXPECT_NEAR(pixel.y, 540.0f, 0.5f);
        RemoveObject(p);
    }
}

// Clip planes stored on one distance (or the far one in front of the near one), from a file, a
// node or a peer: the camera's projection stays finite, so depth and picture are still made
// rather than an infinite matrix that draws nothing.
TEST_F(ProjectorTest, ClipPlanesOnOneDistanceStillGiveAFiniteProjection)
{
    for (const char* planes : {R"("Near":50,"Far":50)", R"("Near":0.01,"Far":0.01)", R"("Near":80,"Far":40)"})
    {
        SCOPED_TRACE(planes);
        const std::string json = std::string(R"({"VXId":905,"VXType":0,"Type":4,"Data":{"Resolution":[1920,1080],)") +
                                 R"("Capture":{)" + planes + "}}}";
        auto* p = dynamic_cast<VProjector*>(Make(json));
        ASSERT_NE(p, nullptr);
        p->UpdateWorldMatrix();
        p->UpdateCamera(false);
        const glm::mat4 m = p->Camera.ProjectionMatrix();
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::isfinite(m[c][r])) << c << "," << r << " " << m[c][r];
        // A point just past the near plane lies inside the depth range.
        const glm::vec4 clip = m * glm::vec4(0.0f, 0.0f, -p->Camera.nearClip * 1.0001f, 1.0f);
        EXPECT_GT(clip.w, 0.0f);
        EXPECT_LE(std::abs(clip.z / clip.w), 1.0f);
        RemoveObject(p);
    }
}

// A stored lens shift or solver range that no float holds (a damaged 1e300) keeps the value the
// projector had: as an infinity the shift would give the projection no finite edge and the
// projector would show nothing, and the next save would write it as 1. Any float is taken.
TEST_F(ProjectorTest, AStoredLensShiftOrRangePastAFloatKeepsTheValueItHad)
{
    struct Case
    {
        const char* capture;
        float hShift, vShift;
        glm::vec2 range;
    };
    const Case cases[] = {
        {R"("HShift":12.5,"VShift":-300)", 12.5f, -300.0f, {20.0f, 150.0f}},
        {R"("HShift":1e300,"VShift":10)", 0.0f, 10.0f, {20.0f, 150.0f}},
        {R"("HShift":5,"VShift":-1e39)", 5.0f, 0.0f, {20.0f, 150.0f}},
        {R"("VRange":[30,1e300])", 0.0f, 0.0f, {20.0f, 150.0f}},
        {R"("VRange":{"min":-1e39,"max":90})", 0.0f, 0.0f, {20.0f, 150.0f}},
        {R"("VRange":[30,90])", 0.0f, 0.0f, {30.0f, 90.0f}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.capture);
        const std::string json = std::string(R"({"VXId":905,"VXType":0,"Type":4,"Data":{"Resolution":[1920,1080],)") +
                                 R"("Capture":{)" + c.capture + "}}}";
        auto* p = dynamic_cast<VProjector*>(Make(json));
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->HShift.current, c.hShift);
        EXPECT_FLOAT_EQ(p->VShift.current, c.vShift);
        EXPECT_EQ(p->VRange.current, c.range);
        // The point straight ahead lands where the shifts put it, on a finite pixel.
        p->UpdateWorldMatrix();
        glm::vec2 pixel(-1.0f);
        p->ProjectPoint(glm::vec3(0.0f, 0.0f, -5.0f), pixel);
        EXPECT_NEAR(pixel.x, 960.0f * (1.0f - c.hShift / 100.0f), 0.5f);
        EXPECT_NEAR(pixel.y, 540.0f * (1.0f - c.vShift / 100.0f), 0.5f);
        RemoveObject(p);
    }
}

// The light output read from a file keeps to what the "Lumens" field takes: a negative one
// would give the projector a negative share of every blend it takes part in.
TEST_F(ProjectorTest, AStoredLightOutputIsHeldToTheFieldsRange)
{
    CapturedLog log;
    struct Case
    {
        const char* lumens;
        int32_t expected;
        bool logged;
    };
    const Case cases[] = {
        {"7200", 7200, false}, {"0", 0, false},          {"98301", 98301, false},
        {"-5000", 0, true},    {"-2147483648", 0, true}, {"98302", 98301, true},
        {"2147483647", 98301, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.lumens);
        const std::string json = std::string(R"({"VXId":903,"VXType":0,"Type":4,"Data":{"Lumens":)") + c.lumens + "}}";
        auto* p = dynamic_cast<VProjector*>(Make(json));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->Lumens.current, c.expected);
        EXPECT_EQ(log.Has("Projector", std::string("lumens ") + c.lumens + " held to"), c.logged) << log.Text();
        RemoveObject(p);
    }
}

// A stored share name longer than 31 bytes is cut before the character that does not fit
// whole: a name of accented letters never keeps half of one.
TEST_F(ProjectorTest, ALongShareNameIsCutAtACharacter)
{
    struct Case
    {
        const char* what;
        std::string stored;
        std::string kept;
    };
    std::string accents;
    for (int i = 0; i < 16; ++i) accents += "\xC3\xA9";  // 16 x "e acute", 32 bytes
    const Case cases[] = {
        {"plain letters", std::string(40, 'a'), std::string(31, 'a')},
        {"two-byte letters across the cut", accents, accents.substr(0, 30)},
        {"a three-byte letter across the cut", std::string(30, 'a') + "\xE2\x82\xAC", std::string(30, 'a')},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string json = std::string(R"({"VXId":900,"VXType":0,"Type":4,"Data":{"nDisplay":{"shareName":")") +
                                 c.stored + R"("}}})";
        auto* p = dynamic_cast<VProjector*>(Make(json));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(std::string(p->ShareName.Text()), c.kept);
        EXPECT_TRUE(vxtest::IsWholeUtf8(p->ShareName.Text()));
        RemoveObject(p);
    }
}

TEST_F(ProjectorTest, ThePoseSnapshotRestoresPoseAndLensAndRefusesABaseThatIsNoPose)
{
    VProjector* p = AddProjector({1, 0, 0});
    std::string text;
    {
        JsonWriter w(text);
        p->WriteUndoState(w, true);
        p->Position.SetSilently({4, 5, 6});
        p->Rotation.SetSilently(glm::angleAxis(glm::radians(45.0f), glm::vec3(0, 1, 0)));
        p->HShift.SetSilently(20.0f);
        p->WriteUndoState(w, false);
    }
    rapidjson::Document d = Parse(text);
    ASSERT_FALSE(d.HasParseError()) << text;
    EXPECT_EQ(d["Type"].GetInt(), 4);
    ASSERT_TRUE(p->ReadUndoState(d, true));
    EXPECT_EQ(p->Position.current, glm::vec3(1, 0, 0));
    EXPECT_FLOAT_EQ(p->HShift.current, 0.0f);
    EXPECT_NEAR(p->WorldMatrix[3].x, 1.0f, 1e-6f);
    ASSERT_TRUE(p->ReadUndoState(d, false));
    EXPECT_EQ(p->Position.current, glm::vec3(4, 5, 6));
    EXPECT_FLOAT_EQ(p->HShift.current, 20.0f);

    // A short base, one holding a number no float holds (a peer's record, a damaged history) and
    // a rotation of four zeros.
    for (const char* record : {R"({"Previous":{"Base":[1,2,3]}})", R"({"Previous":{"Base":[1e39,2,3,0,0,0,1]}})",
                               R"({"Previous":{"Base":[1,2,3,0,0,0,-1e300]}})", R"({"Previous":{"Base":[1,2,3,0,0,0,0]}})"})
    {
        rapidjson::Document refused = Parse(record);
        EXPECT_FALSE(p->ReadUndoState(refused, true)) << record;
        EXPECT_EQ(p->Position.current, glm::vec3(4, 5, 6)) << record;
        EXPECT_NEAR(p->Rotation.current.w, std::cos(glm::radians(22.5f)), 1e-6f) << record;
    }
}

TEST_F(ProjectorTest, CreationIsOneUndoStepAndRedoMakesItAgain)
{
    VProjector* p = AddProjector({0, 1, 0}, 3);
    const std::string before = Write(*p);
    const uint32_t id = p->VXId();
    RemoveObject(p);

    undo->BeginTransaction("Create");
    ViewportActor* made = Make(before);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(root->AddActor(made));
    undo->EndTransaction(true);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    ASSERT_TRUE(Redo());
    auto* back = dynamic_cast<VProjector*>(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Write(*back), before);
}

namespace
{
// The node types of a program, in node order.
std::vector<int32_t> NodeTypes(VLayerWindow& window)
{
    std::vector<int32_t> types;
    for (VLayerNode* node : window.nodes) types.push_back(node->TypeId());
    return types;
}
}  // namespace

TEST_F(ProjectorTest, TheNodeProgramHandsTheRenderedPictureToTheContent)
{
    VPrimitive* plane = AddPlane({0, 0, 0}, {1, 1, 1});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->UpdateWorldMatrix();
    VProjector* p = AddProjector({0, 0, 2}, 9);
    ASSERT_TRUE(p->TryAddObservedObjects({plane}));

    // Without a program the projector renders but shows nothing.
    p->ResetFrameContent();
    p->UpdateFrame();
    EXPECT_EQ(p->ContentState, ContentState_Visualizer);
    EXPECT_EQ(p->GetContentTexture(), nullptr);

    // The default program: Tick, input and output texture and the three nodes the projector
    // feeds (the shaping nodes between them are node kinds the program does not have), wired
    // input -> output and Tick -> output.
    p->BuildDefaultNodeProgram();
    VLayerWindow& program = p->NodeProgram();
    EXPECT_EQ(program.OwnerObject(), p);
    EXPECT_EQ(NodeTypes(program), (std::vector<int32_t>{1, kInputTextureNodeType, kOutputTextureNodeType, kAutoblendNodeType, kProjectedPointsNodeType, kDepthImageNodeType}));
    EXPECT_EQ(program.connections.size(), 2u);
    ASSERT_NE(p->InputNode, nullptr);
    ASSERT_NE(p->OutputNode, nullptr);
    EXPECT_NE(p->AutoblendNode, nullptr);
    EXPECT_NE(program.variables, nullptr);

    struct Case
    {
        const char* name;
        bool inputBypassed, outputBypassed;
        bool shown;
    };
    for (const Case& c : {Case{"passing through", false, false, true}, Case{"input bypassed", true, false, false},
                          Case{"output bypassed", false, true, false}, Case{"again", false, false, true}})
    {
        SCOPED_TRACE(c.name);
        p->InputNode->Passthrough.SetSilently(c.inputBypassed);
        p->OutputNode->Passthrough.SetSilently(c.outputBypassed);
        p->ResetFrameContent();
        p->UpdateFrame();
        EXPECT_TRUE(p->OutputNode->ranThisFrame);
        std::shared_ptr<NodeTexture> content = p->GetContentTexture();
        if (!c.shown)
        {
            EXPECT_EQ(content, nullptr);
            continue;
        }
        ASSERT_NE(content, nullptr);
        // The very picture the projector rendered this frame.
        EXPECT_EQ(content->GetId(), NodeTexture::OfFramebuffer(p->CurrentFramebuffer())->GetId());
        EXPECT_EQ(content->GetWidth(), 640);
    }

    // Clearing the program forgets the node references with it.
    program.ClearContent();
    EXPECT_EQ(p->InputNode, nullptr);
    EXPECT_EQ(p->OutputNode, nullptr);
    p->ResetFrameContent();
    p->UpdateFrame();
    EXPECT_EQ(p->GetContentTexture(), nullptr);
}

// The program's clipboard: the chain's fixed nodes never leave in a copy (their wires are
// written, and a copy of nothing else pastes nothing), and a paste takes only the node types a
// projector's editor may hold.
TEST_F(ProjectorTest, TheProgramsClipboardLeavesTheFixedNodesOutAndTakesOnlyNodesAProjectorMayHold)
{
    VProjector* p = AddProjector({0, 0, 2}, 9);
    p->BuildDefaultNodeProgram();
    VLayerWindow& program = p->NodeProgram();
    program.ApplyPendingEdits();
    ASSERT_EQ(program.nodeKindMask, 4);
    ASSERT_TRUE(p->InputNode && p->OutputNode);
    SetClipboardText("");
    auto clipboard = [] {
        rapidjson::Document doc;
        doc.Parse(GetClipboardText().c_str());
        EXPECT_FALSE(doc.HasParseError()) << GetClipboardText();
        return doc;
    };
    auto types = [](const std::vector<VLayerNode*>& nodes, size_t from) {
        std::vector<int32_t> out;
        for (size_t i = from; i < nodes.size(); ++i) out.push_back(nodes[i]->TypeId());
        return out;
    };

    // Only fixed nodes selected: the wires touching them are written, no node, and the dock is
    // the largest float, since no copied element gave it a place.
    program.ClearSelection();
    SetElementSelected(*p->InputNode, true);
    SetElementSelected(*p->OutputNode, true);
    program.CopySelectionToClipboard(false);
    {
        rapidjson::Document copied = clipboard();
        const JsonValue& data = copied["Data"];
        EXPECT_EQ(data["Nodes"].Size(), 0u);
        EXPECT_EQ(data["Connections"].Size(), program.connections.size());
        ASSERT_TRUE(data.HasMember("Dock"));
        EXPECT_GT(data["Dock"][0].GetDouble(), 3.4e38);
        EXPECT_GT(data["Dock"][1].GetDouble(), 3.4e38);
    }
    const std::string onlyFixed = GetClipboardText();
    const size_t nodes = program.nodes.size();
    const size_t wires = program.connections.size();
    program.menuAnchor = {0.0f, 0.0f};
    program.PasteClipboard();
    program.ApplyPendingEdits();
    EXPECT_EQ(program.nodes.size(), nodes);
    EXPECT_EQ(program.connections.size(), wires);
    EXPECT_EQ(GetClipboardText(), onlyFixed);

    // The whole default chain is fixed, Tick included: with a Sequence added and everything
    // selected, the Sequence alone is copied.
    VLayerNode* added = CreateNodeOfType(kForkNodeType, &program, glm::vec2(600.0f, 150.0f));
    ASSERT_TRUE(added && program.AddNode(added));
    for (VLayerNode* node : program.nodes) SetElementSelected(*node, true);
    program.CopySelectionToClipboard(false);
    {
        rapidjson::Document copied = clipboard();
        const JsonValue& copiedNodes = copied["Data"]["Nodes"];
        ASSERT_EQ(copiedNodes.Size(), 1u);
        EXPECT_EQ(copiedNodes[0]["Type"].GetInt(), kForkNodeType);
    }
    program.ClearSelection();
    SetElementSelected(*added, true);
    ASSERT_EQ(program.DeleteSelection(), 1);

    // A copy out of a layer-kind window: a Sequence (layer and projector editors) and a Trigger
    // volume (layer editor only), wired. The projector's program takes the Sequence alone, and
    // the wire between them stays behind with the Trigger volume.
    {
        VLayerWindow layerKind;
        ASSERT_EQ(layerKind.nodeKindMask, 1);
        VLayerNode* sequence = CreateNodeOfType(kForkNodeType, &layerKind, glm::vec2(240.0f, 0.0f));
        VLayerNode* volume = CreateNodeOfType(kTriggerVolumeNodeType, &layerKind, glm::vec2(0.0f, 0.0f));
        ASSERT_TRUE(sequence && volume);
        ASSERT_TRUE(layerKind.AddNode(volume) && layerKind.AddNode(sequence));
        VNodeInputOutput* run = nullptr;
        for (VNodeOutput* out : volume->outputs)
            if (!run && out->DataTypeId() == PinDataType_Lifeline) run = out;
        ASSERT_TRUE(run && !sequence->inputs.empty());
        layerKind.AddConnection(NewConnection(run, sequence->inputs[0]));
        SetElementSelected(*sequence, true);
        SetElementSelected(*volume, true);
        layerKind.CopySelectionToClipboard(false);
        ASSERT_EQ(clipboard()["Data"]["Nodes"].Size(), 2u);
    }
    program.ClearSelection();
    program.menuAnchor = {480.0f, 480.0f};
    program.PasteClipboard();
    program.ApplyPendingEdits();
    EXPECT_EQ(types(program.nodes, nodes), (std::vector<int32_t>{kForkNodeType}));
    EXPECT_EQ(program.connections.size(), wires);
    EXPECT_EQ(clipboard()["Data"]["Nodes"].Size(), 1u);
}

TEST_F(ProjectorTest, TheProgramIsReadBackWithTheProjectorAsOwnerAndWorksWithoutItsEnds)
{
    VProjector* p = AddProjector({0, 0, 2}, 9);
    p->BuildDefaultNodeProgram();
    const std::string first = Write(*p);
    RemoveObject(p);

    auto* back = dynamic_cast<VProjector*>(Make(first));
    ASSERT_NE(back, nullptr);
    root->AddActor(back);
    EXPECT_EQ(back->NodeProgram().OwnerObject(), back);
    EXPECT_EQ(NodeTypes(back->NodeProgram()), (std::vector<int32_t>{1, kInputTextureNodeType, kOutputTextureNodeType, kAutoblendNodeType, kProjectedPointsNodeType, kDepthImageNodeType}));
    EXPECT_EQ(back->NodeProgram().connections.size(), 2u);
    ASSERT_NE(back->InputNode, nullptr);
    ASSERT_NE(back->OutputNode, nullptr);
    EXPECT_NE(back->AutoblendNode, nullptr) << "the program's AutoBlend node is found again";
    EXPECT_NE(back->ProjectedPointsNode, nullptr);
    EXPECT_NE(back->DepthImageNode, nullptr);
    EXPECT_EQ(Write(*back), first);
    back->ResetFrameContent();
    back->UpdateFrame();
    EXPECT_NE(back->GetContentTexture(), nullptr);
    RemoveObject(back);

    // A stored program without one of its ends keeps working; without the output node the
    // projector shows nothing, without the input node the output has nothing to show. A
    // program stored without one of the nodes the projector feeds gets it back, unwired, and
    // shows its picture; a program of before all three gets all three.
    struct Case
    {
        std::vector<int32_t> dropped;
        bool shown;
    };
    for (const Case& c : {Case{{kOutputTextureNodeType}, false}, Case{{kInputTextureNodeType}, false},
                          Case{{kAutoblendNodeType}, true}, Case{{kDepthImageNodeType}, true},
                          Case{{kProjectedPointsNodeType}, true},
                          Case{{kAutoblendNodeType, kDepthImageNodeType, kProjectedPointsNodeType}, true}})
    {
        SCOPED_TRACE(c.dropped.front());
        rapidjson::Document d = Parse(first);
        JsonValue& nodes = d["Data"]["Setup"]["Nodes"];
        for (int32_t dropped : c.dropped)
            for (auto it = nodes.Begin(); it != nodes.End(); ++it)
            {
                // The node whose JSON names the dropped type goes (wires to it are skipped on read).
                std::string text;
                JsonWriter w(text);
                WriteJsonValue(w, *it);
                if (text.find("\"Type\": " + std::to_string(dropped)) != std::string::npos ||
                    text.find("\"Type\":" + std::to_string(dropped)) != std::string::npos)
                {
                    nodes.Erase(it);
                    break;
                }
            }
        ASSERT_EQ(nodes.Size(), 6u - c.dropped.size());
        std::string edited;
        JsonWriter w(edited);
        WriteJsonValue(w, d);
        CapturedLog log;
        auto* partial = dynamic_cast<VProjector*>(Make(edited));
        ASSERT_NE(partial, nullptr);
        if (c.dropped.front() == kOutputTextureNodeType) EXPECT_EQ(partial->OutputNode, nullptr);
        else if (c.dropped.front() == kInputTextureNodeType) EXPECT_EQ(partial->InputNode, nullptr);
        else
        {
            EXPECT_EQ(partial->NodeProgram().nodes.size(), 6u) << "the fed nodes are added back";
            EXPECT_EQ(partial->NodeProgram().connections.size(), 2u) << "unwired";
            size_t added = 0;
            const std::string text = log.Text();
            for (size_t at = text.find("added the missing"); at != std::string::npos; at = text.find("added the missing", at + 1))
                ++added;
            EXPECT_EQ(added, c.dropped.size());
        }
        EXPECT_NE(partial->AutoblendNode, nullptr);
        EXPECT_NE(partial->DepthImageNode, nullptr);
        EXPECT_NE(partial->ProjectedPointsNode, nullptr);
        partial->ResetFrameContent();
        partial->UpdateFrame();
        if (c.shown) EXPECT_NE(partial->GetContentTexture(), nullptr);
        else EXPECT_EQ(partial->GetContentTexture(), nullptr);
        RemoveObject(partial);
    }

    // A program stored with no node at all gets the three fed nodes too; it has no ends, so
    // it shows nothing.
    rapidjson::Document d = Parse(first);
    d["Data"]["Setup"]["Nodes"].Clear();
    d["Data"]["Setup"]["Connections"].Clear();
    std::string edited;
    JsonWriter w(edited);
    WriteJsonValue(w, d);
    auto* bare = dynamic_cast<VProjector*>(Make(edited));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(NodeTypes(bare->NodeProgram()), (std::vector<int32_t>{kAutoblendNodeType, kProjectedPointsNodeType, kDepthImageNodeType}));
    EXPECT_EQ(bare->InputNode, nullptr);
    EXPECT_EQ(bare->OutputNode, nullptr);
    EXPECT_NE(bare->AutoblendNode, nullptr);
    EXPECT_NE(bare->ProjectedPointsNode, nullptr);
    EXPECT_NE(bare->DepthImageNode, nullptr);
    bare->ResetFrameContent();
    bare->UpdateFrame();
    EXPECT_EQ(bare->GetContentTexture(), nullptr);
    RemoveObject(bare);
}

namespace
{
// A calibration whose pose setup has drawn the picture it is given.
class PointsPictureLink : public ProjectorCalibrationLink
{
public:
    explicit PointsPictureLink(NodeTextureRef* picture) : picture(picture) {}
    std::shared_ptr<NodeTexture> PoseCalibrationTexture(PoseEstimationSetup&) override { return *picture; }
    NodeTextureRef* picture;
};
}  // namespace

// Each run of the projector's program is measured for its node window's "Update" line, as a
// layer's is.
TEST_F(ProjectorTest, EachProgramRunStoresItsUpdateTimeForTheWindowsStatusLine)
{
    VProjector* p = AddProjector({0, 0, 2}, 9);
    p->BuildDefaultNodeProgram();
    VLayerWindow* window = p->OwnedNodeWindow();
    ASSERT_NE(window, nullptr);
    window->tickMilliseconds = -1.0f;  // no time can read so
    p->RunNodeProgram();
    EXPECT_GE(window->tickMilliseconds, 0.0f);
}

TEST_F(ProjectorTest, TheProgramGetsTheDepthMaskAndThePointsPictureEveryFrame)
{
    // The default pictures belong to this test's context.
    const bool ownDefaults = !DefaultTextures().WhiteTexture;
    if (ownDefaults) CreateDefaultTextures();
    VProjector* p = AddProjector({0, 0, 2}, 9);
    p->BuildDefaultNodeProgram();
    auto* depth = dynamic_cast<VXDepthImageNode*>(p->DepthImageNode);
    auto* points = dynamic_cast<VXProjectedPointsNode*>(p->ProjectedPointsNode);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(depth->nodeFlags, 0x1au);
    EXPECT_EQ(points->nodeFlags, 0x1au);
    ASSERT_EQ(depth->outputs.size(), 1u);
    EXPECT_EQ(depth->outputs[0]->name, "Depth image");
    ASSERT_EQ(points->outputs.size(), 1u);
    EXPECT_EQ(points->outputs[0]->name, "Texture");

    // No depth mask yet: the default white picture with version 69; no points picture.
    p->RunNodeProgram();
    depth->Update(nullptr);
    points->Update(nullptr);
    ASSERT_TRUE(depth->depthPin->texture);
    EXPECT_EQ(depth->depthPin->texture->GetId(), DefaultTextures().WhiteTexture->GetId());
    EXPECT_EQ(depth->depthPin->changeCounter, 69);
    EXPECT_FALSE(points->texturePin->texture);

    // The mask with its version, passed on as it is; bypassed, nothing.
    p->depthImage = GlFbo::Create(64, 32, GlFbo::Format{});
    ASSERT_TRUE(p->depthImage);
    p->depthVersion = 7;
    p->RunNodeProgram();
    depth->Update(nullptr);
    ASSERT_TRUE(depth->depthPin->texture);
    EXPECT_EQ(depth->depthPin->texture->GetId(), p->depthImage->GetColourTexture());
    EXPECT_EQ(depth->depthPin->changeCounter, 7);
    EXPECT_EQ(depth->GetPreviewTexture(), depth->depthPin->texture);
    depth->Passthrough.SetSilently(true);
    depth->Update(nullptr);
    EXPECT_FALSE(depth->depthPin->texture);
    depth->Passthrough.SetSilently(false);

    // The points picture: its version advances when the picture is another or drawn anew,
    // not on every frame.
    NodeTextureRef picture;
    SetProjectorCalibrationLink(std::make_unique<PointsPictureLink>(&picture));
    const GlFboRef circles = GlFbo::Create(64, 32, GlFbo::Format{});
    ASSERT_TRUE(circles);
    picture = NodeTexture::OfFramebuffer(circles);
    p->RunNodeProgram();
    points->Update(nullptr);
    ASSERT_TRUE(points->texturePin->texture);
    EXPECT_EQ(points->texturePin->texture->GetId(), circles->GetColourTexture());
    const int32_t first = points->texturePin->changeCounter;
    p->RunNodeProgram();
    points->Update(nullptr);
    EXPECT_EQ(points->texturePin->changeCounter, first) << "the same picture";
    circles->MarkWritten();
    p->RunNodeProgram();
    points->Update(nullptr);
    EXPECT_EQ(points->texturePin->changeCounter, AdvanceTextureCounter(first)) << "drawn anew";
    picture = nullptr;
    p->RunNodeProgram();
    points->Update(nullptr);
    EXPECT_FALSE(points->texturePin->texture);
    SetProjectorCalibrationLink(nullptr);
    RemoveObject(p);
    if (ownDefaults) ReleaseDefaultTextures();
}

TEST_F(ProjectorTest, ThePoseSetupIsOwnedReadFromEitherFormAndRefreshedAfterALoad)
{
    VProjector* p = AddProjector();
    ASSERT_NE(p->PoseSetup, nullptr);
    EXPECT_EQ(p->PoseSetup->Owner, p);
    EXPECT_EQ(p->PoseSetup->VXType, VXType_PoseEstimator);
    EXPECT_TRUE(IsObjectListed(p->PoseSetup));
    float error = 0.0f;
    int pairs = -1;
    ASSERT_TRUE(p->GetReprojectionError(error, pairs));
    EXPECT_FLOAT_EQ(error, -1.0f);  // nothing solved yet
    EXPECT_EQ(pairs, 0);
    {
        rapidjson::Document d = Parse(Write(*p));
        ASSERT_TRUE(d["PoseSetup"].IsObject());
        EXPECT_EQ(d["PoseSetup"]["VXId"].GetUint(), p->PoseSetup->VXId());
        EXPECT_EQ(d["PoseSetup"]["VXType"].GetInt(), 22);
    }
    // The setup goes with its projector.
    const uint32_t setupId = p->PoseSetup->VXId();
    RemoveObject(p);
    EXPECT_EQ(FindObjectById(setupId), nullptr);

    struct Case
    {
        const char* name;
        const char* json;
        bool keepsId;
        const char* member;  // a member the setup keeps
    };
    const Case cases[] = {
        {"stored setup", R"({"VXId":300,"VXType":0,"Type":4,"PoseSetup":{"VXId":77,"VXType":22,"Points":[1,2],"Mode":3},"Data":{}})",
         true, "Points"},
        {"older 3DCal", R"({"VXId":301,"VXType":0,"Type":4,"Data":{"3DCal":{"Pairs":[[0,1]]}}})", false, "Pairs"},
        {"no setup at all", R"({"VXId":302,"VXType":0,"Type":4,"Data":{}})", false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto* q = dynamic_cast<VProjector*>(Make(c.json));
        ASSERT_NE(q, nullptr);
        ASSERT_NE(q->PoseSetup, nullptr);
        EXPECT_EQ(q->PoseSetup->Owner, q);
        if (c.keepsId) EXPECT_EQ(q->PoseSetup->VXId(), 77u);
        else EXPECT_EQ(q->PoseSetup->VXId(), kPendingObjectId);
        ResolvePendingObjectIds();
        rapidjson::Document d = Parse(Write(*q));
        ASSERT_TRUE(d["PoseSetup"].IsObject());
        EXPECT_NE(d["PoseSetup"]["VXId"].GetUint(), kPendingObjectId);
        if (c.member)
        {
            EXPECT_TRUE(d["PoseSetup"].HasMember(c.member));
        }
        if (c.keepsId)
        {
            EXPECT_EQ(d["PoseSetup"]["Mode"].GetInt(), 3);
            // Written again from what was written: the same bytes.
            const std::string once = Write(*q);
            RemoveObject(q);
            auto* again = dynamic_cast<VProjector*>(Make(once));
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(Write(*again), once);
            q = again;
        }
        // The end of a load asks for one refresh; the next frame takes it.
        root->AddActor(q);
        ResolveStageObjectsAfterLoad();
        EXPECT_TRUE(q->PoseSetup->RefreshRequested);
        q->UpdateFrame();
        const int32_t before = q->PoseSetup->ReprojectionCount;
        q->UpdateFrame();
        EXPECT_EQ(q->PoseSetup->ReprojectionCount, before);
        q->FinalizeAfterLoad();
        EXPECT_TRUE(q->PoseSetup->RefreshRequested);
        q->UpdateFrame();
        EXPECT_FALSE(q->PoseSetup->RefreshRequested);
        EXPECT_EQ(q->PoseSetup->ReprojectionCount, before + 1);
        RemoveObject(q);
    }
}

TEST_F(ProjectorTest, RemovedTrackerPointsMasksAndVariablesLeaveTheProjector)
{
    VProjector* p = AddProjector();
    p->BuildDefaultNodeProgram();
    VPrimitive* mask = AddPlane({0, 0, 1}, {1, 1, 1});
    p->MaskObjects.Items().push_back(mask);

    // A tracker point the pose setup follows (any object that is no stage object).
    auto* point = CreateObjectWithNewId<PoseEstimationSetup>();
    auto* other = CreateObjectWithNewId<PoseEstimationSetup>();
    p->PoseSetup->FollowedPoints = {point, other};
    p->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(point)));
    EXPECT_EQ(p->PoseSetup->FollowedPoints, std::vector<VXObject*>{other});

    p->HandleObjectRemoved(RemovalPayload(static_cast<VXObject*>(mask)));
    EXPECT_TRUE(p->MaskObjects.Empty());

    // A variable of the program's own list, read by a reference node of the program.
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VVariableList* list = p->NodeProgram().variables;
    ASSERT_NE(list, nullptr);
    VVariableSubList* group = list->CreateSubList("Custom");
    ASSERT_NE(group, nullptr);
    VVariable* variable = list->AddVariableOfType(group, VariableType_Float);
    ASSERT_NE(variable, nullptr);
    VLayerNode* reader = MakeReferenceNodeForVariable(AllocateObjectId(nullptr), glm::vec2(0.0f), variable, true);
    ASSERT_NE(reader, nullptr);
    ASSERT_TRUE(p->NodeProgram().AddNode(reader));
    auto* reference = dynamic_cast<VReferenceNode*>(reader);
    ASSERT_NE(reference, nullptr);
    ASSERT_EQ(reference->Variable(), variable);
    SetElementSelected(*reader, true);

    p->HandleObjectRemoved(RemovalPayload(variable));
    EXPECT_EQ(reference->Variable(), nullptr);
    EXPECT_FALSE(IsElementSelected(*reader));
    EXPECT_EQ(list->VariableCount(), 0u);
    RemoveObject(other);
}

// A node of the projector's program that holds another stage object in its pin lets go of it
// when that object is deleted, as the nodes of a layer's program do; so does one still waiting
// for the program's next upkeep.
TEST_F(ProjectorTest, AStageObjectDeletedLeavesThePinsOfTheProjectorsProgram)
{
    // The pins read a removal through the object pin sources, as the timeline editor binds them
    // at start-up.
    BindObjectPinSources();
    VProjector* p = AddProjector();
    p->BuildDefaultNodeProgram();
    VLayerWindow& program = p->NodeProgram();
    program.ApplyPendingEdits();
    VPrimitive* plane = AddPlane({0, 0, 1}, {1, 1, 1});
    auto holder = [&](bool adopted) {
        VLayerNode* node = CreateObject<VLayerNode>(AllocateObjectId(nullptr), 5000, glm::vec2(0.0f));
        auto* pin = dynamic_cast<VFullElementInput*>(node->AddInput(PinDataType_ViewportObject, "Object"));
        EXPECT_NE(pin, nullptr);
        if (pin) pin->reference.SetSilently(plane);
        node->window = &program;
        if (adopted) EXPECT_TRUE(program.AddNode(node));
        else program.QueueNode(node);
        return pin;
    };
    VFullElementInput* adopted = holder(true);
    VFullElementInput* waiting = holder(false);
    ASSERT_TRUE(adopted && waiting);
    p->HandleObjectRemoved(RemovalPayload(static_cast<ViewportActor*>(plane)));
    program.ApplyPendingEdits();
    EXPECT_EQ(adopted->reference.current, nullptr);
    EXPECT_EQ(waiting->reference.current, nullptr);
    UnbindObjectPinSources();
}

TEST_F(ProjectorTest, AProjectorMadeInTheInterfaceHasItsProgramAndIsOneUndoStep)
{
    undo->BeginTransaction("New projector");
    VProjector* p = SetUpNewProjector({0, 0, 3}, 3);
    undo->EndTransaction(true);
    ASSERT_NE(p, nullptr);
    const uint32_t id = p->VXId();
    EXPECT_EQ(NodeTypes(p->NodeProgram()), (std::vector<int32_t>{1, kInputTextureNodeType, kOutputTextureNodeType, kAutoblendNodeType, kProjectedPointsNodeType, kDepthImageNodeType}));
    EXPECT_EQ(StageProjectors().size(), 1u);
    const std::string made = Write(*p);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_TRUE(StageProjectors().empty());
    ASSERT_TRUE(Redo());
    auto* back = dynamic_cast<VProjector*>(FindObjectById(id));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->NodeProgram().nodes.size(), 6u);
    EXPECT_EQ(Write(*back), made);
}

TEST_F(ProjectorTest, AVariableMovedToAnotherOwnerIsLetGoOfByTheOtherProjectorsPrograms)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VProjector* keeper = AddProjector();
    VProjector* other = AddProjector();
    keeper->BuildDefaultNodeProgram();
    other->BuildDefaultNodeProgram();
    VVariableList* list = keeper->NodeProgram().variables;
    ASSERT_NE(list, nullptr);
    VVariableSubList* group = list->CreateSubList("Custom");
    VVariable* variable = list->AddVariableOfType(group, VariableType_Float);
    ASSERT_NE(variable, nullptr);
    auto readerIn = [&](VProjector& p) {
        VLayerNode* node = MakeReferenceNodeForVariable(AllocateObjectId(nullptr), glm::vec2(0.0f), variable, true);
        EXPECT_TRUE(p.NodeProgram().AddNode(node));
        return dynamic_cast<VReferenceNode*>(node);
    };
    VReferenceNode* own = readerIn(*keeper);
    VReferenceNode* foreign = readerIn(*other);
    ASSERT_TRUE(own && foreign);

    // The variable now lives in a group of the keeper's list: only the other program forgets it.
    EXPECT_TRUE(ClearVariableReferencesOutside(*variable, *group));
    EXPECT_EQ(own->Variable(), variable);
    EXPECT_EQ(foreign->Variable(), nullptr);
}

// The program's own variables are in its scope: a getter of one, written with the projector
// and read back (as a reload, a paste or an undo does), finds its variable again and keeps it
// in the next write, and the window may point the node at it again (a drop on its header).
TEST_F(ProjectorTest, AGetterOfTheProgramsOwnVariableKeepsItAcrossWriteAndRead)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VProjector* p = AddProjector({0, 0, 2}, 9);
    p->BuildDefaultNodeProgram();
    VVariableList* list = p->NodeProgram().variables;
    ASSERT_NE(list, nullptr);
    VVariableSubList* group = list->CreateSubList("Custom");
    VVariable* level = list->AddVariableOfType(group, VariableType_Float);
    ASSERT_NE(level, nullptr);
    level->Name.SetText("Level");
    VLayerNode* reader = MakeReferenceNodeForVariable(AllocateObjectId(nullptr), glm::vec2(0.0f), level, true);
    ASSERT_TRUE(p->NodeProgram().AddNode(reader));
    const std::string written = Write(*p);
    ASSERT_NE(written.find("\"Parent\""), std::string::npos);
    RemoveObject(p);

    auto* back = dynamic_cast<VProjector*>(Make(written));
    ASSERT_NE(back, nullptr);
    root->AddActor(back);
    back->RunNodeProgram();  // the first status refresh resolves what was read
    VReferenceNode* getter = nullptr;
    for (VLayerNode* node : back->NodeProgram().nodes)
        if (auto* reference = dynamic_cast<VReferenceNode*>(node)) getter = reference;
    ASSERT_NE(getter, nullptr);
    ASSERT_NE(getter->Variable(), nullptr);
    EXPECT_EQ(std::string(getter->Variable()->NameText()), "Level");
    EXPECT_EQ(getter->Variable()->List(), back->NodeProgram().variables);
    EXPECT_NE(Write(*back).find("\"Output\": true,\"Parent\": " + std::to_string(getter->Variable()->VXId())),
              std::string::npos);
    EXPECT_TRUE(getter->InScope(getter->Variable()));
}

// A projector that takes its content from canvases the older way turns the one legacy mode
// on: the mapping pick lists then offer projectors, as the launch option "-legacy" does, and
// the load tells of legacy settings.
TEST_F(ProjectorTest, AProjectorWithLegacySourcesTurnsTheLegacyProjectorModeOn)
{
    VProjector* p = AddProjector();
    p->RenderViewport.SetSilently(false);
    const std::string written = Write(*p);
    RemoveObject(p);
    ClearLegacySettingsFlag();
    ASSERT_FALSE(LegacyProjectorMode());
    ASSERT_NE(Make(written), nullptr);
    EXPECT_TRUE(LegacyProjectorMode());
    EXPECT_TRUE(LegacySourcesEnabled());
    EXPECT_TRUE(LegacySettingsFlagRaised());
    ClearLegacySettingsFlag();
    SetLegacySourcesEnabled(false);
    EXPECT_FALSE(LegacyProjectorMode());
    LegacyProjectorMode() = true;  // as "-legacy" sets it
    EXPECT_TRUE(LegacySourcesEnabled());
}

// A variable moved into a layer's list: a video screen that masks with it lets go of it; one
// moved into a projector's list keeps it there.
TEST_F(ProjectorTest, AVariableMovedIntoALayerIsLetGoOfByTheScreensThatMaskWithIt)
{
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    VLayer* layer = CreateObjectWithNewId<VLayer>(nullptr, 0.0f, 10.0f, 0.0f);
    layer->CreateNewLayerVariables();
    ASSERT_NE(layer->variables, nullptr);
    VVariableSubList* layerGroup = layer->variables->CreateSubList("Moved here");
    VProjector* p = AddProjector();
    p->BuildDefaultNodeProgram();
    VVariableSubList* projectorGroup = p->NodeProgram().variables->CreateSubList("Moved here");
    auto* mask = CreateObjectWithNewId<VTextureVariable>(nullptr);
    auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 64), VideoScreenShape_Flat);
    root->AddActor(screen);
    screen->TranMaskVar.SetSilently(mask);
    ClearVariableReferencesOutside(*mask, *projectorGroup);
    EXPECT_EQ(screen->TranMaskVar.current, mask);
    ClearVariableReferencesOutside(*mask, *layerGroup);
    EXPECT_EQ(screen->TranMaskVar.current, nullptr);
}

// The calibration's preview puts a projector's picture on the screens and primitives it
// observes from where the projector is in the world: one hung under a turned and moved null
// object lands on the same texels as one standing free at the same world pose.
TEST_F(ProjectorTest, APreviewLandsFromTheProjectorsWorldPoseAlsoUnderAParent)
{
    struct Case
    {
        const char* surface;
        std::function<ViewportActor*()> make;
        std::function<NodeTextureRef(ViewportActor&)> preview;
    };
    // Each surface 2 x 1 m at the origin, facing +Z.
    const Case cases[] = {
        {"video screen",
         [&]() -> ViewportActor* {
             auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(256, 128),
                                                                VideoScreenShape_Flat);
             screen->Size.SetSilently({2.0f, 1.0f, 0.01f});
             root->AddActor(screen);
             return screen;
         },
         [](ViewportActor& surface) {
             auto& screen = static_cast<VVideoScreen&>(surface);
             screen.SuspendContentOverride(true);
             screen.RequestMeshRebuild();
             screen.UpdateFrame();
             return screen.GetContentTexture();
         }},
        {"primitive",
         [&]() -> ViewportActor* {
             VPrimitive* plane = AddPlane({0, 0, 0}, {0.5f, 0.5f, 0.5f});
             plane->Size.SetSilently({2, 1, 1});
             plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
             return plane;
         },
         [](ViewportActor& surface) {
             surface.SetCalibrationRendering(true);
             surface.RequestMeshRebuild();
             return surface.GetContentTexture();
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.surface);
        ClearStage();
        ViewportActor* forHung = c.make();
        ViewportActor* forFree = c.make();
        TestObject* truss = Add(ViewportActorType_NullObject);
        truss->Position.SetSilently({1.0f, 0.5f, -3.0f});
        truss->Rotation.SetSilently(glm::angleAxis(glm::radians(70.0f), glm::normalize(glm::vec3(0.2f, 1.0f, 0.3f))));
        root->UpdateTransforms();

        // Both 2 m in front of the surfaces and a little to the right, looking at them through a
        // narrow lens, each showing red.
        auto projector = [&](ViewportActor& surface, bool hung) {
            VProjector* p = AddProjector({0.4f, 0.1f, 2.0f}, 9);  // 640 x 360
            p->UpdateWorldMatrix();
            if (hung) AttachActorToParent(p, truss, false);
            p->UpdateWorldMatrix();
            // Its camera made from its pose, as a load or an edit of the pose makes it.
            p->VFov.SetSilently(20.0f);
            p->OnOwnPropertyChanged(PropId_VFov);
            EXPECT_TRUE(p->TryAddObservedObjects({&surface}));
            p->BuildDefaultNodeProgram();
            p->Color.SetSilently({1.0f, 0.0f, 0.0f});
            p->Override.SetSilently(ContentOverride_EditColor);
            p->ResetFrameContent();
            p->UpdateFrame();
            return p;
        };
        VProjector* hung = projector(*forHung, true);
        VProjector* free = projector(*forFree, false);
        ASSERT_EQ(hung->Parent.current, truss);
        ExpectMatNear(hung->WorldMatrix, free->WorldMatrix, 1e-4f);
        ASSERT_NE(hung->Position.current, free->Position.current) << "the hung one's pose is the truss's";

        const NodeTextureRef a = c.preview(*forHung);
        const NodeTextureRef b = c.preview(*forFree);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->GetWidth(), b->GetWidth());
        ASSERT_EQ(a->GetHeight(), b->GetHeight());
        const vxtest::Pixels8 hungTexels = vxtest::ReadTexture8(a->GetId(), a->GetWidth(), a->GetHeight());
        const vxtest::Pixels8 freeTexels = vxtest::ReadTexture8(b->GetId(), b->GetWidth(), b->GetHeight());
        int lit = 0, differ = 0;
        for (int y = 0; y < a->GetHeight(); ++y)
            for (int x = 0; x < a->GetWidth(); ++x)
            {
                const bool free = freeTexels.At(x, y)[0] > 128, hungLit = hungTexels.At(x, y)[0] > 128;
                lit += free ? 1 : 0;
                differ += free != hungLit ? 1 : 0;
            }
        const int texels = a->GetWidth() * a->GetHeight();
        ASSERT_GT(lit, texels / 50) << "the free projector lights part of the surface";
        ASSERT_LT(lit, texels / 2) << "and only a part";
        EXPECT_LE(differ, lit / 100) << "the hung one lights the same texels (" << lit << " lit)";
    }
}

// In a calibration run a video screen and a primitive, like a 3D model, bake the projectors that
// observe them only when asked: between two requests they keep the bake they were asked for,
// whatever the projectors show meanwhile.
TEST_F(ProjectorTest, AScreenAndAPrimitiveInACalibrationRunBakeOnlyWhenAsked)
{
    const std::pair<const char*, std::function<ViewportActor*()>> cases[] = {
        {"video screen",
         [&]() -> ViewportActor* {
             auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(128, 64), VideoScreenShape_Flat);
             screen->Size.SetSilently({2.0f, 1.0f, 0.01f});
             root->AddActor(screen);
             return screen;
         }},
        {"primitive",
         [&]() -> ViewportActor* {
             VPrimitive* plane = AddPlane({0, 0, 0}, {0.5f, 0.5f, 0.5f});
             plane->Size.SetSilently({2, 1, 1});
             plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
             return plane;
         }},
    };
    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE(name);
        ClearStage();
        ViewportActor* surface = make();
        root->UpdateTransforms();
        VProjector* p = AddProjector({0.0f, 0.0f, 2.0f}, 9);
        p->VFov.SetSilently(20.0f);
        p->OnOwnPropertyChanged(PropId_VFov);
        p->UpdateWorldMatrix();
        ASSERT_TRUE(p->TryAddObservedObjects({surface}));
        p->BuildDefaultNodeProgram();
        p->Override.SetSilently(ContentOverride_EditColor);
        const auto show = [&](glm::vec3 colour) {
            p->Color.SetSilently(colour);
            p->ResetFrameContent();
            p->UpdateFrame();
        };
        // One frame of the surface; the colour at the middle of what it shows.
        const auto frame = [&] {
            surface->ResetFrameContent();
            surface->UpdateFrame();
            const NodeTextureRef t = surface->GetContentTexture();
            if (!t) return glm::u8vec4(0);
            const vxtest::Pixels8 px = vxtest::ReadTexture8(t->GetId(), t->GetWidth(), t->GetHeight());
            const std::array<int, 4> c = px.At(t->GetWidth() / 2, t->GetHeight() / 2);
            return glm::u8vec4(c[0], c[1], c[2], c[3]);
        };
        show({1.0f, 0.0f, 0.0f});
        ASSERT_TRUE(surface->SetCalibrationRendering(true));
        surface->RequestMeshRebuild();
        EXPECT_GT(frame().r, 200) << "the asked-for bake";
        int polls = 0;
        for (int i = 0; i < 4 && polls == 0; ++i)
        {
            polls += surface->PollMeshRebuilt() ? 1 : 0;
            if (polls == 0) frame();
        }
        EXPECT_EQ(polls, 1) << "the bake is reported done";

        show({0.0f, 1.0f, 0.0f});
        for (int i = 0; i < 3; ++i)
        {
            const glm::u8vec4 middle = frame();
            EXPECT_GT(middle.r, 200) << "frame " << i << " baked unasked";
            EXPECT_LT(middle.g, 60) << "frame " << i << " baked unasked";
        }
        surface->RequestMeshRebuild();
        const glm::u8vec4 asked = frame();
        EXPECT_GT(asked.g, 200) << "the asked-for bake shows the new picture";
        EXPECT_LT(asked.r, 60);
        surface->SetCalibrationRendering(false);
    }
}

// During a calibration run a 3D model shows what the projectors that observe it throw onto it,
// over its base colour, in place of its content override; it bakes only when asked, and the
// bake is reported done one content step after it ran, once; the override comes back at the end.
TEST_F(ProjectorTest, AModelBakesItsObservingProjectorsDuringACalibrationRun)
{
    RegisterModelKind();
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
    vxtest::TempFolder folder;
    auto* asset = LoadedSquareModelAsset(folder.Path());
    auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
    model->Resolution.SetSilently({128, 128});
    model->BaseMatColor.SetSilently({0.0f, 0.0f, 1.0f});
    model->Color.SetSilently({0.0f, 1.0f, 0.0f});
    model->Override.SetSilently(ContentOverride_EditColor);
    root->AddActor(model);
    model->LoadPending = true;
    model->UpdateFrame();
    ASSERT_TRUE(model->MeshBuilt);
    ASSERT_TRUE(model->HasTexCoords);

    // 3 m in front through a narrow lens, showing red: it lights the middle of the square only.
    VProjector* p = AddProjector({0.0f, 0.0f, 3.0f}, 9);
    p->VFov.SetSilently(10.0f);
    p->OnOwnPropertyChanged(PropId_VFov);
    p->UpdateWorldMatrix();
    ASSERT_TRUE(p->TryAddObservedObjects({model}));
    p->BuildDefaultNodeProgram();
    p->Color.SetSilently({1.0f, 0.0f, 0.0f});
    p->Override.SetSilently(ContentOverride_EditColor);
    p->ResetFrameContent();
    p->UpdateFrame();
    root->UpdateTransforms();

    const auto texel = [&](float u, float v) {
        const NodeTextureRef t = model->GetContentTexture();
        if (!t) return glm::u8vec4(0);
        const vxtest::Pixels8 px = vxtest::ReadTexture8(t->GetId(), t->GetWidth(), t->GetHeight());
        const std::array<int, 4> c = px.At(static_cast<int>(u * (t->GetWidth() - 1)), static_cast<int>(v * (t->GetHeight() - 1)));
        return glm::u8vec4(c[0], c[1], c[2], c[3]);
    };
    model->ResetFrameContent();
    model->UpdateFrame();
    EXPECT_EQ(model->ContentState, ContentState_Override);
    EXPECT_GT(texel(0.5f, 0.5f).g, 200) << "the override before the run";

    ASSERT_TRUE(model->SetCalibrationRendering(true));
    EXPECT_EQ(model->Override.current, ContentOverride_None) << "suspended for the run";
    // A save during the run keeps the model's own override, which the run only holds back.
    {
        const rapidjson::Document saved = Parse(Write(*model));
        ASSERT_TRUE(saved.HasMember("Override"));
        EXPECT_EQ(saved["Override"].GetInt(), ContentOverride_EditColor);
    }
    EXPECT_FALSE(model->PollMeshRebuilt()) << "nothing was asked for";
    model->RequestMeshRebuild();
    model->ResetFrameContent();
    model->UpdateFrame();
    EXPECT_EQ(model->ContentState, ContentState_Visualizer);
    const glm::u8vec4 middle = texel(0.5f, 0.5f), corner = texel(0.05f, 0.05f);
    EXPECT_GT(middle.r, 200) << "the projector's picture where it shines";
    EXPECT_LT(middle.b, 60);
    EXPECT_GT(corner.b, 200) << "the base colour elsewhere";
    EXPECT_LT(corner.r, 60);
    EXPECT_LT(corner.g, 60) << "no override colour during the run";
    EXPECT_FALSE(model->PollMeshRebuilt()) << "done only one content step later";
    model->ResetFrameContent();
    model->UpdateFrame();
    EXPECT_TRUE(model->PollMeshRebuilt());
    EXPECT_FALSE(model->PollMeshRebuilt()) << "reported once";
    model->ResetFrameContent();
    model->UpdateFrame();
    EXPECT_FALSE(model->PollMeshRebuilt());

    // The projector turns green: the model keeps the bake it was asked for over the following
    // content steps, and bakes the new picture only when asked again.
    p->Color.SetSilently({0.0f, 1.0f, 0.0f});
    p->ResetFrameContent();
    p->UpdateFrame();
    for (int frame = 0; frame < 3; ++frame)
    {
        model->ResetFrameContent();
        model->UpdateFrame();
        EXPECT_GT(texel(0.5f, 0.5f).r, 200) << "content step " << frame << " baked unasked";
        EXPECT_LT(texel(0.5f, 0.5f).g, 60) << "content step " << frame << " baked unasked";
    }
    model->RequestMeshRebuild();
    model->ResetFrameContent();
    model->UpdateFrame();
    EXPECT_GT(texel(0.5f, 0.5f).g, 200) << "the asked-for bake shows the new picture";
    EXPECT_LT(texel(0.5f, 0.5f).r, 60);
    EXPECT_GT(texel(0.05f, 0.05f).b, 200) << "over the base colour";

    // An override picked during the run (its own, here) leaves the model baking when asked and
    // reporting it: the run's wait for its surfaces does not stall on it.
    model->SetContentOverrideMode(ContentOverride_EditColor);
    model->RequestMeshRebuild();
    bool reported = false;
    for (int step = 0; step < 4 && !reported; ++step)
    {
        model->ResetFrameContent();
        model->UpdateFrame();
        reported = model->PollMeshRebuilt();
    }
    EXPECT_TRUE(reported) << "the bake asked for after the pick is reported";
    EXPECT_EQ(model->ContentState, ContentState_Visualizer);
    EXPECT_GT(texel(0.5f, 0.5f).g, 200) << "still the projector's picture, not the override";
    EXPECT_GT(texel(0.05f, 0.05f).b, 200) << "still over the base colour";

    ASSERT_TRUE(model->SetCalibrationRendering(false));
    EXPECT_EQ(model->Override.current, ContentOverride_EditColor) << "the override comes back";
    model->ResetFrameContent();
    model->UpdateFrame();
    EXPECT_EQ(model->ContentState, ContentState_Override);
    EXPECT_GT(texel(0.5f, 0.5f).g, 200);
    UnregisterModelKind();
    UpwardCast<VAsset>::fn = nullptr;
}


// A calibration run waits for every surface its projectors observe to report the bake it asked
// for. A 3D model whose mesh is not there yet when the run asks (its asset still being read)
// bakes once its mesh, or its placeholder, is built and reports it then.
TEST_F(ProjectorTest, AModelStillLoadingInACalibrationRunReportsTheBakeOnceItsMeshIsThere)
{
    RegisterModelKind();
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
    vxtest::TempFolder folder;
    struct Case
    {
        const char* name;
        const char* text;
    } cases[] = {
        {"a square", "o Square\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n"},
        {"a file with no mesh in it (a placeholder)", "# nothing\n"},
    };
    int n = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearStage();
        const std::filesystem::path path = folder.Path() / ("model" + std::to_string(n++) + ".obj");
        std::ofstream(path) << c.text;
        auto* asset = CreateObjectWithNewId<VBatchAsset>(path);
        auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
        model->Resolution.SetSilently({64, 64});
        root->AddActor(model);
        // Put on the models' waiting list, as a model is whose asset is set.
        model->OnOwnPropertyChanged(PropId_BatchAsset);
        StepPendingModelLoads();
        model->UpdateFrame();
        ASSERT_FALSE(model->MeshBuilt) << "the asset is not read yet";
        VProjector* p = AddProjector({0.0f, 0.0f, 3.0f}, 9);
        p->UpdateWorldMatrix();
        ASSERT_TRUE(p->TryAddObservedObjects({model}));
        p->BuildDefaultNodeProgram();
        p->ResetFrameContent();
        p->UpdateFrame();

        ASSERT_TRUE(model->SetCalibrationRendering(true));
        model->RequestMeshRebuild();
        const auto step = [&] {
            StepPendingModelLoads();
            model->ResetFrameContent();
            model->UpdateFrame();
            return model->PollMeshRebuilt();
        };
        EXPECT_FALSE(step()) << "nothing baked while the mesh is missing";
        asset->Load(AssetState_MetadataQueued);
        for (int i = 0; i < 6000 && !asset->loadDone.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        asset->PollLoad();
        bool reported = false;
        for (int i = 0; i < 6 && !reported; ++i) reported = step();
        EXPECT_TRUE(reported) << "the bake asked for is reported once the model's mesh is read";
        model->SetCalibrationRendering(false);
    }
    ClearStage();
    UnregisterModelKind();
    UpwardCast<VAsset>::fn = nullptr;
}
TEST_F(ProjectorTest, ANewProjectorHasABodyThatTheViewportPicks)
{
    VProjector* p = AddProjector({0, 0, 0});
    ASSERT_TRUE(p->MeshBuilt);
    ASSERT_TRUE(p->Mesh && !p->Mesh->Empty());
    EXPECT_GT(glm::length(p->BoundsHalfExtents), 0.0f);
    p->UpdateWorldMatrix();
    StageViewport* viewport = GetStageViewport();
    ASSERT_NE(viewport, nullptr);
    viewport->Resize(200, 120);
    viewport->LookAt({0, 0.5f, 4}, {0, 0, 0});
    viewport->ReadPickBuffer();
    glm::vec2 centre(0.0f);
    ASSERT_TRUE(viewport->ProjectToScreen(p->GetWorldPosition() + p->BoundsCentre, centre));
    EXPECT_EQ(viewport->PickActorAt(glm::ivec2(centre)), p);
}

// With the texture nodes there, a new projector's program shapes its picture: two blends, a
// polygon mask feeding the second one, and the warp kinds that exist, in a chain from the
// input node to the output node.
TEST_F(ProjectorTest, TheDefaultProgramHoldsAMaskNodeThatFeedsTheSecondBlend)
{
    registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    VProjector* p = AddProjector({0, 0, 2}, 1);
    ASSERT_EQ(p->Resolution.current, glm::ivec2(1920, 1200));
    p->BuildDefaultNodeProgram();
    VLayerWindow& program = p->NodeProgram();
    const std::vector<int32_t> types = NodeTypes(program);
    EXPECT_EQ(std::count(types.begin(), types.end(), kTextureMaskNodeType), 1);
    EXPECT_EQ(std::count(types.begin(), types.end(), 29), 2) << "two Texture blend nodes";
    // The soft edge and the two warps join the chain whenever their kinds are made here.
    for (int32_t kind : {125, 126, 127})
        EXPECT_EQ(std::count(types.begin(), types.end(), kind), FindLayerNodeMaker(kind) ? 1 : 0) << kind;

    VLayerNode* mask = nullptr;
    for (VLayerNode* node : program.nodes)
        if (node->TypeId() == kTextureMaskNodeType) mask = node;
    ASSERT_NE(mask, nullptr);
    ASSERT_EQ(mask->outputs.size(), 1u);
    // The mask is drawn over the projector's own picture: it is made at the projector's size.
    auto* maskNode = dynamic_cast<VTextureMaskNode*>(mask);
    ASSERT_NE(maskNode, nullptr);
    ASSERT_NE(maskNode->resolutionPin, nullptr);
    EXPECT_EQ(maskNode->resolutionPin->GetValue(), p->Resolution.current);
    bool feedsBlend = false;
    for (VConnection* wire : program.connections)
        if (wire->OutputPin() == mask->outputs[0] && wire->InputPin() && wire->InputPin()->ownerNode &&
            wire->InputPin()->ownerNode->TypeId() == 29)
            feedsBlend = true;
    EXPECT_TRUE(feedsBlend);

    // The program runs with it: the projector still shows a picture.
    p->ResetFrameContent();
    p->UpdateFrame();
    EXPECT_NE(p->GetContentTexture(), nullptr);
}

// The program a new projector gets costs what its pictures cost: its blends multiply by white
// (no blend mask, an empty polygon mask) and its warps are where they started, so with their
// anti-aliasing off they hand their pictures on (on, each draws: its picture is the input
// smoothed); the soft edge draws once for a still picture, and frames after that draw nothing.
// A new picture of the projector's draws the soft edge again, and only it.
TEST_F(ProjectorTest, TheDefaultProgramDrawsAStillPictureOnceAndHandsOnWhatItLeavesUnchanged)
{
    registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    registrar->Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
    VProjector* p = AddProjector({0, 0, 2}, 9);
    p->BuildDefaultNodeProgram();
    VLayerWindow& program = p->NodeProgram();
    auto nodeOf = [&](int32_t type) -> VLayerNode* {
        for (VLayerNode* node : program.nodes)
            if (node->TypeId() == type) return node;
        return nullptr;
    };
    auto* softedge = dynamic_cast<VTextureSoftedgeNode*>(nodeOf(kTextureSoftedgeNodeType));
    auto* mesh = dynamic_cast<VTextureWarpMeshNode*>(nodeOf(kTextureWarpMeshNodeType));
    auto* perspective = dynamic_cast<VTextureWarpPerspectiveNode*>(nodeOf(kTextureWarpPerspectiveNodeType));
    ASSERT_TRUE(softedge && mesh && perspective);
    mesh->Warp()->Smaa.SetSilently(false);
    perspective->Warp()->Smaa.SetSilently(false);
    std::vector<VTextureBlendNode*> blends;
    for (VLayerNode* node : program.nodes)
        if (auto* blend = dynamic_cast<VTextureBlendNode*>(node)) blends.push_back(blend);
    ASSERT_EQ(blends.size(), 2u);

    auto frame = [&] {
        p->ResetFrameContent();
        p->UpdateFrame();
        return p->GetContentTexture();
    };
    const NodeTextureRef first = frame();
    ASSERT_NE(first, nullptr);
    // The picture the soft edge drew, handed on by both warps untouched.
    ASSERT_NE(softedge->outputPin->texture, nullptr);
    EXPECT_EQ(first->GetId(), softedge->outputPin->texture->GetId());
    EXPECT_EQ(mesh->outputPin->changeCounter, softedge->outputPin->changeCounter);
    for (VTextureBlendNode* blend : blends)
    {
        EXPECT_EQ(blend->renderCount, 0);
        EXPECT_EQ(blend->framebuffer, nullptr);
    }
    EXPECT_EQ(mesh->Warp()->RenderCount, 0);
    EXPECT_EQ(perspective->Warp()->RenderCount, 0);

    // Still frames: nothing is drawn, and the picture keeps its version all the way through.
    const int32_t version = softedge->outputPin->changeCounter;
    const uint64_t drawn = softedge->Object()->ResultFbo->Generation();
    for (int i = 0; i < 3; ++i)
    {
        const NodeTextureRef again = frame();
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->GetId(), first->GetId());
    }
    EXPECT_EQ(softedge->outputPin->changeCounter, version);
    EXPECT_EQ(softedge->Object()->ResultFbo->Generation(), drawn);

    // The projector's picture drawn anew (a colour to show): a new input version, and the soft
    // edge alone draws it.
    const int32_t input = p->InputNode->texturePin->changeCounter;
    p->Override.SetSilently(ContentOverride_EditColor);
    frame();
    EXPECT_NE(p->InputNode->texturePin->changeCounter, input);
    EXPECT_NE(softedge->outputPin->changeCounter, version);
    for (VTextureBlendNode* blend : blends) EXPECT_EQ(blend->renderCount, 0);
    EXPECT_EQ(mesh->Warp()->RenderCount, 0);
    EXPECT_EQ(perspective->Warp()->RenderCount, 0);
}

// On a machine outside its work-on list a projector renders at the project's downsampled size
// (1920 x 1080 as 960 x 540 at a setting of 1): the same picture, every length halved. With
// "Never downsample" it renders at its resolution.
TEST_F(ProjectorTest, AProjectorShownElsewhereRendersAtTheDownsampledSize)
{
    LocalMachine here;
    const std::vector<MachineEntry*> saved = MachineEntryList();
    MachineEntryList() = {&here};
    DefaultClusterLink().enabled = true;
    GetContentDrawingHooks().downsamplePower = [] { return 1; };
    VPrimitive* plane = AddPlane({0, 0, 0}, {1.0f, 0.5f, 0.0f});
    plane->Size.SetSilently({2, 1, 1});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->UpdateWorldMatrix();
    VProjector* p = AddProjector({0, 0, 2}, 2);
    ASSERT_EQ(p->Resolution.current, glm::ivec2(1920, 1080));
    p->UpdateWorldMatrix();
    ASSERT_TRUE(p->TryAddObservedObjects({plane}));
    p->BuildDefaultNodeProgram();
    p->AutoWorkMode.SetSilently(AutoWorkMode_Manual);
    p->WorkOn.Set({"10.0.0.2"}, PropFlag_FromRecord);
    // The lit columns of the picture's middle row.
    auto litSpan = [&] {
        const std::vector<glm::u8vec4> px = ReadBack(*p);
        const GlFboRef fbo = p->CurrentFramebuffer();
        const int w = fbo->GetWidth(), y = fbo->GetHeight() / 2;
        glm::ivec2 span(w, -1);
        for (int x = 0; x < w; ++x)
            if (px[static_cast<size_t>(y) * w + x].a > 0) span = {std::min(span.x, x), std::max(span.y, x)};
        return span;
    };
    p->ResetFrameContent();
    p->UpdateFrame();
    ASSERT_NE(p->CurrentFramebuffer(), nullptr);
    EXPECT_EQ(p->CurrentFramebuffer()->GetWidth(), 960);
    EXPECT_EQ(p->CurrentFramebuffer()->GetHeight(), 540);
    EXPECT_TRUE(p->Downsampled);
    EXPECT_EQ(p->ContentState, ContentState_Visualizer);
    ASSERT_TRUE(p->GetContentTexture());
    EXPECT_EQ(p->GetContentTexture()->GetWidth(), 960) << "the outputs get the smaller picture";
    const glm::ivec2 small = litSpan();

    p->NeverDownsample.SetSilently(true);
    p->ResetFrameContent();
    p->UpdateFrame();
    EXPECT_EQ(p->CurrentFramebuffer()->GetWidth(), 1920);
    EXPECT_FALSE(p->Downsampled);
    const glm::ivec2 full = litSpan();
    ASSERT_GE(small.y, 0);
    ASSERT_GE(full.y, 0);
    EXPECT_NEAR(small.x, full.x / 2, 1);
    EXPECT_NEAR(small.y, full.y / 2, 1);

    GetContentDrawingHooks() = ContentDrawingHooks{};
    DefaultClusterLink().enabled = false;
    MachineEntryList() = saved;
}

// On a machine that keeps the projector at half its size the resolution stays the projector's
// own: 1920 and 1921 wide both render 960 wide here, and undoing, redoing or a peer's edit of
// the width gives back the width itself. Only a size the framebuffers refuse is set back, to
// the resolution they last took.
TEST_F(ProjectorTest, OnAMachineThatDownsamplesItTheProjectorKeepsItsOwnResolution)
{
    DownsamplingMachine machine;
    VProjector* p = AddProjector({0, 0, 0}, 2);
    DownsamplingMachine::ShowElsewhere(*p);
    auto frame = [p] {
        p->ResetFrameContent();
        p->UpdateFrame();
    };
    frame();
    ASSERT_EQ(p->OutputSize(), glm::ivec2(960, 540));

    undo->BeginTransaction("Resolution");
    p->Resolution.Set({1921, 1080});
    undo->EndTransaction(true);
    frame();
    ASSERT_EQ(p->OutputSize(), glm::ivec2(960, 540));
    ASSERT_TRUE(Undo());
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1920, 1080)) << "undone";
    ASSERT_TRUE(Redo());
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1921, 1080)) << "redone";
    ApplyLiveEditsMessage(LiveEditMessage(*p, PropId_Resolution, "[1921, 1080]", "[1922, 1080]"));
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1922, 1080)) << "a peer's edit";
    frame();
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1922, 1080));
    EXPECT_EQ(p->OutputSize(), glm::ivec2(961, 540));

    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    ApplyLiveEditsMessage(
        LiveEditMessage(*p, PropId_Resolution, "[1922, 1080]", "[" + std::to_string(most * 4) + ", 1080]"));
    EXPECT_EQ(p->Resolution.current, glm::ivec2(1922, 1080)) << "refused: the size the framebuffers took";
    frame();
    EXPECT_EQ(p->OutputSize(), glm::ivec2(961, 540));
}

// Canvas areas reach a projector only in a project with legacy canvas sources: there they are
// added (lettered from "A") and the projector turns to them; in a frame that nothing draws into
// it shows them (state 0), and the area of a canvas that shows its test picture goes over what
// a layer drew.
TEST_F(ProjectorTest, InALegacyProjectCanvasAreasAreAddedAndShown)
{
    VCanvas* canvas = CreateObjectWithNewId<VCanvas>(glm::ivec2(640, 360));
    ASSERT_TRUE(AddStageObject(canvas));
    VProjector* p = AddProjector({0, 0, 0}, 9);  // 640 x 360
    p->BuildDefaultNodeProgram();
    InputContentArea* whole = canvas->SourceEntry->DefaultArea;
    EXPECT_FALSE(p->CreateContentSources({whole}, nullptr, true)) << "no canvas sources outside a legacy project";
    EXPECT_TRUE(p->ContentSources->Blocks.empty());
    EXPECT_TRUE(p->RenderViewport.current);

    SetLegacySourcesEnabled(true);
    p->Override.SetSilently(ContentOverride_White);
    undo->ClearHistory();
    {
        ScopedUndoStep step("");
        ASSERT_TRUE(p->CreateContentSources({whole, whole, whole}, nullptr, true));
    }
    ASSERT_EQ(p->ContentSources->Blocks.size(), 3u);
    EXPECT_EQ(p->ContentSources->Blocks[0]->Letter, 'A');
    EXPECT_EQ(p->ContentSources->Blocks[1]->Letter, 'B');
    EXPECT_EQ(p->ContentSources->Blocks[2]->Letter, 'C');
    EXPECT_FALSE(p->RenderViewport.current) << "the projector turned to its canvas sources";
    EXPECT_EQ(p->Override.current, ContentOverride_None);
    ASSERT_TRUE(undo->Undo());
    EXPECT_TRUE(p->ContentSources->Blocks.empty()) << "one undo step";
    EXPECT_TRUE(p->RenderViewport.current);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(p->ContentSources->Blocks.size(), 3u);

    auto centre = [&] {
        const glm::u8vec4 px = ReadBack(*p)[180u * 640u + 320u];
        return glm::ivec3(px.r, px.g, px.b);
    };
    auto frame = [&](const NodeTextureRef& intoCanvas, const NodeTextureRef& intoProjector) {
        for (ViewportActor* a : std::initializer_list<ViewportActor*>{canvas, p})
        {
            a->FrameRenderCount = 0;
            a->ResetFrameContent();
        }
        if (intoCanvas) canvas->RenderTextureToContent(intoCanvas);
        canvas->UpdateFrame();
        canvas->SourceEntry->UpdateAreas();
        if (intoProjector) p->RenderTextureToContent(intoProjector);
        p->UpdateFrame();
    };
    frame(SolidTexture(640, 360, {1, 0, 0, 1}), nullptr);
    EXPECT_EQ(p->ContentState, ContentState_Canvas);
    EXPECT_EQ(centre(), glm::ivec3(255, 0, 0)) << "the canvas's picture through its areas";

    canvas->Color.SetSilently({1.0f, 1.0f, 0.0f});
    canvas->Override.SetSilently(ContentOverride_EditColor);
    frame(nullptr, SolidTexture(640, 360, {0, 1, 0, 1}));
    EXPECT_EQ(p->ContentState, ContentState_Nodes);
    EXPECT_EQ(centre(), glm::ivec3(255, 255, 0)) << "the canvas's test picture over the layer's";
    SetLegacySourcesEnabled(false);
}

// A new projector's share name is unique among projectors and throwers alike: a name a thrower
// holds is taken, and 8 capitals follow the candidate.
TEST_F(ProjectorTest, ShareNamesStayUniqueAmongProjectorsAndThrowers)
{
    AddProjector();
    VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f), ThrowerShape_Perspective, 2);
    root->AddActor(thrower);
    thrower->ShareName.SetText("VXProj_1");
    VProjector* second = AddProjector();
    const std::string share = second->ShareName.Text();
    ASSERT_EQ(share.size(), std::string("VXProj_1_").size() + 8) << share;
    EXPECT_EQ(share.substr(0, 9), "VXProj_1_");
    for (char c : share.substr(9)) EXPECT_TRUE(c >= 'A' && c <= 'Z') << share;
    EXPECT_STREQ(second->Name.Text(), "Projector 1");
}

// A surface the projector masks and renders with, deleted as one undo step and brought back by
// undo: it is a mask and an observed surface of the projector again, as before the delete.
TEST_F(ProjectorTest, AMaskObjectDeletedAndBroughtBackByUndoMasksAgain)
{
    VProjector* p = AddProjector();
    VPrimitive* mask = AddPlane({0, 0, 1}, {1, 1, 1});
    VPrimitive* seen = AddPlane({0, 0, 2}, {1, 1, 1});
    p->MaskObjects.Items().push_back(mask);
    p->ObservedObjects.Items().push_back(seen);
    undo->ClearHistory();
    const uint32_t maskId = mask->VXId(), seenId = seen->VXId();

    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(mask, false, false);
    objects.SelectActor(seen, true, false);
    DeleteSelectionAsUndoStep();
    ASSERT_EQ(FindObjectById(maskId), nullptr);
    EXPECT_TRUE(p->MaskObjects.Empty());
    EXPECT_TRUE(p->ObservedObjects.Empty());

    ASSERT_TRUE(undo->Undo());
    auto* back = dynamic_cast<ViewportActor*>(FindObjectById(maskId));
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(p->ObservedObjects.Size(), 1u) << "the observed surface comes back";
    EXPECT_EQ(p->ObservedObjects.Items()[0]->VXId(), seenId);
    ASSERT_EQ(p->MaskObjects.Size(), 1u) << "the mask comes back";
    EXPECT_EQ(p->MaskObjects.Items()[0], back);
    // And redo deletes both again.
    ASSERT_TRUE(undo->Redo());
    EXPECT_TRUE(p->MaskObjects.Empty());
}

// A file that names one mask twice masks with it once; and a mask that stands twice on the list
// (a peer's record) leaves every entry when it is deleted, so that no frame draws a dead one.
TEST_F(ProjectorTest, AMaskNamedTwiceIsHeldOnceAndItsDeletionLeavesNoEntry)
{
    VPrimitive* mask = AddPlane({0, 0, 1}, {1, 1, 1});
    const std::string id = std::to_string(mask->VXId());
    auto* p = dynamic_cast<VProjector*>(
        Make(R"({"VXId":920,"VXType":0,"Type":4,"Data":{"Masks":[)" + id + "," + id + "]}}"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(root->AddActor(p));
    p->UpdateFrame();
    EXPECT_EQ(p->MaskObjects.Size(), 1u);

    p->MaskObjects.Items().push_back(mask);
    ObjectsWindow& objects = GetObjectsWindow();
    objects.ClearSelection();
    objects.SelectActor(mask, false, false);
    DeleteSelectionAsUndoStep();
    EXPECT_TRUE(p->MaskObjects.Empty());
    p->ResetFrameContent();
    p->UpdateFrame();
    RemoveObject(p);
}

// A file whose projector names itself among its mask objects: its own body, drawn into depth
// from its own eye, is no occluder of what it throws, so it masks nothing and is not kept.
TEST_F(ProjectorTest, AProjectorNamedAmongItsOwnMasksStillShowsWhatItObserves)
{
    CapturedLog log;
    const glm::vec3 colour(1.0f, 0.5f, 0.0f);
    VPrimitive* plane = AddPlane({0, 0, 0}, colour);
    plane->Size.SetSilently({2, 1, 1});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->UpdateWorldMatrix();
    VPrimitive* other = AddPlane({0, 5, 0}, colour);
    const std::string planeId = std::to_string(plane->VXId()), otherId = std::to_string(other->VXId());
    auto* p = dynamic_cast<VProjector*>(
        Make(R"({"VXId":930,"VXType":0,"Type":4,"Pos":[0,0,2],"Data":{"Resolution":[640,360],"Sources":[)" + planeId +
             R"(],"Masks":[930,)" + otherId + "]}}"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(root->AddActor(p));
    p->UpdateWorldMatrix();
    p->ResolvePendingReferences();
    p->BuildDefaultNodeProgram();
    p->ResetFrameContent();
    p->UpdateFrame();
    const std::vector<glm::u8vec4> px = ReadBack(*p);
    ASSERT_EQ(px.size(), 640u * 360u);
    EXPECT_EQ(px[180u * 640u + 320u], glm::u8vec4(255, 128, 0, 255)) << "the plane it observes is shown";
    ASSERT_EQ(p->MaskObjects.Size(), 1u);
    EXPECT_EQ(p->MaskObjects.Items()[0], other) << "the other mask is kept";
    EXPECT_TRUE(log.Has("ViewportActor", "cannot mask itself")) << log.Text();
    RemoveObject(p);
}

// A file whose projector names itself and another projector among its sources: a projector
// looks only at surfaces, so those two are left out with a warning and the surface it names is
// what it shows.
TEST_F(ProjectorTest, AProjectorsStoredSourcesKeepOnlyTheSurfaces)
{
    CapturedLog log;
    const glm::vec3 colour(1.0f, 0.5f, 0.0f);
    VPrimitive* plane = AddPlane({0, 0, 0}, colour);
    plane->Size.SetSilently({2, 1, 1});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->UpdateWorldMatrix();
    VProjector* other = AddProjector();
    const std::string planeId = std::to_string(plane->VXId()), otherId = std::to_string(other->VXId());
    auto* p = dynamic_cast<VProjector*>(
        Make(R"({"VXId":931,"VXType":0,"Type":4,"Pos":[0,0,2],"Data":{"Resolution":[640,360],"Sources":[931,)" +
             otherId + "," + planeId + "]}}"));
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(root->AddActor(p));
    p->UpdateWorldMatrix();
    p->ResolvePendingReferences();
    ASSERT_EQ(p->ObservedObjects.Size(), 1u) << log.Text();
    EXPECT_EQ(p->ObservedObjects.Items()[0], plane);
    const std::string self = p->Name.Text();
    for (const std::string& refused : {self, std::string(other->Name.Text())})
        EXPECT_TRUE(log.Has("ViewportActor", "\"" + self + "\" cannot observe \"" + refused + "\""))
            << refused << "\n" << log.Text();
    p->BuildDefaultNodeProgram();
    p->ResetFrameContent();
    p->UpdateFrame();
    const std::vector<glm::u8vec4> px = ReadBack(*p);
    ASSERT_EQ(px.size(), 640u * 360u);
    EXPECT_EQ(px[180u * 640u + 320u], glm::u8vec4(255, 128, 0, 255)) << "the plane it observes is shown";
    RemoveObject(p);
}

// A wire of a projector's program removed in one undo step comes back with undo and goes
// again with redo: the record names the projector, whose program holds the wire.
TEST_F(ProjectorTest, AWireOfTheProjectorsProgramIsUndoneAndRedoneThroughTheProjector)
{
    registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
    VProjector* p = AddProjector();
    p->BuildDefaultNodeProgram();
    VLayerWindow& program = p->NodeProgram();
    program.ApplyPendingEdits();
    ASSERT_EQ(program.connections.size(), 2u);
    VConnection* wire = program.connections.front();
    const uint32_t wireId = wire->VXId();
    VNodeInputOutput* out = wire->OutputPin();
    VNodeInputOutput* in = wire->InputPin();
    undo->ClearHistory();

    undo->BeginTransaction("");
    program.RemoveConnection(wire);
    undo->EndTransaction(true);
    program.ApplyPendingEdits();
    ASSERT_EQ(program.connections.size(), 1u);
    ASSERT_FALSE(in->IsConnected());

    ASSERT_TRUE(undo->Undo());
    program.ApplyPendingEdits();
    ASSERT_EQ(program.connections.size(), 2u);
    EXPECT_TRUE(in->IsConnected());
    EXPECT_TRUE(out->IsConnected());
    EXPECT_NE(FindObjectById(wireId), nullptr);

    ASSERT_TRUE(undo->Redo());
    program.ApplyPendingEdits();
    EXPECT_EQ(program.connections.size(), 1u);
    EXPECT_FALSE(in->IsConnected());
}


// A projector deleted and brought back by undo has its entry in the output maps again, once,
// and a redo takes it out with the projector.
TEST_F(ProjectorTest, AnUndoneDeletionBringsTheProjectorsOutputMapEntryBack)
{
    // The output maps as the program registers them: their controller and removal step.
    registrar->Register(Subsystem_Outputs, [](Registrar& r) { RegisterOutputs(r, nullptr); }, UnregisterOutputs);
    ASSERT_TRUE(registrar->Run(ControllerRow::VideoOutputController));
    VideoOutputController* outputs = GetVideoOutputController();
    ASSERT_NE(outputs, nullptr);
    auto entriesOf = [&](uint32_t id) {
        int n = 0;
        for (ContentSource* s : outputs->ContentSources)
            if (s && s->Object && s->Object->VXId() == id) ++n;
        return n;
    };
    undo->BeginTransaction("Add");
    VProjector* p = SetUpNewProjector(glm::vec3(0.0f));
    undo->EndTransaction(true);
    ASSERT_NE(p, nullptr);
    const uint32_t id = p->VXId();
    EXPECT_EQ(entriesOf(id), 1);
    GetObjectsWindow().SelectActor(p, false, false);
    undo->BeginTransaction("Delete");
    GetObjectsWindow().DeleteSelected();
    undo->EndTransaction(true);
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(entriesOf(id), 0);
    ASSERT_TRUE(undo->Undo());
    ASSERT_NE(FindObjectById(id), nullptr);
    EXPECT_EQ(entriesOf(id), 1);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(entriesOf(id), 0);
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(entriesOf(id), 0);
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(entriesOf(id), 1);
}

// A projector under a scaled group is drawn at its own size, and is clicked where its body shows:
// beside the body nothing is picked, on its edge the projector is.
TEST_F(ProjectorTest, AProjectorUnderAScaledGroupIsPickedWhereItsBodyShows)
{
    StageViewport* viewport = GetStageViewport();
    ASSERT_NE(viewport, nullptr);
    viewport->Resize(400, 240);
    struct Case
    {
        float groupSize;
        float across;  // the point's distance from the body's centre, in its half widths
        bool picked;
    };
    const Case cases[] = {{1.0f, 0.8f, true}, {1.0f, 2.0f, false}, {4.0f, 2.0f, false},
                          {4.0f, 0.8f, true}, {0.25f, 0.8f, true}};
    for (const Case& c : cases)
    {
        TestObject* group = Add(ViewportActorType_NullObject);
        group->Size.SetSilently(glm::vec3(c.groupSize));
        VProjector* p = AddProjector({0, 0, 0});
        AttachActorToParent(p, group, false);
        root->UpdateTransforms();
        viewport->LookAt(glm::vec3(0.0f, 0.0f, 6.0f) + p->BoundsCentre, p->BoundsCentre);
        viewport->ReadPickBuffer();
        const glm::vec3 centre = p->GetWorldPosition() + p->BoundsCentre;
        glm::vec2 at(0.0f);
        ASSERT_TRUE(viewport->ProjectToScreen(centre + glm::vec3(c.across * p->BoundsHalfExtents.x, 0, 0), at));
        EXPECT_EQ(viewport->PickActorAt(glm::ivec2(at)) == p, c.picked)
            << "group size " << c.groupSize << ", " << c.across << " half widths across";
        RemoveObject(p);
        RemoveObject(group);
    }
}

// A video screen shows its content on one side only, in the projector's picture as in the
// viewport: the layer without content and the rims read outside the picture and stay black,
// never the picture's edge repeated over them.
TEST_F(ProjectorTest, AScreenSeenFromTheSideWithoutContentStaysBlackInThePicture)
{
    struct Case
    {
        const char* name;
        int32_t shape;
        bool normalInside;
        float projectorTurn;  // degrees about Y; 180 looks at the screen's back
        glm::u8vec4 expected;
    };
    const glm::u8vec4 red(255, 0, 0, 255), black(0, 0, 0, 255);
    const Case cases[] = {
        {"curved, content in front", VideoScreenShape_Curved, true, 0.0f, red},
        {"curved, content behind", VideoScreenShape_Curved, false, 0.0f, black},
        {"flat, seen from the back", VideoScreenShape_Flat, true, 180.0f, black},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearStage();
        auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(64, 64), c.shape);
        root->AddActor(screen);
        screen->NormalInside.SetSilently(c.normalInside);
        screen->OnOwnPropertyChanged(ScreenPropId_NormalInside);
        screen->Size.SetSilently({2.0f, 1.0f, c.shape == VideoScreenShape_Flat ? 0.01f : 1.0f});
        screen->UpdateWorldMatrix();
        // The whole picture red: any texel read shows as red.
        screen->Color.SetSilently({1.0f, 0.0f, 0.0f});
        screen->Override.SetSilently(ContentOverride_EditColor);
        screen->UpdateFrame();
        const float turn = glm::radians(c.projectorTurn);
        VProjector* p = AddProjector({3.0f * std::sin(turn), 0.0f, 3.0f * std::cos(turn)}, 9);  // 640 x 360
        p->Rotation.SetSilently(glm::angleAxis(turn, glm::vec3(0, 1, 0)));
        p->UpdateWorldMatrix();
        ASSERT_TRUE(p->TryAddObservedObjects({screen}));
        p->BuildDefaultNodeProgram();
        p->ResetFrameContent();
        p->UpdateFrame();
        const std::vector<glm::u8vec4> px = ReadBack(*p);
        ASSERT_EQ(px.size(), 640u * 360u);
        EXPECT_EQ(px[180 * 640 + 320], c.expected);
    }
}


// The projector's picture shows each surface's content shrunk or stretched to wherever the
// surface stands in its lens, so it reads it bilinear: the content is a framebuffer's, whose own
// filter takes the nearest texel when shrunk, and one-pixel columns seen at about a 2.5th of
// their size reached the show output as runs of pure red and pure blue instead of their mixtures.
TEST_F(ProjectorTest, ASurfacesPictureShrunkInTheProjectorsPictureIsReadBilinear)
{
    RegisterModelKind();
    UpwardCast<VAsset>::fn = [](VXObject* o) { return dynamic_cast<VAsset*>(o); };
    vxtest::TempFolder folder;
    auto* asset = LoadedSquareModelAsset(folder.Path());
    const NodeTextureRef columns = RedAndBlueColumns(256, 256);
    ASSERT_TRUE(columns);

    const std::pair<const char*, std::function<ViewportActor*()>> cases[] = {
        {"video screen",
         [&]() -> ViewportActor* {
             auto* screen = CreateObjectWithNewId<VVideoScreen>(glm::vec3(0.0f), glm::ivec2(256, 256), VideoScreenShape_Flat);
             screen->Size.SetSilently({2.0f, 2.0f, 0.01f});
             root->AddActor(screen);
             screen->UpdateWorldMatrix();
             screen->ResetFrameContent();
             screen->UpdateFrame();
             screen->ResetFrameContent();
             screen->RenderTextureToContent(columns);
             screen->UpdateFrame();
             return screen;
         }},
        {"3D model",
         [&]() -> ViewportActor* {
             auto* model = CreateObjectWithNewId<VBatch>(glm::vec3(0.0f), asset, -1);
             model->Resolution.SetSilently({256, 256});
             root->AddActor(model);
             model->LoadPending = true;
             model->UpdateFrame();
             if (!model->MeshBuilt) return nullptr;
             model->RenderTextureToContent(columns);
             model->UpdateFrame();
             return model->ContentState == ContentState_Nodes ? model : nullptr;
         }},
    };
    for (const auto& [name, make] : cases)
    {
        SCOPED_TRACE(name);
        ClearStage();
        ViewportActor* surface = make();
        ASSERT_TRUE(surface);
        root->UpdateTransforms();
        VProjector* p = AddProjector({0.0f, 0.0f, 5.0f}, 9);  // 640 x 360
        p->VFov.SetSilently(72.0f);
        p->OnOwnPropertyChanged(PropId_VFov);
        p->UpdateWorldMatrix();
        ASSERT_TRUE(p->TryAddObservedObjects({surface}));
        p->BuildDefaultNodeProgram();
        p->ResetFrameContent();
        p->UpdateFrame();
        ASSERT_EQ(p->ContentState, ContentState_Visualizer);

        // The surface's middle half, about 2.5 texels to a pixel.
        glm::vec2 left, right;
        ASSERT_TRUE(p->ProjectPoint({-0.5f, 0.0f, 0.005f}, left));
        ASSERT_TRUE(p->ProjectPoint({0.5f, 0.0f, 0.005f}, right));
        const std::vector<glm::u8vec4> px = ReadBack(*p);
        ASSERT_EQ(px.size(), 640u * 360u);
        std::vector<unsigned char> picture(px.size() * 4);
        std::memcpy(picture.data(), px.data(), picture.size());
        ASSERT_NO_FATAL_FAILURE(ExpectTheShrunkColumnsReadBilinear(picture, 640, left, right, 170, 190));
    }
    ClearStage();
    UnregisterModelKind();
    UpwardCast<VAsset>::fn = nullptr;
}
// A projector copied together with the screen it lights lights the screen's copy, as a group
// pasted with its members holds the copies, and a redo of the paste brings that back; a
// projector copied alone goes on lighting the original screen.
TEST_F(ProjectorTest, AProjectorPastedWithItsScreenObservesTheScreensCopy)
{
    VProjector* p = AddProjector();
    VPrimitive* wall = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -3.0f));
    root->AddActor(wall);
    ASSERT_TRUE(p->TryAddObservedObjects({wall}));
    const std::vector<ViewportActor*> original{wall};

    auto paste = [](const std::vector<ViewportActor*>& chosen) {
        ObjectsWindow& window = GetObjectsWindow();
        window.ClearSelection();
        for (ViewportActor* a : chosen) window.SelectActor(a, false, false);
        window.CopySelectionToClipboard(false);
        ASSERT_FALSE(GetClipboardText().empty());
        ScopedUndoStep step("Paste");
        window.PasteFromClipboard();
    };
    auto newest = [this](auto* skip, auto& list) {
        using T = std::remove_pointer_t<decltype(skip)>;
        T* found = nullptr;
        for (ViewportActor* a : root->ActorCollection.Items())
            if (auto* t = dynamic_cast<T*>(a); t && std::find(list.begin(), list.end(), t) == list.end()) found = t;
        return found;
    };
    std::vector<VProjector*> projectors{p};
    std::vector<VPrimitive*> walls{wall};

    // Chosen screen first, then projector first.
    ASSERT_NO_FATAL_FAILURE(paste({wall, p}));
    VProjector* copy = newest(p, projectors);
    VPrimitive* wallCopy = newest(wall, walls);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(wallCopy, nullptr);
    EXPECT_EQ(copy->ObservedObjects.Items(), std::vector<ViewportActor*>{wallCopy});
    EXPECT_EQ(p->ObservedObjects.Items(), original);
    const uint32_t copyId = copy->VXId();
    const uint32_t wallCopyId = wallCopy->VXId();
    ASSERT_TRUE(undo->Undo());
    ASSERT_TRUE(undo->Redo());
    copy = dynamic_cast<VProjector*>(FindObjectById(copyId));
    ASSERT_NE(copy, nullptr);
    copy->UpdateActor();  // the frame step that looks up what a remade object observes
    EXPECT_EQ(copy->ObservedObjects.Items(), std::vector<ViewportActor*>{FindActorByVXId(wallCopyId)});
    projectors.push_back(copy);
    walls.push_back(wallCopy);

    ASSERT_NO_FATAL_FAILURE(paste({p, wall}));
    copy = newest(p, projectors);
    wallCopy = newest(wall, walls);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(wallCopy, nullptr);
    EXPECT_EQ(copy->ObservedObjects.Items(), std::vector<ViewportActor*>{wallCopy});
    projectors.push_back(copy);

    // Alone, the copy lights what the original lights.
    ASSERT_NO_FATAL_FAILURE(paste({p}));
    copy = newest(p, projectors);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->ObservedObjects.Items(), original);
    EXPECT_EQ(p->ObservedObjects.Items(), original);
}

// A node's variable group in a projector's program remembers each input with an attribute by
// the input's id. The duplicate's program takes pin ids of its own, and the copy's group follows
// them: making the group again on the copy binds the variables it brought along instead of
// adding a second set, and the original's group still names the original's inputs.
TEST_F(ProjectorTest, ADuplicatedProjectorsNodeGroupStillKnowsItsNodesInputs)
{
    constexpr int kValuesNodeType = 51;
    registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
    GetObjectsWindow() = ObjectsWindow{};
    VProjector* p = AddProjector();
    p->BuildDefaultNodeProgram();
    VLayerWindow& program = p->NodeProgram();
    VLayerNode* node = CreateNodeOfType(kValuesNodeType, &program, glm::vec2(0.0f));
    ASSERT_TRUE(node && program.AddNode(node));
    ASSERT_FALSE(node->inputs.empty());
    node->inputs[0]->attribute = "amount";
    undo->BeginTransaction("");
    ASSERT_TRUE(program.CreateNodeVariableGroup(node, true));
    undo->EndTransaction(true);
    program.ApplyPendingEdits();
    ASSERT_NE(program.variables, nullptr);
    VVariableSubList* group = program.variables->GroupList().back();
    ASSERT_EQ(group->OwnerNodeId.Value(), node->VXId());
    const size_t count = group->Variables().size();
    ASSERT_GT(count, 0u);
    ASSERT_EQ(group->Variables()[0]->IOAttribute, node->inputs[0]->UidText());

    ObjectsWindow& w = GetObjectsWindow();
    w.SelectActor(p, false, false);
    w.DuplicateSelection(false);
    VProjector* copy = nullptr;
    for (ViewportActor* a : root->ActorCollection.Items())
        if (auto* other = dynamic_cast<VProjector*>(a); other && other != p) copy = other;
    ASSERT_NE(copy, nullptr);
    VLayerWindow& copied = copy->NodeProgram();
    copied.ApplyPendingEdits();
    auto found = std::find_if(copied.nodes.begin(), copied.nodes.end(),
                              [](VLayerNode* n) { return n && n->TypeId() == kValuesNodeType; });
    ASSERT_NE(found, copied.nodes.end());
    VLayerNode* copiedNode = *found;
    ASSERT_NE(copiedNode->inputs[0]->UidText(), node->inputs[0]->UidText());
    ASSERT_NE(copied.variables, nullptr);
    VVariableSubList* copiedGroup = copied.variables->GroupList().back();
    ASSERT_EQ(copiedGroup->Variables().size(), count);
    EXPECT_EQ(copiedGroup->Variables()[0]->IOAttribute, copiedNode->inputs[0]->UidText());

    undo->BeginTransaction("");
    ASSERT_TRUE(copied.CreateNodeVariableGroup(copiedNode, true));
    undo->EndTransaction(true);
    copied.ApplyPendingEdits();
    EXPECT_EQ(copiedGroup->Variables().size(), count);
    EXPECT_EQ(group->Variables()[0]->IOAttribute, node->inputs[0]->UidText());
    GetObjectsWindow() = ObjectsWindow{};
    SetClipboardText("");
}

// The mask objects likewise: a projector copied together with the wall that masks it masks with
// the wall's copy once its frame step has looked the list up; copied alone, it keeps the
// original wall.
TEST_F(ProjectorTest, AProjectorPastedWithItsMaskMasksWithTheMasksCopy)
{
    VProjector* p = AddProjector();
    VPrimitive* wall = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f, 0.0f, -3.0f));
    root->AddActor(wall);
    p->MaskObjects.Items().push_back(wall);

    struct Case
    {
        bool withWall;
        bool masksCopy;
    };
    for (const Case& c : {Case{true, true}, Case{false, false}})
    {
        SCOPED_TRACE(c.withWall ? "pasted with its wall" : "pasted alone");
        std::vector<ViewportActor*> before = root->ActorCollection.Items();
        ObjectsWindow& window = GetObjectsWindow();
        window.ClearSelection();
        window.SelectActor(p, false, false);
        if (c.withWall) window.SelectActor(wall, false, false);
        window.CopySelectionToClipboard(false);
        ASSERT_FALSE(GetClipboardText().empty());
        {
            ScopedUndoStep step("Paste");
            window.PasteFromClipboard();
        }
        VProjector* copy = nullptr;
        VPrimitive* wallCopy = nullptr;
        for (ViewportActor* a : root->ActorCollection.Items())
        {
            if (std::find(before.begin(), before.end(), a) != before.end()) continue;
            if (auto* q = dynamic_cast<VProjector*>(a)) copy = q;
            if (auto* w = dynamic_cast<VPrimitive*>(a)) wallCopy = w;
        }
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(wallCopy != nullptr, c.withWall);
        copy->UpdateActor();  // the frame step that looks the mask list up
        const std::vector<ViewportActor*> expected{c.masksCopy ? static_cast<ViewportActor*>(wallCopy) : wall};
        EXPECT_EQ(copy->MaskObjects.Items(), expected);
        EXPECT_EQ(p->MaskObjects.Items(), std::vector<ViewportActor*>{wall});
        // A redo of the paste remakes the copy from its record, which names the same mask.
        const uint32_t copyId = copy->VXId();
        const uint32_t maskId = expected[0]->VXId();
        ASSERT_TRUE(undo->Undo());
        ASSERT_TRUE(undo->Redo());
        copy = dynamic_cast<VProjector*>(FindObjectById(copyId));
        ASSERT_NE(copy, nullptr);
        copy->UpdateActor();
        EXPECT_EQ(copy->MaskObjects.Items(), std::vector<ViewportActor*>{FindActorByVXId(maskId)});
    }
}

// An observed surface's tracker-follow points show through the lens as they do in the viewport:
// a helper sphere in the colour opposite the surface's, in the projector's own picture; with the
// spheres switched off, the surface alone. Its view drawn into another framebuffer (the pose
// setup's depth check of those very points) holds the surface alone either way.
TEST_F(ProjectorTest, AnObservedSurfacesTrackerFollowPointsShowThroughTheLens)
{
    const vxtest::HelperSphereRadiusGuard radius(150);
    // A 2 x 1 m red plane facing the lens 2 m away, with one point at its centre.
    VPrimitive* plane = AddPlane({0, 0, 0}, {1.0f, 0.0f, 0.0f});
    plane->Size.SetSilently({2, 1, 1});
    plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
    plane->UpdateWorldMatrix();
    ASSERT_NE(plane->AddZovAdaruPoint(glm::vec3(0.0f)), nullptr);
    plane->RebuildSpheres();
    VProjector* p = AddProjector({0, 0, 2}, 9);  // 640 x 360
    p->UpdateWorldMatrix();
    ASSERT_TRUE(p->TryAddObservedObjects({plane}));
    p->BuildDefaultNodeProgram();

    auto cyanAndRed = [](const std::vector<glm::u8vec4>& px) {
        int cyan = 0, red = 0;
        for (const glm::u8vec4& c : px)
        {
            if (c.r < 60 && c.g > 150 && c.b > 150) ++cyan;
            if (c.r > 150 && c.g < 60 && c.b < 60) ++red;
        }
        return std::pair<int, int>(cyan, red);
    };
    for (bool shown : {true, false})
    {
        SCOPED_TRACE(shown ? "spheres shown" : "spheres off");
        plane->TrackFolRender.SetSilently(shown);
        p->ResetFrameContent();
        p->UpdateFrame();
        const auto own = cyanAndRed(ReadBack(*p));
        EXPECT_GT(own.second, 1000) << "the plane itself";
        if (shown)
            EXPECT_GT(own.first, 20) << "the sphere at the plane's centre";
        else
            EXPECT_EQ(own.first, 0);

        GlFbo::Format format;
        format.depthRenderbuffer = true;
        GlFboRef view = GlFbo::Create(640, 360, format);
        ASSERT_TRUE(view);
        p->RenderView(view);
        std::vector<glm::u8vec4> px(640u * 360u);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, view->GetId());
        glReadPixels(0, 0, 640, 360, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        const auto other = cyanAndRed(px);
        EXPECT_GT(other.second, 1000);
        EXPECT_EQ(other.first, 0) << "no sphere in front of the point it marks";
    }
}
