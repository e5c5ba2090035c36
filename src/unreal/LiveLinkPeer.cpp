#include "unreal/LiveLinkPeer.h"
#include "core/util/LogMessage.h"

#include <utility>

#include <boost/asio.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <list>
#include <mutex>
#include <thread>

namespace asio = boost::asio;
using asio::ip::tcp;
using asio::ip::udp;

namespace
{
std::string EndpointText(const tcp::endpoint& e) { return e.address().to_string() + ":" + std::to_string(e.port()); }

void ThrowIf(const boost::system::error_code& ec, const char* step)
{
    if (ec) throw boost::system::system_error(ec, step);
}

// One accepted connection and its heartbeat cycle, all on its own strand.
struct Connection : std::enable_shared_from_this<Connection>
{
    Connection(tcp::socket s, tcp::endpoint remote, asio::strand<asio::thread_pool::executor_type> strand)
        : strand(strand), socket(std::move(s)), remoteEndpoint(std::move(remote)), heartbeatTimer(strand)
    {
    }

    void StartHeartbeat()
    {
        heartbeatTimer.expires_after(std::chrono::seconds(2));
        heartbeatTimer.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            if (ec)
            {
                self->alive.store(false);
                return;
            }
            asio::async_write(self->socket, asio::buffer(self->message),
                              asio::bind_executor(self->strand, [self](const boost::system::error_code& wec, size_t) {
                                  // A write that had completed when the closing ran comes here
                                  // without an error: the closed socket ends the cycle, where a
                                  // new wait would hold the closing up for two seconds.
                                  if (wec || !self->socket.is_open())
                                  {
                                      self->alive.store(false);
                                      return;
                                  }
                                  self->StartHeartbeat();
                              }));
        });
    }

    // Cancels the timer and the outstanding operations and closes the socket; errors of the
    // cancel are swallowed (the socket may already be gone).
    void Close()
    {
        asio::post(strand, [self = shared_from_this()] {
            self->heartbeatTimer.cancel();
            boost::system::error_code ignored;
            self->socket.cancel(ignored);
            self->socket.close(ignored);
            self->alive.store(false);
        });
    }

    asio::strand<asio::thread_pool::executor_type> strand;
    tcp::socket socket;
    tcp::endpoint remoteEndpoint;
    asio::steady_timer heartbeatTimer;
    std::atomic<bool> alive{true};
    const std::array<uint8_t, 4> message{0xEF, 0xBE, 0x37, 0x13};
};

unsigned PoolSize()
{
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 2u : std::min(2u * cores, 8u);
}
}  // namespace

struct LiveLinkPeer::Impl
{
    explicit Impl() : pool(PoolSize()), udpStrand(asio::make_strand(pool)), acceptStrand(asio::make_strand(pool)),
                      udpSocket(udpStrand), acceptor(acceptStrand) {}

    void Accept()
    {
        auto strand = asio::make_strand(pool);
        acceptor.async_accept(strand, [this, strand](const boost::system::error_code& ec, tcp::socket socket) {
            if (stopping.load()) return;
            if (ec)
            {
                // A lasting error (no descriptor left for the waiting connection) comes back at
                // once on every try: the next one waits a while, and a run of the same error is
                // reported once, so that the pool is not kept spinning nor the output flooded.
                if (ec != lastAcceptError)
                {
                    std::printf("[TCP] Incomming connection... accept error, details: %s\n", ec.message().c_str());
                    std::fflush(stdout);
                }
                lastAcceptError = ec;
                RetryAcceptLater();
                return;
            }
            lastAcceptError.clear();
            std::printf("[TCP] Incomming connection... ");
            {
                boost::system::error_code rec;
                tcp::endpoint remote = socket.remote_endpoint(rec);
                if (rec)
                {
                    // Gone again before it could be looked at.
                    std::printf("dropped, the connection closed at once\n");
                }
                else
                {
                    std::lock_guard<std::mutex> lock(peersLock);
                    // Asked again under the lock the closing takes: a connection taken in after
                    // the closing went over the list would keep its heartbeat going, and the
                    // closing would wait on it for as long as the other side stays connected.
                    if (stopping.load())
                    {
                        std::printf("dropped, the peer is closing\n");
                        boost::system::error_code ignored;
                        socket.close(ignored);
                    }
                    else if (SweepDead(), peers.size() >= kMaxConnections)
                    {
                        std::printf("refused, %zu connections already\n", peers.size());
                        boost::system::error_code ignored;
                        socket.close(ignored);
                    }
                    else
                    {
                        auto peer = std::make_shared<Connection>(std::move(socket), remote, strand);
                        std::printf("accepted, remote endpoint: %s\n", EndpointText(remote).c_str());
                        peers.push_back(peer);
                        asio::post(strand, [peer] { peer->StartHeartbeat(); });
                    }
                }
            }
            std::fflush(stdout);
            Accept();
        });
    }

    // A send's completion, on the UDP strand. The owner sends a datagram per subject each frame:
    // an engine's network gone for a minute would fill the output at that rate, so a run of
    // failures is told once, and a send that goes through ends the run.
    void SendDone(const boost::system::error_code& ec)
    {
        if (!ec)
        {
            sendFailing = false;
            return;
        }
        if (sendFailing || stopping.load()) return;
        sendFailing = true;
        LogMessage("LiveLink", LogLevel_Error, "Send error to %s:%u: %s", udpTarget.address().to_string().c_str(),
                   unsigned(udpTarget.port()), ec.message().c_str());
    }

    // The next accept, after a pause that a failed one takes; none once the peer is closing.
    void RetryAcceptLater()
    {
        retryTimer.expires_after(kAcceptRetryPause);
        retryTimer.async_wait([this](const boost::system::error_code& ec) {
            if (ec || stopping.load()) return;
            Accept();
        });
    }

    // Closes and removes the connections whose heartbeat failed (the caller holds peersLock);
    // their endpoints wait for the owner's next prune. The owner prunes only after it sent a
    // datagram, so with nothing to send the dead would otherwise hold every place under the
    // cap and keep a reconnecting engine out.
    void SweepDead()
    {
        for (size_t i = peers.size(); i-- > 0;)
        {
            if (peers[i]->alive.load()) continue;
            swept.push_back(EndpointText(peers[i]->remoteEndpoint));
            peers[i]->Close();
            peers.erase(peers.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    asio::thread_pool pool;
    asio::strand<asio::thread_pool::executor_type> udpStrand;
    asio::strand<asio::thread_pool::executor_type> acceptStrand;
    udp::endpoint udpTarget;
    udp::socket udpSocket;
    // A send failed and none has gone through since; on the UDP strand.
    bool sendFailing = false;
    tcp::endpoint listenEndpoint;
    tcp::acceptor acceptor;
    // Paces the accepts after a failed one; on the accept strand, as the acceptor.
    asio::steady_timer retryTimer{acceptStrand};
    boost::system::error_code lastAcceptError;
    static constexpr std::chrono::milliseconds kAcceptRetryPause{500};
    std::vector<std::shared_ptr<Connection>> peers;
    // Endpoints of dead connections the accept handler removed, for the owner's next prune.
    std::vector<std::string> swept;
    mutable std::mutex peersLock;
    std::atomic<bool> stopping{false};
};

LiveLinkPeer::LiveLinkPeer(const std::string& address, uint16_t udpPort, uint16_t tcpPort) : mImpl(std::make_unique<Impl>())
{
    Impl& m = *mImpl;
    boost::system::error_code ec;
    const asio::ip::address_v4 ip = asio::ip::make_address_v4(address, ec);
    ThrowIf(ec, "address");
    m.udpTarget = udp::endpoint(ip, udpPort);
    m.udpSocket.open(m.udpTarget.protocol(), ec);
    ThrowIf(ec, "open");
    m.udpSocket.set_option(asio::socket_base::reuse_address(true), ec);
    ThrowIf(ec, "set_option");
    // The engine connects back to hear the heartbeat. An engine on this machine (the loopback
    // target, the default) is heard on loopback alone; an engine elsewhere connects to one of
    // this machine's addresses, which the target is not, so the acceptor takes every one.
    m.listenEndpoint = tcp::endpoint(ip.is_loopback() ? asio::ip::address(ip) : asio::ip::address(asio::ip::address_v4::any()), tcpPort);
    m.acceptor.open(m.listenEndpoint.protocol(), ec);
    ThrowIf(ec, "open");
    m.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    ThrowIf(ec, "set_option");
    m.acceptor.bind(m.listenEndpoint, ec);
    ThrowIf(ec, "bind");
    m.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    ThrowIf(ec, "listen");
    asio::post(m.acceptStrand, [&m] { m.Accept(); });
    std::printf("[UDP] Endpoint: %s:%u\n", m.udpTarget.address().to_string().c_str(), unsigned(m.udpTarget.port()));
    std::fflush(stdout);
}

LiveLinkPeer::~LiveLinkPeer()
{
    Impl& m = *mImpl;
    {
        std::lock_guard<std::mutex> lock(m.peersLock);
        m.stopping.store(true);
    }
    asio::post(m.acceptStrand, [&m] {
        boost::system::error_code ignored;
        m.retryTimer.cancel();
        m.acceptor.close(ignored);
    });
    asio::post(m.udpStrand, [&m] {
        boost::system::error_code ignored;
        m.udpSocket.close(ignored);
    });
    {
        std::lock_guard<std::mutex> lock(m.peersLock);
        for (auto& p : m.peers) p->Close();
    }
    m.pool.join();
    std::lock_guard<std::mutex> lock(m.peersLock);
    m.peers.clear();
}

void LiveLinkPeer::SendDatagram(const uint8_t* bytes, size_t length)
{
    Impl& m = *mImpl;
    auto copy = std::make_shared<std::vector<uint8_t>>(bytes, bytes + length);
    asio::post(m.udpStrand, [&m, copy] {
        m.udpSocket.async_send_to(asio::buffer(*copy), m.udpTarget,
                                  [&m, copy](const boost::system::error_code& ec, size_t) { m.SendDone(ec); });
    });
}

std::vector<std::string> LiveLinkPeer::PruneClosed()
{
    Impl& m = *mImpl;
    std::lock_guard<std::mutex> lock(m.peersLock);
    std::vector<std::string> removed;
    removed.swap(m.swept);
    m.SweepDead();
    removed.insert(removed.end(), std::make_move_iterator(m.swept.begin()), std::make_move_iterator(m.swept.end()));
    m.swept.clear();
    return removed;
}

size_t LiveLinkPeer::ConnectionCount() const
{
    std::lock_guard<std::mutex> lock(mImpl->peersLock);
    return mImpl->peers.size();
}

std::string LiveLinkPeer::TargetText() const
{
    return mImpl->udpTarget.address().to_string() + ":" + std::to_string(mImpl->udpTarget.port());
}
