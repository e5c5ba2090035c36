// libFuzzer target of the OSC readers: the datagram decoder (bundles, messages, liblo's argument
// reading), the match of a decoded address pattern against addresses of ours and, for inputs
// starting with '{', the relay JSON reader.
// Run: scripts/fuzz OscDatagrams 600
#include "devices/network/OscAddressPattern.h"
#include "devices/network/OscCodec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    OscMessage message;
    if (DecodeOscDatagram(data, size, message) && (message.address.empty() || message.address[0] != '/'))
        __builtin_trap();
    // Every address names itself, pattern or not; matching it against ours must end.
    if (!message.address.empty())
    {
        if (!OscAddressMatches(message.address, message.address)) __builtin_trap();
        OscAddressMatches(message.address, "/vx/playctrl/master/fade");
        OscAddressMatches(message.address, "/vx/lv/Main/Layer 1/speed/X");
    }
    if (size > 0 && data[0] == '{')
    {
        std::vector<OscMessage> out;
        if (!ParseOscRelay(std::string(reinterpret_cast<const char*>(data), size), out) && !out.empty())
            __builtin_trap();
    }
    return 0;
}
