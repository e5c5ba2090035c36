#include "trackpoints/zovadaru/ZovAdaruPoint.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
int64_t SteadyNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool ReadVec3(const JsonValue& json, const char* key, glm::vec3& out)
{
    // A number beyond a float's range is no value of the field: as an infinity it would fail
    // every fit of the owner, and the next save would write it as 1.
    return ReadJsonFloats(key, json, &out[0], 3);
}
}  // namespace

ZovAdaruPoint::ZovAdaruPoint(uint32_t id)
    : VXObject(id, VXType_TransformCoordinator),
      Name(this, kNameId, "<Name>",
           [this](VXCallbackPropertyBase& p, void* c, int f) {
               RecordPropertyChange(p, c, f);
               OnPropertyChanged(kNameId);
           }),
      Pos(this, kPosId, glm::vec3(0.0f),
          [this](VXCallbackPropertyBase& p, void* c, int f) {
              RecordPropertyChange(p, c, f);
              OnPropertyChanged(kPosId);
          }),
      EditColor(this, kEditColorId, RandomColor(),
                [this](VXCallbackPropertyBase& p, void* c, int f) {
                    RecordPropertyChange(p, c, f);
                    OnPropertyChanged(kEditColorId);
                }),
      Names(this, kNamesId, "0-0",
            [this](VXCallbackPropertyBase& p, void* c, int f) {
                RecordPropertyChange(p, c, f);
                OnPropertyChanged(kNamesId);
            }),
      Velocity(kDefaultWindow, glm::vec3(0.0f), SteadyNowNs())
{
    AddProperty(&Name);
    AddProperty(&Pos);
    AddProperty(&EditColor);
    AddProperty(&Names);
    ParseLabel();
}

void ZovAdaruPoint::WriteJson(JsonWriter& w)
{
    w.Member("Name", Name.Text());
    w.Key("Pos");
    WriteValueForm(w, Pos.current);
    w.Key("EditColor");
    WriteValueForm(w, EditColor.current);
    w.Member("Names", Names.Text());
    if (Owner)
    {
        w.Key("Owner");
        w.Uint(Owner->VXId());
    }
    else if (OwnerReference.valid)
    {
        // Not resolved yet (written before the owner looked it up): the reference goes back
        // out as it came in.
        w.Key("Owner");
        if (OwnerReference.byId)
            w.Int64(OwnerReference.id);
        else
            w.String(OwnerReference.key);
    }
}

void ZovAdaruPoint::ReadJson(const JsonValue& json)
{
    std::string text;
    if (ReadJsonString("Name", json, text)) Name.SetText(text);
    if (ReadJsonString("Names", json, text)) Names.SetText(text);
    ParseLabel();
    glm::vec3 v;
    if (ReadVec3(json, "Pos", v)) Pos.SetSilently(v);
    if (ReadVec3(json, "EditColor", v)) EditColor.SetSilently(v);
    OwnerReference = OwnerRef();
    if (const JsonValue* ref = FindJsonMember("Owner", json))
    {
        const ObjectRef read = ReadObjectRefValue(*ref);
        if (read.valid && read.byId)
        {
            OwnerReference.id = read.id;
            OwnerReference.byId = true;
            OwnerReference.valid = true;
        }
        else if (read.valid && read.key)
        {
            std::memcpy(OwnerReference.key, read.key, kObjectKeyLength);
            OwnerReference.key[kObjectKeyLength] = 0;
            OwnerReference.valid = true;
        }
    }
}

void ZovAdaruPoint::OnPropertyChanged(int propertyId)
{
    if (propertyId == int(kPosId))
        Changed = true;
    else if (propertyId == int(kNamesId))
        ParseLabel();
}

void ZovAdaruPoint::ParseLabel()
{
    // Empty parts (a leading, trailing or doubled hyphen) do not count.
    std::vector<std::string> parts;
    const char* text = Names.Text();
    const size_t length = strnlen(text, sizeof(Names.current));
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i)
    {
        if (i < length && text[i] != '-') continue;
        if (i > start) parts.emplace_back(text + start, i - start);
        start = i + 1;
    }
    // A label that gives neither (empty, or three parts and more) names no trackable: the
    // point must not go on following the one an earlier label named.
    HasName = false;
    HasIndex = false;
    TrackerName.clear();
    Index = 0;
    if (parts.size() == 1)
    {
        TrackerName = parts[0];
        HasName = true;
    }
    else if (parts.size() == 2)
    {
        TrackerName = parts[0];
        // strtol, unlike atol, is defined for numbers out of range (it saturates).
        Index = uint8_t(std::strtol(parts[1].c_str(), nullptr, 10) & 0xFF);
        HasName = true;
        HasIndex = true;
    }
}

void ZovAdaruPoint::SetMeasured(const glm::vec3& position) { SetMeasured(position, SteadyNowNs()); }

void ZovAdaruPoint::SetMeasured(const glm::vec3& position, int64_t nowNs)
{
    if (!HasSample)
    {
        // The estimate starts at the first sample: measured from where the point was made
        // (the origin of a fresh point), it would begin with a speed the marker never had.
        Velocity = VelocityEstimator(Velocity.Window(), position, nowNs);
        HasSample = true;
    }
    else
        Velocity.AddSample(position, nowNs);
    Measured = Current = position;
    Valid = true;
}

void ZovAdaruPoint::Interpolate(float multiplier, int64_t nowNs)
{
    int64_t elapsed = nowNs - Velocity.LastTime();
    if (elapsed < 0) elapsed = 0;  // a clock read before the last sample carries nothing
    const float seconds = float(double(elapsed) * 1e-9);
    Current = Measured + Velocity.DampedVelocity() * (seconds * multiplier);
    Valid = true;
}

glm::vec3 ZovAdaruPoint::Predict(float rate) const
{
    if (rate == 0.0f) return Current;
    return Current + Velocity.DampedVelocity() * rate;
}

void ZovAdaruPoint::SetWindow(int window) { Velocity.SetWindow(window); }

VXObject* ZovAdaruPoint::ResolveOwner()
{
    VXObject* found = nullptr;
    if (OwnerReference.valid)
    {
        if (OwnerReference.byId && OwnerReference.id >= 0 && OwnerReference.id <= int64_t(UINT32_MAX))
            found = FindObjectById(uint32_t(OwnerReference.id));
        else if (!OwnerReference.byId)
            found = FindObjectByKey(OwnerReference.key);
        Owner = found;
    }
    OwnerReference = OwnerRef();
    return found ? found : Owner;
}
