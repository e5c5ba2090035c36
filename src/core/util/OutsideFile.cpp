#include "core/util/OutsideFile.h"

#include "core/util/LogMessage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kCategory = "Filesystem";

OutsideFileResult Failure(OutsideFileStatus status, int error)
{
    return {status, std::strerror(error)};
}

OutsideFileResult NotRegular(const fs::path& path, bool log = true)
{
    if (log)
        LogMessage(kCategory, LogLevel_Error, "Refused to read \"%s\": it is not a regular file.", path.string().c_str());
    return {OutsideFileStatus::NotRegular, "Not a regular file"};
}

OutsideFileResult TooLarge(const fs::path& path, uint64_t limit, bool log = true)
{
    if (log)
        LogMessage(kCategory, LogLevel_Error, "Refused to read \"%s\": it is larger than %llu bytes.",
                   path.string().c_str(), static_cast<unsigned long long>(limit));
    return {OutsideFileStatus::TooLarge, std::strerror(EFBIG)};
}

// The verdict on one status (of the path, or of the open descriptor).
OutsideFileResult Judge(const fs::path& path, const struct stat& st, uint64_t limit, bool log = true)
{
    if (S_ISDIR(st.st_mode)) return Failure(OutsideFileStatus::Folder, EISDIR);
    if (!S_ISREG(st.st_mode)) return NotRegular(path, log);
    if (static_cast<uint64_t>(st.st_size) > limit) return TooLarge(path, limit, log);
    return {};
}

struct Descriptor
{
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0) ::close(fd);
    }
};
}

OutsideFileResult CheckOutsideFile(const fs::path& path, uint64_t limit, OutsideFileReport report)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
    {
        const int error = errno;
        const bool missing = error == ENOENT || error == ENOTDIR;
        return Failure(missing ? OutsideFileStatus::Missing : OutsideFileStatus::OpenFailed, error);
    }
    return Judge(path, st, limit, report == OutsideFileReport::LogRefusals);
}

OutsideFileResult ReadOutsideFile(const fs::path& path, std::string& bytes, uint64_t limit)
{
    // Devices are not even opened: opening some of them already does something.
    OutsideFileResult verdict = CheckOutsideFile(path, limit);
    if (!verdict.Ok()) return verdict;

    Descriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) return Failure(OutsideFileStatus::OpenFailed, errno);
    // The path may have been swapped for something else between the two looks.
    struct stat st{};
    if (::fstat(file.fd, &st) != 0) return Failure(OutsideFileStatus::ReadFailed, errno);
    verdict = Judge(path, st, limit);
    if (!verdict.Ok()) return verdict;
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);

    std::string content;
    try
    {
        // Sized from the file; one byte more shows whether it grew while being read.
        content.resize(static_cast<size_t>(st.st_size) + 1);
        size_t used = 0;
        for (;;)
        {
            if (used == content.size())
            {
                if (used > limit) return TooLarge(path, limit);
                content.resize(std::min<uint64_t>(limit + 1, std::max<uint64_t>(used * 2, 65536)));
            }
            const ssize_t n = ::read(file.fd, content.data() + used, content.size() - used);
            if (n < 0)
            {
                if (errno == EINTR) continue;
                return Failure(OutsideFileStatus::ReadFailed, errno);
            }
            if (n == 0) break;
            used += static_cast<size_t>(n);
        }
        if (used > limit) return TooLarge(path, limit);
        content.resize(used);
    }
    catch (const std::bad_alloc&)
    {
        return Failure(OutsideFileStatus::ReadFailed, ENOMEM);
    }
    bytes = std::move(content);
    return {};
}
