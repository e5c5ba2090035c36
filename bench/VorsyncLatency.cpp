// Vorsync's send-to-apply time: the Primary's state frame (8 timeline entries, 134 bytes) sent
// on the multicast group, taken by the follower's receive thread (source check, parse, queue),
// and applied by its frame step, against the anchor: a raw UDP datagram of the same size on the
// same path (the same group on the loopback, another port) received by a bare thread into a
// locked queue and popped. Both in one run, interleaved. The follower's designed delay of three
// queued frames is left out: each iteration applies as soon as the frame it sent has arrived.
// The run happens in a user and network namespace of its own, so nothing leaves the machine.
// Goal: p99 of the SYNC path at most 1.5x the raw datagram's; printed after the table.
#include "cluster/MachineList.h"
#include "cluster/VornetSyncConnection.h"
#include "cluster/VorsyncController.h"

#include "MedianReporter.h"

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <boost/asio/ip/udp.hpp>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace
{
const std::string kGroup = "239.29.28.64";
constexpr int kSyncPort = 24443;
constexpr int kRawPort = 24453;
constexpr int kEntries = 8;

std::vector<double> gSyncSamples;
std::vector<double> gRawSamples;

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::vector<vorsync::SyncEntry> Entries()
{
    std::vector<vorsync::SyncEntry> entries(kEntries);
    for (int i = 0; i < kEntries; ++i)
    {
        entries[i].objectId = static_cast<uint32_t>(100 + i);
        entries[i].seconds = static_cast<uint8_t>(i);
        entries[i].rateNumerator = 60;
        entries[i].rateDenominator = 1;
        entries[i].nonNegative = 1;
        entries[i].state = 1;
    }
    return entries;
}

void SetRole(int32_t role) { GetMachineList().Local().info.role = role; }

void BM_SyncSendToApply(benchmark::State& state)
{
    MachineList& list = GetMachineList();
    list.ClearPeers();
    list.Local().info.SyncAddr = "127.0.0.1";
    SetRole(MachineRole_Secondary);
    VorexaDeviceNode& leader = list.Append();
    leader.info.role = MachineRole_Primary;
    leader.info.DataAddr = leader.info.SyncAddr = "127.0.0.1";
    leader.info.MachineName = list.Local().GetAddress();

    std::atomic<uint32_t> frame{1};
    std::atomic<uint32_t> applied{0};
    VorsyncHost host;
    host.frameNumber = [&] { return frame.load(); };
    host.setFrameNumber = [&](uint32_t f) { applied = f; };
    host.collectEntries = [](std::vector<vorsync::SyncEntry>& t, std::vector<vorsync::SyncEntry>&) { t = Entries(); };
    host.clusterEnabled = [] { return true; };
    host.sendCommand = [](int, VorexaDeviceNode&) { return true; };
    host.castAddress = [] { return kGroup; };
    host.castPort = [] { return kSyncPort; };
    host.statisticsOn = [] { return false; };

    VorsyncController follower(host);
    follower.InviteMembers();  // the joined receiver
    VornetSyncConnection link;
    follower.OnConnectionFrame([] {
        vorsync::SyncFrame join;
        join.type = vorsync::SyncFrame_Join;
        return join;
    }(), link);
    follower.InviteMembers();  // the follower's session
    SetRole(MachineRole_Primary);
    VorsyncController primary(host);
    primary.InviteMembers();  // the sender
    primary.Start(true);
    if (!follower.ChannelJoined() || !follower.HasSession())
    {
        state.SkipWithError("no channel");
        return;
    }
    // Three frames in, one applied: from here each arrival releases one frame.
    auto sendOne = [&] {
        SetRole(MachineRole_Primary);
        primary.SendFrame();
        frame.fetch_add(1);
        SetRole(MachineRole_Secondary);
    };
    for (int i = 0; i < 3; ++i) sendOne();
    while (follower.QueueLength() < 3) std::this_thread::yield();
    follower.ApplyReceivedFrame();

    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        sendOne();
        while (follower.QueueLength() < 3) std::this_thread::yield();
        const uint32_t before = applied.load();
        follower.ApplyReceivedFrame();
        const auto end = std::chrono::steady_clock::now();
        if (applied.load() == before) state.SkipWithError("not applied");
        const double took = Seconds(end - start);
        gSyncSamples.push_back(took);
        state.SetIterationTime(took);
    }
    SetRole(MachineRole_Primary);
    primary.Stop();
    primary.CloseChannel();
    SetRole(MachineRole_Secondary);
    follower.Stop();
    follower.CloseChannel();
    list.ClearPeers();
    SetRole(MachineRole_Primary);
}

void BM_RawDatagram(benchmark::State& state)
{
    vorsync::SyncFrame frame;
    frame.type = vorsync::SyncFrame_State;
    frame.timelineEntries = Entries();
    std::vector<uint8_t> bytes(frame.SerializedSize());
    frame.Serialize(bytes.data(), bytes.size());

    asio::io_context io;
    const asio::ip::address_v4 group = asio::ip::make_address_v4(kGroup);
    const asio::ip::address_v4 nic = asio::ip::make_address_v4("127.0.0.1");
    udp::socket receiver(io);
    receiver.open(udp::v4());
    receiver.set_option(udp::socket::reuse_address(true));
    receiver.bind(udp::endpoint(asio::ip::address_v4::any(), kRawPort));
    receiver.set_option(asio::ip::multicast::join_group(group, nic));
    udp::socket sender(io);
    sender.open(udp::v4());
    sender.set_option(asio::ip::multicast::hops(1));
    sender.set_option(asio::ip::multicast::enable_loopback(false));
    sender.set_option(asio::ip::multicast::outbound_interface(nic));
    sender.non_blocking(true);
    const udp::endpoint to(group, kRawPort);

    std::mutex mutex;
    std::deque<std::vector<uint8_t>> queue;
    std::atomic<bool> running{true};
    std::thread reader([&] {
        std::vector<uint8_t> buffer(2049);
        while (running)
        {
            udp::endpoint from;
            boost::system::error_code ec;
            const size_t n = receiver.receive_from(asio::buffer(buffer), from, 0, ec);
            if (ec || !running) break;
            std::lock_guard<std::mutex> lock(mutex);
            queue.emplace_back(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(n));
        }
    });
    auto popped = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        if (queue.empty()) return false;
        queue.pop_front();
        return true;
    };
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        boost::system::error_code ec;
        sender.send_to(asio::buffer(bytes), to, 0, ec);
        while (!popped()) std::this_thread::yield();
        const double took = Seconds(std::chrono::steady_clock::now() - start);
        gRawSamples.push_back(took);
        state.SetIterationTime(took);
    }
    running = false;
    boost::system::error_code ec;
    receiver.shutdown(udp::socket::shutdown_both, ec);
    reader.join();
}

BENCHMARK(BM_SyncSendToApply)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawDatagram)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

double Percentile(std::vector<double> samples, double p)
{
    if (samples.empty()) return 0.0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, static_cast<size_t>(p * samples.size()))];
}

bool WriteFile(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return bool(out);
}

// Alone in a user and network namespace whose loopback takes multicast and routes the whole
// group range; before any thread exists, as the namespace call requires.
bool EnterOwnNetwork()
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    WriteFile("/proc/self/setgroups", "deny");
    WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
    return std::system("/usr/sbin/ip link set lo up && /usr/sbin/ip link set lo multicast on && "
                       "/usr/sbin/ip route add 224.0.0.0/4 dev lo") == 0;
}
}  // namespace

int main(int argc, char** argv)
{
    if (!EnterOwnNetwork())
    {
        std::printf("VorsyncLatency: no user and network namespace here; nothing measured\n");
        return 0;
    }
    MedianReporter reporter;
    RunRepeatedBenchmarks(argc, argv, 5, reporter);
    const double syncP50 = Percentile(gSyncSamples, 0.50), rawP50 = Percentile(gRawSamples, 0.50);
    const double syncP99 = Percentile(gSyncSamples, 0.99), rawP99 = Percentile(gRawSamples, 0.99);
    std::printf("\nSYNC send-to-apply p50 %.1f us, p99 %.1f us; raw datagram p50 %.1f us, p99 %.1f us\n",
                syncP50 * 1e6, syncP99 * 1e6, rawP50 * 1e6, rawP99 * 1e6);
    if (rawP99 > 0.0)
        std::printf("p99 ratio SYNC/raw: %.2f (goal <= 1.50)\n", syncP99 / rawP99);
    return 0;
}
