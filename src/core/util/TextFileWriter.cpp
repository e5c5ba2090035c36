// The atomic text-file writer and the access-problem record.
#include "core/util/TextFileWriter.h"

#include "core/util/AppHooks.h"
#include "core/util/LogMessage.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
std::mutex gProblemMutex;
FileAccessProblemRecord gProblem;
std::atomic<unsigned> gTempCounter{0};

bool WriteAll(int fd, std::string_view text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0)
    {
        ssize_t n = ::write(fd, p, left);
        if (n < 0)
        {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}
}

void ReportFileAccessProblem(int kind, const fs::path& path, const std::string& reason)
{
    {
        std::lock_guard<std::mutex> lock(gProblemMutex);
        gProblem.kind = kind;
        gProblem.path = path;
        gProblem.reason = reason;
    }
    // The dialog's hook is told outside the lock: it may read the record back.
    ReportAccessPermissionIssue(kind, path, reason);
}

FileAccessProblemRecord PeekFileAccessProblem()
{
    std::lock_guard<std::mutex> lock(gProblemMutex);
    return gProblem;
}

FileAccessProblemRecord TakeFileAccessProblem()
{
    std::lock_guard<std::mutex> lock(gProblemMutex);
    FileAccessProblemRecord r = gProblem;
    gProblem = FileAccessProblemRecord{};
    return r;
}

const char* FileAccessProblemText(int kind)
{
    switch (kind)
    {
    case FileAccess_CreateFolder: return "creating a folder.";
    case FileAccess_CreateFile: return "creating file.";
    case FileAccess_OpenFile: return "opening a file.";
    case FileAccess_WriteFile: return "writing to file.";
    default: return "";
    }
}

bool WriteTextFile(const fs::path& path, std::string_view text)
{
    std::error_code ec;
    fs::path parent = path.parent_path();
    if (!parent.empty())
    {
        fs::file_status st = fs::status(parent, ec);
        if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::none)
        {
            ec.clear();
            fs::create_directories(parent, ec);
            if (ec)
            {
                // The record names the file that was to be written; the line the folder.
                const std::string reason = std::strerror(ec.value());
                ReportFileAccessProblem(FileAccess_CreateFolder, path, reason);
                LogMessage("Filesystem", LogLevel_Error, "Failed to create folder \"%s\". %s.",
                           parent.string().c_str(), ec.message().c_str());
                return false;
            }
        }
    }
    bool existed = fs::exists(path, ec);
    if (existed && ::access(path.c_str(), W_OK) != 0)
    {
        // A read-only project stays read-only: the rename would replace it regardless.
        std::string reason = std::strerror(errno);
        ReportFileAccessProblem(FileAccess_OpenFile, path, reason);
        LogMessage("Filesystem", LogLevel_Error, "Failed to access file \"%s\". Error message: \"%s\".",
                   path.string().c_str(), reason.c_str());
        return false;
    }

    // A temporary name in the same folder, so that the rename never crosses file systems.
    fs::path temp = path;
    temp += ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(gTempCounter.fetch_add(1));
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        std::string reason = std::strerror(errno);
        ReportFileAccessProblem(existed ? FileAccess_OpenFile : FileAccess_CreateFile, path, reason);
        LogMessage("Filesystem", LogLevel_Error,
                   existed ? "Failed to access file \"%s\". Error message: \"%s\"."
                           : "Failed to create file \"%s\". Error message: \"%s\".",
                   path.string().c_str(), reason.c_str());
        return false;
    }
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    std::string reason = ok ? std::string() : std::strerror(errno);
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        reason = std::strerror(errno);
    }
    if (ok && existed)
    {
        // Keep the permissions of the file being replaced.
        fs::file_status old = fs::status(path, ec);
        if (!ec) fs::permissions(temp, old.permissions(), ec);
        ec.clear();
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0)
    {
        ok = false;
        reason = std::strerror(errno);
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        ReportFileAccessProblem(FileAccess_WriteFile, path, reason);
        LogMessage("Filesystem", LogLevel_Error, "Failed to write to file \"%s\". Error message: \"%s\".",
                   path.string().c_str(), reason.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dirFd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool OpenOutputFile(const fs::path& path, std::ofstream& stream)
{
    stream.open(path, std::ios::out | std::ios::trunc);
    if (stream.good()) return true;
    std::string reason = std::strerror(errno);
    ReportFileAccessProblem(FileAccess_OpenFile, path, reason);
    LogMessage("Filesystem", LogLevel_Error, "Failed to access file \"%s\". Error message: \"%s\".",
               path.string().c_str(), reason.c_str());
    return false;
}
