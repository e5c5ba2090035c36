// Reads a model file (OBJ, FBX, glTF and the other formats Assimp knows) into CPU-side
// triangle meshes, one per mesh of the model, plus the size of the whole model. Runs on the
// caller's worker thread; creates no GPU objects and touches nothing global.
#pragma once

#include "core/util/TriMesh.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

struct ModelPart
{
    std::string name;
    std::shared_ptr<TriMesh> mesh;
    uint64_t vertexCount = 0;
};

struct ModelLoadResult
{
    std::vector<ModelPart> parts;
    float size[3] = {0.0f, 0.0f, 0.0f};  // bounding-box extent per axis; kept when <= 3 vertices
    std::string status;                  // "OK" or the loader's error text
    bool loaded = false;
};

// True when the model was read. A ".obj" (exactly, case-sensitive) is opened by its path so that
// its material file beside it is found (a path longer than 519 bytes is refused with a log
// line); every other file is handed over as its bytes. Every file is read as an outside file:
// regular files of at most 1 GiB. Parts read before a failure stay in the result.
bool LoadModelToTriMesh(const std::filesystem::path& path, ModelLoadResult& result);
