// Helpers of the template tests: template files written by the test and a file that cannot
// be deleted (the immutable flag as root, where permissions do not bind; a read-only folder
// otherwise).
#pragma once

#include "support/TestFolders.h"

#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxtest
{
inline void WriteTemplate(const std::filesystem::path& path, const std::string& json)
{
    std::filesystem::create_directories(path.parent_path());
    WriteFile(path, json);
}

class UndeletableFile
{
public:
    explicit UndeletableFile(const std::filesystem::path& path) : mPath(path)
    {
        if (::geteuid() == 0)
        {
            mImmutable = SetImmutable(true);
            mActive = mImmutable;
        }
        else
        {
            mActive = ::chmod(mPath.parent_path().c_str(), 0555) == 0;
        }
    }
    ~UndeletableFile()
    {
        if (mImmutable) SetImmutable(false);
        else if (mActive) ::chmod(mPath.parent_path().c_str(), 0755);
    }
    UndeletableFile(const UndeletableFile&) = delete;
    UndeletableFile& operator=(const UndeletableFile&) = delete;

    // False when this file system or this process cannot make the file undeletable.
    bool Active() const { return mActive; }

private:
    bool SetImmutable(bool on)
    {
        int fd = ::open(mPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok)
        {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }

    std::filesystem::path mPath;
    bool mActive = false;
    bool mImmutable = false;
};
}
