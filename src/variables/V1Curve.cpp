#include "variables/V1Curve.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/vocabulary/TimelineLabelTables.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <rapidjson/document.h>

// Contents:
//   preferences and labels
//   PointsProperty (snapshots and change records)
//   V1Curve: construction, keys, evaluation, JSON
//   flattening (centripetal Catmull-Rom)
//   curve lists

namespace
{
// Project versions whose curves were stored in older forms.
constexpr int64_t kCurveIdsFromVersion = 202205131300;
constexpr int64_t kFlatPointsUpToVersion = 202205251199;

bool V1CurveIsObjectType(int32_t type) { return type == 16 || type == 17 || type == 18 || type == 19 || type == 89; }

// A key's object as written: its VXId, or -2 for none.
void WriteKeyObject(JsonWriter& w, VXObject* object)
{
    if (object) w.Uint(object->VXId());
    else w.Int(-2);
}

VXObject* ReadKeyObject(const JsonValue& v)
{
    if (!v.IsNumber()) return nullptr;
    const int64_t id = v.IsInt64() ? v.GetInt64() : v.IsUint64() ? static_cast<int64_t>(v.GetUint64()) : SaturatingInt64(v.GetDouble());
    if (id == -2 || id < 0 || id == static_cast<int64_t>(kPendingObjectId) || id > 0xffffffffll) return nullptr;
    return FindObjectById(static_cast<uint32_t>(id));
}

bool ReadNumber(const JsonValue& v, double& out)
{
    if (!v.IsNumber()) return false;
    out = v.GetDouble();
    return std::isfinite(out);
}

int32_t ReadKind(const JsonValue& v, int32_t fallback)
{
    if (!v.IsNumber()) return fallback;
    return SaturatingInt32(v.GetDouble());
}

// Elements of an object or array, in order.
template <class Fn>
void ForEachElement(const JsonValue& container, Fn&& fn)
{
    if (container.IsArray())
        for (const JsonValue& e : container.GetArray()) fn(e);
    else if (container.IsObject())
        for (auto it = container.MemberBegin(); it != container.MemberEnd(); ++it) fn(it->value);
}

// The members of a key record [time, value, object, kind] given as an array or an object.
std::vector<const JsonValue*> KeyFields(const JsonValue& e)
{
    std::vector<const JsonValue*> fields;
    ForEachElement(e, [&](const JsonValue& v) { fields.push_back(&v); });
    return fields;
}

void WriteKeyRecord(JsonWriter& w, double time, double value, VXObject* object, int32_t kind)
{
    w.StartArray();
    w.Double(time);
    w.Double(value);
    WriteKeyObject(w, object);
    w.Int(kind);
    w.EndArray();
}

uint32_t NewCurveId() { return FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr); }

// The callback of every curve's key list: the curve forgets its last object, re-sorts, and
// the change is recorded like any property edit.
void PointsChanged(VXCallbackPropertyBase& property, void* change, int flags)
{
    if (auto* curve = dynamic_cast<V1Curve*>(property.Owner))
    {
        curve->lastObject = nullptr;
        curve->SortKeys();
    }
    RecordPropertyChange(property, change, flags);
}
} // namespace

// ---- preferences and labels ------------------------------------------------------------------

const char* CurveKeyKindLabel(int32_t kind)
{
    const char* label = LabelAt(CurveInterpolationLabels, kind);
    return label ? label : "";
}

CurvePreferences& GetCurvePreferences()
{
    static CurvePreferences preferences;
    return preferences;
}

std::function<int64_t()>& GetCurveProjectVersionSource()
{
    static std::function<int64_t()> source;
    return source;
}

int64_t CurveProjectVersionTag()
{
    const auto& source = GetCurveProjectVersionSource();
    return source ? source() : int64_t{-1};
}

// ---- PointsProperty ----------------------------------------------------------------------------

V1Curve::PointsProperty::PointsProperty(V1Curve* owner, PropertyCallback callback)
    : VXCallbackPropertyBase(owner, kCurvePointsPropertyId, std::move(callback), {})
{
}

void V1Curve::PointsProperty::SnapshotKeys()
{
    snapshot.clear();
    snapshot.reserve(keys.size());
    for (const auto& k : keys) snapshot.push_back({k->time, k->value, k->object, k->kind});
    snapshotTaken = true;
}

void V1Curve::PointsProperty::SerializeChange(JsonWriter& w, void*)
{
    w.StartObject();
    w.Key("Previous");
    w.StartArray();
    for (const SnapshotKey& k : snapshot) WriteKeyRecord(w, k.time, k.value, k.object, k.kind);
    w.EndArray();
    w.Key("Current");
    w.StartArray();
    for (const auto& k : keys) WriteKeyRecord(w, k->time, k->value, k->object, k->kind);
    w.EndArray();
    w.EndObject();
}

bool V1Curve::PointsProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    // The keys go only once the side to apply is known to be there: a broken record leaves
    // the curve as it was.
    const JsonValue* side = nullptr;
    if (!FindJsonContainerMember(usePrevious ? "Previous" : "Current", json, side)) return false;
    keys.clear();
    ForEachElement(*side, [&](const JsonValue& e) {
        const std::vector<const JsonValue*> f = KeyFields(e);
        if (f.size() < 2) return;
        auto key = std::make_unique<CurveKey>();
        if (!ReadNumber(*f[0], key->time) || !ReadNumber(*f[1], key->value)) return;
        key->object = f.size() > 2 ? ReadKeyObject(*f[2]) : nullptr;
        key->kind = f.size() > 3 ? ReadKind(*f[3], CurveKey_Linear) : CurveKey_Linear;
        keys.push_back(std::move(key));
    });
    Changed(PropFlag_FromRecord);
    return true;
}

// ---- V1Curve: construction ------------------------------------------------------------------------

V1Curve::V1Curve(uint32_t id, const float c[3], int32_t curveType)
    : VXObject(id, VXType_SingleCurve), type(curveType), Points(this, PointsChanged)
{
    AddProperty(&Points);
    if (c) std::copy(c, c + 3, color);
    AddKey(0.0, 0.5, nullptr, DefaultKind());
    AddKey(1.0, 0.5, nullptr, DefaultKind());
    SortKeys();
}

V1Curve::V1Curve(uint32_t id) : VXObject(id, VXType_SingleCurve), type(1), Points(this, PointsChanged)
{
    AddProperty(&Points);
}

V1Curve::~V1Curve() = default;

int32_t V1Curve::DefaultKind() const
{
    const CurvePreferences& p = GetCurvePreferences();
    if (type == 1) return std::clamp(p.defaultFloatInterpolate, 0, 2);
    return p.defaultIntegerInterpolate == 2 ? CurveKey_Stepped : CurveKey_Linear;
}

bool V1Curve::IsObjectCurve() const { return V1CurveIsObjectType(type); }

void V1Curve::AddKey(double time, double value, VXObject* object, int32_t kind)
{
    auto key = std::make_unique<CurveKey>();
    key->time = time;
    key->value = value;
    key->object = object;
    key->kind = kind;
    Points.keys.push_back(std::move(key));
}

void V1Curve::OnPropertyChanged(int) { lastObject = nullptr; }

// ---- keys -----------------------------------------------------------------------------------------

void V1Curve::SortKeys()
{
    auto& keys = Points.keys;
    if (keys.size() < 2)
    {
        // A change record can leave fewer than two keys; the old polyline would still show the
        // shape of the keys that are gone. Without it the curve is drawn from its keys.
        polyline.clear();
        return;
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::unique_ptr<CurveKey>& a, const std::unique_ptr<CurveKey>& b) { return a->time < b->time; });
    if (type == 1) polyline = FlattenSegments(*this);
}

void V1Curve::SetTimeNormalization(bool normalize, float newOffset, float newScale)
{
    normalized = normalize;
    offset = newOffset;
    scale = newScale;
    for (auto& k : Points.keys)
    {
        if (normalize)
        {
            // A span of no length has no fractions: the times stay where they are rather than
            // turning into non-numbers.
            if (newScale != 0.0f) k->time = (k->time - newOffset) / newScale;
        }
        else
        {
            k->time = k->time * newScale + newOffset;
        }
    }
    SortKeys();
}

void V1Curve::KeepSpan(double from, double to, bool record)
{
    auto& keys = Points.keys;
    if (keys.empty() || !(to > from) || !std::isfinite(from) || !std::isfinite(to)) return;
    const bool recording = record && InTransaction();
    if (recording) Points.SnapshotKeys();
    SortKeys();
    const float unit[2] = {0.0f, 1.0f};
    // The key an end needs: one when a key lies beyond it and none on it, holding the curve's
    // value there with the kind of the key it continues from.
    auto endKey = [&](double t, bool lower) -> std::unique_ptr<CurveKey> {
        bool beyond = false;
        const CurveKey* before = keys.front().get();
        for (const auto& k : keys)
        {
            if (k->time == t) return nullptr;
            if (lower ? k->time < t : k->time > t) beyond = true;
            if (k->time <= t) before = k.get();
        }
        if (!beyond) return nullptr;
        CurveEvaluation e;
        Evaluate(e, static_cast<float>(t), unit);
        auto key = std::make_unique<CurveKey>();
        key->time = t;
        key->value = IsObjectCurve() ? before->value : e.value;
        key->object = e.object ? e.object : before->object;
        key->kind = before->kind;
        return key;
    };
    std::unique_ptr<CurveKey> first = endKey(from, true);
    std::unique_ptr<CurveKey> last = endKey(to, false);
    keys.erase(std::remove_if(keys.begin(), keys.end(),
                              [&](const std::unique_ptr<CurveKey>& k) { return k->time < from || k->time > to; }),
               keys.end());
    if (first) keys.insert(keys.begin(), std::move(first));
    if (last) keys.push_back(std::move(last));
    if (keys.size() == 1)
    {
        // A curve is never read back with a single key (it would start flat at the middle):
        // the one left is held to the other end.
        auto key = std::make_unique<CurveKey>(*keys.front());
        key->time = keys.front()->time == from ? to : from;
        keys.push_back(std::move(key));
    }
    for (auto& k : keys) k->time = (k->time - from) / (to - from);
    lastObject = nullptr;
    SortKeys();
    if (recording) Points.RecordSnapshotChange();
}

CurveKey* V1Curve::KeyNear(double time)
{
    // Keys within a frame (1/30 s) of each other are one key. Times that are fractions of the
    // layer's span are turned into seconds first; times already in seconds (a layer whose curves
    // do not pan) are compared as they are, though their owner still gives them its span.
    // Until its owner has told it its span (a new variable on a layer that has not run yet) the
    // curve has no scale; a scale of 0 would make every key near and send every new key onto
    // the first one. Without a span the times are compared as they are.
    const double span =
        normalized && std::isfinite(scale) && scale > 0.0f ? static_cast<double>(scale) : 1.0;
    for (auto& k : Points.keys)
        if (std::fabs(static_cast<float>((k->time - time) * span)) < 1.0f / 30.0f) return k.get();
    return nullptr;
}

void V1Curve::SetKey(const double key[2], VXObject* object)
{
    const bool recording = InTransaction();
    if (recording) Points.SnapshotKeys();
    CurveKey* near = KeyNear(key[0]);
    if (near)
    {
        near->value = key[1];
        near->object = object;
    }
    else
    {
        AddKey(key[0], key[1], object, DefaultKind());
    }
    lastObject = nullptr;
    SortKeys();
    if (recording) Points.RecordSnapshotChange();
}

void V1Curve::RemapValues(const float from[2], const float to[2])
{
    Points.SnapshotKeys();
    const float a = from[0], b = from[1], c = to[0], d = to[1];
    for (auto& k : Points.keys)
    {
        if (c == d)
        {
            k->value = 0.5;
            continue;
        }
        const float v = (static_cast<float>(k->value) * (b - a) + a - c) / (d - c);
        k->value = std::isnan(v) ? 0.0 : std::clamp(v, 0.0f, 1.0f);
    }
    Points.RecordSnapshotChange();
}

void V1Curve::SetAllValues(double v)
{
    for (auto& k : Points.keys) k->value = v;
    SortKeys();
}

// ---- evaluation --------------------------------------------------------------------------------------

void V1Curve::Evaluate(CurveEvaluation& out, float time, const float range[2]) const
{
    const auto& keys = Points.keys;
    double v = 0.0;
    out.object = nullptr;
    if (keys.empty())
    {
        // Only records and the curve helpers can empty a curve; it then reads as the bottom
        // of the range.
        v = 0.0;
    }
    else if (type == 1 && keys.size() >= 2 && !polyline.empty())
    {
        size_t j = 0;
        while (j < polyline.size() && !(polyline[j].time > time)) ++j;
        if (j == 0)
        {
            v = polyline[0].value;
        }
        else if (j < polyline.size())
        {
            const CurvePoint& p0 = polyline[j - 1];
            const CurvePoint& p1 = polyline[j];
            const double span = p1.time - p0.time;
            v = span > 0.0 ? p0.value + (p1.value - p0.value) * ((time - p0.time) / span) : p1.value;
        }
        else
        {
            v = keys.back()->value;
            out.object = keys.back()->object;
        }
    }
    else
    {
        size_t i = 0;
        while (i < keys.size() && !(static_cast<float>(keys[i]->time) >= time)) ++i;
        if (i == 0)
        {
            v = keys[0]->value;
        }
        else if (i < keys.size())
        {
            const CurveKey& k0 = *keys[i - 1];
            const CurveKey& k1 = *keys[i];
            if (k0.kind == CurveKey_Stepped)
            {
                v = k0.value;
                if (IsObjectCurve()) out.object = k0.object;
            }
            else if (IsObjectCurve())
            {
                out.object = k0.object;
                v = 0.0;
            }
            else
            {
                const double span = k1.time - k0.time;
                v = span > 0.0 ? k0.value + (k1.value - k0.value) * ((time - k0.time) / span) : k1.value;
            }
        }
        else
        {
            v = keys.back()->value;
            out.object = keys.back()->object;
        }
    }
    out.value = range[0] + (static_cast<double>(range[1]) - range[0]) * v;
}

CurveEvaluation V1Curve::Evaluate(float time, float minimum, float maximum) const
{
    CurveEvaluation out;
    const float range[2] = {minimum, maximum};
    Evaluate(out, time, range);
    return out;
}

// ---- JSON ---------------------------------------------------------------------------------------------

void V1Curve::WriteJson(JsonWriter& w)
{
    w.Key("Keys");
    w.StartArray();
    for (const auto& k : Points.keys) WriteKeyRecord(w, k->time, k->value, k->object, k->kind);
    w.EndArray();
    w.Key("Type");
    w.Int(type);
    w.Key("Abs");
    w.Bool(normalized);
}

void V1Curve::ReadJson(const JsonValue& json, float newOffset, float newScale)
{
    offset = newOffset;
    scale = newScale;
    Points.keys.clear();
    lastObject = nullptr;
    int t = type;
    if (json.IsObject() && ReadJsonInt("Type", json, t)) type = t;
    if (const JsonValue* abs = json.IsObject() ? FindJsonMember("Abs", json) : nullptr) normalized = abs->IsTrue();

    const JsonValue* list = nullptr;
    if (json.IsObject() && FindJsonContainerMember("Points", json, list))
    {
        const int64_t version = CurveProjectVersionTag();
        if (version != -1 && version <= kFlatPointsUpToVersion)
        {
            // The oldest form: numbers taken in pairs; an odd trailing number is dropped.
            std::vector<double> numbers;
            ForEachElement(*list, [&](const JsonValue& v) {
                double x = 0.0;
                if (ReadNumber(v, x)) numbers.push_back(x);
            });
            for (size_t i = 0; i + 1 < numbers.size(); i += 2) AddKey(numbers[i], numbers[i + 1], nullptr, CurveKey_Linear);
        }
        else
        {
            ForEachElement(*list, [&](const JsonValue& e) {
                const std::vector<const JsonValue*> f = KeyFields(e);
                double time = 0.0, value = 0.0;
                if (f.size() < 2 || !ReadNumber(*f[0], time) || !ReadNumber(*f[1], value)) return;
                AddKey(time, value, nullptr, f.size() > 2 ? ReadKind(*f[2], CurveKey_Linear) : CurveKey_Linear);
            });
        }
    }
    else
    {
        bool correctKinds = false;
        if (json.IsObject() && FindJsonContainerMember("KeyFrames", json, list)) correctKinds = true;
        else if (!(json.IsObject() && FindJsonContainerMember("Keys", json, list))) list = nullptr;
        if (list)
            ForEachElement(*list, [&](const JsonValue& e) {
                const std::vector<const JsonValue*> f = KeyFields(e);
                double time = 0.0, value = 0.0;
                if (f.size() < 2 || !ReadNumber(*f[0], time) || !ReadNumber(*f[1], value)) return;
                VXObject* object = f.size() > 2 ? ReadKeyObject(*f[2]) : nullptr;
                int32_t kind = f.size() > 3 ? ReadKind(*f[3], CurveKey_Linear) : CurveKey_Linear;
                // Older curves of whole-number and object values stored 0 for what steps.
                if (correctKinds && kind == CurveKey_CatmullRom && type != 1) kind = CurveKey_Stepped;
                AddKey(time, value, object, kind);
            });
    }

    if (Points.keys.size() < 2)
    {
        LogMessage("Layers", LogLevel_Warning, "A curve with fewer than two keys was read; it starts flat");
        Points.keys.clear();
        AddKey(0.1, 0.5, nullptr, CurveKey_Linear);
        AddKey(0.9, 0.5, nullptr, CurveKey_Linear);
    }
    SortKeys();
}

// ---- flattening -----------------------------------------------------------------------------------------

namespace
{
constexpr long long kMaxCurveSegments = 999;

struct Pt
{
    double t;
    double y;
};

// The samples between P1 and P2 of the centripetal Catmull-Rom segment over P0..P3; false
// when the segment cannot be made (coincident points, samples going back in time).
bool SplineSegment(const V1Curve& curve, Pt p[4], std::vector<CurvePoint>& out)
{
    out.clear();
    if (!curve.normalized)
        for (int i = 0; i < 4; ++i) p[i].t = (p[i].t - curve.offset) / curve.scale;

    float s[4];
    s[0] = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float dt = static_cast<float>(p[i + 1].t - p[i].t);
        const float dy = static_cast<float>(p[i + 1].y - p[i].y);
        s[i + 1] = s[i] + std::sqrt(std::sqrt(dt * dt + dy * dy));
    }
    // Equal knots are coincident points: every weight below would be a non-number.
    if (!(s[1] > s[0]) || !(s[2] > s[1]) || !(s[3] > s[2])) return false;

    // The preference is stored as a count of either sign; beyond the preferences window's 999
    // a stored value would only make every key edit build millions of points.
    const long long stored = GetCurvePreferences().segments;
    const int n = static_cast<int>(std::clamp<long long>(stored < 0 ? -stored : stored, 1, kMaxCurveSegments));
    const float step = (s[2] - s[1]) / static_cast<float>(n);
    double previousTime = 0.0;
    for (int i = 0; i <= n; ++i)
    {
        const float si = i == n ? s[2] : s[1] + step * static_cast<float>(i);
        if (si > s[2]) break;
        auto lerp = [](const Pt& a, const Pt& b, float wa, float wb) { return Pt{a.t * wa + b.t * wb, a.y * wa + b.y * wb}; };
        const Pt a1 = lerp(p[0], p[1], (s[1] - si) / (s[1] - s[0]), (si - s[0]) / (s[1] - s[0]));
        const Pt a2 = lerp(p[1], p[2], (s[2] - si) / (s[2] - s[1]), (si - s[1]) / (s[2] - s[1]));
        const Pt a3 = lerp(p[2], p[3], (s[3] - si) / (s[3] - s[2]), (si - s[2]) / (s[3] - s[2]));
        const Pt b1 = lerp(a1, a2, (s[2] - si) / (s[2] - s[0]), (si - s[0]) / (s[2] - s[0]));
        const Pt b2 = lerp(a2, a3, (s[3] - si) / (s[3] - s[1]), (si - s[1]) / (s[3] - s[1]));
        const Pt c = lerp(b1, b2, (s[2] - si) / (s[2] - s[1]), (si - s[1]) / (s[2] - s[1]));
        double t = static_cast<float>(c.t);
        double y = static_cast<float>(c.y);
        if (std::isnan(t)) t = 0.0;
        if (std::isnan(y)) y = 0.0;
        y = std::clamp(y, 0.0, 1.0);
        if (!curve.normalized) t = t * curve.scale + curve.offset;
        if (!out.empty() && t < previousTime) return false;
        previousTime = t;
        out.push_back({t, y});
    }
    return !out.empty();
}
} // namespace

std::vector<CurvePoint> FlattenSegments(const V1Curve& curve)
{
    std::vector<CurvePoint> line;
    const size_t n = curve.KeyCount();
    if (n < 2) return line;
    auto key = [&](size_t i) { return Pt{curve.KeyAt(i).time, curve.KeyAt(i).value}; };
    auto push = [&](const Pt& p) { line.push_back({p.t, p.y}); };
    const double b = (curve.KeyAt(n - 1).time - curve.KeyAt(0).time) * 0.1;
    const Pt before{curve.KeyAt(0).time - b, curve.KeyAt(0).value};
    const Pt after{curve.KeyAt(n - 1).time + b, curve.KeyAt(n - 1).value};
    std::vector<CurvePoint> samples;

    if (n == 2)
    {
        Pt p[4] = {before, key(0), key(1), after};
        if (curve.KeyAt(0).kind == CurveKey_CatmullRom && SplineSegment(curve, p, samples)) return samples;
        push(key(0));
        push(key(1));
        return line;
    }

    // The first segment K0 -> K1.
    const int32_t first = curve.KeyAt(0).kind;
    if (first == CurveKey_Linear)
    {
        push(key(0));
        push(key(1));
    }
    else if (first == CurveKey_CatmullRom)
    {
        Pt p[4] = {before, key(0), key(1), key(2)};
        if (SplineSegment(curve, p, samples)) line.insert(line.end(), samples.begin(), samples.end());
        else
        {
            push(key(0));
            push(key(1));
        }
    }
    else
    {
        push(key(0));
        line.push_back({static_cast<float>(key(1).t), static_cast<float>(key(0).y)});
        push(key(1));
    }

    // Every further segment K(k-1) -> Kk by the kind of its first key; the last one takes the
    // virtual end point as its fourth point.
    for (size_t k = 2; k < n; ++k)
    {
        const int32_t kind = curve.KeyAt(k - 1).kind;
        if (kind == CurveKey_Linear)
        {
            push(key(k));
        }
        else if (kind == CurveKey_CatmullRom)
        {
            Pt p[4] = {key(k - 2), key(k - 1), key(k), k + 1 < n ? key(k + 1) : after};
            if (SplineSegment(curve, p, samples)) line.insert(line.end(), samples.begin() + 1, samples.end());
            else push(key(k));
        }
        else
        {
            line.push_back({static_cast<float>(key(k).t), static_cast<float>(key(k - 1).y)});
            push(key(k));
        }
    }
    return line;
}

// ---- curve lists --------------------------------------------------------------------------------------------

void ComponentCurveColor(size_t index, size_t count, float out[3])
{
    static const float kColors[4][3] = {
        {0.93f, 0.11f, 0.14f},
        {0.65f, 0.85f, 0.18f},
        {0.168f, 0.109f, 0.929f},
        {1.0f, 1.0f, 1.0f},
    };
    // One component is white; two are red and green; more cycle through all four.
    const float* c = count <= 1 ? kColors[3] : kColors[index % 4];
    std::copy(c, c + 3, out);
}

V1Curve* CreateCurveWithColor(uint32_t id, const float color[3], int32_t type)
{
    return CreateObject<V1Curve>(id, color, type);
}

void CreateComponentCurves(CurveList& list, const std::vector<float>& components, int32_t type)
{
    for (size_t i = 0; i < components.size(); ++i)
    {
        float color[3];
        ComponentCurveColor(i, components.size(), color);
        V1Curve* curve = CreateCurveWithColor(NewCurveId(), color, type);
        // Each curve starts flat at its component's value.
        if (curve) curve->SetAllValues(components[i]);
        list.curves.push_back(curve);
    }
}

void ReadCurveList(CurveList& list, const JsonValue& json, float offset, float scale)
{
    for (V1Curve* c : list.curves)
        if (c) RemoveObject(c);
    list.curves.clear();
    const JsonValue* curves = nullptr;
    if (!json.IsObject() || !FindJsonContainerMember("Curves", json, curves)) return;
    const int64_t version = CurveProjectVersionTag();
    const bool beforeIds = version != -1 && version < kCurveIdsFromVersion;
    ForEachElement(*curves, [&](const JsonValue& e) {
        V1Curve* curve = beforeIds ? CreateObject<V1Curve>(kPendingObjectId) : CreateObjectFromJson<V1Curve>(e);
        if (!curve) return;
        curve->ReadJson(e, offset, scale);
        list.curves.push_back(curve);
    });
    list.active = true;
}

void WriteCurveList(const CurveList& list, JsonWriter& w)
{
    w.StartObject();
    w.Key("Curves");
    w.StartArray();
    for (V1Curve* c : list.curves)
    {
        if (!c) continue;
        w.StartObject();
        WriteObjectIdentity(*c, w);
        c->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
    w.EndObject();
}

void DestroyCurve(V1Curve** curve)
{
    if (!curve || !*curve) return;
    RemoveObject(*curve);
    *curve = nullptr;
}

void DestroyCurveList(CurveList& list)
{
    for (V1Curve* c : list.curves)
        if (c) RemoveObject(c);
    list.curves.clear();
    list.curves.shrink_to_fit();
}
