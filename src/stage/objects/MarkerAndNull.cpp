#include "stage/objects/MarkerAndNull.h"

#include "core/util/JsonWriter.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageHierarchy.h"
#include "stage/StageModels.h"
#include "stage/StageObjectJson.h"
#include "stage/StageViewport.h"
#include "stage/ViewportDrawing.h"
#include "stage/objects/PrimitiveMeshes.h"

#include <glm/geometric.hpp>

#include <cstdio>
#include <string>

namespace
{
constexpr const char* kMarkerModel = "models/marker.obj";

std::string NumberedName(const char* pattern, ViewportActorType type)
{
    char name[32];
    std::snprintf(name, sizeof name, pattern, static_cast<int>(CountViewportActorsOfType(type)));
    return name;
}

void WriteEmptyData(JsonWriter& w)
{
    w.Key("Data");
    w.StartObject();
    w.EndObject();
}

// The box of a selected object under its model matrix.
void DrawSelectionBox(ViewportActor& object, const glm::mat4& model)
{
    glmat::PushModelView();
    glmat::MultModelView(model);
    object.DrawBoundingBox(kViewportSelectionColour);
    glmat::PopModelView();
}
}  // namespace

// ---- marker ----------------------------------------------------------------------------------

VMarkerObject::VMarkerObject(uint32_t id, const glm::vec3& position) : ViewportActor(id, position, glm::vec3(1.0f))
{
    Type = ViewportActorType_Marker;
    Name.SetText(NumberedName("Marker %d", ViewportActorType_Marker).c_str());
    LoadModel();
}

void VMarkerObject::LoadModel()
{
    Mesh = LoadStageModel(kMarkerModel);
    // Without its model file the marker is a 20 cm cube: still seen, picked and selected.
    if (!Mesh || Mesh->Empty())
    {
        TriangleMesh cube = MakeCubeMesh(1, 1, 1);
        for (glm::vec3& p : cube.positions) p = p * 0.2f + glm::vec3(0.0f, 0.1f, 0.0f);
        Mesh = std::make_shared<TriangleMesh>(std::move(cube));
    }
    MeshBounds(*Mesh, BoundsCentre, BoundsHalfExtents);
    MeshBuilt = true;
}

void VMarkerObject::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    WriteEmptyData(w);
}

void VMarkerObject::ConstrainSize()
{
    // The size before an edit is (1, 1, 1) too: a size left there by a step that snapped back
    // would make the next release record a change that never showed.
    for (int axis = 0; axis < 3; ++axis) HoldSizeComponent(axis, 1.0f);
}

void VMarkerObject::OnOwnPropertyChanged(int propertyId)
{
    if (static_cast<uint32_t>(propertyId) == PropId_Size) ConstrainSize();
}

void VMarkerObject::ReadDataJson(const JsonValue& data)
{
    // Nothing of "Data" is kept; the common keys read before it may have brought a size.
    (void)data;
    ConstrainSize();
}

void VMarkerObject::DrawInViewport(bool decorated)
{
    if (!Mesh || Mesh->Empty()) return;
    // The marker's size is fixed, so only its pose counts.
    const glm::mat4 model = GetModelMatrix();
    if (GlProgramRef program = UseBuiltinShader(Shader_FlatColorSurface))
    {
        program->Bind();
        ApplyViewportMatrices(*program, model);
        program->Uniform("uShaded", true);
        program->Uniform("uColor", Color.current);
        DrawTriangleMeshNow(*Mesh);
    }
    if (decorated && Selected) DrawSelectionBox(*this, model);
}

// ---- null object -----------------------------------------------------------------------------

VNullObject::VNullObject(uint32_t id, const glm::vec3& position, bool asFixturePlacement)
    : ViewportActor(id, position, glm::vec3(1.0f))
{
    Type = asFixturePlacement ? ViewportActorType_FixturePlacement : ViewportActorType_NullObject;
    Name.SetText(asFixturePlacement ? NumberedName("Fixture placement %d", Type).c_str()
                                    : NumberedName("Null object %d", Type).c_str());
    BuildCubeMesh();
}

void VNullObject::BuildCubeMesh()
{
    Mesh = std::make_shared<TriangleMesh>(MakeCubeMesh(1, 1, 1));
    MeshBounds(*Mesh, BoundsCentre, BoundsHalfExtents);
    MeshBuilt = true;
}

void VNullObject::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    WriteEmptyData(w);
}

void VNullObject::UpdateFrame()
{
    if (const StageViewport* viewport = GetStageViewport())
        ViewDistance = glm::distance(GetWorldPosition(), viewport->camera.eye);
}

void VNullObject::DrawInViewport(bool decorated)
{
    if (decorated && Selected) DrawSelectionBox(*this, GetModelMatrix());
}

ViewportActor* VNullObject::CreateFromJson(uint32_t requestedId, const JsonValue& json, bool asFixturePlacement)
{
    return CreateObject<VNullObject>(requestedId, ReadJsonPosition(json), asFixturePlacement);
}

// ---- makers ----------------------------------------------------------------------------------

void RegisterMarkerAndNullKinds()
{
    RegisterStageObjectClass<VMarkerObject>(ViewportActorType_Marker);
    for (const bool placement : {false, true})
        RegisterStageObjectMaker(placement ? ViewportActorType_FixturePlacement : ViewportActorType_NullObject,
                                 StageObjectMaker{[placement](uint32_t id, const glm::vec3&, const JsonValue& json) {
                                                      return VNullObject::CreateFromJson(id, json, placement);
                                                  },
                                                  false});
}

void UnregisterMarkerAndNullKinds()
{
    for (ViewportActorType type :
         {ViewportActorType_Marker, ViewportActorType_NullObject, ViewportActorType_FixturePlacement})
        UnregisterStageObjectMaker(type);
}
