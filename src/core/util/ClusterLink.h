// The one seam through which everything that goes to cluster peers leaves this machine.
// The cluster controller installs its implementation at start-up; until then the default
// records what would have been sent, so that callers (and tests) can see it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MachineEntry;

class ClusterLink
{
public:
    virtual ~ClusterLink() = default;
    // The cluster controller exists and its Enabled flag is set.
    virtual bool IsEnabled() const = 0;
    // Sends an undo record to the peers as the "Update" command (redo = a new record or a redo).
    virtual void ForwardUndoRecord(const std::string& record, bool redo) = 0;
    // Sends a command by its index in the command table; target null = the usual routing.
    virtual void SendCommand(int command, const std::string& payload, MachineEntry* target) = 0;
    // Asks every peer for its data (project settings change on a Primary).
    virtual void RequestDataFromAll() = 0;
};

// What the recording link keeps of each call.
struct SentClusterMessage
{
    int command = 0;           // index in the command table (10 "Update" for undo records)
    std::string payload;       // for "Update": "U|count|record" or "R|count|record"
    MachineEntry* target = nullptr;
};

class RecordingClusterLink : public ClusterLink
{
public:
    bool IsEnabled() const override { return enabled; }
    void ForwardUndoRecord(const std::string& record, bool redo) override;
    void SendCommand(int command, const std::string& payload, MachineEntry* target) override;
    void RequestDataFromAll() override { ++dataRequests; }

    bool enabled = false;
    int dataRequests = 0;
    std::vector<SentClusterMessage> sent;
};

// The installed link; never null (a recording link with the cluster disabled by default).
ClusterLink& GetClusterLink();
// Installs a link (not owned); null goes back to the built-in recording link.
void SetClusterLink(ClusterLink* link);
// The built-in recording link, for tests and for reading what would have been sent.
RecordingClusterLink& DefaultClusterLink();
