#include "app/project/ProjectUtilities.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"

namespace fs = std::filesystem;

namespace
{
std::function<std::vector<QAExportItem>()> gQASource;

bool MakeExportFolder(const fs::path& target)
{
    CreateDirectoriesLogged(target);
    std::error_code ec;
    return fs::is_directory(target, ec);
}
}

void SetQAExportSource(std::function<std::vector<QAExportItem>()> source) { gQASource = std::move(source); }

std::string QAExportFileName(const std::string& objectName)
{
    std::string name = objectName;
    for (char& c : name)
    {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7F) c = '_';
    }
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    if (name.empty() || name == "." || name == "..") name = "unnamed";
    return name + ".png";
}

int QAExportTextures(const fs::path& folder, int number)
{
    LogMessage("QA", LogLevel_Info, "Exporting textures");
    fs::path target = folder / ("TEX" + std::to_string(number));
    if (!MakeExportFolder(target)) return -1;
    int written = 0;
    if (!gQASource) return 0;
    for (const QAExportItem& item : gQASource())
        if (item.writePng && item.writePng(target / QAExportFileName(item.name))) ++written;
    return written;
}

int QAExportDmx(const fs::path& folder, int number)
{
    LogMessage("QA", LogLevel_Info, "Exporting DMX");
    return MakeExportFolder(folder / ("DMX" + std::to_string(number))) ? 0 : -1;
}

int QAExportPerformance(const fs::path& folder, int number)
{
    LogMessage("QA", LogLevel_Info, "Exporting performance");
    return MakeExportFolder(folder / ("PERF" + std::to_string(number))) ? 0 : -1;
}
