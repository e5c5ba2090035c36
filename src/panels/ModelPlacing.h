// The 3D-model assets of the project as the menus offer them, and their placing on the stage:
// the add menu's "Imported 3D models", the creation popup and a drop of a model asset all make
// the asset's stage objects in one undo step.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <string>
#include <vector>

class VAsset;

// The project's 3D-model assets, those of the repository first (the order the menus count).
std::vector<VAsset*> ProjectModelAssets();
// The entry `index` of that list; null outside it.
VAsset* ProjectModelAssetAt(int index);
// The asset's model objects at the position with the content size, as one undo step (or inside
// the step the caller holds open). False when the asset is no 3D model or models cannot be
// made here (with a log line).
bool PlaceModelAsset(VAsset* asset, const glm::vec3& position, glm::ivec2 resolution);
// The new-object maker of 3D models: a whole model of the asset the record's model index names.
void RegisterModelObjectMaker();
// The people models' names (the "People" menu) and the new-object maker of props: a person of
// the record's model index (a random one for -1), or a prop of a project model asset.
std::vector<std::string> PeopleModelNames();
void RegisterPropObjectMaker();
