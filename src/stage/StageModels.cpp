#include "stage/StageModels.h"

#include "core/util/LogMessage.h"
#include "core/util/ModelLoading.h"

#include <cstdlib>
#include <glm/geometric.hpp>

std::filesystem::path StageResourceDir()
{
    if (const char* dir = std::getenv("VOREXA_RESOURCE_DIR"); dir && *dir) return dir;
    return VX_RESOURCE_DIR;
}

std::shared_ptr<TriangleMesh> LoadStageModel(const std::string& relativePath)
{
    const std::filesystem::path path = StageResourceDir() / relativePath;
    ModelLoadResult result;
    if (!LoadModelToTriMesh(path, result) || result.parts.empty())
    {
        LogMessage("3D model", LogLevel_Error, "Could not load model %s", path.string().c_str());
        return nullptr;
    }
    auto mesh = std::make_shared<TriangleMesh>();
    for (const ModelPart& part : result.parts)
    {
        if (!part.mesh) continue;
        const TriMesh& m = *part.mesh;
        const uint32_t base = static_cast<uint32_t>(mesh->positions.size());
        mesh->positions.insert(mesh->positions.end(), m.positions.begin(), m.positions.end());
        if (m.normals.size() == m.positions.size())
            mesh->normals.insert(mesh->normals.end(), m.normals.begin(), m.normals.end());
        else
            mesh->normals.resize(mesh->positions.size(), glm::vec3(0.0f));
        if (m.texCoords0.size() == m.positions.size())
            mesh->texCoords.insert(mesh->texCoords.end(), m.texCoords0.begin(), m.texCoords0.end());
        else
            mesh->texCoords.resize(mesh->positions.size(), glm::vec2(0.0f));
        for (uint32_t i : m.indices) mesh->indices.push_back(base + i);
    }
    // Faces without normals in the file get the normals of their triangles.
    for (size_t t = 0; t + 2 < mesh->indices.size(); t += 3)
    {
        const uint32_t a = mesh->indices[t], b = mesh->indices[t + 1], c = mesh->indices[t + 2];
        if (a >= mesh->positions.size() || b >= mesh->positions.size() || c >= mesh->positions.size()) continue;
        const glm::vec3 n = glm::cross(mesh->positions[b] - mesh->positions[a], mesh->positions[c] - mesh->positions[a]);
        if (glm::length(n) == 0.0f) continue;
        for (uint32_t i : {a, b, c})
            if (mesh->normals[i] == glm::vec3(0.0f)) mesh->normals[i] = glm::normalize(n);
    }
    return mesh;
}
