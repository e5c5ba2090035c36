/*
 * Turns a GDTF description into a .gdtf archive by way of an external archiver. The two export
 * functions build the text from a snapshot, pass it to WriteGdtfPackage and then set the shared
 * state. Inside, the text becomes description.xml, the archiver makes a .zip beside it, and a
 * rename gives that its final name. As description.xml has one fixed path, exports have to run one
 * after another.
 */
#include "dmx/export/GdtfPackage.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/TextFileWriter.h"
#include "core/util/UuidText.h"
#include "dmx/export/GdtfDescription.h"
#include "platform/AppFolders.h"
#include "platform/ProcessLauncher.h"

#include <chrono>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Guards gArchiver, which one thread may set while an export reads it on another.
std::mutex gArchiverMutex;
std::string gArchiver = "7z";

std::string ArchiverProgram()
{
    std::lock_guard<std::mutex> lock(gArchiverMutex);
    return gArchiver;
}

bool NonEmptyFile(const fs::path& path)
{
    // On an error file_size returns the largest value, which would pass as non-empty without the
    // test of ec.
    std::error_code ec;
    return fs::is_regular_file(path, ec) && fs::file_size(path, ec) > 0 && !ec;
}
}

fs::path GdtfCacheFolder() { return vxplatform::ProgramDataFolder() / "cache"; }

void SetGdtfArchiverProgram(const std::string& program)
{
    std::lock_guard<std::mutex> lock(gArchiverMutex);
    gArchiver = program.empty() ? std::string("7z") : program;
}

bool WriteGdtfPackage(const std::string& description, const std::string& baseName)
{
    const fs::path cache = GdtfCacheFolder();
    const fs::path xml = cache / "description.xml";
    if (!WriteTextFile(xml, description))
    {
        LogMessage("GDTF", LogLevel_Error, "Failed to export GDTF file");
        return false;
    }
    // The ending is appended, not replaced: a base name "Show.2" gives "Show.2.zip".
    const fs::path zip = cache / (baseName + ".zip");
    const fs::path package = cache / (baseName + ".gdtf");
    // 7-Zip adds to an archive that is already there; a stale one from a failed run must go.
    std::error_code ec;
    fs::remove(zip, ec);
    const vxplatform::ProcessResult run = vxplatform::ProcessLauncher::Run(
        {ArchiverProgram(), "a", "-tzip", "-mx0", "-bd", "-y", zip.string(), xml.string()}, std::chrono::seconds(60));
    if (!run.started)
    {
        LogMessage("Package", LogLevel_Error, "Error while executing 7z (Code: %d)", run.exitCode);
        LogMessage("GDTF", LogLevel_Error, "Failed to package GDTF file");
        return false;
    }
    // A run that failed inside the archiver (or left no archive) is no package: the
    // description stays for a look, and the earlier package is kept.
    if (!run.Succeeded() || !NonEmptyFile(zip))
    {
        LogMessage("Package", LogLevel_Error, "Error while executing 7z (Code: %d)", run.exitCode);
        LogMessage("GDTF", LogLevel_Error, "Failed to package GDTF file");
        fs::remove(zip, ec);
        return false;
    }
    // Replaces an earlier package of this name, and only once a non-empty archive exists.
    fs::rename(zip, package, ec);
    if (ec)
    {
        LogMessage("GDTF", LogLevel_Error, "Failed to package GDTF file");
        return false;
    }
    DeleteFileLogged(xml);
    LogMessage("GDTF", LogLevel_Success, "GDTF file exported!");
    return true;
}

void ExportLayerGdtf(const LayerDmxSnapshot& layer, std::atomic<int32_t>& state)
{
    WriteGdtfPackage(BuildLayerGdtfDescription(layer, GenerateUuidText()), GdtfPackageBaseName(layer));
    // Set after a failed export too: 2 says that the work is over, and the outcome is in the log.
    state.store(2);
}

void ExportTimelineGdtf(const TimelineDmxSnapshot& timeline, std::atomic<int32_t>& state)
{
    WriteGdtfPackage(BuildTimelineGdtfDescription(timeline, GenerateUuidText()), GdtfPackageBaseName(timeline));
    state.store(2);
}
