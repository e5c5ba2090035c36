// OSC messages per second through the OSC receiver device (socket on the application's network
// context, the frame's poll, decoding, the frame advance) and a dispatch to 100 address
// bindings, against the anchor: a bare recvfrom + lo_message_deserialise loop on the same
// datagrams in the same run. Each iteration sends one batch of datagrams to 127.0.0.1 with the
// timer paused, then times their reception. Goal: the receiver at most 1.5x the anchor's time
// per message; the ratio is printed after the table.
#include "support/StandInMachineEntry.h"
#include "core/object/MasterObjectList.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogMessage.h"
#include "devices/DeviceRunOn.h"
#include "devices/DeviceSourceList.h"
#include "devices/network/OSCReceiverDeviceNode.h"
#include "platform/app/AppNetworkContext.h"

#include "MedianReporter.h"

#include <benchmark/benchmark.h>
#include <lo/lo.h>
#include <lo/lo_lowlevel.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace
{
constexpr int kBatch = 100;       // datagrams per iteration (one device frame)
constexpr int kBindings = 100;    // addresses the dispatch looks up

using Bytes = std::vector<uint8_t>;

std::string BindingAddress(int i) { return "/bench/binding/" + std::to_string(i); }

// One datagram per binding address, each with an integer and a float, as a controller sends.
const std::vector<Bytes>& Datagrams()
{
    static const std::vector<Bytes> datagrams = [] {
        std::vector<Bytes> out;
        for (int i = 0; i < kBatch; ++i)
        {
            lo_message m = lo_message_new();
            lo_message_add_int32(m, i);
            lo_message_add_float(m, 0.5f * static_cast<float>(i));
            size_t size = 0;
            void* data = lo_message_serialise(m, BindingAddress(i % kBindings).c_str(), nullptr, &size);
            out.emplace_back(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
            std::free(data);
            lo_message_free(m);
        }
        return out;
    }();
    return datagrams;
}

// A plain sending socket on 127.0.0.1.
class Sender
{
public:
    Sender() : fd(socket(AF_INET, SOCK_DGRAM, 0)) {}
    ~Sender() { close(fd); }
    void SendBatch(int port)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        for (const Bytes& d : Datagrams())
            sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    int fd;
};

// The anchor: recvfrom and lo_message_deserialise, nothing else.
void BM_BareRecvfromAndLiblo(benchmark::State& state)
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    socklen_t length = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    const int port = ntohs(local.sin_port);
    Sender sender;
    uint8_t buffer[4096];
    int64_t decoded = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        sender.SendBatch(port);
        state.ResumeTiming();
        for (int i = 0; i < kBatch; ++i)
        {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n <= 0) break;
            int result = 0;
            lo_message m = lo_message_deserialise(buffer, static_cast<size_t>(n), &result);
            if (m)
            {
                ++decoded;
                lo_message_free(m);
            }
        }
    }
    close(fd);
    if (decoded != state.iterations() * kBatch) state.SkipWithError("datagrams lost");
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_BareRecvfromAndLiblo)->UseRealTime();

// The receiver device and a dispatch to 100 bindings: each binding finds the message of its
// address in the delivered frame (indexed by address once per frame) and reads its values.
void BM_OscReceiverAndDispatch(benchmark::State& state)
{
    SetLogMuted(true);
    ReleaseAllObjects();
    CreateGlobalObject();
    // This computer as the program sees it: its machine entry and its adapter sources, of which
    // the device takes "localhost" (on every computer, with a network or without).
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
        OSCReceiverDeviceNode device(1000, glm::vec2(0.0f));
        device.WorkOn.AppendSilently("localhost~127.0.0.1");
        device.Port.SetSilently(0);
        device.LogMessages.SetSilently(false);
        device.Running.SetSilently(true);
        device.RefreshStatus();
        device.RefreshStatus();
        if (!device.IsOpen())
        {
            state.SkipWithError("receiver did not open");
            return;
        }
        const int port = device.BoundPort();
        std::vector<std::string> bindings;
        for (int i = 0; i < kBindings; ++i) bindings.push_back(BindingAddress(i));
        Sender sender;
        OscMessage message;
        int64_t delivered = 0;
        double sum = 0.0;
        for (auto _ : state)
        {
            state.PauseTiming();
            sender.SendBatch(port);
            state.ResumeTiming();
            // The frame's network poll: every datagram waiting is received and decoded.
            while (PollAppNetworkContext() > 0) {}
            device.RefreshStatus();  // the device frame closes
            // Each binding finds its message as the bindings do, through FindMessage.
            for (const std::string& address : bindings)
            {
                if (!device.FindMessage(address, message) || message.arguments.empty()) continue;
                ++delivered;
                sum += message.arguments[1].number + static_cast<double>(message.arguments[0].integer);
            }
            benchmark::DoNotOptimize(sum);
        }
        if (delivered != state.iterations() * kBatch) state.SkipWithError("messages lost");
        state.SetItemsProcessed(state.iterations() * kBatch);
    }
    ReleaseAllObjects();
    SetLogMuted(false);
}
BENCHMARK(BM_OscReceiverAndDispatch)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    // The ratio is taken of the medians of interleaved repetitions.
    MedianReporter reporter(kBatch);
    RunRepeatedBenchmarks(argc, argv, 7, reporter);
    const double anchor = reporter.Median("BM_BareRecvfromAndLiblo");
    const double receiver = reporter.Median("BM_OscReceiverAndDispatch");
    if (anchor > 0.0 && receiver > 0.0)
        std::printf("OSC receive (medians): %.0f ns a message through receiver and dispatch, %.0f ns the anchor, "
                    "ratio %.2f (goal 1.50 at most)\n",
                    receiver, anchor, receiver / anchor);
    benchmark::Shutdown();
    return 0;
}
