// One connection context of Samba's client library, the only one of its process: the share
// client program runs one per share session, so the library's process-wide state (its settings,
// its stack of temporary memory) is never used by two threads or two sessions at once, and a
// computer that stops answering holds up only the session that asked it.
#pragma once

#include "share_channel/ShareChannel.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vxshare
{
struct SmbLogin
{
    // Empty: the anonymous login.
    std::string user, password, domain;
};

// Every operation returns 0 or the library's errno value.
class SmbContext
{
public:
    SmbContext();
    ~SmbContext();
    SmbContext(const SmbContext&) = delete;
    SmbContext& operator=(const SmbContext&) = delete;

    // Loads the library and makes the context; ENOSYS with problem saying why when it cannot.
    // A host that does not answer a request is given up after timeoutMs.
    int Setup(const SmbLogin& login, int timeoutMs, std::string& problem);

    int Stat(const std::string& url, ShareItem& item);
    int MakeFolder(const std::string& url);
    int List(const std::string& url, std::vector<ShareListing>& entries);
    int RemoveFile(const std::string& url);
    int RemoveFolder(const std::string& url);
    int SetModified(const std::string& url, int64_t modifiedNs);
    // The file at url takes the name of `to` (the same share), replacing a file there.
    int Rename(const std::string& url, const std::string& to);
    // The one file written at a time: from offset 0 created or emptied, else kept up to offset.
    int Open(const std::string& url, uint64_t offset);
    int Write(const char* data, size_t size);
    int Close();

private:
    struct State;
    std::unique_ptr<State> mState;
};
}  // namespace vxshare
