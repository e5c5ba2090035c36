// The stage of the object-kind tests: the stage fixture with a headless GL context (canvases
// own framebuffers from their construction on) and the real makers of canvases and primitives
// in place of the stand-in kinds.
#pragma once

#include "stage/canvas/CanvasController.h"
#include "stage/canvas/MappingRegistration.h"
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

// The same stage with the canvas maps' controller made at its row, as the program makes it.
class CanvasMapsTest : public ObjectsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ObjectsTest::SetUp());
        registrar->Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
        ASSERT_TRUE(registrar->Run(ControllerRow::CanvasController));
        controller = GetCanvasController();
        ASSERT_NE(controller, nullptr);
    }
    void TearDown() override
    {
        controller = nullptr;
        ObjectsTest::TearDown();
    }
    // A named canvas of the size on the stage.
    VCanvas* AddCanvas(const char* name, glm::ivec2 size = glm::ivec2(64, 36))
    {
        VCanvas* c = CreateObjectWithNewId<VCanvas>(size);
        c->Name.SetText(name);
        root->AddActor(c);
        return c;
    }

    CanvasController* controller = nullptr;
};

// A texture of one colour.
inline NodeTextureRef SolidTexture(int width, int height, glm::vec4 colour)
{
    GlFboRef fbo = vxtest::MakeTarget(width, height);
    vxtest::BeginTarget(*fbo, colour);
    return NodeTexture::OfFramebuffer(fbo);
}
}  // namespace objectstest
