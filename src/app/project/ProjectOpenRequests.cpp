// The open-request step: a project file asked for by the user, the command line or a peer is
// version-checked first; a file of an older version waits for the user's go-ahead (on the
// Primary), gets its backup copy and is then handed to the open request. A chosen template
// goes the same way as a sample.
#include "core/util/TextFileWriter.h"
#include "app/project/ProjectManager.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "core/util/TextConversion.h"
#include "core/util/ProjectFileProbe.h"
#include "app/project/ProjectFileFormat.h"

#include <algorithm>
#include <cctype>
#include <rapidjson/document.h>

namespace fs = std::filesystem;

namespace
{
// The project extension check of the open step: the lower-cased extension, dot included, must
// occur in ".vx" (a file without an extension passes too).
bool HasProjectLikeExtension(const fs::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::string(kProjectExtension).find(ext) != std::string::npos;
}
}

void ProjectManager::SetPendingOpenPath(const fs::path& path)
{
    // The waiting question was about the file (or template) asked for before: answered, it
    // would open this one unchecked, backed up under the other file's version.
    if (versionNoticePending && path != pendingOpenPath)
    {
        versionNoticePending = false;
        versionFlags[1] = versionFlags[3] = versionFlags[5] = versionFlags[7] = false;
        chosenTemplateLink.clear();
    }
    pendingOpenPath = path;
}

void ProjectManager::RequestClusterOpen(const fs::path& path)
{
    SetPendingOpenPath(path);
    pendingClusterOpenPath = path;
}

void ProjectManager::TakePendingOpenPath()
{
    const bool forCluster = !pendingClusterOpenPath.empty() && pendingClusterOpenPath == pendingOpenPath;
    pendingClusterOpenPath.clear();
    RequestOpenProject(pendingOpenPath);
    // The load that this open starts is the cluster's (see StepRequestMachine).
    if (forCluster) clusterOpenProjectPath = openProjectPath;
    pendingOpenPath.clear();
}

void ProjectManager::RequestOpenProjectFile(const fs::path& path)
{
    // A new request replaces one that waited for its version question, a template's too: kept,
    // the template would be checked again once this project is open and ask its question anew.
    if (versionNoticePending) chosenTemplateLink.clear();
    versionNoticePending = false;
    versionFlags[1] = versionFlags[3] = versionFlags[5] = versionFlags[7] = false;
    SetPendingOpenPath(path);
    pendingClusterOpenPath.clear();
    ProcessOpenRequests();
}

bool ProjectManager::AnswerVersionNotice(bool goAhead)
{
    if (!versionNoticePending) return false;
    if (goAhead)
    {
        // The next open-request step makes the backup and opens the file.
        versionFlags[7] = true;
        return true;
    }
    versionNoticePending = false;
    versionFlags[1] = versionFlags[3] = versionFlags[5] = versionFlags[7] = false;
    pendingOpenPath.clear();
    pendingClusterOpenPath.clear();
    chosenTemplateLink.clear();
    return false;
}

bool ProjectManager::CheckSampleFile(const fs::path& path)
{
    if (openedFromCommandLine) return true;
    return CheckProjectFile(path);
}

void ProjectManager::ProcessOpenRequests()
{
    // A request that comes while a load runs (the Primary's, a node program's, QA's) waits for
    // that load to end: the end of a load may clear the open request it was started by, and a
    // request taken now would turn into a new, empty project.
    if (IsLoading()) return;
    if (versionNoticePending)
    {
        // Machines that are not the Primary, and sessions opened from the command line, go on
        // without asking; the Primary waits for the user's answer.
        bool mayAsk = IsLocalPrimary() && !openedFromCommandLine;
        if (!versionFlags[7] && mayAsk) return;
        versionFlags[7] = false;
        versionNoticePending = false;
        if (!pendingOpenPath.empty())
        {
            bool olderMajor = versionFlags[3];
            bool olderMinor = versionFlags[5];
            if (olderMajor || olderMinor)
            {
                // The upgrade rewrites the file; the copy keeps the original. An existing
                // backup is never replaced (the copy reports why).
                fs::path backup = BackupPathFor(pendingOpenPath, olderMajor, projectVersion);
                if (CopyFileLogged(backup, pendingOpenPath, false))
                    LogMessage("Project", LogLevel_Info, "Backup project created (\"%s\")",
                               PathToUtf8(backup).c_str());
            }
            TakePendingOpenPath();
        }
        if (!chosenTemplateLink.empty())
        {
            // Read once: a template that cannot be read now is let go with its error line.
            if (std::string text; ReadChosenTemplate(text)) RequestOpenProjectText(std::move(text));
            chosenTemplateLink.clear();
        }
        versionFlags[1] = versionFlags[3] = versionFlags[5] = false;
        return;
    }
    if (!pendingOpenPath.empty())
    {
        fs::path path = pendingOpenPath;
        if (!HasProjectLikeExtension(path)) legacyCleanupPending = false;
        // Only the start-up's own open skips the check. Every later one is checked, so that an
        // older project gets its backup copy before the upgrade; the first open to come through
        // is the start-up's or has taken its place.
        const bool unasked = openedFromCommandLine && !unaskedStartupOpen.empty() && path == unaskedStartupOpen;
        unaskedStartupOpen.clear();
        if (unasked || CheckProjectFile(path))
            TakePendingOpenPath();
        else if (!versionNoticePending)
        {
            pendingOpenPath.clear();  // unreadable or not JSON: the check said why
            pendingClusterOpenPath.clear();
        }
        else if (openedFromCommandLine)
            ProcessOpenRequests();  // asks nobody: the copy is made and the file opens at once
        // Otherwise the path waits for the answer to the version question.
        return;
    }
    if (!chosenTemplateLink.empty())
    {
        // A template opens through the text path, as a new untitled project. One that cannot be
        // read, or is no JSON, is let go with the one line that says why, as a project file is:
        // kept, it would be tried and logged again in every frame, and would open by itself over
        // whatever is open once its file turned up. A version question keeps it for the answer.
        std::string text;
        if (!ReadChosenTemplate(text))
            chosenTemplateLink.clear();
        else if (openedFromCommandLine || CheckProjectText(text))
        {
            RequestOpenProjectText(std::move(text));
            chosenTemplateLink.clear();
        }
        else if (!versionNoticePending)
            chosenTemplateLink.clear();
    }
}

void ProjectManager::SetChosenTemplateLink(const std::string& link) { chosenTemplateLink = DecodeWebText(link); }

bool ProjectManager::ReadChosenTemplate(std::string& text) const
{
    const fs::path link = Utf8ToPath(chosenTemplateLink);
    if (!ReadWholeFile(link, text))
    {
        LogMessage("Project", LogLevel_Error, "Unable to open \"%s\"", chosenTemplateLink.c_str());
        return false;
    }
    // The web service's texts carry typographic characters as HTML references.
    text = DecodeWebText(text);
    // A template that is no JSON goes no further, also where its version is not asked about
    // (a session opened from the command line): the open project is cleared only for a load
    // that can start.
    rapidjson::Document probe;
    if (!ParseJsonText(probe, text, chosenTemplateLink))
    {
        LogMessage("Project", LogLevel_Error, "Unable to open \"%s\"", chosenTemplateLink.c_str());
        return false;
    }
    return true;
}

bool ProjectManager::ShowOpenProjectDialog()
{
    if (IsLoading()) return false;
    if (!mOpenRequester)
    {
        mOpenRequester = std::make_shared<FileDialogRequester>();
        mOpenRequester->Connect([this](const FileDialogPaths& paths) { openDialogDone.Emit(paths); });
    }
    // One filter, the extension without its dot; refused while another dialog is open.
    return ShowFileDialogAsync(FileDialog_OpenFile, mOpenRequester, {std::string(kProjectExtension).substr(1)},
                               fs::path());
}

bool ProjectManager::ShowImportFilesDialog()
{
    if (!mImportRequester)
    {
        mImportRequester = std::make_shared<FileDialogRequester>();
        mImportRequester->Connect([this](const FileDialogPaths& paths) { importFilesChosen.Emit(paths); });
    }
    return ShowFileDialogAsync(FileDialog_OpenFiles, mImportRequester, {}, fs::path());
}

bool ProjectManager::ShowSaveAsProjectDialog()
{
    if (IsLoading()) return false;
    if (!mSaveAsRequester)
    {
        mSaveAsRequester = std::make_shared<FileDialogRequester>();
        mSaveAsRequester->Connect([this](const FileDialogPaths& paths) { saveAsDialogDone.Emit(paths); });
        // A cancelled Save As saves nothing: a quit that waited for it must not end a later save.
        mSaveAsRequester->ConnectCancelled([this] { saveAsDialogDone.Emit(PathList{}); });
    }
    return ShowFileDialogAsync(FileDialog_SaveFile, mSaveAsRequester, {std::string(kProjectExtension).substr(1)},
                               fs::path());
}
