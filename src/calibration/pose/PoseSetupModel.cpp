/*
 * Reads a pose setup from JSON, writes it back, restores it from edit records, and turns its point
 * lists into pairs for the solver and into fallbacks. Reading works on a copy that takes both the
 * older member names and the "Points." lists, and replaces the model in one move before the point
 * objects are synced. Virtual points are read first, because the pairs of projected and marker
 * points are resolved against them. A pair is one signed number throughout: a virtual point's id,
 * -1 for none, or -2 minus its list position while that point has id 0. FindVirtualPoint decodes
 * it for writing, for the solver pairs and for fallbacks.
 */
#include "calibration/pose/PoseSetupModel.h"

#include "core/object/MasterObjectList.h"
#include "core/object/VXObject.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>

namespace
{
constexpr const char* kSetupLogCategory = "3DCal";

// Only the JSON literal true counts: a missing member, null or the number 1 gives false.
bool IsTrue(const rapidjson::Value& json, const char* key)
{
    const JsonValue* v = FindJsonMember(key, json);
    return v && v->IsTrue();
}

// A missing member leaves `out` as it was, while a present one that is not the literal true turns
// it off. That is the difference from IsTrue, which reads a missing member as false.
void ReadTrue(const rapidjson::Value& json, const char* key, bool& out)
{
    if (const JsonValue* v = FindJsonMember(key, json)) out = v->IsTrue();
}

// Fractions and numbers too large for 32 bits pass IsNumber, so the value is taken as a double;
// GetInt would assert on them. A missing or non-numeric member leaves `out` alone.
void ReadInt(const rapidjson::Value& json, const char* key, int32_t& out)
{
    const JsonValue* v = FindJsonMember(key, json);
    if (v && v->IsNumber()) out = SaturatingInt32(v->GetDouble());
}

// A choice of a few meanings: a stored number beyond them is passed over, as a missing member
// is, so that the panel never shows one choice while the setup acts on another.
void ReadChoice(const rapidjson::Value& json, const char* key, int32_t last, int32_t& out)
{
    // Starts from the current value, so a missing member passes the range check unchanged. With
    // last = 2, a stored 5 is dropped and `out` stays.
    int32_t v = out;
    ReadInt(json, key, v);
    if (v >= 0 && v <= last) out = v;
}

PoseNumber NumberOf(const rapidjson::Value& v)
{
    if (v.IsInt64()) return {static_cast<double>(v.GetInt64()), true};
    if (v.IsUint64()) return {static_cast<double>(v.GetUint64()), true};
    return {v.GetDouble(), false};
}

// The first `count` elements of an array, all numbers; false otherwise.
bool ReadNumbers(const rapidjson::Value* v, PoseNumber* out, size_t count)
{
    // Elements beyond `count` are ignored. All are checked before the first is stored, so a failed
    // read leaves `out` untouched; callers that ignore the result rely on this to keep their
    // defaults.
    if (!v || !v->IsArray() || v->Size() < count) return false;
    for (size_t i = 0; i < count; ++i)
        if (!(*v)[static_cast<rapidjson::SizeType>(i)].IsNumber()) return false;
    for (size_t i = 0; i < count; ++i) out[i] = NumberOf((*v)[static_cast<rapidjson::SizeType>(i)]);
    return true;
}

void WriteNumber(JsonWriter& w, const PoseNumber& n)
{
    // The bound lies just inside the signed 64-bit limit of about 9.223e18, so the cast is
    // defined. A whole number beyond it is written as a double.
    if (n.whole && n.value >= -9.2e18 && n.value <= 9.2e18) w.Int64(static_cast<int64_t>(n.value));
    else w.Double(n.value);
}

void WriteNumbers(JsonWriter& w, const PoseNumber* n, size_t count)
{
    w.StartArray();
    for (size_t i = 0; i < count; ++i) WriteNumber(w, n[i]);
    w.EndArray();
}

// A reference member: its VXId, or -1 when absent or not a number.
int64_t ReadRef(const rapidjson::Value& json, const char* key)
{
    // The id may be stored as a plain number or inside an object. Null, a string, or an object
    // without a usable id all give -1; readPair handles the string form itself before coming here.
    const JsonValue* v = FindJsonMember(key, json);
    if (!v) return -1;
    if (v->IsNumber()) return SaturatingInt64(v->GetDouble());
    if (v->IsObject())
    {
        ObjectRef ref = ReadObjectRefValue(*v);
        if (ref.id >= 0) return ref.id;
    }
    return -1;
}

// The point's stored id; false for an element without one (it is skipped).
PoseRefForm RefFormOf(const rapidjson::Value& json, const char* key)
{
    // Keeps how a reference was stored, so that one naming nothing can be written back the same
    // way: left out, null or -1. Whatever is present and not null counts as the number form.
    const JsonValue* v = FindJsonMember(key, json);
    if (!v) return PoseRefForm_Absent;
    return v->IsNull() ? PoseRefForm_Null : PoseRefForm_Number;
}

// Either a numeric "VXId" or a 16-letter "ID" is enough to accept a point. One with the key alone
// gets id 0 and is then known by its key; one with neither is refused.
bool ReadPointId(const rapidjson::Value& element, uint32_t& id, std::string& key)
{
    const JsonValue* k = FindJsonMember("ID", element);
    const bool hasKey = k && k->IsString() && k->GetStringLength() == 16;
    if (hasKey) key.assign(k->GetString(), k->GetStringLength());
    const JsonValue* v = FindJsonMember("VXId", element);
    if (!v || !v->IsNumber())
    {
        id = 0;
        return hasKey;
    }
    double d = v->GetDouble();
    // The negated comparison also refuses NaN. The range must be checked before the cast, which is
    // undefined for a double outside 32 bits. A bad number refuses the point even when it has a
    // key.
    if (!(d >= 0.0) || d > 4294967295.0) return false;
    id = static_cast<uint32_t>(d);
    return true;
}

std::string ReadText(const rapidjson::Value& json, const char* key, const char* fallback = "")
{
    std::string out = fallback;
    ReadJsonString(key, json, out);
    return out;
}

// A paste (or an import) makes new points: each takes a fresh id, which the paste's remap
// records against the stored one, and no key, which stays with the point it was copied from.
// Outside a paste the stored id and key stand.
void TakePastedPointId(const rapidjson::Value& element, uint32_t& id, std::string& key)
{
    if (!HasObjectIdRemap()) return;
    // A point with id 0 has no stored id that the remap could record, so no element is handed over
    // for it.
    id = AllocateObjectId(id ? &element : nullptr);
    key.clear();
}

// A stored reference read in a paste: an object pasted with it (a point read before it) is
// named by its copy's id; anything else keeps the id it was stored with.
int64_t PastedRef(int64_t id)
{
    uint32_t copy = 0;
    // The range is checked before narrowing: without it 4294967301 would wrap to 5 and pick up
    // that object's copy. Negative values, which mean no reference, pass through unchanged.
    if (id >= 0 && id <= int64_t(UINT32_MAX) && RemappedId(uint32_t(id), copy)) return copy;
    return id;
}

// Decides whether an older member is used. A null or scalar under an older name does not count,
// and the newer list is read instead.
bool IsContainer(const JsonValue* v) { return v && (v->IsArray() || v->IsObject()); }

// A point list must be a list; anything else is a damaged setup.
bool ListOrAbsent(const rapidjson::Value& json, const char* key)
{
    // Null and an object used as a container pass as well; a string, number or boolean makes
    // ReadJson refuse the whole setup.
    const JsonValue* v = FindJsonMember(key, json);
    return !v || v->IsArray() || v->IsObject() || v->IsNull();
}

// Every other member is kept as text in OtherMembers and written back. A member newly handled by
// this model must be added here, or it would be written twice. The older names are listed so that
// they are not carried along beside the "Points." lists written in their place.
const char* const kKnownKeys[] = {"VXId", "VXType", "ID", "CalOnChange", "AutoAssign", "AutoAssignType", "Helpers",
                                  "HelperLabels", "MarkerLabels", "MarkerPopup", "Results.Error", "SelectionMode",
                                  "ResolveAlgorithm", "FilterVisiblePoints", "OptitrackSource", "Visualizer",
                                  "Points.Virtual", "Stream", "Points.Projected", "Markers", "Points.Optitrack",
                                  "MarkerValues", "Fallbacks", "Points.Fallbacks"};

bool IsKnownKey(const char* key)
{
    for (const char* k : kKnownKeys)
        if (!std::strcmp(k, key)) return true;
    return false;
}

// An entry is taken only when all its required members are readable; a partly readable one is left
// out whole, so no half-filled point reaches the list.
void ReadFallbackCurrent(const rapidjson::Value& e, PoseEntryFallback& f)
{
    if (const JsonValue* list = FindJsonMember("Virtual", e))
        for (const JsonValue* v : JsonContainerElements(*list))
        {
            PoseFallbackVirtual entry;
            const JsonValue* name = FindJsonMember("Name", *v);
            const JsonValue* id = FindJsonMember("ID", *v);
            if (!name || !name->IsString() || !id || !id->IsNumber()) continue;
            if (!ReadNumbers(FindJsonMember("World", *v), entry.world, 3)) continue;
            if (!ReadNumbers(FindJsonMember("Screen", *v), entry.screen, 2)) continue;
            entry.name = name->GetString();
            entry.id = SaturatingInt64(id->GetDouble());
            f.virtuals.push_back(std::move(entry));
        }
    if (const JsonValue* list = FindJsonMember("Projected", e))
        for (const JsonValue* p : JsonContainerElements(*list))
        {
            PoseFallbackProjected entry;
            const JsonValue* id = FindJsonMember("ID", *p);
            if (!id || !id->IsNumber()) continue;
            if (!ReadNumbers(FindJsonMember("Screen", *p), entry.screen, 2)) continue;
            entry.id = SaturatingInt64(id->GetDouble());
            // Optional: without it the field keeps its default, and ApplyFallback pairs by
            // position when the index is negative.
            const JsonValue* index = FindJsonMember("VirtualIndex", *p);
            if (index && index->IsNumber()) entry.virtualIndex = SaturatingInt32(index->GetDouble());
            f.projected.push_back(entry);
        }
}

// The older form is flat arrays. "WorldPoints" holds five numbers per point, three for the world
// position and two for the screen: ten numbers give "Point 0" and "Point 1", while seven give
// none, since the length must divide by five. A single element that is not a number drops its
// whole array.
void ReadFallbackOlder(const rapidjson::Value& e, PoseEntryFallback& f)
{
    const JsonValue* world = FindJsonMember("WorldPoints", e);
    if (world && world->IsArray() && world->Size() > 0 && world->Size() % 5 == 0)
    {
        bool numbers = true;
        for (const auto& n : world->GetArray()) numbers = numbers && n.IsNumber();
        for (rapidjson::SizeType k = 0; numbers && k < world->Size() / 5; ++k)
        {
            PoseFallbackVirtual entry;
            for (int i = 0; i < 3; ++i) entry.world[i] = NumberOf((*world)[k * 5 + i]);
            for (int i = 0; i < 2; ++i) entry.screen[i] = NumberOf((*world)[k * 5 + 3 + i]);
            entry.id = k;
            entry.name = "Point " + std::to_string(k);
            f.virtuals.push_back(std::move(entry));
        }
    }
    const JsonValue* stream = FindJsonMember("StreamPoints", e);
    if (stream && stream->IsArray())
    {
        bool numbers = true;
        for (const auto& n : stream->GetArray()) numbers = numbers && n.IsNumber();
        // Two numbers per point; the bound ignores a last one without a partner, so five numbers
        // give two points.
        for (rapidjson::SizeType k = 0; numbers && 2 * k + 1 < stream->Size(); ++k)
        {
            PoseFallbackProjected entry;
            entry.screen[0] = NumberOf((*stream)[2 * k]);
            entry.screen[1] = NumberOf((*stream)[2 * k + 1]);
            entry.id = k;
            f.projected.push_back(entry);
        }
    }
}
} // namespace

// The ten values are position x, y, z, orientation x, y, z, w, then field of view, vertical shift
// and horizontal shift. CaptureFallback stores them in this order, and the two must change
// together.
PoseOwnerPose PoseEntryFallback::Pose() const
{
    PoseOwnerPose p;
    p.position = {pose[0], pose[1], pose[2]};
    // The glm constructor takes w first, while the array keeps it last, hence index 6 in front.
    p.orientation = glm::quat(pose[6], pose[3], pose[4], pose[5]);
    p.vfov = pose[7];
    p.vshift = pose[8];
    p.hshift = pose[9];
    return p;
}

std::shared_ptr<PoseEntryFallback> MakePoseEntryFallback() { return std::make_shared<PoseEntryFallback>(); }

// Returns false, with the model unchanged, when the JSON is not an object or a point list is a
// scalar. Damage to a single point only leaves that point out. Points and fallbacks are appended
// to those the model already holds; RestoreJson reads into a fresh model, so there they replace
// the old ones.
bool PoseSetupModel::ReadJson(const rapidjson::Value& json)
{
    if (!json.IsObject())
    {
        LogMessage(kSetupLogCategory, LogLevel_Error, "The pose setup is not an object; it was not read");
        return false;
    }
    for (const char* key : {"Points.Virtual", "Points.Projected", "Points.Optitrack", "Points.Fallbacks"})
        if (!ListOrAbsent(json, key))
        {
            LogMessage(kSetupLogCategory, LogLevel_Error, "The pose setup's \"%s\" is not a list; the setup was not read",
                       key);
            return false;
        }

    // Read into a copy, so that nothing changes unless the whole setup was taken.
    PoseSetupModel m = *this;
    ReadTrue(json, "CalOnChange", m.CalOnChange);
    // The older boolean wins over the newer number when both are stored. It can only give 0 or 1;
    // the value 2 comes from "AutoAssignType" alone.
    if (FindJsonMember("AutoAssign", json)) m.AutoAssignType = IsTrue(json, "AutoAssign") ? 1 : 0;
    else ReadChoice(json, "AutoAssignType", 2, m.AutoAssignType);
    ReadTrue(json, "Helpers", m.Helpers);
    ReadTrue(json, "HelperLabels", m.HelperLabels);
    ReadTrue(json, "MarkerLabels", m.MarkerLabels);
    ReadTrue(json, "MarkerPopup", m.MarkerPopup);
    if (const JsonValue* e = FindJsonMember("Results.Error", json); e && e->IsNumber()) m.ResultError = NumberOf(*e);
    ReadChoice(json, "SelectionMode", 1, m.SelectionMode);
    ReadInt(json, "ResolveAlgorithm", m.ResolveAlgorithm);
    ReadTrue(json, "FilterVisiblePoints", m.FilterVisiblePoints);
    // Object ids are 32 bits: a number past them names no camera, rather than wrapping onto one.
    if (const JsonValue* s = FindJsonMember("OptitrackSource", json);
        s && s->IsNumber() && s->GetDouble() >= 0.0 && s->GetDouble() <= 4294967295.0)
    {
        m.HasOptitrackSource = true;
        m.OptitrackSourceId = static_cast<uint32_t>(s->GetDouble());
    }

    // The setting as read is put aside and switched off while the lists are filled; it goes back
    // into the copy before the move.
    const bool calOnChange = m.CalOnChange;
    m.CalOnChange = false;

    // The virtual points of this read stored by a key, with their places in the list: a pair
    // to a point that has no id of its own names it by that key.
    std::vector<std::pair<std::string, size_t>> keyed;
    const JsonValue* older = FindJsonMember("Visualizer", json);
    // When a setup carries both forms, the older "Visualizer" list is read and "Points.Virtual" is
    // passed over. The same order of preference holds for the other lists below.
    if (IsContainer(older))
    {
        int position = 0;
        for (const JsonValue* e : JsonContainerElements(*older))
        {
            // Counted before the checks, so names follow the stored places: if the first entry is
            // unreadable, the second is still "Point 2".
            ++position;
            const JsonValue* ws = FindJsonMember("world_screen", *e);
            if (!ws || !ws->IsArray()) continue;
            PoseVirtualPointData p;
            PoseNumber n[5];
            if (!ReadNumbers(ws, n, 5)) continue;
            for (int i = 0; i < 3; ++i) p.world[i] = n[i];
            p.projection = {n[3], n[4]};
            p.name = "Point " + std::to_string(position);
            for (int i = 0; i < 3; ++i) p.storedWorld[i] = p.world[i];
            p.storedName = p.name;
            m.VirtualPoints.push_back(std::move(p));
        }
    }
    else if (const JsonValue* list = FindJsonMember("Points.Virtual", json))
    {
        for (const JsonValue* e : JsonContainerElements(*list))
        {
            PoseVirtualPointData p;
            if (!ReadPointId(*e, p.id, p.key)) continue;
            // Taken before TakePastedPointId clears the key: in a paste, the pairs in the same
            // JSON still name this point by its stored key.
            const std::string storedKey = p.key;
            TakePastedPointId(*e, p.id, p.key);
            const JsonValue* world = FindJsonMember("WorldPos", *e);
            // A missing position is accepted and leaves the default; only one that is present but
            // unusable drops the point.
            if (world && !ReadNumbers(world, p.world, 3))
            {
                // A point somewhere it was never placed would pull the solve off: it is left out.
                LogMessage(kSetupLogCategory, LogLevel_Warning,
                           "The pose setup's virtual point %u has no usable \"WorldPos\"; it was left out", p.id);
                continue;
            }
            p.name = ReadText(*e, "Name");
            p.zovAdaruId = PastedRef(ReadRef(*e, "ZovAdaru"));
            p.zovAdaruForm = RefFormOf(*e, "ZovAdaru");
            for (int i = 0; i < 3; ++i) p.storedWorld[i] = p.world[i];
            p.storedName = p.name;
            // The size before the push is the place this point is about to take. Points that were
            // skipped above never get here, so the recorded places match the list.
            if (!storedKey.empty()) keyed.emplace_back(storedKey, m.VirtualPoints.size());
            m.VirtualPoints.push_back(std::move(p));
        }
    }

    // A pair is kept only when it names a virtual point of this setup; a fresh virtual point
    // (id 0) is paired through its position in the list.
    auto pairAt = [&m](size_t i) -> int64_t {
        // For example, position 3 gives 42 when that point has id 42, and -5 when it has id 0.
        // Starting at -2 keeps position 0 apart from -1, which means no pair.
        if (i >= m.VirtualPoints.size()) return -1;
        return m.VirtualPoints[i].id ? static_cast<int64_t>(m.VirtualPoints[i].id) : -2 - static_cast<int64_t>(i);
    };
    // A stored pair: a virtual point's id, or the key of one stored by its key alone.
    auto readPair = [&m, &keyed, &pairAt](const rapidjson::Value& e) -> int64_t {
        // A string is looked up among the keys as stored, and the first match wins. An id is first
        // translated to its copy in a paste, then must be found among the virtual points read
        // above; otherwise the result is -1.
        const JsonValue* v = FindJsonMember("VirtualPoint", e);
        if (v && v->IsString())
        {
            const ObjectRef ref = ReadObjectRefValue(*v);
            if (ref.key)
                for (const auto& [key, place] : keyed)
                    if (key == ref.key) return pairAt(place);
            return -1;
        }
        const int64_t ref = PastedRef(ReadRef(e, "VirtualPoint"));
        return ref >= 0 && m.FindVirtualPoint(ref) >= 0 ? ref : -1;
    };

    older = FindJsonMember("Stream", json);
    if (IsContainer(older))
    {
        // Older projected points are paired by place: entry i goes with virtual point i. The
        // counter also advances over entries without a "screen" array, so a gap does not shift the
        // pairs after it.
        size_t i = 0;
        for (const JsonValue* e : JsonContainerElements(*older))
        {
            const JsonValue* s = FindJsonMember("screen", *e);
            if (s && s->IsArray())
            {
                PoseProjectedPointData p;
                // The result is ignored on purpose of keeping the entry: with too few numbers the
                // point stays in the list at its default position.
                ReadNumbers(s, p.screen, 2);
                p.virtualPointId = pairAt(i);
                p.storedScreen[0] = p.screen[0];
                p.storedScreen[1] = p.screen[1];
                m.ProjectedPoints.push_back(p);
            }
            ++i;
        }
    }
    else if (const JsonValue* list = FindJsonMember("Points.Projected", json))
    {
        for (const JsonValue* e : JsonContainerElements(*list))
        {
            PoseProjectedPointData p;
            if (!ReadPointId(*e, p.id, p.key)) continue;
            TakePastedPointId(*e, p.id, p.key);
            const JsonValue* screen = FindJsonMember("ScreenPos", *e);
            if (screen && !ReadNumbers(screen, p.screen, 2))
            {
                LogMessage(kSetupLogCategory, LogLevel_Warning,
                           "The pose setup's projected point %u has no usable \"ScreenPos\"; it was left out", p.id);
                continue;
            }
            p.virtualPointId = readPair(*e);
            p.virtualPointForm = RefFormOf(*e, "VirtualPoint");
            p.storedScreen[0] = p.screen[0];
            p.storedScreen[1] = p.screen[1];
            m.ProjectedPoints.push_back(p);
        }
    }

    // Shared by both marker lists. Only a missing id and key refuses the point; unreadable nodes
    // keep their defaults. The pair is resolved here, so the virtual points must already be in the
    // list.
    auto readMarker = [&readPair](const JsonValue& e, OptitrackPointData& p) {
        if (!ReadPointId(e, p.id, p.key)) return false;
        TakePastedPointId(e, p.id, p.key);
        p.name = ReadText(e, "Name");
        ReadNumbers(FindJsonMember("Nodes", e), p.nodes, 4);
        ReadTrue(e, "Active", p.active);
        ReadJsonIntPair("Offset", e, p.offset[0], p.offset[1]);
        p.virtualPointId = readPair(e);
        p.virtualPointForm = RefFormOf(e, "VirtualPoint");
        for (int i = 0; i < 4; ++i) p.storedNodes[i] = p.nodes[i];
        p.storedName = p.name;
        return true;
    };
    older = FindJsonMember("Markers", json);
    if (IsContainer(older))
    {
        size_t i = 0;
        for (const JsonValue* e : JsonContainerElements(*older))
        {
            OptitrackPointData p;
            if (readMarker(*e, p))
            {
                // In the older list a missing "Active" means off, whereas readMarker would leave
                // the default. The pair is then taken from the entry's place and replaces whatever
                // readMarker found.
                p.active = IsTrue(*e, "Active");
                p.virtualPointId = pairAt(i);
                m.OptitrackPoints.push_back(p);
            }
            ++i;
        }
    }
    else if (const JsonValue* list = FindJsonMember("Points.Optitrack", json))
    {
        for (const JsonValue* e : JsonContainerElements(*list))
        {
            OptitrackPointData p;
            if (readMarker(*e, p)) m.OptitrackPoints.push_back(p);
        }
    }
    // Marker positions are stored apart from the points and matched by place, so this must come
    // after the marker list is filled. Values beyond the last marker point are ignored, and an
    // unreadable one leaves its point as it was.
    older = FindJsonMember("MarkerValues", json);
    if (IsContainer(older))
    {
        size_t i = 0;
        for (const JsonValue* e : JsonContainerElements(*older))
        {
            PoseNumber xy[2];
            if (i < m.OptitrackPoints.size() && ReadNumbers(e, xy, 2))
            {
                m.OptitrackPoints[i].marker = {xy[0], xy[1]};
                m.OptitrackPoints[i].updated = false;
            }
            ++i;
        }
    }

    m.HelpersDirty = true;
    m.CalibrationViewDirty = true;
    m.CalOnChange = calOnChange;

    const JsonValue* fallbacks = FindJsonMember("Fallbacks", json);
    // The member's name decides the layout of its entries: flat arrays under "Fallbacks", named
    // members under "Points.Fallbacks".
    const bool olderFallbacks = IsContainer(fallbacks);
    if (!olderFallbacks) fallbacks = FindJsonMember("Points.Fallbacks", json);
    if (IsContainer(fallbacks))
        for (const JsonValue* e : JsonContainerElements(*fallbacks))
        {
            auto f = MakePoseEntryFallback();
            f->name = ReadText(*e, "Name", "Fallback");
            const JsonValue* pose = FindJsonMember("Pose", *e);
            // A pose is taken with exactly ten elements or not at all, since Pose() reads each
            // value by its fixed place.
            if (pose && pose->IsArray() && pose->Size() == 10) ReadNumbers(pose, f->pose, 10);
            if (olderFallbacks) ReadFallbackOlder(*e, *f);
            else ReadFallbackCurrent(*e, *f);
            m.Fallbacks.push_back(std::move(f));
        }

    // Selections are positions in lists that have just changed, so they could point at another
    // point or past the end.
    m.SelectedProjectedIndex = -1;
    m.SelectedVirtualIndex = -1;
    m.ProjectionsStale = true;
    // Cleared first, so that a second read does not double the members. Each value is kept as text
    // because a rapidjson value does not outlive its document.
    m.OtherMembers.clear();
    for (auto it = json.MemberBegin(); it != json.MemberEnd(); ++it)
        if (!IsKnownKey(it->name.GetString()))
            m.OtherMembers.emplace_back(std::string(it->name.GetString(), it->name.GetStringLength()),
                                        KeepJsonText(it->value));

    *this = std::move(m);
    // Runs after the move, so it works on the lists the model now holds and not on those of the
    // local copy.
    SyncPointObjects(false);
    return true;
}

void PoseSetupModel::WriteJson(JsonWriter& w) const
{
    WriteSettingsJson(w);
    WritePointsJson(w);
    WriteFallbacksJson(w);
}

// Must not write any of the point members: RestoreJson takes their absence as the sign to keep the
// current points.
void PoseSetupModel::WriteEditJson(JsonWriter& w) const
{
    WriteSettingsJson(w);
    WriteFallbacksJson(w);
}

void PoseSetupModel::WriteSettingsJson(JsonWriter& w) const
{
    w.Key("CalOnChange");
    w.Bool(CalOnChange);
    w.Key("AutoAssignType");
    w.Int(AutoAssignType);
    w.Key("Helpers");
    w.Bool(Helpers);
    w.Key("HelperLabels");
    w.Bool(HelperLabels);
    w.Key("MarkerLabels");
    w.Bool(MarkerLabels);
    w.Key("MarkerPopup");
    w.Bool(MarkerPopup);
    w.Key("Results.Error");
    // JSON has no form for NaN or infinity, so 1.0 is written in place of such an error.
    if (!std::isfinite(ResultError.value)) w.Double(1.0);
    else WriteNumber(w, ResultError);
    w.Key("SelectionMode");
    w.Int(SelectionMode);
    w.Key("ResolveAlgorithm");
    w.Int(ResolveAlgorithm);
    w.Key("FilterVisiblePoints");
    w.Bool(FilterVisiblePoints);
    // Absence is how "no source" is stored, so id 0 remains a value of its own.
    if (HasOptitrackSource)
    {
        w.Key("OptitrackSource");
        w.Uint(OptitrackSourceId);
    }
}

void PoseSetupModel::WritePointsJson(JsonWriter& w) const
{
    // The form matters only when the id is negative. Id 42 is written as 42; without an id the
    // member is left out, null or -1, as it was read.
    auto writeRef = [&w](const char* key, int64_t id, PoseRefForm form) {
        if (id < 0 && form == PoseRefForm_Absent) return;
        w.Key(key);
        if (id >= 0) w.Int64(id);
        else if (form == PoseRefForm_Null) w.Null();
        else w.Int(-1);
    };
    // A pair to a virtual point that has no id of its own (one stored by its key alone) names
    // it by that key; written as -1 it would be lost with the next read.
    auto writePair = [&w, &writeRef, this](int64_t id, PoseRefForm form) {
        // Only values from -2 down are positions: -5 looks at place 3, and its key is used when it
        // has the full length. All other values go the ordinary way by id.
        const int v = id <= -2 ? FindVirtualPoint(id) : -1;
        if (v >= 0 && VirtualPoints[v].key.size() == kObjectKeyLength) w.Member("VirtualPoint", VirtualPoints[v].key);
        else writeRef("VirtualPoint", id, form);
    };

    // The order of the three lists in the output is free, because ReadJson finds each by name and
    // reads the virtual points first.
    w.Key("Points.Optitrack");
    w.StartArray();
    for (const auto& p : OptitrackPoints)
    {
        w.StartObject();
        w.Key("VXId");
        // A point known by its key alone is written with 0 here and its key below; ReadPointId
        // takes the two back as the same state.
        w.Uint(p.id);
        w.Key("VXType");
        w.Int(VXType_OptitrackPoseProjectedPoint);
        if (!p.key.empty()) w.Member("ID", p.key);
        w.Member("Name", p.name);
        w.Key("Nodes");
        WriteNumbers(w, p.nodes, 4);
        w.Key("Active");
        w.Bool(p.active);
        w.Key("Offset");
        w.StartArray();
        w.Int(p.offset[0]);
        w.Int(p.offset[1]);
        w.EndArray();
        writePair(p.virtualPointId, p.virtualPointForm);
        w.EndObject();
    }
    w.EndArray();

    w.Key("Points.Projected");
    w.StartArray();
    for (const auto& p : ProjectedPoints)
    {
        w.StartObject();
        w.Key("VXId");
        w.Uint(p.id);
        w.Key("VXType");
        w.Int(VXType_PoseProjectedPoint);
        if (!p.key.empty()) w.Member("ID", p.key);
        w.Key("ScreenPos");
        WriteNumbers(w, p.screen, 2);
        writePair(p.virtualPointId, p.virtualPointForm);
        w.EndObject();
    }
    w.EndArray();

    w.Key("Points.Virtual");
    w.StartArray();
    for (const auto& p : VirtualPoints)
    {
        w.StartObject();
        w.Key("VXId");
        w.Uint(p.id);
        w.Key("VXType");
        w.Int(VXType_PoseVirtualPoint);
        if (!p.key.empty()) w.Member("ID", p.key);
        w.Key("WorldPos");
        WriteNumbers(w, p.world, 3);
        w.Member("Name", p.name);
        writeRef("ZovAdaru", p.zovAdaruId, p.zovAdaruForm);
        w.EndObject();
    }
    w.EndArray();
}

// The fallbacks, then the members this model does not know.
void PoseSetupModel::WriteFallbacksJson(JsonWriter& w) const
{
    if (!Fallbacks.empty())
    {
        w.Key("Points.Fallbacks");
        w.StartArray();
        for (const auto& f : Fallbacks)
        {
            w.StartObject();
            w.Member("Name", f->name);
            w.Key("Pose");
            // The same ten places that Pose() reads.
            WriteNumbers(w, f->pose, 10);
            w.Key("Virtual");
            w.StartArray();
            for (const auto& v : f->virtuals)
            {
                w.StartObject();
                w.Member("Name", v.name);
                w.Key("World");
                WriteNumbers(w, v.world, 3);
                w.Key("Screen");
                WriteNumbers(w, v.screen, 2);
                w.Key("ID");
                w.Int64(v.id);
                w.EndObject();
            }
            w.EndArray();
            w.Key("Projected");
            w.StartArray();
            for (const auto& p : f->projected)
            {
                w.StartObject();
                w.Key("Screen");
                WriteNumbers(w, p.screen, 2);
                w.Key("ID");
                w.Int64(p.id);
                // The pair's position among the virtual entries, so that it is restored to the
                // same point and not to the one at its own position.
                if (p.virtualIndex >= 0)
                {
                    w.Key("VirtualIndex");
                    w.Int(p.virtualIndex);
                }
                w.EndObject();
            }
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
    }

    for (const auto& [key, text] : OtherMembers)
    {
        w.Key(key);
        // A key must be followed by a value, so null stands in when the kept text cannot be
        // written.
        if (!WriteKeptJson(w, text)) w.Null();
    }
}

// Reads into a fresh model, so a failed read leaves this one as it was. What the JSON does not
// hold is then carried over by hand before the fresh model takes its place.
bool PoseSetupModel::RestoreJson(const rapidjson::Value& json)
{
    PoseSetupModel fresh;
    if (!fresh.ReadJson(json)) return false;
    // An edit record holds no points (they are recorded by their own objects): they stay. A
    // whole setup (a peer's drag in progress) brings its points, which keep the objects of the
    // same ids.
    bool withPoints = false;
    // One of these members is enough to make the JSON a whole setup; a list it lacks then ends up
    // empty instead of being kept.
    for (const char* key : {"Points.Virtual", "Points.Projected", "Points.Optitrack", "Visualizer", "Stream", "Markers"})
        withPoints = withPoints || FindJsonMember(key, json) != nullptr;
    if (!withPoints)
    {
        fresh.VirtualPoints = VirtualPoints;
        fresh.ProjectedPoints = ProjectedPoints;
        fresh.OptitrackPoints = OptitrackPoints;
    }
    else
    {
        // A point stored by its 16-letter key alone (id 0) is known by that key: without it
        // each whole setup would replace its object, and with it the key the object held.
        auto relink = [](auto& records, const auto& before) {
            // A record with an id is matched by id only, and the key is tried only for id 0. Old
            // records without an object are passed over, and the first match wins. Records left
            // without a match keep the link they came with.
            for (auto& r : records)
                for (const auto& b : before)
                    if (b.link.object && (r.id != 0 ? b.id == r.id : !r.key.empty() && b.key == r.key))
                    {
                        r.link = b.link;
                        break;
                    }
        };
        relink(fresh.VirtualPoints, VirtualPoints);
        relink(fresh.ProjectedPoints, ProjectedPoints);
        relink(fresh.OptitrackPoints, OptitrackPoints);
    }
    // State of the running views that is not stored in the JSON: cursor, view and button
    // rectangles, and the framebuffer. A new member of this kind must be copied here too, or each
    // undo would reset it.
    fresh.CursorPosition = CursorPosition;
    fresh.MouseInProjected = MouseInProjected;
    fresh.ViewVirtualMin = ViewVirtualMin;
    fresh.ViewVirtualMax = ViewVirtualMax;
    fresh.ViewProjectedMin = ViewProjectedMin;
    fresh.ViewProjectedMax = ViewProjectedMax;
    fresh.CalibrateButtonMin = CalibrateButtonMin;
    fresh.CalibrateButtonMax = CalibrateButtonMax;
    fresh.UpdateTrackerButtonMin = UpdateTrackerButtonMin;
    fresh.UpdateTrackerButtonMax = UpdateTrackerButtonMax;
    fresh.GrabTrackerButtonMin = GrabTrackerButtonMin;
    fresh.GrabTrackerButtonMax = GrabTrackerButtonMax;
    fresh.CalibrationViewFbo = CalibrationViewFbo;
    fresh.ProjectionsStale = true;
    *this = std::move(fresh);
    // The points taken over from the JSON may differ from what the relinked objects hold, so they
    // are synced again. Without points in the JSON the records did not change.
    if (withPoints) SyncPointObjects(false);
    return true;
}

void PoseSetupModel::OnPointsChanged()
{
    // The last result belonged to the points as they were. The error becomes -1, flagged whole so
    // that it is stored as -1 and not as a fraction.
    SolveStatus = PoseSolveStatus_NotSolved;
    ResultError = PoseNumber(-1.0, true);
}

bool PoseSetupModel::ForgetObject(uint32_t id)
{
    // Reports only whether a reference held by this model was cleared; the call to
    // ForgetTrackerPointOfObjects does not add to the result.
    bool forgot = false;
    for (auto& p : VirtualPoints)
        if (p.zovAdaruId == static_cast<int64_t>(id))
        {
            p.zovAdaruId = -1;
            forgot = true;
        }
    ForgetTrackerPointOfObjects(id);
    if (HasOptitrackSource && OptitrackSourceId == id)
    {
        // Clearing the flag is enough: the id left behind is neither compared nor written while it
        // is off.
        HasOptitrackSource = false;
        forgot = true;
    }
    return forgot;
}

int PoseSetupModel::GetProjectedPointCount() const
{
    // Mode 1 works on the marker points, any other on the projected points; BuildCorrespondences
    // chooses the same way.
    return SelectionMode == 1 ? static_cast<int>(OptitrackPoints.size()) : static_cast<int>(ProjectedPoints.size());
}

int PoseSetupModel::FindVirtualPoint(int64_t id) const
{
    // Undoes the position form: -2 gives place 0 and -5 gives place 3. It holds only while the
    // point keeps its place and has no id; once an id is set, the old form finds nothing.
    if (id <= -2) // a fresh point, named by its position
    {
        size_t i = static_cast<size_t>(-2 - id);
        return i < VirtualPoints.size() && VirtualPoints[i].id == 0 ? static_cast<int>(i) : -1;
    }
    if (id < 0) return -1;
    // Points with id 0 are skipped, as several can share it and none could be told apart by it.
    for (size_t i = 0; i < VirtualPoints.size(); ++i)
        if (VirtualPoints[i].id != 0 && VirtualPoints[i].id == id) return static_cast<int>(i);
    return -1;
}

// Points without a virtual point are left out, so the result can be shorter than the list.
// `sourceIndex` keeps each pair's place in its list: if point 0 is unpaired, the first pair
// carries index 1. Two points paired with the same virtual point give two pairs.
std::vector<PoseCorrespondence> PoseSetupModel::BuildCorrespondences() const
{
    std::vector<PoseCorrespondence> pairs;
    if (SelectionMode == 1)
    {
        for (size_t i = 0; i < OptitrackPoints.size(); ++i)
        {
            const auto& p = OptitrackPoints[i];
            int v = FindVirtualPoint(p.virtualPointId);
            // A marker at exactly -1, -1 counts as having no position and gives no pair, even when
            // it is paired.
            if (v < 0 || p.marker == glm::vec2(-1.0f, -1.0f)) continue;
            PoseCorrespondence c;
            c.world = VirtualPoints[v].World();
            c.u = p.marker.x;
            c.v = p.marker.y;
            // Only marker pairs carry an offset; projected pairs leave it at its default.
            c.offsetX = static_cast<float>(p.offset[0]);
            c.offsetY = static_cast<float>(p.offset[1]);
            c.sourceIndex = static_cast<int32_t>(i);
            pairs.push_back(c);
        }
        return pairs;
    }
    for (size_t i = 0; i < ProjectedPoints.size(); ++i)
    {
        const auto& p = ProjectedPoints[i];
        int v = FindVirtualPoint(p.virtualPointId);
        if (v < 0) continue;
        PoseCorrespondence c;
        c.world = VirtualPoints[v].World();
        c.u = p.screen[0];
        c.v = p.screen[1];
        c.sourceIndex = static_cast<int32_t>(i);
        pairs.push_back(c);
    }
    return pairs;
}

// Copies the values, so later edits of the points do not reach the fallback. It is neither named
// nor added to the list here; SaveFallback does both.
std::shared_ptr<PoseEntryFallback> PoseSetupModel::CaptureFallback(const PoseOwnerPose& pose) const
{
    auto f = MakePoseEntryFallback();
    const float values[10] = {pose.position.x,    pose.position.y,    pose.position.z,    pose.orientation.x,
                              pose.orientation.y, pose.orientation.z, pose.orientation.w, pose.vfov,
                              pose.vshift,        pose.hshift};
    for (int i = 0; i < 10; ++i) f->pose[i] = PoseNumber(values[i]);
    for (const auto& v : VirtualPoints)
    {
        PoseFallbackVirtual e;
        e.name = v.name;
        for (int i = 0; i < 3; ++i) e.world[i] = v.world[i];
        e.screen[0] = PoseNumber(v.projection.x);
        e.screen[1] = PoseNumber(v.projection.y);
        // In a virtual entry the id names the tracker point, with 0 for none; ApplyFallback turns
        // that 0 back into -1.
        e.id = v.zovAdaruId > 0 ? v.zovAdaruId : 0;
        f->virtuals.push_back(std::move(e));
    }
    for (const auto& p : ProjectedPoints)
    {
        PoseFallbackProjected e;
        e.screen[0] = p.screen[0];
        e.screen[1] = p.screen[1];
        int v = FindVirtualPoint(p.virtualPointId);
        // In a projected entry a non-zero id says that the point is paired, while `virtualIndex`
        // says with which entry.
        e.id = v >= 0 ? (VirtualPoints[v].id ? VirtualPoints[v].id : 0) : 0;
        e.virtualIndex = v;
        // A pair to a point that has no id yet still needs a non-zero marker of being paired.
        if (v >= 0 && e.id == 0) e.id = -1;
        f->projected.push_back(e);
    }
    return f;
}

// The stored name is the local date and time, then " - " and the given name. The returned fallback
// is the one in the list, so a change made through it shows there too.
std::shared_ptr<PoseEntryFallback> PoseSetupModel::SaveFallback(const PoseOwnerPose& pose, const std::string& name,
                                                                std::time_t when)
{
    auto f = CaptureFallback(pose);
    char stamp[64] = {};
    std::tm local{};
    // Fills a local structure, whereas localtime would use a static one shared between threads.
    localtime_r(&when, &local);
    std::strftime(stamp, sizeof(stamp), "%Y-%m-%d %X", &local);
    f->name = std::string(stamp) + " - " + name;
    Fallbacks.push_back(f);
    LogMessage(kSetupLogCategory, LogLevel_Info, "Fallback \"%s\" saved", f->name.c_str());
    return f;
}

// Replaces the virtual and projected points; the owner is not touched, its pose is returned for
// the caller to apply. Without `newId` the points get id 0 and are paired by position. The virtual
// points must be rebuilt first, as the pairs take their new ids.
PoseOwnerPose PoseSetupModel::ApplyFallback(const PoseEntryFallback& fallback, const std::function<uint32_t()>& newId)
{
    // The marker points stay, but their pairs named points that are about to go; a pair kept by
    // position would silently name a new point.
    for (auto& m : OptitrackPoints) m.virtualPointId = -1;
    VirtualPoints.clear();
    for (const auto& e : fallback.virtuals)
    {
        PoseVirtualPointData p;
        p.id = newId ? newId() : 0;
        for (int i = 0; i < 3; ++i) p.world[i] = e.world[i];
        p.projection = {e.screen[0], e.screen[1]};
        p.name = e.name;
        p.zovAdaruId = e.id != 0 ? e.id : -1;
        VirtualPoints.push_back(std::move(p));
    }
    ProjectedPoints.clear();
    for (size_t i = 0; i < fallback.projected.size(); ++i)
    {
        const auto& e = fallback.projected[i];
        PoseProjectedPointData p;
        p.id = newId ? newId() : 0;
        p.screen[0] = e.screen[0];
        p.screen[1] = e.screen[1];
        // The id serves only as the sign of a pair, since the virtual points have new ids now. An
        // entry with index 2 is paired with virtual point 2, by its new id or, without one, as -4.
        if (e.id != 0)
        {
            // The stored position of the pair; older fallbacks lack it and pair by position.
            const size_t v = e.virtualIndex >= 0 ? static_cast<size_t>(e.virtualIndex) : i;
            if (v < VirtualPoints.size())
                p.virtualPointId = VirtualPoints[v].id ? static_cast<int64_t>(VirtualPoints[v].id)
                                                       : -2 - static_cast<int64_t>(v);
            else LogMessage("PoseEstimation", LogLevel_Warning, "Could not find Virtual point.");
        }
        ProjectedPoints.push_back(p);
    }
    HelpersDirty = true;
    CalibrationViewDirty = true;
    OnPointsChanged();
    return fallback.Pose();
}
