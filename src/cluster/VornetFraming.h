// How a Vornet message travels on a data connection's TCP stream: the two markers around the
// text, the pieces a send is cut into, and the cutter that turns received bytes back into
// whole messages. Plain bytes in and out, no sockets, so hostile streams can be fed to it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vornet
{
// The wire has no length prefix: a message is the begin marker, its text (at least one byte,
// no zero byte, never escaped) and the end marker.
inline constexpr std::string_view kBeginMarker = "BatchDataTransferBeg";
inline constexpr std::string_view kEndMarker = "BatchDataTransferEnd";
// The word both markers start with: a text in which it never stands cannot hold either.
inline constexpr std::string_view kMarkerStem = "BatchDataTransfer";
static_assert(kBeginMarker.substr(0, kMarkerStem.size()) == kMarkerStem &&
              kEndMarker.substr(0, kMarkerStem.size()) == kMarkerStem);
static_assert(kBeginMarker.size() == kEndMarker.size());
// A send goes out piece by piece so that each send call stays small.
inline constexpr size_t kPieceSize = 1024;
// The longest message text a link carries, known to both ends: a sender refuses a longer one
// (with a log line) and a receiver drops one, so that a peer that never ends its message gets
// no more memory than this. The largest messages (undo records of large timelines, project
// information with long asset lists) stay well below it.
inline constexpr size_t kMaxMessageBytes = size_t{64} << 20;

// The text up to its first zero byte, which is all that is sent of it.
std::string_view SendableText(std::string_view text);

// The pieces of one message in their order: the begin marker, the text in pieces of
// kPieceSize bytes (the last one shorter), the end marker. Empty for an empty text.
std::vector<std::string_view> FramePieces(std::string_view text);

// Cuts one connection's received stream into messages. A message is the text from the first
// begin marker to the first end marker after it; bytes in front of a begin marker (a stray end
// marker among them) are dropped.
class MessageCutter
{
public:
    explicit MessageCutter(size_t limit = kMaxMessageBytes) : mLimit(limit) {}

    enum class Result
    {
        Ok,
        // A message grew past the limit: it is given up, and what follows up to its end marker
        // is dropped as it arrives. Said once per such message.
        Dropped,
    };

    // Appends the bytes and moves every message now complete, in order, onto messages.
    Result Feed(const char* data, size_t size, std::vector<std::string>& messages);
    // Forgets what is held: a new connection starts on a clean stream.
    void Reset();
    size_t Buffered() const { return mBuffer.size(); }
    size_t Limit() const { return mLimit; }

private:
    std::string mBuffer;
    // Whether the buffer starts with a begin marker (the message being received).
    bool mInMessage = false;
    // Dropping the rest of a message that grew past the limit, up to its end marker.
    bool mSkipping = false;
    // Where the search for the next marker resumes: every byte before it was searched.
    size_t mSearchFrom = 0;
    size_t mLimit;

    // Keeps only the last bytes, which may be the start of a marker still arriving.
    void KeepMarkerTail();
};
}  // namespace vornet
