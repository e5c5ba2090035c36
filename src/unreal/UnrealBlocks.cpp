#include "unreal/UnrealBlocks.h"

#include "core/util/PlaneGeometry.h"
#include "platform/OutsideJson.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <rapidjson/document.h>

#include <cstring>

namespace
{
void PutU32(uint8_t* at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU16(uint8_t* at, uint16_t v)
{
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void PutF32(uint8_t* at, float f)
{
    uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    PutU32(at, v);
}
uint32_t GetU32(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// A dotted version's part: decimal digits only, within int range.
bool ParseVersionPart(const std::string& part, int& out)
{
    if (part.empty() || part.size() > 9) return false;
    int v = 0;
    for (char c : part)
    {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// The first three numbers of "a.b.c..."; missing ones count as 0.
bool ParseVersion(const std::string& text, std::array<int, 3>& out)
{
    out = {0, 0, 0};
    size_t start = 0;
    for (int i = 0; i < 3; ++i)
    {
        const size_t dot = text.find('.', start);
        const std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (!ParseVersionPart(part, out[static_cast<size_t>(i)])) return false;
        if (dot == std::string::npos) return true;
        start = dot + 1;
    }
    return true;
}

const rapidjson::Value* StringMember(const rapidjson::Value& object, const char* key)
{
    auto it = object.FindMember(key);
    return it != object.MemberEnd() && it->value.IsString() ? &it->value : nullptr;
}

// The run-time text as a JSON object: at most the first kilobyte, ending with a NUL inside it.
bool ReadRuntimeText(const uint8_t* bytes, size_t length, rapidjson::Document& doc)
{
    if (!bytes) return false;
    const size_t bounded = length < kRuntimeBlockSize ? length : kRuntimeBlockSize;
    const void* nul = std::memchr(bytes, 0, bounded);
    if (!nul) return false;
    const size_t textLength = static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes);
    return vxplatform::ParseOutsideJson(doc, std::string_view(reinterpret_cast<const char*>(bytes), textLength)) &&
           doc.IsObject();
}
}  // namespace

uint32_t MicrosecondsInHour(int minute, int second, int millisecond)
{
    return ((static_cast<uint32_t>(minute) * 60u + static_cast<uint32_t>(second)) * 1000u +
            static_cast<uint32_t>(millisecond)) *
           1000u;
}

std::array<uint8_t, kTimecodeBlockSize> BuildTimecodeRecord(int32_t hours, int32_t minutes, int32_t seconds,
                                                            int32_t frames, int32_t rateNumerator,
                                                            int32_t rateDenominator)
{
    std::array<uint8_t, kTimecodeBlockSize> r{};
    r[0] = static_cast<uint8_t>(hours);
    r[1] = static_cast<uint8_t>(minutes);
    r[2] = static_cast<uint8_t>(seconds);
    r[3] = static_cast<uint8_t>(frames);
    PutU32(&r[4], static_cast<uint32_t>(rateNumerator));
    PutU32(&r[8], static_cast<uint32_t>(rateDenominator));
    return r;
}

std::array<uint8_t, kVxRealtimeBlockSize> BuildRealtimeRecord(uint32_t frame, uint32_t microseconds)
{
    std::array<uint8_t, kVxRealtimeBlockSize> r{};
    PutU32(&r[0], frame);
    PutU32(&r[4], microseconds);
    return r;
}

std::array<uint8_t, kTimestepBlockSize> BuildTimestepRecord(uint32_t frame)
{
    std::array<uint8_t, kTimestepBlockSize> r{};
    PutU32(&r[0], frame);
    return r;
}

bool ParseRealtimeRecord(const uint8_t* bytes, size_t length, UnrealRealtimeRecord& out)
{
    if (!bytes || length < kUeRealtimeRecordSize) return false;
    out.tick = GetU32(bytes);
    out.hours = bytes[4];
    out.minutes = bytes[5];
    out.seconds = bytes[6];
    out.frames = bytes[7];
    out.rateNumerator = static_cast<int32_t>(GetU32(bytes + 8));
    out.rateDenominator = static_cast<int32_t>(GetU32(bytes + 12));
    return true;
}

RuntimeParse ParseRuntimeInfo(const uint8_t* bytes, size_t length, const std::array<int, 3>& published,
                              UnrealRuntimeInfo& info)
{
    rapidjson::Document doc;
    if (!ReadRuntimeText(bytes, length, doc)) return RuntimeParse::Unparsed;

    if (const rapidjson::Value* ver = StringMember(doc, "ver"))
    {
        info.pluginVersion.assign(ver->GetString(), ver->GetStringLength());
        info.updateAvailable = false;
        std::array<int, 3> plugin{};
        if (!ParseVersion(info.pluginVersion, plugin))
        {
            info.valid = false;
            return RuntimeParse::Invalid;
        }
        for (size_t i = 0; i < 3; ++i)
            if (plugin[i] != published[i])
            {
                info.updateAvailable = published[i] > plugin[i];
                break;
            }
    }
    else
    {
        info.updateAvailable = true;
    }
    auto take = [&doc](const char* key, std::string& into) {
        const rapidjson::Value* v = StringMember(doc, key);
        if (v) into.assign(v->GetString(), v->GetStringLength());
        return v != nullptr;
    };
    take("proj", info.project);
    take("lvl", info.level);
    info.timecodeProviderReported = take("tcp", info.timecodeProvider);
    info.timestepProviderReported = take("csp", info.timestepProvider);
    take("pid", info.processId);
    info.valid = true;
    return RuntimeParse::Valid;
}

std::string RuntimeProcessId(const uint8_t* bytes, size_t length)
{
    rapidjson::Document doc;
    if (!ReadRuntimeText(bytes, length, doc)) return {};
    const rapidjson::Value* pid = StringMember(doc, "pid");
    return pid ? std::string(pid->GetString(), pid->GetStringLength()) : std::string();
}

glm::mat4 LiveLinkTransform(const glm::vec3& worldPosition, const glm::quat& rotation)
{
    // Through a rotation matrix and back: a unit quaternion whatever the stored one drifted to.
    const glm::quat q = glm::quat_cast(glm::mat3_cast(glm::normalize(rotation)));
    glm::mat4 out;
    MakeUnrealTransform(worldPosition, q, out);
    return out;
}

std::array<uint8_t, kLiveLinkPacketSize> BuildLiveLinkPacket(const LiveLinkSubjectData& s)
{
    std::array<uint8_t, kLiveLinkPacketSize> p{};
    PutU32(&p[0], static_cast<uint32_t>(kLiveLinkPacketSize));
    PutU32(&p[4], 0x8003u);
    PutU16(&p[8], 1);
    PutU16(&p[10], 0);
    PutU32(&p[12], s.subjectId);
    PutU32(&p[16], static_cast<uint32_t>(s.hours));
    PutU32(&p[20], static_cast<uint32_t>(s.minutes));
    PutU32(&p[24], static_cast<uint32_t>(s.seconds));
    PutU32(&p[28], static_cast<uint32_t>(s.frames));
    PutU16(&p[32], static_cast<uint16_t>(s.rateNumerator));
    PutU16(&p[34], static_cast<uint16_t>(s.rateDenominator));
    const float* m = glm::value_ptr(s.transform);
    for (int i = 0; i < 16; ++i) PutF32(&p[36 + 4 * static_cast<size_t>(i)], m[i]);
    PutU32(&p[100], static_cast<uint32_t>(s.width));
    PutU32(&p[104], static_cast<uint32_t>(s.height));
    PutF32(&p[108], s.hfovDegrees);
    PutF32(&p[112], s.hShiftPercent / 100.0f);
    PutF32(&p[116], s.vShiftPercent / 100.0f);
    return p;
}

bool IsIpv4Address(const std::string& text)
{
    int parts = 0;
    size_t i = 0;
    while (true)
    {
        size_t digits = 0;
        int value = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4)
        {
            value = value * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        // A part with a leading zero ("00", "012") is refused, as the socket layer refuses it:
        // the check must not pass an address the LiveLink peer then cannot open.
        if (digits > 1 && text[i - digits] == '0') return false;
        ++parts;
        if (parts == 4) return i == text.size();
        if (i >= text.size() || text[i] != '.') return false;
        ++i;
    }
}
