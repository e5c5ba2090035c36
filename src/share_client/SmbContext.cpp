// The library context of the share client: libsmbclient opened at run time, the login handed
// over by its callback, errno values passed back as they come.
#include "share_client/SmbContext.h"

#include <libsmbclient.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <type_traits>

namespace vxshare
{
namespace
{
// The library is loaded by the client, not linked into it: a machine without it still runs the
// program, and its shares fail with the loader's reason.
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
    decltype(&smbc_getFunctionRename) getFunctionRename = nullptr;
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

    void Load()
    {
        void* handle = ::dlopen("libsmbclient.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!handle)
        {
            const char* why = ::dlerror();
            problem = why ? why : "libsmbclient.so.0 could not be loaded";
            return;
        }
        bool complete = true;
        auto Take = [&](auto& to, const char* name) {
            to = reinterpret_cast<std::remove_reference_t<decltype(to)>>(::dlsym(handle, name));
            if (!to)
            {
                complete = false;
                if (problem.empty()) problem = std::string("libsmbclient has no ") + name;
            }
        };
        Take(free_context, "smbc_free_context");
        Take(getFunctionClose, "smbc_getFunctionClose");
        Take(getFunctionClosedir, "smbc_getFunctionClosedir");
        Take(getFunctionLseek, "smbc_getFunctionLseek");
        Take(getFunctionMkdir, "smbc_getFunctionMkdir");
        Take(getFunctionOpen, "smbc_getFunctionOpen");
        Take(getFunctionOpendir, "smbc_getFunctionOpendir");
        Take(getFunctionReaddir, "smbc_getFunctionReaddir");
        Take(getFunctionRename, "smbc_getFunctionRename");
        Take(getFunctionRmdir, "smbc_getFunctionRmdir");
        Take(getFunctionStat, "smbc_getFunctionStat");
        Take(getFunctionUnlink, "smbc_getFunctionUnlink");
        Take(getFunctionUtimes, "smbc_getFunctionUtimes");
        Take(getFunctionWrite, "smbc_getFunctionWrite");
        Take(getOptionUserData, "smbc_getOptionUserData");
        Take(init_context, "smbc_init_context");
        Take(new_context, "smbc_new_context");
        Take(setDebug, "smbc_setDebug");
        Take(setFunctionAuthDataWithContext, "smbc_setFunctionAuthDataWithContext");
        Take(setLogCallback, "smbc_setLogCallback");
        Take(setOptionFallbackAfterKerberos, "smbc_setOptionFallbackAfterKerberos");
        Take(setOptionNoAutoAnonymousLogin, "smbc_setOptionNoAutoAnonymousLogin");
        Take(setOptionUseKerberos, "smbc_setOptionUseKerberos");
        Take(setOptionUserData, "smbc_setOptionUserData");
        Take(setTimeout, "smbc_setTimeout");
        loaded = complete;
    }
};

SmbLibrary& Smb()
{
    static SmbLibrary table;
    return table;
}

// The library's own diagnostics are not the program's log: they are dropped.
void DropLibraryLog(void*, int, const char*) {}

// The errno of a failed call; a failure that set none counts as an I/O error.
int Error()
{
    const int e = errno;
    return e ? e : EIO;
}
}  // namespace

struct SmbContext::State
{
    SMBCCTX* context = nullptr;
    SMBCFILE* file = nullptr;
    SmbLogin login;

    static void Authenticate(SMBCCTX* c, const char*, const char*, char* workgroup, int workgroupSize, char* user,
                             int userSize, char* password, int passwordSize)
    {
        const State* self = static_cast<const State*>(Smb().getOptionUserData(c));
        if (!self) return;
        auto put = [](char* to, int size, const std::string& text) {
            if (size <= 0) return;
            std::snprintf(to, static_cast<size_t>(size), "%s", text.c_str());
        };
        if (!self->login.domain.empty()) put(workgroup, workgroupSize, self->login.domain);
        put(user, userSize, self->login.user);
        put(password, passwordSize, self->login.password);
    }
};

SmbContext::SmbContext() : mState(std::make_unique<State>()) {}

SmbContext::~SmbContext()
{
    if (!mState->context) return;
    Close();
    Smb().free_context(mState->context, 1);
}

int SmbContext::Setup(const SmbLogin& login, int timeoutMs, std::string& problem)
{
    if (mState->context) return 0;
    mState->login = login;
    if (!Smb().loaded && Smb().problem.empty()) Smb().Load();
    if (!Smb().loaded)
    {
        problem = Smb().problem;
        return ENOSYS;
    }
    SMBCCTX* context = Smb().new_context();
    if (!context)
    {
        problem = "no library context";
        return ENOSYS;
    }
    Smb().setDebug(context, 0);
    Smb().setLogCallback(context, nullptr, DropLibraryLog);
    Smb().setTimeout(context, timeoutMs);
    Smb().setOptionUserData(context, mState.get());
    Smb().setFunctionAuthDataWithContext(context, &State::Authenticate);
    // A plain login of the given user: no Kerberos tickets of this machine's user, and no
    // silent anonymous login when the given one is refused.
    Smb().setOptionUseKerberos(context, false);
    Smb().setOptionFallbackAfterKerberos(context, true);
    Smb().setOptionNoAutoAnonymousLogin(context, true);
    if (!Smb().init_context(context))
    {
        Smb().free_context(context, 1);
        problem = "the library context could not be set up";
        return ENOSYS;
    }
    mState->context = context;
    return 0;
}

int SmbContext::Stat(const std::string& url, ShareItem& item)
{
    item = {};
    if (!mState->context) return ENOSYS;
    struct stat st{};
    errno = 0;
    if (Smb().getFunctionStat(mState->context)(mState->context, url.c_str(), &st) < 0) return Error();
    item.exists = true;
    item.folder = S_ISDIR(st.st_mode);
    item.size = static_cast<uint64_t>(st.st_size);
    item.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return 0;
}

int SmbContext::MakeFolder(const std::string& url)
{
    if (!mState->context) return ENOSYS;
    errno = 0;
    if (Smb().getFunctionMkdir(mState->context)(mState->context, url.c_str(), 0755) < 0) return Error();
    return 0;
}

int SmbContext::List(const std::string& url, std::vector<ShareListing>& entries)
{
    entries.clear();
    if (!mState->context) return ENOSYS;
    errno = 0;
    SMBCFILE* dir = Smb().getFunctionOpendir(mState->context)(mState->context, url.c_str());
    if (!dir) return Error();
    while (struct smbc_dirent* entry = Smb().getFunctionReaddir(mState->context)(mState->context, dir))
    {
        const std::string name = entry->name;
        if (name == "." || name == "..") continue;
        if (entry->smbc_type == SMBC_DIR) entries.push_back({name, true});
        else if (entry->smbc_type == SMBC_FILE) entries.push_back({name, false});
    }
    Smb().getFunctionClosedir(mState->context)(mState->context, dir);
    return 0;
}

int SmbContext::RemoveFile(const std::string& url)
{
    if (!mState->context) return ENOSYS;
    errno = 0;
    if (Smb().getFunctionUnlink(mState->context)(mState->context, url.c_str()) < 0) return Error();
    return 0;
}

int SmbContext::Rename(const std::string& url, const std::string& to)
{
    if (!mState->context) return ENOSYS;
    errno = 0;
    if (Smb().getFunctionRename(mState->context)(mState->context, url.c_str(), mState->context, to.c_str()) == 0)
        return 0;
    const int error = Error();
    if (error != EEXIST) return error;
    // A server that will not rename onto a file: the file goes first, then the name is taken.
    errno = 0;
    if (Smb().getFunctionUnlink(mState->context)(mState->context, to.c_str()) < 0) return Error();
    errno = 0;
    if (Smb().getFunctionRename(mState->context)(mState->context, url.c_str(), mState->context, to.c_str()) < 0)
        return Error();
    return 0;
}

int SmbContext::RemoveFolder(const std::string& url)
{
    if (!mState->context) return ENOSYS;
    errno = 0;
    if (Smb().getFunctionRmdir(mState->context)(mState->context, url.c_str()) < 0) return Error();
    return 0;
}

int SmbContext::SetModified(const std::string& url, int64_t modifiedNs)
{
    if (!mState->context) return ENOSYS;
    struct timeval times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(modifiedNs / 1000000000);
    times[0].tv_usec = times[1].tv_usec = static_cast<suseconds_t>((modifiedNs % 1000000000) / 1000);
    errno = 0;
    if (Smb().getFunctionUtimes(mState->context)(mState->context, url.c_str(), times) < 0) return Error();
    return 0;
}

int SmbContext::Open(const std::string& url, uint64_t offset)
{
    if (!mState->context) return ENOSYS;
    Close();
    errno = 0;
    const int flags = offset == 0 ? O_WRONLY | O_CREAT | O_TRUNC : O_WRONLY;
    mState->file = Smb().getFunctionOpen(mState->context)(mState->context, url.c_str(), flags, 0644);
    if (!mState->file) return Error();
    if (offset == 0) return 0;
    errno = 0;
    if (Smb().getFunctionLseek(mState->context)(mState->context, mState->file, static_cast<off_t>(offset), SEEK_SET) <
        0)
    {
        const int error = Error();
        Smb().getFunctionClose(mState->context)(mState->context, mState->file);
        mState->file = nullptr;
        return error;
    }
    return 0;
}

int SmbContext::Write(const char* data, size_t size)
{
    if (!mState->file) return EBADF;
    while (size > 0)
    {
        errno = 0;
        const ssize_t wrote = Smb().getFunctionWrite(mState->context)(mState->context, mState->file, data, size);
        if (wrote <= 0) return Error();
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return 0;
}

int SmbContext::Close()
{
    if (!mState->file) return 0;
    errno = 0;
    const int closed = Smb().getFunctionClose(mState->context)(mState->context, mState->file);
    mState->file = nullptr;
    return closed < 0 ? Error() : 0;
}
}  // namespace vxshare
