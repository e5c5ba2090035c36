#include "assets/library/PropsLibrary.h"

#include "assets/VBatchAsset.h"
#include "assets/library/AssetLists.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/TextConversion.h"

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

bool IsModelFileExtension(const std::string& extension)
{
    static const std::string kModelExtensions = ".fbx.dae.obj.ply.FBX.DAE.OBJ.PLY";
    // An empty extension occurs in every text; a file without one is no model.
    return !extension.empty() && kModelExtensions.find(extension) != std::string::npos;
}

int LoadProps(const PropAssetHooks& hooks, const fs::path& folderIn)
{
    LogMessage("Init", LogLevel_Info, "Starting to load props...");
    fs::path folder = folderIn.empty() ? GetProgramDataPath() / "props" : folderIn;
    std::error_code ec;
    if (!fs::exists(folder, ec) || ec)
    {
        LogMessage("Recent projects", LogLevel_Error, "Path doesn't exist.");
        return 0;
    }
    std::vector<fs::path> files;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && IsModelFileExtension(it->path().extension().string()))
            files.push_back(it->path());
    }
    if (ec)
        LogMessage("Init", LogLevel_Error, "Unable to read the props folder \"%s\": %s", folder.string().c_str(),
                   ec.message().c_str());
    std::sort(files.begin(), files.end());
    int count = 0;
    uint32_t nextId = kFirstPropId;
    for (const fs::path& file : files)
    {
        if (!hooks.create) break;
        uint32_t id = hooks.create(file, nextId);
        if (id == 0) continue;
        // Wait for the presence check, but never for ever: a missing file ends in state 10
        // and a check that never settles runs out of time.
        int state = 0;
        auto deadline = std::chrono::steady_clock::now() + hooks.presenceLimit;
        while (true)
        {
            state = hooks.poll ? hooks.poll(id) : kAssetStateMissing;
            if (state == kAssetStatePresent || state == kAssetStateMissing) break;
            if (std::chrono::steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(hooks.pollInterval);
        }
        if (state != kAssetStatePresent)
        {
            LogMessage("Init", LogLevel_Warning, "Prop \"%s\" could not be loaded; skipped.",
                       PathToUtf8(file.filename()).c_str());
            if (hooks.discard) hooks.discard(id);
            continue;
        }
        if (hooks.appendToProps) hooks.appendToProps(id);
        ++count;
        ++nextId;
    }
    LogMessage("Init", LogLevel_Info, "(%d) props loaded.", count);
    return count;
}

// ---- the model assets -------------------------------------------------------------------

namespace
{
// The props made by one load, newest last. A prop whose requested id was taken holds the
// pending id, which more than one object may hold; the newest one is the prop being checked.
struct PropAssets
{
    std::vector<VBatchAsset*> made;

    VBatchAsset* Find(uint32_t id) const
    {
        for (auto it = made.rbegin(); it != made.rend(); ++it)
            if (*it && IsObjectListed(*it) && (*it)->VXId() == id) return *it;
        return nullptr;
    }
    void Forget(VBatchAsset* asset) { made.erase(std::remove(made.begin(), made.end(), asset), made.end()); }
};

// One step of a prop's presence check. The model is read first: a prop is drawn from its
// meshes, so a file that holds no readable model is as good as missing.
int StepPropPresence(VBatchAsset& asset)
{
    asset.GetCurrentVersion(false);
    switch (asset.state)
    {
    case AssetState_Created:
        asset.Reload(AssetState_MetadataQueued);  // starts the reader, or finds no file
        break;
    case AssetState_Loading:
        asset.PollLoad();
        break;
    case AssetState_Loaded:
        asset.UpdateInfoText();
        asset.Load(AssetState_PresenceQueued);
        break;
    default:
        break;
    }
    if (asset.state == AssetState_NoFile || asset.state == AssetState_LoadFailed) return kAssetStateMissing;
    return asset.state;
}
}

PropAssetHooks ModelAssetPropHooks()
{
    auto props = std::make_shared<PropAssets>();
    PropAssetHooks hooks;
    hooks.create = [props](const fs::path& file, uint32_t requestedId) -> uint32_t {
        VBatchAsset* asset = CreateObject<VBatchAsset>(requestedId, file);
        // A file another program keeps locked is given up within the presence limit, so
        // discarding the prop never waits long for its reader.
        asset->openRetryPause = std::chrono::milliseconds(100);
        props->made.push_back(asset);
        return asset->VXId();
    };
    hooks.poll = [props](uint32_t id) {
        VBatchAsset* asset = props->Find(id);
        return asset ? StepPropPresence(*asset) : kAssetStateMissing;
    };
    hooks.appendToProps = [props](uint32_t id) {
        VBatchAsset* asset = props->Find(id);
        AssetLists* lists = GetAssetLists();
        if (asset && lists) lists->PropModels.push_back(asset);
    };
    hooks.discard = [props](uint32_t id) {
        VBatchAsset* asset = props->Find(id);
        if (!asset) return;
        props->Forget(asset);
        if (AssetManager* manager = GetAssetManager()) manager->assetReloadQueue.Erase(asset);
        RemoveObject(asset);  // waits for its reader, which gives up on its own
    };
    return hooks;
}

int LoadPropsLibrary(const fs::path& folder) { return LoadProps(ModelAssetPropHooks(), folder); }
