// OSC messages per second through the OSC receiver device (socket on the application's network
// context, the frame's poll, decoding, the frame advance) and a dispatch to 100 address
// bindings, against the anchor: a bare recvfrom + lo_message_deserialise loop on the same
// datagrams in the same run. Each iteration sends one batch of datagrams to 127.0.0.1 with the
// timer paused, then times their reception. Goal: the receiver at most 1.5x the anchor's time
// per message; the ratio is printed after the table.
#include "devices/network/OSCReceiverDeviceNode.h"
#include "platform_app/AppNetworkContext.h"

#include "MedianReporter.h"
#include "support/LoopbackBench.h"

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

// The batch to a port on 127.0.0.1.
void SendBatch(const vxbench::LoopbackSender& sender, int port)
{
    for (const Bytes& d : Datagrams()) sender.Send(port, d.data(), d.size());
}

// The anchor: recvfrom and lo_message_deserialise, nothing else.
void BM_BareRecvfromAndLiblo(benchmark::State& state)
{
    int port = 0;
    const int fd = vxbench::BindLoopbackUdp(port);
    vxbench::LoopbackSender sender;
    uint8_t buffer[4096];
    int64_t decoded = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        SendBatch(sender, port);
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
    vxbench::BenchObjectWorld world;
    vxbench::ThisComputer computer;
    {
        OSCReceiverDeviceNode device(1000, glm::vec2(0.0f));
        vxbench::OpenOnLoopback(device);
        if (!device.IsOpen())
        {
            state.SkipWithError("receiver did not open");
            return;
        }
        const int port = device.BoundPort();
        std::vector<std::string> bindings;
        for (int i = 0; i < kBindings; ++i) bindings.push_back(BindingAddress(i));
        vxbench::LoopbackSender sender;
        OscMessage message;
        int64_t delivered = 0;
        double sum = 0.0;
        for (auto _ : state)
        {
            state.PauseTiming();
            SendBatch(sender, port);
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
