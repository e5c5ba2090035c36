// Vornet messages of 100 B, 10 KB and 1 MB through a data connection on 127.0.0.1 (framing,
// pieces, the receive thread's cutter, the queue, the pop), against the anchor: the same
// framed bytes over a bare TCP socket pair, read into a large buffer and only counted, in the
// same run. Goal: the framed rate at least 70 % of the anchor's; the ratios are printed after
// the table.
#include "cluster/VornetDataConnection.h"
#include "remote_net/SocketRecords.h"

#include "MedianReporter.h"

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace
{
const std::string kLoopback = "127.0.0.1";

// About 1 MB of messages per iteration, whatever their size.
int MessagesPerIteration(size_t size) { return static_cast<int>(std::max<size_t>(1, (1024 * 1024) / size)); }

std::string Text(size_t size) { return std::string(size, 'v'); }

size_t WireSize(size_t size) { return size + vornet::kBeginMarker.size() + vornet::kEndMarker.size(); }

void BM_FramedMessages(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const int count = MessagesPerIteration(size);
    const std::string text = Text(size);
    VornetDataConnection secondary;
    VornetDataConnection primary;
    int32_t port = -1;
    if (!secondary.Listen(kLoopback, port) || !primary.Connect(kLoopback, kLoopback, port))
    {
        state.SkipWithError("no link");
        return;
    }
    while (!secondary.Announced() || !primary.Announced())
    {
        secondary.Update();
        primary.Update();
        std::this_thread::yield();
    }
    std::string received;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i) primary.Send(text);
        for (int got = 0; got < count;)
            if (secondary.PopMessage(received)) ++got;
        benchmark::DoNotOptimize(received.data());
    }
    if (received.size() != size) state.SkipWithError("message cut");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * count * static_cast<int64_t>(WireSize(size)));
    secondary.Close();
    primary.Close();
}

// The anchor: the same bytes, one send per message, read and counted on another thread.
void BM_RawTcp(benchmark::State& state)
{
    const size_t size = static_cast<size_t>(state.range(0));
    const int count = MessagesPerIteration(size);
    const std::string wire = std::string(vornet::kBeginMarker) + Text(size) + std::string(vornet::kEndMarker);
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address(kLoopback), 0));
    tcp::socket out(io);
    out.connect(acceptor.local_endpoint());
    tcp::socket in(io);
    acceptor.accept(in);
    std::atomic<int64_t> arrived{0};
    std::thread reader([&] {
        std::vector<char> buffer(64 * 1024);
        boost::system::error_code ec;
        for (;;)
        {
            const size_t n = in.read_some(asio::buffer(buffer), ec);
            if (ec) break;
            arrived += static_cast<int64_t>(n);
        }
    });
    int64_t expected = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < count; ++i) SendAll(out.native_handle(), wire.data(), wire.size());
        expected += static_cast<int64_t>(count) * static_cast<int64_t>(wire.size());
        while (arrived.load() < expected) std::this_thread::yield();
    }
    state.SetBytesProcessed(expected);
    boost::system::error_code ignored;
    out.shutdown(tcp::socket::shutdown_both, ignored);
    in.shutdown(tcp::socket::shutdown_both, ignored);
    reader.join();
}

BENCHMARK(BM_FramedMessages)->Arg(100)->Arg(10 * 1024)->Arg(1024 * 1024)->UseRealTime();
BENCHMARK(BM_RawTcp)->Arg(100)->Arg(10 * 1024)->Arg(1024 * 1024)->UseRealTime();
}  // namespace

int main(int argc, char** argv)
{
    // The ratio is taken of the medians of interleaved repetitions.
    MedianReporter reporter;
    RunRepeatedBenchmarks(argc, argv, 5, reporter);
    for (const char* size : {"100", "10240", "1048576"})
    {
        const double framed = reporter.Median(std::string("BM_FramedMessages/") + size);
        const double raw = reporter.Median(std::string("BM_RawTcp/") + size);
        if (framed > 0.0 && raw > 0.0)
            std::printf("Vornet framing, messages of %s B (medians): framed rate %.0f %% of raw TCP's (goal 70 %% at least)\n",
                        size, 100.0 * raw / framed);
    }
    benchmark::Shutdown();
    return 0;
}
