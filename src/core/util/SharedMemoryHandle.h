// Named shared memory that outside tools read (the run-data mapping): a POSIX shared-memory
// object named "/" + name, mapped read-write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class SharedMemoryHandle
{
public:
    SharedMemoryHandle() = default;
    ~SharedMemoryHandle();
    SharedMemoryHandle(const SharedMemoryHandle&) = delete;
    SharedMemoryHandle& operator=(const SharedMemoryHandle&) = delete;

    bool IsSet() const { return mData != nullptr; }
    void* Data() const { return mData; }
    size_t Size() const { return mSize; }
    const std::string& Name() const { return mName; }
    // Unmaps and removes the name.
    void Close();

private:
    friend bool CreateSharedMemory(SharedMemoryHandle&, const std::string&, uint64_t);
    void* mData = nullptr;
    size_t mSize = 0;
    std::string mName;
};

// False when the handle is already set or the mapping cannot be made (the caller reports it).
bool CreateSharedMemory(SharedMemoryHandle& handle, const std::string& name, uint64_t size);
