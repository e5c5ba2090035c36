// An Ncam library for tests: its clients connect at once (unless told to refuse) and a thread
// of each streaming client plays the scripted packet sets, one per streaming step, then stays
// silent; a silent client's streaming step returns false after a short wait.
#pragma once

#include "platform/sdk/ncam/NcamDataStream.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace vxncam
{
class NcamTestLibrary : public NcamLibrary
{
public:
    std::unique_ptr<NcDataStreamClient> CreateClient() override;
    std::unique_ptr<NcDataStreamClientUDP> CreateClientUDP() override;

    // What every client made from now on plays and answers.
    std::vector<Packets_t> script;
    uint32_t offeredMask = 0xFFFFFFFF;  // AskForPackets is true when the asked bits are offered
    bool refuseConnect = false;
    // Sets handed over by streaming steps so far.
    std::atomic<int> handed{0};
    // Sets the reader gave back after reading them: whatever it made of one is kept by then.
    std::atomic<int> released{0};
    // Streaming steps taken, and the reader's give-backs of any step, a set handed or not.
    std::atomic<int> steps{0};
    std::atomic<int> unmapped{0};
    // When set, a client drops its connection once its last set is taken: its streaming steps
    // then return false at once, as a client whose server went away does.
    bool dropAfterScript = false;
    // While set, a client that has started streaming plays nothing yet.
    std::atomic<bool> holdPlayback{false};

    // What the clients were told, in order ("tcp host port", "udp host", "udp ports 38861 38862",
    // "ask 0x...", "start", "stop").
    std::vector<std::string> Calls() const;
    void Note(const std::string& call);

private:
    mutable std::mutex lock;
    std::vector<std::string> calls;
};
}  // namespace vxncam
