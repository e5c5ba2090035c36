#include "graph/pins/TimecodePins.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/PinPropertyIds.h"
#include "graph/pins/ValuePins.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <rapidjson/document.h>

bool gTimecodePinsUseHmsf = true;

namespace
{
uint32_t IdFor(bool variable, PinPropertySlot slot, int32_t index)
{
    return variable ? VariablePinPropertyId(slot) : NodePinPropertyId(slot, index);
}

int64_t WholeFps(float rate)
{
    if (!(rate >= 1.0f)) return 1;  // also a NaN rate
    if (rate > 1.0e6f) return 1000000;
    return static_cast<int64_t>(std::lround(rate));
}

// An integer element of a stored array; wider numbers saturate to the int32 range.
bool IntElement(const JsonValue& e, int32_t& out)
{
    if (e.IsInt()) out = e.GetInt();
    else if (e.IsInt64()) out = SaturatingInt32(static_cast<double>(e.GetInt64()));
    else if (e.IsUint64()) out = std::numeric_limits<int32_t>::max();
    else return false;
    return true;
}

// The first four elements as integers; an array too short or holding other values counts as
// missing.
bool FourInts(const JsonValue* m, int32_t out[4])
{
    if (!m || !m->IsArray() || m->Size() < 4) return false;
    int32_t v[4];
    for (rapidjson::SizeType i = 0; i < 4; ++i)
        if (!IntElement((*m)[i], v[i])) return false;
    std::copy(v, v + 4, out);
    return true;
}

void WriteFour(JsonWriter& w, int32_t a, int32_t b, int32_t c, int32_t d)
{
    w.StartArray();
    w.Int(a);
    w.Int(b);
    w.Int(c);
    w.Int(d);
    w.EndArray();
}
} // namespace

float PinTimecodeRate() { return GetProjectTimecodeRate(); }

SignedTimecode SecondsToSignedTimecode(double seconds, float rate)
{
    SignedTimecode out;
    if (std::isnan(seconds)) return out;
    out.negative = seconds < 0.0;
    const int64_t fps = WholeFps(rate);
    // Rounded and kept well inside the 64-bit range, so an infinite or huge time saturates
    // instead of overflowing; hours beyond the 32-bit range saturate too.
    const double frames = std::min(std::round(std::fabs(seconds) * static_cast<double>(fps)), 4.0e18);
    const int64_t total = static_cast<int64_t>(frames);
    const int64_t perHour = fps * 3600, perMinute = fps * 60;
    out.time.hours = static_cast<int32_t>(std::min<int64_t>(total / perHour, std::numeric_limits<int32_t>::max()));
    int64_t rest = total % perHour;
    out.time.minutes = static_cast<int32_t>(rest / perMinute);
    rest %= perMinute;
    out.time.seconds = static_cast<int32_t>(rest / fps);
    out.time.frames = static_cast<int32_t>(rest % fps);
    return out;
}

float SignedTimecodeSeconds(const SignedTimecode& t, float rate)
{
    const double frames = rate != 0.0f ? static_cast<double>(t.time.frames) / rate : 0.0;
    const double s = t.time.hours * 3600.0 + t.time.minutes * 60.0 + t.time.seconds + frames;
    return static_cast<float>(t.negative ? -s : s);
}

// ---- input ---------------------------------------------------------------------------------

VXTimeCodeInput::VXTimeCodeInput(const std::string& pinName, VLayerNode* owner, int32_t index)
    : VNodeInput(PinDataType_Timecode, pinName, owner),
      value(owner, IdFor(false, PinSlot_Value, index), timecodeHMSF{}, RecordPropertyChange, QueueLiveEditCallback),
      negative(owner, IdFor(false, PinSlot_Mode, index), false, RecordPropertyChange, QueueLiveEditCallback),
      minimum(owner, IdFor(false, PinSlot_Minimum, index), glm::ivec4(0), RecordPropertyChange),
      maximum(owner, IdFor(false, PinSlot_Maximum, index), glm::ivec4(23, 59, 59, 999), RecordPropertyChange),
      mPropertyOwner(owner)
{
    displayType = 47;
    widgetWidth = 150.0f;
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &negative});
}

VXTimeCodeInput::VXTimeCodeInput(PinOwnerVariable* owner)
    : VNodeInput(PinDataType_Timecode, "Value", owner),
      value(PropertyOwnerOf(owner), IdFor(true, PinSlot_Value, 0), timecodeHMSF{}, RecordPropertyChange,
            QueueLiveEditCallback),
      negative(PropertyOwnerOf(owner), IdFor(true, PinSlot_Mode, 0), false, RecordPropertyChange,
               QueueLiveEditCallback),
      minimum(PropertyOwnerOf(owner), IdFor(true, PinSlot_Minimum, 0), glm::ivec4(0), RecordPropertyChange),
      maximum(PropertyOwnerOf(owner), IdFor(true, PinSlot_Maximum, 0), glm::ivec4(23, 59, 59, 999),
              RecordPropertyChange),
      mPropertyOwner(PropertyOwnerOf(owner))
{
    displayType = 47;
    widgetWidth = 150.0f;
    AttachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &negative});
}

VXTimeCodeInput::~VXTimeCodeInput() { DetachPinProperties(mPropertyOwner, {&value, &minimum, &maximum, &negative}); }

void VXTimeCodeInput::BindValue(timecodeHMSF* time, bool* sign)
{
    value.Attach(time);
    negative.Attach(sign);
}

SignedTimecode VXTimeCodeInput::OwnValue() const { return {*value.ValuePtr(), *negative.ValuePtr()}; }

float VXTimeCodeInput::GetSeconds() const
{
    const float rate = PinTimecodeRate();
    if (connections.empty()) return SignedTimecodeSeconds(OwnValue(), rate);
    const VNodeOutput* out = connections.front();
    if (const auto* t = dynamic_cast<const VXTimeCodeOutput*>(out)) return t->GetSeconds();
    if (const auto* f = dynamic_cast<const VXFloatOutput*>(out)) return f->value;
    if (const auto* i = dynamic_cast<const VIntegerOutput*>(out))
        return rate != 0.0f ? static_cast<float>(i->GetValue()) / rate : 0.0f;
    return 0.0f;
}

SignedTimecode VXTimeCodeInput::GetValue() const
{
    if (connections.empty()) return OwnValue();
    const float rate = PinTimecodeRate();
    const VNodeOutput* out = connections.front();
    if (const auto* t = dynamic_cast<const VXTimeCodeOutput*>(out)) return t->Value();
    if (const auto* f = dynamic_cast<const VXFloatOutput*>(out)) return SecondsToSignedTimecode(f->value, rate);
    if (const auto* i = dynamic_cast<const VIntegerOutput*>(out))
    {
        const int32_t frames = i->GetValue();
        SignedTimecode t = SecondsToSignedTimecode(static_cast<double>(frames) * (1.0 / rate), rate);
        t.negative = frames < 0;
        return t;
    }
    return {};
}

void VXTimeCodeInput::WriteData(JsonWriter& w)
{
    SignedTimecode v = OwnValue();
    if (gLayerTemplateWriteDepth > 0 && ownerVariable != nullptr) v = {};
    w.StartObject();
    w.Key("ValueV2");
    w.StartArray();
    w.Int(v.time.hours);
    w.Int(v.time.minutes);
    w.Int(v.time.seconds);
    w.Int(v.time.frames);
    w.Bool(v.negative);
    w.EndArray();
    w.Key("Format");
    w.Int(displayFormat);
    const glm::ivec4 mn = minimum.Value(), mx = maximum.Value();
    w.Key("Min");
    WriteFour(w, mn.x, mn.y, mn.z, mn.w);
    w.Key("Max");
    WriteFour(w, mx.x, mx.y, mx.z, mx.w);
    w.EndObject();
}

void VXTimeCodeInput::ReadData(const JsonValue& data)
{
    if (!data.IsObject()) return;
    if (const JsonValue* f = FindJsonMember("Format", data); f && f->IsInt()) displayFormat = f->GetInt();

    int32_t parts[4] = {0, 0, 0, 0};
    const JsonValue* v2 = FindJsonMember("ValueV2", data);
    if (FourInts(v2, parts) && v2->Size() >= 5 && (*v2)[4].IsBool())
    {
        value.Store(timecodeHMSF{parts[0], parts[1], parts[2], parts[3]});
        value.Accept();
        negative.Store((*v2)[4].GetBool());
        negative.Accept();
    }
    else
    {
        // The older form: seconds (a number with a fraction) or hours, minutes, seconds and
        // frames without a sign; anything else is a zero time.
        SignedTimecode t;
        const JsonValue* old = FindJsonMember("Value", data);
        if (old && old->IsDouble())
        {
            t = SecondsToSignedTimecode(old->GetDouble(), PinTimecodeRate());
            t.negative = false;
            displayFormat = kTimecodeFormatSeconds;
        }
        else if (FourInts(old, parts))
            t.time = timecodeHMSF{parts[0], parts[1], parts[2], parts[3]};
        value.SetSilently(t.time);
        negative.SetSilently(t.negative);
    }
    if (FourInts(FindJsonMember("Min", data), parts))
        minimum.SetSilently(glm::ivec4(parts[0], parts[1], parts[2], std::max(parts[3], -kTimecodePinFramesLimit)));
    if (FourInts(FindJsonMember("Max", data), parts))
        maximum.SetSilently(glm::ivec4(parts[0], parts[1], parts[2], std::min(parts[3], kTimecodePinFramesLimit)));
}

// ---- output --------------------------------------------------------------------------------

VXTimeCodeOutput::VXTimeCodeOutput(const std::string& pinName, VLayerNode* owner)
    : VNodeOutput(PinDataType_Timecode, pinName, owner)
{
    displayType = 47;
}

float VXTimeCodeOutput::GetSeconds() const { return SignedTimecodeSeconds(Value(), PinTimecodeRate()); }

void VXTimeCodeOutput::AdoptValue(VNodeInputOutput* other)
{
    if (auto* t = dynamic_cast<VXTimeCodeInput*>(other))
    {
        const SignedTimecode v = t->OwnValue();
        value = v.time;
        negative = v.negative;
        return;
    }
    if (auto* f = dynamic_cast<VXFloatInput*>(other))
    {
        // The seconds the float input delivers now.
        float seconds = *f->value.ValuePtr();
        if (!f->connections.empty())
        {
            const VNodeOutput* out = f->connections.front();
            if (const auto* fo = dynamic_cast<const VXFloatOutput*>(out)) seconds = fo->value;
            else if (const auto* to = dynamic_cast<const VXTimeCodeOutput*>(out)) seconds = to->GetSeconds();
            else seconds = 0.0f;
        }
        const SignedTimecode v = SecondsToSignedTimecode(seconds, PinTimecodeRate());
        value = v.time;
        negative = v.negative;
    }
}

std::string VXTimeCodeOutput::WatchText() const
{
    char text[32];
    if (gTimecodePinsUseHmsf)
        value.Format(negative, text, sizeof text);
    else
    {
        const float s = GetSeconds();
        std::snprintf(text, sizeof text, "[%s%.3f]", s < 0.0f ? "-" : "", static_cast<double>(std::fabs(s)));
    }
    return text;
}
