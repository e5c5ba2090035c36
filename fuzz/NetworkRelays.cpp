// Feeds arbitrary bytes to the relay readers of the network receivers (the TCP and UDP text
// relay, the TUIO cursor relay). Nothing may crash; what is read back and written again must
// read back the same, and no relay framed for the cluster may hold a "|" or a line break.
#include "devices/network/TextRelay.h"
#include "devices/network/TuioCursorDecoder.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text;
    if (ReadTextRelay(input, text))
    {
        const std::string again = RelayFrameText(WriteTextRelay(text));
        std::string back;
        if (again.find('|') != std::string::npos || again.find('\n') != std::string::npos) std::abort();
        if (!ReadTextRelay(again, back) || back != text) std::abort();
    }
    // Any bytes, written as a relay and framed, come back cut at their first zero byte.
    const std::string written = RelayFrameText(WriteTextRelay(input));
    std::string back;
    if (written.find('|') != std::string::npos || !ReadTextRelay(written, back) || back != input.substr(0, input.find('\0')))
        std::abort();

    const TuioRelayReading reading = ReadTuioRelay(input);
    if (reading.kind == TuioRelayReading::Cursor)
    {
        const TuioCursorRecord& c = reading.cursor;
        if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.acceleration)) std::abort();
        const std::string again = RelayFrameText(WriteTuioCursorRelay(c, c.source));
        if (again.find('|') != std::string::npos || ReadTuioRelay(again).kind != TuioRelayReading::Cursor) std::abort();
    }
    return 0;
}
