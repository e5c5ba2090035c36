#include "platform/sdk/sick/SickWire.h"

#include <cstring>

namespace sick
{
namespace
{
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}
void PutU32Le(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 0; shift <= 24; shift += 8) out.push_back(uint8_t(v >> shift));
}
uint16_t GetU16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
uint32_t GetU32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }
uint32_t GetU32Le(const uint8_t* p) { return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0]; }

// Where the next 02 02 02 02 might begin after a bad start (at least one byte on).
size_t NextStart(const uint8_t* data, size_t length)
{
    for (size_t i = 1; i < length; ++i)
    {
        size_t n = 0;
        while (n < 4 && i + n < length && data[i + n] == 0x02) ++n;
        if (n == 4 || i + n == length) return i;
    }
    return length;
}

ParseResult Bad(const uint8_t* data, size_t length, std::string error)
{
    ParseResult r;
    r.status = ParseStatus::Bad;
    r.consumed = NextStart(data, length);
    r.error = std::move(error);
    return r;
}

// The integer between <tag> and </tag> within the text, or -1.
long TagValue(const std::string& text, const char* tag)
{
    const std::string open = std::string("<") + tag + ">";
    const size_t at = text.find(open);
    if (at == std::string::npos) return -1;
    size_t i = at + open.size();
    long value = 0;
    int digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9)
    {
        value = value * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    const std::string close = std::string("</") + tag + ">";
    if (digits == 0 || text.compare(i, close.size(), close) != 0) return -1;
    return value;
}

// The value of <Item key="key" value="..."/> within the text; false when absent.
bool ItemValue(const std::string& text, const char* key, std::string& out)
{
    const std::string needle = std::string("key=\"") + key + "\"";
    const size_t at = text.find(needle);
    if (at == std::string::npos) return false;
    const size_t value = text.find("value=\"", at + needle.size());
    const size_t close = text.find('>', at);
    if (value == std::string::npos || (close != std::string::npos && value > close)) return false;
    const size_t begin = value + 7;
    const size_t end = text.find('"', begin);
    if (end == std::string::npos) return false;
    out = text.substr(begin, end - begin);
    return true;
}

constexpr size_t kScanHeader = 4;
}  // namespace

std::vector<uint8_t> EncodeControlFrame(const ControlFrame& frame)
{
    std::vector<uint8_t> out;
    out.reserve(20 + frame.payload.size());
    PutU32(out, kStx);
    PutU32(out, uint32_t(10 + frame.payload.size()));
    out.push_back(0);  // hub
    out.push_back(0);  // noc
    PutU32(out, frame.sessionId);
    PutU16(out, frame.requestId);
    out.push_back(uint8_t(frame.mode[0]));
    out.push_back(uint8_t(frame.mode[1]));
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

ParseResult ParseControlFrame(const uint8_t* data, size_t length, ControlFrame& out)
{
    ParseResult r;
    if (length < 4)
    {
        for (size_t i = 0; i < length; ++i)
            if (data[i] != 0x02) return Bad(data, length, "control frame without its start bytes");
        return r;
    }
    if (GetU32(data) != kStx) return Bad(data, length, "control frame without its start bytes");
    if (length < 8) return r;
    const uint32_t body = GetU32(data + 4);
    if (body < 10 || body > kMaxFrameBytes) return Bad(data, length, "control frame with an impossible length");
    if (length - 8 < body) return r;
    const uint8_t* p = data + 8;
    out.sessionId = GetU32(p + 2);
    out.requestId = GetU16(p + 6);
    out.mode[0] = char(p[8]);
    out.mode[1] = char(p[9]);
    out.payload.assign(p + 10, p + body);
    r.status = ParseStatus::Complete;
    r.consumed = 8 + body;
    return r;
}

std::vector<uint8_t> EncodeBlob(const DepthFrame& frame)
{
    const std::string meta = "<SickRecord><Width>" + std::to_string(frame.width) + "</Width><Height>" +
                             std::to_string(frame.height) + "</Height><Distance type=\"uint16\"/></SickRecord>";
    std::vector<uint8_t> binary;
    const uint32_t binaryLength = uint32_t(4 + frame.distance.size() * 2);
    PutU32Le(binary, binaryLength);
    PutU32Le(binary, frame.frameNumber);
    for (uint16_t d : frame.distance)
    {
        binary.push_back(uint8_t(d));
        binary.push_back(uint8_t(d >> 8));
    }
    PutU32Le(binary, binaryLength);

    std::vector<uint8_t> body;  // from the version field on
    PutU16(body, 1);
    body.push_back(0x62);
    PutU16(body, frame.blobId);
    PutU16(body, 2);
    const uint32_t first = uint32_t(7 + 2 * 8);
    PutU32(body, first);
    PutU32(body, 1);
    PutU32(body, uint32_t(first + meta.size()));
    PutU32(body, 1);
    body.insert(body.end(), meta.begin(), meta.end());
    body.insert(body.end(), binary.begin(), binary.end());

    std::vector<uint8_t> out;
    PutU32(out, kStx);
    PutU32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

ParseResult ParseBlob(const uint8_t* data, size_t length, DepthFrame& out)
{
    ParseResult r;
    if (length < 4)
    {
        for (size_t i = 0; i < length; ++i)
            if (data[i] != 0x02) return Bad(data, length, "blob without its start bytes");
        return r;
    }
    if (GetU32(data) != kStx) return Bad(data, length, "blob without its start bytes");
    if (length < 8) return r;
    const uint32_t bodyLength = GetU32(data + 4);
    if (bodyLength < 7 || bodyLength > kMaxFrameBytes) return Bad(data, length, "blob with an impossible length");
    if (length - 8 < bodyLength) return r;

    // From here on the whole blob is present: every failure consumes it.
    r.status = ParseStatus::Bad;
    r.consumed = 8 + bodyLength;
    const uint8_t* body = data + 8;
    if (GetU16(body) != 1 || body[2] != 0x62)
    {
        r.error = "blob of an unknown version or type";
        return r;
    }
    const uint16_t blobId = GetU16(body + 3);
    const uint16_t segments = GetU16(body + 5);
    if (segments < 2 || size_t(7) + size_t(segments) * 8 > bodyLength)
    {
        r.error = "blob whose segment table does not fit";
        return r;
    }
    std::vector<uint32_t> offsets(segments + 1);
    for (uint16_t s = 0; s < segments; ++s) offsets[s] = GetU32(body + 7 + s * 8);
    offsets[segments] = bodyLength;
    for (uint16_t s = 0; s < segments; ++s)
        if (offsets[s] < 7u + segments * 8u || offsets[s] > offsets[s + 1])
        {
            r.error = "blob whose segment offsets lie";
            return r;
        }

    const std::string meta(reinterpret_cast<const char*>(body + offsets[0]), offsets[1] - offsets[0]);
    const long width = TagValue(meta, "Width");
    const long height = TagValue(meta, "Height");
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)
    {
        r.error = "blob without a usable image size";
        return r;
    }
    const size_t binarySize = offsets[2] - offsets[1];
    const uint8_t* binary = body + offsets[1];
    const size_t pixels = size_t(width) * size_t(height);
    if (binarySize < 12 + pixels * 2)
    {
        r.error = "blob whose depth map is shorter than its image size";
        return r;
    }
    const uint32_t lengthBefore = GetU32Le(binary);
    const uint32_t lengthAfter = GetU32Le(binary + 8 + pixels * 2);
    if (lengthBefore != 4 + pixels * 2 || lengthAfter != lengthBefore)
    {
        r.error = "blob whose depth map length lies";
        return r;
    }
    out.width = int(width);
    out.height = int(height);
    out.blobId = blobId;
    out.frameNumber = GetU32Le(binary + 4);
    out.distance.resize(pixels);
    const uint8_t* d = binary + 8;
    for (size_t i = 0; i < pixels; ++i) out.distance[i] = uint16_t(d[2 * i] | (d[2 * i + 1] << 8));
    r.status = ParseStatus::Complete;
    return r;
}

std::vector<uint8_t> EncodeScanRequest(uint32_t teleId)
{
    std::vector<uint8_t> out = {0x10, 0x00};
    PutU16(out, 10);
    for (int i = 0; i < 6; ++i) out.push_back(0xff);
    PutU32(out, teleId);
    return out;
}

bool ParseScanRequest(const uint8_t* data, size_t length, uint32_t& teleId)
{
    if (length < kScanHeader + 10 || data[0] != 0x10 || GetU16(data + 2) != 10) return false;
    teleId = GetU32(data + 10);
    return true;
}

std::vector<uint8_t> EncodeScanAnswer(const DeviceDescription& device, uint32_t teleId)
{
    const std::string text = "<NetScanResult><Item key=\"DeviceType\" value=\"" + device.deviceType +
                             "\"/><Item key=\"MACAddr\" value=\"" + device.macAddress +
                             "\"/><Item key=\"IPAddress\" value=\"" + device.ipAddress + "\"/></NetScanResult>";
    std::vector<uint8_t> out = {0x90, 0x00};
    PutU16(out, uint16_t(10 + text.size()));
    for (int i = 0; i < 6; ++i) out.push_back(0);
    PutU32(out, teleId);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

bool ParseScanAnswer(const uint8_t* data, size_t length, uint32_t teleId, DeviceDescription& out, std::string* error)
{
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return false;
    };
    if (length < kScanHeader + 10) return fail("scan answer too short");
    if (data[0] != 0x90) return fail("not a scan answer");
    const uint16_t payload = GetU16(data + 2);
    if (payload < 10 || size_t(payload) > length - kScanHeader) return fail("scan answer whose length lies");
    if (GetU32(data + 10) != teleId) return fail("scan answer to another request");
    const std::string text(reinterpret_cast<const char*>(data + 14), payload - 10);
    DeviceDescription d;
    if (!ItemValue(text, "DeviceType", d.deviceType) || !ItemValue(text, "MACAddr", d.macAddress) ||
        !ItemValue(text, "IPAddress", d.ipAddress))
        return fail("scan answer without device type, MAC and IP address");
    out = std::move(d);
    return true;
}
}  // namespace sick
