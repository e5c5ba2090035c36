// A named block of memory that other processes on this machine open by its name (POSIX shared
// memory under /dev/shm), with a text record written and read under a whole-block lock.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vxplatform
{
class SharedMemory
{
public:
    // Opens the block called name (no leading '/'), creating it with size bytes when it does
    // not exist yet. Null, with a log line, when it cannot be opened or mapped. The process
    // that created the block removes its name when it closes it, unless another holder (in
    // this process or another that opens blocks this way) still has the block: the name then
    // stays for it.
    static std::unique_ptr<SharedMemory> OpenOrCreate(const std::string& name, size_t size);

    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    size_t Size() const { return mSize; }
    bool CreatedHere() const { return mCreated; }

    // Copies text to byte 0, then zeroes only the bytes after it, all under an exclusive lock
    // of the block, so readers that take the shared lock never see a mix of two records.
    // False (nothing written) when text does not fit, or when the lock stayed taken by another
    // holder for kLockWait.
    bool WriteText(std::string_view text);

    // How long the block's lock is waited for before a read or write gives up.
    static constexpr std::chrono::milliseconds kLockWait{250};

    // WriteText for a writer that must not wait on other programs: the lock is waited for no
    // longer than limit, so a reader that keeps it (stopped, or slow) costs this record and
    // nothing more.
    enum class TextWrite
    {
        Written,
        TooLong,  // the text does not fit: nothing written
        Busy,     // the lock stayed taken for the whole limit: nothing written
        CutShort, // another program cut the block shorter than its size: nothing written
    };
    TextWrite WriteTextWithin(std::string_view text, std::chrono::milliseconds limit);

    // The text from byte 0 up to the first zero byte, read under the shared lock; empty when
    // the lock stayed taken for kLockWait.
    std::string ReadText() const;

    // The whole block, read under the shared lock (for checks of the zeroed tail); empty (never
    // the block's size) when the lock stayed taken for kLockWait.
    std::string ReadAll() const;

    // ReadAll waiting at most limit for the lock (0: tried once, for a reader that runs in the
    // frame and must not wait on other programs). Busy (out left as it was) while another
    // holder keeps it; CutShort (out left as it was) while the block is shorter than its size.
    enum class BlockRead
    {
        Read,
        Busy,
        CutShort,
    };
    BlockRead ReadAllWithin(std::string& out, std::chrono::milliseconds limit) const;

    // Small binary records shared with a peer that takes no lock: each writer replaces its
    // whole record at once and each reader takes what is there. False (nothing copied) when
    // the range does not lie inside the block.
    //
    // Every access first checks that the block still reaches as far as it touches: another
    // program may cut it short, and touching a mapping past the block's end ends this program.
    // Such an access does nothing (a read gives nothing, a write writes nothing) until the block
    // has its size again.
    bool WriteBytes(size_t offset, const void* data, size_t size);
    bool ReadBytes(size_t offset, void* data, size_t size) const;

private:
    SharedMemory(std::string name, int fd, void* data, size_t size, bool created);
    // Whether the block still holds at least end bytes.
    bool Reaches(size_t end) const;

    std::string mName;
    int mFd = -1;
    void* mData = nullptr;
    size_t mSize = 0;
    bool mCreated = false;
};
}
