#include "assets/library/PropsLibrary.h"

#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/TextConversion.h"

#include <algorithm>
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
                       WideToUtf8(file.filename().wstring()).c_str());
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
