// The folders and files of another computer's network share ("\\host\share\..."), reached
// over SMB with Samba's client library, in place of the network paths that Windows opens like
// local ones.
#pragma once

#include "share_channel/ShareChannel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vxplatform
{
// A network path taken apart: "\\host\share\rest", "//host/share/rest" or
// "smb://host/share/rest" ("\" and "/" both separate).
struct NetworkPath
{
    std::string host;
    std::string share;
    // The folders and the file below the share, in order.
    std::vector<std::string> rest;

    // The same place with one more element below it.
    NetworkPath Child(const std::string& name) const;
    // "\\host\share\rest" for logs and reports.
    std::string Text() const;
    // "smb://host/share/rest", every element percent-encoded, as the client library reads it.
    std::string Url() const;
};

// Whether the text names a network place at all: it starts with two separators or "smb://".
bool IsNetworkPathText(const std::string& text);
// False when the text is no network path, names no host or share, or holds "." or "..".
bool SplitNetworkPath(const std::string& text, NetworkPath& path);

// The login for other computers' shares. Read from the file "smb-credentials" in the
// preferences folder (ConfigFolder), in the form of Samba's authentication files: lines
// "username = ...", "password = ...", "domain = ...". The file counts only when it is a
// regular file that no one but its owner may read or write (mode 0600 or stricter), as it
// holds a password. Without it: the anonymous login (no user name, no password), which shares
// open to guests take. No password is built in, and none is ever written to a log.
struct ShareLogin
{
    // Empty: the anonymous login.
    std::string user;
    std::string password;
    std::string domain;
    // Where the login came from: "anonymous" or the file's path (never the password).
    std::string origin = "anonymous";
};
// The login to use; why the file was passed over (wrong mode, unreadable) goes to problem.
ShareLogin ReadShareLogin(std::string* problem = nullptr);

// How long a computer gets to answer on its SMB port before AwaitShareHost gives it up: long
// enough for one lost connection request to be sent again, short enough that the write tests
// queued behind a machine that is off still run within the cluster's access checks.
constexpr int kShareAnswerLimitMs = 2000;

// How long the client library waits for a computer's answer to one request of a share session
// before it gives the computer up.
constexpr int kShareRequestLimitMs = 15000;

// Whether the computer answers on an SMB port (445, or 139 where only the older transport
// runs), found with connections of our own before a share session is opened for it: a computer
// that is off fails its job within limitMs, not after the client library's own, longer wait.
// 0 when a port took the connection; ECONNREFUSED when every port refused it (the computer
// is there but shares nothing); ETIMEDOUT when nothing answered within limitMs; ECANCELED as
// soon as stopped() says so (asked every few milliseconds); otherwise the errno of the failure
// (EHOSTUNREACH, ENETUNREACH, or EHOSTUNREACH for a name that does not resolve).
int AwaitShareHost(const std::string& host, int limitMs, const std::function<bool()>& stopped);

// What a place of a share is, and one entry of a folder: the records the share client answers.
using ShareItem = vxshare::ShareItem;
using ShareListing = vxshare::ShareListing;

// One connection context to the shares of any host, for use on one thread at a time. Each
// session has a share client of its own (the program vx_share_client, which runs Samba's client
// library), so sessions never wait for each other: a computer that takes the connection and
// then stops answering holds up only the session that asked it. Every operation returns 0 or an
// errno value: ECONNREFUSED, EHOSTUNREACH, ENETUNREACH, ETIMEDOUT for a host that cannot be
// reached, ENOENT for a missing share or file, EACCES or EPERM for a refused login or access;
// ECANCELED once stopped() said so and the call did not come back at once (its client is then
// ended, and every later call returns the same), EIO when the client went away.
class ShareSession
{
public:
    // stopped is asked every few milliseconds while an operation waits, on the session's thread.
    // requestLimitMs: how long the library waits for one answer of the computer.
    explicit ShareSession(const ShareLogin& login, std::function<bool()> stopped = {},
                          int requestLimitMs = kShareRequestLimitMs);
    ~ShareSession();
    ShareSession(const ShareSession&) = delete;
    ShareSession& operator=(const ShareSession&) = delete;

    // False when the share client or its library could not be set up (the operations then
    // return ENOSYS), or the session was stopped while it started.
    bool Ready() const;

    int Stat(const NetworkPath& path, ShareItem& item);
    // One folder; EEXIST when something is there already.
    int MakeFolder(const NetworkPath& path);
    // The folder and every missing folder above it, below the share.
    int MakeFolders(const NetworkPath& path);
    int List(const NetworkPath& folder, std::vector<ShareListing>& entries);
    int RemoveFile(const NetworkPath& path);
    // An empty folder.
    int RemoveFolder(const NetworkPath& path);
    // A folder with everything in it, or a file.
    int RemoveTree(const NetworkPath& path);
    int SetModified(const NetworkPath& path, int64_t modifiedNs);
    // The file takes the name of `to`, a place of the same share, in place of a file there.
    int Rename(const NetworkPath& path, const NetworkPath& to);

    // Writing one file: opened by Open (from offset 0 the file is created or emptied; from a
    // later offset the bytes before it stay, so that a broken copy goes on where it stopped),
    // filled by Write, done by Close (whose result says whether the server took everything).
    int Open(const NetworkPath& path, uint64_t offset);
    int Write(const char* data, size_t size);
    int Close();

private:
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};
}  // namespace vxplatform
