// Network shares over SMB: each session talks to a share client program of its own (Samba's
// client library in a process of its own), so that a computer that stops answering holds up
// that session alone; a session that is stopped or given up ends its client at once.
#include "platform_share/NetworkShare.h"

#include "platform/AppFolders.h"
#include "platform/PlatformLog.h"
#include "platform/ProcessLauncher.h"
#include "share_channel/ShareChannel.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vxplatform
{
namespace
{
bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::string Encoded(const std::string& element)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : element)
    {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '~';
        if (plain) out += static_cast<char>(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The share client: beside the running program, as it is installed; the program and the test
// programs of a build tree find the one the build made.
const std::string& ShareClientProgram()
{
    static const std::string program = [] {
        const std::filesystem::path beside = ExecutableFolder() / "vx_share_client";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
#ifdef VX_SHARE_CLIENT_BUILT
        if (::access(VX_SHARE_CLIENT_BUILT, X_OK) == 0) return std::string(VX_SHARE_CLIENT_BUILT);
#endif
        return beside.string();
    }();
    return program;
}

// How long the program waits for the client's answer to one call, in requests of the library:
// it gives up each of the requests a call makes after the session's request limit, and a call
// makes a few (connection, login, share, the operation itself); a client that has not answered
// in this long is stuck, not slow.
constexpr int kCallLimitInRequests = 4;
// Once the caller asks to stop, a call still gets this long to come back (a removal of what a
// stopped copy left, on a computer that answers), then its client is ended.
constexpr int kStopGraceMs = 100;
}  // namespace

int AwaitShareHost(const std::string& host, int limitMs, const std::function<bool()>& stopped)
{
    // A dotted address needs no resolver; a name is resolved here, on the caller's thread,
    // which the resolver's own limits bound.
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0)
    {
        hints.ai_flags = AI_ADDRCONFIG;
        if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return EHOSTUNREACH;
    }
    struct Attempt
    {
        int fd = -1;
        int error = 0;
    };
    std::vector<Attempt> attempts;
    for (const addrinfo* a = found; a; a = a->ai_next)
    {
        if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
        for (const uint16_t port : {uint16_t(445), uint16_t(139)})
        {
            sockaddr_storage to{};
            std::memcpy(&to, a->ai_addr, a->ai_addrlen);
            if (a->ai_family == AF_INET) reinterpret_cast<sockaddr_in&>(to).sin_port = htons(port);
            else reinterpret_cast<sockaddr_in6&>(to).sin6_port = htons(port);
            Attempt attempt;
            attempt.fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (attempt.fd < 0) attempt.error = errno;
            else if (::connect(attempt.fd, reinterpret_cast<sockaddr*>(&to), a->ai_addrlen) == 0) attempt.error = 0;
            else if (errno == EINPROGRESS) attempt.error = EINPROGRESS;
            else attempt.error = errno;
            attempts.push_back(attempt);
        }
    }
    ::freeaddrinfo(found);

    int result = ETIMEDOUT;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    auto settle = [&]() -> bool {
        bool pending = false, refused = false;
        int other = 0;
        for (const Attempt& a : attempts)
        {
            if (a.error == 0)
            {
                result = 0;
                return true;
            }
            if (a.error == EINPROGRESS) pending = true;
            else if (a.error == ECONNREFUSED) refused = true;
            else if (!other) other = a.error;
        }
        if (pending) return false;
        result = refused ? ECONNREFUSED : other ? other : EHOSTUNREACH;
        return true;
    };
    for (;;)
    {
        // The stop is asked before the outcome is taken: a stop that came while a computer took
        // the connection cancels the wait, so the stopped job opens no share session for it.
        if (stopped && stopped())
        {
            result = ECANCELED;
            break;
        }
        if (settle()) break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            result = ETIMEDOUT;
            break;
        }
        // Short slices, so that a stop request is seen soon.
        std::vector<pollfd> polled;
        std::vector<size_t> which;
        for (size_t i = 0; i < attempts.size(); ++i)
            if (attempts[i].error == EINPROGRESS)
            {
                polled.push_back({attempts[i].fd, POLLOUT, 0});
                which.push_back(i);
            }
        const int ready = ::poll(polled.data(), polled.size(), static_cast<int>(std::min<long long>(left.count(), 20)));
        if (ready < 0 && errno != EINTR)
        {
            result = errno;
            break;
        }
        for (size_t k = 0; ready > 0 && k < polled.size(); ++k)
        {
            if (!polled[k].revents) continue;
            int error = 0;
            socklen_t size = sizeof error;
            if (::getsockopt(polled[k].fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
            attempts[which[k]].error = error;
        }
    }
    for (const Attempt& a : attempts)
        if (a.fd >= 0) ::close(a.fd);
    return result;
}

NetworkPath NetworkPath::Child(const std::string& name) const
{
    NetworkPath child = *this;
    child.rest.push_back(name);
    return child;
}

std::string NetworkPath::Text() const
{
    std::string text = "\\\\" + host + "\\" + share;
    for (const std::string& element : rest) text += "\\" + element;
    return text;
}

std::string NetworkPath::Url() const
{
    // Appended piece by piece: GCC 12 takes "text" + a temporary string for an overflow here.
    std::string url = "smb://";
    url += Encoded(host);
    url += '/';
    url += Encoded(share);
    for (const std::string& element : rest)
    {
        url += '/';
        url += Encoded(element);
    }
    return url;
}

bool IsNetworkPathText(const std::string& text)
{
    return (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) || text.rfind("smb://", 0) == 0;
}

bool SplitNetworkPath(const std::string& text, NetworkPath& path)
{
    if (!IsNetworkPathText(text)) return false;
    size_t start = text.rfind("smb://", 0) == 0 ? 6 : 2;
    std::vector<std::string> elements;
    while (start <= text.size())
    {
        size_t end = start;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        if (end > start) elements.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    if (elements.size() < 2) return false;
    for (const std::string& element : elements)
        if (element == "." || element == "..") return false;
    path.host = elements[0];
    path.share = elements[1];
    path.rest.assign(elements.begin() + 2, elements.end());
    return true;
}

ShareLogin ReadShareLogin(std::string* problem)
{
    ShareLogin login;
    const std::filesystem::path file = ConfigFolder() / "smb-credentials";
    struct stat st{};
    if (::stat(file.c_str(), &st) != 0) return login;
    auto passOver = [&](const std::string& why) {
        // Appended in place: GCC 12 takes "text" + a temporary string for an overflow here.
        if (problem)
            problem->assign(1, '"').append(file.native()).append("\" ").append(why).append("; logging in anonymously");
        return ShareLogin{};
    };
    if (!S_ISREG(st.st_mode)) return passOver("is not a regular file");
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 || st.st_uid != ::geteuid())
        return passOver("may be read by others than its owner (it must be mode 0600)");
    std::ifstream in(file);
    if (!in) return passOver("cannot be read");
    ShareLogin read;
    std::string line;
    while (std::getline(in, line))
    {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "username") read.user = value;
        else if (key == "password") read.password = value;
        else if (key == "domain") read.domain = value;
    }
    if (read.user.empty()) return passOver("names no username");
    read.origin = file.string();
    return read;
}

struct ShareSession::Impl
{
    std::function<bool()> stopped;
    int callLimitMs = kCallLimitInRequests * kShareRequestLimitMs;
    pid_t client = -1;
    int channel = -1;
    // What every call returns once the client is gone; 0 while it runs.
    int ended = 0;
    bool fileOpen = false;

    // The client ended, by us or by itself; every later call returns why.
    void End(int why)
    {
        if (channel >= 0) ::close(channel);
        channel = -1;
        if (client > 0) ProcessLauncher::StopOwned(client, std::chrono::seconds(2));
        client = -1;
        if (!ended) ended = why;
        fileOpen = false;
    }

    // The client went away without being asked: why, for the log.
    void Lost()
    {
        std::string how = "it ended";
        if (client > 0)
        {
            int status = 0;
            if (::waitpid(client, &status, WNOHANG) == client)
            {
                if (WIFSIGNALED(status)) how = "it ended with signal " + std::to_string(WTERMSIG(status));
                else if (WIFEXITED(status)) how = "it ended with code " + std::to_string(WEXITSTATUS(status));
                client = -1;
            }
        }
        PlatformLog("Network share", 2, "The SMB client stopped answering: %s", how.c_str());
        End(EIO);
    }

    // One request and its answer's body (after the errno, which is returned). The wait is cut
    // into short slices, so that a stop request is seen soon: the client is then given a moment
    // more and ended, which ends whatever it waits for.
    int Call(vxshare::ShareMessage& request, std::string& body)
    {
        body.clear();
        if (ended) return ended;
        const std::string& out = request.Whole();
        size_t sent = 0;
        std::string in;
        const auto now = [] { return std::chrono::steady_clock::now(); };
        const auto deadline = now() + std::chrono::milliseconds(callLimitMs);
        std::optional<std::chrono::steady_clock::time_point> stopAt;
        for (;;)
        {
            if (!stopAt && stopped && stopped()) stopAt = now() + std::chrono::milliseconds(kStopGraceMs);
            const auto until = stopAt ? std::min(*stopAt, deadline) : deadline;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now()).count();
            if (left <= 0)
            {
                if (!stopAt || *stopAt > deadline)
                {
                    PlatformLog("Network share", 1, "The SMB client did not answer within %d ms and was ended",
                                callLimitMs);
                    End(ETIMEDOUT);
                    return ETIMEDOUT;
                }
                End(ECANCELED);
                return ECANCELED;
            }
            pollfd p{channel, static_cast<short>(POLLIN | (sent < out.size() ? POLLOUT : 0)), 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 20)));
            if (ready < 0 && errno != EINTR)
            {
                End(errno);
                return ended;
            }
            if (ready <= 0) continue;
            if ((p.revents & POLLOUT) && sent < out.size())
            {
                const ssize_t put = ::send(channel, out.data() + sent, out.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (put > 0) sent += static_cast<size_t>(put);
                else if (put < 0 && errno != EAGAIN && errno != EINTR)
                {
                    Lost();
                    return ended;
                }
            }
            if (p.revents & (POLLIN | POLLHUP | POLLERR))
            {
                char buffer[65536];
                const ssize_t got = ::recv(channel, buffer, sizeof buffer, MSG_DONTWAIT);
                if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
                {
                    Lost();
                    return ended;
                }
                if (got > 0) in.append(buffer, static_cast<size_t>(got));
            }
            if (in.size() < vxshare::kShareLengthBytes) continue;
            const uint32_t length = vxshare::ShareMessageLength(in.data());
            if (length < 8 || length > vxshare::kShareMessageLimit)
            {
                PlatformLog("Network share", 2, "The SMB client sent a message of %u bytes", length);
                End(EIO);
                return EIO;
            }
            if (in.size() < vxshare::kShareLengthBytes + length) continue;
            if (in.size() > vxshare::kShareLengthBytes + length)
            {
                PlatformLog("Network share", 2, "The SMB client sent more than it was asked for");
                End(EIO);
                return EIO;
            }
            body = in.substr(vxshare::kShareLengthBytes);
            vxshare::ShareMessageReader reader(body);
            int64_t error = 0;
            reader.Number(error);
            body.erase(0, 8);
            return static_cast<int>(error);
        }
    }

    // A call whose answer is the errno alone.
    int Simple(vxshare::ShareMessage request)
    {
        std::string body;
        return Call(request, body);
    }

    // A call about one place of a share, whose request is its address alone.
    int OnPlace(vxshare::ShareOp op, const NetworkPath& path, std::string& body)
    {
        vxshare::ShareMessage request(op);
        request.Text(path.Url());
        return Call(request, body);
    }
    int OnPlace(vxshare::ShareOp op, const NetworkPath& path)
    {
        std::string body;
        return OnPlace(op, path, body);
    }
};

ShareSession::ShareSession(const ShareLogin& login, std::function<bool()> stopped, int requestLimitMs)
    : mImpl(std::make_unique<Impl>())
{
    mImpl->stopped = std::move(stopped);
    mImpl->callLimitMs = kCallLimitInRequests * requestLimitMs;
    std::string why;
    mImpl->client =
        ProcessLauncher::StartWithChannel(ShareClientProgram(), {ShareClientProgram()}, mImpl->channel, &why);
    if (mImpl->client < 0)
    {
        PlatformLog("Network share", 2, "The SMB client could not be started: %s", why.c_str());
        mImpl->End(ENOSYS);
        return;
    }
    // The login goes over the channel: never in the client's arguments or environment.
    vxshare::ShareMessage hello(vxshare::ShareOp::Hello);
    hello.Text(login.user).Text(login.password).Text(login.domain).Number(requestLimitMs);
    std::string body;
    const int error = mImpl->Call(hello, body);
    if (error == 0) return;
    if (!mImpl->ended)
    {
        std::string problem;
        vxshare::ShareMessageReader(body).Text(problem);
        PlatformLog("Network share", 2, "The SMB client library is not available: %s", problem.c_str());
        mImpl->End(ENOSYS);
    }
}

ShareSession::~ShareSession()
{
    // A client that is between calls ends by itself when its channel closes, logging off the
    // computers it was connected to; one that does not (its computer holds up the log-off) is
    // ended after a moment, like a stopped one.
    if (mImpl->client > 0)
    {
        ::shutdown(mImpl->channel, SHUT_RDWR);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopGraceMs);
        for (;;)
        {
            int status = 0;
            const pid_t ended = ::waitpid(mImpl->client, &status, WNOHANG);
            if (ended < 0 && errno == EINTR) continue;
            if (ended != 0)
            {
                mImpl->client = -1;
                break;
            }
            if (std::chrono::steady_clock::now() >= until) break;
            ::usleep(1000);
        }
    }
    mImpl->End(ECANCELED);
}

bool ShareSession::Ready() const { return mImpl->ended == 0; }

int ShareSession::Stat(const NetworkPath& path, ShareItem& item)
{
    item = {};
    std::string body;
    if (const int error = mImpl->OnPlace(vxshare::ShareOp::Stat, path, body); error != 0) return error;
    vxshare::ShareMessageReader reader(body);
    uint8_t folder = 0;
    int64_t size = 0, modified = 0;
    if (!reader.Byte(folder) || !reader.Number(size) || !reader.Number(modified) || !reader.Done()) return EIO;
    item.exists = true;
    item.folder = folder != 0;
    item.size = static_cast<uint64_t>(size);
    item.modifiedNs = modified;
    return 0;
}

int ShareSession::MakeFolder(const NetworkPath& path)
{
    return mImpl->OnPlace(vxshare::ShareOp::MakeFolder, path);
}

int ShareSession::MakeFolders(const NetworkPath& path)
{
    NetworkPath at = path;
    at.rest.clear();
    for (const std::string& element : path.rest)
    {
        at = at.Child(element);
        ShareItem item;
        const int found = Stat(at, item);
        if (found == 0 && item.folder) continue;
        if (found == 0) return ENOTDIR;
        if (found != ENOENT) return found;
        const int made = MakeFolder(at);
        if (made != 0 && made != EEXIST) return made;
    }
    return 0;
}

int ShareSession::List(const NetworkPath& folder, std::vector<ShareListing>& entries)
{
    entries.clear();
    std::string body;
    if (const int error = mImpl->OnPlace(vxshare::ShareOp::List, folder, body); error != 0) return error;
    vxshare::ShareMessageReader reader(body);
    int64_t count = 0;
    if (!reader.Number(count) || count < 0) return EIO;
    for (int64_t i = 0; i < count; ++i)
    {
        ShareListing entry;
        uint8_t isFolder = 0;
        if (!reader.Text(entry.name) || !reader.Byte(isFolder)) return EIO;
        entry.folder = isFolder != 0;
        entries.push_back(std::move(entry));
    }
    return reader.Done() ? 0 : EIO;
}

int ShareSession::RemoveFile(const NetworkPath& path)
{
    return mImpl->OnPlace(vxshare::ShareOp::RemoveFile, path);
}

int ShareSession::RemoveFolder(const NetworkPath& path)
{
    return mImpl->OnPlace(vxshare::ShareOp::RemoveFolder, path);
}

int ShareSession::RemoveTree(const NetworkPath& path)
{
    ShareItem item;
    if (const int found = Stat(path, item); found != 0) return found;
    if (!item.folder) return RemoveFile(path);
    std::vector<ShareListing> entries;
    if (const int listed = List(path, entries); listed != 0) return listed;
    for (const ShareListing& entry : entries)
        if (const int removed = RemoveTree(path.Child(entry.name)); removed != 0) return removed;
    return RemoveFolder(path);
}

int ShareSession::SetModified(const NetworkPath& path, int64_t modifiedNs)
{
    vxshare::ShareMessage request(vxshare::ShareOp::SetModified);
    request.Text(path.Url()).Number(modifiedNs);
    return mImpl->Simple(std::move(request));
}

int ShareSession::Rename(const NetworkPath& path, const NetworkPath& to)
{
    if (path.host != to.host || path.share != to.share) return EXDEV;
    vxshare::ShareMessage request(vxshare::ShareOp::Rename);
    request.Text(path.Url()).Text(to.Url());
    return mImpl->Simple(std::move(request));
}

int ShareSession::Open(const NetworkPath& path, uint64_t offset)
{
    mImpl->fileOpen = false;
    vxshare::ShareMessage request(vxshare::ShareOp::Open);
    request.Text(path.Url()).Number(static_cast<int64_t>(offset));
    const int error = mImpl->Simple(std::move(request));
    mImpl->fileOpen = error == 0;
    return error;
}

int ShareSession::Write(const char* data, size_t size)
{
    if (!mImpl->fileOpen) return mImpl->ended ? mImpl->ended : EBADF;
    while (size > 0)
    {
        const size_t piece = std::min(size, vxshare::kShareWritePiece);
        vxshare::ShareMessage request(vxshare::ShareOp::Write);
        request.Text(std::string_view(data, piece));
        if (const int error = mImpl->Simple(std::move(request)); error != 0) return error;
        data += piece;
        size -= piece;
    }
    return 0;
}

int ShareSession::Close()
{
    if (!mImpl->fileOpen) return 0;
    mImpl->fileOpen = false;
    return mImpl->Simple(vxshare::ShareMessage(vxshare::ShareOp::Close));
}
}  // namespace vxplatform
