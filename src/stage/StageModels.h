// The model files of stage objects (thrower shapes and the like) under the program's
// resources: where they are found and how one is read into a triangle mesh.
#pragma once

#include "stage/TriangleMesh.h"

#include <filesystem>
#include <memory>
#include <string>

// The resources folder: VOREXA_RESOURCE_DIR when set, else the source tree's resources.
std::filesystem::path StageResourceDir();
// A model file ("models/thrower.obj") as one mesh with normals (computed per face when the
// file has none); null, with a log line, when it is missing or unreadable.
std::shared_ptr<TriangleMesh> LoadStageModel(const std::string& relativePath);
