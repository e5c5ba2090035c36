#include "app/project/ProjectUtilities.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"

#include <cctype>
#include <set>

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
    // Objects named alike ("Output 1" as a stage object and as an output, "Screen 1.5" and
    // "Screen 1.7") would share one file and only the last would be compared: a later one
    // takes " (2)", " (3)" ... in the export's order, the same in recording and replay. Names
    // are compared without case, as the folders may be copied to a case-blind file system.
    std::set<std::string> taken;
    const auto folded = [](std::string text) {
        for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    for (const QAExportItem& item : gQASource())
    {
        if (!item.writePng) continue;
        std::string file = QAExportFileName(item.name);
        const std::string stem = file.substr(0, file.size() - 4);
        for (int n = 2; taken.count(folded(file)); ++n) file = stem + " (" + std::to_string(n) + ").png";
        taken.insert(folded(file));
        if (item.writePng(target / file)) ++written;
    }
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
