#include "stage/objects/ModelObjects.h"

#include "assets/VBatchAsset.h"
#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetManager.h"
#include "assets/library/AssetReload.h"
#include "core/object/MasterObjectList.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/TextConversion.h"
#include "core/util/LogMessage.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/objects/VBatch.h"
#include "stage/outputs/VideoOutputController.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <array>

namespace
{
// The asset kind of 3D models.
constexpr int kModelAssetKind = 4;

uint32_t NewObjectId() { return FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr); }

VBatch* MakeModel(const glm::vec3& position, VBatchAsset& asset, int subMesh, const char* name, glm::ivec2 resolution)
{
    VBatch* model = CreateObject<VBatch>(NewObjectId(), position, &asset, subMesh);
    model->Name.SetText(name);
    model->Resolution.SetSilently(glm::max(resolution, glm::ivec2(1)));
    model->ResizeContent();
    return model;
}

// A null object from the maker table; null when the program has none.
ViewportActor* MakeNullObject(const glm::vec3& position)
{
    if (!HasStageObjectMaker(ViewportActorType_NullObject)) return nullptr;
    rapidjson::Document json(rapidjson::kObjectType);
    auto& alloc = json.GetAllocator();
    json.AddMember("Type", ViewportActorType_NullObject, alloc);
    rapidjson::Value pos(rapidjson::kArrayType);
    pos.PushBack(position.x, alloc).PushBack(position.y, alloc).PushBack(position.z, alloc);
    json.AddMember("Pos", pos, alloc);
    ViewportActor* null = CreateActorFromJson(NewObjectId(), json);
    if (!null) return nullptr;
    null->Position.SetSilently(position);
    null->UpdateWorldMatrix();
    return null;
}

// A model placed from its asset is a content source of the output maps, as a screen is, so that
// the picture mapped onto it can go onto an output. A model made empty from the add menu is not
// (the output maps' own rule for new objects); the placement asks for the entry itself.
void GiveContentSource(VBatch* model)
{
    if (VideoOutputController* outputs = GetVideoOutputController()) outputs->AddContentSourceFor(model, true);
}

std::vector<VAsset*> ModelObjectAssets()
{
    std::vector<VAsset*> assets;
    std::vector<ViewportActor*> models;
    CollectActorsOfTypes(models, {ViewportActorType_Model3D});
    for (ViewportActor* a : models)
        if (auto* model = dynamic_cast<VBatch*>(a); model && model->Asset.current)
            if (std::find(assets.begin(), assets.end(), model->Asset.current) == assets.end())
                assets.push_back(model->Asset.current);
    return assets;
}

// Cancelling a model import: the models still waiting for a model they never had stop waiting.
void ClearModelsAwaitingModel()
{
    auto& pending = PendingModelLoads();
    pending.erase(std::remove_if(pending.begin(), pending.end(),
                                 [](VBatch* m) {
                                     return m && !m->MeshBuilt && m->LoadStateNow() == ModelLoadState_Idle &&
                                            (!m->Asset.current ||
                                             (!m->Asset.current->LoadRunning() && m->Asset.current->model.parts.empty()));
                                 }),
                  pending.end());
}
}  // namespace

std::vector<VBatch*> CreateModelObjectsForAsset(const glm::vec3& position, VBatchAsset& asset, glm::ivec2 resolution)
{
    std::vector<VBatch*> result;
    // While the asset's loader runs its meshes are not read here.
    static const std::vector<ModelPart> kNone;
    const std::vector<ModelPart>& parts = asset.LoadRunning() ? kNone : asset.model.parts;
    if (parts.empty())
    {
        // Not loaded yet: the placement waits in the asset until it has.
        for (int i = 0; i < 3; ++i) asset.pendingPlacement[i] = position[i];
        asset.pendingPlacementIds[0] = resolution.x;
        asset.pendingPlacementIds[1] = resolution.y;
        QueueAssetReload(&asset, AssetState_MetadataQueued);
        return result;
    }
    if (parts.size() == 1)
    {
        VBatch* model = MakeModel(position, asset, -1, asset.Name.Text(), resolution);
        if (AddStageObject(model))
        {
            GiveContentSource(model);
            result.push_back(model);
        }
        else
            RemoveObject(model);
    }
    else
    {
        ViewportActor* null = MakeNullObject(position);
        if (null)
        {
            null->Name.SetText(asset.Name.Text());
            if (!AddStageObject(null))
            {
                RemoveObject(null);
                null = nullptr;
            }
        }
        else
        {
            LogMessage("Viewport", LogLevel_Warning, "Null objects are not available: the parts of \"%s\" stand on their own",
                       asset.Name.Text());
        }
        for (size_t k = 0; k < parts.size(); ++k)
        {
            VBatch* model = MakeModel(position, asset, static_cast<int>(k), parts[k].name.c_str(), resolution);
            if (AddStageObject(model))
            {
                GiveContentSource(model);
                result.push_back(model);
            }
            else
                RemoveObject(model);
        }
        if (null && !result.empty())
        {
            // One change record of the children for all of them.
            null->Children.BeginBatch();
            for (VBatch* model : result) AttachActorToParent(model, null, false);
            null->Children.FlushChanges();
            // The parts now stand under the null: a part that matches a search lists it.
            RefreshObjectsSearch(kSearchContextObjects);
        }
    }
    for (VBatch* model : result) QueueModelLoad(model);
    return result;
}

static void BindModelObjectHooks()
{
    AssetContentHooks& hooks = GetAssetContentHooks();
    hooks.modelObjectAssets = ModelObjectAssets;
    hooks.createModelObjectsForAsset = [](VAsset& asset, const std::array<float, 3>& position, int width, int height) {
        if (asset.Type != kModelAssetKind) return;
        if (auto* model = dynamic_cast<VBatchAsset*>(&asset))
            CreateModelObjectsForAsset(glm::vec3(position[0], position[1], position[2]), *model, glm::ivec2(width, height));
    };
    hooks.clearBatchesAwaitingModel = ClearModelsAwaitingModel;
}

static void UnbindModelObjectHooks()
{
    AssetContentHooks& hooks = GetAssetContentHooks();
    hooks.modelObjectAssets = nullptr;
    hooks.createModelObjectsForAsset = nullptr;
    hooks.clearBatchesAwaitingModel = nullptr;
}

void RegisterModelKind()
{
    RegisterStageObjectMaker(ViewportActorType_Model3D,
                             StageObjectMaker{[](uint32_t id, const glm::vec3& position, const JsonValue&) {
                                                  return static_cast<ViewportActor*>(
                                                      CreateObject<VBatch>(id, position, nullptr, -1));
                                              },
                                              false});
    BindModelObjectHooks();
}

void UnregisterModelKind()
{
    UnregisterStageObjectMaker(ViewportActorType_Model3D);
    UnbindModelObjectHooks();
    PendingModelLoads().clear();
}

namespace
{
std::string ModelFileName(const VBatchAsset& asset) { return PathToUtf8(asset.GetPath().filename()); }

// The project's model asset of that file name: its imported assets first, then its repository's.
VBatchAsset* ProjectModelNamed(const std::string& file)
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return nullptr;
    for (const auto* list : {&root->DispersedAssets, &root->RepositoryAssets})
        for (VAsset* a : list->Items())
            if (auto* model = dynamic_cast<VBatchAsset*>(a); model && ModelFileName(*model) == file) return model;
    return nullptr;
}
}  // namespace

void WriteModelAssetFile(JsonWriter& w, const VBatchAsset* model)
{
    if (!model) return;
    w.Key("AssetFile");
    const std::string file = ModelFileName(*model);
    w.String(file.c_str());
}

VBatchAsset* ModelAssetOnRead(VBatchAsset* byId, const rapidjson::Value& data)
{
    std::string file;
    if (CreationScopeDepth() > 0 && ReadJsonString("AssetFile", data, file) && !file.empty() &&
        (!byId || ModelFileName(*byId) != file))
        return ProjectModelNamed(file);
    return byId;
}
