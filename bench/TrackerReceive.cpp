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
#include "support/StandInMachineEntry.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/tracking/freed/FreeDReceiverDeviceNode.h"
#include "devices/tracking/rttrp/RTTrPReceiverDeviceNode.h"
#include "devices/tracking/stype/StypeReceiverDeviceNode.h"

#include "MedianReporter.h"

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
class RttrpWriter
{
public:
    template <typename T>
    void Put(T v)
    {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(b[sizeof(T) - 1 - i]);
    }
    void U8(uint8_t v) { bytes.push_back(v); }
    void PutAt(std::size_t at, uint16_t v)
    {
        bytes[at] = uint8_t(v >> 8);
        bytes[at + 1] = uint8_t(v);
    }
    std::vector<uint8_t> bytes;
};

std::vector<uint8_t> RttrpPacket(uint32_t packetId)
{
    RttrpWriter w;
    for (uint8_t b : {0x41, 0x54, 0x43, 0x34}) w.U8(b);
    w.Put<uint16_t>(2);
    w.Put<uint32_t>(packetId);
    w.U8(0);
    const std::size_t packetSize = w.bytes.size();
    w.Put<uint16_t>(0);
    w.Put<uint32_t>(0);
    w.U8(uint8_t(kRttrpTrackables));
    for (int t = 0; t < kRttrpTrackables; ++t)
    {
        const std::string name = "Beacon " + std::to_string(t);
        const std::size_t start = w.bytes.size();
        w.U8(0x01);
        w.Put<uint16_t>(0);
        w.U8(uint8_t(name.size()));
        for (char c : name) w.U8(uint8_t(c));
        w.U8(5);  // centroid, quaternion, three LEDs
        const double x = 0.01 * t + 0.001 * packetId;
        w.U8(0x02);
        w.Put<uint16_t>(29);
        w.Put<uint16_t>(0);
        for (double v : {x, 1.5, -2.0}) w.Put(v);
        w.U8(0x03);
        w.Put<uint16_t>(37);
        w.Put<uint16_t>(0);
        for (double v : {0.0, 0.0, 0.0, 1.0}) w.Put(v);
        for (uint8_t led = 0; led < 3; ++led)
        {
            w.U8(0x06);
            w.Put<uint16_t>(30);
            w.Put<uint16_t>(0);
            for (double v : {x + 0.1 * led, 1.5, -2.0}) w.Put(v);
            w.U8(led);
        }
        w.PutAt(start + 1, uint16_t(w.bytes.size() - start));
    }
    w.PutAt(packetSize, uint16_t(w.bytes.size()));
    return w.bytes;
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

class BatchSender
{
public:
    BatchSender() : fd(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~BatchSender() { close(fd); }
    void Send(const int ports[TrackerKind_Count])
    {
        for (const Datagram& d : Batch())
        {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(uint16_t(ports[d.kind]));
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            sendto(fd, d.bytes.data(), d.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
    int fd;
};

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
        fds[k] = socket(AF_INET, SOCK_DGRAM, 0);
        const int size = 1 << 20;
        setsockopt(fds[k], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fds[k], reinterpret_cast<const sockaddr*>(&local), sizeof local);
        socklen_t length = sizeof local;
        getsockname(fds[k], reinterpret_cast<sockaddr*>(&local), &length);
        ports[k] = ntohs(local.sin_port);
        counts[k] = 0;
        threads.emplace_back([&, k] {
            std::vector<uint8_t> buffer(65536);  // whole RTTrP packets
            while (running)
                if (recv(fds[k], buffer.data(), buffer.size(), 0) > 0) ++counts[k];
        });
    }
    BatchSender sender;
    uint64_t expected[TrackerKind_Count] = {};
    int64_t lost = 0;
    for (auto _ : state)
    {
        sender.Send(ports);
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
    SetLogMuted(true);
    ReleaseAllObjects();
    CreateGlobalObject();
    struct ThisComputer
    {
        ThisComputer()
        {
            MachineEntryList().insert(MachineEntryList().begin(), &local);
            sources.Refresh(DeviceFamily_Network);
            SetDeviceSources(&sources);
        }
        ~ThisComputer()
        {
            SetDeviceSources(nullptr);
            auto& machines = MachineEntryList();
            machines.erase(std::remove(machines.begin(), machines.end(), &local), machines.end());
        }
        StandInMachineEntry local;
        DeviceSourceList sources;
    } computer;
    {
        FreeDReceiverDeviceNode freed(1000, glm::vec2(0.0f));
        StypeReceiverDeviceNode stype(1001, glm::vec2(0.0f));
        RTTrPReceiverDeviceNode rttrp(1002, glm::vec2(0.0f));
        for (VXProperty<bool>* take : rttrp.DataTypes)
            if (take) take->SetSilently(true);
        VReceiverTrackerDeviceNode* devices[TrackerKind_Count] = {&freed, &stype, &rttrp};
        for (VReceiverTrackerDeviceNode* d : devices)
        {
            d->WorkOn.AppendSilently("localhost~127.0.0.1");
            d->Port.SetSilently(0);
            d->LogMessages.SetSilently(false);
            d->Running.SetSilently(true);
            d->RefreshStatus();
            d->RefreshStatus();
        }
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
        BatchSender sender;
        uint64_t expected[TrackerKind_Count] = {};
        int64_t lost = 0;
        glm::vec3 sum(0.0f);
        for (auto _ : state)
        {
            sender.Send(ports);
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
    ReleaseAllObjects();
    SetLogMuted(false);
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
