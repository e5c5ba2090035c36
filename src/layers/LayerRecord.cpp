// The layer's JSON record inside its timeline's "Layers": its own members, then its node
// program under "Setup". The reader also takes the keys of older projects.
#include "core/object/MasterObjectList.h"
#include "core/util/StringHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/MachineSelection.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <rapidjson/document.h>

namespace
{
// Projects from before this stamp store a layer's "Color" as three numbers.
constexpr int64_t kFourNumberColorVersion = 202205301300;

// Layer numbers are written as reals; one that has no JSON form is written as 1.0 (an
// infinity) or 0.0 (not a number) so that the record stays readable. A float property is
// written as the float it is, so that its text is the one its read-back writes again (a
// float's double value cut to the file's places need not read back as itself).
void Real(JsonWriter& w, float value)
{
    if (std::isnan(value)) value = 0.0f;
    else if (!std::isfinite(value)) value = 1.0f;
    w.Float(value);
}

// The first count elements of an array member, when it has that many numbers.
bool ReadNumbers(const char* key, const JsonValue& value, size_t count, double* out)
{
    const JsonValue* member = FindJsonMember(key, value);
    if (!member || !member->IsArray() || member->Size() < count) return false;
    for (size_t i = 0; i < count; ++i)
    {
        const JsonValue& e = (*member)[static_cast<rapidjson::SizeType>(i)];
        if (!e.IsNumber()) return false;
        out[i] = e.GetDouble();
    }
    return true;
}

// Where a layer may sit: start and length in seconds (past a million seconds a float no longer
// tells frames apart, and a stored 1e308 is no float at all) and its lane index.
constexpr double kLayerTimeBound = 1.0e6;
constexpr double kLayerLaneBound = kLayerLaneLimit;
// A crossfade time is any float the layer panel lets an operator set (the project's default
// for new layers goes up to 340282340 s), so a saved one reads back as itself. The bound is
// the text a float's largest value is written as, which reads back as that float.
constexpr double kLayerCrossfadeBound = 3.4028235e38;

// A stored number brought into [low, high] (not a number gives low), with a warning naming the
// layer when it had to be changed.
double ClampStored(double stored, double low, double high, const char* what, VLayer& layer)
{
    const double kept = std::isnan(stored) ? low : std::clamp(stored, low, high);
    if (kept != stored)
    {
        LogMessage("Layers", LogLevel_Warning, "Layer \"%s\": the stored %s %g is out of range; it is now %g.",
                   layer.Name.Text(), what, stored, kept);
    }
    return kept;
}

void ReadBoolSilently(const char* key, const JsonValue& value, VXProperty<bool>& property)
{
    bool b = false;
    if (ReadJsonBool(key, value, b)) property.SetSilently(b);
}

void ReadFloatInRange(const char* key, const JsonValue& value, VXProperty<float>& property, double low, double high,
                      const char* what, VLayer& layer)
{
    double stored = 0.0;
    if (ReadJsonDouble(key, value, stored))
        property.SetSilently(static_cast<float>(
            std::min(ClampStored(stored, low, high, what, layer), double(std::numeric_limits<float>::max()))));
}

std::vector<std::string> ReadNames(const char* key, const JsonValue& value)
{
    std::vector<std::string> names;
    const JsonValue* member = FindJsonMember(key, value);
    if (!member || !member->IsArray()) return names;
    for (const JsonValue& e : member->GetArray())
        if (e.IsString()) names.emplace_back(e.GetString(), e.GetStringLength());
    return names;
}
} // namespace

void VLayer::WriteJson(JsonWriter& w)
{
    WriteNameNotes(w);
    if (LayerTimeline* timeline = OwningTimeline())
        if (VXObject* object = ObjectCaster<LayerTimeline>::ToObject(timeline))
        {
            w.Key("Timeline");
            w.Uint(object->VXId());
        }
    w.Key("Pos");
    w.StartArray();
    Real(w, Position.current.x);
    Real(w, Position.current.y);
    w.EndArray();
    w.Key("Size");
    Real(w, Size.current.x);
    w.Key("Locked");
    w.Bool(Locked.current);
    w.Key("Disabled");
    w.Bool(Hidden.current);
    w.Key("UseTLFades");
    w.Bool(UseTLFades.current);
    w.Key("MasterFade");
    Real(w, MasterFade.current);
    w.Key("MasterVol");
    Real(w, MasterVol.current);
    w.Key("EditColor");
    w.StartArray();
    for (int i = 0; i < 4; ++i) Real(w, EditColor.current[i]);
    w.EndArray();
    w.Key("CFadeMode");
    w.Int(CFadeMode.current);
    w.Key("CrossingFade");
    Real(w, CrossingFade.current);
    w.Key("WorkOn");
    w.StartArray();
    for (const std::string& name : WorkOn.Items()) w.String(name);
    w.EndArray();
    w.Key("AutoWorkMode");
    w.Int(AutoWorkMode.current);
    w.Key("Curves.PanWithLayer");
    w.Bool(PanWithLayer.current);
    w.Key("Muted");
    w.Bool(Muted.current);
    WriteSetupJson(w);
}

void VLayer::ReadJson(const JsonValue& value)
{
    if (!value.IsObject()) return;
    ReadNameNotes(value);

    unsigned timelineId = 0;
    if (ReadJsonUint("Timeline", value, timelineId))
        if (LayerTimeline* timeline = ObjectCaster<LayerTimeline>::Cast(FindObjectById(timelineId)))
            Timeline.SetSilently(timeline);

    double pos[2] = {0.0, 0.0};
    if (ReadNumbers("Pos", value, 2, pos))
    {
        pos[0] = ClampStored(pos[0], -kLayerTimeBound, kLayerTimeBound, "start", *this);
        pos[1] = ClampStored(pos[1], 0.0, kLayerLaneBound, "lane", *this);
        Position.SetSilently(glm::vec3(static_cast<float>(pos[0]), static_cast<float>(pos[1]), Position.current.z));
    }
    double duration = 0.0;
    if (ReadJsonDouble("Size", value, duration))
    {
        duration = ClampStored(duration, 0.0, kLayerTimeBound, "length", *this);
        Size.SetSilently(glm::vec3(static_cast<float>(duration), Size.current.y, Size.current.z));
    }
    BeginDrag();

    ReadBoolSilently("Locked", value, Locked);
    bool enabled = true;
    if (ReadJsonBool("Enabled", value, enabled)) Hidden.SetSilently(!enabled);
    ReadBoolSilently("Disabled", value, Hidden);
    ReadBoolSilently("UseTLFades", value, UseTLFades);
    // Fades are fractions, as the panel lets them be set: a hand-edited 1e30 would reach the
    // mix and the timeline's percentage readouts, which turn it into an int.
    ReadFloatInRange("MasterVol", value, MasterVol, 0.0, 1.0, "master volume", *this);
    ReadFloatInRange("MasterFade", value, MasterFade, 0.0, 1.0, "master fade", *this);

    std::string notes;
    if (ReadJsonString("Notes", value, notes)) Notes.SetText(CutTextAtCharacter(notes, 519));

    // Older records carry "Color": three numbers before the four-number stamp, four after it
    // and without a stamp; alpha is always 1. A short array is no colour at all.
    const int64_t version = LayerLoadedProjectVersion();
    const size_t colorCount = version >= 0 && version < kFourNumberColorVersion ? 3 : 4;
    double color[4] = {0.0, 0.0, 0.0, 1.0};
    if (ReadNumbers("Color", value, colorCount, color))
        EditColor.SetSilently(glm::vec4(static_cast<float>(color[0]), static_cast<float>(color[1]),
                                        static_cast<float>(color[2]), 1.0f));
    if (ReadNumbers("EditColor", value, 4, color))
        EditColor.SetSilently(glm::vec4(static_cast<float>(color[0]), static_cast<float>(color[1]),
                                        static_cast<float>(color[2]), static_cast<float>(color[3])));

    int mode = 0;
    if (ReadJsonInt("CrossFadeMode", value, mode))
        CFadeMode.SetSilently(mode == 0 ? LayerCrossfade_Inherit : SaturatingInt32(double(mode) + 1.0));
    else if (ReadJsonInt("CFadeMode", value, mode))
        CFadeMode.SetSilently(mode);
    ReadFloatInRange("CrossingFade", value, CrossingFade, 0.0, kLayerCrossfadeBound, "crossfade time", *this);

    // "RunOn" names machines by machine name or by node name; only known machines can be
    // turned into their data addresses.
    for (const std::string& name : ReadNames("RunOn", value))
        if (MachineEntry* entry = FindMachineByName(name))
            if (!WorkOn.Contains(entry->DataAddr())) WorkOn.AppendSilently(entry->DataAddr());
    // Addresses in "WorkOn" are kept even when no machine entry has them (yet): a project read
    // before its machines are known, or with one machine away, keeps its assignments.
    for (const std::string& name : ReadNames("WorkOn", value))
        if (!WorkOn.Contains(name)) WorkOn.AppendSilently(name);

    bool autoWorkOn = false;
    if (ReadJsonBool("AutoWorkOn", value, autoWorkOn))
        AutoWorkMode.SetSilently(autoWorkOn ? AutoWorkMode_Automatic : AutoWorkMode_Manual);
    else if (ReadJsonInt("AutoWorkMode", value, mode))
        AutoWorkMode.SetSilently(mode);
    else
        AutoWorkMode.SetSilently(AutoWorkMode_Manual);

    ReadBoolSilently("Curves.PanWithLayer", value, PanWithLayer);
    ReadBoolSilently("Muted", value, Muted);

    const JsonValue* setup = FindJsonMember("Setup", value);
    if (setup && (setup->IsObject() || setup->IsArray())) ReadSetupJson(*setup, this);
    // Name and colour come from the stored built-ins; the DMX address and fades too.
    AfterVariablesRead();
}
