#include "stage/objects/VProp.h"

#include "assets/AssetKinds.h"
#include "assets/VBatchAsset.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/RandomFloat.h"
#include "core/util/TextConversion.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageViewport.h"
#include "stage/ViewportDrawing.h"
#include "stage/ViewportPicking.h"
#include "stage/objects/ModelObjects.h"
#include "stage/objects/PrimitiveMeshes.h"
#include "ui/PropertyEditors.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace
{
int CountProps()
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return 0;
    return static_cast<int>(std::count_if(root->ActorCollection.items.begin(), root->ActorCollection.items.end(),
                                          [](ViewportActor* a) { return a && a->Type == ViewportActorType_Prop; }));
}

std::string FileNameOf(const VBatchAsset& asset) { return PathToUtf8(asset.GetPath().filename()); }

void AppendPart(const TriMesh& source, TriangleMesh& target)
{
    const uint32_t base = static_cast<uint32_t>(target.positions.size());
    const uint32_t count = static_cast<uint32_t>(source.positions.size());
    target.positions.insert(target.positions.end(), source.positions.begin(), source.positions.end());
    if (source.normals.size() == source.positions.size())
        target.normals.insert(target.normals.end(), source.normals.begin(), source.normals.end());
    else
        target.normals.resize(target.positions.size(), glm::vec3(0.0f, 0.0f, 1.0f));
    if (source.texCoords0.size() == source.positions.size())
        target.texCoords.insert(target.texCoords.end(), source.texCoords0.begin(), source.texCoords0.end());
    else
        target.texCoords.resize(target.positions.size(), glm::vec2(0.0f));
    for (size_t i = 0; i + 2 < source.indices.size(); i += 3)
    {
        if (source.indices[i] >= count || source.indices[i + 1] >= count || source.indices[i + 2] >= count) continue;
        for (size_t k = 0; k < 3; ++k) target.indices.push_back(base + source.indices[i + k]);
    }
}
}  // namespace

VProp::VProp(uint32_t id, const glm::vec3& position, VBatchAsset* modelAsset, bool person)
    : ViewportActor(id, position, glm::vec3(1.0f)),
      Range(this, PropId_Range, glm::vec2(0.0f, 1.0f), RecordPropertyChange)
{
    Person = person;
    ModelAsset = modelAsset;
    Type = ViewportActorType_Prop;
    if (modelAsset)
    {
        std::string name = FileNameOf(*modelAsset);
        // Counted in characters, and cut between them: a name is never left with half a letter.
        size_t characters = 0, end = 0;
        for (; end < name.size(); ++end)
            if ((static_cast<unsigned char>(name[end]) & 0xC0) != 0x80 && characters++ == 22) break;
        if (end < name.size()) name = name.substr(0, end) + "...";
        Name.SetText((name + " prop").c_str());
    }
    else
    {
        char name[32];
        std::snprintf(name, sizeof name, "Prop %d", CountProps());
        Name.SetText(name);
    }
    StartPropLoad();
    if (person)
    {
        const float r = RandomFloat();
        Range.SetSilently(glm::vec2(0.33f * r, 0.33f * r + 0.5f));
        Color.SetSilently(glm::vec3(0.76862746f));
    }
    else
    {
        Range.SetSilently(glm::vec2(0.5f));
    }
    AddProperty(&Range);
}

VProp::~VProp()
{
    if (LoaderThread && LoaderThread->joinable()) LoaderThread->join();
    LoaderThread.reset();
}

void VProp::OnObjectRemoved(const RemovalPayload& payload)
{
    VXObject* removed = RemovedObjectOf(payload);
    if (removed && ModelAsset && removed == static_cast<VXObject*>(ModelAsset))
    {
        GoneAssetId = ModelAsset->VXId();
        ModelAsset = nullptr;
    }
}

bool VProp::StartPropLoad()
{
    if (!ModelAsset) return true;
    if (LoadStateNow() != 0) return false;
    if (Person)
    {
        // A people model is read once the library has found its file; until then the person
        // waits like any other prop (a blank project's person is made before that).
        if (ModelAsset->state != AssetState_Present)
        {
            Waiting = true;
            return false;
        }
        ModelLoadResult model;
        LoadModelToTriMesh(ModelAsset->GetPath(), model);
        if (model.loaded)
            MeshBuilt = AssembleProp(model);
        else
            LogMessage("Prop", LogLevel_Error, "Error loading object: %s", model.status.c_str());
        return true;
    }
    if (ModelAsset->state != AssetState_Loaded && ModelAsset->state != AssetState_Present)
    {
        Waiting = true;
        return false;
    }
    LoadState.store(1, std::memory_order_release);
    LogMessage("Prop", LogLevel_Info, "Loading override prop model");
    try
    {
        LoaderThread = std::make_shared<std::thread>(&VProp::LoadPropModel, this, ModelAsset->GetPath());
    }
    catch (const std::exception& e)
    {
        LoaderThread.reset();
        LoadState.store(0, std::memory_order_release);
        LogMessage("Prop", LogLevel_Error, "Error loading object: %s", e.what());
        return false;
    }
    return true;
}

void VProp::LoadPropModel(std::filesystem::path path)
{
    try
    {
        auto model = std::make_unique<ModelLoadResult>();
        LoadModelToTriMesh(path, *model);
        if (!model->loaded) LoadError = model->status.empty() ? std::string("unknown error") : model->status;
        ModelLoader = std::move(model);
    }
    catch (const std::exception& e)
    {
        ModelLoader.reset();
        LoadError = e.what();
    }
    catch (...)
    {
        ModelLoader.reset();
        LoadError = "unknown error";
    }
    LoadState.store(2, std::memory_order_release);
}

bool VProp::AssembleProp(const ModelLoadResult& model)
{
    try
    {
        auto mesh = std::make_shared<TriangleMesh>();
        if (model.parts.size() > 1)
            LogMessage("Prop", LogLevel_Info, "Merging %d sub batches into Prop.", static_cast<int>(model.parts.size()));
        for (const ModelPart& part : model.parts)
            if (part.mesh) AppendPart(*part.mesh, *mesh);
        MeshBounds(*mesh, BoundsCentre, BoundsHalfExtents);
        Mesh = std::move(mesh);
        return true;
    }
    catch (const std::out_of_range&)
    {
        LogMessage("Prop", LogLevel_Error, "Error loading object: out_of_range");
    }
    catch (const std::exception& e)
    {
        LogMessage("Prop", LogLevel_Error, "Error loading object: %s", e.what());
    }
    return false;
}

void VProp::UpdateFrame()
{
    if (!ModelAsset && GoneAssetId != 0)
    {
        // The asset's delete was undone (or a peer's record brought it back): it is this prop's
        // model again, saved with it, and read when there is no mesh yet.
        if (auto* back = dynamic_cast<VBatchAsset*>(FindObjectById(GoneAssetId)))
        {
            ModelAsset = back;
            GoneAssetId = 0;
            if (!MeshBuilt) Waiting = true;
        }
    }
    if (LoadStateNow() == 2)
    {
        if (LoaderThread)
        {
            if (LoaderThread->joinable()) LoaderThread->join();
            LoaderThread.reset();
            LogMessage("Prop", LogLevel_Info, "Prop mesh loaded");
        }
        std::unique_ptr<ModelLoadResult> model = std::move(ModelLoader);
        if (model && model->loaded && LoadError.empty())
            MeshBuilt = AssembleProp(*model);
        else
            LogMessage("Prop", LogLevel_Error, "Error loading object: %s", LoadError.empty() ? "unknown error" : LoadError.c_str());
        LoadError.clear();
        LoadState.store(0, std::memory_order_release);
    }
    if (Waiting && StartPropLoad()) Waiting = false;
}

void VProp::OnRotationEdited()
{
    if (Person) Rotation.SetSilently(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
}

void VProp::ConstrainSize()
{
    if (!Person) return;
    // Only the depth: the size an edit started from stays, so that a drag works from it and
    // its release is recorded for undo.
    HoldSizeComponent(2, 1.0f);
}

void VProp::GetPropModelMatrices(glm::mat4& model, glm::mat4& standing)
{
    model = WorldMatrix * ScaleMatrix;
    if (!Person) return;
    const glm::vec3 T(model[3]);
    glm::vec3 E(0.0f);
    if (StageViewport* viewport = GetStageViewport()) E = viewport->camera.eye;
    const glm::vec3 d(T.x - E.x, 0.0f, T.z - E.z);
    float yaw = 0.0f;
    if (glm::length(d) > 1e-6f)
    {
        const glm::quat q = glm::quat_cast(glm::mat3(glm::lookAt(glm::vec3(0.0f), d, glm::vec3(0.0f, 1.0f, 0.0f))));
        const glm::vec3 e = glm::eulerAngles(q);
        yaw = e.y * 57.2957763671875f;
        if (!(e.x > 3.14159265f / 2.0f)) yaw = (yaw > 0.0f ? 180.0f : -180.0f) - yaw;
    }
    if (Mirrored) yaw += 180.0f;
    const glm::mat4 R = glm::rotate(glm::mat4(1.0f), yaw * 0.01745329238474369f, glm::vec3(0.0f, 1.0f, 0.0f));
    const float h = BoundsHalfExtents.y * Size.current.y;
    standing = glm::translate(glm::mat4(1.0f), T) * R * glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, h, 0.0f));
    model = glm::translate(glm::mat4(1.0f), T) * R * GetScaleMatrix();
}

glm::mat4 VProp::GetPickModelMatrix()
{
    glm::mat4 model(1.0f), standing(1.0f);
    GetPropModelMatrices(model, standing);
    return model;
}

void VProp::DrawInViewport(bool decorated)
{
    if (!MeshBuilt || !Mesh) return;
    glm::mat4 model(1.0f), standing(1.0f);
    GetPropModelMatrices(model, standing);
    GLint blendSrc = GL_ONE, blendDst = GL_ZERO;
    glGetIntegerv(GL_BLEND_SRC_RGB, &blendSrc);
    glGetIntegerv(GL_BLEND_DST_RGB, &blendDst);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (GlProgramRef program = UseBuiltinShader(Shader_RangeShadedSurface))
    {
        program->Bind();
        ApplyViewportMatrices(*program, model);
        glVertexAttrib4f(GlAttrib_Color, Color.current.r, Color.current.g, Color.current.b, 1.0f);
        program->Uniform("uFlipX", false);
        program->Uniform("uFlipY", false);
        program->Uniform("uShaded", !Person);
        program->Uniform("uRange", Range.current);
        DrawTriangleMeshNow(*Mesh);
    }
    glBlendFunc(static_cast<GLenum>(blendSrc), static_cast<GLenum>(blendDst));
    if (decorated && Selected && !Mesh->Empty())
    {
        glmat::PushModelView();
        if (Person)
        {
            // The box stands with the figure: its height from the mesh, its place from the feet.
            const glm::vec3 box = 2.0f * BoundsHalfExtents * Size.current;
            glmat::MultModelView(standing * glm::scale(glm::mat4(1.0f), box) *
                                 glm::inverse(glm::scale(glm::mat4(1.0f), glm::max(2.0f * BoundsHalfExtents, glm::vec3(1e-6f)))) *
                                 glm::translate(glm::mat4(1.0f), -BoundsCentre));
        }
        else
            glmat::MultModelView(model);
        DrawBoundingBox(kViewportSelectionColour);
        glmat::PopModelView();
    }
}

void VProp::DrawRenderModeSection()
{
    const glm::vec2 lo(0.0f), hi(1.0f);
    DragVec2Property("Gradient low/high", Range, 0.01f, &lo, &hi);
    ImGui::Checkbox("Mirror", &Mirrored);
}

void VProp::WriteJson(JsonWriter& w)
{
    ViewportActor::WriteJson(w);
    w.Key("Data");
    w.StartObject();
    if (Person && (ModelAsset || !MissingFigure.empty()))
    {
        w.Key("Prop");
        const std::string name = ModelAsset ? FileNameOf(*ModelAsset) : MissingFigure;
        w.String(name.c_str());
    }
    else if (!Person)
    {
        // The key is what tells a prop from a person when the file is read: a prop whose asset
        // this project lacks (deleted, or the prop pasted from another project) keeps it too,
        // with 0, the id of no object, so that it names no asset that went.
        w.Key("Asset");
        w.Uint(ModelAsset ? ModelAsset->VXId() : 0u);
        // The model's file beside its id: text pasted into another project, where the id may
        // name an unrelated asset, finds the model by it (readers that do not know it skip it).
        WriteModelAssetFile(w, ModelAsset);
    }
    w.Key("Range.x");
    w.Float(std::isinf(Range.current.x) ? 1.0f : Range.current.x);
    w.Key("Range.y");
    w.Float(std::isinf(Range.current.y) ? 1.0f : Range.current.y);
    w.Key("Mirrored");
    w.Bool(Mirrored);
    w.EndObject();
}

void VProp::ReadDataJson(const JsonValue& data)
{
    if (!data.IsObject()) return;
    if (const JsonValue* prop = FindJsonMember("Prop", data); prop && prop->IsString())
    {
        const std::string name = prop->GetString();
        VBatchAsset* found = nullptr;
        if (SceneRoot* root = GetSceneRoot())
        {
            for (VBatchAsset* a : root->PropModels)
                if (a && FileNameOf(*a) == name)
                {
                    found = a;
                    break;
                }
            // A figure this machine's people models lack: the project's asset repository, then
            // its imported assets, may hold the file.
            for (const auto* list : {&root->RepositoryAssets, &root->DispersedAssets})
                for (VAsset* a : list->Items())
                    if (auto* model = dynamic_cast<VBatchAsset*>(a); !found && model && FileNameOf(*model) == name)
                        found = model;
        }
        if (found) ModelAsset = found;
        MissingFigure = found || ModelAsset ? std::string() : name;
        Person = true;
    }
    else if (const JsonValue* asset = FindJsonMember("Asset", data))
    {
        const ObjectRef ref = ReadObjectRefValue(*asset);
        VBatchAsset* model = ref.valid ? dynamic_cast<VBatchAsset*>(FindObjectByRef(ref)) : nullptr;
        // Pasted text may come from another project, whose ids start again and may name an
        // unrelated model here: the asset of that id is the copied one only when it is the copied
        // file; otherwise this project's own asset of that file, or none.
        model = ModelAssetOnRead(model, data);
        if (model) ModelAsset = model;
        Person = false;
        Waiting = true;
    }
    glm::vec2 range = Range.current;
    ReadJsonFloat("Range.x", data, range.x);
    ReadJsonFloat("Range.y", data, range.y);
    Range.SetSilently(range);
    if (const JsonValue* m = FindJsonMember("Mirrored", data)) Mirrored = m->IsTrue();
    if (StartPropLoad()) Waiting = false;
}

VProp* CreatePersonProp(const glm::vec3& position)
{
    SceneRoot* root = GetSceneRoot();
    if (!root || root->PropModels.empty()) return nullptr;
    const size_t count = root->PropModels.size();
    const size_t pick = std::min(count - 1, static_cast<size_t>(RandomFloat() * static_cast<float>(count)));
    VProp* person = CreateObject<VProp>(kPersonPropId, position, root->PropModels[pick], true);
    root->AddActor(person);
    LogMessage("Prop", LogLevel_Info, "\"%s\" stands on the stage", person->Name.Text());
    return person;
}

void RegisterPropKind()
{
    RegisterStageObjectMaker(ViewportActorType_Prop,
                             StageObjectMaker{[](uint32_t id, const glm::vec3& position, const JsonValue&) {
                                                  return static_cast<ViewportActor*>(
                                                      CreateObject<VProp>(id, position, nullptr, true));
                                              },
                                              false});
}

void UnregisterPropKind() { UnregisterStageObjectMaker(ViewportActorType_Prop); }
