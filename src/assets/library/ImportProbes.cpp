#include "assets/library/ImportProbes.h"
#include "core/util/LogMessage.h"
#include "core/util/ModelLoading.h"
#include "core/util/TextConversion.h"

namespace fs = std::filesystem;

int CountImageSequenceFrames(const fs::path& importFile)
{
    int frames = 0;
    std::error_code ec;
    fs::path extension = importFile.extension();
    for (fs::directory_iterator it(importFile.parent_path(), ec), end; !ec && it != end; it.increment(ec))
    {
        std::error_code typeError;
        if (!it->is_directory(typeError) && it->path().extension() == extension) ++frames;
    }
    return frames;
}

void ProbeImageSequence(const fs::path& importFile, ImportProbeResult& result)
{
    result.info[0] = 0.0f;
    result.info[0] = static_cast<float>(CountImageSequenceFrames(importFile));
    result.state.store(kImportProbeDone, std::memory_order_release);
}

void ProbeModelImport(const fs::path& importFile, ImportProbeResult& result)
{
    ModelLoadResult model;
    if (LoadModelToTriMesh(importFile, model) && model.loaded)
    {
        for (int i = 0; i < 3; ++i) result.info[i] = model.size[i];
        result.state.store(kImportProbeDone, std::memory_order_release);
        return;
    }
    LogMessage("Asset", LogLevel_Warning, "Failed to load 3D model from file \"%s\". %s",
               PathToUtf8(importFile.filename()).c_str(), model.status.c_str());
    result.state.store(kImportProbeFailed, std::memory_order_release);
}
