#include "devices/network/TuioCursorDecoder.h"

#include "core/util/JsonWriter.h"
#include "devices/network/OscCodec.h"
#include "devices/network/OscPacket.h"
#include "devices/network/TextRelay.h"
#include "platform/OutsideJson.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kCursorAddress = "/tuio/2Dcur";

bool NumberOf(const OscArgument& argument, float& out)
{
    double value = 0.0;
    if (argument.IsFloat())
        value = argument.number;
    else if (argument.IsInteger())
        value = static_cast<double>(argument.integer);
    else
        return false;
    if (!std::isfinite(value)) return false;
    out = static_cast<float>(value);
    return true;
}

void SetProblem(std::string* problem, const char* text)
{
    if (problem) *problem = text;
}
}  // namespace

std::vector<OscMessage> DecodeOscPacketMessages(const uint8_t* data, std::size_t size, int* skipped)
{
    std::vector<OscMessage> messages;
    int undecoded = 0;
    const int unframed = ForEachOscMessage(data, size, [&](const OscSpan& span) {
        OscMessage message;
        if (DecodeOscDatagram(span.data, span.size, message))
            messages.push_back(std::move(message));
        else
            ++undecoded;
        return true;
    });
    if (skipped) *skipped = unframed + undecoded;
    return messages;
}

TuioCursorDecoder::Result TuioCursorDecoder::DecodeDatagram(const uint8_t* data, std::size_t size)
{
    Result result;
    // The source a bundle announces holds for that bundle only.
    if (IsOscBundle(data, size)) mCurrentSource.clear();
    int skipped = 0;
    const std::vector<OscMessage> messages = DecodeOscPacketMessages(data, size, &skipped);
    if (skipped > 0)
    {
        result.rejected += skipped;
        result.firstProblem = "a datagram element that is not OSC";
    }
    for (const OscMessage& message : messages)
    {
        if (message.address != kCursorAddress) continue;
        std::string problem;
        if (HandleMessage(message, &problem))
            ++result.messages;
        else
        {
            ++result.rejected;
            if (result.firstProblem.empty()) result.firstProblem = problem;
        }
    }
    return result;
}

TuioCursorDecoder::SourceState* TuioCursorDecoder::StateOf(const std::string& source)
{
    auto found = mSources.find(source);
    if (found != mSources.end()) return &found->second;
    if (mSources.size() >= kMaxSources) return nullptr;
    return &mSources[source];
}

bool TuioCursorDecoder::HandleMessage(const OscMessage& message, std::string* problem)
{
    if (message.address != kCursorAddress) return true;
    const auto& args = message.arguments;
    if (args.empty() || !args[0].IsString())
    {
        SetProblem(problem, "a 2Dcur message without its command");
        return false;
    }
    const std::string& command = args[0].text;
    if (command == "source")
    {
        if (args.size() < 2 || !args[1].IsString())
        {
            SetProblem(problem, "a source message without its name");
            return false;
        }
        mCurrentSource = args[1].text;
        return true;
    }
    SourceState* state = StateOf(mCurrentSource);
    if (!state)
    {
        SetProblem(problem, "too many TUIO sources");
        return false;
    }
    if (command == "alive")
    {
        state->alive.clear();
        state->aliveSeen = true;
        for (size_t i = 1; i < args.size(); ++i)
        {
            if (!args[i].IsInteger())
            {
                SetProblem(problem, "an alive message with a session id that is no integer");
                state->alive.clear();
                state->aliveSeen = false;
                return false;
            }
            if (state->alive.size() < kMaxCursorsPerSource)
                state->alive.push_back(static_cast<int32_t>(args[i].integer));
        }
        return true;
    }
    if (command == "set")
    {
        // set s x y X Y m: the session id, position, velocity and motion acceleration.
        if (args.size() < 7)
        {
            SetProblem(problem, args.size() == 6 ? "a cursor without \"Acc\" (its acceleration)" : "a cursor with too few values");
            return false;
        }
        if (!args[1].IsInteger())
        {
            SetProblem(problem, "a cursor whose session id is no integer");
            return false;
        }
        TuioCursorRecord cursor;
        cursor.sessionId = static_cast<int32_t>(args[1].integer);
        cursor.source = mCurrentSource;
        float* fields[] = {&cursor.x, &cursor.y, &cursor.velocityX, &cursor.velocityY, &cursor.acceleration};
        for (int i = 0; i < 5; ++i)
            if (!NumberOf(args[2 + i], *fields[i]))
            {
                SetProblem(problem, "a cursor with a value that is no finite number");
                return false;
            }
        auto same = std::find_if(state->pending.begin(), state->pending.end(),
                                 [&](const TuioCursorRecord& c) { return c.sessionId == cursor.sessionId; });
        if (same != state->pending.end())
            *same = cursor;
        else if (state->pending.size() < kMaxCursorsPerSource)
            state->pending.push_back(cursor);
        return true;
    }
    if (command == "fseq")
    {
        if (args.size() < 2 || !args[1].IsInteger())
        {
            SetProblem(problem, "an fseq message without its frame number");
            return false;
        }
        const int64_t frame = args[1].integer;
        // A frame older than the last one (within 100 frames) arrived late and is dropped; 0 and
        // -1 carry no order and are always taken.
        const bool late = frame > 0 && frame < state->lastFrame && state->lastFrame - frame <= 100;
        if (frame > 0 && !late) state->lastFrame = static_cast<int32_t>(frame);
        if (late)
        {
            state->pending.clear();
            state->aliveSeen = false;
            return true;
        }
        CommitFrame(mCurrentSource, *state);
        return true;
    }
    SetProblem(problem, "an unknown 2Dcur command");
    return false;
}

void TuioCursorDecoder::CommitFrame(const std::string& source, SourceState& state)
{
    if (state.aliveSeen)
    {
        std::vector<TuioCursorRecord> removed;
        auto gone = [&](const TuioCursorRecord& c) {
            return std::find(state.alive.begin(), state.alive.end(), c.sessionId) == state.alive.end();
        };
        for (const TuioCursorRecord& c : state.known)
            if (gone(c)) removed.push_back(c);
        state.known.erase(std::remove_if(state.known.begin(), state.known.end(), gone), state.known.end());
        for (const TuioCursorRecord& c : removed)
            if (onRemoved) onRemoved(c);
    }
    for (TuioCursorRecord& cursor : state.pending)
    {
        cursor.source = source;
        if (state.aliveSeen &&
            std::find(state.alive.begin(), state.alive.end(), cursor.sessionId) == state.alive.end())
            continue;
        auto known = std::find_if(state.known.begin(), state.known.end(),
                                  [&](const TuioCursorRecord& c) { return c.sessionId == cursor.sessionId; });
        const bool added = known == state.known.end();
        if (added)
        {
            if (state.known.size() >= kMaxCursorsPerSource) continue;
            state.known.push_back(cursor);
        }
        else
            *known = cursor;
        if (onChanged) onChanged(cursor, added);
    }
    state.pending.clear();
    state.aliveSeen = false;
}

std::vector<TuioCursorRecord> TuioCursorDecoder::CursorsOf(const std::string& source) const
{
    auto found = mSources.find(source);
    return found == mSources.end() ? std::vector<TuioCursorRecord>{} : found->second.known;
}

void TuioCursorDecoder::Reset()
{
    mSources.clear();
    mCurrentSource.clear();
}

// ---- relay JSON ---------------------------------------------------------------------------

std::string WriteTuioCursorRelay(const TuioCursorRecord& cursor, const std::string& deviceName)
{
    std::string json;
    JsonWriter writer(json, JsonWriter::LiveEditStyle());
    writer.StartObject();
    writer.Member("SrcName", deviceName);
    writer.Key("SesID");
    writer.Int(cursor.sessionId);
    writer.Key("Pos");
    writer.StartArray();
    writer.Float(cursor.x);
    writer.Float(cursor.y);
    writer.EndArray();
    writer.Key("Vel");
    writer.StartArray();
    writer.Float(cursor.velocityX);
    writer.Float(cursor.velocityY);
    writer.EndArray();
    writer.Key("Acc");
    writer.Float(cursor.acceleration);
    writer.EndObject();
    return json;
}

std::string WriteTuioRemovalRelay(const std::string& deviceName)
{
    std::string json;
    JsonWriter writer(json, JsonWriter::LiveEditStyle());
    writer.StartObject();
    writer.Member("SrcRem", deviceName);
    writer.EndObject();
    return json;
}

namespace
{
// A number member narrowed to a float; false when it is missing, no number or not finite.
bool ReadRelayNumber(const rapidjson::Value& value, float& out)
{
    if (!value.IsNumber()) return false;
    const double number = value.GetDouble();
    if (!std::isfinite(number) || std::fabs(number) > 3.0e38) return false;
    out = static_cast<float>(number);
    return true;
}

bool ReadRelayPair(const rapidjson::Value& value, float& x, float& y)
{
    return value.IsArray() && value.Size() == 2 && ReadRelayNumber(value[0], x) && ReadRelayNumber(value[1], y);
}
}  // namespace

TuioRelayReading ReadTuioRelay(const std::string& text)
{
    TuioRelayReading reading;
    rapidjson::Document document;
    vxplatform::JsonParseFailure failure;
    if (!vxplatform::ParseOutsideJson(document, text, &failure) || !document.IsObject())
    {
        reading.problem = failure.reason.empty() ? "not a JSON object" : failure.reason;
        return reading;
    }
    const auto removal = document.FindMember("SrcRem");
    if (removal != document.MemberEnd())
    {
        if (!removal->value.IsString())
        {
            reading.kind = TuioRelayReading::Incomplete;
            reading.problem = "\"SrcRem\" is no text";
            return reading;
        }
        reading.kind = TuioRelayReading::Removal;
        reading.removedSource.assign(removal->value.GetString(), removal->value.GetStringLength());
        return reading;
    }
    reading.kind = TuioRelayReading::Incomplete;
    static const char* const required[] = {"SrcName", "SesID", "Pos", "Vel", "Acc"};
    for (const char* name : required)
        if (!document.HasMember(name))
        {
            reading.problem = std::string("no \"") + name + "\"";
            return reading;
        }
    const rapidjson::Value& source = document["SrcName"];
    const rapidjson::Value& session = document["SesID"];
    TuioCursorRecord& cursor = reading.cursor;
    if (!source.IsString())
    {
        reading.problem = "\"SrcName\" is no text";
        return reading;
    }
    if (!session.IsInt())
    {
        reading.problem = "\"SesID\" is no 32-bit integer";
        return reading;
    }
    if (!ReadRelayPair(document["Pos"], cursor.x, cursor.y) || !ReadRelayPair(document["Vel"], cursor.velocityX, cursor.velocityY))
    {
        reading.problem = "\"Pos\" or \"Vel\" is not a pair of numbers";
        return reading;
    }
    if (!ReadRelayNumber(document["Acc"], cursor.acceleration))
    {
        reading.problem = "\"Acc\" is no number";
        return reading;
    }
    cursor.source.assign(source.GetString(), source.GetStringLength());
    cursor.sessionId = session.GetInt();
    reading.kind = TuioRelayReading::Cursor;
    return reading;
}
