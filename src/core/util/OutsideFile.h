// Reading a file that comes from outside the program (project, template, workspace, model,
// LUT, options) whole into memory: regular files only, and never more than a size limit, so
// that a FIFO cannot block the caller and a link to a device cannot exhaust memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// The largest outside file read whole (1 GiB); a larger one is refused.
inline constexpr uint64_t kOutsideFileLimit = uint64_t(1) << 30;

enum class OutsideFileStatus
{
    Ok,
    Missing,     // the path, or a folder on it, does not exist
    Folder,      // a folder cannot be read as a file
    NotRegular,  // a FIFO, device or socket (also behind a link): refused
    TooLarge,    // more bytes than the limit: refused
    OpenFailed,  // no right to read it, and the like
    ReadFailed,
};

struct OutsideFileResult
{
    OutsideFileStatus status = OutsideFileStatus::Ok;
    std::string error;  // the reason in words ("No such file or directory"); empty when Ok

    bool Ok() const { return status == OutsideFileStatus::Ok; }
    // Refusals are logged by the reader itself (category "Filesystem"); a caller that reports
    // other failures in its own words does not repeat them.
    bool Refused() const { return status == OutsideFileStatus::NotRegular || status == OutsideFileStatus::TooLarge; }
};

// Whether a refusal is logged by the check itself or left to the caller, which reports it in
// its own words (a reader retried every frame reports an outcome once).
enum class OutsideFileReport
{
    LogRefusals,
    Quiet,
};

// Whether the path names a regular file (a link to one is fine) of at most limit bytes,
// without opening it. For readers that hand the path to a library that opens it itself.
OutsideFileResult CheckOutsideFile(const std::filesystem::path& path, uint64_t limit = kOutsideFileLimit,
                                   OutsideFileReport report = OutsideFileReport::LogRefusals);

// The file's bytes as they stand. The file is opened without blocking and checked again on
// the open descriptor, so a FIFO never blocks and a file swapped in meanwhile is caught; a
// file that grows past the limit while read is refused too. bytes is replaced only on success.
OutsideFileResult ReadOutsideFile(const std::filesystem::path& path, std::string& bytes,
                                  uint64_t limit = kOutsideFileLimit);
