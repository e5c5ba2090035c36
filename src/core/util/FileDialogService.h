// File dialogs that never block the main thread. The dialog runs on a worker thread, one at a
// time; the per-frame collection on the main thread hands the chosen paths to the requester.
//
// The requester is held weakly: a requester that goes away while its dialog is open simply
// gets nothing, and its result is dropped.
//
// The dialogs themselves come from one FileDialogService: on a desktop zenity when it is
// installed, else (or when zenity cannot show a dialog) the program's own dialog in the main
// window; a scripted queue in tests; and in a headless run a service that cancels at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using FileDialogPaths = std::vector<std::filesystem::path>;

enum FileDialogKind : int
{
    FileDialog_OpenFile = 0,
    FileDialog_SaveFile = 1,
    FileDialog_ChooseFolder = 2,
    FileDialog_OpenFiles = 3,
    FileDialog_None = 4,  // after a collection
};

// The requester's signal: every connected slot receives the chosen paths on the main thread.
// Keep it in a shared_ptr for as long as its owner lives.
class FileDialogRequester
{
public:
    void Connect(std::function<void(const FileDialogPaths&)> slot) { mSlots.push_back(std::move(slot)); }
    void Emit(const FileDialogPaths& paths)
    {
        for (auto& slot : mSlots) slot(paths);
    }
    // Told instead when the user closed the dialog without choosing anything: a requester that
    // armed something for the answer (a quit after a save) lets it go.
    void ConnectCancelled(std::function<void()> slot) { mCancelledSlots.push_back(std::move(slot)); }
    void EmitCancelled()
    {
        for (auto& slot : mCancelledSlots) slot();
    }

private:
    std::vector<std::function<void(const FileDialogPaths&)>> mSlots;
    std::vector<std::function<void()>> mCancelledSlots;
};

// The platform's modal dialogs; each call blocks its (worker) thread until the user answers.
// An empty result (or list) is a cancelled dialog.
class FileDialogService
{
public:
    virtual ~FileDialogService() = default;
    // From another thread: the dialog open now ends as if the user had cancelled it, and so
    // does every dialog asked for until Resume. The shut-down uses it to get the worker back.
    virtual void Cancel() {}
    virtual void Resume() {}
    virtual std::filesystem::path OpenFile(const std::filesystem::path& start, const std::vector<std::string>& filters) = 0;
    virtual std::filesystem::path SaveFile(const std::filesystem::path& start, const std::vector<std::string>& filters) = 0;
    virtual std::filesystem::path ChooseFolder(const std::filesystem::path& initialFolder) = 0;
    virtual FileDialogPaths OpenFiles(const std::filesystem::path& start, const std::vector<std::string>& filters) = 0;
};

// zenity started with an argument vector (no shell); waits are bounded. A cancel ends the
// zenity process. When zenity cannot show a dialog (it does not start, cannot open the
// display, fails or crashes) the fallback is asked instead; without one that dialog is
// cancelled. The user's own cancel is never passed on.
class ZenityFileDialogService : public FileDialogService
{
public:
    explicit ZenityFileDialogService(FileDialogService* fallback = nullptr) : mFallback(fallback) {}
    void Cancel() override;
    void Resume() override;
    std::filesystem::path OpenFile(const std::filesystem::path& start, const std::vector<std::string>& filters) override;
    std::filesystem::path SaveFile(const std::filesystem::path& start, const std::vector<std::string>& filters) override;
    std::filesystem::path ChooseFolder(const std::filesystem::path& initialFolder) override;
    FileDialogPaths OpenFiles(const std::filesystem::path& start, const std::vector<std::string>& filters) override;

    // The argument vector of one dialog (without a desktop nothing is started); for tests.
    static std::vector<std::string> BuildArguments(int kind, const std::filesystem::path& start,
                                                   const std::vector<std::string>& filters);

private:
    // True with the chosen paths (none: cancelled); false when zenity could not show the dialog.
    bool Run(int kind, const std::filesystem::path& start, const std::vector<std::string>& filters,
             FileDialogPaths& paths);
    std::atomic<bool> mCancelled{false};
    FileDialogService* mFallback = nullptr;
};

// Answers from a queue, in order; a call waits until an answer is queued (or the queue is
// closed, which cancels every waiting and later call; or Cancel, which does so until Resume).
// Remembers what each call was asked.
class ScriptedFileDialogService : public FileDialogService
{
public:
    struct Call
    {
        int kind = FileDialog_None;
        std::filesystem::path start;
        std::vector<std::string> filters;
    };

    void PushAnswer(FileDialogPaths answer);
    void Close();
    void Cancel() override;
    void Resume() override;
    std::vector<Call> Calls();
    // Blocks until count calls have been asked (a dialog is open), at most for limit.
    bool WaitForCalls(size_t count, std::chrono::milliseconds limit);

    std::filesystem::path OpenFile(const std::filesystem::path& start, const std::vector<std::string>& filters) override;
    std::filesystem::path SaveFile(const std::filesystem::path& start, const std::vector<std::string>& filters) override;
    std::filesystem::path ChooseFolder(const std::filesystem::path& initialFolder) override;
    FileDialogPaths OpenFiles(const std::filesystem::path& start, const std::vector<std::string>& filters) override;

private:
    FileDialogPaths Next(int kind, const std::filesystem::path& start, const std::vector<std::string>& filters);

    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<FileDialogPaths> mAnswers;
    std::vector<Call> mCalls;
    bool mClosed = false;
    bool mCancelled = false;
};

// The service dialogs use: the one set here; else, on a desktop, zenity when it is on PATH
// (falling back to the program's own dialog) or the program's own dialog; else one that
// cancels at once.
FileDialogService& GetFileDialogService();
// Not owned; null returns to the default choice. Set it while no dialog is open.
void SetFileDialogService(FileDialogService* service);
// Whether the program's main window is on a desktop, where a user can answer a dialog (and
// the main window draws the program's own one). The shell sets it at start-up; false (the
// default, and a headless run) cancels every dialog at once.
void SetFileDialogDesktop(bool desktop);

// The one process-wide dialog record.
struct AsyncFileDialog
{
    std::atomic<int> state{0};  // 0 idle, 1 running, 2 done (waiting for the collection)
    FileDialogPaths results;
    std::shared_ptr<std::thread> worker;
    int kind = FileDialog_None;
    std::weak_ptr<FileDialogRequester> requester;
    std::vector<std::string> filters;
    std::filesystem::path startPath;
    // The service chosen for the open dialog (the one its cancel must reach).
    FileDialogService* service = nullptr;

    // The worker thread's body.
    void Run();
};

AsyncFileDialog& GetAsyncFileDialog();

// Starts a dialog; false (and nothing shown) while one is open or its result is not collected.
// Filters are extensions without the dot ("vx"); "*.xml" or ".xml" is taken as "xml".
bool ShowFileDialogAsync(int kind, const std::shared_ptr<FileDialogRequester>& requester,
                         const std::vector<std::string>& filters, const std::filesystem::path& startPath);

// The per-frame collection on the main thread: joins a finished worker, makes the record idle
// again and then hands the results to a requester that still exists (whose slots may ask for
// the next dialog straight away).
void CollectFileDialogResult();

// The shut-down's end of the dialogs (main thread): a dialog still open is cancelled through
// its service, its worker joined, and the record made idle without handing anything to the
// requester. The service takes dialogs again afterwards. Nothing when no dialog is open.
void CancelFileDialog();
