#include "core/util/InAppFileDialogService.h"

InAppFileDialogService::Request InAppFileDialogService::Pending()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRequest;
}

void InAppFileDialogService::Answer(uint64_t serial, FileDialogPaths paths)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (serial == 0 || serial != mRequest.serial || mAnswered) return;
        mAnswer = std::move(paths);
        mAnswered = true;
    }
    mWake.notify_all();
}

void InAppFileDialogService::Cancel()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCancelled = true;
    }
    mWake.notify_all();
}

void InAppFileDialogService::Resume()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCancelled = false;
}

FileDialogPaths InAppFileDialogService::Ask(int kind, const std::filesystem::path& start,
                                            const std::vector<std::string>& filters)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (mCancelled) return {};
    mRequest = Request{++mLastSerial, kind, start, filters};
    mAnswer.clear();
    mAnswered = false;
    mWake.wait(lock, [this] { return mAnswered || mCancelled; });
    FileDialogPaths answer = mAnswered ? std::move(mAnswer) : FileDialogPaths();
    // The window sees no request any more and closes.
    mRequest = Request{};
    mAnswer.clear();
    mAnswered = false;
    return answer;
}

std::filesystem::path InAppFileDialogService::OpenFile(const std::filesystem::path& start, const std::vector<std::string>& filters)
{
    FileDialogPaths p = Ask(FileDialog_OpenFile, start, filters);
    return p.empty() ? std::filesystem::path() : p.front();
}

std::filesystem::path InAppFileDialogService::SaveFile(const std::filesystem::path& start, const std::vector<std::string>& filters)
{
    FileDialogPaths p = Ask(FileDialog_SaveFile, start, filters);
    return p.empty() ? std::filesystem::path() : p.front();
}

std::filesystem::path InAppFileDialogService::ChooseFolder(const std::filesystem::path& initialFolder)
{
    FileDialogPaths p = Ask(FileDialog_ChooseFolder, initialFolder, {});
    return p.empty() ? std::filesystem::path() : p.front();
}

FileDialogPaths InAppFileDialogService::OpenFiles(const std::filesystem::path& start, const std::vector<std::string>& filters)
{
    return Ask(FileDialog_OpenFiles, start, filters);
}

InAppFileDialogService& GetInAppFileDialog()
{
    static InAppFileDialogService service;
    return service;
}
