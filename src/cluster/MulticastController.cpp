#include "cluster/MulticastController.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "platform/NetworkInterfaces.h"
#include "platform/OutsideJson.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/ip/multicast.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <stdexcept>

namespace asip = boost::asio::ip;

namespace
{
constexpr const char* kMagic = "Vornet";
std::atomic<int32_t> gSenderId{0};
}

int32_t DiscoverySenderId() { return gSenderId.load(); }

void UpdateDiscoverySenderId(const std::string& dataAddress)
{
    const size_t dot = dataAddress.rfind('.');
    const std::string_view tail =
        dot == std::string::npos ? std::string_view(dataAddress) : std::string_view(dataAddress).substr(dot + 1);
    int32_t id = 0;
    const auto [end, error] = std::from_chars(tail.data(), tail.data() + tail.size(), id);
    (void)end;
    gSenderId.store(error == std::errc() ? id : 0);
}

bool IsValidJsonText(std::string_view text)
{
    rapidjson::Document document;
    return vxplatform::ParseOutsideJson(document, text);
}

MulticastController::MulticastController(boost::asio::io_context& io, const SteadyClock* clock)
    : statusStopwatch(clock), mClock(clock ? clock : &SteadyClock::Real()), mSocket(io)
{
}

MulticastController::~MulticastController() { Close(); }

bool MulticastController::IsOpen() const { return mSocket.is_open(); }

bool MulticastController::Open()
{
    // A group outside 224.0.0.0/4 would be a unicast host somewhere: nothing joins or sends.
    if (!vxplatform::IsIpv4MulticastGroup(groupAddress))
    {
        LogMessage("Multicast", LogLevel_Warning,
                   "\"%s\" is not a multicast address (224.0.0.0 to 239.255.255.255); discovery stays closed.",
                   groupAddress.c_str());
        return false;
    }
    try
    {
        const asip::address_v4 group = asip::make_address_v4(groupAddress);
        const asip::address_v4 local = asip::make_address_v4(interfaceAddress);
        mSocket.open(asip::udp::v4());
        mSocket.set_option(asip::udp::socket::reuse_address(true));
        mSocket.set_option(boost::asio::socket_base::broadcast(true));
        // Linux hands multicast datagrams only to sockets bound to the group (or to any
        // address); binding the group keeps stray unicast traffic to the port out as well.
        mSocket.bind(asip::udp::endpoint(group, port));
        mSocket.set_option(asip::multicast::join_group(group, local));
        mSocket.set_option(asip::multicast::outbound_interface(local));
        // Announcements stay on the local network.
        mSocket.set_option(asip::multicast::hops(1));
    }
    catch (const std::exception& e)
    {
        LogMessage("Multicast", LogLevel_Warning, "%s", e.what());
        Close();
        return false;
    }
    mLife = std::make_shared<int>(0);
    StartReceive();
    return true;
}

void MulticastController::Close()
{
    if (!mSocket.is_open()) return;
    boost::system::error_code ignored;
    if (!groupAddress.empty() && !interfaceAddress.empty())
    {
        const asip::address_v4 group = asip::make_address_v4(groupAddress, ignored);
        const asip::address_v4 local = asip::make_address_v4(interfaceAddress, ignored);
        if (!ignored) mSocket.set_option(asip::multicast::leave_group(group, local), ignored);
    }
    mSocket.close(ignored);
    mRearmDue = false;
    // A scan belongs to the group it went to: reopened, perhaps on another group or port, the
    // channel announces itself there at once instead of waiting for the old scan to run out.
    mScanning = false;
}

int MulticastController::BuildDatagram(char* buffer, int32_t type, uint8_t index, uint8_t count, uint8_t sender,
                                       std::string_view payload)
{
    if (payload.size() > kMaxPayload) return 0;
    std::memset(buffer, 0, kHeaderSize);
    std::memcpy(buffer, kMagic, std::strlen(kMagic));
    buffer[9] = static_cast<char>(type);
    buffer[10] = static_cast<char>(index);
    buffer[11] = static_cast<char>(count);
    buffer[12] = static_cast<char>(sender);
    std::memcpy(buffer + kHeaderSize, payload.data(), payload.size());
    return static_cast<int>(payload.size());
}

int MulticastController::BuildNewRoleMessage(char* buffer) const
{
    std::string payload;
    JsonWriter writer(payload);
    writer.StartObject();
    writer.Member("Who", pendingText);
    writer.Key("NewRole");
    writer.Int(newRole);
    writer.EndObject();
    return BuildDatagram(buffer, DiscoveryMessage_RoleChange, 0, 0, 0, payload);
}

int MulticastController::BuildStatusMessage(char* buffer) const
{
    const std::string payload = hooks.status ? hooks.status() : std::string();
    return BuildDatagram(buffer, DiscoveryMessage_Status, 0, 0, 0, payload);
}

bool MulticastController::SendDatagram(const char* buffer, int payloadLength)
{
    if (payloadLength <= 0 || static_cast<size_t>(payloadLength) > kMaxPayload) return false;
    boost::system::error_code error;
    const asip::address_v4 group = asip::make_address_v4(groupAddress, error);
    if (error) return false;
    mSocket.send_to(boost::asio::buffer(buffer, kHeaderSize + static_cast<size_t>(payloadLength)),
                    asip::udp::endpoint(group, port), 0, error);
    if (error) throw std::runtime_error("send_to: " + error.message());
    return true;
}

bool MulticastController::SendPiece(int32_t type, uint8_t index, uint8_t count, std::string_view payload)
{
    std::array<char, kBufferSize> buffer{};
    const int length = BuildDatagram(buffer.data(), type, index, count, static_cast<uint8_t>(DiscoverySenderId() & 0xFF),
                                     payload);
    return SendDatagram(buffer.data(), length);
}

bool MulticastController::SendNotice(int32_t type, std::string_view payload)
{
    if (payload.size() > kMaxPayload)
    {
        LogMessage("Vornet", LogLevel_Warning, "A discovery notice of %zu bytes is longer than one datagram; not sent.",
                   payload.size());
        return false;
    }
    std::array<char, kBufferSize> buffer{};
    return SendDatagram(buffer.data(), BuildDatagram(buffer.data(), type, 0, 0, 0, payload));
}

void MulticastController::StartScan()
{
    mScanning = true;
    mScanStartNs = mClock->NowNs();
}

void MulticastController::CutAnnouncement(int32_t type)
{
    const std::string document = hooks.announcement ? hooks.announcement() : std::string();
    mOutgoing.clear();
    for (size_t at = 0; at < document.size(); at += kChunkSize) mOutgoing.push_back(document.substr(at, kChunkSize));
    // The chunk count travels in one byte.
    if (mOutgoing.size() > 255)
    {
        LogMessage("Vornet", LogLevel_Warning, "This machine's announcement of %zu bytes is too long to send.",
                   document.size());
        mOutgoing.clear();
    }
    mNextChunk = 0;
    mAnnouncementType = type;
}

void MulticastController::Announce()
{
    const int64_t now = mClock->NowNs();
    if (mScanning && (now - mScanStartNs) / 1'000'000 >= kScanMs)
    {
        mScanning = false;
        LogMessage("Vornet", LogLevel_Info, "Finished scanning for Vornet devices");
    }

    // 1. Whole announcements go to the owner; stale ones are dropped.
    std::vector<std::pair<std::string, std::string>> finished;  // text, source
    bool answer = false;
    {
        std::lock_guard<std::mutex> lock(mAssemblyMutex);
        for (size_t k = 0; k < mAssemblies.size();)
        {
            Assembly& a = *mAssemblies[k];
            bool complete = true;
            for (const std::string& slot : a.slots) complete = complete && !slot.empty();
            if (!complete)
            {
                if (now - a.firstSeenNs >= kAssemblyLifetimeNs) mAssemblies.erase(mAssemblies.begin() + k);
                else ++k;
                continue;
            }
            std::string joined;
            for (const std::string& slot : a.slots) joined += slot;
            if (IsValidJsonText(joined))
            {
                finished.emplace_back(std::move(joined), a.source);
                answer = answer || a.replyWanted;
            }
            mAssemblies.erase(mAssemblies.begin() + k);
        }
    }
    for (auto& [text, source] : finished)
        if (hooks.announcementReceived) hooks.announcementReceived(text, source);
    if (answer) Request(DiscoveryMessage_Answer);

    // 2. A receive that failed is tried again once per frame, never in a loop of its own.
    if (!mSocket.is_open()) return;
    if (mRearmDue)
    {
        mRearmDue = false;
        StartReceive();
    }

    // 3. to 6. At most one datagram a frame.
    if (pendingRequest == DiscoveryMessage_None && mOutgoing.empty() && !mWaiting.empty())
    {
        // The channel is free: the notice that has waited longest goes now.
        WaitingRequest next = std::move(mWaiting.front());
        mWaiting.pop_front();
        pendingRequest = next.type;
        pendingText = std::move(next.text);
        newRole = next.role;
    }
    const int32_t request = pendingRequest;
    if (request == DiscoveryMessage_Scan || request == DiscoveryMessage_Answer)
    {
        CutAnnouncement(request);
        if (request == DiscoveryMessage_Scan) StartScan();
        pendingRequest = DiscoveryMessage_None;
        return;
    }
    if (!mOutgoing.empty())
    {
        // Notices wait their turn (Request); what stands here is a status, and the next period
        // sends one.
        pendingRequest = DiscoveryMessage_None;
        if (mNextChunk >= static_cast<int>(mOutgoing.size()))
        {
            mOutgoing.clear();
            return;
        }
        const int index = mNextChunk++;
        SendPiece(mAnnouncementType, static_cast<uint8_t>(index), static_cast<uint8_t>(mOutgoing.size()),
                  mOutgoing[static_cast<size_t>(index)]);
        return;
    }
    if (request == DiscoveryMessage_None) return;
    pendingRequest = DiscoveryMessage_None;
    std::array<char, kBufferSize> buffer{};
    if (request == DiscoveryMessage_RoleChange)
    {
        if (SendDatagram(buffer.data(), BuildNewRoleMessage(buffer.data()))) StartScan();
    }
    else if (request == DiscoveryMessage_Status)
        SendDatagram(buffer.data(), BuildStatusMessage(buffer.data()));
    else if (request >= DiscoveryMessage_PropertyUpdate && request <= DiscoveryMessage_QaProjectStart)
        SendNotice(request, pendingText);
}

void MulticastController::Request(int32_t type, const std::string& text, int32_t role)
{
    const auto isNotice = [](int32_t t) { return t >= DiscoveryMessage_RoleChange && t <= DiscoveryMessage_QaProjectStart; };
    if (type == DiscoveryMessage_Scan || type == DiscoveryMessage_Answer)
    {
        // A scan asks every listener to answer and is an announcement as well: an answer asked
        // for beside it adds nothing.
        if (pendingRequest == DiscoveryMessage_Scan) return;
        // A notice already asked for waits for the announcement; a status is sent again by the
        // next period.
        if (isNotice(pendingRequest) && pendingRequest != DiscoveryMessage_Status)
            mWaiting.push_front({pendingRequest, std::move(pendingText), newRole});
        pendingRequest = type;
        return;
    }
    if (!isNotice(type)) return;
    if ((pendingRequest == DiscoveryMessage_None || pendingRequest == DiscoveryMessage_Status) && mOutgoing.empty() &&
        mWaiting.empty())
    {
        pendingRequest = type;
        pendingText = text;
        newRole = role;
        return;
    }
    for (const WaitingRequest& w : mWaiting)
        if (w.type == type && w.text == text && w.role == role) return;
    if (pendingRequest == type && pendingText == text && newRole == role) return;
    if (mWaiting.size() >= kMaxWaiting)
    {
        LogMessage("Multicast", LogLevel_Warning, "Discovery notice of type %d not sent: %zu notices wait already.",
                   type, mWaiting.size());
        return;
    }
    mWaiting.push_back({type, text, role});
}

void MulticastController::StartReceive()
{
    if (!mSocket.is_open()) return;
    mReceive.fill(0);
    std::weak_ptr<int> life = mLife;
    mSocket.async_receive_from(boost::asio::buffer(mReceive), mSender,
                               [this, life](const boost::system::error_code& error, std::size_t bytes) {
                                   if (life.expired()) return;
                                   OnReceive(error, bytes);
                               });
}

void MulticastController::OnReceive(const boost::system::error_code& error, std::size_t bytes)
{
    if (error == boost::asio::error::operation_aborted || !mSocket.is_open()) return;
    if (error)
    {
        // A transient error (an ICMP report, a full queue) must not end discovery for good.
        mRearmDue = true;
        return;
    }
    // An empty datagram carries nothing, and stops nothing either.
    if (bytes > 0) HandleDatagram(bytes);
    StartReceive();
}

void MulticastController::HandleDatagram(std::size_t bytes)
{
    boost::system::error_code error;
    const std::string source = mSender.address().is_v4() ? mSender.address().to_v4().to_string(error) : std::string();
    Deliver(std::string_view(mReceive.data(), std::min(bytes, kBufferSize)), source);
}

void MulticastController::Deliver(std::string_view datagram, const std::string& source)
{
    if (datagram.size() < kHeaderSize || datagram.size() > kBufferSize) return;
    const char* data = datagram.data();
    if (std::strncmp(data, kMagic, 9) != 0 || data[std::strlen(kMagic)] != '\0') return;
    // Our own datagrams come back over the loopback of the group.
    if (source.empty() || source == interfaceAddress) return;
    const int32_t type = static_cast<uint8_t>(data[9]);
    const uint8_t index = static_cast<uint8_t>(data[10]);
    const uint8_t count = static_cast<uint8_t>(data[11]);
    const uint8_t sender = static_cast<uint8_t>(data[12]);
    const char* payload = data + kHeaderSize;
    std::string text(payload, strnlen(payload, datagram.size() - kHeaderSize));

    switch (type)
    {
    case DiscoveryMessage_Scan:
    case DiscoveryMessage_Answer:
        AssembleChunk(type, index, count, sender, std::move(text), source);
        if (type == DiscoveryMessage_Scan && hooks.scanReceived) hooks.scanReceived();
        break;
    case DiscoveryMessage_RoleChange:
    case DiscoveryMessage_Status:
    case DiscoveryMessage_PropertyUpdate:
    case DiscoveryMessage_RoleSwap:
    case DiscoveryMessage_ResourcesUpdate:
    case DiscoveryMessage_RoleAssignment:
    case DiscoveryMessage_ConnectInstruction:
    case DiscoveryMessage_QaProjectStart:
        if (hooks.notice) hooks.notice(type, text, source);
        break;
    default:
        break;  // 2, 4 and anything above 12 mean nothing
    }
}

void MulticastController::AssembleChunk(int32_t type, uint8_t index, uint8_t count, uint8_t sender, std::string payload,
                                        const std::string& source)
{
    std::lock_guard<std::mutex> lock(mAssemblyMutex);
    // Keyed by address and sender id: the id alone is one octet, which machines on two
    // subnets (10.0.0.21, 10.0.1.21) share.
    Assembly* record = nullptr;
    for (auto& a : mAssemblies)
        if (a->senderId == sender && a->source == source) record = a.get();
    if (!record)
    {
        if (mAssemblies.size() >= kMaxAssemblies)
        {
            const auto oldest = std::min_element(mAssemblies.begin(), mAssemblies.end(), [](const auto& a, const auto& b) {
                return a->firstSeenNs < b->firstSeenNs;
            });
            mAssemblies.erase(oldest);
        }
        auto made = std::make_unique<Assembly>();
        made->source = source;
        made->senderId = sender;
        made->replyWanted = type == DiscoveryMessage_Scan;
        made->firstSeenNs = mClock->NowNs();
        record = made.get();
        mAssemblies.push_back(std::move(made));
    }
    if (record->slots.size() != count) record->slots.assign(count, std::string());
    if (index < record->slots.size())
    {
        if (payload.size() > static_cast<size_t>(kChunkSize)) payload.resize(kChunkSize);
        record->slots[index] = std::move(payload);
    }
}
