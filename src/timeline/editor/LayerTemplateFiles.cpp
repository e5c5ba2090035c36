// Saving a layer as a template file, reading a template into a new layer and placing it, and
// updating layers made from a template. Template files are outside input: they are parsed with
// the bounded parser, and a file that is too large or holds too many elements makes no layer.
#include "timeline/editor/LayerTemplateFiles.h"

#include "catalogue/LayerWindowSetup.h"
#include "catalogue/LayerWindowVariables.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/util/ProjectFileProbe.h"
#include "core/util/StringHelpers.h"
#include "core/util/TextConversion.h"
#include "core/util/TextFileWriter.h"
#include "core/util/Timecode.h"
#include "graph/GraphLinks.h"
#include "graph/nodes/VLayerNode.h"
#include "layers/VLayer.h"
#include "platform/OutsideJson.h"
#include "timeline/TimelineAdding.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/LayerTemplateList.h"
#include "timeline/editor/TimelineEditorPointer.h"
#include "timeline/editor/TimelineManager.h"
#include "variables/LayerConnections.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <map>

namespace fs = std::filesystem;

namespace
{
constexpr const char* kCategory = "Templates";
constexpr float kDefaultTemplateLayerLength = 30.0f;

std::string TimestampNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64] = {};
    // The C locale's month names are the English abbreviations the readers expect.
    std::strftime(text, sizeof(text), "%d. %b %y, %H:%M:%S", &local);
    return text;
}

void WriteIdentified(JsonWriter& w, VXObject& object)
{
    w.StartObject();
    WriteObjectIdentity(object, w);
    object.WriteJson(w);
    w.EndObject();
}

// Counts the elements of a container member (0 when it is missing or no container).
size_t CountMember(const JsonValue& data, const char* key)
{
    if (!data.IsObject()) return 0;
    auto it = data.FindMember(key);
    if (it == data.MemberEnd()) return 0;
    if (it->value.IsArray()) return it->value.Size();
    if (it->value.IsObject()) return it->value.MemberCount();
    return 0;
}

void SetPlace(VLayer& layer, float start, float duration, int lane)
{
    glm::vec3 position = layer.Position.current;
    position.x = start;
    position.y = static_cast<float>(lane);
    layer.Position.SetSilently(position);
    glm::vec3 size = layer.Size.current;
    size.x = duration;
    layer.Size.SetSilently(size);
    layer.BeginDrag();
}

float RoundToFrame(float value)
{
    const double fps = std::max(1.0, static_cast<double>(GetProjectTimecodeRate()));
    return static_cast<float>(std::floor(value * fps + 0.5) / fps);
}

// Puts a template layer on the timeline as one recorded creation, selected.
void PlaceTemplateLayer(VXTimeline& timeline, VLayer& layer, bool clearBeforePlace)
{
    if (clearBeforePlace) timeline.ClearSelection();
    timeline.SelectElement(&layer);
    layer.BindLayerVariables();
    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction())
        undo->RecordObjectCreated(*static_cast<VXTimelineElement*>(&layer));
    timeline.Layers.PushBack(&layer);
    timeline.SortLayers();
}

// The text after "key:" with the one character after the colon skipped; false when there is
// nothing there.
bool ParseHeaderLineValue(const std::string& line, std::string& value)
{
    const size_t colon = line.find(':');
    if (colon == std::string::npos || colon + 2 >= line.size() + 1) return false;
    if (colon + 2 > line.size()) return false;
    value = line.substr(colon + 2);
    return !value.empty();
}

std::string FirstLine(const std::string& text)
{
    const size_t end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end);
}
} // namespace

// ---- saving -------------------------------------------------------------------------------------

std::string WriteLayerTemplateText(VLayer& layer, const LayerTemplateSaveRequest& request)
{
    std::string text;
    JsonWriter w(text, JsonWriter::LiveEditStyle());
    w.StartObject();
    const LayerTemplateHooks& hooks = GetLayerTemplateHooks();
    w.Member("Version", hooks.versionText ? hooks.versionText() : std::string());
    w.Key("VersionTag");
    w.Int64(kLayerTemplateVersionTag);
    w.Member("Timestamp", TimestampNow());
    w.Member("Source", kLayerTemplateSource);
    w.Key("Data");
    w.StartObject();
    {
        // Pins and variables write their template form (no watches, stored values, no parents)
        // while the counter is raised.
        ++gLayerTemplateWriteDepth;
        w.Key("Connections");
        w.StartArray();
        for (VConnection* connection : layer.connections) WriteIdentified(w, *connection);
        w.EndArray();
        w.Key("Nodes");
        w.StartArray();
        for (VLayerNode* node : layer.nodes) WriteIdentified(w, *node);
        w.EndArray();
        if (const auto& writeList = GetLayerWindowVariableHooks().writeList; writeList && layer.variables)
            writeList(layer, w);
        w.Key("Comments");
        w.StartArray();
        for (VMovableElement* comment : layer.comments) WriteIdentified(w, *comment);
        w.EndArray();
        --gLayerTemplateWriteDepth;

        const size_t count = layer.nodes.size() + layer.comments.size();
        if (count > 0)
        {
            double x = 0.0, y = 0.0;
            for (VLayerNode* node : layer.nodes) x += node->Position.current.x, y += node->Position.current.y;
            for (VMovableElement* c : layer.comments) x += c->Position.current.x, y += c->Position.current.y;
            w.Key("Dock");
            w.StartArray();
            w.Double(x / static_cast<double>(count));
            w.Double(y / static_cast<double>(count));
            w.EndArray();
        }
    }
    w.EndObject();
    w.Member("Category", request.category);
    if (!request.keywords.empty()) w.Member("Keywords", request.keywords);
    w.Key("Shortcut");
    w.Int(request.shortcut);
    w.EndObject();
    return text;
}

bool SaveLayerTemplate(VLayer* layer, LayerTemplateSaveRequest request)
{
    if (!layer) return false;
    const std::string text = WriteLayerTemplateText(*layer, request);
    if (text.empty() || !WriteTextFile(request.path, text)) return false;
    if (!request.keepList)
    {
        auto info = std::make_unique<LayerTemplateInfo>();
        info->name = PathToUtf8(request.path.stem());
        info->path = request.path;
        GetLayerTemplates().push_back(std::move(info));
    }
    return true;
}

bool CreateTemplateFromLayer(VLayer* layer, const std::string& name, const std::string& keywords)
{
    const LayerTemplateHooks& hooks = GetLayerTemplateHooks();
    if (!layer || name.empty() || !hooks.userFolder) return false;
    LayerTemplateSaveRequest request;
    request.path = hooks.userFolder() / Utf8ToPath(name + ".lay");
    request.keywords = keywords;
    if (!SaveLayerTemplate(layer, request)) return false;
    LogMessage(kCategory, LogLevel_Info, "Template \"%s.lay\" created", name.c_str());
    if (hooks.reload) hooks.reload();
    return true;
}

bool TimelineManager::OverwriteLayerTemplate(VLayer* layer, const LayerTemplateInfo& info)
{
    LayerTemplateSaveRequest request;
    request.path = info.path;
    request.keywords = info.keywords;
    request.stock = info.stock;
    request.keepList = true;
    request.shortcut = info.shortcut;
    request.category = info.category;
    if (!SaveLayerTemplate(layer, request)) return false;
    LogMessage(kCategory, LogLevel_Info, "Template \"%s\" overwritten", info.name.c_str());
    return true;
}

// ---- reading ------------------------------------------------------------------------------------

VLayer* ReadLayerTemplate(TimelineManager* manager, const fs::path& path)
{
    const std::string shown = PathToUtf8(path);
    std::string text;
    std::error_code ec;
    const auto bytes = fs::file_size(path, ec);
    if (!ec && bytes > kMaxLayerTemplateBytes)
    {
        LogMessage(kCategory, LogLevel_Error, "Template file \"%s\" is larger than a template can be.", shown.c_str());
        return nullptr;
    }
    if (ec || !ReadTextFile(path, text))
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to read template from file \"%s\".", shown.c_str());
        return nullptr;
    }
    rapidjson::Document document;
    vxplatform::JsonParseFailure failure;
    if (!vxplatform::ParseOutsideJson(document, text, &failure))
    {
        LogMessage(kCategory, LogLevel_Error, "Failed to parse template from file \"%s\".", shown.c_str());
        return nullptr;
    }
    // From here to the end of the read, also when it gives up, the file's own build numbering
    // holds for everything read from it.
    struct TemplateVersionScope
    {
        const LayerTemplateHooks& hooks = GetLayerTemplateHooks();
        explicit TemplateVersionScope(const rapidjson::Document& file)
        {
            int64_t tag = 0;
            if (!ReadVersionTag(file, tag)) tag = 0;
            std::string version;
            if (file.IsObject()) ReadJsonString("Version", file, version);
            if (hooks.beginVersionedRead) hooks.beginVersionedRead(tag, version);
        }
        ~TemplateVersionScope()
        {
            if (hooks.endVersionedRead) hooks.endVersionedRead();
        }
    } versionScope(document);

    std::string source;
    const JsonValue* data = document.IsObject() ? FindJsonMember("Data", document) : nullptr;
    if (!document.IsObject() || !ReadJsonString("Source", document, source) || source != kLayerTemplateSource || !data ||
        !(data->IsObject() || data->IsArray()))
    {
        LogMessage(kCategory, LogLevel_Warning, "File \"%s\" holds no layer template.", shown.c_str());
        return nullptr;
    }
    for (const char* key : {"Nodes", "Connections", "Comments", "Variables"})
        if (CountMember(*data, key) > kMaxLayerTemplateElements)
        {
            LogMessage(kCategory, LogLevel_Error, "Template file \"%s\" holds more \"%s\" than a layer can.", shown.c_str(), key);
            return nullptr;
        }
    float dock[2] = {0.0f, 0.0f};
    bool hasDock = false;
    if (data->IsObject())
        if (auto it = data->FindMember("Dock"); it != data->MemberEnd())
        {
            // The view holds floats: a number JSON carries but no float can hold would become
            // an endless pan.
            hasDock = it->value.IsArray() && it->value.Size() >= 2 && JsonNumberAsFloat(it->value[0], dock[0]) &&
                      JsonNumberAsFloat(it->value[1], dock[1]);
            if (!hasDock)
                LogMessage(kCategory, LogLevel_Warning, "Template file \"%s\": \"Dock\" is not two numbers; ignored.",
                           shown.c_str());
        }

    ClearSelections(63);
    VXTimeline* timeline = manager ? manager->GetFocusedTimeline() : nullptr;
    if (timeline) timeline->ClearSelection();

    // The undo controller is told that template content is being read until the layer is
    // handed back, also when the read gives up on the way.
    struct TemplateLoadingMark
    {
        UndoController* undo = GetUndoController();
        TemplateLoadingMark()
        {
            if (undo) undo->SetTemplateLoading(true);
        }
        ~TemplateLoadingMark()
        {
            if (undo) undo->SetTemplateLoading(false);
        }
    } loadingMark;

    VLayer* layer = nullptr;
    {
        ScopedUndoSuppress quiet;
        ScopedCreationScope scope;
        layer = CreateObject<VLayer>(AllocateObjectId(nullptr), timeline, 0.0f, kDefaultTemplateLayerLength, 0.0f);
        if (!layer) return nullptr;
        layer->ClearContent();
        if (hasDock && layer->view) layer->view->pan = glm::vec2(dock[0], dock[1]);
        layer->ReadSetupJson(*data, static_cast<VXTimelineElement*>(layer));
        if (!layer->variables) layer->CreateNewLayerVariables();
        VXTimeline::RelinkLayerVariables(*layer);
    }
    static_cast<VLayerWindow*>(layer)->ClearSelection();
    layer->ResetTimeVariableModes();

    std::string note = "Template: " + PathToUtf8(path.filename());
    std::string timestamp;
    if (ReadJsonString("Timestamp", document, timestamp)) note += "\nUpdated: " + timestamp;
    layer->sourceTemplateName = note;
    bool newer = false;
    if (TemplateVersionCheck& check = GetTemplateVersionCheck(); check && check(note, newer))
        layer->newerTemplateAvailable = newer;
    else
        layer->newerTemplateAvailable = false;

    layer->Name.SetText(CutTextAtCharacter(PathToUtf8(path.stem()), 31));
    if (VVariableList* list = layer->variables)
    {
        layer->SyncLayerVariables(false);
        if (list->GroupList().size() >= 2)
        {
            list->GroupList()[0]->Open = true;
            list->GroupList()[1]->Open = false;
        }
    }
    return layer;
}

// ---- placing ------------------------------------------------------------------------------------

bool TimelineManager::CreateLayerFromTemplate(const fs::path& path)
{
    VXTimeline* timeline = FocusedTimeline;
    if (!timeline)
    {
        LogMessage(kCategory, LogLevel_Warning, "Select a timeline.");
        return false;
    }
    VLayer* layer = ReadLayerTemplate(this, path);
    if (!layer) return false;
    layer->Timeline.SetSilently(timeline);

    const TimelineEditorPointer& pointer = GetTimelineEditorPointer();
    float start = std::max(0.0f, pointer.time);
    float duration = kDefaultTemplateLayerLength;
    int lane = std::max(0, static_cast<int>(pointer.lane));
    if (timeline->Lanes.Size() > 0) lane = std::min(lane, static_cast<int>(timeline->Lanes.Size()) - 1);
    timeline->FindLayerPlacement(start, duration, lane, {});
    if (pointer.onLane)
    {
        start = RoundToFrame(start);
        duration = RoundToFrame(duration);
    }
    SetPlace(*layer, start, duration, lane);
    PlaceTemplateLayer(*timeline, *layer, true);
    LogMessage("Timeline", LogLevel_Info, "\"%s\" layer created from \"%s\" template", layer->Name.Text(),
               PathToUtf8(path.filename()).c_str());
    return true;
}

bool TimelineManager::CreateLayerFromTemplate(const fs::path& path, const LayerDropRecord& drop)
{
    VXTimeline* timeline = FocusedTimeline;
    if (!timeline)
    {
        LogMessage(kCategory, LogLevel_Warning, "Select a timeline.");
        return false;
    }
    VLayer* layer = ReadLayerTemplate(this, path);
    if (!layer) return false;
    layer->Timeline.SetSilently(timeline);
    // The first asset variable of an editable group that takes the dropped asset holds it; the
    // layer's creation record carries the value, so the hand-over itself records nothing.
    if (VDragDropItem* item = drop.asset ? dynamic_cast<VDragDropItem*>(drop.asset) : nullptr; item && layer->variables)
        if (const auto& take = GetTimelineAddingHooks().takeReference)
        {
            ScopedUndoSuppress quiet;
            bool given = false;
            for (VVariableSubList* group : layer->variables->GroupList())
            {
                if (!group->Editable) continue;
                for (VVariable* variable : group->Variables())
                    if (variable->dataType == VariableType_Asset && take(*variable, item))
                    {
                        given = true;
                        break;
                    }
                if (given) break;
            }
        }
    float start = std::max(0.0f, drop.start);
    int lane = std::max(0, drop.lane);
    if (timeline->Lanes.Size() > 0) lane = std::min(lane, static_cast<int>(timeline->Lanes.Size()) - 1);
    float duration = drop.duration;
    timeline->FindLayerPlacement(start, duration, lane, {});
    SetPlace(*layer, start, duration, lane);
    PlaceTemplateLayer(*timeline, *layer, true);
    LogMessage("Timeline", LogLevel_Info, "\"%s\" layer created from \"%s\" template", layer->Name.Text(),
               PathToUtf8(path.filename()).c_str());
    return true;
}

// ---- updating -----------------------------------------------------------------------------------

void UpdateLayerTemplates(TimelineManager* manager, VXTimeline* timeline, int mode)
{
    if (!manager || !timeline || (mode != 1 && mode != 2)) return;
    const std::vector<VLayer*> selected = timeline->CollectSelectedLayers();
    if (selected.empty()) return;
    VLayer* reference = selected.front();
    const std::string& note = reference->sourceTemplateName;
    if (note.find('\n') == std::string::npos) return;
    std::string fileName;
    if (!ParseHeaderLineValue(FirstLine(note), fileName)) return;
    const LayerTemplateInfo* info = nullptr;
    for (const auto& entry : GetLayerTemplates())
        if (PathToUtf8(entry->path.filename()) == fileName)
        {
            info = entry.get();
            break;
        }
    if (!info) return;
    const fs::path templatePath = info->path;

    std::vector<std::pair<VLayer*, VXTimeline*>> work;
    if (mode == 1)
        work.push_back({reference, timeline});
    else
        for (VXTimeline* t : manager->AllTimelines())
            for (VLayer* layer : t->Layers.Items())
            {
                std::string name;
                if (layer->newerTemplateAvailable && ParseHeaderLineValue(FirstLine(layer->sourceTemplateName), name) &&
                    name == fileName)
                    work.push_back({layer, t});
            }
    if (work.empty()) return;

    LogMessage(kCategory, LogLevel_Info, "Updating %d template%s with \"%s\"", static_cast<int>(work.size()),
               work.size() == 1 ? "" : "s", fileName.c_str());
    UndoController* undo = GetUndoController();
    const bool ownTransaction = undo && !undo->InTransaction();
    if (ownTransaction) undo->BeginTransaction("");
    for (auto [old, owner] : work)
    {
        if (!old->variables) continue;
        // The built-ins mirror the layer's own fields before they are carried over.
        old->SyncLayerVariables(false);
        std::string variablesText, layerText;
        {
            JsonWriter w(variablesText, JsonWriter::CompactStyle());
            w.StartObject();
            old->variables->WriteJson(w);
            w.EndObject();
        }
        {
            JsonWriter w(layerText, JsonWriter::CompactStyle());
            w.StartObject();
            old->WriteJson(w);
            w.EndObject();
        }
        rapidjson::Document a, b;
        if (!vxplatform::ParseOutsideJson(a, variablesText) || !vxplatform::ParseOutsideJson(b, layerText)) continue;
        const std::string oldName = old->Name.Text();
        const glm::vec4 oldColour = old->EditColor.current;

        VLayer* fresh = ReadLayerTemplate(manager, templatePath);
        if (!fresh) continue;
        fresh->Timeline.SetSilently(owner);

        // The old layer leaves its timeline as a recorded removal.
        const auto& items = owner->Layers.Items();
        if (std::find(items.begin(), items.end(), old) == items.end())
        {
            RemoveObject(static_cast<VXTimelineElement*>(fresh));
            continue;
        }
        owner->RemoveLayer(old);

        // The old layer's place, length, lane, name and settings, without its program.
        if (b.IsObject()) b.RemoveMember("Setup");
        {
            ScopedUndoSuppress quiet;
            fresh->ReadJson(b);
        }
        // Reading takes name and colour from the template's built-ins; the layer keeps its own.
        fresh->Name.SetText(oldName);
        fresh->EditColor.SetSilently(oldColour);
        const std::string keptNote = fresh->sourceTemplateName;
        // Values of variables that the template still has, by group label, name and type.
        // Labels need not be unique (two "Custom" groups, the groups of two nodes of one
        // kind): the n-th old group of a label gives its values to the n-th new one.
        const JsonValue* groups = a.IsObject() ? FindJsonMember("Variables", a) : nullptr;
        std::map<std::string, size_t> seenOfLabel;
        if (groups && groups->IsArray() && fresh->variables)
            for (const JsonValue& group : groups->GetArray())
            {
                std::string label;
                if (!group.IsObject() || !ReadJsonString("Label", group, label)) continue;
                const size_t wanted = seenOfLabel[label]++;
                VVariableSubList* target = nullptr;
                size_t seen = 0;
                for (VVariableSubList* g : fresh->variables->GroupList())
                    if (label == g->LabelText() && seen++ == wanted)
                    {
                        target = g;
                        break;
                    }
                const JsonValue* vars = target ? FindJsonMember("Vars", group) : nullptr;
                if (!vars || !vars->IsArray()) continue;
                for (const JsonValue& entry : vars->GetArray())
                {
                    std::string name;
                    int type = 0;
                    if (!entry.IsObject() || !ReadJsonString("Name", entry, name) || !ReadJsonInt("Type", entry, type)) continue;
                    // Name and type together: a group may hold a Float and an Integer of
                    // one name.
                    for (VVariable* variable : target->Variables())
                        if (variable && variable->dataType == type && name == variable->Name.Text())
                        {
                            ScopedUndoSuppress quiet;
                            variable->ReadJson(entry);
                            break;
                        }
                }
            }
        fresh->sourceTemplateName = keptNote;
        fresh->newerTemplateAvailable = false;
        fresh->Name.SetText(oldName);
        fresh->SyncLayerVariables(false);
        fresh->BindLayerVariables();
        if (undo && undo->InTransaction()) undo->RecordObjectCreated(*static_cast<VXTimelineElement*>(fresh));
        owner->Layers.PushBack(fresh);
        owner->SortLayers();
    }
    if (ownTransaction) undo->EndTransaction(true);
}
