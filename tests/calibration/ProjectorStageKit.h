// The stage the calibration tests put projectors on, in a headless GL context: the kinds,
// nodes and outputs projectors and their calibration touch. For the blend: a wall facing +z at
// z = 0 and projectors 10 m in front of it that send 160 x 90 pixels over 8 m of the wall, one
// pixel 5 cm there. Projectors placed a whole number of pixels apart see the same wall points
// at their pixel centres, so their masks can be added texel for texel.
#pragma once

#include "calibration/okul2/Okul2Points.h"
#include "core/object/UndoApplier.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerHooks.h"
#include "graph/nodes/NodeFactories.h"
#include "logicdata/LogicRegistration.h"
#include "stage/outputs/OutputsRegistration.h"
#include "render/RenderTestKit.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageTestKit.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/objects/VProjector.h"
#include "ui/UiStyle.h"

#include <glm/gtc/quaternion.hpp>

#include <cmath>
#include <vector>

namespace calibrationkit
{
constexpr int kBlendTestWidth = 160, kBlendTestHeight = 90;
constexpr float kBlendTestPixel = 8.0f / kBlendTestWidth;

class ProjectorStageTest : public stagetest::StageTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_context.Create(vxapp::RendererOptions{}));
        StageTest::SetUp();
        RegisterCanvasAndPrimitiveKinds();
        BuildPinDataTypeTable();
        ASSERT_TRUE(BuildNodeCatalogue({}));
        UiScale = 1.0f;
        ClearLayerNodeMakers();
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        RegisterProjectorKind();
        RegisterOutputClasses();
        // The pose points' own undo events, as the calibration's registration installs them.
        for (int32_t kind : kPosePointKinds) RegisterObjectUndoHandlers(kind, CalibrationPointUndoHandlers(kind));
    }
    void TearDown() override
    {
        StageTest::TearDown();
        for (int32_t kind : kPosePointKinds) UnregisterObjectUndoHandlers(kind);
        UnregisterCanvasAndPrimitiveKinds();
        UnregisterOutputClasses();
        UnregisterProjectorKind();
        FreeNodeCatalogue();
        ClearLayerNodeMakers();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // A wall facing +z at z = 0, width x height metres, taking part in the blend unless told.
    VPrimitive* AddWall(float width = 20.0f, float height = 20.0f, bool autoblend = true)
    {
        VPrimitive* o = CreateObjectWithNewId<VPrimitive>(glm::vec3(0.0f), PrimitiveType_Plane);
        o->Size.SetSilently({width, 1.0f, height});
        o->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)));
        o->Autoblend.SetSilently(autoblend);
        o->Name.SetText("Wall");
        root->AddActor(o);
        o->UpdateWorldMatrix();
        EXPECT_TRUE(o->MeshBuilt);
        return o;
    }
    // A projector at (x, 0, 10) looking at the wall, HFov 2 atan(0.4), observing the objects.
    VProjector* AddProjector(float x, std::vector<ViewportActor*> observed)
    {
        VProjector* p = CreateObjectWithNewId<VProjector>(glm::vec3(x, 0.0f, 10.0f), 9);
        root->AddActor(p);
        p->Resolution.SetSilently({kBlendTestWidth, kBlendTestHeight});
        p->OnOwnPropertyChanged(PropId_Resolution);
        p->HFov.SetSilently(glm::degrees(2.0f * std::atan(0.4f)));
        p->OnOwnPropertyChanged(PropId_HFov);
        p->UpdateWorldMatrix();
        if (!observed.empty())
        {
            EXPECT_TRUE(p->TryAddObservedObjects(observed));
        }
        return p;
    }

    vxapp::EglHeadlessContext m_context;
};
} // namespace calibrationkit
