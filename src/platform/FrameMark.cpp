#include "platform/FrameMark.h"

#include "platform/PlatformLog.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vxplatform
{
namespace
{
// A sequence number (odd while a record is being written) ahead of the record: the reader
// copies the record between two reads of the same even number.
struct Block
{
    std::atomic<uint64_t> sequence;
    FrameMarkRecord record;
};
static_assert(std::atomic<uint64_t>::is_always_lock_free, "the sequence is shared between processes");
constexpr size_t kBlockBytes = 4096;
static_assert(sizeof(Block) <= kBlockBytes);

void* Map(int fd, int protection)
{
    void* data = ::mmap(nullptr, kBlockBytes, protection, MAP_SHARED, fd, 0);
    return data == MAP_FAILED ? nullptr : data;
}
}

std::unique_ptr<FrameMarkWriter> FrameMarkWriter::Create(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::ftruncate(fd, kBlockBytes) != 0)
    {
        PlatformLog("Frame mark", 2, "Cannot create %s: %s", file.c_str(), std::strerror(errno));
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    void* data = Map(fd, PROT_READ | PROT_WRITE);
    ::close(fd);
    if (!data)
    {
        PlatformLog("Frame mark", 2, "Cannot map %s", file.c_str());
        return nullptr;
    }
    new (data) Block{};
    return std::unique_ptr<FrameMarkWriter>(new FrameMarkWriter(data));
}

FrameMarkWriter::~FrameMarkWriter()
{
    if (mBlock) ::munmap(mBlock, kBlockBytes);
}

void FrameMarkWriter::Write(const FrameMarkRecord& record)
{
    Block* block = static_cast<Block*>(mBlock);
    const uint64_t sequence = block->sequence.load(std::memory_order_relaxed);
    block->sequence.store(sequence + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(static_cast<void*>(&block->record), &record, sizeof(record));
    block->sequence.store(sequence + 2, std::memory_order_release);
}

FrameMarkReader::~FrameMarkReader()
{
    if (mBlock) ::munmap(mBlock, kBlockBytes);
}

bool FrameMarkReader::Open(const std::filesystem::path& file)
{
    if (mBlock) return true;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    const bool whole = ::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(kBlockBytes);
    mBlock = whole ? Map(fd, PROT_READ) : nullptr;
    ::close(fd);
    return mBlock != nullptr;
}

bool FrameMarkReader::Read(FrameMarkRecord& record) const
{
    if (!mBlock) return false;
    const Block* block = static_cast<const Block*>(mBlock);
    for (int attempt = 0; attempt < 1000; ++attempt)
    {
        const uint64_t before = block->sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        FrameMarkRecord copy;
        std::memcpy(&copy, static_cast<const void*>(&block->record), sizeof(copy));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (block->sequence.load(std::memory_order_relaxed) != before) continue;
        if (before == 0) return false;
        record = copy;
        return true;
    }
    return false;
}
}
