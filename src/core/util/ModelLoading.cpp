#include "core/util/ModelLoading.h"

#include "core/util/TextConversion.h"

#include <assimp/Importer.hpp>
#include <glm/common.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace
{
// The file's bytes, for the loader's in-memory reading.
std::vector<char> ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("Cannot open file " + PathToUtf8(path));
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void AppendMesh(const aiMesh& source, TriMesh& target)
{
    const uint32_t base = static_cast<uint32_t>(target.positions.size());
    for (unsigned v = 0; v < source.mNumVertices; ++v)
    {
        const aiVector3D& p = source.mVertices[v];
        target.positions.emplace_back(p.x, p.y, p.z);
        if (source.HasNormals())
        {
            const aiVector3D& n = source.mNormals[v];
            target.normals.emplace_back(n.x, n.y, n.z);
        }
        if (source.HasTextureCoords(0))
        {
            const aiVector3D& t = source.mTextureCoords[0][v];
            target.texCoords0.emplace_back(t.x, t.y);
        }
    }
    for (unsigned f = 0; f < source.mNumFaces; ++f)
    {
        const aiFace& face = source.mFaces[f];
        if (face.mNumIndices != 3) continue;  // points and lines left by triangulation
        for (unsigned k = 0; k < 3; ++k) target.indices.push_back(base + face.mIndices[k]);
    }
}
}

bool LoadModelToTriMesh(const std::filesystem::path& path, ModelLoadResult& result)
{
    try
    {
        Assimp::Importer importer;
        const unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices;
        const aiScene* scene = nullptr;
        if (path.extension().string() == ".obj")
        {
            std::string utf8 = PathToUtf8(path);
            if (utf8.size() > 519) utf8.resize(519);
            scene = importer.ReadFile(utf8, flags);
        }
        else
        {
            std::vector<char> bytes = ReadWholeFile(path);
            std::string hint = path.extension().string();
            if (!hint.empty()) hint.erase(0, 1);
            std::transform(hint.begin(), hint.end(), hint.begin(), [](unsigned char c) { return std::tolower(c); });
            scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(), flags, hint.c_str());
        }
        if (!scene || !scene->mRootNode) throw std::runtime_error(importer.GetErrorString());

        // The whole model first, for its size.
        {
            TriMesh all;
            for (unsigned i = 0; i < scene->mNumMeshes; ++i) AppendMesh(*scene->mMeshes[i], all);
            if (all.positions.size() > 3)
            {
                glm::vec3 lo(std::numeric_limits<float>::max());
                glm::vec3 hi(std::numeric_limits<float>::lowest());
                for (const glm::vec3& p : all.positions)
                {
                    lo = glm::min(lo, p);
                    hi = glm::max(hi, p);
                }
                for (int a = 0; a < 3; ++a) result.size[a] = hi[a] - lo[a];
            }
        }

        for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        {
            auto mesh = std::make_shared<TriMesh>();
            AppendMesh(*scene->mMeshes[i], *mesh);
            ModelPart part;
            part.name = scene->mMeshes[i]->mName.C_Str();
            part.vertexCount = mesh->GetNumVertices();
            part.mesh = std::move(mesh);
            result.parts.push_back(std::move(part));
        }
        result.status = "OK";
        result.loaded = true;
        return true;
    }
    catch (const std::exception& e)
    {
        result.status = e.what();
        result.loaded = false;
        return false;
    }
}
