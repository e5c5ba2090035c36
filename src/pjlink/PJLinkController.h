// The PJLink projectors of the project: one record per projector with its connection, its queue
// of commands waiting for their answers and what its answers told; the network search (a class
// 2 search datagram and its answers, whose socket stays to hear the projectors' status notices
// while any are listed); the per-frame step that sends one command at a time per
// projector; the projector table of the PJLink window; and the project's "PJLink" member.
//
// Threads: the main thread runs Update, the search start, the table and the project file; each
// projector's link has a reader thread that parses its answers, and a running search has a
// scanner thread for the search answers. Each record carries its own lock, held while any of its
// fields is read or written; the list has one lock of its own. Links are never ended while a
// record's lock is held (ending one waits for its reader, which may wait for that lock): a
// replaced or removed link is retired and ended by the main thread's next step.
#pragma once

#include "pjlink/PJLinkProtocol.h"

#include <rapidjson/fwd.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class JsonWriter;
class Reader;
class TcpLineClient;
class Writer;

struct PJLinkPendingCommand
{
    std::string text;     // the whole command text, carriage return included
    int64_t sentTime = 0; // monotonic nanoseconds
    bool sent = false;
};

struct PJLinkProjector
{
    std::string name;
    std::string ipAddress;
    std::string mac;
    std::string model;
    std::string manufacturer;
    int32_t resolution[2] = {0, 0};
    int32_t classNumber = 1;
    std::vector<std::string> inputs;
    int32_t twin = 0;
    int32_t selectedCommand = 0;
    std::unique_ptr<TcpLineClient> client;
    // The controller's number of the link in `client`: a link given up on or replaced still
    // reads until the next frame ends it, and only what the current link reads is its answer.
    uint64_t linkNumber = 0;
    std::string responseText;
    int32_t activity = 0;
    std::string seed;
    std::string digest;
    // Set by a greeting that asks for a password: the connection's first command goes out with
    // the digest in front, which authenticates the connection; the ones after it go out bare.
    bool digestDue = false;
    std::string password;
    bool locked = true;
    std::deque<PJLinkPendingCommand> pending;
    // Set once the record has left the list: answers still on their way change nothing.
    bool removed = false;

    // Guards every field above.
    mutable std::mutex lock;

    PJLinkProjector();
    ~PJLinkProjector();
    // digest = MD5 of seed and password; the caller holds the lock.
    void ComputeDigest();
};

// What a parsed answer asks of the controller afterwards.
enum class PJLinkFollowUp
{
    None,
    InitialData,  // a greeting without password: ask for the projector's data
};

// Applies one answer to the record (the caller holds its lock). Removes the pending command it
// answers; returns what the controller is to do next.
PJLinkFollowUp ApplyPJLinkAnswer(PJLinkProjector& projector, const std::string& command, const std::string& parameter);

// Applies a class 2 status notice to the record (the caller holds its lock): what it tells is
// shown, and the queue of commands waiting for their answers is left as it is.
void ApplyPJLinkNotice(PJLinkProjector& projector, const std::string& command, const std::string& parameter);

// The site's PJLink settings: the scramble key of stored passwords and whether passwords are
// stored in the project at all. Read from "pjlink.json" in the program-data folder
// ({"scrambleKey": "<8 characters>", "storePasswords": true}); missing members keep the defaults.
struct PJLinkSiteSettings
{
    std::string scrambleKey = kDefaultPJLinkScrambleKey;
    bool storePasswords = true;
};
PJLinkSiteSettings ReadPJLinkSiteSettings();

class PJLinkController
{
public:
    using Clock = std::function<int64_t()>;  // monotonic nanoseconds

    explicit PJLinkController(PJLinkSiteSettings settings = {});
    ~PJLinkController();
    PJLinkController(const PJLinkController&) = delete;
    PJLinkController& operator=(const PJLinkController&) = delete;

    // Once per frame, main thread.
    void Update();
    // Deletes every projector, and the member kept for a save off the Primary. A running search
    // ends with them, and so do links replaced earlier: no answer from before reaches the list
    // that follows (the next project's).
    void ClearProjectors();
    // Starts a network search, unless one runs.
    void SendSearch();
    bool Scanning() const { return scanning.load(); }

    // Connects the projector unless its link stands or is still connecting; false when it did.
    bool Link(PJLinkProjector& projector);
    // Queues command id; false (with "Invalid command") when there is no such command.
    bool QueueCommand(int32_t id, PJLinkProjector& projector);
    void GetInitialData(PJLinkProjector& projector);
    void ServiceProjector(PJLinkProjector& projector, int64_t now);

    // The callbacks of the search and of each link (any thread).
    void OnScanResponse(const std::string& line, const std::string& address);
    // A line read by the link numbered `link`: the answer of the projector whose current link
    // that is; dropped when it is no projector's any more.
    void OnLinkResponse(const std::string& line, uint64_t link);
    void HandleResponse(const std::string& command, const std::string& parameter, const std::string& address);
    // A status notice from the projector at address, shown by every row listed there; dropped
    // when none is. A projector that says it came up on the network is linked anew.
    void HandleNotice(const std::string& command, const std::string& parameter, const std::string& address);
    // Parses an answer into the record and acts on what it asks; takes the record's lock.
    void ParseResponse(PJLinkProjector& projector, const std::string& command, const std::string& parameter);
    void Discover(const std::string& address, const std::string& mac);

    // The projector table, drawn inside the caller's window.
    void DrawWindow();
    void OverrideTwin(PJLinkProjector& projector);

    // The project member "PJLink"; HasSection says whether it is written at all. A machine that
    // is not the Primary lists no projectors but keeps the member it read (or the list it let
    // go when it stopped being the Primary) and writes that back, so that its save does not
    // drop the project's projectors; when it becomes the Primary it lists them.
    bool HasProjectors() const;
    bool HasSection() const;
    void WriteJson(JsonWriter& writer) const;
    void ReadJson(const rapidjson::Value& section);

    // The Send PJLink command node's way in: the projector twinned with a stage object.
    bool HasTwin(uint32_t objectId) const;
    void SendCommandToTwin(uint32_t objectId, int32_t command);

    // The projectors in list order (shared: a reader thread may hold one while it is removed).
    std::vector<std::shared_ptr<PJLinkProjector>> Projectors() const;
    void RemoveProjector(const PJLinkProjector* projector);
    std::shared_ptr<PJLinkProjector> FindByAddress(const std::string& address) const;
    // Appends a projector record (tests and the project reader).
    void AddProjector(std::shared_ptr<PJLinkProjector> projector);

    const std::string searchText = "%2SRCH\r";
    int32_t port = 4352;
    // The most projectors a search lists: its answers are anyone's to send, from any address,
    // and each listed projector holds a link with its threads and a row of the window.
    std::size_t discoveryLimit = 512;
    Clock clock;
    // Where the search goes; empty: the broadcast address of the local data interface.
    std::string searchAddress;
    // The address the search answers come back to; empty: the local data address.
    std::string scannerAddress;
    const PJLinkSiteSettings& Settings() const { return settings; }

private:
    void StartScanner();
    void ScannerLoop();
    // The search's time is over; the socket stays for the notices while projectors are listed.
    void EndSearch();
    // Closes the socket of the search and the notices and joins its thread.
    void EndListening();
    void DrawPasswordPopup(PJLinkProjector& projector);
    bool LinkLocked(PJLinkProjector& projector);
    // A new link in place of one that is gone with the projector's restart, stand as it may.
    void RelinkLocked(PJLinkProjector& projector);
    bool QueueCommandLocked(int32_t id, PJLinkProjector& projector);
    void GetInitialDataLocked(PJLinkProjector& projector);
    void Retire(std::unique_ptr<TcpLineClient> client);
    void EndRetiredLinks();
    std::string LocalDataAddress() const;
    // Deletes every projector and its link; what the project keeps of them is left alone.
    void DropProjectors();
    // Reads the projector records of a "PJLink" member into the list.
    void ListProjectors(const rapidjson::Value& section);

    PJLinkSiteSettings settings;
    std::shared_ptr<Writer> searchWriter;
    std::shared_ptr<Reader> scanner;
    std::shared_ptr<std::thread> scannerThread;
    mutable std::mutex listLock;
    std::vector<std::shared_ptr<PJLinkProjector>> projectors;
    std::mutex retiredLock;
    std::vector<std::unique_ptr<TcpLineClient>> retired;
    // The number of the last link made (any projector's).
    std::atomic<uint64_t> linkCount{0};
    bool focusPasswordInput = true;
    int64_t scanStartTime = 0;
    std::atomic<bool> scanning{false};
    // The datagram socket is open and its thread receives: during a search, and after it while
    // projectors are listed, for their status notices.
    std::atomic<bool> listening{false};
    // The search has said that it reached discoveryLimit (once per search).
    std::atomic<bool> discoveryLimitSaid{false};
    // Main thread: the "PJLink" member as read or as last listed, while this machine is not the
    // Primary; null when it holds none.
    std::unique_ptr<rapidjson::Document> keptSection;
    // Main thread: the passwords of the list let go with keptSection, in its order, when the
    // site keeps them out of project files (the member then holds none); empty otherwise.
    std::vector<std::string> keptPasswords;
};

PJLinkController* GetPJLinkController();
void SetPJLinkController(PJLinkController* controller);

// The broadcast address of the IPv4 interface whose address is `address`: (address AND mask)
// OR NOT mask; empty when no interface has that address.
std::string BroadcastAddressOf(const std::string& address);
