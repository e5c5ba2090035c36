// Loading, searching and writing back the layer templates.
#include "app/project/LayerTemplates.h"

#include "core/util/TextFileWriter.h"
#include "app/project/ProjectFileFormat.h"
#include "app/project/ProjectManager.h"
#include "app/project/TemplateFolders.h"
#include "app/project/TemplateHeader.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "platform/OutsideJson.h"

#include <algorithm>
#include <cctype>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <string_view>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kCategory = "Templates";

bool IsDirectory(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}


// Steps shared by stock and user templates: the extension test, the read and the parse.
bool ReadTemplateFile(const fs::directory_entry& entry, std::string& text, rapidjson::Document& doc)
{
    if (!IsLayerTemplateFile(entry.path())) return false;
    if (!ReadTextFile(entry.path(), text)) return false;
    const bool parsed = vxplatform::ParseOutsideJson(doc, text, kCategory, entry.path().string());
    // The descriptive members sit in a root object; anything else is no template.
    if (!parsed || !doc.IsObject())
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to parse template file \"%s\".", entry.path().string().c_str());
        return false;
    }
    return true;
}

void AppendDescriptor(const fs::directory_entry& entry, std::string text, const rapidjson::Document& doc, bool stock)
{
    auto info = std::make_unique<LayerTemplateInfo>();
    info->path = entry.path();
    info->name = entry.path().stem().string();
    info->stock = stock;
    std::string stamp;
    if (ReadJsonString("Timestamp", doc, stamp))
        info->hasTimestamp = ParseTimestampText(stamp, info->timestamp);
    ReadJsonString("Category", doc, info->category);
    int shortcut = -1;
    ReadJsonInt("Shortcut", doc, shortcut);
    // The shortcuts are the letters a to z (0 to 25); a hand-edited value past them is none,
    // so that the key handling and the preferences' combo agree on it.
    info->shortcut = shortcut >= 0 && shortcut <= 25 ? shortcut : -1;
    ReadJsonString("Keywords", doc, info->keywords);
    info->json = std::move(text);
    info->loaded = true;
    GetLayerTemplates().push_back(std::move(info));
}

// Lists the regular files first, so that the walk never sees the folder change under it.
std::vector<fs::directory_entry> RegularFiles(const fs::path& folder)
{
    std::vector<fs::directory_entry> entries;
    ForEachFileInFolder(folder, [&](const fs::directory_entry& e) { entries.push_back(e); });
    return entries;
}

// A missing folder is made (with its missing parents) and reported; false when it was missing.
bool EnsureTemplateFolder(const fs::path& folder)
{
    if (IsDirectory(folder)) return true;
    if (CreateDirectoriesLogged(folder))
        LogMessage(kCategory, LogLevel_Warning, "Folder \"%s\" was missing and was recreated. No templates loaded.",
                   folder.string().c_str());
    return false;
}
}


bool IsLayerTemplateFile(const fs::path& path)
{
    const fs::path extension = path.extension();
    return extension == ".lay" || extension == ".LAY";
}

bool LoadStockTemplate(std::vector<fs::path>& stockNames, const fs::directory_entry& entry)
{
    std::string text;
    rapidjson::Document doc;
    if (!ReadTemplateFile(entry, text, doc)) return false;
    stockNames.push_back(entry.path().filename());
    AppendDescriptor(entry, std::move(text), doc, true);
    return true;
}

bool LoadUserTemplate(const std::vector<fs::path>& stockNames, const fs::directory_entry& entry)
{
    std::string text;
    rapidjson::Document doc;
    if (!ReadTemplateFile(entry, text, doc)) return false;
    const fs::path name = entry.path().filename();
    const fs::path stem = name.stem();
    if (std::any_of(stockNames.begin(), stockNames.end(), [&](const fs::path& stock) { return stock.stem() == stem; }))
    {
        LogMessage(kCategory, LogLevel_Warning,
                   "User layer template \"%s\" was not loaded because a stock layer template with the same name exists.",
                   PathToUtf8(name).c_str());
        return false;
    }
    AppendDescriptor(entry, std::move(text), doc, false);
    return true;
}

void ProjectManager::LoadLayerTemplates()
{
    GetLayerTemplates().clear();

    const fs::path legacy = TemplatesFolder();
    if (IsDirectory(legacy))
    {
        for (const fs::directory_entry& entry : RegularFiles(legacy)) TransferLegacyTemplate(entry, *this);
        if (oldTemplateDeleteFailed)
        {
            LogMessage(kCategory, LogLevel_Error, "Failed to delete old templates. Error message: \"%s\".",
                       oldTemplateDeleteError.c_str());
            oldTemplateDeleteFailed = false;
            oldTemplateDeleteError.clear();
        }
    }

    LogMessage(kCategory, LogLevel_Info, "Starting to load layer templates...");
    const fs::path stockFolder = StockTemplatesFolder();
    const fs::path userFolder = UserTemplatesFolder();
    LogMessage(kCategory, LogLevel_Info, "Loading stock layer templates from \"%s\".", stockFolder.string().c_str());
    if (!EnsureTemplateFolder(stockFolder))
    {
        // No templates are loaded this time, but the user folder is made now so that templates
        // dropped before the next load are not ignored for want of it.
        if (!IsDirectory(userFolder)) CreateDirectoriesLogged(userFolder);
        return;
    }
    std::vector<fs::path> stockNames;
    for (const fs::directory_entry& entry : RegularFiles(stockFolder)) LoadStockTemplate(stockNames, entry);

    LogMessage(kCategory, LogLevel_Info, "Loading user layer templates from \"%s\".", userFolder.string().c_str());
    if (!EnsureTemplateFolder(userFolder)) return;
    for (const fs::directory_entry& entry : RegularFiles(userFolder)) LoadUserTemplate(stockNames, entry);
    LogMessage(kCategory, LogLevel_Info, "Loading layer templates finished. %d templates loaded.",
               static_cast<int>(GetLayerTemplates().size()));
}


bool WriteLayerTemplateInfo(const LayerTemplateInfo& info)
{
    std::error_code ec;
    if (!fs::exists(info.path, ec) || ec) return false;
    std::string text;
    if (!ReadTextFile(info.path, text)) return false;
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, text, kCategory, info.path.string()) || !doc.IsObject()) return false;

    // EraseMember keeps the order of the other members (RemoveMember would move the last one).
    for (const char* key : {"Category", "Stock", "Shortcut", "Keywords"})
    {
        for (auto m = doc.FindMember(key); m != doc.MemberEnd(); m = doc.FindMember(key)) doc.EraseMember(m);
    }
    auto& alloc = doc.GetAllocator();
    doc.AddMember("Category", rapidjson::Value(info.category.data(), static_cast<rapidjson::SizeType>(info.category.size()), alloc), alloc);
    doc.AddMember("Stock", info.stock, alloc);
    doc.AddMember("Shortcut", info.shortcut, alloc);
    doc.AddMember("Keywords", rapidjson::Value(info.keywords.data(), static_cast<rapidjson::SizeType>(info.keywords.size()), alloc), alloc);

    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    // The write reports its own failure; only a written file counts as updated.
    if (!WriteTextFile(info.path, std::string_view(buffer.GetString(), buffer.GetSize()))) return false;
    LogMessage(kCategory, LogLevel_Info, "Template \"%s\" updated.", info.path.string().c_str());
    return true;
}

void BindLayerTemplateHooks()
{
    LayerTemplateHooks& hooks = GetLayerTemplateHooks();
    hooks.reload = [] {
        if (ProjectManager* pm = GetProjectManager()) pm->LoadLayerTemplates();
    };
    hooks.userFolder = [] { return UserTemplatesFolder(); };
    hooks.versionText = [] { return ProgramVersion().Build; };
    hooks.beginVersionedRead = [](int64_t versionTag, const std::string& versionText) {
        if (ProjectManager* pm = GetProjectManager()) pm->BeginTemplateRead(versionTag, versionText);
    };
    hooks.endVersionedRead = [] {
        if (ProjectManager* pm = GetProjectManager()) pm->EndTemplateRead();
    };
}
