// A keyframe curve: a sorted list of keys (time, normalised value, optional object, kind of
// interpolation to the next key) that a layer variable evaluates at the layer's time to drive
// one component of its value, and the curve-list operations the variables call. Float curves
// are flattened into a polyline (centripetal Catmull-Rom) whenever their keys change; other
// curves are evaluated key by key.
//
// The curves sit with the variables rather than with the timelines: every variable owns its
// curve list and evaluates it each frame, and the variables' library lies below the timeline
// library.
#pragma once

#include "core/object/VXObject.h"
#include "core/object/VXProperty.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class JsonWriter;

inline constexpr uint32_t kCurvePointsPropertyId = 145;

// Interpolation from a key to the next.
enum CurveKeyKind : int32_t
{
    CurveKey_CatmullRom = 0,
    CurveKey_Linear = 1,
    CurveKey_Stepped = 2,
};
// "Catmul-Rom", "Linear", "Stepped"; "" outside 0..2.
const char* CurveKeyKindLabel(int32_t kind);

// The preferences curves read: the kinds of new keys and the samples per spline segment.
// The shell copies them from the user's preferences at start-up.
struct CurvePreferences
{
    int32_t defaultFloatInterpolate = 1;    // "DefaultFloatInterpolate", 0..2
    int32_t defaultIntegerInterpolate = 1;  // "DefaultIntegerInterpolate", 1 or 2
    int32_t segments = 16;                  // "Segments", samples per spline segment
};
CurvePreferences& GetCurvePreferences();

// The "VersionTag" of the project being read (YYYYMMDDhhmm; -1 when the file has none or no
// project is being read). The shell installs the project manager's value.
std::function<int64_t()>& GetCurveProjectVersionSource();
int64_t CurveProjectVersionTag();

struct CurveKey
{
    double time = 0.0;    // seconds, or a fraction of the owner's span while normalized
    double value = 0.0;   // 0..1
    VXObject* object = nullptr;
    bool hovered = false;
    bool selected = false;
    bool markedForRemoval = false;
    int32_t kind = CurveKey_Linear;
};

struct CurvePoint
{
    double time = 0.0;
    double value = 0.0;
};

// One evaluation: the value mapped into the caller's range and the key's object.
struct CurveEvaluation
{
    double value = 0.0;
    VXObject* object = nullptr;
};

class V1Curve : public VXObject
{
public:
    // The keys with their change records. A change record holds the whole key list before
    // (the snapshot) and after the change.
    class PointsProperty : public VXCallbackPropertyBase
    {
    public:
        struct SnapshotKey
        {
            double time = 0.0;
            double value = 0.0;
            VXObject* object = nullptr;
            int32_t kind = CurveKey_Linear;
        };

        PointsProperty(V1Curve* owner, PropertyCallback callback);

        void SnapshotKeys();
        void SerializeChange(JsonWriter& writer, void* change) override;
        bool DeserializeChange(const JsonValue& json, bool usePrevious) override;
        bool ReadAndCommit(const JsonValue&, bool) override { return false; }
        // Runs the change callback with the given flags (0: recorded for undo).
        void Changed(int flags) { CallChange(nullptr, flags); }
        // The key change since `SnapshotKeys` as one undo record; the snapshot served only it.
        void RecordSnapshotChange()
        {
            Changed(PropFlag_Edit);
            snapshot.clear();
            snapshotTaken = false;
        }

        std::vector<std::unique_ptr<CurveKey>> keys;  // sorted by time
        std::vector<SnapshotKey> snapshot;
        bool snapshotTaken = false;
    };

    // A curve of the given type with two keys (0, 0.5) and (1, 0.5) of the type's default kind.
    V1Curve(uint32_t id, const float color[3], int32_t type);
    // A bare float curve: white, normalized, no keys; a reader fills it.
    explicit V1Curve(uint32_t id);
    ~V1Curve() override;

    // ---- VXObject ----------------------------------------------------------------------------
    // "Keys", "Type", "Abs" into the open object.
    void WriteJson(JsonWriter& writer) override;
    void OnPropertyChanged(int propertyId) override;

    // ---- keys ----------------------------------------------------------------------------------
    // Sorts the keys by time and, for a float curve, rebuilds the polyline.
    void SortKeys();
    // Stores the span and converts every key time into it (normalize) or out of it.
    void SetTimeNormalization(bool normalize, float offset, float scale);
    // Keeps the part of the curve between two of its key times and stretches it over 0..1 (a
    // layer split in two: each half keeps its own part of a curve that pans with it). Keys
    // outside go; where one went, a key at that end holds the value the curve had there.
    // record: the change goes into the open undo transaction.
    void KeepSpan(double from, double to, bool record);
    // key = (time, value): moves the value of a key within 1/30 (scaled) or inserts a key.
    void SetKey(const double key[2], VXObject* object);
    // The key SetKey would move for a key at that time, or none.
    CurveKey* KeyNear(double time);
    using VXObject::SetKey;  // the object's 16-letter key
    // Maps every key value from one range into another, clamped to 0..1.
    void RemapValues(const float from[2], const float to[2]);
    // The value at time, mapped into range (min, max), and the key's object.
    void Evaluate(CurveEvaluation& out, float time, const float range[2]) const;
    CurveEvaluation Evaluate(float time, float minimum, float maximum) const;
    // Reads a stored curve; the span is the owner's.
    void ReadJson(const JsonValue& json, float offset, float scale);

    // Every key value set to v (a curve that starts flat at the variable's value).
    void SetAllValues(double v);
    size_t KeyCount() const { return Points.keys.size(); }
    CurveKey& KeyAt(size_t i) { return *Points.keys[i]; }
    const CurveKey& KeyAt(size_t i) const { return *Points.keys[i]; }
    bool IsObjectCurve() const;

    // ---- members ---------------------------------------------------------------------------------
    int32_t type = 1;          // pin data type of the driven value
    bool normalized = true;    // "Abs"
    float offset = 0.0f;
    float scale = 0.0f;
    std::vector<CurvePoint> polyline;
    PointsProperty Points;     // 145
    float color[3] = {1.0f, 1.0f, 1.0f};
    bool selected = false;
    double lastTime = 0.0;
    double lastValue = 0.0;
    VXObject* lastObject = nullptr;

private:
    void AddKey(double time, double value, VXObject* object, int32_t kind);
    int32_t DefaultKind() const;
};

// The flattened float curve of sorted keys (at least two) for the given curve's settings.
std::vector<CurvePoint> FlattenSegments(const V1Curve& curve);

// A variable's curves, one per curve-driven component. While active is false the variable
// keeps its curves flat at its current value.
struct CurveList
{
    std::vector<V1Curve*> curves;  // listed objects, removed through RemoveObject
    bool active = false;
    size_t size() const { return curves.size(); }
    bool empty() const { return curves.empty(); }
};

// The CreateObject pattern around the full constructor.
V1Curve* CreateCurveWithColor(uint32_t id, const float color[3], int32_t type);
// One curve per component, flat at that component's value; colours by component count.
void CreateComponentCurves(CurveList& list, const std::vector<float>& components, int32_t type);
// Replaces the list's curves from a "VariableCurve" value ({"Curves": [...]}).
void ReadCurveList(CurveList& list, const JsonValue& json, float offset, float scale);
// {"Curves": [ {"VXId", "VXType", keys...} ]} as the value of the key just written.
void WriteCurveList(const CurveList& list, JsonWriter& writer);
void DestroyCurve(V1Curve** curve);
void DestroyCurveList(CurveList& list);

// Component colours: red, green, blue, white, repeating.
void ComponentCurveColor(size_t index, size_t count, float out[3]);
