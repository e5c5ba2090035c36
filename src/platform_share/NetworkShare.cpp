// Network shares over SMB through libsmbclient: one library context per session, the login
// handed over by its callback, errno values passed back as they come.
#include "platform_share/NetworkShare.h"

#include "platform/AppFolders.h"
#include "platform/PlatformLog.h"

#include <libsmbclient.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <type_traits>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace vxplatform
{
namespace
{
// A host that does not answer is given up after this long, so a job never hangs on it.
constexpr int kTimeoutMs = 15000;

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

// The library keeps process-wide state (its settings, its stack of temporary memory) that
// two threads must not use at once: every call into it holds this lock. The transfer and the
// write test each run on a worker of their own. A call waits here for the other's call to
// end, so a computer that does not answer must never get this far: the callers ask
// AwaitShareHost first, outside the lock.
std::mutex& LibraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The library is loaded at the first session, not with the program: it brings some eighty
// libraries of its own, and every start would resolve their symbols for a feature that most
// runs never touch. Loaded once, kept to the end of the process.
struct SmbLibrary
{
    bool loaded = false;
    std::string problem;
    decltype(&smbc_free_context) free_context = nullptr;
    decltype(&smbc_getFunctionClose) getFunctionClose = nullptr;
    decltype(&smbc_getFunctionClosedir) getFunctionClosedir = nullptr;
    decltype(&smbc_getFunctionLseek) getFunctionLseek = nullptr;
    decltype(&smbc_getFunctionMkdir) getFunctionMkdir = nullptr;
    decltype(&smbc_getFunctionOpen) getFunctionOpen = nullptr;
    decltype(&smbc_getFunctionOpendir) getFunctionOpendir = nullptr;
    decltype(&smbc_getFunctionReaddir) getFunctionReaddir = nullptr;
    decltype(&smbc_getFunctionRmdir) getFunctionRmdir = nullptr;
    decltype(&smbc_getFunctionStat) getFunctionStat = nullptr;
    decltype(&smbc_getFunctionUnlink) getFunctionUnlink = nullptr;
    decltype(&smbc_getFunctionUtimes) getFunctionUtimes = nullptr;
    decltype(&smbc_getFunctionWrite) getFunctionWrite = nullptr;
    decltype(&smbc_getOptionUserData) getOptionUserData = nullptr;
    decltype(&smbc_init_context) init_context = nullptr;
    decltype(&smbc_new_context) new_context = nullptr;
    decltype(&smbc_setDebug) setDebug = nullptr;
    decltype(&smbc_setFunctionAuthDataWithContext) setFunctionAuthDataWithContext = nullptr;
    decltype(&smbc_setLogCallback) setLogCallback = nullptr;
    decltype(&smbc_setOptionFallbackAfterKerberos) setOptionFallbackAfterKerberos = nullptr;
    decltype(&smbc_setOptionNoAutoAnonymousLogin) setOptionNoAutoAnonymousLogin = nullptr;
    decltype(&smbc_setOptionUseKerberos) setOptionUseKerberos = nullptr;
    decltype(&smbc_setOptionUserData) setOptionUserData = nullptr;
    decltype(&smbc_setTimeout) setTimeout = nullptr;
};

const SmbLibrary& Smb()
{
    static SmbLibrary table;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = ::dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
        {
            const char* why = ::dlerror();
            table.problem = why ? why : "libsmbclient.so.0 could not be loaded";
            return;
        }
        bool complete = true;
        auto Take = [&](auto& to, const char* name) {
            to = reinterpret_cast<std::remove_reference_t<decltype(to)>>(::dlsym(handle, name));
            if (!to)
            {
                complete = false;
                if (table.problem.empty()) table.problem = std::string("libsmbclient has no ") + name;
            }
        };
        Take(table.free_context, "smbc_free_context");
        Take(table.getFunctionClose, "smbc_getFunctionClose");
        Take(table.getFunctionClosedir, "smbc_getFunctionClosedir");
        Take(table.getFunctionLseek, "smbc_getFunctionLseek");
        Take(table.getFunctionMkdir, "smbc_getFunctionMkdir");
        Take(table.getFunctionOpen, "smbc_getFunctionOpen");
        Take(table.getFunctionOpendir, "smbc_getFunctionOpendir");
        Take(table.getFunctionReaddir, "smbc_getFunctionReaddir");
        Take(table.getFunctionRmdir, "smbc_getFunctionRmdir");
        Take(table.getFunctionStat, "smbc_getFunctionStat");
        Take(table.getFunctionUnlink, "smbc_getFunctionUnlink");
        Take(table.getFunctionUtimes, "smbc_getFunctionUtimes");
        Take(table.getFunctionWrite, "smbc_getFunctionWrite");
        Take(table.getOptionUserData, "smbc_getOptionUserData");
        Take(table.init_context, "smbc_init_context");
        Take(table.new_context, "smbc_new_context");
        Take(table.setDebug, "smbc_setDebug");
        Take(table.setFunctionAuthDataWithContext, "smbc_setFunctionAuthDataWithContext");
        Take(table.setLogCallback, "smbc_setLogCallback");
        Take(table.setOptionFallbackAfterKerberos, "smbc_setOptionFallbackAfterKerberos");
        Take(table.setOptionNoAutoAnonymousLogin, "smbc_setOptionNoAutoAnonymousLogin");
        Take(table.setOptionUseKerberos, "smbc_setOptionUseKerberos");
        Take(table.setOptionUserData, "smbc_setOptionUserData");
        Take(table.setTimeout, "smbc_setTimeout");
        table.loaded = complete;
    });
    return table;
}

// The library's own diagnostics are not the program's log: they are dropped.
void DropLibraryLog(void*, int, const char*) {}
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
    while (!settle())
    {
        if (stopped && stopped())
        {
            result = ECANCELED;
            break;
        }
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
    std::string url = "smb://" + Encoded(host) + "/" + Encoded(share);
    for (const std::string& element : rest) url += "/" + Encoded(element);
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
        if (problem) *problem = "\"" + file.string() + "\" " + why + "; logging in anonymously";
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
    SMBCCTX* context = nullptr;
    SMBCFILE* file = nullptr;
    ShareLogin login;

    static void Authenticate(SMBCCTX* c, const char*, const char*, char* workgroup, int workgroupSize, char* user,
                             int userSize, char* password, int passwordSize)
    {
        const Impl* self = static_cast<const Impl*>(Smb().getOptionUserData(c));
        if (!self) return;
        auto put = [](char* to, int size, const std::string& text) {
            if (size <= 0) return;
            std::snprintf(to, static_cast<size_t>(size), "%s", text.c_str());
        };
        if (!self->login.domain.empty()) put(workgroup, workgroupSize, self->login.domain);
        put(user, userSize, self->login.user);
        put(password, passwordSize, self->login.password);
    }

    // The errno of a failed call; a failure that set none counts as an I/O error.
    static int Error()
    {
        const int e = errno;
        return e ? e : EIO;
    }
};

ShareSession::ShareSession(const ShareLogin& login) : mImpl(std::make_unique<Impl>())
{
    std::lock_guard lock(LibraryMutex());
    mImpl->login = login;
    if (!Smb().loaded)
    {
        PlatformLog("Network share", 2, "The SMB client library is not available: %s", Smb().problem.c_str());
        return;
    }
    SMBCCTX* context = Smb().new_context();
    if (!context) return;
    Smb().setDebug(context, 0);
    Smb().setLogCallback(context, nullptr, DropLibraryLog);
    Smb().setTimeout(context, kTimeoutMs);
    Smb().setOptionUserData(context, mImpl.get());
    Smb().setFunctionAuthDataWithContext(context, &Impl::Authenticate);
    // A plain login of the given user: no Kerberos tickets of this machine's user, and no
    // silent anonymous login when the given one is refused.
    Smb().setOptionUseKerberos(context, false);
    Smb().setOptionFallbackAfterKerberos(context, true);
    Smb().setOptionNoAutoAnonymousLogin(context, true);
    if (!Smb().init_context(context))
    {
        Smb().free_context(context, 1);
        return;
    }
    mImpl->context = context;
}

ShareSession::~ShareSession()
{
    if (!mImpl->context) return;
    Close();
    std::lock_guard lock(LibraryMutex());
    Smb().free_context(mImpl->context, 1);
}

bool ShareSession::Ready() const { return mImpl->context != nullptr; }

int ShareSession::Stat(const NetworkPath& path, ShareItem& item)
{
    item = {};
    if (!Ready()) return ENOSYS;
    std::lock_guard lock(LibraryMutex());
    struct stat st{};
    errno = 0;
    if (Smb().getFunctionStat(mImpl->context)(mImpl->context, path.Url().c_str(), &st) < 0) return Impl::Error();
    item.exists = true;
    item.folder = S_ISDIR(st.st_mode);
    item.size = static_cast<uint64_t>(st.st_size);
    item.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
}

int ShareSession::MakeFolder(const NetworkPath& path)
{
    if (!Ready()) return ENOSYS;
    std::lock_guard lock(LibraryMutex());
    errno = 0;
    if (Smb().getFunctionMkdir(mImpl->context)(mImpl->context, path.Url().c_str(), 0755) < 0) return Impl::Error();
    return 0;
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
    if (!Ready()) return ENOSYS;
    std::lock_guard lock(LibraryMutex());
    errno = 0;
    SMBCFILE* dir = Smb().getFunctionOpendir(mImpl->context)(mImpl->context, folder.Url().c_str());
    if (!dir) return Impl::Error();
    while (struct smbc_dirent* entry = Smb().getFunctionReaddir(mImpl->context)(mImpl->context, dir))
    {
        const std::string name = entry->name;
        if (name == "." || name == "..") continue;
        if (entry->smbc_type == SMBC_DIR) entries.push_back({name, true});
        else if (entry->smbc_type == SMBC_FILE) entries.push_back({name, false});
    }
    Smb().getFunctionClosedir(mImpl->context)(mImpl->context, dir);
    return 0;
}

int ShareSession::RemoveFile(const NetworkPath& path)
{
    if (!Ready()) return ENOSYS;
    std::lock_guard lock(LibraryMutex());
    errno = 0;
    if (Smb().getFunctionUnlink(mImpl->context)(mImpl->context, path.Url().c_str()) < 0) return Impl::Error();
    return 0;
}

int ShareSession::RemoveFolder(const NetworkPath& path)
{
    if (!Ready()) return ENOSYS;
    std::lock_guard lock(LibraryMutex());
    errno = 0;
    if (Smb().getFunctionRmdir(mImpl->context)(mImpl->context, path.Url().c_str()) < 0) return Impl::Error();
    return 0;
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
    if (!Ready()) return ENOSYS;
    std::lock_guard lock(LibraryMutex());
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(modifiedNs / 1000000000);
    times[0].tv_usec = times[1].tv_usec = static_cast<suseconds_t>((modifiedNs % 1000000000) / 1000);
    errno = 0;
    if (Smb().getFunctionUtimes(mImpl->context)(mImpl->context, path.Url().c_str(), times) < 0) return Impl::Error();
    return 0;
}

int ShareSession::Open(const NetworkPath& path, uint64_t offset)
{
    if (!Ready()) return ENOSYS;
    Close();
    std::lock_guard lock(LibraryMutex());
    errno = 0;
    const int flags = offset == 0 ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY;
    mImpl->file = Smb().getFunctionOpen(mImpl->context)(mImpl->context, path.Url().c_str(), flags, 0644);
    if (!mImpl->file) return Impl::Error();
    if (offset == 0) return 0;
    errno = 0;
    if (Smb().getFunctionLseek(mImpl->context)(mImpl->context, mImpl->file, static_cast<off_t>(offset), SEEK_SET) < 0)
    {
        const int error = Impl::Error();
        Smb().getFunctionClose(mImpl->context)(mImpl->context, mImpl->file);
        mImpl->file = nullptr;
        return error;
    }
    return 0;
}

int ShareSession::Write(const char* data, size_t size)
{
    if (!mImpl->file) return EBADF;
    std::lock_guard lock(LibraryMutex());
    while (size > 0)
    {
        errno = 0;
        const ssize_t wrote = Smb().getFunctionWrite(mImpl->context)(mImpl->context, mImpl->file, data, size);
        if (wrote <= 0) return Impl::Error();
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return 0;
}

int ShareSession::Close()
{
    if (!mImpl->file) return 0;
    std::lock_guard lock(LibraryMutex());
    errno = 0;
    const int closed = Smb().getFunctionClose(mImpl->context)(mImpl->context, mImpl->file);
    mImpl->file = nullptr;
    return closed < 0 ? Impl::Error() : 0;
}
}  // namespace vxplatform
