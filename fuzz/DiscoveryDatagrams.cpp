// Feeds runs of hostile datagrams from a few addresses to the discovery channel, with its
// per-frame step between them. Whatever arrives, every announcement handed on is JSON of at most
// 255 pieces, every notice fits one datagram and holds no zero byte, and records pile up no
// further than one per address and sender id.
#include "cluster/MulticastController.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static boost::asio::io_context io;
    static const char* const kSources[] = {"10.0.0.1", "10.0.0.21", "10.0.1.21", "192.168.5.21"};
    SteppedClock clock;
    MulticastController channel(io, &clock);
    channel.interfaceAddress = kSources[0];  // the first source is this machine itself
    size_t handed = 0;
    channel.hooks.announcementReceived = [&](std::string_view text, const std::string& source) {
        if (source == kSources[0] || text.size() > 255u * MulticastController::kChunkSize) std::abort();
        if (!IsValidJsonText(text)) std::abort();
        ++handed;
    };
    channel.hooks.notice = [&](int32_t type, const std::string& payload, const std::string&) {
        if (type < DiscoveryMessage_RoleChange || type > DiscoveryMessage_QaProjectStart) std::abort();
        if (payload.size() > MulticastController::kMaxPayload || payload.find('\0') != std::string::npos) std::abort();
    };

    // Each datagram: two bytes of length, one byte for the source and the clock's step, then
    // the datagram's bytes.
    size_t at = 0;
    while (at + 3 <= size)
    {
        const size_t length = data[at] | (static_cast<size_t>(data[at + 1]) << 8);
        const uint8_t control = data[at + 2];
        at += 3;
        const size_t take = length < size - at ? length : size - at;
        channel.Deliver(std::string_view(reinterpret_cast<const char*>(data + at), take), kSources[control & 3]);
        at += take;
        clock.Advance(std::chrono::milliseconds((control >> 2) * 100));
        channel.Announce();
        if (channel.AssemblyCount() > 3 * 256) std::abort();
    }
    return 0;
}
