// POSIX shared memory: shm_open + ftruncate + mmap, flock on the descriptor as the block lock,
// and a record lock on the first byte held by every holder, so the maker leaves the name to
// the holders still there.
#include "platform/SharedMemory.h"

#include "platform/PlatformLog.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace vxplatform
{
namespace
{
// flock on the block's own descriptor: each OpenOrCreate has its own open file description,
// so two mappings in one process exclude each other just as two processes do.
// The lock is waited for a bounded time only: the other holder is another program (an engine's
// plugin, a sender), and one that stopped or hung while it held the lock would otherwise hold
// the calling thread, the main thread among them, for as long as it lasts.
class BlockLock
{
public:
    BlockLock(int fd, int mode, std::chrono::milliseconds limit = SharedMemory::kLockWait) : mFd(fd)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (flock(mFd, mode | LOCK_NB) != 0)
        {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mHeld = true;
    }
    ~BlockLock()
    {
        if (mHeld) flock(mFd, LOCK_UN);
    }
    bool Held() const { return mHeld; }

private:
    int mFd;
    bool mHeld = false;
};

// A named block keeps its name while a holder has it, also when its maker lets go: a program
// that closes a block and opens it again must meet the block its peer still holds. Each holder
// keeps a shared record lock on byte 0 for as long as it maps the block (open-file-description
// locks, which neither flock nor another description of this process disturb); a holder that
// can take the lock exclusively is the last one.
struct flock HolderLock(short type)
{
    struct flock l{};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = 0;
    l.l_len = 1;
    return l;
}

bool HoldBlock(int fd)
{
    struct flock l = HolderLock(F_RDLCK);
    int r;
    while ((r = fcntl(fd, F_OFD_SETLKW, &l)) != 0 && errno == EINTR) {}
    return r == 0;
}

bool IsLastHolder(int fd)
{
    struct flock l = HolderLock(F_WRLCK);
    return fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether the name still leads to the block behind fd: a holder that closed last may have
// removed it between our open and our lock.
bool NameLeadsTo(const std::string& shmName, int fd)
{
    const int other = shm_open(shmName.c_str(), O_RDONLY, 0);
    if (other < 0) return false;
    struct stat a{}, b{};
    const bool same = fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev;
    close(other);
    return same;
}
}

std::unique_ptr<SharedMemory> SharedMemory::OpenOrCreate(const std::string& name, size_t size)
{
    const std::string shmName = "/" + name;
    bool created = true;
    int fd = -1;
    // A few rounds at most: each one lost means a last holder removed the name just then.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt)
    {
        created = true;
        fd = shm_open(shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        if (fd < 0 && errno == EEXIST)
        {
            created = false;
            fd = shm_open(shmName.c_str(), O_RDWR, 0600);
            if (fd < 0 && errno == ENOENT) continue;
        }
        if (fd < 0) break;
        if (!HoldBlock(fd))
        {
            PlatformLog("SharedMemory", 2, "Could not hold shared memory \"%s\": %s", shmName.c_str(),
                        std::strerror(errno));
            close(fd);
            if (created) shm_unlink(shmName.c_str());
            return nullptr;
        }
        if (!NameLeadsTo(shmName, fd))
        {
            close(fd);
            fd = -1;
            errno = ENOENT;
        }
    }
    if (fd < 0)
    {
        PlatformLog("SharedMemory", 2, "Could not open shared memory \"%s\": %s",
                    shmName.c_str(), std::strerror(errno));
        return nullptr;
    }
    struct stat st{};
    if (fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < size)
    {
        if (ftruncate(fd, static_cast<off_t>(size)) != 0)
        {
            PlatformLog("SharedMemory", 2, "Could not size shared memory \"%s\": %s",
                        shmName.c_str(), std::strerror(errno));
            close(fd);
            if (created) shm_unlink(shmName.c_str());
            return nullptr;
        }
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED)
    {
        PlatformLog("SharedMemory", 2, "Could not map shared memory \"%s\": %s",
                    shmName.c_str(), std::strerror(errno));
        close(fd);
        if (created) shm_unlink(shmName.c_str());
        return nullptr;
    }
    return std::unique_ptr<SharedMemory>(new SharedMemory(shmName, fd, data, size, created));
}

SharedMemory::SharedMemory(std::string name, int fd, void* data, size_t size, bool created)
    : mName(std::move(name)), mFd(fd), mData(data), mSize(size), mCreated(created)
{
}

SharedMemory::~SharedMemory()
{
    if (mData) munmap(mData, mSize);
    // The exclusive lock, once taken, keeps a newcomer waiting until the name is gone; it then
    // finds the name no longer leads to this block and makes a new one.
    // Only the maker removes the name: a block a peer made may be held by a peer that takes no
    // holder lock, and must keep its name for it.
    if (mCreated && mFd >= 0 && IsLastHolder(mFd) && NameLeadsTo(mName, mFd)) shm_unlink(mName.c_str());
    if (mFd >= 0) close(mFd);
}

bool SharedMemory::WriteText(std::string_view text)
{
    return WriteTextWithin(text, kLockWait) == TextWrite::Written;
}

bool SharedMemory::Reaches(size_t end) const
{
    struct stat st{};
    return fstat(mFd, &st) == 0 && st.st_size >= 0 && static_cast<size_t>(st.st_size) >= end;
}

SharedMemory::TextWrite SharedMemory::WriteTextWithin(std::string_view text, std::chrono::milliseconds limit)
{
    if (text.size() > mSize) return TextWrite::TooLong;
    BlockLock lock(mFd, LOCK_EX, limit);
    if (!lock.Held()) return TextWrite::Busy;
    if (!Reaches(mSize)) return TextWrite::CutShort;
    char* bytes = static_cast<char*>(mData);
    if (!text.empty()) std::memcpy(bytes, text.data(), text.size());  // an empty view may hold no pointer
    std::memset(bytes + text.size(), 0, mSize - text.size());
    return TextWrite::Written;
}

std::string SharedMemory::ReadText() const
{
    BlockLock lock(mFd, LOCK_SH);
    if (!lock.Held() || !Reaches(mSize)) return {};
    const char* bytes = static_cast<const char*>(mData);
    return std::string(bytes, strnlen(bytes, mSize));
}

std::string SharedMemory::ReadAll() const
{
    std::string out;
    ReadAllWithin(out, kLockWait);
    return out;
}

SharedMemory::BlockRead SharedMemory::ReadAllWithin(std::string& out, std::chrono::milliseconds limit) const
{
    BlockLock lock(mFd, LOCK_SH, limit);
    if (!lock.Held()) return BlockRead::Busy;
    if (!Reaches(mSize)) return BlockRead::CutShort;
    out.assign(static_cast<const char*>(mData), mSize);
    return BlockRead::Read;
}

bool SharedMemory::WriteBytes(size_t offset, const void* data, size_t size)
{
    if (offset > mSize || size > mSize - offset || !Reaches(offset + size)) return false;
    std::memcpy(static_cast<char*>(mData) + offset, data, size);
    return true;
}

bool SharedMemory::ReadBytes(size_t offset, void* data, size_t size) const
{
    if (offset > mSize || size > mSize - offset || !Reaches(offset + size)) return false;
    std::memcpy(data, static_cast<const char*>(mData) + offset, size);
    return true;
}
}
