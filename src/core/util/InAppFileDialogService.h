// The program's own file dialog, for a desktop where no dialog tool can be used: a call from the
// dialog worker posts its request here and waits; the main window's user interface shows the
// request each frame and posts the user's answer. Nothing here blocks the main thread.
#pragma once

#include "core/util/FileDialogService.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

class InAppFileDialogService : public FileDialogService
{
public:
    struct Request
    {
        uint64_t serial = 0;  // 0: no request waits
        int kind = FileDialog_None;
        std::filesystem::path start;
        std::vector<std::string> filters;
    };

    // Main thread: the request that waits for an answer now (serial 0 when none).
    Request Pending();
    // Main thread: answers the request of this serial; an empty list is a cancel. An answer to
    // a request that no longer waits (cancelled meanwhile) is dropped.
    void Answer(uint64_t serial, FileDialogPaths paths);

    void Cancel() override;
    void Resume() override;
    std::filesystem::path OpenFile(const std::filesystem::path& start, const std::vector<std::string>& filters) override;
    std::filesystem::path SaveFile(const std::filesystem::path& start, const std::vector<std::string>& filters) override;
    std::filesystem::path ChooseFolder(const std::filesystem::path& initialFolder) override;
    FileDialogPaths OpenFiles(const std::filesystem::path& start, const std::vector<std::string>& filters) override;

private:
    FileDialogPaths Ask(int kind, const std::filesystem::path& start, const std::vector<std::string>& filters);

    std::mutex mMutex;
    std::condition_variable mWake;
    Request mRequest;
    FileDialogPaths mAnswer;
    bool mAnswered = false;
    bool mCancelled = false;
    uint64_t mLastSerial = 0;
};

// The one instance, which the main window draws.
InAppFileDialogService& GetInAppFileDialog();
