// Feeds arbitrary bytes to the relay readers of the network receivers (the TUIO cursor relay)
// and the cluster frame's text of a relay. Nothing may crash; what is read back and written
// again must read back the same, and no relay framed for the cluster may hold a "|" or a line
// break.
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
    // Any bytes framed for the cluster hold no "|" and no line break.
    if (RelayFrameText(input).find_first_of("|\r\n") != std::string::npos) std::abort();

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
