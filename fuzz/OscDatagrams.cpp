// libFuzzer target of the OSC readers: the datagram decoder (bundles, messages, liblo's argument
// reading) and, for inputs starting with '{', the relay JSON reader.
// Run: scripts/fuzz OscDatagrams 600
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
    if (size > 0 && data[0] == '{')
    {
        std::vector<OscMessage> out;
        if (!ParseOscRelay(std::string(reinterpret_cast<const char*>(data), size), out) && !out.empty())
            __builtin_trap();
    }
    return 0;
}
