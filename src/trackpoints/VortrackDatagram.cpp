/*
 * Builds the trackers' JSON body piece by piece as text, and reads such a datagram back into
 * points per sensor. For each sensor the writer expects BeginSensor, its AddPoint calls and
 * EndSensor, with Finish last; two flags decide where commas go. The reader checks the name, cuts
 * at the first "@", parses the rest and passes over sensor elements of the wrong shape without
 * giving up the others. Both sides rely on the same order of the seven values in a point.
 */
#include "trackpoints/VortrackDatagram.h"

#include "platform/OutsideJson.h"

#include <rapidjson/document.h>
#include <rapidjson/internal/dtoa.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

VortrackDatagramWriter::VortrackDatagramWriter(const std::string& machineName, const std::string& machineAddress)
{
    body_ = "{\"Name\": ";
    AppendString(body_, machineName);
    body_ += ",\"IP\": ";
    AppendString(body_, machineAddress);
    body_ += ",\"Sensors\": [";
}

// Each sensor starts its own point list, so the point flag is reset here, while the sensor flag
// stays set and brings the comma before the second sensor.
void VortrackDatagramWriter::BeginSensor(uint32_t sensorId)
{
    if (anySensor_) body_ += ", ";
    anySensor_ = true;
    anyPoint_ = false;
    body_ += "{\"ID\": ";
    body_ += std::to_string(sensorId);
    body_ += ",\"Points\": [";
}

void VortrackDatagramWriter::AddPoint(const VortrackPoint& p)
{
    // Tested before the comma is written, so a dropped point leaves neither a stray comma nor a
    // changed flag.
    if (!VortrackPointIsFinite(p)) return;
    if (anyPoint_) body_ += ", ";
    anyPoint_ = true;
    body_ += '[';
    const float values[6] = {p.x, p.z, p.imageX, p.imageY, p.radius, p.height};
    for (float v : values)
    {
        AppendNumber(body_, double(v));
        body_ += ", ";
    }
    body_ += std::to_string(p.frame);
    body_ += ']';
}

void VortrackDatagramWriter::EndSensor() { body_ += "]}"; }

const std::string& VortrackDatagramWriter::Finish()
{
    if (!finished_) body_ += "]}";
    finished_ = true;
    return body_;
}

void VortrackDatagramWriter::AppendNumber(std::string& out, double value)
{
    char buffer[40] = {};
    if (!std::isfinite(value)) return;
    // Digits past the fifth decimal are cut, not rounded, and trailing zeros go: 1.234567 gives
    // 1.23456 and 0.1f gives 0.1.
    char* end = rapidjson::internal::dtoa(value, buffer, 5);
    out.append(buffer, std::size_t(end - buffer));
}

void VortrackDatagramWriter::AppendString(std::string& out, const std::string& text)
{
    out += '"';
    for (unsigned char c : text)
    {
        switch (c)
        {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default:
            if (c < 0x20)
            {
                char u[8];
                std::snprintf(u, sizeof u, "\\u%04X", c);
                out += u;
            }
            else
                out += char(c);
        }
    }
    out += '"';
}

std::string VortrackDatagram(const std::string& name, const std::string& body)
{
    std::string out;
    out.reserve(name.size() + 1 + body.size());
    out += name;
    out += '@';
    out += body;
    return out;
}

namespace
{
float NumberAt(const rapidjson::Value& array, rapidjson::SizeType i)
{
    if (i >= array.Size() || !array[i].IsNumber()) return 0.0f;
    return float(array[i].GetDouble());
}

int32_t IntegerAt(const rapidjson::Value& array, rapidjson::SizeType i)
{
    // A frame counter outside 32 bits, or not an integer, cannot be ours: it reads as 0.
    return i < array.Size() && array[i].IsInt() ? array[i].GetInt() : 0;
}
}  // namespace

bool ReadVortrackDatagram(const uint8_t* bytes, std::size_t length, std::vector<VortrackReceivedSensor>& out)
{
    out.clear();
    if (!bytes || length < 5) return false;
    if (std::memcmp(bytes, "VTS-", 4) != 0) return false;
    const void* at = std::memchr(bytes, '@', length);
    if (!at) return false;
    // In "VTS-7@{}" the "@" is at 5 and the body starts at 6; with nothing after the "@" there is
    // no body to parse.
    const std::size_t bodyStart = std::size_t(static_cast<const uint8_t*>(at) - bytes) + 1;
    if (bodyStart >= length) return false;

    rapidjson::Document doc;
    const std::string_view body(reinterpret_cast<const char*>(bytes + bodyStart), length - bodyStart);
    if (!vxplatform::ParseOutsideJson(doc, body) || !doc.IsObject()) return false;
    auto sensors = doc.FindMember("Sensors");
    if (sensors == doc.MemberEnd() || !sensors->value.IsArray()) return false;

    for (const rapidjson::Value& s : sensors->value.GetArray())
    {
        if (!s.IsObject()) continue;
        auto id = s.FindMember("ID");
        auto points = s.FindMember("Points");
        if (id == s.MemberEnd() || !(id->value.IsUint() || id->value.IsInt())) continue;
        // RapidJSON marks a negative integer as Int but not as Uint, and GetUint below needs the
        // Uint mark, so negative IDs are passed over.
        if (id->value.IsInt() && id->value.GetInt() < 0) continue;
        if (points == s.MemberEnd() || !points->value.IsArray()) continue;
        VortrackReceivedSensor sensor;
        sensor.sensorId = id->value.GetUint();
        for (const rapidjson::Value& p : points->value.GetArray())
        {
            VortrackPoint point;
            if (p.IsArray())
            {
                point.x = NumberAt(p, 0);
                point.z = NumberAt(p, 1);
                point.imageX = NumberAt(p, 2);
                point.imageY = NumberAt(p, 3);
                point.radius = NumberAt(p, 4);
                point.height = NumberAt(p, 5);
                point.frame = IntegerAt(p, 6);
            }
            // A value outside float range reads as infinite; such a point carries no place.
            if (!VortrackPointIsFinite(point)) continue;
            sensor.points.push_back(point);
        }
        // A sensor whose point list is empty is still reported.
        out.push_back(std::move(sensor));
    }
    return true;
}
