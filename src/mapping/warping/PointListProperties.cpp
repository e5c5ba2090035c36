#include "mapping/warping/PointListProperties.h"

#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

// ---- WarpPointCollectionProperty ------------------------------------------------------------
WarpPointCollectionProperty::WarpPointCollectionProperty(VXObject* owner, uint32_t id, PropertyCallback callback,
                                                         PropertyCallback second)
    : VXCallbackPropertyBase(owner, id, std::move(callback), std::move(second))
{
}

void WarpPointCollectionProperty::BuildEntries()
{
    Entries.clear();
    if (!Warp) return;
    const size_t n = Warp->GetNumControlPoints();
    for (size_t i = 0; i < n; ++i) Entries.push_back(PointEntry{static_cast<int32_t>(i), false, false});
}

const WarpPointCollectionProperty::PointEntry* WarpPointCollectionProperty::FindEntry(int32_t index) const
{
    for (const PointEntry& e : Entries)
        if (e.index == index) return &e;
    return nullptr;
}

void WarpPointCollectionProperty::SnapshotSelected(bool corners)
{
    Previous.clear();
    PreviousGrid = glm::ivec2(0);
    if (!Warp) return;
    PreviousGrid = glm::ivec2(static_cast<int>(Warp->GetNumControlX()), static_cast<int>(Warp->GetNumControlY()));
    for (const PointEntry& e : Entries)
    {
        if (!e.selected || e.index < 0 || static_cast<size_t>(e.index) >= Warp->GetNumControlPoints()) continue;
        if (Warp->IsCornerIndex(static_cast<size_t>(e.index)) != corners) continue;
        const glm::vec2 v = Warp->GetControlPointRaw(static_cast<size_t>(e.index));
        Previous.push_back(PreviousValue{v.x, v.y, e.index});
    }
}

void WarpPointCollectionProperty::SnapshotAll()
{
    Previous.clear();
    PreviousGrid = glm::ivec2(0);
    if (!Warp) return;
    PreviousGrid = glm::ivec2(static_cast<int>(Warp->GetNumControlX()), static_cast<int>(Warp->GetNumControlY()));
    for (const PointEntry& e : Entries)
    {
        const glm::vec2 v = Warp->GetControlPointRaw(static_cast<size_t>(std::max(e.index, 0)));
        Previous.push_back(PreviousValue{v.x, v.y, e.index});
    }
}

void WarpPointCollectionProperty::CommitMoves()
{
    if (Previous.empty()) return;
    // A gesture that moved nothing (a drag back to where it began, a typed place the warp
    // refused) is no step to undo.
    bool moved = !Warp;
    for (const PreviousValue& p : Previous)
        if (Warp && Warp->GetControlPointRaw(static_cast<size_t>(std::max(p.index, 0))) != glm::vec2(p.x, p.y)) moved = true;
    if (moved) CallChange(reinterpret_cast<void*>(kChangeMoves), 0);
    Previous.clear();
}

void WarpPointCollectionProperty::CommitAll()
{
    CallChange(reinterpret_cast<void*>(kChangeAll), 0);
    Previous.clear();
}

void WarpPointCollectionProperty::SerializeChange(JsonWriter& w, void* change)
{
    // A live edit carries no change type: it sends the points being moved, as a move record.
    const intptr_t type = change ? reinterpret_cast<intptr_t>(change) : kChangeMoves;
    if (type != kChangeMoves && type != kChangeAll)
    {
        // Still a value, so that the record around it stays well-formed; no reader takes it.
        w.StartObject();
        w.EndObject();
        return;
    }
    auto raw = [&](int32_t index) {
        return Warp && index >= 0 ? Warp->GetControlPointRaw(static_cast<size_t>(index)) : glm::vec2(0.0f);
    };
    // The places are written as floats, with the fewest digits that read back as the same
    // float: cut from their exact values as doubles at the record's decimal places, a place
    // below 0.125 came back one float off its start when the step was undone.
    w.StartObject();
    w.Key("ChangeType");
    w.Uint(static_cast<uint32_t>(type));
    if (type == kChangeMoves)
    {
        w.Key("Data");
        w.StartArray();
        for (const PreviousValue& p : Previous)
        {
            if (!FindEntry(p.index)) continue;
            const glm::vec2 current = raw(p.index);
            w.StartArray();
            w.Int(p.index);
            w.Float(p.x);
            w.Float(p.y);
            w.Float(current.x);
            w.Float(current.y);
            w.EndArray();
        }
        w.EndArray();
    }
    else
    {
        w.Key("Previous");
        w.StartArray();
        for (const PreviousValue& p : Previous)
        {
            w.StartArray();
            w.Float(p.x);
            w.Float(p.y);
            w.EndArray();
        }
        w.EndArray();
        w.Key("Current");
        w.StartArray();
        for (const PointEntry& e : Entries)
        {
            const glm::vec2 v = raw(e.index);
            w.StartArray();
            w.Float(v.x);
            w.Float(v.y);
            w.EndArray();
        }
        w.EndArray();
        // Each side names the grid its places belong to: a change of the grid's levels records
        // the points of both grids, and the other grid's places read into this one by index
        // would move its corners (3 x 2 and 2 x 3 hold as many points).
        auto grid = [&](const char* key, glm::ivec2 g) {
            w.Key(key);
            w.StartArray();
            w.Int(g.x);
            w.Int(g.y);
            w.EndArray();
        };
        grid("Previous.Grid", PreviousGrid);
        grid("Current.Grid", Warp ? glm::ivec2(static_cast<int>(Warp->GetNumControlX()), static_cast<int>(Warp->GetNumControlY()))
                                  : glm::ivec2(0));
    }
    w.EndObject();
}

namespace
{
// Records also come from peers and from a damaged history: a number no float holds is no
// place, as one of the wrong type is none (as a float it would be an infinity).
bool ReadPair(const JsonValue& v, glm::vec2& out)
{
    glm::vec2 value(0.0f);
    if (!v.IsArray() || v.Size() != 2 || !JsonNumberAsFloat(v[0], value.x) || !JsonNumberAsFloat(v[1], value.y))
        return false;
    out = value;
    return true;
}
}  // namespace

bool WarpPointCollectionProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    unsigned type = 0;
    if (!json.IsObject() || !ReadJsonUint("ChangeType", json, type)) return false;
    if (type == kChangeMoves)
    {
        const JsonValue* data = FindJsonMember("Data", json);
        if (!data || !data->IsArray()) return false;
        for (const JsonValue& item : data->GetArray())
        {
            if (!item.IsArray() || item.Size() != 5 || !item[0].IsInt()) continue;
            float place[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            bool numbers = true;
            for (rapidjson::SizeType k = 0; k < 4; ++k) numbers = numbers && JsonNumberAsFloat(item[k + 1], place[k]);
            if (!numbers) continue;
            const int32_t index = item[0].GetInt();
            if (!FindEntry(index) || !Warp) continue;
            const glm::vec2 v = usePrevious ? glm::vec2(place[0], place[1]) : glm::vec2(place[2], place[3]);
            Warp->SetControlPointRaw(static_cast<size_t>(index), v);
        }
    }
    else if (type == kChangeAll)
    {
        const JsonValue* side = FindJsonMember(usePrevious ? "Previous" : "Current", json);
        if (!side || !side->IsArray()) return false;
        // Every element must be a pair before any point moves: a half-applied record would
        // leave the grid in a state no edit made.
        std::vector<glm::vec2> values;
        bool wellFormed = true;
        for (const JsonValue& v : side->GetArray())
        {
            glm::vec2 p(0.0f);
            wellFormed = wellFormed && ReadPair(v, p);
            values.push_back(p);
        }
        if (!wellFormed) return false;
        // Places of another grid are not this grid's: the levels' own record, applied beside
        // this one, rebuilds the grid with the places it shows.
        bool sameGrid = true;
        if (const JsonValue* g = FindJsonMember(usePrevious ? "Previous.Grid" : "Current.Grid", json);
            g && g->IsArray() && g->Size() == 2 && (*g)[0].IsInt() && (*g)[1].IsInt() && Warp)
            sameGrid = static_cast<int64_t>(Warp->GetNumControlX()) == (*g)[0].GetInt() &&
                       static_cast<int64_t>(Warp->GetNumControlY()) == (*g)[1].GetInt();
        if (Warp && sameGrid && !values.empty() && values.size() == Entries.size())
            for (size_t k = 0; k < values.size(); ++k)
                Warp->SetControlPointRaw(static_cast<size_t>(std::max(Entries[k].index, 0)), values[k]);
    }
    else
        return false;
    CallChange(nullptr, PropFlag_FromRecord);
    return true;
}

// ---- BlendPointCollectionProperty -----------------------------------------------------------
BlendPointCollectionProperty::BlendPointCollectionProperty(VXObject* owner, uint32_t id, PropertyCallback callback,
                                                           PropertyCallback second)
    : VXCallbackPropertyBase(owner, id, std::move(callback), std::move(second))
{
    const float initial[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int i = 0; i < 4; ++i) Points[i] = BlendPoint{false, false, initial[i], i};
}

std::array<float, 4> BlendPointCollectionProperty::Values() const
{
    return {Points[0].value, Points[1].value, Points[2].value, Points[3].value};
}

void BlendPointCollectionProperty::ApplyToWarp()
{
    // The values are the stored edges: left width, top width, 1 − right width, 1 − bottom width.
    // Every way in (a drag, a typed number, a file, an undo step, a peer's edit) comes through
    // here, and the value itself is held to 0..1, not only the edge drawn: a boundary kept
    // beyond its end showed and saved a place it was not at, and a drag from there lost its
    // first pixels. A value that is no number keeps the edge it had.
    for (size_t k = 0; k < Points.size(); ++k)
    {
        float& v = Points[k].value;
        if (std::isnan(v)) v = Warp ? Warp->Edges[static_cast<glm::length_t>(k)] : PreviousValues[k];
        v = std::clamp(v, 0.0f, 1.0f);
    }
    if (!Warp) return;
    Warp->Edges = {Points[0].value, Points[1].value, Points[2].value, Points[3].value};
}

void BlendPointCollectionProperty::Commit()
{
    CallChange(nullptr, PropFlag_Edit);
    PreviousValues = Values();
}

void BlendPointCollectionProperty::SerializeChange(JsonWriter& w, void*)
{
    // As floats, for the reason the warp points' records give.
    w.StartObject();
    w.Key("Current");
    w.StartArray();
    for (const BlendPoint& p : Points) w.Float(p.value);
    w.EndArray();
    w.Key("Previous");
    w.StartArray();
    for (float v : PreviousValues) w.Float(v);
    w.EndArray();
    w.EndObject();
}

bool BlendPointCollectionProperty::DeserializeChange(const JsonValue& json, bool usePrevious)
{
    if (!json.IsObject()) return false;
    const JsonValue* side = FindJsonMember(usePrevious ? "Previous" : "Current", json);
    // Records also come from peers: anything but four numbers a float holds is refused whole
    // (one beyond a float would have put the boundary at its far end).
    if (!side || !side->IsArray() || side->Size() != 4) return false;
    std::array<float, 4> values{};
    for (rapidjson::SizeType i = 0; i < 4; ++i)
        if (!JsonNumberAsFloat((*side)[i], values[i])) return false;
    for (int i = 0; i < 4; ++i) Points[i] = BlendPoint{false, false, values[i], i};
    ApplyToWarp();
    CallChange(nullptr, PropFlag_FromRecord);
    PreviousValues = Values();
    return true;
}
