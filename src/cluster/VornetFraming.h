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
// A send goes out piece by piece so that each send call stays small.
inline constexpr size_t kPieceSize = 1024;
// The most bytes a receiver holds while it waits for an end marker. A peer that never ends its
// message would otherwise grow the buffer without bound; the largest messages (project
// records, payload lists) stay well below it.
inline constexpr size_t kMaxBufferedBytes = size_t{4} << 20;

// The text up to its first zero byte, which is all that is sent of it.
std::string_view SendableText(std::string_view text);

// The pieces of one message in their order: the begin marker, the text in pieces of
// kPieceSize bytes (the last one shorter), the end marker. Empty for an empty text.
std::vector<std::string_view> FramePieces(std::string_view text);

// Cuts one connection's received stream into messages. A message is the text between an end
// marker and the last begin marker before it; bytes in front of that begin marker (a stray
// end marker, the rest of a message cut off by a lost connection) are dropped with it.
class MessageCutter
{
public:
    explicit MessageCutter(size_t limit = kMaxBufferedBytes) : mLimit(limit) {}

    enum class Result
    {
        Ok,
        // More than the limit is held without an end marker: the held bytes are dropped and
        // the caller ends the connection.
        Overlong,
    };

    // Appends the bytes and moves every message now complete, in order, onto messages.
    Result Feed(const char* data, size_t size, std::vector<std::string>& messages);
    // Forgets what is held: a new connection starts on a clean stream.
    void Reset();
    size_t Buffered() const { return mBuffer.size(); }
    size_t Limit() const { return mLimit; }

private:
    std::string mBuffer;
    // Where the search for the next end marker resumes: every byte before it was searched.
    size_t mSearchFrom = 0;
    // Where the search for begin markers resumes, and the last begin marker found so far in
    // front of the end marker still to come (npos: none yet).
    size_t mBeginSearchFrom = 0;
    size_t mLastBegin = std::string::npos;
    size_t mLimit;

    // Notes every begin marker that lies wholly in the first upTo held bytes.
    void NoteBeginMarkers(size_t upTo);
};
}  // namespace vornet
