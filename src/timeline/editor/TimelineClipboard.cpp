// The timeline clipboard: a whole timeline, or the selected sections, layers and markers of the
// focused timeline, as JSON text in the program's one clipboard, and pasted back as new objects
// with new ids; and the search for a free DMX block that pasted layers take.
//
// Clipboard text is outside input: another program (remote support) or a hand-edited text can
// put anything there, so it is parsed with the bounded parser and every record is checked before
// anything is made. A bad text pastes nothing and leaves no undo step.
#include "timeline/editor/TimelineManager.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/ColorHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/Timecode.h"
#include "layers/LayerHooks.h"
#include "layers/VLayer.h"
#include "graph/nodes/VLayerNode.h"
#include "variables/LayerConnections.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "platform/OutsideJson.h"
#include "timeline/TimelineCreation.h"
#include "timeline/TimelineLane.h"
#include "timeline/VMarker.h"
#include "timeline/VXSection.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineClipboard.h"
#include "timeline/editor/TimelineEditorPointer.h"

#include <imgui.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
constexpr const char* kCategory = "Clipboard";
constexpr float kLargestFloat = 3.4028235e38f;
// Pasted times stay far from the end of the float range, so that start + duration stays finite.
constexpr float kTimeBound = 1.7014117e38f;

bool TextFieldHasKeyboard() { return ImGui::GetCurrentContext() && ImGui::GetIO().WantTextInput; }

float ClampTime(float t)
{
    if (!(t >= 0.0f)) return 0.0f;  // negative and NaN
    return std::min(t, kTimeBound);
}

// A float cut to an int without leaving the int range.
int ToInt(float value)
{
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483520.0f) return std::numeric_limits<int>::max();
    if (value <= -2147483520.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// The first n members of an array of finite numbers; false for anything else.
bool ReadFiniteNumbers(const JsonValue& object, const char* key, size_t n, double* out)
{
    if (!object.IsObject()) return false;
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsArray() || it->value.Size() < n) return false;
    for (size_t i = 0; i < n; ++i)
    {
        const JsonValue& v = it->value[static_cast<rapidjson::SizeType>(i)];
        if (!v.IsNumber() || !std::isfinite(v.GetDouble())) return false;
        out[i] = v.GetDouble();
    }
    return true;
}

void WriteElement(JsonWriter& w, VXObject& object)
{
    w.StartObject();
    WriteObjectIdentity(object, w);
    object.WriteJson(w);
    w.EndObject();
}

void SetLayerPlace(VLayer& layer, float start, int lane)
{
    glm::vec3 position = layer.Position.current;
    position.x = start;
    position.y = static_cast<float>(lane);
    layer.Position.SetSilently(position);
}
} // namespace

// ---- the checks of outside clipboard text ---------------------------------------------------

bool ParseTimelineClipboard(const std::string& text, const char* source, rapidjson::Document& document)
{
    if (text.empty()) return false;
    if (text.size() > kMaxClipboardBytes)
    {
        LogMessage(kCategory, LogLevel_Warning, "The clipboard holds %zu bytes, more than a paste reads", text.size());
        return false;
    }
    vxplatform::JsonParseFailure failure;
    if (!vxplatform::ParseOutsideJson(document, text, &failure))
    {
        LogMessage(kCategory, LogLevel_Error, "Couldn't parse clipboard contents (%s at offset %zu)",
                   failure.reason.c_str(), failure.offset);
        return false;
    }
    std::string found;
    if (!document.IsObject() || !ReadJsonString("Source", document, found) || found != source)
    {
        // Text of another editor is simply not ours; a line says why nothing happened.
        LogMessage(kCategory, LogLevel_Info, "The clipboard holds no %s content", source);
        return false;
    }
    auto data = document.FindMember("Data");
    if (data == document.MemberEnd() || !(data->value.IsObject() || data->value.IsArray()))
    {
        LogMessage(kCategory, LogLevel_Warning, "The clipboard's %s content has no \"Data\"", source);
        return false;
    }
    return true;
}

// ---- copy ------------------------------------------------------------------------------------

void TimelineManager::CopyTimeline()
{
    if (TextFieldHasKeyboard() || !FocusedTimeline) return;
    std::string text;
    {
        JsonWriter w(text, JsonWriter::LiveEditStyle());
        w.StartObject();
        w.Member("Source", kTimelineClipboardSource);
        w.Key("Data");
        w.StartArray();
        WriteElement(w, *FocusedTimeline);
        w.EndArray();
        w.EndObject();
    }
    SetClipboardText(text);
    LogMessage(kCategory, LogLevel_Info, "Copied to clipboard");
}

void TimelineManager::CopyTimelineContent()
{
    if (TextFieldHasKeyboard() || !FocusedTimeline) return;
    VXTimeline& timeline = *FocusedTimeline;
    int count = 0;
    float smallestStart = kLargestFloat;
    float smallestLayerStart = kLargestFloat;
    float dockLane = kLargestFloat;
    std::string text;
    {
        JsonWriter w(text, JsonWriter::LiveEditStyle());
        w.StartObject();
        w.Member("Source", kTimelineContentClipboardSource);
        w.Key("Data");
        w.StartObject();
        w.Key("Sections");
        w.StartArray();
        for (VXSection* section : timeline.Sections.Items())
        {
            if (!section->selected) continue;
            WriteElement(w, *section);
            smallestStart = std::min(smallestStart, section->Start());
            ++count;
        }
        w.EndArray();
        w.Key("Layers");
        w.StartArray();
        for (VLayer* layer : timeline.Layers.Items())
        {
            if (!layer->selected) continue;
            WriteElement(w, *static_cast<VXTimelineElement*>(layer));
            smallestStart = std::min(smallestStart, layer->Start());
            if (layer->Start() < smallestLayerStart)
            {
                smallestLayerStart = layer->Start();
                dockLane = layer->Position.current.y;
            }
            ++count;
        }
        w.EndArray();
        w.Key("Markers");
        w.StartArray();
        for (VMarker* marker : timeline.Markers.Items())
        {
            if (!marker->selected) continue;
            WriteElement(w, *marker);
            smallestStart = std::min(smallestStart, marker->Time());
            ++count;
        }
        w.EndArray();
        if (count > 0)
        {
            w.Key("Dock");
            w.StartArray();
            w.Float(smallestStart);
            // The largest float needs every digit to read back as itself.
            w.SetMaxDecimalPlaces(324);
            w.Double(dockLane);
            w.SetMaxDecimalPlaces(5);
            w.EndArray();
        }
        w.EndObject();
        w.EndObject();
    }
    if (count == 0) return;
    SetClipboardText(text);
    LogMessage(kCategory, LogLevel_Info, "Copied to clipboard");
}

// ---- paste -----------------------------------------------------------------------------------

VXTimeline* TimelineManager::PasteTimeline(VXTimelineGroup* group)
{
    if (!group) return nullptr;
    const std::string text = GetClipboardText();
    rapidjson::Document document;
    if (!ParseTimelineClipboard(text, kTimelineClipboardSource, document)) return nullptr;
    const JsonValue& data = document["Data"];
    const JsonValue* first = nullptr;
    if (data.IsArray() && !data.Empty()) first = &data[0];
    if (data.IsObject() && data.MemberCount() > 0) first = &data.MemberBegin()->value;
    if (!first || !first->IsObject())
    {
        LogMessage(kCategory, LogLevel_Warning, "The clipboard's timeline content holds no timeline");
        return nullptr;
    }

    ClearSelections(63);
    VXTimeline* copy = nullptr;
    {
        ScopedCreationScope scope;
        copy = CreateTimelineFromJson(*first);
        if (copy)
        {
            copy->Name.SetFormatted("%s", MakeUniqueObjectName(copy->Name.Text(), VXType_Timeline, sizeof(copy->Name.current) - 1).c_str());
            copy->RelinkLayerVariables();
        }
    }
    if (!copy) return nullptr;
    // What the readers made with the pending id gets an id of its own, as after a paste.
    ResolvePendingObjectIds();
    // The copy answers its own transport addresses, also where the original's were typed.
    copy->RefreshOscTransportAddresses(false);
    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*copy);
    group->Timelines.PushBack(copy);
    LogMessage("Timeline", LogLevel_Info, "Timeline \"%s\" created (duplicated).", copy->Name.Text());
    return copy;
}

bool TimelineManager::PasteTimelineContent()
{
    VXTimeline* timeline = FocusedTimeline;
    if (!timeline) return false;
    const std::string text = GetClipboardText();
    rapidjson::Document document;
    if (!ParseTimelineClipboard(text, kTimelineContentClipboardSource, document)) return false;
    const JsonValue& data = document["Data"];
    if (!data.IsObject())
    {
        LogMessage(kCategory, LogLevel_Warning, "The clipboard's timeline content is not an object");
        return false;
    }

    // Every check first, so that a bad record pastes nothing at all.
    double dock[2] = {0.0, 0.0};
    if (!ReadFiniteNumbers(data, "Dock", 2, dock))
    {
        LogMessage(kCategory, LogLevel_Warning, "The clipboard's timeline content has no usable \"Dock\"");
        return false;
    }
    auto listOf = [&](const char* key) -> const JsonValue* {
        auto it = data.FindMember(key);
        return it != data.MemberEnd() && it->value.IsArray() ? &it->value : nullptr;
    };
    const JsonValue* sections = listOf("Sections");
    const JsonValue* layers = listOf("Layers");
    const JsonValue* markers = listOf("Markers");
    const size_t total = (sections ? sections->Size() : 0) + (layers ? layers->Size() : 0) + (markers ? markers->Size() : 0);
    if (total > kMaxPastedElements)
    {
        LogMessage(kCategory, LogLevel_Warning, "The clipboard holds %zu elements, more than the %zu a paste takes",
                   total, kMaxPastedElements);
        return false;
    }
    for (const JsonValue* list : {sections, layers, markers})
        if (list)
            for (const JsonValue& element : list->GetArray())
                if (!element.IsObject())
                {
                    LogMessage(kCategory, LogLevel_Warning, "The clipboard's timeline content holds a record that is no object");
                    return false;
                }

    ClearSelections(63);
    const float dockTime = static_cast<float>(dock[0]);
    const float dockLane = dock[1] > kLargestFloat ? kLargestFloat : static_cast<float>(dock[1]);
    TimelineEditorPointer& pointer = GetTimelineEditorPointer();
    pointer.time = ClampTime(pointer.time);
    // "Paste on playhead" takes the time from the frame-snapped playhead; the lane stays the
    // pointer's.
    const float pasteTime = PasteOnPlayhead ? ClampTime(static_cast<float>(timeline->GetPlayhead(false))) : pointer.time;
    const int pasteLane = ToInt(pointer.lane);
    const bool renaming = !IsLogMuted();

    std::vector<VXSection*> pastedSections;
    std::vector<VLayer*> pastedLayers;
    std::vector<VMarker*> pastedMarkers;
    // The names given in this paste, per kind: its elements join their lists only at its end,
    // so two copies of one base name would otherwise both take the same next number.
    std::vector<std::string> sectionNames, layerNames, markerNames;
    auto rename = [](auto& field, int kind, std::vector<std::string>& given) {
        field.SetText(MakeUniqueObjectName(field.Text(), kind, sizeof(field.current) - 1, given));
        given.emplace_back(field.Text());
    };
    {
        ScopedCreationScope scope;

        if (sections)
            for (const JsonValue& element : sections->GetArray())
            {
                VXSection* section = nullptr;
                {
                    ScopedCreationScope own;
                    section = CreateSectionFromJson(element, timeline);
                }
                if (!section) continue;
                if (renaming) rename(section->Name, VXType_Section, sectionNames);
                const float start = ClampTime(pasteTime + section->Start() - dockTime);
                section->Timeline.SetSilently(timeline);
                glm::vec3 position = section->Position.current;
                position.x = start;
                section->Position.SetSilently(position);
                section->Color.SetSilently(RandomColor());
                section->BeginDrag();
                const int lanePart = ToInt(section->Position.current.y);
                if (LayerUseHmsf())
                {
                    const double rate = std::max(1.0, std::round(static_cast<double>(GetProjectTimecodeRate())));
                    const int64_t fps = static_cast<int64_t>(rate);
                    const int64_t frames = static_cast<int64_t>(std::llround(rate * std::fabs(static_cast<double>(start))));
                    const int64_t hours = frames / (fps * 3600), rest = frames % (fps * 3600);
                    LogMessage("Timeline", LogLevel_Info, "%s pasted to [%02lld:%02lld:%02lld:%02lld] (Lane %d)",
                               section->Name.Text(), static_cast<long long>(hours),
                               static_cast<long long>(rest / (fps * 60)), static_cast<long long>((rest % (fps * 60)) / fps),
                               static_cast<long long>(rest % fps), lanePart);
                }
                else
                    LogMessage("Timeline", LogLevel_Info, "%s pasted to [%.3f] (Lane %d)", section->Name.Text(), start, lanePart);
                pastedSections.push_back(section);
            }

        if (layers)
            for (const JsonValue& element : layers->GetArray())
            {
                double pos[2] = {0.0, 0.0};
                if (!ReadFiniteNumbers(element, "Pos", 2, pos))
                {
                    LogMessage(kCategory, LogLevel_Warning, "A pasted layer without a usable \"Pos\" was skipped");
                    continue;
                }
                const int laneCount = static_cast<int>(timeline->Lanes.Size());
                if (laneCount == 0) break;
                int64_t lane = static_cast<int64_t>(pasteLane) - ToInt(dockLane) + ToInt(static_cast<float>(pos[1]));
                lane = std::clamp<int64_t>(lane, 0, laneCount - 1);

                VLayer* layer = CreateLayerFromJsonRemapped(element, timeline);
                if (!layer) continue;
                if (renaming) rename(layer->Name, VXType_Layer, layerNames);
                layer->Timeline.SetSilently(timeline);
                float start = ClampTime(pasteTime + layer->Start() - dockTime);
                const float duration = layer->Duration();
                float placedDuration = duration;
                int placedLane = static_cast<int>(lane);
                timeline->FindLayerPlacement(start, placedDuration, placedLane, pastedLayers);
                SetLayerPlace(*layer, start, placedLane);
                const glm::vec3 colour = RandomColor();
                layer->EditColor.SetSilently(glm::vec4(colour, 1.0f));
                layer->BeginDrag();
                layer->SyncLayerVariables(false);

                // Only a patched original is re-addressed: an unpatched copy stays unpatched,
                // and a copy on universe 0 must not drive the original's block.
                if (layer->dmxUniverse != -1 && layer->dmxChannel != -1)
                {
                    int universe = layer->dmxUniverse, channel = layer->dmxChannel;
                    FindFreeDmxAddress(universe, channel, pastedLayers, static_cast<int>(layer->CountDmxChannels()));
                    layer->SetDmxAddress(universe, channel);
                    LogMessage("DMX", LogLevel_Info, "DMX universe (%d) and channel (%d) applied", universe, channel);
                }
                for (VLayerNode* node : layer->nodes) node->ResetPinIds();
                pastedLayers.push_back(layer);
            }

        if (markers)
            for (const JsonValue& element : markers->GetArray())
            {
                VMarker* marker = nullptr;
                {
                    ScopedCreationScope own;
                    marker = CreateMarkerFromJson(element, timeline);
                }
                if (!marker) continue;
                if (renaming) rename(marker->Name, VXType_Marker, markerNames);
                marker->Timeline.SetSilently(timeline);
                glm::vec3 position = marker->Position.current;
                position.x = ClampTime(pasteTime + marker->Time() - dockTime);
                marker->Position.SetSilently(position);
                marker->Color.SetSilently(RandomColor());
                marker->BeginDrag();
                pastedMarkers.push_back(marker);
            }

        // The pasted layers' groups find the nodes that made them, through the remap.
        for (VLayer* layer : pastedLayers) VXTimeline::RelinkLayerVariables(*layer);
        // A pasted marker's target is found while the remap stands: a target pasted with it is
        // its copy, one left behind the original. Resolved by the next frame instead, the old id
        // would name the original of every target.
        for (VMarker* marker : pastedMarkers) marker->ResolvePendingRefs();
        // Objects a record did not hold and the readers made with the pending id (the cue
        // binding of an older copy, a layer variable's curves) get ids of their own now that
        // every pasted object has its id, before the undo records are written from them.
        ResolvePendingObjectIds();

        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction())
        {
            for (VXSection* s : pastedSections) undo->RecordObjectCreated(*s);
            for (VLayer* l : pastedLayers) undo->RecordObjectCreated(*static_cast<VXTimelineElement*>(l));
            for (VMarker* m : pastedMarkers) undo->RecordObjectCreated(*m);
        }

        // Each list takes its pasted elements as one change and selects them with one refresh:
        // a change or a refresh per element costs the square of a large paste, in the paste and
        // in its undo and redo.
        if (!pastedSections.empty())
        {
            timeline->Sections.BeginBatch();
            for (VXSection* s : pastedSections) timeline->Sections.PushBack(s);
            timeline->Sections.FlushChanges();
            timeline->SelectElements(std::vector<VXTimelineElement*>(pastedSections.begin(), pastedSections.end()));
            timeline->SortSections();
        }
        if (!pastedLayers.empty())
        {
            timeline->Layers.BeginBatch();
            for (VLayer* l : pastedLayers) timeline->Layers.PushBack(l);
            timeline->Layers.FlushChanges();
            timeline->SelectElements(std::vector<VXTimelineElement*>(pastedLayers.begin(), pastedLayers.end()));
            timeline->SortLayers();
        }
        if (!pastedMarkers.empty())
        {
            timeline->Markers.BeginBatch();
            for (VMarker* m : pastedMarkers) timeline->Markers.PushBack(m);
            timeline->Markers.FlushChanges();
            timeline->SelectElements(std::vector<VXTimelineElement*>(pastedMarkers.begin(), pastedMarkers.end()));
            timeline->SortMarkers();
        }
    }
    if (pastedSections.empty() && pastedLayers.empty() && pastedMarkers.empty()) return false;
    timeline->ResolveSectionOverlaps();
    timeline->FinishElementDrag(true);
    // The pasted elements, now selected at their new places, are the clipboard's content, so
    // that the next paste lands relative to this one.
    CopyTimelineContent();
    return true;
}

