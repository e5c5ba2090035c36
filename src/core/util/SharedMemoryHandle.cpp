#include "core/util/SharedMemoryHandle.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

SharedMemoryHandle::~SharedMemoryHandle() { Close(); }

void SharedMemoryHandle::Close()
{
    if (!mData) return;
    ::munmap(mData, mSize);
    ::shm_unlink(mName.c_str());
    mData = nullptr;
    mSize = 0;
    mName.clear();
}

bool CreateSharedMemory(SharedMemoryHandle& handle, const std::string& name, uint64_t size)
{
    if (handle.IsSet() || size == 0) return false;
    std::string shmName = "/" + name;
    int fd = ::shm_open(shmName.c_str(), O_CREAT | O_RDWR, 0600);
    if (fd < 0) return false;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0)
    {
        ::close(fd);
        return false;
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (data == MAP_FAILED) return false;
    handle.mData = data;
    handle.mSize = size;
    handle.mName = shmName;
    return true;
}
