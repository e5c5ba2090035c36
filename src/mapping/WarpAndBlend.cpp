#include "mapping/WarpAndBlend.h"

#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "mapping/WarpBase.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ScopedGlDrawState.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kLogCategory = "Warp";

// Four numbers from the first four elements of an array member. Absent: false, quietly; present
// but shorter or of other types: false with a log line, and the caller keeps its values.
bool ReadFourNumbers(const JsonValue& object, const char* key, std::array<float, 4>& out)
{
    const JsonValue* v = FindJsonMember(key, object);
    if (!v) return false;
    // A number no float holds counts as no number: as a float it would be an infinity.
    if (!ReadJsonFloats(key, object, out.data(), 4))
    {
        LogMessage(kLogCategory, LogLevel_Warning, "\"%s\" is not a list of four numbers; the stored values are kept.", key);
        return false;
    }
    return true;
}

// A number a reader writes back: the writer cannot store an infinite value or NaN. Written as a
// float, with the fewest digits that read back as the same float: cut from its exact value as a
// double at the file's decimal places, a value below 0.125 could come back one float lower, and
// every save moved it on.
void WriteFloat(JsonWriter& w, float v) { w.Float(std::isfinite(v) ? v : 1.0f); }
}  // namespace

// ---- grid size ------------------------------------------------------------------------------

int WarpAndBlend::PointsForLevel(int level) { return WarpBase::PointsForLevel(level); }

glm::ivec2 WarpAndBlend::ClampSplits(glm::ivec2 splits)
{
    int32_t w = std::max(splits.x, 0), h = std::max(splits.y, 0);
    WarpBase::ClampLevels(w, h);
    return {w, h};
}

size_t WarpAndBlend::Columns() const { return Engine->GetNumControlX(); }
size_t WarpAndBlend::Rows() const { return Engine->GetNumControlY(); }

size_t WarpAndBlend::PlaceOf(size_t index) const
{
    const size_t R = Rows(), N = Columns() * Rows();
    if (index == R - 1) return N - R;
    if (index == N - R) return N - 1;
    if (index == N - 1) return R - 1;
    return index;
}

size_t WarpAndBlend::IndexAtPlace(size_t place) const
{
    const size_t R = Rows(), N = Columns() * Rows();
    if (place == N - R) return R - 1;
    if (place == N - 1) return N - R;
    if (place == R - 1) return N - 1;
    return place;
}

glm::vec2 WarpAndBlend::ReferenceOf(size_t index) const
{
    // The same arithmetic as the engine's reset grid, so that equal places compare equal.
    const size_t place = PlaceOf(index), R = Rows();
    const float cols = static_cast<float>(Columns()), rows = static_cast<float>(R);
    return {static_cast<float>(place / R) / (cols - 1.0f), static_cast<float>(place % R) / (rows - 1.0f)};
}

// ---- object -----------------------------------------------------------------------------------

WarpAndBlend::WarpAndBlend(uint32_t id)
    : VXObject(id, VXType_WarpAndBlend),
      WEnabled(this, Prop_WEnabled, false, RecordPropertyChange),
      SEnabled(this, Prop_SEnabled, false, RecordPropertyChange),
      Helpers(this, Prop_Helpers, false, RecordPropertyChange),
      Mode(this, Prop_Mode, warping::WarpMode_CatmullRom, RecordPropertyChange),
      HelpersSize(this, Prop_HelpersSize, 16, RecordPropertyChange),
      Engine(warping::MakeWarpPerspectiveBilinear()),
      Points(this, Prop_Points, RecordPropertyChange, QueueLiveEditCallback),
      Splits(this, Prop_Splits, glm::ivec2(0),
             [this](VXCallbackPropertyBase& p, void* data, int flags) { OnSplitsChanged(p, data, flags); }),
      BlendPoints(this, Prop_BlendPoints, RecordPropertyChange, QueueLiveEditCallback),
      Exponent(this, Prop_Exponent, 2.0f, RecordPropertyChange, QueueLiveEditCallback),
      LuminanceValue(this, Prop_Luminance, 0.5f, RecordPropertyChange, QueueLiveEditCallback)
{
    for (VXCallbackPropertyBase* p : std::initializer_list<VXCallbackPropertyBase*>{
             &Points, &BlendPoints, &Splits, &Exponent, &LuminanceValue, &WEnabled, &SEnabled, &Helpers, &Mode,
             &HelpersSize})
        AddProperty(p);
    Points.Warp = Engine;
    BlendPoints.Warp = Engine;
    Engine->SetNumControlX(PointsForLevel(Splits.Value().x));
    Engine->SetNumControlY(PointsForLevel(Splits.Value().y));
    FillPointEntries();
    // The written marker radius is the engine's; it starts equal to the property so that a new
    // object reads back as itself.
    Engine->MarkerRadius = HelpersSize.Value();
    // The blend boundaries start where the engine's edges are: no ramp on any side.
    const glm::vec4 edges = Engine->Edges;
    for (int k = 0; k < 4; ++k) BlendPoints.Points[k] = {false, false, edges[k], k};
    BlendPoints.PreviousValues = BlendPoints.Values();
}

WarpAndBlend::~WarpAndBlend()
{
    InputTexture.reset();
    OutputFbo.reset();
}

void WarpAndBlend::FillPointEntries() { Points.BuildEntries(); }

void WarpAndBlend::ReleaseGpuResources()
{
    if (Engine) Engine->ReleaseGpuResources();
}

void WarpAndBlend::RebuildGrid()
{
    struct Record
    {
        glm::vec2 reference;
        glm::vec2 shown;
    };
    std::vector<Record> snapshot;
    const size_t before = Engine->GetNumControlPoints();
    for (size_t i = 0; i < before; ++i) snapshot.push_back({ReferenceOf(i), Engine->GetControlPoint(i)});

    // The engine refuses a size step whose intermediate grid would pass its point limit, so the
    // rows go down to two first; the levels themselves are already within the limit.
    const glm::ivec2 s = ClampSplits(Splits.Value());
    Engine->SetNumControlY(2);
    Engine->SetNumControlX(PointsForLevel(s.x));
    Engine->SetNumControlY(PointsForLevel(s.y));
    Engine->Reset();
    Engine->SetMode(Mode.Value());
    Engine->SetDirty();
    FillPointEntries();
    // A new grid (also one that undo, a peer or a file brings in the middle of an edit) ends any
    // gesture on the old one: its target and snapshot name points that may be gone.
    ClearTarget();
    if (Dragging) HeldPressIgnored = true;
    Dragging = Nudging = false;

    // The first entry of each reference coordinate (equal coordinates, compared exactly).
    std::map<std::pair<float, float>, int32_t> byReference;
    for (const auto& e : Points.Entries)
    {
        const glm::vec2 ref = ReferenceOf(static_cast<size_t>(e.index));
        byReference.emplace(std::make_pair(ref.x, ref.y), e.index);
    }
    auto firstMatch = [&](glm::vec2 reference) -> int32_t {
        auto it = byReference.find({reference.x, reference.y});
        return it == byReference.end() ? -1 : it->second;
    };
    // Corners first: the grid points are kept relative to the quad they span.
    for (const Record& r : snapshot)
        if (const int32_t i = firstMatch(r.reference); i >= 0 && IsCorner(static_cast<size_t>(i)))
            Engine->SetControlPoint(static_cast<size_t>(i), r.shown);
    Engine->GetInner()->GetTransform();
    for (const Record& r : snapshot)
        if (const int32_t i = firstMatch(r.reference); i >= 0 && !IsCorner(static_cast<size_t>(i)))
            Engine->SetControlPoint(static_cast<size_t>(i), r.shown);
}

void WarpAndBlend::OnSplitsChanged(VXCallbackPropertyBase& property, void* data, int flags)
{
    // Levels from any source (typed, undone, a peer) stay within what the engine holds.
    Splits.current = ClampSplits(Splits.current);
    if (Splits.current == Splits.previous) return;
    ClearTarget();
    if (flags & PropFlag_FromRecord)
    {
        RebuildGrid();
        RecordPropertyChange(property, data, flags);
        return;
    }
    UndoController* undo = GetUndoController();
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    Points.SnapshotAll();
    RebuildGrid();
    Points.CommitAll();
    RecordPropertyChange(property, data, flags);
    if (opened) undo->EndTransaction(true);
}

void WarpAndBlend::CommitSplits(glm::ivec2 splits)
{
    splits = ClampSplits(splits);
    if (splits == Splits.Value()) return;
    Splits.Set(splits, PropFlag_Edit);
    Splits.Accept();
}

void WarpAndBlend::RefreshWarp()
{
    const warping::WarpPerspectiveRef& inner = Engine->GetInner();
    inner->MoveControlPoint(0, glm::vec2(0.0f));
    inner->SetDirty();
    Engine->MoveControlPoint(0, glm::vec2(0.0f));
    for (size_t i = 0; i < Engine->GetNumControlPoints(); ++i)
        if (!IsCorner(i))
        {
            Engine->MoveControlPoint(i, glm::vec2(0.0f));
            break;
        }
}

void WarpAndBlend::OnPropertyChanged(int id)
{
    const bool was = Engine->WarpEnabled;
    Engine->WarpEnabled = WEnabled.Value();
    if (was != Engine->WarpEnabled) RefreshWarp();
    Engine->ShowGrid = WEnabled.Value() && Helpers.Value();
    Engine->SoftEdge = SEnabled.Value();
    Engine->SetMode(Mode.Value());
    Engine->SetDirty();
    if (Engine->MarkerRadius != HelpersSize.Value())
    {
        Engine->MarkerRadius = HelpersSize.Value();
        Engine->ReleaseControlPointBatch();
    }
    if (id == Prop_Luminance) Engine->SetBlendLuminance(LuminanceValue.Value());
    if (id == Prop_Exponent) Engine->SetBlendExponent(std::clamp(Exponent.Value(), 1.0f, 100.0f));
}

void WarpAndBlend::ApplyToEngine()
{
    Engine->WarpEnabled = WEnabled.Value();
    Engine->SetMode(Mode.Value());
    Engine->SetDirty();
    Engine->SoftEdge = SEnabled.Value();
    Engine->SetBlendLuminance(LuminanceValue.Value());
    Engine->SetBlendExponent(std::clamp(Exponent.Value(), 1.0f, 100.0f));
    Engine->ShowGrid = WEnabled.Value() && Helpers.Value();
}

// ---- the frame --------------------------------------------------------------------------------

void WarpAndBlend::Render()
{
    if (!InputTexture || !OutputFbo) return;
    const int W = OutputFbo->GetWidth(), H = OutputFbo->GetHeight();
    const glm::vec2 size(static_cast<float>(W), static_cast<float>(H));
    if (Engine->GetContentSize() != size) Engine->SetSize(size.x, size.y);

    ScopedGlDrawState saved;
    glmat::ScopedMatrices matrices;
    OutputFbo->Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glmat::SetMatricesWindow(W, H);
    SetTargetViewport(W, H);

    // Bounds come from files: a value far outside the picture saturates instead of overflowing.
    const double iw = InputTexture->GetWidth(), ih = InputTexture->GetHeight();
    auto texel = [](double v) { return SaturatingInt32(std::trunc(v)); };
    const int x0 = texel(iw * Bounds[0]), y0 = texel(ih * Bounds[1]);
    const int x1 = texel(iw * Bounds[2]), y1 = texel(ih * Bounds[3]);
    const warping::WarpArea source{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    Engine->DrawTextured(warping::WarpTexture::Of(*InputTexture), source);
}

// ---- JSON -------------------------------------------------------------------------------------

void WarpAndBlend::WriteJson(JsonWriter& w)
{
    w.Key("LuminanceValue");
    WriteFloat(w, LuminanceValue.Value());
    w.Key("Exponent");
    WriteFloat(w, Exponent.Value());
    w.Key("WEnabled");
    w.Bool(WEnabled.Value());
    w.Key("SEnabled");
    w.Bool(SEnabled.Value());
    w.Key("SPoints");
    w.StartArray();
    for (float v : BlendPoints.Values()) WriteFloat(w, v);
    w.EndArray();
    w.Key("Mode");
    w.Int(Mode.Value());
    w.Key("Bounds");
    w.StartArray();
    for (float v : Bounds) WriteFloat(w, v);
    w.EndArray();
    w.Key("Splits");
    w.StartArray();
    w.Int(Splits.Value().x);
    w.Int(Splits.Value().y);
    w.EndArray();
    w.Key("Points");
    w.StartArray();
    for (const auto& e : Points.Entries)
    {
        const glm::vec2 raw = Engine->GetControlPointRaw(static_cast<size_t>(std::max(e.index, 0)));
        w.Int(e.index);
        WriteFloat(w, raw.x);
        WriteFloat(w, raw.y);
    }
    w.EndArray();
    w.Key("Helpers");
    w.Bool(Helpers.Value());
    w.Key("Helpers.Size");
    w.Int(Engine->MarkerRadius);
}

void WarpAndBlend::ReadJson(const JsonValue& object)
{
    if (!object.IsObject()) return;
    // Numbers a float holds only: narrowed, a larger one became an infinity that the shading
    // took and the next save wrote as 1.
    auto readFloat = [&](const char* key, VXProperty<float>& p) {
        if (float value = 0.0f; ReadJsonFloat(key, object, value)) p.SetSilently(value);
    };
    readFloat("LuminanceValue", LuminanceValue);
    readFloat("Exponent", Exponent);
    if (const JsonValue* v = FindJsonMember("WEnabled", object)) WEnabled.SetSilently(v->IsTrue());
    if (const JsonValue* v = FindJsonMember("SEnabled", object)) SEnabled.SetSilently(v->IsTrue());

    std::array<float, 4> blend = BlendPoints.Values();
    if (ReadFourNumbers(object, "SPoints", blend))
    {
        for (int k = 0; k < 4; ++k) BlendPoints.Points[k].value = blend[k];
        BlendPoints.ApplyToWarp();
        BlendPoints.PreviousValues = BlendPoints.Values();
    }

    // Older files say "Linear" instead of the mode; where it is present it alone decides.
    if (const JsonValue* linear = FindJsonMember("Linear", object))
    {
        if (linear->IsTrue()) Mode.SetSilently(warping::WarpMode_Linear);
    }
    else if (const JsonValue* mode = FindJsonMember("Mode", object); mode && mode->IsNumber())
    {
        // Only the two modes the panel offers: any other number would draw one interpolation
        // while the panel names another, and could not be chosen back.
        const int32_t stored = SaturatingInt32(mode->GetDouble());
        if (stored == warping::WarpMode_CatmullRom || stored == warping::WarpMode_Linear)
            Mode.SetSilently(stored);
        else
            LogMessage(kLogCategory, LogLevel_Warning, "The stored mode %d is not an interpolation of this warp; the mode is kept.",
                       stored);
    }

    ReadFourNumbers(object, "Bounds", Bounds);

    if (const JsonValue* splits = FindJsonMember("Splits", object))
    {
        if (splits->IsArray() && splits->Size() >= 2 && (*splits)[0].IsNumber() && (*splits)[1].IsNumber())
        {
            const glm::ivec2 stored(SaturatingInt32((*splits)[0].GetDouble()), SaturatingInt32((*splits)[1].GetDouble()));
            const glm::ivec2 kept = ClampSplits(stored);
            if (kept != stored)
                LogMessage(kLogCategory, LogLevel_Warning,
                           "The stored grid levels (%d, %d) are beyond what the warp holds; (%d, %d) are used.", stored.x,
                           stored.y, kept.x, kept.y);
            Splits.SetSilently(kept);
            RebuildGrid();
        }
        else
            LogMessage(kLogCategory, LogLevel_Warning, "\"Splits\" is not a pair of numbers; the grid is kept.");
    }

    if (const JsonValue* points = FindJsonMember("Points", object))
    {
        bool valid = points->IsArray() && points->Size() % 3 == 0;
        if (valid)
            for (const JsonValue& v : points->GetArray()) valid = valid && v.IsNumber();
        if (!valid)
            LogMessage(kLogCategory, LogLevel_Warning, "\"Points\" is not a list of index, x, y numbers; the points are kept.");
        else
        {
            const size_t count = Engine->GetNumControlPoints();
            for (rapidjson::SizeType i = 0; i + 2 < points->Size(); i += 3)
            {
                const int32_t index = SaturatingInt32((*points)[i].GetDouble());
                if (index < 0 || static_cast<size_t>(index) >= count) continue;
                Engine->SetControlPointRaw(static_cast<size_t>(index), {static_cast<float>((*points)[i + 1].GetDouble()),
                                                                        static_cast<float>((*points)[i + 2].GetDouble())});
            }
        }
    }

    if (const JsonValue* v = FindJsonMember("Helpers", object)) Helpers.SetSilently(v->IsTrue());
    if (const JsonValue* v = FindJsonMember("Helpers.Size", object); v && v->IsNumber())
    {
        HelpersSize.SetSilently(SaturatingInt32(v->GetDouble()));
        Engine->MarkerRadius = HelpersSize.Value();
    }
    ApplyToEngine();
}
