#include "assets/library/ImportProbes.h"
#include "core/util/FileNameMarkers.h"
#include "core/util/LogMessage.h"
#include "core/util/ModelLoading.h"
#include "core/util/TextConversion.h"

namespace fs = std::filesystem;

void ProbeImageSequence(const fs::path& importFile, ImportProbeResult& result)
{
    // The frames of the file's own sequence, as the sequence asset will count them: another
    // sequence or stills of the same extension in the folder are no frames of it.
    std::string pattern;
    MakeImageSequencePattern(importFile, pattern);
    result.info[0] = static_cast<float>(CountImageSequenceFrames(importFile, pattern));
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
