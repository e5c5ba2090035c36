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
    Result result = Result::Ok;
    for (;;)
    {
        if (mSkipping)
        {
            const size_t end = mBuffer.find(kEndMarker, mSearchFrom);
            if (end == std::string::npos)
            {
                KeepMarkerTail();
                break;
            }
            mBuffer.erase(0, end + kEndMarker.size());
            mSearchFrom = 0;
            mSkipping = false;
        }
        if (!mInMessage)
        {
            // Whatever stands in front of the first begin marker, a stray end marker too, goes.
            const size_t begin = mBuffer.find(kBeginMarker, mSearchFrom);
            if (begin == std::string::npos)
            {
                KeepMarkerTail();
                break;
            }
            mBuffer.erase(0, begin);
            mInMessage = true;
            mSearchFrom = kBeginMarker.size();
        }
        const size_t end = mBuffer.find(kEndMarker, mSearchFrom);
        if (end == std::string::npos)
        {
            // The held text may end in the first bytes of the end marker: only what lies
            // before them surely belongs to the message.
            const size_t held = mBuffer.size() - kBeginMarker.size();
            if (held > mLimit + (kEndMarker.size() - 1))
            {
                result = Result::Dropped;
                mInMessage = false;
                mSkipping = true;
                KeepMarkerTail();
                break;
            }
            // A marker cut across two reads is found next time: its first bytes are searched again.
            mSearchFrom = std::max(kBeginMarker.size(), mBuffer.size() - std::min(mBuffer.size(), kEndMarker.size() - 1));
            break;
        }
        // A longer message that came whole in one read is dropped all the same.
        const size_t length = end - kBeginMarker.size();
        if (length > mLimit)
            result = Result::Dropped;
        else if (length > 0)
            messages.emplace_back(mBuffer, kBeginMarker.size(), length);
        mBuffer.erase(0, end + kEndMarker.size());
        mInMessage = false;
        mSearchFrom = 0;
    }
    return result;
}

void MessageCutter::KeepMarkerTail()
{
    // Both markers are of the same length.
    const size_t keep = std::min(mBuffer.size(), kBeginMarker.size() - 1);
    mBuffer.erase(0, mBuffer.size() - keep);
    mSearchFrom = 0;
}

void MessageCutter::Reset()
{
    mBuffer.clear();
    mBuffer.shrink_to_fit();
    mInMessage = false;
    mSkipping = false;
    mSearchFrom = 0;
}
}  // namespace vornet
