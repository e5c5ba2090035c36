#include "core/util/ModelLoading.h"

#include "core/util/LogMessage.h"
#include "core/util/OutsideFile.h"
#include "core/util/TextConversion.h"

#include <assimp/DefaultIOSystem.h>
#include <assimp/Importer.hpp>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <glm/common.hpp>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace
{
// The longest ".obj" path handed to the loader; a longer one is refused, never cut (a cut path
// can name another file).
constexpr size_t kMaxObjPathBytes = 519;

[[noreturn]] void CannotOpen(const std::filesystem::path& path, const std::string& reason)
{
    throw std::runtime_error("Cannot open file " + PathToUtf8(path) + ": " + reason);
}

// Every file the loader opens by itself (an ".obj" and the material files beside it, the
// buffers of a glTF) is read whole through the outside-file reader, so a FIFO or device named
// by a model cannot block or flood the loader thread.
class OutsideFileIOSystem : public Assimp::DefaultIOSystem
{
public:
    // The default asks by opening the file, which blocks on a FIFO; Open decides about the rest.
    bool Exists(const char* file) const override
    {
        std::error_code ec;
        return file && std::filesystem::exists(file, ec);
    }
    Assimp::IOStream* Open(const char* file, const char* mode) override
    {
        if (!file || !mode || std::strpbrk(mode, "wa+")) return nullptr;
        std::string bytes;
        if (!ReadOutsideFile(file, bytes).Ok()) return nullptr;
        auto* buffer = new uint8_t[bytes.size() + 1];
        std::memcpy(buffer, bytes.data(), bytes.size());
        return new Assimp::MemoryIOStream(buffer, bytes.size(), true);
    }
};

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
        if (face.mIndices[0] >= source.mNumVertices || face.mIndices[1] >= source.mNumVertices ||
            face.mIndices[2] >= source.mNumVertices)
            continue;
        for (unsigned k = 0; k < 3; ++k) target.indices.push_back(base + face.mIndices[k]);
    }
}
}

bool LoadModelToTriMesh(const std::filesystem::path& path, ModelLoadResult& result)
{
    try
    {
        Assimp::Importer importer;
        importer.SetIOHandler(new OutsideFileIOSystem);  // the importer owns it
        // The loader's own check of the scene runs before every other step: a face naming a
        // vertex the file does not hold fails the load instead of sending the later steps
        // (and any draw or pick of the mesh) past the end of the vertices.
        const unsigned flags = aiProcess_ValidateDataStructure | aiProcess_Triangulate | aiProcess_JoinIdenticalVertices;
        const aiScene* scene = nullptr;
        if (path.extension().string() == ".obj")
        {
            std::string utf8 = PathToUtf8(path);
            if (utf8.size() > kMaxObjPathBytes)
            {
                LogMessage("Filesystem", LogLevel_Error, "Refused to load model \"%s\": its path is longer than %zu bytes.",
                           utf8.c_str(), kMaxObjPathBytes);
                throw std::runtime_error("Path longer than " + std::to_string(kMaxObjPathBytes) + " bytes");
            }
            if (OutsideFileResult check = CheckOutsideFile(path); !check.Ok()) CannotOpen(path, check.error);
            scene = importer.ReadFile(utf8, flags);
        }
        else
        {
            std::string bytes;
            if (OutsideFileResult read = ReadOutsideFile(path, bytes); !read.Ok()) CannotOpen(path, read.error);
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
