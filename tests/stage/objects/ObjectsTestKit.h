// The stage of the object-kind tests: the stage fixture with a headless GL context (canvases
// own framebuffers from their construction on) and the real makers of canvases and primitives
// in place of the stand-in kinds.
#pragma once

#include "render/RenderTestKit.h"
#include "stage/StageTestKit.h"
#include "stage/objects/Canvas.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/objects/StageObjectsRegistration.h"

namespace objectstest
{
class ObjectsTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        RegisterCanvasAndPrimitiveKinds();
    }
    void TearDown() override
    {
        StageTest::TearDown();
        UnregisterCanvasAndPrimitiveKinds();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // The object's JSON as an element of the "Viewport" section.
    static std::string Write(ViewportActor& o)
    {
        std::string text;
        JsonWriter w(text);
        w.StartObject();
        WriteObjectIdentity(o, w);
        o.WriteJson(w);
        w.EndObject();
        return text;
    }
    ViewportActor* Make(const std::string& json)
    {
        rapidjson::Document d = Parse(json);
        return CreateStageObject(d, false);
    }

    vxapp::EglHeadlessContext m_context;
};

// A texture of one colour.
inline NodeTextureRef SolidTexture(int width, int height, glm::vec4 colour)
{
    GlFboRef fbo = vxtest::MakeTarget(width, height);
    vxtest::BeginTarget(*fbo, colour);
    return NodeTexture::OfFramebuffer(fbo);
}
}  // namespace objectstest
