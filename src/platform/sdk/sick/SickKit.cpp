#include "platform/sdk/sick/SickKit.h"

#include "platform/PlatformLog.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/evp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace sick
{
namespace
{
constexpr const char* kLog = "Sick";

int EnvInt(const char* name, int fallback)
{
    const char* text = std::getenv(name);
    if (!text || !*text) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return (end && *end == 0 && value > 0 && value < 65536) ? int(value) : fallback;
}

int64_t SickClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool Sha256(const std::vector<uint8_t>& in, std::vector<uint8_t>& out)
{
    out.assign(32, 0);
    unsigned int size = 0;
    return EVP_Digest(in.data(), in.size(), out.data(), &size, EVP_sha256(), nullptr) == 1 && size == 32;
}

bool ResolveIpv4(const std::string& host, int port, sockaddr_in& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    addr.sin_addr = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}
}  // namespace

int ControlPort() { return EnvInt("VOREXA_SICK_CONTROL_PORT", kDefaultControlPort); }
int ScanPort() { return EnvInt("VOREXA_SICK_SCAN_PORT", kScanPort); }
std::string ScanTarget()
{
    const char* text = std::getenv("VOREXA_SICK_SCAN_ADDRESS");
    return text && *text ? std::string(text) : std::string(kScanBroadcast);
}

// ---- TcpLink ----------------------------------------------------------------------------

TcpLink::~TcpLink() { Close(); }

bool TcpLink::Connect(const std::string& host, int port, int timeoutMs, int wakeFd)
{
    Close();
    sockaddr_in addr;
    if (!ResolveIpv4(host, port, addr)) return false;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const int flags = fcntl(fd, F_GETFL, 0);
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS)
    {
        pollfd p[2] = {{fd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        const int ready = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
        rc = ready > 0 && p[0].revents != 0 && (wakeFd < 0 || p[1].revents == 0) ? 0 : -1;
        int error = 0;
        socklen_t size = sizeof error;
        if (rc == 0 && (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)) rc = -1;
    }
    if (rc != 0)
    {
        ::close(fd);
        return false;
    }
    fcntl(fd, F_SETFL, flags);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    mFd = fd;
    return true;
}

bool TcpLink::SendAll(const std::vector<uint8_t>& bytes, int timeoutMs)
{
    const int fd = mFd;
    if (fd < 0) return false;
    // A peer that stops reading fills its window: the send waits for room only until the
    // deadline, so that no command, close or frame waits on the camera for ever.
    const int64_t deadline = SickClockMs() + std::max(0, timeoutMs);
    size_t sent = 0;
    while (sent < bytes.size())
    {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
        {
            sent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        const int64_t left = deadline - SickClockMs();
        if (left <= 0) return false;
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno != EINTR) return false;
        if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
    }
    return true;
}

bool TcpLink::Receive(std::vector<uint8_t>& buffer, int timeoutMs, bool* timedOut, int wakeFd)
{
    if (timedOut) *timedOut = false;
    const int fd = mFd;
    if (fd < 0) return false;
    pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int ready = ::poll(p, wakeFd >= 0 ? 2 : 1, timeoutMs);
    if (ready > 0 && wakeFd >= 0 && p[1].revents != 0) return false;
    if (ready == 0)
    {
        if (timedOut) *timedOut = true;
        return false;
    }
    if (ready < 0) return errno == EINTR ? (timedOut ? (*timedOut = true, false) : false) : false;
    uint8_t chunk[65536];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer.insert(buffer.end(), chunk, chunk + n);
    return true;
}

void TcpLink::Close()
{
    const int fd = mFd.exchange(-1);
    if (fd >= 0) ::close(fd);
}

// ---- commands ---------------------------------------------------------------------------

CoLaCommand WriteVariableCommand(const std::string& name, std::vector<uint8_t> value)
{
    return CoLaCommand{"sWN", name, std::move(value)};
}

CoLaCommand MethodCommand(const std::string& name, std::vector<uint8_t> parameters)
{
    return CoLaCommand{"sMN", name, std::move(parameters)};
}

// ---- VisionaryControl -------------------------------------------------------------------

bool VisionaryControl::Open(const std::string& host, int sessionTimeoutS, int attempts, int replyTimeoutMs)
{
    Close();
    std::lock_guard<std::mutex> lock(mMutex);
    mHost = host;
    mSessionTimeoutS = sessionTimeoutS;
    mReplyTimeoutMs = replyTimeoutMs;
    bool connected = false;
    for (int i = 0; i < std::max(1, attempts) && !connected; ++i)
        connected = mLink.Connect(host, ControlPort(), replyTimeoutMs);
    if (!connected) return false;

    ControlFrame open;
    open.mode[0] = 'O';
    open.mode[1] = 'x';
    const std::string client = "Vorexa";
    open.payload.push_back(uint8_t(std::clamp(sessionTimeoutS, 1, 255)));
    open.payload.push_back(uint8_t(client.size() >> 8));
    open.payload.push_back(uint8_t(client.size()));
    open.payload.insert(open.payload.end(), client.begin(), client.end());
    mPending.clear();
    if (!mLink.SendAll(EncodeControlFrame(open), replyTimeoutMs))
    {
        vxplatform::PlatformLog(kLog, 1, "The session request to the camera at %s could not be sent", host.c_str());
        mLink.Close();
        return false;
    }
    const int64_t deadline = SickClockMs() + replyTimeoutMs;
    while (true)
    {
        ControlFrame answer;
        const ParseResult r = ParseControlFrame(mPending.data(), mPending.size(), answer);
        if (r.status == ParseStatus::Complete)
        {
            mPending.erase(mPending.begin(), mPending.begin() + long(r.consumed));
            if (answer.mode[0] == 'O' && answer.mode[1] == 'A')
            {
                mSession = answer.sessionId;
                return true;
            }
            break;
        }
        if (r.status == ParseStatus::Bad) break;
        const int64_t left = deadline - SickClockMs();
        if (left <= 0 || !mLink.Receive(mPending, int(left))) break;
    }
    vxplatform::PlatformLog(kLog, 1, "The camera at %s did not open a command session", host.c_str());
    mLink.Close();
    return false;
}

void VisionaryControl::Close()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mLink.IsOpen())
    {
        ControlFrame close;
        close.sessionId = mSession;
        close.mode[0] = 'C';
        close.mode[1] = 'X';
        if (!mLink.SendAll(EncodeControlFrame(close), mReplyTimeoutMs))
            vxplatform::PlatformLog(kLog, 1, "The session end to the camera at %s could not be sent", mHost.c_str());
    }
    mLink.Close();
    mPending.clear();
}

CoLaResponse VisionaryControl::Send(const CoLaCommand& command)
{
    std::lock_guard<std::mutex> lock(mMutex);
    CoLaResponse response;
    if (!mLink.IsOpen() || command.type.size() != 3) return response;
    ControlFrame frame;
    frame.sessionId = mSession;
    frame.requestId = ++mRequest;
    frame.mode[0] = command.type[1];
    frame.mode[1] = command.type[2];
    frame.payload.assign(command.name.begin(), command.name.end());
    if (!command.parameters.empty() || command.type == "sWN")
    {
        frame.payload.push_back(' ');
        frame.payload.insert(frame.payload.end(), command.parameters.begin(), command.parameters.end());
    }
    if (!mLink.SendAll(EncodeControlFrame(frame), mReplyTimeoutMs))
    {
        // Part of the frame may have gone: nothing later could be framed on this link.
        vxplatform::PlatformLog(kLog, 1, "The command \"%s\" to the camera at %s could not be sent", command.name.c_str(),
                                mHost.c_str());
        mLink.Close();
        mPending.clear();
        return response;
    }

    const int64_t deadline = SickClockMs() + mReplyTimeoutMs;
    while (true)
    {
        ControlFrame answer;
        const ParseResult r = ParseControlFrame(mPending.data(), mPending.size(), answer);
        if (r.status == ParseStatus::Complete)
        {
            mPending.erase(mPending.begin(), mPending.begin() + long(r.consumed));
            if (answer.requestId != frame.requestId) continue;  // a late answer to an earlier request
            if (answer.mode[0] == 'F' && answer.mode[1] == 'A')
            {
                response.errorCode = answer.payload.size() >= 2 ? ((answer.payload[0] << 8) | answer.payload[1]) : 0xffff;
                if (response.errorCode == 0) response.errorCode = 0xffff;
                return response;
            }
            response.errorCode = 0;
            const size_t nameEnd = std::min(answer.payload.size(), command.name.size());
            const size_t valueAt = nameEnd < answer.payload.size() && answer.payload[nameEnd] == ' ' ? nameEnd + 1 : nameEnd;
            response.value.assign(answer.payload.begin() + long(valueAt), answer.payload.end());
            return response;
        }
        if (r.status == ParseStatus::Bad)
        {
            vxplatform::PlatformLog(kLog, 1, "Dropped a reply from %s: %s", mHost.c_str(), r.error.c_str());
            mPending.erase(mPending.begin(), mPending.begin() + long(r.consumed));
            continue;
        }
        const int64_t left = deadline - SickClockMs();
        if (left <= 0 || !mLink.Receive(mPending, int(left))) return response;
    }
}

bool VisionaryControl::StopAcquisition() { return Send(MethodCommand("PLAYSTOP")).errorCode == 0; }

bool VisionaryControl::Login(int userLevel, const std::string& password)
{
    const CoLaResponse challenge = Send(MethodCommand("GetChallenge", {uint8_t(userLevel)}));
    if (challenge.errorCode != 0 || challenge.value.size() < 33 || challenge.value[0] != 0) return false;
    // The password never travels: the camera checks SHA-256(SHA-256(password + salt) + challenge).
    std::vector<uint8_t> salted(password.begin(), password.end());
    salted.insert(salted.end(), challenge.value.begin() + 17, challenge.value.begin() + 33);
    std::vector<uint8_t> passwordHash;
    std::vector<uint8_t> answer;
    if (!Sha256(salted, passwordHash)) return false;
    passwordHash.insert(passwordHash.end(), challenge.value.begin() + 1, challenge.value.begin() + 17);
    if (!Sha256(passwordHash, answer)) return false;
    std::fill(salted.begin(), salted.end(), 0);
    answer.push_back(uint8_t(userLevel));
    const CoLaResponse level = Send(MethodCommand("SetUserLevel", answer));
    return level.errorCode == 0 && !level.value.empty() && level.value[0] == 0;
}

bool VisionaryControl::Logout()
{
    const CoLaResponse r = Send(MethodCommand("Run"));
    return r.errorCode == 0;
}

uint16_t VisionaryControl::ReadBlobPort()
{
    const CoLaResponse r = Send(CoLaCommand{"sRN", "BlobTcpPortAPI", {}});
    if (r.errorCode != 0 || r.value.size() < 2) return 0;
    return uint16_t((r.value[0] << 8) | r.value[1]);
}

// ---- SickStreamKeeper -------------------------------------------------------------------

SickStreamKeeper::SickStreamKeeper(std::shared_ptr<VisionaryControl> control, const std::string& host, uint16_t port,
                                   int timeoutMs)
    : mControl(std::move(control)), mHost(host), mPort(port), mTimeoutMs(timeoutMs)
{
    int wake[2] = {-1, -1};
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("Failed to connect");
    if (!mLink.Connect(mHost, mPort, mTimeoutMs))
    {
        ::close(wake[0]);
        ::close(wake[1]);
        throw std::runtime_error("Failed to connect");
    }
    mWakeFd = wake[0];
    mWakeWriteFd = wake[1];
    mConnected = true;
    mThread = std::thread([this] { Run(); });
}

SickStreamKeeper::~SickStreamKeeper()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mRunning = false;
    }
    mCondition.notify_all();
    // Wakes the reader wherever it waits on the link (data, or a connection being made); the
    // link itself is not touched until the reader has ended.
    const char byte = 1;
    while (::write(mWakeWriteFd, &byte, 1) < 0 && errno == EINTR)
    {
    }
    if (mThread.joinable()) mThread.join();
    mLink.Close();
    ::close(mWakeFd);
    ::close(mWakeWriteFd);
}

bool SickStreamKeeper::Reconnect()
{
    vxplatform::PlatformLog(kLog, 1, "Connection lost, reconnecting");
    mLink.Close();
    if (mLink.Connect(mHost, mPort, mTimeoutMs, mWakeFd))
    {
        mConnected = true;
        return true;
    }
    if (!mRunning) return false;
    vxplatform::PlatformLog(kLog, 1, "Failed to connect to %s:%u", mHost.c_str(), unsigned(mPort));
    std::unique_lock<std::mutex> lock(mMutex);
    mCondition.wait_for(lock, std::chrono::seconds(1), [this] { return !mRunning; });
    return false;
}

void SickStreamKeeper::Run()
{
    std::vector<uint8_t> buffer;
    std::shared_ptr<DepthFrame> filling = std::make_shared<DepthFrame>();
    while (mRunning)
    {
        if (!mConnected)
        {
            buffer.clear();
            Reconnect();
            continue;
        }
        bool timedOut = false;
        if (!mLink.Receive(buffer, 200, &timedOut, mWakeFd))
        {
            if (!timedOut && mRunning) mConnected = false;
            continue;
        }
        size_t at = 0;
        while (at < buffer.size())
        {
            const ParseResult r = ParseBlob(buffer.data() + at, buffer.size() - at, *filling);
            if (r.status == ParseStatus::NeedMore) break;
            at += r.consumed;
            if (r.status == ParseStatus::Bad)
            {
                ++mRefused;
                vxplatform::PlatformLog(kLog, 1, "Dropped a depth frame from %s: %s", mHost.c_str(), r.error.c_str());
                continue;
            }
            {
                std::lock_guard<std::mutex> lock(mMutex);
                std::swap(filling, mNewest);
                mAvailable = true;
            }
            mCondition.notify_one();
            if (!filling) filling = std::make_shared<DepthFrame>();
        }
        buffer.erase(buffer.begin(), buffer.begin() + long(at));
    }
}

bool SickStreamKeeper::GetNextFrame(std::shared_ptr<DepthFrame>& handler, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mCondition.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return mAvailable || !mRunning; }) ||
        !mAvailable)
        return false;
    if (!handler) handler = std::make_shared<DepthFrame>();
    std::swap(handler, mNewest);
    mAvailable = false;
    return true;
}

// ---- address scan -----------------------------------------------------------------------

// How many waits a scan of one adapter lasts at the most.
constexpr int64_t kScanWaits = 3;

std::vector<DeviceDescription> AutoIpScan(const std::string& localAddress, int prefixLength, int port, int waitMs,
                                          int stopFd)
{
    (void)prefixLength;  // answers come to the bound address whatever its network
    std::vector<DeviceDescription> found;
    // Bound to the adapter's own address, a limited broadcast leaves through that adapter only.
    const std::string target = ScanTarget();
    sockaddr_in local;
    sockaddr_in remote;
    if (inet_pton(AF_INET, localAddress.c_str(), &local.sin_addr) != 1) return found;  // IPv6 or a name
    local.sin_family = AF_INET;
    local.sin_port = 0;
    if (!ResolveIpv4(target, port, remote)) return found;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return found;
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
    {
        ::close(fd);
        return found;
    }
    std::random_device random;
    const uint32_t teleId = random();
    const std::vector<uint8_t> request = EncodeScanRequest(teleId);
    if (::sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&remote), sizeof remote) < 0)
    {
        ::close(fd);
        return found;
    }
    uint8_t datagram[65536];
    // Answers are taken within waitMs of the last one, but for no longer than a few waits in all:
    // a peer that never stops sending would otherwise hold the scan (and every camera waiting
    // for it) open for good. Cameras answer within the first wait.
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(int64_t(std::max(waitMs, 0)) * kScanWaits);
    while (true)
    {
        const int64_t left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) break;
        pollfd p[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(p, stopFd >= 0 ? 2 : 1, int(std::min<int64_t>(waitMs, left))) <= 0) break;
        if (stopFd >= 0 && p[1].revents != 0) break;
        if ((p[0].revents & POLLIN) == 0) break;
        const ssize_t n = ::recv(fd, datagram, sizeof datagram, 0);
        if (n < 0) break;
        // An empty datagram (a port scan, a stray sender) is no answer and no end of the
        // answers: the scan waits on for the cameras.
        if (n == 0) continue;
        DeviceDescription device;
        std::string error;
        if (ParseScanAnswer(datagram, size_t(n), teleId, device, &error))
            found.push_back(device);
        else
            vxplatform::PlatformLog(kLog, 1, "Ignored a scan answer: %s", error.c_str());
    }
    ::close(fd);
    return found;
}
}  // namespace sick
