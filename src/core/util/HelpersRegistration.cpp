#include "core/util/HelpersRegistration.h"

#include "core/util/ConsolePrint.h"
#include "core/util/FileDialogService.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/FileWatcher.h"
#include "core/util/Logger.h"
#include "core/util/MachineEntry.h"
#include "core/util/ProjectPath.h"
#include "core/wiring/Registrar.h"

#include <memory>

namespace
{
std::unique_ptr<FileWatcher> gOwnedFileWatcher;

// The watcher runs only on the cluster's Primary: each frame it is started when it is not
// running and its conditions hold (a project folder, a root); Start refuses otherwise.
void FileWatcherStep()
{
    FileWatcher* watcher = GetFileWatcher();
    if (!watcher) return;
    // The polling thread scans by what the project setting says now, read here.
    watcher->FollowSettings();
    if (watcher->IsRunning() || watcher->Root().empty()) return;
    const std::vector<MachineEntry*>& machines = MachineEntryList();
    if (!machines.empty() && machines.front()->NodeRole() != MachineRole_Primary) return;
    if (CurrentProjectPath().empty()) return;
    watcher->Start();
}
}

void RegisterHelpers(Registrar& r)
{

    // The clipboard, file-dialog and drag-and-drop records are process-wide values that exist
    // from the first use; their rows only keep their places in the order.
    r.Controller(ControllerRow::ClipboardText, [] {});
    r.Controller(ControllerRow::FileDialogRecord, [] {});
    r.Controller(ControllerRow::DragPayload, [] {});
    r.Controller(ControllerRow::FileWatcher, [] {
        gOwnedFileWatcher = std::make_unique<FileWatcher>();
        SetFileWatcher(gOwnedFileWatcher.get());
    });

    // The desktop's helper programs that have ended: a file dialog's answer, and an opener
    // that found nothing to open a path with (its warning reaches the status line).
    r.Update(UpdateRow::FinishedFileDialog, [] {
        CollectFileDialogResult();
        ReapShellOpenChildren();
    });
    r.Update(UpdateRow::LoggerTick, [] {
        if (Logger* logger = GetLogger()) logger->Tick();
    });
    r.Update(UpdateRow::FileWatcher, [] { FileWatcherStep(); });

    // A file dialog still open holds a worker thread and perhaps a dialog process: both end
    // here, and its answer is dropped.
    r.Shutdown(ShutdownRow::FileDialog, [] { CancelFileDialog(); });
    r.Shutdown(ShutdownRow::LogFlush, [] {
        if (Logger* logger = GetLogger()) logger->FlushToFile();
    });
    r.Shutdown(ShutdownRow::ClosingLine, [] {
        if (Logger* logger = GetLogger()) logger->WriteClosingLine();
    });
    r.Shutdown(ShutdownRow::FileWatcher, [] {
        // Lets the watcher's thread go (it ends at its next file); the watch list is emptied.
        if (FileWatcher* watcher = GetFileWatcher()) watcher->Stop();
    });
    r.Shutdown(ShutdownRow::ConsoleClosingLine, [] { ConsolePrint("Closing application\n"); });
}

void UnregisterHelpers()
{
    // A dialog still open (or finished after the last update) is ended and its worker joined.
    CancelFileDialog();
    if (GetFileWatcher() == gOwnedFileWatcher.get()) SetFileWatcher(nullptr);
    // A polling thread held inside a scan by a read that does not return (a network share that
    // stopped answering) still reads the watcher: destroying it would wait for that read, and
    // the quit with it, for ever. Stopped, the thread ends once the read returns; the watcher
    // is left to the process's end rather than freed under it.
    if (gOwnedFileWatcher && gOwnedFileWatcher->IsRunning()) gOwnedFileWatcher->Stop();
    if (gOwnedFileWatcher && gOwnedFileWatcher->ThreadInScan())
    {
        (void)gOwnedFileWatcher.release();
        return;
    }
    gOwnedFileWatcher.reset();
}
