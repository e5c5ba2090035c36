// One copy of the cluster's project transfer: a file, or a folder mirrored whole, from this
// machine into a destination folder (usually another machine's shared projects folder). The
// job keeps the copier's command line for the logs, runs the copy on its own worker thread and
// reads the copier's report into a result code and a short status text.
//
// The copier here is our own: into a folder of this machine with std::filesystem, into a
// network path ("\\host\share\..." or "smb://host/share/...") over SMB to the share of the
// computer the path names. It writes the same report the Windows copier (robocopy) writes,
// line by line, so that the job reads progress, access errors and the summary the same way
// whichever copier ran.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

enum TransferJobState : int32_t
{
    TransferJob_New = 0,
    TransferJob_Running = 1,
    TransferJob_Failed = 3,
    TransferJob_Finished = 4,
};

// The result codes, also kept as an asset's transfer state.
enum TransferJobResult : int32_t
{
    TransferResult_Copied = 3,
    TransferResult_NothingCopied = 6,
    TransferResult_Failed = 14,
};

class TransferJob
{
public:
    // What does the copying on the worker: reports through ReadOutput, returns its exit code.
    using Copier = std::function<int(TransferJob&)>;

    // restartable: the project setting "RestartTransfer" (copies that resume after a break).
    TransferJob(std::filesystem::path source, std::filesystem::path destination, bool restartable = false);
    // Asks a running copy to stop and waits for its worker a short while at most (it stops at
    // the next piece, or at once while it waits for a computer to answer, its share session
    // ending its client); a worker held up longer (a host name still being resolved) then ends
    // on its own, on a copy of the job that it owns.
    ~TransferJob();
    TransferJob(const TransferJob&) = delete;
    TransferJob& operator=(const TransferJob&) = delete;

    // False when the job already ran or its command could not be built; otherwise the worker
    // starts (state Running, status "Pending ...", result 3). Without a copier: the
    // program's own copy (CopyToDestination).
    bool Start(Copier copier = {});

    int32_t State() const { return mRun->state.load(std::memory_order_acquire); }
    // Read once the state is Finished (or Failed before a start); the worker writes them last.
    int32_t Result() const { return mRun->result; }
    const std::string& Status() const { return mRun->status; }
    int32_t Progress() const { return mRun->progress.load(std::memory_order_relaxed); }
    // The system's text of the first error the copier reported ("No space left on device"),
    // empty when it reported none; read once the state is Finished.
    const std::string& Reason() const { return mRun->reason; }
    // The owner marks a job it refused as failed; it then finishes with result 14.
    void MarkRefused(const std::string& why);

    // The worker's reading of the copier's output, one chunk as it arrives (a line may span
    // chunks), and the verdict once the copier has ended with its exit code.
    void ReadOutput(std::string_view chunk);
    void Finish(int exitCode);
    // Whether the output so far asked the copier to stop (access refused).
    bool StopRequested() const { return mRun->stop.load(std::memory_order_relaxed); }

    const std::filesystem::path source;
    const std::filesystem::path destination;
    std::string options;
    // The copier's arguments, the program first, and the same as one line for the logs; both
    // empty when a path could not be passed safely.
    std::vector<std::string> arguments;
    std::string command;
    // Set by the transfer: the asset is announced to the cluster when the job ends; the job is
    // a write-access test.
    bool announce = false;
    bool accessTest = false;
    // How long the computer of a network destination has to answer before the job fails
    // without trying it ("The network path was not found.").
    int answerLimitMs;

private:
    // What the worker writes and the owner reads, shared by the owner's job and the worker's
    // copy of it, so that a worker that outlives its owner writes into memory of its own.
    struct Run
    {
        std::atomic<int32_t> state{TransferJob_New};
        std::atomic<int32_t> progress{0};
        std::atomic<bool> stop{false};
        int32_t result = TransferResult_Copied;
        std::string status;
        std::string report;
        std::string partialLine;
        std::string reason;
        bool reasonNext = false;
        std::mutex mutex;
        std::condition_variable finished;
    };
    struct WorkerCopy
    {
    };
    // The worker's copy: the same paths, command and marks, the same run.
    TransferJob(const TransferJob& owner, WorkerCopy);

    void HandleLine(std::string_view line);
    // Every "\r"-separated piece that starts with an integer and "%" sets the progress.
    void ReadProgress(std::string_view line);
    void Fail(const std::string& why);
    void SetFinished();

    std::thread mWorker;
    std::shared_ptr<Run> mRun;
};

// The copier's command line as text: "robocopy", the source folder (the file's folder for a
// file), the destination, the file's name for a file, then the options. Every path in quotes.
std::string BuildRobocopyCommand(const std::filesystem::path& source, const std::filesystem::path& destination,
                                 const std::string& options);
// The same as arguments; empty when a path is empty or holds a '"' (which would end the quoted
// argument and hand the rest to the copier as options).
std::vector<std::string> BuildRobocopyArguments(const std::filesystem::path& source,
                                                const std::filesystem::path& destination, const std::string& options);
// Every white-space separated token that reads whole as a decimal integer, in order.
std::vector<long long> ParseNumbers(std::string_view text);
// The worker: runs the copier, reporting through job.ReadOutput, then job.Finish.
void RunTransferJob(TransferJob& job, const TransferJob::Copier& copier);
// The program's own copy: the job's destination, an absolute folder of this machine or a
// network path, receives the file or the mirrored folder. A network path is reached on the
// computer it names, with the login of ReadShareLogin (platform_share/NetworkShare.h); a
// computer or share that does not answer fails the job with robocopy's wording ("The network
// path was not found.", "The network name cannot be found.", "The user name or password is
// incorrect."). A file whose size and write time match the source's is skipped; with /Z a
// copy that broke goes on where it stopped, up to three tries. A write test (accessTest)
// removes its file again once written. Returns the copier's exit code: 1 files copied, 2
// extras removed, 8 some failed, 16 nothing done.
int CopyToDestination(TransferJob& job);
