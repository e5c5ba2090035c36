// Transfer jobs: the command line, the worker that copies and the reading of the copier's
// report into a result and a status.
#include "cluster/TransferJob.h"

#include "core/util/LogMessage.h"
#include "platform_share/NetworkShare.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
// The copier's section rule; only what follows the last one is its summary.
constexpr std::string_view kReportSeparator = "-------------------------------";
const std::string kRule(79, '-');

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

bool IsFolder(const fs::path& path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// A piece of a progress line: an integer (after blanks) directly followed by "%".
bool ReadPercent(std::string_view piece, int32_t& percent)
{
    size_t at = 0;
    while (at < piece.size() && (piece[at] == ' ' || piece[at] == '\t')) ++at;
    const char* begin = piece.data() + at;
    const char* end = piece.data() + piece.size();
    int value = 0;
    auto [next, ec] = std::from_chars(begin, end, value);
    if (ec != std::errc() || next == begin || next == end || *next != '%') return false;
    percent = value;
    return true;
}

// Whether the line is the copier's message that begins with the text (after any blanks).
bool IsMessageLine(std::string_view line, std::string_view text)
{
    size_t at = 0;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    return line.substr(at, text.size()) == text;
}

// What a copy did, by the copier's summary columns.
struct CopyCounts
{
    long long total = 0, copied = 0, skipped = 0, mismatch = 0, failed = 0, extras = 0;
};

// A place below the job's destination folder, element by element; empty: the folder itself.
using Place = std::vector<std::string>;

std::error_code Errno(int value) { return {value, std::generic_category()}; }

// Last write time of a local file, nanoseconds since 1970.
bool LocalStamp(const fs::path& path, int64_t& stamp)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    stamp = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// Where a copy writes: a folder of this machine, or a folder of a network share on the
// computer the path names.
class Destination
{
public:
    struct Item
    {
        bool exists = false;
        bool folder = false;
        uint64_t size = 0;
        int64_t modifiedNs = 0;
    };
    struct Entry
    {
        std::string name;
        bool folder = false;
    };

    virtual ~Destination() = default;
    // The place as the report names it.
    virtual std::string Text(const Place& place) const = 0;
    // How finely the destination keeps write times (a copy is up to date when its time
    // matches the source's at this resolution).
    virtual int64_t TimeResolutionNs() const = 0;
    virtual std::error_code Stat(const Place& place, Item& item) = 0;
    // The folder and every folder above it up to the destination's root.
    virtual std::error_code MakeFolders(const Place& place) = 0;
    virtual std::error_code List(const Place& place, std::vector<Entry>& entries) = 0;
    virtual std::error_code RemoveTree(const Place& place) = 0;
    virtual std::error_code RemoveFile(const Place& place) = 0;
    // One file written at a time: opened (emptied from offset 0, else kept up to the offset),
    // written in pieces, closed.
    virtual std::error_code Open(const Place& place, uint64_t offset) = 0;
    virtual std::error_code Write(const char* data, size_t size) = 0;
    virtual std::error_code Close() = 0;
    virtual std::error_code SetModified(const Place& place, int64_t modifiedNs) = 0;
    // A file takes the name of another place of its folder, in place of a file there.
    virtual std::error_code Rename(const Place& place, const Place& to) = 0;
    // The source's permissions on the copy, where the destination keeps them.
    virtual void CopyPermissions(const fs::path&, const Place&) {}
    // Whether a name of this machine can be a name there, one step of a path and no more.
    virtual bool HoldsName(const std::string&) const { return true; }
};

class LocalDestination : public Destination
{
public:
    explicit LocalDestination(fs::path root) : mRoot(std::move(root)) {}

    fs::path PathOf(const Place& place) const
    {
        fs::path path = mRoot;
        for (const std::string& element : place) path /= element;
        return path;
    }
    std::string Text(const Place& place) const override { return PathOf(place).string(); }
    int64_t TimeResolutionNs() const override { return 1; }

    std::error_code Stat(const Place& place, Item& item) override
    {
        item = {};
        const fs::path path = PathOf(place);
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0) return Errno(errno);
        item.exists = true;
        item.folder = S_ISDIR(st.st_mode);
        item.size = static_cast<uint64_t>(st.st_size);
        item.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        return {};
    }
    std::error_code MakeFolders(const Place& place) override
    {
        std::error_code ec;
        const fs::path path = PathOf(place);
        if (fs::create_directories(path, ec) || fs::is_directory(path, ec)) return {};
        return ec ? ec : std::make_error_code(std::errc::not_a_directory);
    }
    std::error_code List(const Place& place, std::vector<Entry>& entries) override
    {
        entries.clear();
        std::error_code ec;
        for (fs::directory_iterator d(PathOf(place), ec); !ec && d != fs::directory_iterator(); d.increment(ec))
        {
            std::error_code e;
            entries.push_back({d->path().filename().string(), fs::is_directory(fs::symlink_status(d->path(), e))});
        }
        return ec;
    }
    std::error_code RemoveTree(const Place& place) override
    {
        std::error_code ec;
        if (fs::remove_all(PathOf(place), ec) == static_cast<uintmax_t>(-1) && !ec)
            ec = std::make_error_code(std::errc::io_error);
        return ec;
    }
    std::error_code RemoveFile(const Place& place) override
    {
        std::error_code ec;
        fs::remove(PathOf(place), ec);
        return ec;
    }
    std::error_code Open(const Place& place, uint64_t offset) override
    {
        const fs::path path = PathOf(place);
        CloseQuietly();
        mOut = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (offset == 0 ? O_TRUNC : 0), 0644);
        if (mOut >= 0 && offset > 0 && ::lseek(mOut, static_cast<off_t>(offset), SEEK_SET) < 0)
        {
            const int error = errno;
            CloseQuietly();
            return Errno(error);
        }
        if (mOut >= 0) return {};
        // A folder that takes no new file refuses access; anything else is in the way.
        std::error_code e;
        return fs::is_directory(path, e)                 ? std::make_error_code(std::errc::is_a_directory)
               : fs::is_directory(path.parent_path(), e) ? std::make_error_code(std::errc::permission_denied)
                                                         : std::make_error_code(std::errc::not_a_directory);
    }
    // The system's own reason ("No space left on device") for a write that fails.
    std::error_code Write(const char* data, size_t size) override
    {
        if (mOut < 0) return std::make_error_code(std::errc::bad_file_descriptor);
        while (size > 0)
        {
            const ssize_t put = ::write(mOut, data, size);
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return Errno(errno);
            data += put;
            size -= static_cast<size_t>(put);
        }
        return {};
    }
    // On disk before the file takes its name, so that the name never stands for less.
    std::error_code Close() override
    {
        if (mOut < 0) return {};
        const int fd = mOut;
        mOut = -1;
        int error = ::fsync(fd) == 0 ? 0 : errno;
        if (::close(fd) != 0 && error == 0) error = errno;
        return error ? Errno(error) : std::error_code();
    }
    std::error_code SetModified(const Place& place, int64_t modifiedNs) override
    {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(modifiedNs / 1000000000);
        times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(modifiedNs % 1000000000);
        if (::utimensat(AT_FDCWD, PathOf(place).c_str(), times, 0) != 0) return Errno(errno);
        return {};
    }
    std::error_code Rename(const Place& place, const Place& to) override
    {
        if (::rename(PathOf(place).c_str(), PathOf(to).c_str()) != 0) return Errno(errno);
        return {};
    }
    void CopyPermissions(const fs::path& from, const Place& place) override
    {
        std::error_code e;
        fs::permissions(PathOf(place), fs::status(from, e).permissions(), e);
    }

    ~LocalDestination() override { CloseQuietly(); }

private:
    void CloseQuietly()
    {
        if (mOut >= 0) ::close(mOut);
        mOut = -1;
    }

    fs::path mRoot;
    int mOut = -1;
};

// A folder of another computer's share, reached over SMB. Its session stops the moment the job
// is asked to, even inside a call to a computer that has stopped answering.
class ShareDestination : public Destination
{
public:
    ShareDestination(vxplatform::NetworkPath root, const vxplatform::ShareLogin& login, std::function<bool()> stopped,
                     int requestLimitMs)
        : mRoot(std::move(root)), mSession(login, std::move(stopped), requestLimitMs)
    {
    }

    bool Ready() const { return mSession.Ready(); }
    vxplatform::NetworkPath PathOf(const Place& place) const
    {
        vxplatform::NetworkPath path = mRoot;
        for (const std::string& element : place) path = path.Child(element);
        return path;
    }
    // The share itself, above the destination folder.
    vxplatform::NetworkPath Share() const
    {
        vxplatform::NetworkPath share = mRoot;
        share.rest.clear();
        return share;
    }
    std::string Text(const Place& place) const override { return PathOf(place).Text(); }
    // SMB paths step with backslashes: a name of this machine holding one would be taken for
    // a folder and its rest for a name inside it.
    bool HoldsName(const std::string& name) const override { return name.find('\\') == std::string::npos; }
    // SMB carries write times in microseconds at best.
    int64_t TimeResolutionNs() const override { return 1000; }

    std::error_code Stat(const Place& place, Item& item) override
    {
        item = {};
        vxplatform::ShareItem found;
        if (const int e = mSession.Stat(PathOf(place), found); e != 0) return Errno(e);
        item = {found.exists, found.folder, found.size, found.modifiedNs};
        return {};
    }
    std::error_code StatShare(Item& item)
    {
        vxplatform::ShareItem found;
        if (const int e = mSession.Stat(Share(), found); e != 0) return Errno(e);
        item = {found.exists, found.folder, found.size, found.modifiedNs};
        return {};
    }
    bool StatPath(const vxplatform::NetworkPath& path, Item& item)
    {
        vxplatform::ShareItem found;
        if (mSession.Stat(path, found) != 0) return false;
        item = {found.exists, found.folder, found.size, found.modifiedNs};
        return true;
    }
    bool WriteEmpty(const vxplatform::NetworkPath& path)
    {
        return mSession.Open(path, 0) == 0 && mSession.Close() == 0;
    }
    void RemovePath(const vxplatform::NetworkPath& path) { mSession.RemoveFile(path); }
    std::error_code MakeFolders(const Place& place) override { return Errno(mSession.MakeFolders(PathOf(place))); }
    std::error_code List(const Place& place, std::vector<Entry>& entries) override
    {
        entries.clear();
        std::vector<vxplatform::ShareListing> listed;
        if (const int e = mSession.List(PathOf(place), listed); e != 0) return Errno(e);
        for (const auto& entry : listed) entries.push_back({entry.name, entry.folder});
        return {};
    }
    std::error_code RemoveTree(const Place& place) override { return Errno(mSession.RemoveTree(PathOf(place))); }
    std::error_code RemoveFile(const Place& place) override { return Errno(mSession.RemoveFile(PathOf(place))); }
    std::error_code Open(const Place& place, uint64_t offset) override
    {
        const int e = mSession.Open(PathOf(place), offset);
        if (e == 0) return {};
        // Something that is no file stands where the file goes.
        Item item;
        if (!Stat(place, item) && item.folder) return std::make_error_code(std::errc::is_a_directory);
        return Errno(e);
    }
    std::error_code Write(const char* data, size_t size) override { return Errno(mSession.Write(data, size)); }
    std::error_code Close() override { return Errno(mSession.Close()); }
    std::error_code SetModified(const Place& place, int64_t modifiedNs) override
    {
        return Errno(mSession.SetModified(PathOf(place), modifiedNs));
    }
    std::error_code Rename(const Place& place, const Place& to) override
    {
        return Errno(mSession.Rename(PathOf(place), PathOf(to)));
    }

private:
    vxplatform::NetworkPath mRoot;
    vxplatform::ShareSession mSession;
};

// Errno values that say the computer a path names could not be reached at all.
bool Unreachable(int value)
{
    switch (value)
    {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case ETIMEDOUT:
    case EHOSTDOWN:
    case ECONNRESET:
    case ENOTCONN:
    case ECONNABORTED:
    case EPIPE: return true;
    default: return false;
    }
}

// A file that a broken copy is tried again on, when the copy is restartable.
constexpr int kRestartAttempts = 3;

class CopyRun
{
public:
    explicit CopyRun(TransferJob& job) : mJob(job) {}

    // The copier's exit code: 1 files copied, 2 extras removed, 8 some failed, 16 nothing
    // could be done.
    int Run()
    {
        const bool folder = IsFolder(mJob.source);
        Emit(kRule + "\r\n");
        Emit("  Source : " + (folder ? mJob.source : mJob.source.parent_path()).string() + "\r\n");
        Emit("    Dest : " + mJob.destination.string() + "\r\n");
        if (!folder) Emit("   Files : " + mJob.source.filename().string() + "\r\n");
        Emit(" Options : " + mJob.options + "\r\n");
        Emit(kRule + "\r\n");

        std::unique_ptr<Destination> destination = OpenDestination();
        if (!destination) return 16;
        mDest = destination.get();
        std::error_code ec;
        if (!fs::exists(mJob.source, ec))
        {
            Emit("ERROR 2 (0x00000002) Accessing Source " + mJob.source.string() + "\r\n");
            Emit("The system cannot find the file specified.\r\n");
            return 16;
        }
        if (folder)
        {
            // Mirroring a folder into itself, or into one of its own folders, would delete
            // or copy without end.
            bool overlap = false;
            if (!mLocalTarget.empty())
            {
                const fs::path from = fs::weakly_canonical(mJob.source, ec);
                const fs::path to = fs::weakly_canonical(mLocalTarget, ec);
                overlap = Contains(from, to) || Contains(to, from);
            }
            else
                overlap = ShareOverlapsSource();
            if (overlap)
            {
                Emit("ERROR 87 (0x00000057) The source and the destination overlap: " + mJob.destination.string() +
                     "\r\n");
                return 16;
            }
        }
        if (folder) Mirror(mJob.source, {});
        else
        {
            MakeFolder({});
            if (!Stopped() && !RefusedName(mJob.source, false))
                CopyOne(mJob.source, {mJob.source.filename().string()});
            // A write test leaves nothing behind on the machine it tested.
            if (mJob.accessTest && mFiles.copied > 0)
                if (const std::error_code removed = mDest->RemoveFile({mJob.source.filename().string()}))
                    Emit("Could not remove the test file " + mDest->Text({mJob.source.filename().string()}) + ": " +
                         removed.message() + "\r\n");
        }
        Summary();
        int code = 0;
        if (mFiles.copied > 0) code |= 1;
        if (mFiles.extras > 0 || mDirs.extras > 0) code |= 2;
        if (mFiles.failed > 0 || mDirs.failed > 0) code |= 8;
        return code;
    }

private:
    // The destination the job names: a folder of this machine, or a share of the computer a
    // network path names, which must answer before anything is copied.
    std::unique_ptr<Destination> OpenDestination()
    {
        const std::string text = mJob.destination.string();
        if (!vxplatform::IsNetworkPathText(text))
        {
            if (mJob.destination.is_absolute())
            {
                mLocalTarget = mJob.destination;
                return std::make_unique<LocalDestination>(mJob.destination);
            }
            NotFound(53, "The network path was not found.");
            return nullptr;
        }
        vxplatform::NetworkPath path;
        if (!vxplatform::SplitNetworkPath(text, path))
        {
            NotFound(53, "The network path was not found.");
            return nullptr;
        }
        // A computer that does not take the connection at all is found out here, within the
        // job's own limit, before a share session is opened for it.
        const int answered =
            vxplatform::AwaitShareHost(path.host, mJob.answerLimitMs, [this] { return Stopped(); });
        if (answered != 0)
        {
            NotFound(53, "The network path was not found.");
            if (answered == ETIMEDOUT)
                Emit("No answer from " + path.host + " on the SMB port within " +
                     std::to_string(mJob.answerLimitMs) + " ms.\r\n");
            else if (answered == ECANCELED)
                Emit("Stopped while waiting for " + path.host + " to answer.\r\n");
            else
                Emit(path.host + ": " + std::error_code(answered, std::generic_category()).message() + "\r\n");
            return nullptr;
        }
        std::string problem;
        const vxplatform::ShareLogin login = vxplatform::ReadShareLogin(&problem);
        if (!problem.empty()) WarnOnce(problem);
        // A write test copies one small file: a computer that takes the connection and then
        // leaves one of its requests unanswered for the job's answer limit fails its own test,
        // so that the write tests queued behind it still run within the cluster's access checks.
        const int requestLimitMs = mJob.accessTest ? mJob.answerLimitMs : vxplatform::kShareRequestLimitMs;
        auto share = std::make_unique<ShareDestination>(std::move(path), login, [this] { return Stopped(); },
                                                        requestLimitMs);
        if (!share->Ready())
        {
            NotFound(53, "The network path was not found.");
            return nullptr;
        }
        Destination::Item item;
        const std::error_code ec = share->StatShare(item);
        if (!ec) return share;
        const int e = ec.value();
        if (Unreachable(e)) NotFound(53, "The network path was not found.");
        else if (e == ENOENT || e == ENODEV || e == ENXIO) NotFound(67, "The network name cannot be found.");
        else if (e == EACCES) NotFound(5, "Access is denied.");
        // The client library answers a refused login with these.
        else if (e == EPERM || (e == EINVAL && !login.user.empty()))
            NotFound(1326, "The user name or password is incorrect.");
        else NotFound(e, ec.message());
        return nullptr;
    }

    // A share may hold the source itself (this machine's own share, under another name): a
    // probe file written into the destination, or into the nearest folder above it that
    // exists, tells. Found inside the source, the destination lies in the source; found
    // beside the source or above it (the destination folder itself holding the probe), the
    // source lies in the destination.
    bool ShareOverlapsSource()
    {
        auto* share = static_cast<ShareDestination*>(mDest);
        const vxplatform::NetworkPath root = share->PathOf({});
        vxplatform::NetworkPath folder = root;
        Destination::Item item;
        while (!(share->StatPath(folder, item) && item.folder))
        {
            if (folder.rest.empty()) return false;
            folder.rest.pop_back();
        }
        const bool atDestination = folder.rest.size() == root.rest.size();
        const std::string probe = ".vxprobe-" + std::to_string(::getpid()) + "-" +
                                  std::to_string(reinterpret_cast<uintptr_t>(this) & 0xffffff);
        const vxplatform::NetworkPath probePath = folder.Child(probe);
        if (!share->WriteEmpty(probePath)) return false;
        bool found = false;
        std::error_code ec;
        const fs::path source = fs::absolute(mJob.source, ec);
        if (fs::exists(source / probe, ec)) found = true;
        for (fs::recursive_directory_iterator it(source, fs::directory_options::skip_permission_denied, ec), end;
             !found && !ec && it != end; it.increment(ec))
        {
            std::error_code e;
            if (it->is_directory(e) && !it->is_symlink(e) && fs::exists(it->path() / probe, e)) found = true;
        }
        if (!found && atDestination)
            for (fs::path above = source.parent_path(); !found; above = above.parent_path())
            {
                std::error_code e;
                if (fs::exists(above / probe, e)) found = true;
                if (above == above.parent_path()) break;
            }
        share->RemovePath(probePath);
        return found;
    }

    void NotFound(int code, const std::string& message)
    {
        char head[64];
        std::snprintf(head, sizeof head, "ERROR %d (0x%08X) ", code, static_cast<unsigned>(code));
        Emit(std::string(head) + "Accessing Destination Directory " + mJob.destination.string() + "\r\n" + message +
             "\r\n");
    }

    static void WarnOnce(const std::string& problem)
    {
        static std::mutex mutex;
        static std::string last;
        std::lock_guard lock(mutex);
        if (problem == last) return;
        last = problem;
        LogMessage("Vornet", LogLevel_Warning, "%s", problem.c_str());
    }

    static bool Contains(const fs::path& outer, const fs::path& inner)
    {
        auto o = outer.begin(), i = inner.begin();
        for (; o != outer.end(); ++o, ++i)
            if (i == inner.end() || *o != *i) return false;
        return true;
    }

    static Place Below(Place place, const std::string& name)
    {
        place.push_back(name);
        return place;
    }

    // Where a file is written before it takes its name: beside it, so that the machine's copy
    // from an earlier transfer stays whole until the new one is whole too. A mirror removes
    // one that a broken transfer left, as it is no file of the source.
    static Place PartOf(Place place)
    {
        place.back() += ".vxpart";
        return place;
    }

    // A source entry whose name the destination cannot hold fails by name (a folder with all
    // it holds), where the destination would have put it somewhere else.
    bool RefusedName(const fs::path& source, bool folder)
    {
        if (mDest->HoldsName(source.filename().string())) return false;
        if (folder) ++mDirs.failed;
        else
        {
            ++mFiles.total;
            ++mFiles.failed;
        }
        Emit("ERROR 123 (0x0000007B) " + std::string(folder ? "Creating Destination Directory " : "Copying File ") +
             source.string() + "\r\nThe name holds a backslash, which a network share takes for a folder: rename it.\r\n");
        return true;
    }

    bool Stopped() const { return mJob.StopRequested(); }
    void Emit(const std::string& text) { mJob.ReadOutput(text); }

    void Error(const std::error_code& ec, const char* what, const std::string& path)
    {
        char head[64];
        std::snprintf(head, sizeof head, "ERROR %d (0x%08X) ", ec.value(), static_cast<unsigned>(ec.value()));
        // The Windows copier's wording for a refused write, which the job stops on.
        const std::string message = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted
                                        ? std::string("Access is denied.")
                                        : ec.message();
        Emit(std::string(head) + what + " " + path + "\r\n" + message + "\r\n");
    }

    // The file's bytes in pieces from offset on, with a percentage after each piece, so that
    // the window shows progress and a stop request ends even a long copy soon.
    bool SendContent(std::ifstream& in, const Place& to, uint64_t offset, uint64_t size, uint64_t& done,
                     std::error_code& ec)
    {
        constexpr size_t kPiece = 4u << 20;
        if ((ec = mDest->Open(to, offset))) return false;
        in.clear();
        in.seekg(static_cast<std::streamoff>(offset));
        std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(size ? size : 1, kPiece)));
        done = offset;
        int32_t shown = 0;
        while (done < size)
        {
            if (Stopped())
            {
                ec = std::make_error_code(std::errc::operation_canceled);
                break;
            }
            const size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
            in.read(buffer.data(), static_cast<std::streamsize>(want));
            const std::streamsize got = in.gcount();
            if (got <= 0)
            {
                ec = std::make_error_code(std::errc::io_error);
                break;
            }
            if ((ec = mDest->Write(buffer.data(), static_cast<size_t>(got)))) break;
            done += static_cast<uint64_t>(got);
            const int32_t percent = static_cast<int32_t>(done * 100 / size);
            if (percent != shown && percent < 100)
            {
                shown = percent;
                Emit(std::to_string(percent) + "%\r");
            }
        }
        const std::error_code closed = mDest->Close();
        if (!ec) ec = closed;
        return !ec;
    }

    // A broken or stopped copy leaves no partial file behind; a restartable one goes on where
    // it broke, a few times, before it counts as failed. `to` is the part file (PartOf).
    bool CopyContent(const fs::path& from, const Place& to, uint64_t size, std::error_code& ec)
    {
        std::ifstream in(from, std::ios::binary);
        if (!in)
        {
            ec = std::make_error_code(std::errc::permission_denied);
            return false;
        }
        const bool restartable = mJob.options.find("/Z") != std::string::npos;
        uint64_t offset = 0, done = 0;
        for (int attempt = 0;; ++attempt)
        {
            if (SendContent(in, to, offset, size, done, ec)) return true;
            const bool broken = ec != std::errc::operation_canceled && ec != std::errc::is_a_directory &&
                                ec != std::errc::not_a_directory && ec != std::errc::permission_denied;
            if (!restartable || !broken || attempt + 1 >= kRestartAttempts || Stopped()) break;
            // Where the destination holds the bytes sent so far, the copy resumes there.
            Destination::Item there;
            offset = !mDest->Stat(to, there) && !there.folder && there.size <= done ? there.size : 0;
            Emit("Restarting at " + std::to_string(offset) + " after: " + ec.message() + "\r\n");
        }
        if (ec != std::errc::is_a_directory) mDest->RemoveFile(to);
        return false;
    }

    void MakeFolder(const Place& folder)
    {
        ++mDirs.total;
        Destination::Item item;
        if (!mDest->Stat(folder, item) && item.folder)
        {
            ++mDirs.skipped;
            return;
        }
        const std::error_code ec = mDest->MakeFolders(folder);
        if (!ec && !mDest->Stat(folder, item) && item.folder)
        {
            ++mDirs.copied;
            Emit("\t  New Dir          0\t" + mDest->Text(folder) + "\r\n");
            return;
        }
        ++mDirs.failed;
        Error(ec ? ec : std::make_error_code(std::errc::not_a_directory), "Creating Destination Directory",
              mDest->Text(folder));
    }

    void CopyOne(const fs::path& from, const Place& to)
    {
        std::error_code ec;
        ++mFiles.total;
        const uintmax_t size = fs::file_size(from, ec);
        int64_t stamp = 0;
        if (!ec && !LocalStamp(from, stamp)) ec = Errno(errno);
        if (ec)
        {
            ++mFiles.failed;
            Error(ec, "Copying File", from.string());
            return;
        }
        mBytes.total += static_cast<long long>(size);
        Destination::Item there;
        const bool present = !mDest->Stat(to, there) && !there.folder;
        const int64_t resolution = mDest->TimeResolutionNs();
        if (present && there.size == size && there.modifiedNs / resolution == stamp / resolution)
        {
            ++mFiles.skipped;
            mBytes.skipped += static_cast<long long>(size);
            Emit("\t    same\t\t" + std::to_string(size) + "\t" + from.filename().string() + "\r\n");
            return;
        }
        const char* kind = present ? "Newer" : "New File";
        Emit("\t    " + std::string(kind) + "  \t\t" + std::to_string(size) + "\t" + from.filename().string() + "\r0%\r");
        // A folder where the file goes is in the way: nothing is copied.
        if (!mDest->Stat(to, there) && there.folder) ec = std::make_error_code(std::errc::is_a_directory);
        // The file is written under its part name and takes its own name once it is whole.
        const Place part = PartOf(to);
        bool copied = !ec && CopyContent(from, part, size, ec);
        if (copied)
        {
            mDest->CopyPermissions(from, part);
            // The copy keeps the source's time, so the next transfer skips it.
            mDest->SetModified(part, stamp);
            if ((ec = mDest->Rename(part, to)))
            {
                mDest->RemoveFile(part);
                copied = false;
            }
        }
        if (!copied)
        {
            Emit("\r\n");
            ++mFiles.failed;
            mBytes.failed += static_cast<long long>(size);
            Error(ec ? ec : std::make_error_code(std::errc::io_error), "Copying File", from.string());
            return;
        }
        Emit("100%\r\n");
        ++mFiles.copied;
        mBytes.copied += static_cast<long long>(size);
    }

    void Mirror(const fs::path& from, const Place& to)
    {
        MakeFolder(to);
        if (Stopped()) return;
        std::error_code ec;
        // A folder that cannot be read is no empty folder: passed by, its files were missing on
        // the machine while the job counted a copy. Its refusal fails the job, as robocopy's does.
        fs::directory_iterator it(from, ec);
        if (ec)
        {
            ++mDirs.failed;
            Error(ec, "Scanning Source Directory", from.string());
            return;
        }
        std::vector<std::string> names;
        for (; it != fs::directory_iterator(); it.increment(ec))
            names.push_back(it->path().filename().string());
        if (ec)
        {
            // A listing broken off part-way leaves the rest of the folder uncopied.
            ++mDirs.failed;
            Error(ec, "Scanning Source Directory", from.string());
        }
        for (const std::string& name : names)
        {
            if (Stopped()) return;
            const fs::path source = from / name;
            std::error_code e;
            const fs::file_status state = fs::symlink_status(source, e);
            // An entry gone since the listing is no more the source's; one whose state cannot be
            // read (a folder listed but not entered) is a file the machine would lack.
            if (e && state.type() != fs::file_type::not_found)
            {
                ++mFiles.total;
                ++mFiles.failed;
                Error(e, "Copying File", source.string());
                continue;
            }
            const bool isFolder = fs::is_directory(state);
            if ((isFolder || fs::is_regular_file(source, e)) && RefusedName(source, isFolder)) continue;
            if (isFolder) Mirror(source, Below(to, name));
            else if (fs::is_regular_file(source, e)) CopyOne(source, Below(to, name));
        }
        // What the destination has and the source does not goes (a mirror).
        std::vector<Destination::Entry> extras;
        std::vector<Destination::Entry> present;
        mDest->List(to, present);
        for (const Destination::Entry& entry : present)
        {
            std::error_code e;
            const fs::file_status state = fs::symlink_status(from / entry.name, e);
            // Only what the source plainly does not have goes: an entry whose state cannot be
            // read (no right to enter the folder, a source share that dropped) may well still be
            // there, and the machine's copy of it is kept.
            if (state.type() == fs::file_type::not_found) extras.push_back(entry);
            else if (e)
            {
                ++(entry.folder ? mDirs : mFiles).failed;
                Error(e, "Checking Source", (from / entry.name).string());
            }
        }
        for (const Destination::Entry& extra : extras)
        {
            if (Stopped()) return;
            const Place place = Below(to, extra.name);
            if (const std::error_code e = mDest->RemoveTree(place))
            {
                ++(extra.folder ? mDirs : mFiles).failed;
                Error(e, "Deleting Extra", mDest->Text(place));
                continue;
            }
            ++(extra.folder ? mDirs : mFiles).extras;
            Emit(std::string(extra.folder ? "\t*EXTRA Dir " : "\t*EXTRA File ") + "\t" + extra.name + "\r\n");
        }
    }

    void Row(const char* label, const CopyCounts& c)
    {
        char line[160];
        std::snprintf(line, sizeof line, "%10s : %9lld %9lld %9lld %9lld %9lld %9lld\r\n", label, c.total, c.copied,
                      c.skipped, c.mismatch, c.failed, c.extras);
        Emit(line);
    }

    void Summary()
    {
        Emit(kRule + "\r\n");
        Emit("\r\n               Total    Copied   Skipped  Mismatch    FAILED    Extras\r\n");
        Row("Dirs", mDirs);
        Row("Files", mFiles);
        Row("Bytes", mBytes);
    }

    TransferJob& mJob;
    Destination* mDest = nullptr;
    // The destination folder when it is on this machine.
    fs::path mLocalTarget;
    CopyCounts mDirs, mFiles, mBytes;
};
}  // namespace

std::vector<std::string> BuildRobocopyArguments(const fs::path& source, const fs::path& destination,
                                                const std::string& options)
{
    const std::string from = source.string(), to = destination.string();
    if (from.empty() || to.empty() || from.find('"') != std::string::npos || to.find('"') != std::string::npos)
        return {};
    const bool folder = IsFolder(source);
    std::vector<std::string> args{"robocopy", folder ? from : source.parent_path().string(), to};
    if (!folder) args.push_back(source.filename().string());
    size_t at = 0;
    while (at < options.size())
    {
        const size_t end = options.find(' ', at);
        const std::string word = options.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!word.empty()) args.push_back(word);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return args;
}

std::string BuildRobocopyCommand(const fs::path& source, const fs::path& destination, const std::string& options)
{
    const std::vector<std::string> args = BuildRobocopyArguments(source, destination, options);
    if (args.empty()) return {};
    const size_t paths = IsFolder(source) ? 2 : 3;
    std::string line = args[0];
    for (size_t i = 1; i < args.size(); ++i) line += " " + (i <= paths ? Quoted(args[i]) : args[i]);
    return line;
}

std::vector<long long> ParseNumbers(std::string_view text)
{
    std::vector<long long> numbers;
    size_t at = 0;
    while (at < text.size())
    {
        while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        if (end > at)
        {
            long long value = 0;
            const char* begin = text.data() + at;
            const char* stop = text.data() + end;
            auto [next, ec] = std::from_chars(begin, stop, value);
            if (ec == std::errc() && next == stop) numbers.push_back(value);
        }
        at = end;
    }
    return numbers;
}

TransferJob::TransferJob(fs::path from, fs::path to, bool restartable)
    : source(std::move(from)), destination(std::move(to)), answerLimitMs(vxplatform::kShareAnswerLimitMs),
      mRun(std::make_shared<Run>())
{
    options = "/MT:96 /V";
    if (IsFolder(source)) options += " /MIR";
    if (restartable) options += " /Z";
    arguments = BuildRobocopyArguments(source, destination, options);
    if (!arguments.empty()) command = BuildRobocopyCommand(source, destination, options);
}

TransferJob::TransferJob(const TransferJob& owner, WorkerCopy)
    : source(owner.source), destination(owner.destination), options(owner.options), arguments(owner.arguments),
      command(owner.command), announce(owner.announce), accessTest(owner.accessTest),
      answerLimitMs(owner.answerLimitMs), mRun(owner.mRun)
{
}

TransferJob::~TransferJob()
{
    mRun->stop = true;
    if (!mWorker.joinable()) return;
    // The owner is the main thread (a finished queue, a reset, the shut-down): it waits only as
    // long as a stopped copy takes to end, which is soon even when the copy waits on a
    // computer (its share session ends its client at once). A worker held up past that (a
    // name still being resolved) keeps its own copy of the job and the run, and ends without us.
    constexpr auto kWorkerWait = std::chrono::milliseconds(500);
    bool ended = false;
    {
        std::unique_lock lock(mRun->mutex);
        ended = mRun->finished.wait_for(lock, kWorkerWait,
                                        [&] { return mRun->state.load(std::memory_order_acquire) == TransferJob_Finished; });
    }
    if (ended) mWorker.join();
    else mWorker.detach();
}

bool TransferJob::Start(Copier copier)
{
    if (mWorker.joinable() || command.empty() || State() != TransferJob_New) return false;
    mRun->progress = 0;
    mRun->status = "Pending ...";
    mRun->result = TransferResult_Copied;
    mRun->report.clear();
    mRun->partialLine.clear();
    mRun->state.store(TransferJob_Running, std::memory_order_release);
    try
    {
        auto copy = std::shared_ptr<TransferJob>(new TransferJob(*this, WorkerCopy{}));
        mWorker = std::thread([copy, run = std::move(copier)] { RunTransferJob(*copy, run ? run : CopyToDestination); });
    }
    catch (const std::system_error& e)
    {
        // No thread: the job ends here as failed rather than waiting for a worker.
        mRun->status = std::string("Error Code: ") + std::to_string(e.code().value());
        mRun->result = TransferResult_Failed;
        SetFinished();
    }
    return true;
}

void TransferJob::SetFinished()
{
    {
        std::lock_guard lock(mRun->mutex);
        mRun->state.store(TransferJob_Finished, std::memory_order_release);
    }
    mRun->finished.notify_all();
}

void TransferJob::MarkRefused(const std::string& why)
{
    if (State() == TransferJob_Running) return;
    mRun->status = why;
    mRun->result = TransferResult_Failed;
    SetFinished();
}

void TransferJob::Fail(const std::string& why)
{
    mRun->status = why;
    mRun->state.store(TransferJob_Failed, std::memory_order_release);
    mRun->stop = true;
}

void TransferJob::ReadOutput(std::string_view chunk)
{
    mRun->partialLine.append(chunk);
    size_t start = 0;
    for (size_t end; (end = mRun->partialLine.find('\n', start)) != std::string::npos; start = end + 1)
        HandleLine(std::string_view(mRun->partialLine).substr(start, end - start));
    mRun->partialLine.erase(0, start);
    // A file's line ends only once the file is whole: its percentages count as they come, or
    // the progress of a long copy would stand still until the file is done.
    if (!mRun->partialLine.empty() && State() == TransferJob_Running) ReadProgress(mRun->partialLine);
}

void TransferJob::ReadProgress(std::string_view line)
{
    size_t start = 0;
    while (start <= line.size())
    {
        size_t end = line.find('\r', start);
        if (end == std::string_view::npos) end = line.size();
        int32_t percent = 0;
        if (ReadPercent(line.substr(start, end - start), percent)) mRun->progress = percent;
        start = end + 1;
    }
}

void TransferJob::HandleLine(std::string_view line)
{
    // An error's line names what failed; the line after it says why.
    if (line.rfind("ERROR ", 0) == 0)
        mRun->reasonNext = mRun->reason.empty();
    else if (mRun->reasonNext)
    {
        mRun->reasonNext = false;
        for (char c : line)
            if (c != '\r' && c != '\n') mRun->reason.push_back(c);
    }
    if (line.find(kReportSeparator) != std::string_view::npos)
    {
        mRun->report.clear();
        return;
    }
    if (line == "\r") return;
    mRun->report.append(line);
    mRun->report.append("\n");
    if (State() != TransferJob_Running) return;
    // The copier gives each error's reason a line of its own; a file line that only names a
    // file called so ("Access is denied.mp4") is no refusal and must not stop the copy.
    if (IsMessageLine(line, "Access is denied"))
    {
        Fail("Access is denied.");
        return;
    }
    constexpr std::string_view kBadLogin = "The user name or password is incorrect.";
    if (IsMessageLine(line, kBadLogin))
    {
        Fail(std::string(kBadLogin));
        return;
    }
    ReadProgress(line);
}

void TransferJob::Finish(int exitCode)
{
    if (!mRun->partialLine.empty())
    {
        std::string rest;
        rest.swap(mRun->partialLine);
        HandleLine(rest);
    }
    if (State() == TransferJob_Running && mRun->stop)
    {
        // The owner went away while the copy ran.
        mRun->status = "Stopped.";
        mRun->state.store(TransferJob_Failed, std::memory_order_release);
    }
    if (State() == TransferJob_Running)
    {
        if (!mRun->report.empty())
        {
            long long copied = 0, skipped = 0, failed = 0;
            bool summary = false;
            size_t start = 0;
            while (start < mRun->report.size())
            {
                size_t end = mRun->report.find('\n', start);
                if (end == std::string::npos) end = mRun->report.size();
                const std::string_view line = std::string_view(mRun->report).substr(start, end - start);
                if (line.find("Files") != std::string_view::npos)
                {
                    const std::vector<long long> numbers = ParseNumbers(line);
                    if (numbers.size() == 6)
                    {
                        copied += numbers[1];
                        skipped += numbers[2];
                        failed += numbers[4];
                        summary = true;
                    }
                }
                start = end + 1;
            }
            if (summary)
            {
                mRun->result = failed > 0 ? TransferResult_Failed
                          : copied > 0 ? TransferResult_Copied
                          : skipped > 0 ? TransferResult_NothingCopied
                                        : TransferResult_Copied;
                mRun->status.clear();
                if (copied > 0) mRun->status += "Copied:" + std::to_string(copied) + " ";
                if (skipped > 0) mRun->status += "Skipped:" + std::to_string(skipped) + " ";
                if (failed > 0) mRun->status += "FAILED:" + std::to_string(failed) + " ";
            }
            else
            {
                mRun->status = mRun->report;
                mRun->result = TransferResult_Failed;
            }
            // The copier's own verdict counts too: 8 and above means something failed.
            if (exitCode >= 8) mRun->result = TransferResult_Failed;
        }
        else
        {
            // A copier that said nothing did not show that anything was copied.
            mRun->status = "No report available.";
            mRun->result = TransferResult_Failed;
        }
    }
    else
        mRun->result = TransferResult_Failed;
    std::string clean;
    clean.reserve(mRun->status.size());
    for (char c : mRun->status)
        if (c != '\n' && c != '\t' && c != '\r') clean.push_back(c);
    mRun->status = std::move(clean);
    SetFinished();
}

int CopyToDestination(TransferJob& job) { return CopyRun(job).Run(); }

void RunTransferJob(TransferJob& job, const TransferJob::Copier& copier)
{
    int exitCode = 16;
    try
    {
        exitCode = copier(job);
    }
    catch (const std::exception& e)
    {
        job.ReadOutput(std::string("ERROR ") + e.what() + "\r\n");
    }
    job.Finish(exitCode);
}
