// The stage objects of a 3D-model asset: one model for a file of one sub-mesh, or a null object
// named after the asset with one model per sub-mesh below it. An asset that has not loaded yet
// keeps the placement and gets its objects once it has.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

#include <rapidjson/fwd.h>

class JsonWriter;
class VAsset;
class VBatch;
class VBatchAsset;

// The model file a stage object's "Asset" id names, written beside the id as "AssetFile"
// (nothing without a model): the clipboard outlives the project and ids start again in the next
// one, so pasted text may carry an id that names an unrelated model there.
void WriteModelAssetFile(JsonWriter& w, const VBatchAsset* model);
// The model a read object takes, given the asset its "Asset" id names here (or none): while a
// paste reads `data`, that asset only when it is the copied "AssetFile", else this project's own
// asset of that file (imported first, then the repository's), else none. Loads and text without
// the key go by the id.
VBatchAsset* ModelAssetOnRead(VBatchAsset* byId, const rapidjson::Value& data);

// The created models (the null object is not among them); empty when the placement waits for
// the asset. The caller holds one undo step open around it.
std::vector<VBatch*> CreateModelObjectsForAsset(const glm::vec3& position, VBatchAsset& asset, glm::ivec2 resolution);
