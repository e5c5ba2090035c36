// Tracker datagrams on loopback through the tracker receivers (their receive threads, the
// FreeD, stYpe and RTTrP decoders, the hand-over under the device mutex, the device step's
// queue or merge), against the anchor: bare threads blocked in recv on the same datagrams in the same
// run, counting them and nothing else. Each iteration sends one batch (a third each to the
// FreeD, stYpe and RTTrP ports) and waits until every datagram has been taken or
// the batch stalls. Goal: the receivers at most 1.5x the anchor's time per datagram; the
// ratio and the datagrams lost are printed after the table.
//
// Further tracker kinds join the same batch through TrackerKind below: a kind adds its
// datagrams to Batch() and a receiver to BM_TrackerReceivers. RTTrP packets carry 50
// trackables each (centroid position, quaternion, three LED positions), taken by the BlackTrax
// receiver through its parser, double buffer and merge.
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"

#include "MedianReporter.h"
#include "support/LoopbackBench.h"
#include "support/RttrpPacketWriter.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <thread>
#include <vector>

namespace
{
constexpr int kBatch = 99;  // datagrams per iteration, a third of each kind
constexpr int kRttrpTrackables = 50;

enum TrackerKind
{
    TrackerKind_FreeD = 0,
    TrackerKind_Stype,
    TrackerKind_Rttrp,
    TrackerKind_Count
};

struct Datagram
{
    TrackerKind kind;
    std::vector<uint8_t> bytes;
};

// An RTTrP motion packet in network byte order, its size fields filled in.
std::vector<uint8_t> RttrpPacket(uint32_t packetId)
{
    vxtest::RttrpPacket w = vxtest::RttrpPacket::Start(packetId, uint8_t(kRttrpTrackables));
    for (int t = 0; t < kRttrpTrackables; ++t)
    {
        const double x = 0.01 * t + 0.001 * packetId;
        w.Trackable("Beacon " + std::to_string(t), 5);  // centroid, quaternion, three LEDs
        w.Centroid(x, 1.5, -2.0).Quaternion(0.0, 0.0, 0.0, 1.0);
        for (uint8_t led = 0; led < 3; ++led) w.Led(led, x + 0.1 * led, 1.5, -2.0);
    }
    return w.Sized().bytes;
}

// Four FreeD cameras, a stYpe stream and RTTrP packets, interleaved.
const std::vector<Datagram>& Batch()
{
    static const std::vector<Datagram> batch = [] {
        std::vector<Datagram> out;
        for (int i = 0; i < kBatch; ++i)
        {
            if (i % 3 == 2)
                out.push_back({TrackerKind_Rttrp, RttrpPacket(uint32_t(i))});
            else if (i % 3 == 0)
            {
                vxfreed::FreeDPacket p;
                p.type = vxfreed::kD1Type;
                p.cameraId = uint8_t(1 + (i / 2) % 4);
                p.pan = 0.5f * float(i);
                p.x = 0.01f * float(i);
                out.push_back({TrackerKind_FreeD, vxfreed::EncodeD1(p)});
            }
            else
            {
                vxstype::StypeFrame f;
                f.packetNumber = uint8_t(i);
                for (int v = 0; v < vxstype::kValueCount; ++v) f.values[size_t(v)] = float(v + i);
                out.push_back({TrackerKind_Stype, vxstype::EncodePacket(f, {10, 18, 26, uint8_t(i % 25)})});
            }
        }
        return out;
    }();
    return batch;
}

int PerKind(TrackerKind kind)
{
    return int(std::count_if(Batch().begin(), Batch().end(), [kind](const Datagram& d) { return d.kind == kind; }));
}

// The batch, each datagram to its kind's port.
void SendBatch(const vxbench::LoopbackSender& sender, const int ports[TrackerKind_Count])
{
    for (const Datagram& d : Batch()) sender.Send(ports[d.kind], d.bytes.data(), d.bytes.size());
}

// Waits until taken() reaches target; gives up after 200 ms without progress (lost datagrams).
template <class Taken>
uint64_t WaitFor(Taken taken, uint64_t target)
{
    uint64_t last = taken();
    auto stall = std::chrono::steady_clock::now();
    while (last < target)
    {
        std::this_thread::yield();
        const uint64_t now = taken();
        if (now != last)
        {
            last = now;
            stall = std::chrono::steady_clock::now();
        }
        else if (std::chrono::steady_clock::now() - stall > std::chrono::milliseconds(200))
            break;
    }
    return last;
}

std::atomic<int64_t> gAnchorLost{0};
std::atomic<int64_t> gReceiverLost{0};

// The anchor: one thread per kind's socket, blocked in recv, counting.
void BM_BareBlockingRecv(benchmark::State& state)
{
    int fds[TrackerKind_Count], ports[TrackerKind_Count];
    std::atomic<uint64_t> counts[TrackerKind_Count];
    std::atomic<bool> running{true};
    std::vector<std::thread> threads;
    for (int k = 0; k < TrackerKind_Count; ++k)
    {
        fds[k] = vxbench::BindLoopbackUdp(ports[k], 1 << 20);
        counts[k] = 0;
        threads.emplace_back([&, k] {
            std::vector<uint8_t> buffer(65536);  // whole RTTrP packets
            while (running)
                if (recv(fds[k], buffer.data(), buffer.size(), 0) > 0) ++counts[k];
        });
    }
    vxbench::LoopbackSender sender;
    uint64_t expected[TrackerKind_Count] = {};
    int64_t lost = 0;
    for (auto _ : state)
    {
        SendBatch(sender, ports);
        for (int k = 0; k < TrackerKind_Count; ++k)
        {
            expected[k] += uint64_t(PerKind(TrackerKind(k)));
            const uint64_t got = WaitFor([&] { return counts[k].load(); }, expected[k]);
            lost += int64_t(expected[k] - got);
            expected[k] = got;
        }
    }
    running = false;
    for (int k = 0; k < TrackerKind_Count; ++k) shutdown(fds[k], SHUT_RDWR);
    for (std::thread& t : threads) t.join();
    for (int k = 0; k < TrackerKind_Count; ++k) close(fds[k]);
    gAnchorLost += lost;
    state.counters["lost"] = double(lost);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareBlockingRecv)->UseRealTime();

// The FreeD, stYpe and BlackTrax receivers, opened on the loopback adapter as the program opens them;
// each iteration ends with their device step, which queues what arrived.
void BM_TrackerReceivers(benchmark::State& state)
{
    vxbench::BenchObjectWorld world;
    vxbench::ThisComputer computer;
    {
        FreeDReceiverDeviceNode freed(1000, glm::vec2(0.0f));
        StypeReceiverDeviceNode stype(1001, glm::vec2(0.0f));
        RTTrPReceiverDeviceNode rttrp(1002, glm::vec2(0.0f));
        for (VXProperty<bool>* take : rttrp.DataTypes)
            if (take) take->SetSilently(true);
        VReceiverTrackerDeviceNode* devices[TrackerKind_Count] = {&freed, &stype, &rttrp};
        for (VReceiverTrackerDeviceNode* d : devices) vxbench::OpenOnLoopback(*d);
        if (!freed.IsOpened() || !stype.IsOpened() || !rttrp.IsOpened())
        {
            state.SkipWithError("receivers did not open");
            return;
        }
        const int ports[TrackerKind_Count] = {freed.BoundPort(), stype.BoundPort(), rttrp.BoundPort()};
        const auto taken = [&](int k) {
            return k == TrackerKind_FreeD ? freed.DatagramsTaken()
                   : k == TrackerKind_Stype ? stype.DatagramsTaken()
                                            : rttrp.DatagramsTaken();
        };
        vxbench::LoopbackSender sender;
        uint64_t expected[TrackerKind_Count] = {};
        int64_t lost = 0;
        glm::vec3 sum(0.0f);
        for (auto _ : state)
        {
            SendBatch(sender, ports);
            for (int k = 0; k < TrackerKind_Count; ++k)
            {
                expected[k] += uint64_t(PerKind(TrackerKind(k)));
                const uint64_t got = WaitFor([&] { return taken(k); }, expected[k]);
                lost += int64_t(expected[k] - got);
                expected[k] = got;
            }
            // The device step and a reader of what it queued.
            for (VReceiverTrackerDeviceNode* d : devices)
            {
                d->RefreshStatus();
                glm::vec3 v(0.0f);
                if (d->GetTrackerPosition(1, v)) sum += v;
                d->OnFrameStart();
            }
            benchmark::DoNotOptimize(sum);
        }
        for (VReceiverTrackerDeviceNode* d : devices) d->Disable();
        gReceiverLost += lost;
        state.counters["lost"] = double(lost);
        state.SetItemsProcessed(state.iterations() * kBatch);
    }
}
BENCHMARK(BM_TrackerReceivers)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    MedianReporter reporter(kBatch);
    RunRepeatedBenchmarks(argc, argv, 7, reporter);
    const double anchor = reporter.Median("BM_BareBlockingRecv");
    const double receivers = reporter.Median("BM_TrackerReceivers");
    if (anchor > 0.0 && receivers > 0.0)
        std::printf("Tracker receive (medians): %.0f ns a datagram through the receivers, %.0f ns the anchor, "
                    "ratio %.2f (goal 1.50 at most); lost %lld through the receivers, %lld in the anchor\n",
                    receivers, anchor, receivers / anchor, static_cast<long long>(gReceiverLost.load()),
                    static_cast<long long>(gAnchorLost.load()));
    benchmark::Shutdown();
    return 0;
}
