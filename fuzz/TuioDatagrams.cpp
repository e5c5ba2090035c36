// Feeds arbitrary bytes to the TUIO 2-D cursor decoder as datagrams from one tracker, one after
// another (its state carries over, as a receiver's does). Nothing may crash, hang or let a
// tracker's cursor list pass its bound.
#include "devices/network/TuioCursorDecoder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TuioCursorDecoder decoder;
    static size_t events = 0;
    decoder.onChanged = [](const TuioCursorRecord&, bool) { ++events; };
    decoder.onRemoved = [](const TuioCursorRecord&) { ++events; };
    decoder.DecodeDatagram(data, size);
    // The same bytes cut in two, as two datagrams.
    decoder.DecodeDatagram(data, size / 2);
    decoder.DecodeDatagram(data + size / 2, size - size / 2);
    for (const char* source : {"", "t@127.0.0.1"})
        if (decoder.CursorsOf(source).size() > TuioCursorDecoder::kMaxCursorsPerSource) std::abort();
    return 0;
}
