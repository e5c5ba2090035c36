// The "Video.Output" project section and the undo events of the output map: content sources
// in their current and older forms, the outputs, and the view settings of the maps window.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/ViewportActor.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>

namespace
{
// As floats, with the fewest digits that read back as the same float: cut from its exact value
// at the record's decimal places, a small pan or level came back one float lower at every save.
void WritePair(JsonWriter& w, const char* key, glm::vec2 v)
{
    w.Key(key);
    w.StartArray();
    w.Float(v.x);
    w.Float(v.y);
    w.EndArray();
}

// Two numbers; anything shorter, of other types or beyond a float (a pan or zoom of 1e39 would
// put every box of a pane at an infinite place) is refused and leaves the value.
bool ReadPair(const JsonValue& section, const char* key, glm::vec2& out)
{
    float pair[2] = {0.0f, 0.0f};
    if (!ReadJsonFloats(key, section, pair, 2)) return false;
    out = glm::vec2(pair[0], pair[1]);
    return true;
}


// The wheel's range of zoom levels (a pane is drawn at zoom / 24).
constexpr float kMinPaneZoom = 1.0f;
constexpr float kMaxPaneZoom = 48.0f;

bool IsContainer(const JsonValue* v) { return v && (v->IsObject() || v->IsArray()); }
}  // namespace

// ---- the section ------------------------------------------------------------------------------

void VideoOutputController::WriteJson(JsonWriter& w)
{
    w.StartObject();
    w.Key("Master.Opacity");
    // Floats are written so that they read back as the same floats (see WritePair).
    w.Float(MasterOpacity.Value());
    w.Key("Master.Volume");
    w.Float(MasterVolume.Value());
    w.Key("LatencyOnPrimary");
    w.Int(LatencyOnPrimary.Value());
    w.Key("Dist");
    w.Bool(Dist.Value());
    w.Key("Inputs");
    w.StartArray();
    // A canvas writes its own areas with itself.
    for (ContentSource* source : ContentSources)
        if (!source->OwnedByObject) source->WriteJson(w);
    w.EndArray();
    w.Key("Outputs");
    w.StartArray();
    for (VideoOutput* output : Outputs)
    {
        w.StartObject();
        WriteObjectIdentity(*output, w);
        output->WriteJson(w);
        w.EndObject();
    }
    w.EndArray();
    w.Key("Padding");
    w.Int(Padding);
    WritePair(w, "Zoom", glm::vec2(ContentZoom, OutputsZoom));
    WritePair(w, "Pan.Content", ContentPan);
    WritePair(w, "Pan.Output", OutputsPan);
    w.Key("Labels");
    w.Bool(ShowLabels);
    w.Key("Indicator");
    w.Bool(IndicateTopLeft);
    w.EndObject();
}

void VideoOutputController::ReadJson(const JsonValue& section)
{
    if (!section.IsObject()) return;
    // The EDID work follows the project that is read.
    if (std::filesystem::path edids; GetProjectSubfolder(edids, "EDIDs", true)) NotifyEdidHelper(edids.string());
    // A level beyond a float's range is no level: as a float it would be an infinity that
    // dims every fixture without end and shows as a garbage percentage; it keeps the value.
    // Any other number is held to 0..1 by the level itself.
    float number = 0.0f;
    if (ReadJsonFloat("Master.Opacity", section, number))
    {
        MasterOpacity.SetSilently(number);
        MasterOpacity.Accept();
    }
    if (ReadJsonFloat("Master.Volume", section, number))
    {
        MasterVolume.SetSilently(number);
        MasterVolume.Accept();
    }
    int latency = 0;
    if (ReadJsonInt("LatencyOnPrimary", section, latency))
    {
        // Kept as the file gives it, past the stepper's eight too; the outputs guard the ring.
        LatencyOnPrimary.SetSilently(latency);
        LatencyOnPrimary.Accept();
    }
    bool flag = false;
    if (ReadJsonBool("Dist", section, flag))
    {
        Dist.SetSilently(flag);
        Dist.Accept();
    }
    if (const JsonValue* inputs = FindJsonMember("Inputs", section); inputs && inputs->IsArray())
        for (const JsonValue& entry : inputs->GetArray()) ReadContentSource(entry);
    // The receiving objects' areas of these sources, read with the stage before them.
    ContentSourceCollection::ResolveAreasAwaitingInputs();
    if (const JsonValue* outputs = FindJsonMember("Outputs", section); outputs && outputs->IsArray())
        for (const JsonValue& entry : outputs->GetArray())
            if (VideoOutput* output = CreateVideoOutputFromJson(entry, &Environment)) Outputs.push_back(output);
    UnmapOutputsOfOtherMachines();
    OpenWindowsAfterLoad = true;
    int padding = 0;
    // Taken as stored, also below the settings field's least, except a negative gap: it would
    // lay a row's boxes over each other and over the row's header. Such a value, which the
    // field never gives, is held to the field's least.
    if (ReadJsonInt("Padding", section, padding)) Padding = padding < 0 ? kMinPadding : padding;
    glm::vec2 pair(2.0f);
    if (!ReadPair(section, "Zoom", pair)) pair = glm::vec2(2.0f);
    // A pane's zoom is held to the levels the wheel steps through: at zero or below a pane
    // draws nothing and the wheel cannot leave it, past the top the wheel cannot come back,
    // and a zoom that is no finite number would put every box at an infinite place.
    auto held = [](float zoom) { return std::isfinite(zoom) ? std::clamp(zoom, kMinPaneZoom, kMaxPaneZoom) : 2.0f; };
    ContentZoom = held(pair.x);
    OutputsZoom = held(pair.y);
    ReadPair(section, "Pan.Content", ContentPan);
    ReadPair(section, "Pan.Output", OutputsPan);
    ReadJsonBool("Labels", section, ShowLabels);
    ReadJsonBool("Indicator", section, IndicateTopLeft);
    RecountFrozen = true;
    AssignDisplayRefreshRates();
}

void VideoOutputController::ReadContentSource(const JsonValue& entry)
{
    if (!entry.IsObject()) return;
    const JsonValue* ref = FindJsonMember("Object", entry);
    VXObject* found = ref ? FindObjectByRef(ReadObjectRefValue(*ref)) : nullptr;
    auto* object = dynamic_cast<ViewportActor*>(found);
    if (!object)
    {
        LogMessage("Output", LogLevel_Warning, "Content source skipped: its object is missing");
        return;
    }
    if (object->SourceEntry)
    {
        // A canvas carries its own source, and no object has two.
        LogMessage("Output", LogLevel_Warning, "Content source of \"%s\" skipped: it has one", object->Name.Text());
        return;
    }
    std::string olderDefault;
    if (!ReadJsonString("DefaultArea", entry, olderDefault))
    {
        auto* source = new ContentSource(object);
        source->ReadJson(entry, object);
        AddContentSource(source);
        return;
    }

    // The older form names its areas by text ids. Each area gets a real id before anything
    // records or writes it, so that no two share the pending one.
    auto* source = new ContentSource(object);
    source->DefaultArea->IdText = olderDefault;
    source->ReadTextNamedAreas(entry);
    AddContentSource(source);
}

// ---- undo events ------------------------------------------------------------------------------

bool VideoOutputController::ApplyUndoCreate(const JsonValue& event)
{
    const JsonValue* isSource = FindJsonMember("IsSource", event);
    if (isSource && isSource->IsTrue())
    {
        const JsonValue* data = FindJsonMember("Data", event);
        if (IsContainer(data))
        {
            ReadContentSource(*data);
            RequestRelink();
        }
        return false;
    }
    // An undo or a peer's record may take an output away and bring it back before the frame's
    // housekeeping: the one still marked holds the ids that the record gives back, so it goes
    // now (its window is closed with the frame's other handed-over windows), and the output
    // made keeps its id, its root block's and its areas'.
    // A record of an output that is here and stays (a peer's record that comes back, or one
    // applied twice) makes no second one beside it.
    if (unsigned id = 0; ReadJsonUint("VXId", event, id))
    {
        auto held = std::find_if(Outputs.begin(), Outputs.end(), [id](VideoOutput* o) { return o->VXId() == id; });
        if (held != Outputs.end() && !(*held)->DeleteWithoutUndo) return true;
        if (held != Outputs.end())
        {
            (*held)->HandOverWindow();
            RemoveOutputNow(*held, false);
        }
    }
    VideoOutput* output = CreateVideoOutputFromJson(event, &Environment);
    if (!output) return false;
    Outputs.push_back(output);
    RecountFrozen = true;
    RequestRelink();
    AssignDisplayRefreshRates();
    return true;
}

bool VideoOutputController::ApplyUndoRemove(const JsonValue& event)
{
    const JsonValue* isSource = FindJsonMember("IsSource", event);
    if (!isSource || !isSource->IsTrue())
    {
        unsigned id = 0;
        if (!ReadJsonUint("VXId", event, id)) return false;
        auto it = std::find_if(Outputs.begin(), Outputs.end(), [id](VideoOutput* o) { return o->VXId() == id; });
        if (it == Outputs.end()) return false;
        (*it)->DeleteWithoutUndo = true;
        RequestRelink();
        return true;
    }
    const JsonValue* data = FindJsonMember("Data", event);
    unsigned id = 0;
    if (!IsContainer(data) || !ReadJsonUint("VXId", *data, id)) return false;
    auto it = std::find_if(ContentSources.begin(), ContentSources.end(),
                           [id](ContentSource* s) { return s->DefaultArea && s->DefaultArea->VXId() == id; });
    if (it == ContentSources.end()) return false;
    ContentSource* source = *it;
    // The object stays: receiving stage objects that show its areas let go of them too, as
    // the outputs do, or their areas would name destroyed ones.
    RemoveOutputAreasShowing(source->DefaultArea);
    for (InputContentArea* area : source->Areas) RemoveOutputAreasShowing(area);
    DestroySource(source, false);
    RequestRelink();
    return true;
}
