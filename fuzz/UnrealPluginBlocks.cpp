// Feeds arbitrary bytes to the readers of the blocks the engine's plugin writes: the run-time
// text (a JSON object up to a zero byte inside the first 1,024 bytes) and the realtime record.
// A block with no zero byte in its first 1,024 bytes must leave the record as it was; a text
// read as valid must say so; an address taken as IPv4 must be one.
#include "unreal/UnrealBlocks.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    // A copy of exactly the bytes given, so the sanitizer sees any read past them.
    const std::vector<uint8_t> block(data, data + size);
    const std::array<int, 3> published{1, 2, 3};
    UnrealRuntimeInfo info;
    info.project = "before";
    info.valid = false;
    const RuntimeParse parse = ParseRuntimeInfo(block.data(), block.size(), published, info);
    const std::size_t looked = size < kRuntimeBlockSize ? size : kRuntimeBlockSize;
    if (!std::memchr(block.data(), 0, looked) && (parse != RuntimeParse::Unparsed || info.project != "before"))
        std::abort();
    if ((parse == RuntimeParse::Valid) != info.valid) std::abort();

    UnrealRealtimeRecord record;
    if (ParseRealtimeRecord(block.data(), block.size(), record) != (size >= kUeRealtimeRecordSize)) std::abort();

    const std::string text(reinterpret_cast<const char*>(data), size);
    in_addr address{};
    if (IsIpv4Address(text) && (text.find('\0') != std::string::npos || inet_pton(AF_INET, text.c_str(), &address) != 1))
        std::abort();
    return 0;
}
