// The stage objects of a 3D-model asset: one model for a file of one sub-mesh, or a null object
// named after the asset with one model per sub-mesh below it. An asset that has not loaded yet
// keeps the placement and gets its objects once it has.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <vector>

class VAsset;
class VBatch;
class VBatchAsset;

// The created models (the null object is not among them); empty when the placement waits for
// the asset. The caller holds one undo step open around it.
std::vector<VBatch*> CreateModelObjectsForAsset(const glm::vec3& position, VBatchAsset& asset, glm::ivec2 resolution);
