// The framing of Vornet messages and the cutter of received streams.
#include "cluster/VornetFraming.h"

#include <algorithm>

namespace vornet
{
std::string_view SendableText(std::string_view text)
{
    const size_t zero = text.find('\0');
    return zero == std::string_view::npos ? text : text.substr(0, zero);
}

std::vector<std::string_view> FramePieces(std::string_view text)
{
    std::vector<std::string_view> pieces;
    if (text.empty()) return pieces;
    pieces.reserve(text.size() / kPieceSize + 3);
    pieces.push_back(kBeginMarker);
    for (size_t at = 0; at < text.size(); at += kPieceSize) pieces.push_back(text.substr(at, kPieceSize));
    pieces.push_back(kEndMarker);
    return pieces;
}

MessageCutter::Result MessageCutter::Feed(const char* data, size_t size, std::vector<std::string>& messages)
{
    mBuffer.append(data, size);
    for (;;)
    {
        const size_t end = mBuffer.find(kEndMarker, mSearchFrom);
        // The begin markers are looked for in the same bytes, front to back, as they arrive: a
        // search backwards from each end marker would read a megabyte message once more, a
        // byte at a time.
        NoteBeginMarkers(end == std::string::npos ? mBuffer.size() : end);
        if (end == std::string::npos)
        {
            // A marker cut across two reads is found next time: its first bytes are searched again.
            mSearchFrom = mBuffer.size() >= kEndMarker.size() ? mBuffer.size() - (kEndMarker.size() - 1) : 0;
            break;
        }
        // The last begin marker wholly in front of the end marker opens the message, so that
        // the unfinished start of an earlier message never gets glued to this one.
        if (mLastBegin != std::string::npos)
        {
            const size_t textStart = mLastBegin + kBeginMarker.size();
            if (end > textStart) messages.emplace_back(mBuffer, textStart, end - textStart);
        }
        mBuffer.erase(0, end + kEndMarker.size());
        mSearchFrom = 0;
        mBeginSearchFrom = 0;
        mLastBegin = std::string::npos;
    }
    if (mBuffer.size() > mLimit)
    {
        Reset();
        return Result::Overlong;
    }
    return Result::Ok;
}

void MessageCutter::NoteBeginMarkers(size_t upTo)
{
    // The string's own search skips to each candidate's first byte at memchr speed; a marker
    // that reaches past upTo is left for later.
    for (;;)
    {
        const size_t begin = mBuffer.find(kBeginMarker, mBeginSearchFrom);
        if (begin == std::string::npos || begin + kBeginMarker.size() > upTo) break;
        mLastBegin = begin;
        mBeginSearchFrom = begin + 1;
    }
    // A begin marker still arriving, or one that an end marker found later might cut short,
    // has its first bytes searched again.
    const size_t rescan = upTo >= kBeginMarker.size() ? upTo - (kBeginMarker.size() - 1) : 0;
    mBeginSearchFrom = std::max(mBeginSearchFrom, rescan);
}

void MessageCutter::Reset()
{
    mBuffer.clear();
    mBuffer.shrink_to_fit();
    mSearchFrom = 0;
    mBeginSearchFrom = 0;
    mLastBegin = std::string::npos;
}
}  // namespace vornet
