// Building and reading the share client's messages: numbers as 8 little-endian bytes, texts
// as their length and bytes.
#include "share_channel/ShareChannel.h"

namespace vxshare
{
namespace
{
void PutLittle(std::string& to, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) to.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t GetLittle(const char* from, int bytes)
{
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(from[i])) << (8 * i);
    return value;
}
}  // namespace

ShareMessage::ShareMessage(ShareOp op) : mBytes(kShareLengthBytes, '\0') { Byte(static_cast<uint8_t>(op)); }

ShareMessage::ShareMessage(int error) : mBytes(kShareLengthBytes, '\0') { Number(error); }

ShareMessage& ShareMessage::Byte(uint8_t value)
{
    mBytes.push_back(static_cast<char>(value));
    return *this;
}

ShareMessage& ShareMessage::Number(int64_t value)
{
    PutLittle(mBytes, static_cast<uint64_t>(value), 8);
    return *this;
}

ShareMessage& ShareMessage::Text(std::string_view value)
{
    PutLittle(mBytes, value.size(), 4);
    mBytes.append(value);
    return *this;
}

const std::string& ShareMessage::Whole()
{
    const uint64_t body = mBytes.size() - kShareLengthBytes;
    for (size_t i = 0; i < kShareLengthBytes; ++i) mBytes[i] = static_cast<char>((body >> (8 * i)) & 0xff);
    return mBytes;
}

bool ShareMessageReader::Byte(uint8_t& value)
{
    if (!mOk || mBody.size() - mAt < 1) return mOk = false;
    value = static_cast<uint8_t>(mBody[mAt++]);
    return true;
}

bool ShareMessageReader::Number(int64_t& value)
{
    if (!mOk || mBody.size() - mAt < 8) return mOk = false;
    value = static_cast<int64_t>(GetLittle(mBody.data() + mAt, 8));
    mAt += 8;
    return true;
}

bool ShareMessageReader::Text(std::string_view& value)
{
    if (!mOk || mBody.size() - mAt < 4) return mOk = false;
    const uint64_t size = GetLittle(mBody.data() + mAt, 4);
    if (mBody.size() - mAt - 4 < size) return mOk = false;
    value = mBody.substr(mAt + 4, size);
    mAt += 4 + size;
    return true;
}

bool ShareMessageReader::Text(std::string& value)
{
    std::string_view view;
    if (!Text(view)) return false;
    value.assign(view);
    return true;
}

uint32_t ShareMessageLength(const char* lengthBytes) { return static_cast<uint32_t>(GetLittle(lengthBytes, 4)); }
}  // namespace vxshare
