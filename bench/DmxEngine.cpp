// The DMX send pass: 512 Art-Net universes to one loopback node (at Framerate 44 that is 22,528
// datagrams a second), the engine's pass against a bare sendmmsg loop of the same 576-byte
// datagrams in the same run, and what a receiver with room for a whole pass loses of it.
#include "dmx/DmxStreamController.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vxdmx;

namespace
{
constexpr int kUniverses = 512;

// A receiver on a free loopback port with an 8 MiB buffer (room for a pass of 288 KiB and more).
struct Receiver
{
    Receiver()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        int size = 8 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~Receiver() { ::close(fd); }
    // Datagrams waiting now.
    int Drain() const
    {
        uint8_t buffer[1024];
        int count = 0;
        while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) ++count;
        return count;
    }
    int fd = -1;
    uint16_t port = 0;
};

void Report(benchmark::State& state, int64_t sent, int64_t received)
{
    state.counters["datagrams/pass"] = double(sent) / double(std::max<int64_t>(1, state.iterations()));
    state.counters["loss %"] = sent > 0 ? 100.0 * double(sent - received) / double(sent) : 0.0;
}

void BM_EngineSendPass(benchmark::State& state)
{
    Receiver receiver;
    DmxUniverses universes;
    universes.Allocate();
    for (int u = 0; u < kUniverses; ++u) std::memset(universes.Out(u), u & 0xFF, kUniverseSize);
    std::mutex sendLock, queueLock;
    std::vector<DmxQueuedWrite> queue;
    DmxNodeRecord node;
    node.ip = "127.0.0.1";
    for (int u = 0; u < kUniverses; ++u) node.portUniverses.push_back(u);
    std::vector<DmxNodeRecord*> nodes{&node};
    DmxNetworkSettings settings;
    settings.framerate = 44;
    settings.receiverIp = "127.0.0.1";
    dmxStreamController engine({&universes, &sendLock, &queueLock, &queue, &nodes, &settings});
    engine.localMachineName = [] { return std::string("bench"); };
    engine.SetEndpoints(receiver.port, receiver.port, "127.0.0.1");
    engine.SendDMX = true;
    int64_t received = 0;
    for (auto _ : state)
    {
        engine.SendOnePass();
        state.PauseTiming();
        received += receiver.Drain();
        state.ResumeTiming();
    }
    Report(state, int64_t(state.iterations()) * kUniverses, received);
}
BENCHMARK(BM_EngineSendPass)->Unit(benchmark::kMillisecond);

// The anchor: the same datagrams, prepared once, handed to the kernel by sendmmsg.
void BM_BareSendmmsgLoop(benchmark::State& state)
{
    Receiver receiver;
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<ArtNetPacket> packets(kUniverses);
    uint8_t levels[kUniverseSize];
    for (int u = 0; u < kUniverses; ++u)
    {
        std::memset(levels, u & 0xFF, sizeof levels);
        packets[u] = ArtNetTemplate();
        PatchArtDmx(packets[u], 0, uint8_t(u), u, levels);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(receiver.port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<iovec> iov(kUniverses);
    std::vector<mmsghdr> messages(kUniverses);
    for (int u = 0; u < kUniverses; ++u)
    {
        iov[u] = {packets[u].data(), kArtNetDatagramSize};
        messages[u] = {};
        messages[u].msg_hdr.msg_name = &to;
        messages[u].msg_hdr.msg_namelen = sizeof to;
        messages[u].msg_hdr.msg_iov = &iov[u];
        messages[u].msg_hdr.msg_iovlen = 1;
    }
    int64_t received = 0;
    for (auto _ : state)
    {
        int done = 0;
        while (done < kUniverses)
        {
            const int n = ::sendmmsg(fd, messages.data() + done, unsigned(kUniverses - done), 0);
            if (n <= 0) break;
            done += n;
        }
        state.PauseTiming();
        received += receiver.Drain();
        state.ResumeTiming();
    }
    ::close(fd);
    Report(state, int64_t(state.iterations()) * kUniverses, received);
}
BENCHMARK(BM_BareSendmmsgLoop)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
