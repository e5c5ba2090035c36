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

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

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

// ".lay" in any case: older versions saved templates under upper-case names too.
bool HasTemplateExtension(const fs::path& path)
{
    const std::string extension = path.extension().string();
    if (extension.size() != 4 || extension[0] != '.') return false;
    for (std::size_t i = 1; i < 4; ++i)
        if (std::tolower(static_cast<unsigned char>(extension[i])) != ".lay"[i]) return false;
    return true;
}

// Anything but a clear "not there" counts as taken, so an unreadable entry is never written
// over. A folder that is missing or no folder leaves the name free: the move then fails with
// that reason.
bool EntryTaken(const fs::path& path)
{
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (!ec && fs::exists(status)) return true;
    return ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
}

// A name in the user folder is free when no file of the user's has it and no stock template
// has it either, its extension in either case: the load skips a user template named like a
// stock one, so the moved template would be kept but never offered.
bool NameTaken(const fs::path& name)
{
    if (EntryTaken(UserTemplatesFolder() / name)) return true;
    const fs::path stem = name.stem();
    for (const char* extension : {".lay", ".LAY"})
        if (EntryTaken(StockTemplatesFolder() / fs::path(stem.string() + extension))) return true;
    return EntryTaken(StockTemplatesFolder() / name);
}

// The n-th name tried for a moved template: its own name first, then "Name (2).lay",
// "Name (3).lay", ... The loader takes ".lay" and ".LAY"; another mix of cases becomes ".lay".
fs::path CandidateName(const fs::path& original, int n)
{
    std::string extension = original.extension().string();
    if (extension != ".lay" && extension != ".LAY") extension = ".lay";
    std::string name = original.stem().string();
    if (n > 1) name += " (" + std::to_string(n) + ")";
    return fs::path(name + extension);
}

// Moves source to target unless target exists, in one step where the file system can: a file
// that appears there meanwhile is never replaced. False with the reason in ec; ec is
// errc::file_exists when the name was taken.
bool MoveWithoutReplacing(const fs::path& source, const fs::path& target, std::error_code& ec)
{
    ec.clear();
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
    const int failure = errno;
    if (failure != EINVAL && failure != ENOSYS)
    {
        ec = std::error_code(failure, std::generic_category());
        return false;
    }
    // A file system without the no-replace rename: the name was found free just before.
    fs::rename(source, target, ec);
    return !ec;
}

// Where a replacing template is copied before it takes the old one's place: not a ".lay",
// so that a load never takes it for a template.
fs::path IncomingName(const fs::path& target)
{
    fs::path incoming = target;
    incoming += ".incoming";
    return incoming;
}

// The old template's second name while a replacement takes its place; not a ".lay" either.
fs::path KeptName(const fs::path& target)
{
    fs::path kept = target;
    kept += ".previous";
    return kept;
}

constexpr int kMaxNameTries = 1000;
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
            // The new copy is made whole beside the old one before the old one goes: a copy
            // that cannot be made (a full disk, a drop that cannot be read) leaves the user's
            // template as it was instead of taking it away with nothing in its place.
            const fs::path incoming = IncomingName(target);
            if (!DeleteFileLogged(incoming) || !CopyFileLogged(incoming, source, false)) continue;
            // A second name for the old template until the copy has its place, so that a move
            // that fails after the old name went (a file held by another program) brings it
            // back. Where no second name can be made, the replacement goes on as before.
            const fs::path kept = KeptName(target);
            const bool hasKept = DeleteFileLogged(kept) && ::link(target.c_str(), kept.c_str()) == 0;
            if (!DeleteFileLogged(target))
            {
                DeleteFileLogged(incoming);
                if (hasKept) DeleteFileLogged(kept);
                continue;
            }
            if (MoveFileLogged(target, incoming))
            {
                ++copied;
                if (hasKept) DeleteFileLogged(kept);
                continue;
            }
            // The old template takes its name again; the copy of the drop goes. Should even that
            // fail, both stay where they are, so that nothing of the user's is lost.
            if (hasKept && ::link(kept.c_str(), target.c_str()) == 0)
            {
                DeleteFileLogged(kept);
                DeleteFileLogged(incoming);
            }
            continue;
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
    if (!HasTemplateExtension(path)) return;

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

    // The user's own template: it moves into the user folder and never replaces a template
    // already there; when its name is taken it takes the first free "Name (n).lay".
    const std::string name = PathToUtf8(path.filename());
    // The old layout had no user folder, so the first load after it makes one to move into. A
    // name taken by anything else (a file) is left to fail the move with its reason.
    if (!EntryTaken(UserTemplatesFolder())) CreateDirectoriesLogged(UserTemplatesFolder());
    std::error_code ec;
    for (int n = 1; n <= kMaxNameTries; ++n)
    {
        const fs::path candidate = CandidateName(path.filename(), n);
        if (NameTaken(candidate)) continue;
        if (MoveWithoutReplacing(path, UserTemplatesFolder() / candidate, ec))
        {
            const std::string moved = PathToUtf8(candidate);
            if (candidate == path.filename())
                LogMessage(kCategory, LogLevel_Info, "Transfered template \"%s\" to user folder.", name.c_str());
            else if (n == 1)
                LogMessage(kCategory, LogLevel_Info, "Transfered template \"%s\" to user folder as \"%s\".", name.c_str(),
                           moved.c_str());
            else
                LogMessage(kCategory, LogLevel_Warning,
                           "Transfered template \"%s\" to user folder as \"%s\", since \"%s\" is taken there.",
                           name.c_str(), moved.c_str(), PathToUtf8(CandidateName(path.filename(), 1)).c_str());
            return;
        }
        if (ec != std::errc::file_exists) break;
    }
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    LogMessage(kCategory, LogLevel_Info, "Template \"%s\" could not be transfered. %s.", name.c_str(),
               ec.message().c_str());
}
