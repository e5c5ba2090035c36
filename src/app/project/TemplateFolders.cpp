// Template folders: copying dropped templates into the user folder and clearing out the
// files of the old single-folder layout.
#include "app/project/TemplateFolders.h"

#include "app/project/ProjectManager.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "core/util/TextConversion.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kCategory = "Templates";

bool IsDirectory(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A removal whose failure is remembered on the manager; the load reports it once afterwards.
void RemoveLegacyFile(const fs::path& path, ProjectManager& manager)
{
    std::error_code ec;
    fs::remove(path, ec);
    if (!ec) return;
    manager.oldTemplateDeleteFailed = true;
    manager.oldTemplateDeleteError = ec.message();
}
}

fs::path TemplatesFolder() { return GetProgramDataPath() / "templates"; }
fs::path StockTemplatesFolder() { return TemplatesFolder() / "stock"; }
fs::path UserTemplatesFolder() { return TemplatesFolder() / "user"; }

int CopyTemplatesToUserFolder(const std::vector<fs::path>& paths, ProjectManager* manager)
{
    const fs::path folder = UserTemplatesFolder();
    if (!IsDirectory(folder)) return 0;

    int copied = 0;
    for (const fs::path& source : paths)
    {
        const fs::path target = folder / source.filename();
        std::error_code ec;
        // A template dropped from the user folder itself is already in place; replacing it
        // would delete the only copy before copying it.
        if (fs::equivalent(source, target, ec)) continue;
        ec.clear();
        if (fs::exists(target, ec))
        {
            // The stored text has a closing quote and no opening one.
            LogMessage(kCategory, LogLevel_Info, "Replacing %s\"", PathToUtf8(source.filename()).c_str());
            if (!DeleteFileLogged(target)) continue;
        }
        if (CopyFileLogged(target, source, false)) ++copied;
    }
    if (copied > 0)
    {
        LogMessage(kCategory, LogLevel_Info, "%d new template/s", copied);
        if (manager)
        {
            manager->AddNotification(LogLevel_Success, "%d new template/s", copied);
            manager->LoadLayerTemplates();
        }
    }
    return copied;
}

void TransferLegacyTemplate(const fs::directory_entry& entry, ProjectManager& manager)
{
    const fs::path& path = entry.path();
    if (path.extension() != ".lay") return;

    std::string text;
    if (!ReadTextFile(path, text)) return;
    rapidjson::Document doc;
    const bool parsed = vxplatform::ParseOutsideJson(doc, text, kCategory, path.string());
    // A root that is not an object is no template either: it stays, like unparsable text,
    // rather than being deleted unseen.
    if (!parsed || !doc.IsObject())
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to parse template file \"%s\".", path.string().c_str());
        return;
    }

    auto stock = doc.FindMember("Stock");
    if (stock == doc.MemberEnd() || stock->value.IsTrue())
    {
        RemoveLegacyFile(path, manager);
        return;
    }

    const std::string name = PathToUtf8(path.filename());
    std::error_code ec;
    fs::rename(path, UserTemplatesFolder() / path.filename(), ec);
    if (ec)
        LogMessage(kCategory, LogLevel_Info, "Template \"%s\" could not be transfered. %s.", name.c_str(),
                   ec.message().c_str());
    else
        LogMessage(kCategory, LogLevel_Info, "Transfered template \"%s\" to user folder.", name.c_str());
}
