// The canvas maps' frame step (the deferred deletion of marked areas and the empty pictures of
// canvases nothing drew into), the canvas filter, the selection helpers the panes use, and the
// "Canvases" section of the project file.
#include "stage/canvas/CanvasController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXItemCollection.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "mapping/warping/AdvancedWarpNode.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/objects/Canvas.h"
#include "core/util/TextConversion.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace
{
std::vector<VCanvas*> SceneCanvases()
{
    SceneRoot* root = GetSceneRoot();
    if (!root) return {};
    std::vector<VCanvas*> canvases;
    for (VCanvas* canvas : root->CanvasCollection.Items())
        if (canvas) canvases.push_back(canvas);
    return canvases;
}

// The stage objects that receive canvas content and hold a target list.
std::vector<ViewportActor*> CanvasTargets()
{
    std::vector<ViewportActor*> objects;
    CollectActorsOfTypes(objects, MapViewActorTypes);
    std::vector<ViewportActor*> targets;
    for (ViewportActor* object : objects)
        if (object && object->ContentSources) targets.push_back(object);
    return targets;
}

// Split at every single space: two spaces in a row give an empty word, which every name holds.
std::vector<std::string> FilterWords(const std::string& text)
{
    std::vector<std::string> words;
    size_t start = 0;
    for (;;)
    {
        const size_t space = text.find(' ', start);
        words.push_back(text.substr(start, space == std::string::npos ? std::string::npos : space - start));
        if (space == std::string::npos) break;
        start = space + 1;
    }
    return words;
}

bool HoldsEveryWord(const std::string& name, const std::vector<std::string>& words)
{
    const std::string lower = LowerCaseUtf8(name);
    return std::all_of(words.begin(), words.end(),
                       [&](const std::string& w) { return lower.find(w) != std::string::npos; });
}
}  // namespace

// ---- the frame step ----------------------------------------------------------------------------

void CanvasController::Update(bool begin)
{
    if (begin) DeselectAreasOffThePanes();
    if (begin && pasteRequested)
    {
        // Asked for by a menu while the panes were drawn.
        pasteRequested = false;
        PasteAreas();
    }
    // Canvas folders made again by an undo or a peer's record name their parent by id; once
    // the parent exists (or is known not to) the reference is taken, without a change record.
    for (VXObjectCollection* folder : CanvasCollectionList())
    {
        if (!folder || !folder->PendingParent.valid) continue;
        // The key copy is used: the reference's own key pointed into a document that is gone.
        const ObjectRef& ref = folder->PendingParent;
        VXObject* found = ref.byId ? (ref.id >= 0 ? FindObjectById(static_cast<uint32_t>(ref.id)) : nullptr)
                          : folder->PendingParentKey.size() == 16 ? FindObjectByKey(folder->PendingParentKey.c_str())
                                                                  : nullptr;
        // Only another canvas folder: under a folder of stage objects the tree would never show it.
        auto* parent = dynamic_cast<VXObjectCollection*>(found);
        if (parent && parent->VXType != VXType_CanvasCollection) parent = nullptr;
        // Nor itself or a folder below it: two records naming each other would close a ring,
        // which hangs from no top of the tree and is drawn nowhere.
        if (parent && IsCollectionInChainOf(folder, parent))
        {
            LogMessage("Viewport", LogLevel_Warning, "\"%s\" cannot be placed in \"%s\": it would contain itself",
                       folder->Name.Text(), parent->Name.Text());
            parent = nullptr;
        }
        folder->Parent.SetSilently(parent);
        folder->PendingParent = ObjectRef{};
        folder->PendingParentKey.clear();
    }

    if (begin && deleteRequested)
    {
        deleteRequested = false;
        UndoController* undo = GetUndoController();
        const bool opened = undo && !undo->InTransaction();
        if (opened) undo->BeginTransaction("");
        for (VCanvas* canvas : SceneCanvases())
        {
            ContentSource* source = canvas->SourceEntry;
            if (!source) continue;
            std::vector<InputContentArea*> marked;
            for (InputContentArea* area : source->Areas)
                if (area && area->MarkedForDeletion) marked.push_back(area);
            for (InputContentArea* area : marked)
            {
                RemoveOutputAreasOfInput(area);
                auto it = std::find(source->Areas.begin(), source->Areas.end(), area);
                // Taken already (by the output maps' own deletion in the same frame).
                if (it == source->Areas.end()) continue;
                // The record keeps the area's place: undone, it comes back there, not last.
                if (undo && InTransaction() && UndoSuppressDepth() == 0)
                    undo->RecordObjectRemovedAt(*area, static_cast<uint32_t>(it - source->Areas.begin()));
                source->Areas.erase(it);
                RemoveObject(area);
            }
        }
        for (ViewportActor* target : CanvasTargets())
        {
            std::vector<OutputContentArea*> marked;
            for (OutputContentArea* area : target->ContentSources->Blocks)
                if (area && area->MarkedForDeletion) marked.push_back(area);
            for (OutputContentArea* area : marked) target->ContentSources->RemoveArea(area);
        }
        if (opened) undo->EndTransaction(true);
    }

    for (VCanvas* canvas : SceneCanvases())
    {
        if (begin)
        {
            // The picture itself is drawn later in the frame, after the layers, by the output
            // maps' pass; here the canvas takes the references a load or a paste left open.
            canvas->ResolvePendingReferences();
        }
        else if (canvas->SourceEntry && canvas->FrameRenderCount == 0 && canvas->FrameNodes.empty())
        {
            // Nothing drew into the canvas this frame: its areas show nothing rather than the
            // picture of a layer that has ended.
            canvas->SourceEntry->UpdateAreas();
        }
    }
    if (begin) return;
    RunTargetAreaLayouts();
    ForwardCanvasAreas();
}

void CanvasController::DeselectAreasOffThePanes()
{
    // A canvas hidden here or disabled (by its own eye or solo button, or Shift on another's)
    // has its cut areas no longer drawn or offered, and a hidden receiving object its placed
    // ones: picked before, they would stay selected unseen, and Delete, the nudges and the
    // menus would act on them.
    for (VCanvas* canvas : SceneCanvases())
    {
        if (!canvas->SourceEntry || (IsShownInCanvasMaps(canvas) && !IsDisabledInCanvasMaps(canvas))) continue;
        if (canvas->SourceEntry->DefaultArea) canvas->SourceEntry->DefaultArea->SelectMode = 0;
        for (InputContentArea* area : canvas->SourceEntry->Areas)
            if (area) area->SelectMode = 0;
    }
    for (ViewportActor* target : CanvasTargets())
    {
        if (IsShownInCanvasMaps(target)) continue;
        for (OutputContentArea* area : target->ContentSources->Blocks)
            if (area) area->SelectMode = 0;
    }
}

void CanvasController::RemoveObjectAreasOfInput(InputContentArea* input)
{
    if (!input) return;
    for (ViewportActor* target : CanvasTargets())
    {
        std::vector<OutputContentArea*> showing;
        for (OutputContentArea* area : target->ContentSources->Blocks)
            if (area && area->InputArea == input) showing.push_back(area);
        for (OutputContentArea* area : showing) target->ContentSources->RemoveArea(area);
    }
}

void CanvasController::RemoveOutputAreasOfInput(InputContentArea* input)
{
    if (!input) return;
    RemoveObjectAreasOfInput(input);
    // Canvas areas are placed on video outputs too; none of those may keep showing a gone area.
    if (VideoOutputController* outputs = GetVideoOutputController()) outputs->RemoveOutputAreasOfInput(input);
}

void PropagateCanvasWorkOn()
{
    const std::vector<ViewportActor*> targets = CanvasTargets();
    for (VCanvas* canvas : SceneCanvases())
    {
        ContentSource* source = canvas->SourceEntry;
        if (!source) continue;
        std::vector<InputContentArea*> areas = source->Areas;
        if (source->DefaultArea) areas.push_back(source->DefaultArea);
        for (InputContentArea* input : areas)
            for (ViewportActor* target : targets)
            {
                const std::vector<OutputContentArea*>& blocks = target->ContentSources->Blocks;
                const bool shows = std::any_of(blocks.begin(), blocks.end(),
                                               [input](const OutputContentArea* a) { return a && a->InputArea == input; });
                if (!shows) continue;
                // The canvas is rendered wherever a receiving object of its areas runs.
                for (const std::string& machine : ResolveActorRunOnMachines(*target))
                    if (std::find(canvas->ShownOnMachines.begin(), canvas->ShownOnMachines.end(), machine) ==
                        canvas->ShownOnMachines.end())
                        canvas->ShownOnMachines.push_back(machine);
            }
    }
}

// ---- selection helpers -------------------------------------------------------------------------

void CanvasController::SelectAllCanvases(bool clearOnly)
{
    for (ViewportActor* canvas : selectedCanvases)
        if (canvas) canvas->Selected = false;
    selectedCanvases.clear();
    selectedCanvasCollections.clear();
    if (clearOnly) return;
    for (VXObjectCollection* folder : CanvasCollectionList()) SelectCanvasCollection(folder, true, false);
    for (VCanvas* canvas : SceneCanvases()) SelectCanvas(canvas);
}

void CanvasController::ApplyCanvasFilter()
{
    // The canvas-maps marks of canvases and canvas folders are this filter's alone: the Objects
    // window's search of that view goes over stage objects and object folders only.
    const int slot = SearchMatchSlot(kSearchContextCanvasMaps);
    const std::string& text = canvasListState.filterText;
    const int32_t everything = text.empty() ? 1 : 0;
    for (VXObjectCollection* folder : CanvasCollectionList())
        if (folder) folder->UpdateMarkers[slot] = everything;
    const std::vector<VCanvas*> canvases = SceneCanvases();
    for (VCanvas* canvas : canvases) canvas->SearchMatch[slot] = everything;
    if (everything) return;
    const std::vector<std::string> words = FilterWords(LowerCaseUtf8(text));
    auto markChain = [slot](VXObjectCollection* folder) {
        // A broken file may hold a loop of parents; the walk ends after as many steps as folders.
        // A group above a canvas sits in object folders, so those count too.
        size_t steps = CanvasCollectionList().size() + ObjectCollectionList().size() + 1;
        for (; folder && steps > 0; folder = folder->Parent.current, --steps) folder->UpdateMarkers[slot] = 1;
    };
    for (VXObjectCollection* folder : CanvasCollectionList())
        if (folder && HoldsEveryWord(folder->Name.Text(), words)) markChain(folder);
    // The groups above a canvas are stage objects of any kind: a walk up from it ends after as
    // many steps as there are stage objects, which a loop of parents in a broken file cannot outlast.
    std::vector<ViewportActor*> stage;
    CollectAllActors(stage);
    for (VCanvas* canvas : canvases)
    {
        if (!HoldsEveryWord(canvas->Name.Text(), words)) continue;
        // A match shows the rows above it: its folders and its parent objects with theirs.
        size_t steps = stage.size() + 1;
        for (ViewportActor* a = canvas; a && steps > 0; a = a->Parent.current, --steps)
        {
            a->SearchMatch[slot] = 1;
            markChain(a->Collection.current);
        }
    }
}

bool CanvasController::MatchesCanvasFilter(const VXObject* object) const
{
    const int slot = SearchMatchSlot(kSearchContextCanvasMaps);
    if (const auto* folder = dynamic_cast<const VXObjectCollection*>(object)) return folder->UpdateMarkers[slot] != 0;
    if (const auto* actor = dynamic_cast<const ViewportActor*>(object)) return actor->SearchMatch[slot] != 0;
    return true;
}

// ---- the project section -----------------------------------------------------------------------

void CanvasController::WriteJson(JsonWriter& w) const
{
    w.StartObject();
    w.Key("Padding");
    w.Int(padding);
    w.Key("Zoom");
    WriteJsonVec2(w, zoom);
    w.Key("Pan.Content");
    WriteJsonVec2(w, panContent);
    w.Key("Pan.Target");
    WriteJsonVec2(w, panTarget);
    w.Key("Labels");
    w.Bool(showLabels);
    w.Key("Indicator");
    w.Bool(indicateTopLeft);
    w.Key("Indicator.FX");
    w.Bool(showFixturePixelCoordinates);
    w.EndObject();
}

void CanvasController::ReadJson(const rapidjson::Value& section)
{
    if (!section.IsObject()) return;
    int value = padding;
    if (ReadJsonInt("Padding", section, value)) padding = std::clamp(value, kCanvasPaddingMin, kCanvasPaddingMax);
    if (!ReadJsonVec2("Zoom", section, zoom)) zoom = glm::vec2(2.0f);
    // A zero or negative zoom would draw a pane at one point and the wheel would divide by it.
    for (int i = 0; i < 2; ++i) zoom[i] = std::isfinite(zoom[i]) ? std::clamp(zoom[i], kCanvasZoomMin, kCanvasZoomMax) : 2.0f;
    // A pan a float cannot hold keeps the pane's own: an infinite one would draw the pane
    // nowhere, and the wheel and drags would keep it so.
    auto pan = [&section](const char* key, glm::vec2& out) {
        const JsonValue* v = FindJsonMember(key, section);
        if (!v || !v->IsArray() || v->Size() != 2) return;
        const JsonValue& a = *v;
        const double limit = std::numeric_limits<float>::max();
        if (!a[0].IsNumber() || !a[1].IsNumber() || !(std::fabs(a[0].GetDouble()) <= limit) ||
            !(std::fabs(a[1].GetDouble()) <= limit))
            return;
        out = glm::vec2(static_cast<float>(a[0].GetDouble()), static_cast<float>(a[1].GetDouble()));
    };
    pan("Pan.Content", panContent);
    pan("Pan.Target", panTarget);
    // Present but not a JSON true reads as false, as older files wrote numbers here.
    auto flag = [&section](const char* key, bool& out) {
        if (const JsonValue* v = FindJsonMember(key, section)) out = v->IsBool() && v->GetBool();
    };
    flag("Labels", showLabels);
    flag("Indicator", indicateTopLeft);
    flag("Indicator.FX", showFixturePixelCoordinates);
}
