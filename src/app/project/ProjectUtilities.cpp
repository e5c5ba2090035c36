#include "app/project/ProjectUtilities.h"

#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Preferences.h"

namespace fs = std::filesystem;

namespace
{
std::function<std::vector<QAExportItem>()> gQASource;

std::string ReadContactValue(const char* name)
{
    std::string value;
    GetPreferenceString(name, value, false);
    return value;
}

bool MakeExportFolder(const fs::path& target)
{
    CreateDirectoriesLogged(target);
    std::error_code ec;
    return fs::is_directory(target, ec);
}
}

std::string PercentEncodeQueryValue(const std::string& value)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value)
    {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                    c == '.' || c == '~';
        if (keep)
        {
            out += static_cast<char>(c);
        }
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string BuildContactQuery()
{
    std::string first = ReadContactValue("FirstName");
    std::string last = ReadContactValue("LastName");
    std::string email = ReadContactValue("UserEmail");
    std::string text;
    if (!first.empty()) text += "&FirstName=" + PercentEncodeQueryValue(first);
    if (!last.empty()) text += "&LastName=" + PercentEncodeQueryValue(last);
    if (!email.empty()) text += "&email=" + PercentEncodeQueryValue(email);
    if (!text.empty()) text.erase(0, 1);
    return text;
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

std::vector<AssetWarning>& WarningList()
{
    static std::vector<AssetWarning> list;
    return list;
}

void CollectAssetWarnings(const std::vector<std::string>& outsideRepositoryAssets)
{
    for (const std::string& name : outsideRepositoryAssets) WarningList().push_back(AssetWarning{kWarningOutsideRepository, name});
}
