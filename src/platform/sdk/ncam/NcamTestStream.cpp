/*
 * Plays a scripted list of packet sets to a receiver and logs the calls it makes. Each client
 * copies the script when it is created, so later edits reach only new clients, while the switches
 * and counters are used live in the library, which must outlive its clients. StartStreaming
 * launches a player thread that passes sets through a queue; DoStreaming moves one into the mapped
 * slot, MapData exposes it and UnMapData marks it given back.
 */
#include "platform/sdk/ncam/NcamTestStream.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <thread>

namespace vxncam
{
namespace
{
template <class Base>
class ScriptedClient : public Base
{
public:
    ScriptedClient(NcamTestLibrary& library) : lib(library), script(library.script) {}
    // Joins the player while the members it uses still exist; destroying a joinable std::thread
    // would end the program.
    ~ScriptedClient() override { StopStreaming(); }
    bool AskForPackets(uint32_t mask) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "ask 0x%x", mask);
        lib.Note(text);
        // Every asked bit must be offered: asking 0x21 with only 0x1 offered is false.
        return (mask & lib.offeredMask) == mask;
    }
    bool StartStreaming() override
    {
        lib.Note("start");
        if (lib.refuseConnect) return false;
        // Set before the thread starts, because the player leaves as soon as it finds this false.
        connected = true;
        player = std::thread([this] {
            while (lib.holdPlayback && connected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // One set per step of the receiver: the next waits until the last was taken.
            for (const Packets_t& set : script)
            {
                std::unique_lock<std::mutex> guard(lock);
                // Holds the queue to one set: with sets A and B, B is pushed only after a step has
                // popped A. Stopping also ends the wait.
                taken.wait(guard, [this] { return ready.empty() || !connected; });
                if (!connected) return;
                ready.push_back(set);
                arrived.notify_all();
            }
            if (!lib.dropAfterScript) return;
            std::unique_lock<std::mutex> guard(lock);
            // The last set must be taken before the connection drops, so the receiver sees a full
            // script first.
            taken.wait(guard, [this] { return ready.empty() || !connected; });
            connected = false;
            arrived.notify_all();
        });
        return true;
    }
    bool StopStreaming() override
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!connected && !player.joinable()) return true;
            // Changed under the lock so the player cannot miss the wake-up between its test and
            // its sleep. The lock is released before the join, since the player needs it to wake.
            connected = false;
        }
        taken.notify_all();
        arrived.notify_all();
        if (player.joinable())
        {
            player.join();
            // Noted only when a player was joined, so a repeated stop leaves no second entry.
            lib.Note("stop");
        }
        return true;
    }
    bool DoStreaming() override
    {
        ++lib.steps;
        std::unique_lock<std::mutex> guard(lock);
        // A bounded wait, so a receiver that stops is never held here by a silent server.
        if (!arrived.wait_for(guard, std::chrono::milliseconds(20), [this] { return !ready.empty() || !connected; }))
            return false;
        // Woken by a lost connection with nothing queued. A set still queued at that point is
        // handed over all the same.
        if (ready.empty()) return false;
        mapped = ready.front();
        holding = true;
        ready.pop_front();
        ++lib.handed;
        taken.notify_all();
        return true;
    }
    const Packets_t& MapData(bool& success) override
    {
        success = true;
        // Read without the lock because the player never touches this slot; the reference shows
        // the next set once another step succeeds.
        return mapped;
    }
    void UnMapData() override
    {
        ++lib.unmapped;
        // A give-back after a step that returned false counts in unmapped but not in released.
        if (holding) ++lib.released;
        holding = false;
    }
    bool IsConnected() override { return connected; }
    NcDataStreamCapabilities GetCapabilities(bool& success) override
    {
        success = true;
        return {lib.offeredMask};
    }

protected:
    NcamTestLibrary& lib;

private:
    std::vector<Packets_t> script;
    std::mutex lock;
    std::condition_variable arrived, taken;
    std::deque<Packets_t> ready;
    Packets_t mapped;
    bool holding = false;  // a set handed by the last step and not yet given back
    std::atomic<bool> connected{false};
    std::thread player;
};

class ScriptedTcp : public ScriptedClient<NcDataStreamClient>
{
public:
    using ScriptedClient::ScriptedClient;
    void SetConnectionParameters(const std::string& host, uint16_t port) override
    {
        this->lib.Note("tcp " + host + " " + std::to_string(port));
    }
};

class ScriptedUdp : public ScriptedClient<NcDataStreamClientUDP>
{
public:
    using ScriptedClient::ScriptedClient;
    void SetConnectionParameters(const std::string& host) override { this->lib.Note("udp " + host); }
    void SetConnectionParameters(int localPort, int serverPort) override
    {
        this->lib.Note("udp ports " + std::to_string(localPort) + " " + std::to_string(serverPort));
    }
};
}  // namespace

std::unique_ptr<NcDataStreamClient> NcamTestLibrary::CreateClient() { return std::make_unique<ScriptedTcp>(*this); }
std::unique_ptr<NcDataStreamClientUDP> NcamTestLibrary::CreateClientUDP() { return std::make_unique<ScriptedUdp>(*this); }

std::vector<std::string> NcamTestLibrary::Calls() const
{
    std::lock_guard<std::mutex> guard(lock);
    return calls;
}

void NcamTestLibrary::Note(const std::string& call)
{
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
}
}  // namespace vxncam
