// The messages between the program and its SMB client (the program vx_share_client, one per
// share session): each a 32-bit length, then an operation code and its fields; every answer
// starts with an errno value (0 for success). Built by the one side, read with bound checks by
// the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vxshare
{
enum class ShareOp : uint8_t
{
    // login user, password, domain; time-out in milliseconds. Answer: errno, problem text.
    Hello = 1,
    // url. Answer: errno, folder flag, size, write time in nanoseconds.
    Stat,
    MakeFolder,
    // url. Answer: errno, count, then per entry its name and folder flag.
    List,
    RemoveFile,
    RemoveFolder,
    // url, write time in nanoseconds.
    SetModified,
    // url, offset: the one file written at a time.
    Open,
    // bytes, into the open file.
    Write,
    Close,
    // url, new url: a file of the share takes the new name, in place of a file of that name.
    Rename,
};

// What a place of a share is: a Stat answer carries it.
struct ShareItem
{
    bool exists = false;
    bool folder = false;
    uint64_t size = 0;
    // Last write time, nanoseconds since 1970 (the share keeps whole microseconds or less).
    int64_t modifiedNs = 0;
};

// One entry of a folder: a List answer carries one for each.
struct ShareListing
{
    std::string name;
    bool folder = false;
};

// A message's length field counts what follows it; longer ones are refused.
constexpr size_t kShareMessageLimit = 64u << 20;
// The largest piece of a file that one Write carries.
constexpr size_t kShareWritePiece = 4u << 20;
constexpr size_t kShareLengthBytes = 4;

// One message being built: Text() is the whole thing, length first.
class ShareMessage
{
public:
    explicit ShareMessage(ShareOp op);
    // An answer: no operation code, the errno first.
    explicit ShareMessage(int error);

    ShareMessage& Byte(uint8_t value);
    ShareMessage& Number(int64_t value);
    ShareMessage& Text(std::string_view value);

    // The whole message, its length field filled in.
    const std::string& Whole();

private:
    std::string mBytes;
};

// Reading one message's body (what follows the length field). Every read fails once the body
// is used up, and leaves the reader failed.
class ShareMessageReader
{
public:
    explicit ShareMessageReader(std::string_view body) : mBody(body) {}

    bool Byte(uint8_t& value);
    bool Number(int64_t& value);
    bool Text(std::string& value);
    // A text read in place (it lives as long as the body).
    bool Text(std::string_view& value);
    bool Ok() const { return mOk; }
    // Whether the body has been read to its end.
    bool Done() const { return mOk && mAt == mBody.size(); }

private:
    std::string_view mBody;
    size_t mAt = 0;
    bool mOk = true;
};

// The length a message's first four bytes announce.
uint32_t ShareMessageLength(const char* lengthBytes);
}  // namespace vxshare
