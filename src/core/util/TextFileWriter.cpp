// The atomic text-file writer and the access-problem record.
#include "core/util/TextFileWriter.h"

#include "core/util/AppHooks.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// This machine's mark in the names of its temporaries: eight hexadecimal digits of a hash of
// its machine id (of its host name where it has none). A folder that two machines save into
// holds the temporaries of both, and a process id says nothing about another machine's
// processes; the mark tells the sweep of left temporaries which ones are its own.
const std::string& MachineMark()
{
    static const std::string mark = [] {
        std::string id;
        for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"})
        {
            std::ifstream in(file);
            if (in && std::getline(in, id) && !id.empty()) break;
            id.clear();
        }
        if (id.empty())
        {
            char host[256] = {};
            if (::gethostname(host, sizeof host - 1) == 0) id = host;
        }
        uint32_t hash = 2166136261u;  // FNV-1a
        for (unsigned char c : id) hash = (hash ^ c) * 16777619u;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(hash));
        return std::string(text);
    }();
    return mark;
}

// The start of the temporary names of path: its file name, cut at a character when the name
// with ".tmp", a process id, a counter and the machine's mark would pass the 255 bytes a file
// name may have (a long name of a non-Latin script reaches that well before its own limit).
std::string TemporaryBase(const fs::path& path)
{
    constexpr size_t kRoomForSuffix = 48;
    constexpr size_t kLongest = 255 - kRoomForSuffix;
    return CutTextAtCharacter(path.filename().string(), kLongest);
}

// A temporary name beside path, in the same folder, so that the rename never crosses file
// systems: the file's name, ".tmp", this process's id, a counter and this machine's mark.
fs::path TemporaryBeside(const fs::path& path)
{
    return path.parent_path() / (TemporaryBase(path) + ".tmp" + std::to_string(::getpid()) + "-" +
                                 std::to_string(gTempCounter.fetch_add(1)) + "-" + MachineMark());
}

// Makes a rename into a folder durable.
void SyncFolder(const fs::path& parent)
{
    int dirFd = ::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0)
    {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

// The temporary files of path that writers of this machine which are gone left behind (a save
// killed on its way): each as large as the file, so a machine that crashes in its saves would
// fill its disk with them. A writer still running (this process, or another with that id)
// keeps its own. A temporary of another machine (another mark, or none: a writer that named
// its temporaries without one) may be a save in flight there, in a folder both machines
// share, and is never touched.
void RemoveLeftTemporaries(const fs::path& path)
{
    const std::string prefix = TemporaryBase(path) + ".tmp";
    const std::string mark = "-" + MachineMark();
    const fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    std::error_code ec;
    std::vector<fs::path> left;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + mark.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - mark.size(), mark.size(), mark) != 0)
            continue;
        // ".tmp", the writer's process id, "-", a counter, this machine's mark: nothing else.
        const std::string rest = name.substr(prefix.size(), name.size() - prefix.size() - mark.size());
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size() ||
            rest.find_first_not_of("0123456789-") != std::string::npos || rest.find('-', dash + 1) != std::string::npos)
            continue;
        const long pid = std::strtol(rest.substr(0, dash).c_str(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        left.push_back(it->path());
    }
    for (const fs::path& file : left) fs::remove(file, ec);
}

// The file that path names once every link on the way is followed (at most 40, as the
// system follows them); path itself when it is no link.
fs::path FollowLinks(const fs::path& path)
{
    fs::path p = path;
    std::error_code ec;
    for (int i = 0; i < 40; ++i)
    {
        if (!fs::is_symlink(fs::symlink_status(p, ec)) || ec) return p;
        fs::path next = fs::read_symlink(p, ec);
        if (ec) return p;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

// Puts temp in the place of path without replacing a file that is there; errno on false.
bool PlaceWithoutReplacing(const fs::path& temp, const fs::path& path)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without that rename: a second name that fails when the place is taken.
    if (::link(temp.c_str(), path.c_str()) == 0)
    {
        ::unlink(temp.c_str());
        return true;
    }
    return false;
}

// Ends a write of path through the temporary temp, open as fd, that the caller has filled; ok
// and error (an errno value) say how the filling went. Closes fd, gives the temporary the
// permissions of keepModeOf where that is named, and puts it in place: over path, or with
// replace false only where no file is. On a failure the temporary goes and error says why; on
// success the rename is made durable.
bool FinishTemporary(int fd, const fs::path& temp, const fs::path& path, bool replace, const fs::path* keepModeOf,
                     bool ok, int& error)
{
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok && keepModeOf)
    {
        std::error_code ec;
        fs::file_status old = fs::status(*keepModeOf, ec);
        if (!ec) fs::permissions(temp, old.permissions(), ec);
    }
    if (ok && !(replace ? ::rename(temp.c_str(), path.c_str()) == 0 : PlaceWithoutReplacing(temp, path)))
    {
        ok = false;
        error = errno;
    }
    if (!ok)
    {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(path.parent_path());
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

bool FileAccessProblemConcerns(const FileAccessProblemRecord& record, const fs::path& file)
{
    if (record.kind == FileAccess_None) return false;
    if (record.path == file) return true;
    if (record.kind != FileAccess_CreateFolder) return false;
    for (const fs::path& named : {file, FollowLinks(file)})
        for (fs::path up = named.parent_path(); !up.empty(); up = up.parent_path())
        {
            if (up == record.path) return true;
            if (up == up.parent_path()) break;
        }
    return false;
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

namespace
{
// Copies what remains of in to out; on false, error holds the failing call's errno.
bool CopyAll(int in, int out, int& error)
{
    std::vector<char> buffer(256u << 10);
    for (;;)
    {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got == 0) return true;
        if (got < 0)
        {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (!WriteAll(out, std::string_view(buffer.data(), static_cast<size_t>(got))))
        {
            error = errno;
            return false;
        }
    }
}

// Whether a temporary refused beside file (error, the open's errno) leaves the file to be
// written in place: the folder takes no new entry (no write permission on it, or closed to
// changes) but the file there exists and may be written.
bool WritableInPlace(const fs::path& file, int error)
{
    std::error_code ec;
    return (error == EACCES || error == EPERM) && fs::is_regular_file(file, ec) &&
           ::access(file.c_str(), W_OK) == 0;
}

// A regular file that no one may write: the read-only mark of a file, whoever runs the program.
bool IsMarkedReadOnly(const fs::path& file)
{
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Writes what write puts into the open descriptor over the existing file, truncating it; the
// file keeps its permissions. On false, failure names the step (FileAccess_OpenFile for the
// open, FileAccess_WriteFile for the rest: the part written stays) and reason the system's text.
bool OverwriteInPlace(const fs::path& file, const std::function<bool(int fd, int& error)>& write, int& failure,
                      std::string& reason)
{
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
    {
        failure = FileAccess_OpenFile;
        reason = std::strerror(errno);
        return false;
    }
    int error = 0;
    bool ok = write(fd, error);
    if (ok && ::fsync(fd) != 0)
    {
        ok = false;
        error = errno;
    }
    if (::close(fd) != 0 && ok)
    {
        ok = false;
        error = errno;
    }
    if (ok) return true;
    failure = FileAccess_WriteFile;
    reason = std::strerror(error);
    return false;
}

// OverwriteInPlace with text as what is written.
bool OverwriteWithText(const fs::path& file, std::string_view text, int& failure, std::string& reason)
{
    const auto write = [&](int fd, int& error)
    {
        if (WriteAll(fd, text)) return true;
        error = errno;
        return false;
    };
    return OverwriteInPlace(file, write, failure, reason);
}

// Writes text over the existing file in place; path is the caller's, for the messages.
bool WriteInPlace(const fs::path& file, const fs::path& path, std::string_view text)
{
    int failure = FileAccess_None;
    std::string reason;
    if (OverwriteWithText(file, text, failure, reason)) return true;
    ReportFileAccessProblem(failure, path, reason);
    LogMessage("Filesystem", LogLevel_Error,
               failure == FileAccess_OpenFile ? "Failed to access file \"%s\". Error message: \"%s\"."
                                              : "Failed to write to file \"%s\". Error message: \"%s\".",
               path.string().c_str(), reason.c_str());
    return false;
}
}

bool WriteTextFile(const fs::path& path, std::string_view text)
{
    std::error_code ec;
    // A file reached through a link is written where the link points: the text replaces the
    // file the link names and the link stays a link. Replacing the link itself would leave the
    // named file with its old text and cut the link. Messages keep the caller's path.
    const fs::path file = FollowLinks(path);
    fs::path parent = file.parent_path();
    if (!parent.empty())
    {
        fs::file_status st = fs::status(parent, ec);
        if (st.type() == fs::file_type::not_found || st.type() == fs::file_type::none)
        {
            ec.clear();
            fs::create_directories(parent, ec);
            if (ec)
            {
                // The record names the folder, as every "creating a folder." record does: the
                // dialog shows that folder's name and opens the one it was to be made in.
                const std::string reason = std::strerror(ec.value());
                ReportFileAccessProblem(FileAccess_CreateFolder, parent, reason);
                LogMessage("Filesystem", LogLevel_Error, "Failed to create folder \"%s\". %s.",
                           parent.string().c_str(), ec.message().c_str());
                return false;
            }
        }
    }
    bool existed = fs::exists(file, ec);
    // A folder in the file's place cannot be opened as the file: said so before any text is
    // written, where the rename at the end failed and the write was reported as the failure.
    const bool folderThere = existed && fs::is_directory(file, ec);
    // A file with no write permission for anyone is read-only for the administrator too, as the
    // user marked it so: access() lets root write it, and the rename would replace it.
    const bool readOnly = existed && !folderThere && IsMarkedReadOnly(file);
    if (folderThere || readOnly || (existed && ::access(file.c_str(), W_OK) != 0))
    {
        // A read-only project stays read-only: the rename would replace it regardless.
        std::string reason = std::strerror(folderThere ? EISDIR : readOnly ? EACCES : errno);
        ReportFileAccessProblem(FileAccess_OpenFile, path, reason);
        LogMessage("Filesystem", LogLevel_Error, "Failed to access file \"%s\". Error message: \"%s\".",
                   path.string().c_str(), reason.c_str());
        return false;
    }

    // What killed writes of this file left goes first: it may be the room this write needs.
    RemoveLeftTemporaries(file);
    const fs::path temp = TemporaryBeside(file);
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A folder that takes no new entry (no write permission on it, or closed to changes) still
    // lets a file there that may be written be written: in place, as no temporary can go
    // beside it. Such a save is not atomic; it is the only one the folder allows.
    if (fd < 0 && existed && WritableInPlace(file, errno)) return WriteInPlace(file, path, text);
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
    const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    // The file being replaced keeps its permissions.
    if (!FinishTemporary(fd, temp, file, true, existed ? &file : nullptr, ok, error))
    {
        const std::string reason = std::strerror(error);
        ReportFileAccessProblem(FileAccess_WriteFile, path, reason);
        LogMessage("Filesystem", LogLevel_Error, "Failed to write to file \"%s\". Error message: \"%s\".",
                   path.string().c_str(), reason.c_str());
        return false;
    }
    return true;
}

bool ReplaceFileWhole(const fs::path& path, std::string_view text, std::string& reason)
{
    std::error_code ec;
    if (!path.parent_path().empty()) fs::create_directories(path.parent_path(), ec);
    if (ec)
    {
        reason = ec.message();
        return false;
    }
    RemoveLeftTemporaries(path);
    const fs::path temp = TemporaryBeside(path);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        const int error = errno;
        // The folder takes no new file, but the file there may be written: as WriteTextFile.
        if (WritableInPlace(path, error))
        {
            int failure = FileAccess_None;
            return OverwriteWithText(path, text, failure, reason);
        }
        reason = std::strerror(error);
        return false;
    }
    const bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (!FinishTemporary(fd, temp, path, true, nullptr, ok, error))
    {
        reason = std::strerror(error);
        return false;
    }
    return true;
}

bool CopyFileWhole(const fs::path& destination, const fs::path& source, bool replace, std::string& reason)
{
    // Opened without waiting: a named pipe would hold the open until a writer came, and a pipe
    // or device is refused below as no file. A regular file reads as ever once it is known.
    const int in = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st{};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
    {
        reason = std::strerror(in < 0 ? errno : EINVAL);
        if (in >= 0) ::close(in);
        return false;
    }
    if (const int flags = ::fcntl(in, F_GETFL); flags >= 0) ::fcntl(in, F_SETFL, flags & ~O_NONBLOCK);
    std::error_code ec;
    if (!replace && fs::exists(fs::symlink_status(destination, ec)))
    {
        ::close(in);
        reason = std::strerror(EEXIST);
        return false;
    }
    RemoveLeftTemporaries(destination);
    const fs::path temp = TemporaryBeside(destination);
    const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0)
    {
        const int error = errno;
        // The folder takes no new file, but the file being replaced may be written: copied over
        // it in place, as WriteTextFile saves there. The file keeps its own permissions.
        if (replace && WritableInPlace(destination, error))
        {
            int failure = FileAccess_None;
            const bool copied = OverwriteInPlace(
                destination, [&](int fd, int& copyError) { return CopyAll(in, fd, copyError); }, failure, reason);
            ::close(in);
            return copied;
        }
        reason = std::strerror(error);
        ::close(in);
        return false;
    }
    int error = 0;
    bool ok = CopyAll(in, out, error);
    ::close(in);
    if (ok && (::fchmod(out, st.st_mode & 07777) != 0 || ::fsync(out) != 0))
    {
        ok = false;
        error = errno;
    }
    if (!FinishTemporary(out, temp, destination, replace, nullptr, ok, error))
    {
        reason = std::strerror(error);
        return false;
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

const std::string& TemporaryMachineMark() { return MachineMark(); }
