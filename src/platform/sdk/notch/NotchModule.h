// A loaded Notch block library: the shared object opened at run time, and the addresses of its
// exports. Before anything is mapped the file must be a regular file holding a complete shared
// object for this machine, so a truncated or foreign file is refused with a reason instead of
// faulting inside the loader. A module once opened is never closed: a block may leave threads
// or callbacks behind, and unmapping its code under them would crash the program.
#pragma once

#include "platform/sdk/notch/NotchExports.h"

#include <filesystem>
#include <memory>
#include <string>

class NotchModule
{
public:
    // Null with the reason in error when the file is missing, not a complete shared object of
    // this machine, or the dynamic loader refuses it.
    static std::unique_ptr<NotchModule> Open(const std::filesystem::path& path, std::string& error);
    NotchModule(const NotchModule&) = delete;
    NotchModule& operator=(const NotchModule&) = delete;

    // Every export of the table looked up by name; missing ones stay null.
    NotchExportTable ResolveExports() const;
    void* Resolve(const char* name) const;

private:
    explicit NotchModule(void* handle) : mHandle(handle) {}
    void* mHandle = nullptr;
};

// The file check Open makes before mapping: empty when path holds a complete shared object
// that this process could map, else the reason.
std::string CheckSharedObjectFile(const std::filesystem::path& path);
