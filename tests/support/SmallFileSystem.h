// A small file system of the test's own that it can fill to the last byte and empty again: a
// tmpfs mounted on a folder of the test. The mount is made in a mount namespace of the calling
// thread alone (unshare(CLONE_NEWNS), mounts of the machine still reaching it, its own
// reaching nothing outside), so that nothing of it is left on the machine whatever becomes of
// the test. What the thread starts afterwards (the program's own threads, smbd through
// SambaNetwork) sees the same mounts. Needs the right to mount, which a test run by root has;
// elsewhere the tests that need it are skipped.
#pragma once

#include "support/TestFolders.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace vxtest
{
class SmallFileSystem
{
public:
    explicit SmallFileSystem(uint64_t bytes)
    {
        mMount = mFolder.Path() / "fs";
        std::filesystem::create_directories(mMount);
        if (::unshare(CLONE_NEWNS) != 0)
        {
            mProblem = std::string("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        // Mounts of the machine still arrive; this thread's never leave.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0)
        {
            mProblem = std::string("mounts not made private: ") + std::strerror(errno);
            return;
        }
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        if (::mount("tmpfs", mMount.c_str(), "tmpfs", 0, options.c_str()) != 0)
        {
            mProblem = std::string("no tmpfs: ") + std::strerror(errno);
            return;
        }
        mMounted = true;
    }
    ~SmallFileSystem()
    {
        if (mMounted) ::umount2(mMount.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mMounted; }
    const std::string& Problem() const { return mProblem; }
    const std::filesystem::path& Path() const { return mMount; }
    std::filesystem::path operator/(const std::string& name) const { return mMount / name; }

    uint64_t Available() const
    {
        struct statvfs st{};
        if (::statvfs(mMount.c_str(), &st) != 0) return 0;
        return static_cast<uint64_t>(st.f_bavail) * st.f_frsize;
    }

    // Takes every free byte but about `leave` (rounded down to whole pages) into filler files;
    // true when the file system then has at most that much room.
    bool Fill(uint64_t leave = 0)
    {
        std::vector<char> block(1u << 16, 'f');
        const std::filesystem::path filler = mMount / (".filler" + std::to_string(mFillers.size()));
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) return false;
        mFillers.push_back(filler);
        uint64_t written = 0;
        size_t piece = block.size();
        while (piece > 0)
        {
            const ssize_t n = ::write(fd, block.data(), piece);
            if (n > 0)
                written += static_cast<uint64_t>(n);
            else if (n < 0 && errno == ENOSPC)
                piece /= 2;  // the last pages, in ever smaller writes
            else if (n < 0 && errno != EINTR)
                break;
        }
        if (leave > 0 && ::ftruncate(fd, static_cast<off_t>(written > leave ? written - leave : 0)) != 0)
        {
            ::close(fd);
            return false;
        }
        ::close(fd);
        return Available() <= leave + 4096;
    }

    // Gives the room of every filler back.
    void Free()
    {
        std::error_code ec;
        for (const auto& filler : mFillers) std::filesystem::remove(filler, ec);
        mFillers.clear();
    }

private:
    TempFolder mFolder;
    std::filesystem::path mMount;
    std::vector<std::filesystem::path> mFillers;
    bool mMounted = false;
    std::string mProblem;
};
}  // namespace vxtest
