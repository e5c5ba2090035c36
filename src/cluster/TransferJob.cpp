// Transfer jobs: the command line, the worker that copies and the reading of the copier's
// report into a result and a status.
#include "cluster/TransferJob.h"

#include "core/util/SharePath.h"

#include <cctype>
#include <charconv>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>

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

// What a copy did, by the copier's summary columns.
struct CopyCounts
{
    long long total = 0, copied = 0, skipped = 0, mismatch = 0, failed = 0, extras = 0;
};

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

        fs::path target;
        if (!ResolveLocalSharePath(mJob.destination, target))
        {
            Emit("ERROR 53 (0x00000035) Accessing Destination Directory " + mJob.destination.string() + "\r\n");
            Emit("The network path was not found.\r\n");
            return 16;
        }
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
            const fs::path from = fs::weakly_canonical(mJob.source, ec);
            const fs::path to = fs::weakly_canonical(target, ec);
            if (Contains(from, to) || Contains(to, from))
            {
                Emit("ERROR 87 (0x00000057) The source and the destination overlap: " + target.string() + "\r\n");
                return 16;
            }
            Mirror(mJob.source, target);
        }
        else
        {
            MakeFolder(target);
            if (!Stopped()) CopyOne(mJob.source, target / mJob.source.filename());
        }
        Summary();
        int code = 0;
        if (mFiles.copied > 0) code |= 1;
        if (mFiles.extras > 0 || mDirs.extras > 0) code |= 2;
        if (mFiles.failed > 0 || mDirs.failed > 0) code |= 8;
        return code;
    }

private:
    static bool Contains(const fs::path& outer, const fs::path& inner)
    {
        auto o = outer.begin(), i = inner.begin();
        for (; o != outer.end(); ++o, ++i)
            if (i == inner.end() || *o != *i) return false;
        return true;
    }

    bool Stopped() const { return mJob.StopRequested(); }
    void Emit(const std::string& text) { mJob.ReadOutput(text); }

    void Error(const std::error_code& ec, const char* what, const fs::path& path)
    {
        char head[64];
        std::snprintf(head, sizeof head, "ERROR %d (0x%08X) ", ec.value(), static_cast<unsigned>(ec.value()));
        // The Windows copier's wording for a refused write, which the job stops on.
        const std::string message = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted
                                        ? std::string("Access is denied.")
                                        : ec.message();
        Emit(std::string(head) + what + " " + path.string() + "\r\n" + message + "\r\n");
    }

    // The file's bytes in pieces, with a percentage after each piece, so that the window shows
    // progress and a stop request ends even a long copy soon. A broken or stopped copy leaves
    // no partial file behind.
    bool CopyContent(const fs::path& from, const fs::path& to, uintmax_t size, std::error_code& ec)
    {
        constexpr size_t kPiece = 4u << 20;
        std::ifstream in(from, std::ios::binary);
        if (!in)
        {
            ec = std::make_error_code(std::errc::permission_denied);
            return false;
        }
        {
            std::ofstream out(to, std::ios::binary | std::ios::trunc);
            if (!out)
            {
                // A folder that takes no new file refuses access; anything else is in the way.
                std::error_code e;
                ec = fs::is_directory(to, e)                 ? std::make_error_code(std::errc::is_a_directory)
                     : fs::is_directory(to.parent_path(), e) ? std::make_error_code(std::errc::permission_denied)
                                                             : std::make_error_code(std::errc::not_a_directory);
                return false;
            }
            std::vector<char> buffer(static_cast<size_t>(std::min<uintmax_t>(size ? size : 1, kPiece)));
            uintmax_t done = 0;
            int32_t shown = 0;
            while (done < size)
            {
                if (Stopped())
                {
                    ec = std::make_error_code(std::errc::operation_canceled);
                    break;
                }
                const size_t want = static_cast<size_t>(std::min<uintmax_t>(buffer.size(), size - done));
                in.read(buffer.data(), static_cast<std::streamsize>(want));
                const std::streamsize got = in.gcount();
                if (got <= 0 || !out.write(buffer.data(), got))
                {
                    ec = std::make_error_code(std::errc::io_error);
                    break;
                }
                done += static_cast<uintmax_t>(got);
                const int32_t percent = static_cast<int32_t>(done * 100 / size);
                if (percent != shown && percent < 100)
                {
                    shown = percent;
                    Emit(std::to_string(percent) + "%\r");
                }
            }
            out.close();
            if (!ec && !out) ec = std::make_error_code(std::errc::io_error);
        }
        if (ec)
        {
            std::error_code ignored;
            fs::remove(to, ignored);
            return false;
        }
        std::error_code e;
        fs::permissions(to, fs::status(from, e).permissions(), e);
        return true;
    }

    void MakeFolder(const fs::path& folder)
    {
        std::error_code ec;
        ++mDirs.total;
        if (fs::is_directory(folder, ec))
        {
            ++mDirs.skipped;
            return;
        }
        if (fs::create_directories(folder, ec) || fs::is_directory(folder, ec))
        {
            ++mDirs.copied;
            Emit("\t  New Dir          0\t" + folder.string() + "\r\n");
            return;
        }
        ++mDirs.failed;
        Error(ec ? ec : std::make_error_code(std::errc::not_a_directory), "Creating Destination Directory", folder);
    }

    void CopyOne(const fs::path& from, const fs::path& to)
    {
        std::error_code ec;
        ++mFiles.total;
        const uintmax_t size = fs::file_size(from, ec);
        if (ec)
        {
            ++mFiles.failed;
            Error(ec, "Copying File", from);
            return;
        }
        mBytes.total += static_cast<long long>(size);
        const auto stamp = fs::last_write_time(from, ec);
        std::error_code ecTo;
        const bool present = fs::is_regular_file(to, ecTo);
        if (present && fs::file_size(to, ecTo) == size && !ecTo && fs::last_write_time(to, ecTo) == stamp && !ecTo)
        {
            ++mFiles.skipped;
            mBytes.skipped += static_cast<long long>(size);
            Emit("\t    same\t\t" + std::to_string(size) + "\t" + from.filename().string() + "\r\n");
            return;
        }
        const char* kind = present ? "Newer" : "New File";
        Emit("\t    " + std::string(kind) + "  \t\t" + std::to_string(size) + "\t" + from.filename().string() + "\r0%\r");
        if (!CopyContent(from, to, size, ec))
        {
            Emit("\r\n");
            ++mFiles.failed;
            mBytes.failed += static_cast<long long>(size);
            Error(ec ? ec : std::make_error_code(std::errc::io_error), "Copying File", from);
            return;
        }
        // The copy keeps the source's time, so the next transfer skips it.
        fs::last_write_time(to, stamp, ec);
        Emit("100%\r\n");
        ++mFiles.copied;
        mBytes.copied += static_cast<long long>(size);
    }

    void Mirror(const fs::path& from, const fs::path& to)
    {
        MakeFolder(to);
        if (Stopped()) return;
        std::error_code ec;
        fs::directory_iterator it(from, fs::directory_options::skip_permission_denied, ec);
        if (ec)
        {
            ++mDirs.failed;
            Error(ec, "Scanning Source Directory", from);
            return;
        }
        std::vector<fs::path> names;
        for (; it != fs::directory_iterator(); it.increment(ec))
        {
            if (ec) break;
            names.push_back(it->path().filename());
        }
        for (const fs::path& name : names)
        {
            if (Stopped()) return;
            const fs::path source = from / name;
            if (fs::is_directory(fs::symlink_status(source, ec))) Mirror(source, to / name);
            else if (fs::is_regular_file(source, ec)) CopyOne(source, to / name);
        }
        // What the destination has and the source does not goes (a mirror).
        std::vector<fs::path> extras;
        for (fs::directory_iterator d(to, ec); !ec && d != fs::directory_iterator(); d.increment(ec))
        {
            std::error_code e;
            if (!fs::exists(fs::symlink_status(from / d->path().filename(), e))) extras.push_back(d->path());
        }
        for (const fs::path& extra : extras)
        {
            if (Stopped()) return;
            std::error_code e;
            const bool folder = fs::is_directory(fs::symlink_status(extra, e));
            if (fs::remove_all(extra, e) == static_cast<uintmax_t>(-1) || e)
            {
                ++(folder ? mDirs : mFiles).failed;
                Error(e, "Deleting Extra", extra);
                continue;
            }
            ++(folder ? mDirs : mFiles).extras;
            Emit(std::string(folder ? "\t*EXTRA Dir " : "\t*EXTRA File ") + "\t" + extra.filename().string() + "\r\n");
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

TransferJob::TransferJob(fs::path from, fs::path to, bool restartable) : source(std::move(from)), destination(std::move(to))
{
    options = "/MT:96 /V";
    if (IsFolder(source)) options += " /MIR";
    if (restartable) options += " /Z";
    arguments = BuildRobocopyArguments(source, destination, options);
    if (!arguments.empty()) command = BuildRobocopyCommand(source, destination, options);
}

TransferJob::~TransferJob()
{
    mStop = true;
    if (mWorker.joinable()) mWorker.join();
}

bool TransferJob::Start(Copier copier)
{
    if (mWorker.joinable() || command.empty() || State() != TransferJob_New) return false;
    mProgress = 0;
    mStatus = "Pending ...";
    mResult = TransferResult_Copied;
    mReport.clear();
    mPartialLine.clear();
    mState.store(TransferJob_Running, std::memory_order_release);
    try
    {
        mWorker = std::thread([this, run = std::move(copier)] { RunTransferJob(*this, run ? run : CopyWithFileSystem); });
    }
    catch (const std::system_error& e)
    {
        // No thread: the job ends here as failed rather than waiting for a worker.
        mStatus = std::string("Error Code: ") + std::to_string(e.code().value());
        mResult = TransferResult_Failed;
        mState.store(TransferJob_Finished, std::memory_order_release);
    }
    return true;
}

void TransferJob::MarkRefused(const std::string& why)
{
    if (State() == TransferJob_Running) return;
    mStatus = why;
    mResult = TransferResult_Failed;
    mState.store(TransferJob_Finished, std::memory_order_release);
}

void TransferJob::Fail(const std::string& why)
{
    mStatus = why;
    mState.store(TransferJob_Failed, std::memory_order_release);
    mStop = true;
}

void TransferJob::ReadOutput(std::string_view chunk)
{
    mPartialLine.append(chunk);
    size_t start = 0;
    for (size_t end; (end = mPartialLine.find('\n', start)) != std::string::npos; start = end + 1)
        HandleLine(std::string_view(mPartialLine).substr(start, end - start));
    mPartialLine.erase(0, start);
}

void TransferJob::HandleLine(std::string_view line)
{
    if (line.find(kReportSeparator) != std::string_view::npos)
    {
        mReport.clear();
        return;
    }
    if (line == "\r") return;
    mReport.append(line);
    mReport.append("\n");
    if (State() != TransferJob_Running) return;
    if (line.find("Access is denied") != std::string_view::npos)
    {
        Fail("Access is denied.");
        return;
    }
    constexpr std::string_view kBadLogin = "The user name or password is incorrect.";
    if (line.find(kBadLogin) != std::string_view::npos)
    {
        Fail(std::string(kBadLogin));
        return;
    }
    size_t start = 0;
    while (start <= line.size())
    {
        size_t end = line.find('\r', start);
        if (end == std::string_view::npos) end = line.size();
        int32_t percent = 0;
        if (ReadPercent(line.substr(start, end - start), percent)) mProgress = percent;
        start = end + 1;
    }
}

void TransferJob::Finish(int exitCode)
{
    if (!mPartialLine.empty())
    {
        std::string rest;
        rest.swap(mPartialLine);
        HandleLine(rest);
    }
    if (State() == TransferJob_Running && mStop)
    {
        // The owner went away while the copy ran.
        mStatus = "Stopped.";
        mState.store(TransferJob_Failed, std::memory_order_release);
    }
    if (State() == TransferJob_Running)
    {
        if (!mReport.empty())
        {
            long long copied = 0, skipped = 0, failed = 0;
            bool summary = false;
            size_t start = 0;
            while (start < mReport.size())
            {
                size_t end = mReport.find('\n', start);
                if (end == std::string::npos) end = mReport.size();
                const std::string_view line = std::string_view(mReport).substr(start, end - start);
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
                mResult = failed > 0 ? TransferResult_Failed
                          : copied > 0 ? TransferResult_Copied
                          : skipped > 0 ? TransferResult_NothingCopied
                                        : TransferResult_Copied;
                mStatus.clear();
                if (copied > 0) mStatus += "Copied:" + std::to_string(copied) + " ";
                if (skipped > 0) mStatus += "Skipped:" + std::to_string(skipped) + " ";
                if (failed > 0) mStatus += "FAILED:" + std::to_string(failed) + " ";
            }
            else
            {
                mStatus = mReport;
                mResult = TransferResult_Failed;
            }
            // The copier's own verdict counts too: 8 and above means something failed.
            if (exitCode >= 8) mResult = TransferResult_Failed;
        }
        else
        {
            // A copier that said nothing did not show that anything was copied.
            mStatus = "No report available.";
            mResult = TransferResult_Failed;
        }
    }
    else
        mResult = TransferResult_Failed;
    std::string clean;
    clean.reserve(mStatus.size());
    for (char c : mStatus)
        if (c != '\n' && c != '\t' && c != '\r') clean.push_back(c);
    mStatus = std::move(clean);
    mState.store(TransferJob_Finished, std::memory_order_release);
}

int CopyWithFileSystem(TransferJob& job) { return CopyRun(job).Run(); }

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
