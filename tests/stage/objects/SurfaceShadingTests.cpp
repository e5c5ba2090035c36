// Throwers shining on a plane primitive that a projector looks at, in a headless GL context: the
// plane bakes the throwers' images into its texture space, the projector draws it with them, and
// the lit quad in the projector's picture lies where the two frustums put it. Also the plane's
// cached bake batch and bake target, its thrower list and its JSON.
#include "stage/objects/ObjectsTestKit.h"

#include "stage/outputs/OutputsRegistration.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/objects/ProjectionShading.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"

#include <epoxy/gl.h>
#include <glm/gtc/type_precision.hpp>

using namespace objectstest;
using namespace stagetest;

namespace
{
constexpr int kProjectorW = 640, kProjectorH = 360;

class SurfaceShadingTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ObjectsTest::SetUp();
        RegisterProjectorKind();
        RegisterThrowerKind();
        RegisterOutputClasses();
        SetLegacySourcesEnabled(false);
    }
    void TearDown() override
    {
        ObjectsTest::TearDown();
        UnregisterOutputClasses();
        UnregisterThrowerKind();
        UnregisterProjectorKind();
    }

    // A 2 x 1 m plane at the origin facing +Z.
    VPrimitive* AddPlane()
    {
        VPrimitive* plane = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
        plane->Size.SetSilently({2, 1, 1});
        plane->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
        root->AddActor(plane);
        plane->UpdateWorldMatrix();
        return plane;
    }
    // A 320 x 180 thrower at (x, 0, z) looking down -Z whose image is 0.9 m high at 2 m.
    VThrower* AddThrower(float x = 0.0f, float z = 2.0f)
    {
        VThrower* t = CreateObjectWithNewId<VThrower>(glm::vec3(x, 0.0f, z), ThrowerShape_Perspective, 2);
        root->AddActor(t);
        t->Resolution.SetSilently({320, 180});
        t->OnOwnPropertyChanged(PropId_Resolution);
        t->VFov.SetSilently(2.0f * glm::degrees(std::atan(0.45f / 2.0f)));
        t->OnOwnPropertyChanged(PropId_VFov);
        t->UpdateWorldMatrix();
        return t;
    }
    VProjector* AddProjector(float z = 3.0f)
    {
        VProjector* p = CreateObjectWithNewId<VProjector>(glm::vec3(0.0f, 0.0f, z), 9);  // 640 x 360
        root->AddActor(p);
        p->VFov.SetSilently(40.0f);
        p->OnOwnPropertyChanged(PropId_VFov);
        p->UpdateWorldMatrix();
        return p;
    }

    // One frame of the program: the frame start, the layers drawing into the throwers, then
    // the stage pass (throwers first, projectors after them).
    void Frame(const std::vector<std::pair<VThrower*, NodeTextureRef>>& draws)
    {
        root->BeginFrame();
        for (const auto& [thrower, picture] : draws) thrower->RenderTextureToContent(picture);
        UpdateStageObjects();
    }

    static std::vector<glm::u8vec4> ReadBack(const GlFboRef& fbo)
    {
        std::vector<glm::u8vec4> px;
        if (!fbo) return px;
        px.resize(static_cast<size_t>(fbo->GetWidth()) * fbo->GetHeight());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo->GetId());
        glReadPixels(0, 0, fbo->GetWidth(), fbo->GetHeight(), GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return px;
    }
    static std::vector<glm::u8vec4> ReadBack(const NodeTextureRef& texture)
    {
        return texture ? ReadBack(texture->Framebuffer()) : std::vector<glm::u8vec4>{};
    }
};

// A 16:9 test pattern: the left half red, the right half green.
NodeTextureRef HalvesPattern()
{
    GlFboRef fbo = vxtest::MakeTarget(320, 180);
    fbo->Bind();
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 160, 180);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(160, 0, 160, 180);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return NodeTexture::OfFramebuffer(fbo);
}

// Where the ray from `from` through `through` meets the plane of `point` and `normal`.
glm::vec3 MeetPlane(glm::vec3 from, glm::vec3 through, glm::vec3 point, glm::vec3 normal)
{
    const glm::vec3 d = through - from;
    const float t = glm::dot(point - from, normal) / glm::dot(d, normal);
    return from + t * d;
}

bool Lit(const glm::u8vec4& c) { return c.r > 127 || c.g > 127 || c.b > 127; }
}  // namespace

TEST_F(SurfaceShadingTest, AThrowersImageOnAPlaneLandsInTheProjectorsPictureWhereTheFrustumsPutIt)
{
    struct Case
    {
        const char* name;
        float hshift, vshift;  // the thrower's lens shift, percent
        float parentTurn;      // degrees about Y
        glm::vec3 parentScale;
    };
    const Case cases[] = {
        {"on axis", 0, 0, 0, {1, 1, 1}},
        {"lens shift", 20, -10, 0, {1, 1, 1}},
        {"turned parent", 0, 0, 25, {1, 1, 1}},
        {"scaled parent", 0, 0, 0, {1.5f, 1.5f, 1.5f}},
    };
    const NodeTextureRef pattern = HalvesPattern();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClearStage();
        VPrimitive* plane = AddPlane();
        VThrower* thrower = AddThrower();
        VProjector* projector = AddProjector();
        TestObject* parent = Add(ViewportActorType_NullObject);
        parent->Size.SetSilently(c.parentScale);
        parent->Rotation.SetSilently(glm::angleAxis(glm::radians(c.parentTurn), glm::vec3(0, 1, 0)));
        parent->UpdateWorldMatrix();
        // The three keep their poses relative to the parent: turned or scaled with it.
        for (ViewportActor* child : std::vector<ViewportActor*>{plane, thrower, projector})
        {
            const glm::vec3 position = child->Position.current;
            const glm::quat rotation = child->Rotation.current;
            AttachActorToParent(child, parent, false);
            child->Position.SetSilently(position);
            child->Rotation.SetSilently(rotation);
            child->UpdateWorldMatrix();
        }
        thrower->HShift.SetSilently(c.hshift);
        thrower->VShift.SetSilently(c.vshift);
        thrower->OnOwnPropertyChanged(PropId_HShift);
        ASSERT_TRUE(plane->TryAddObservedObjects({thrower}));
        ASSERT_TRUE(projector->TryAddObservedObjects({plane}));

        // The first frame makes the content targets, the second draws through them.
        for (int frame = 0; frame < 2; ++frame) Frame({{thrower, pattern}});
        EXPECT_EQ(thrower->ContentState, ContentState_Nodes);
        EXPECT_EQ(plane->ContentState, ContentState_Throwers);
        EXPECT_EQ(projector->ContentState, ContentState_Visualizer);

        // The formulas: the thrower's image corners meet the plane, then go through the
        // projector's camera into its pixels.
        glm::mat4 tView, tProjection;
        glm::vec3 tEye;
        int32_t shape = 0;
        bool flip = false;
        thrower->GetThrowerProjection(tView, tProjection, tEye, shape, flip);
        const glm::mat4 unproject = glm::inverse(tProjection * tView);
        const glm::vec3 planePoint = plane->GetWorldPosition();
        const glm::vec3 planeNormal = glm::mat3(plane->WorldMatrix) * glm::vec3(0, 1, 0);
        glm::vec2 lo(1e9f), hi(-1e9f);
        for (glm::vec2 corner : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)})
        {
            const glm::vec4 far = unproject * glm::vec4(corner, 0.5f, 1.0f);
            const glm::vec3 onPlane = MeetPlane(tEye, glm::vec3(far) / far.w, planePoint, planeNormal);
            glm::vec2 px;
            EXPECT_TRUE(projector->ProjectPoint(onPlane, px));
            lo = glm::min(lo, px);
            hi = glm::max(hi, px);
        }
        if (c.hshift == 0.0f && c.parentTurn == 0.0f && c.parentScale.x == 1.0f)
        {
            // On the axis: the 1.6 x 0.9 m image seen from 3 m through a 40 degree lens.
            const float halfH = 3.0f * std::tan(glm::radians(20.0f)), halfW = halfH * 640.0f / 360.0f;
            EXPECT_NEAR(lo.x, (0.5f - 0.8f / halfW / 2.0f) * kProjectorW, 0.01f);
            EXPECT_NEAR(hi.y, (0.5f + 0.45f / halfH / 2.0f) * kProjectorH, 0.01f);
        }

        const std::vector<glm::u8vec4> px = ReadBack(projector->CurrentFramebuffer());
        ASSERT_EQ(px.size(), static_cast<size_t>(kProjectorW * kProjectorH));
        auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * kProjectorW + x]; };
        glm::ivec2 litLo(100000), litHi(-1);
        for (int y = 0; y < kProjectorH; ++y)
            for (int x = 0; x < kProjectorW; ++x)
                if (Lit(at(x, y)))
                {
                    litLo = glm::min(litLo, glm::ivec2(x, y));
                    litHi = glm::max(litHi, glm::ivec2(x, y));
                }
        ASSERT_GE(litHi.x, 0) << "nothing lit";
        EXPECT_NEAR(litLo.x, lo.x, 1.0f);
        EXPECT_NEAR(litLo.y, lo.y, 1.0f);
        EXPECT_NEAR(litHi.x + 1, hi.x, 1.0f);
        EXPECT_NEAR(litHi.y + 1, hi.y, 1.0f);

        // The pattern's colours, unmirrored; the plane outside the image is black, the space
        // beside the plane transparent.
        const int midY = (litLo.y + litHi.y) / 2;
        const int quarter = (litHi.x - litLo.x) / 4;
        EXPECT_EQ(at(litLo.x + quarter, midY), glm::u8vec4(255, 0, 0, 255));
        EXPECT_EQ(at(litHi.x - quarter, midY), glm::u8vec4(0, 255, 0, 255));
        EXPECT_EQ(at(litLo.x - 3, midY), glm::u8vec4(0, 0, 0, 255));
        EXPECT_EQ(at(2, midY), glm::u8vec4(0, 0, 0, 0));
    }
}

// An ortho thrower 2 m from the plane throws forwards only. With its clip planes given on one
// distance by the "Set capture properties" node's pose, it still lights the plane in front of
// it and leaves the plane when it stands in front of the plane looking away.
TEST_F(SurfaceShadingTest, AnOrthoThrowerWithItsClipPlanesOnOneDistanceLightsOnlyWhatIsInFrontOfIt)
{
    struct Case
    {
        const char* what;
        float nearClip, farClip;
        bool lookingAway;
        bool lit;
    };
    const Case cases[] = {
        {"its own planes, facing", 0.01f, 1000.0f, false, true},
        {"its own planes, looking away", 0.01f, 1000.0f, true, false},
        {"planes on one distance, facing", 0.5f, 0.5f, false, true},
        {"planes on one distance, looking away", 0.5f, 0.5f, true, false},
    };
    const NodeTextureRef green = SolidTexture(320, 180, {0, 1, 0, 1});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ClearStage();
        VPrimitive* plane = AddPlane();
        VThrower* thrower = CreateObjectWithNewId<VThrower>(glm::vec3(0.0f, 0.0f, 2.0f), ThrowerShape_Ortho, 3);
        root->AddActor(thrower);
        if (c.lookingAway)
            thrower->Rotation.SetSilently(glm::angleAxis(glm::radians(180.0f), glm::vec3(0, 1, 0)));
        thrower->UpdateWorldMatrix();
        CapturePose pose;
        pose.nearClip = c.nearClip;
        pose.farClip = c.farClip;
        thrower->ApplyPose(pose, ApplyPose_Near | ApplyPose_Far);
        ASSERT_TRUE(plane->TryAddObservedObjects({thrower}));
        for (int frame = 0; frame < 2; ++frame) Frame({{thrower, green}});
        const NodeTextureRef content = plane->GetContentTexture();
        ASSERT_NE(content, nullptr);
        const std::vector<glm::u8vec4> px = ReadBack(content);
        ASSERT_FALSE(px.empty());
        const glm::u8vec4 middle = px[static_cast<size_t>(content->GetHeight() / 2) * content->GetWidth() +
                                      static_cast<size_t>(content->GetWidth() / 2)];
        EXPECT_EQ(middle, c.lit ? glm::u8vec4(0, 255, 0, 255) : glm::u8vec4(0, 0, 0, 0));
    }
}

TEST_F(SurfaceShadingTest, TheBakeBatchIsKeptTheTargetFollowsTheContentSizeAndBakesAddUp)
{
    VPrimitive* plane = AddPlane();
    VThrower* left = AddThrower(-0.5f, 1.0f);
    VThrower* right = AddThrower(0.5f, 1.0f);
    AddProjector();
    // Without throwers the plane has no content and is drawn in its colour.
    EXPECT_EQ(plane->GetContentTexture(), nullptr);
    ASSERT_TRUE(plane->TryAddObservedObjects({left, right}));
    right->Resolution.SetSilently({400, 200});
    right->OnOwnPropertyChanged(PropId_Resolution);
    const NodeTextureRef red = SolidTexture(320, 180, {1, 0, 0, 1});
    const NodeTextureRef green = SolidTexture(400, 200, {0, 1, 0, 1});
    for (int frame = 0; frame < 3; ++frame) Frame({{left, red}, {right, green}});

    ASSERT_NE(plane->Shading, nullptr);
    EXPECT_EQ(plane->Shading->BatchBuilds(), 1);
    EXPECT_EQ(plane->ShadingSize(), glm::ivec2(400, 200));
    EXPECT_EQ(plane->Shading->Bakes(), 3) << "once a frame";
    const NodeTextureRef content = plane->GetContentTexture();
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->GetId(), plane->GetContentTexture()->GetId());
    EXPECT_EQ(plane->Shading->Bakes(), 3) << "asked again in the same frame";
    EXPECT_EQ(content->GetWidth(), 400);
    EXPECT_EQ(plane->Shading->Target()->GetHeight(), 200);

    // Each thrower lights 0.45 m around its axis: texture u 0.25 left, 0.75 right; both remain
    // after the second is composited over the first. The middle and the top are unlit.
    const std::vector<glm::u8vec4> px = ReadBack(content);
    auto at = [&](float u, float v) {
        return px[static_cast<size_t>(v * 199.0f) * 400 + static_cast<size_t>(u * 399.0f)];
    };
    EXPECT_EQ(at(0.25f, 0.5f), glm::u8vec4(255, 0, 0, 255));
    EXPECT_EQ(at(0.75f, 0.5f), glm::u8vec4(0, 255, 0, 255));
    EXPECT_EQ(at(0.5f, 0.5f), glm::u8vec4(0, 0, 0, 0));
    EXPECT_EQ(at(0.25f, 0.98f), glm::u8vec4(0, 0, 0, 0));

    // A new size rebuilds the batch once; a thrower that leaves takes its image and its size.
    plane->Size.SetSilently({2, 1.5f, 1});
    Frame({{left, red}, {right, green}});
    EXPECT_EQ(plane->Shading->BatchBuilds(), 2);
    Frame({{left, red}, {right, green}});
    EXPECT_EQ(plane->Shading->BatchBuilds(), 2);
    ASSERT_TRUE(plane->TryRemoveObservedObjects({right}));
    Frame({{left, red}});
    EXPECT_EQ(plane->ShadingSize(), glm::ivec2(320, 180));
    ASSERT_NE(plane->GetContentTexture(), nullptr);
    EXPECT_EQ(plane->GetContentTexture()->GetWidth(), 320);
}

TEST_F(SurfaceShadingTest, APlaneTakesThrowersOnlyAndKeepsThemInItsJson)
{
    VPrimitive* plane = AddPlane();
    VThrower* thrower = AddThrower();
    VProjector* projector = AddProjector();
    TestObject* screen = Add(ViewportActorType_VideoScreen);
    EXPECT_FALSE(plane->TryAddObservedObjects({projector, screen}));
    EXPECT_TRUE(plane->TryAddObservedObjects({thrower, thrower, projector}));
    ASSERT_EQ(plane->ObservedObjects.items.size(), 1u);
    EXPECT_FALSE(plane->TryAddObservedObjects({thrower}));

    const std::string text = Write(*plane);
    EXPECT_NE(text.find("\"Throwers\": [" + std::to_string(thrower->VXId()) + "]"), std::string::npos) << text;
    // Read back: the reference waits for the load's end, and is written back meanwhile.
    const std::string written = std::to_string(thrower->VXId());
    ClearStage();
    VThrower* again = AddThrower();
    std::string renumbered = text;
    renumbered.replace(renumbered.find("\"Throwers\": [") + 13, written.size(),
                       std::to_string(again->VXId()) + ", \"ABCDEFGHIJKLMNOP\", true");
    auto* read = dynamic_cast<VPrimitive*>(Make(renumbered));
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->PendingObserved.size(), 2u) << "the flag is skipped";
    EXPECT_NE(Write(*read).find("\"Throwers\": [" + std::to_string(again->VXId()) + ", \"ABCDEFGHIJKLMNOP\"]"),
              std::string::npos)
        << Write(*read);
    read->ResolvePendingReferences();
    ASSERT_EQ(read->ObservedObjects.items.size(), 1u);
    EXPECT_EQ(read->ObservedObjects.items[0], again);
    // A plane that observes nothing writes no list.
    VPrimitive* bare = AddPlane();
    EXPECT_EQ(Write(*bare).find("Throwers"), std::string::npos);
}
