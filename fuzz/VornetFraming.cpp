// Feeds arbitrary streams to the cutter of Vornet messages, cut into reads where the input
// says. Whatever the cut, the messages are the same as from one read; none holds a marker, and
// the cutter never holds more than its limit.
#include "cluster/VornetFraming.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace
{
// Small, so that hostile streams reach the limit quickly.
constexpr size_t kLimit = 4096;

void CheckMessages(const std::vector<std::string>& messages)
{
    for (const std::string& m : messages)
    {
        if (m.empty()) std::abort();
        if (m.find(vornet::kBeginMarker) != std::string::npos) std::abort();
        if (m.find(vornet::kEndMarker) != std::string::npos) std::abort();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size == 0) return 0;
    // The first byte picks the read size, as a receive may return any count.
    const std::size_t readSize = 1 + data[0] % 64;
    const char* stream = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    vornet::MessageCutter whole(kLimit);
    std::vector<std::string> once;
    const bool overlongOnce = whole.Feed(stream, length, once) == vornet::MessageCutter::Result::Overlong;
    CheckMessages(once);
    if (whole.Buffered() > kLimit) std::abort();

    vornet::MessageCutter pieces(kLimit);
    std::vector<std::string> cut;
    bool overlongCut = false;
    for (std::size_t at = 0; at < length && !overlongCut; at += readSize)
    {
        const std::size_t n = length - at < readSize ? length - at : readSize;
        overlongCut = pieces.Feed(stream + at, n, cut) == vornet::MessageCutter::Result::Overlong;
        if (pieces.Buffered() > kLimit) std::abort();
    }
    CheckMessages(cut);
    // Reads that each stay under the limit find the same messages as one read, unless the
    // limit ended the stream early.
    if (!overlongOnce && !overlongCut && once != cut) std::abort();

    // What the framing sends comes back unchanged.
    const std::string_view text = vornet::SendableText(std::string_view(stream, length));
    if (!text.empty() && text.find(vornet::kBeginMarker) == std::string_view::npos &&
        text.find(vornet::kEndMarker) == std::string_view::npos)
    {
        std::string framed;
        for (const std::string_view piece : vornet::FramePieces(text)) framed += piece;
        vornet::MessageCutter back(framed.size());
        std::vector<std::string> messages;
        back.Feed(framed.data(), framed.size(), messages);
        if (messages.size() != 1 || messages[0] != text) std::abort();
    }
    return 0;
}
