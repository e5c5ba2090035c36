#include "assets/VBatchAsset.h"

#include "core/util/ConsolePrint.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/TextConversion.h"

#include <rapidjson/document.h>

#include <cmath>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

namespace
{
// A file another program still writes is open for writing there (a copy or an export takes no
// lock), holds a lock, or is not there yet. This system has no no-sharing open: an exclusive
// advisory lock and a look for writers in the process table stand for it.
bool OpenExclusively(const std::filesystem::path& path)
{
    // Without blocking: a FIFO named like a model must not hold the loader thread (the model
    // loader refuses it next).
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    if (!ok) return false;
    // The look through every process's open files is paid only for a file written lately: a
    // copy or an export under way keeps moving its time of change, and a project's models
    // are mostly old files.
    std::error_code ec;
    const auto changed = std::filesystem::last_write_time(path, ec);
    if (!ec && std::filesystem::file_time_type::clock::now() - changed > std::chrono::minutes(1)) return true;
    return !IsFileOpenForWriting(path);
}
}

VBatchAsset::VBatchAsset(uint32_t id, const std::filesystem::path& path) : VAsset(id, path)
{
    Type = AssetKind_Batch;
}

VBatchAsset::~VBatchAsset()
{
    StopLoadWait();
    if (loadThread && loadThread->joinable()) loadThread->join();
    loadThread.reset();
}

bool VBatchAsset::Load(int kind)
{
    if (kind == AssetState_MetadataQueued)
    {
        if (loadThread) return true;
        model.loaded = false;
        model.parts.clear();
        model.size[0] = model.size[1] = model.size[2] = 0.0f;
        model.status.clear();
        mLoaded = ModelLoadResult{};
        state = AssetState_Loading;
        loadThread = std::make_shared<std::thread>(&VBatchAsset::LoadThreadBody, this, currentPath);
    }
    else if (kind == AssetState_PresenceQueued)
    {
        state = fileFound ? AssetState_Present : AssetState_Missing;
    }
    return true;
}

void VBatchAsset::LoadThreadBody(std::filesystem::path path)
{
    // Every failed look is said and waited out, the last one too: sixty looks a second apart
    // are the minute the closing line speaks of.
    for (int attempts = 0; !OpenExclusively(path);)
    {
        ConsolePrint("\"%s\" is busy, waiting ...", PathToUtf8(path).c_str());
        std::unique_lock<std::mutex> lock(mLoadWaitMutex);
        if (mLoadWaitWake.wait_for(lock, openRetryPause, [this] { return mLoadWaitStopped; }))
        {
            // The asset is going: nobody takes a result any more.
            OnLoadSignal("Error");
            return;
        }
        if (++attempts >= kOpenAttempts)
        {
            ConsolePrint("Waited for 60 seconds, bailing ...");
            OnLoadSignal("Error");
            return;
        }
    }
    LoadModelToTriMesh(path, mLoaded);
    OnLoadSignal(mLoaded.loaded ? "Success" : "Error");
}

void VBatchAsset::StopLoadWait()
{
    {
        std::lock_guard<std::mutex> lock(mLoadWaitMutex);
        mLoadWaitStopped = true;
    }
    mLoadWaitWake.notify_all();
}

void VBatchAsset::OnLoadSignal(const std::string&) { loadDone.store(1, std::memory_order_release); }

void VBatchAsset::PollLoad()
{
    if (!loadDone.load(std::memory_order_acquire)) return;
    if (loadThread && loadThread->joinable()) loadThread->join();
    loadThread.reset();
    model = std::move(mLoaded);
    mLoaded = ModelLoadResult{};
    state = model.loaded ? AssetState_Loaded : AssetState_LoadFailed;
    loadDone = 0;
}

void VBatchAsset::UpdateInfoText()
{
    uint64_t vertices = 0;
    for (const ModelPart& part : model.parts) vertices += part.vertexCount;
    titleText = std::string(Name.Text()) + " (" + std::to_string(vertices) + " vertices)";
    std::ostringstream text;
    text << "Objects: " << model.parts.size();
    int listed = 0;
    for (const ModelPart& part : model.parts)
    {
        text << "\n\t" << part.name << " (" << part.vertexCount << " vertices)";
        if (++listed == 9)
        {
            if (model.parts.size() > 9) text << "\n\t...";
            break;
        }
    }
    text << "\nBB: " << model.size[0] << " x " << model.size[1] << " x " << model.size[2] << "\n";
    infoText = text.str();
}

void VBatchAsset::WriteDataJson(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("Size");
    writer.Float(std::isinf(Size) ? 1.0f : Size);
    writer.Key("Rotation");
    writer.StartArray();
    for (float r : Rotation) writer.Float(r);
    writer.EndArray();
    writer.EndObject();
}

void VBatchAsset::ReadDataJson(const JsonValue& json)
{
    ReadJsonFloat("Size", json, Size);
    if (const JsonValue* rotation = FindJsonMember("Rotation", json); rotation && rotation->IsArray() && rotation->Size() == 4)
        for (rapidjson::SizeType i = 0; i < 4; ++i)
            JsonNumberAsFloat((*rotation)[i], Rotation[i]);  // a number beyond a float keeps the value
}

void AppendTriMesh(const TriMesh& source, TriMesh& target)
{
    const uint32_t base = static_cast<uint32_t>(target.positions.size());
    target.positions.insert(target.positions.end(), source.positions.begin(), source.positions.end());
    if (source.HasNormals()) target.normals.insert(target.normals.end(), source.normals.begin(), source.normals.end());
    if (source.HasTexCoords0())
        target.texCoords0.insert(target.texCoords0.end(), source.texCoords0.begin(), source.texCoords0.end());
    for (size_t i = 0; i + 2 < source.indices.size(); i += 3)
        for (size_t k = 0; k < 3; ++k) target.indices.push_back(source.indices[i + k] + base);
}
