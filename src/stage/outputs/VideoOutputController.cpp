// The output maps controller: its settings, the display list, the fades, the per-frame step,
// and the content sources as a whole. The outputs' side is in VideoOutputControllerOutputs.cpp,
// the project section and the undo events in VideoOutputControllerJson.cpp.
#include "stage/outputs/VideoOutputController.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/VXItemCollection.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "stage/canvas/CanvasController.h"
#include "stage/outputs/ContentArea.h"
#include "stage/outputs/ContentSource.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/SceneRoot.h"
#include "stage/ViewportActor.h"
#include "stage/objects/Canvas.h"

#include <algorithm>
#include <chrono>

namespace
{
VideoOutputController*& ControllerSlot()
{
    static VideoOutputController* controller = nullptr;
    return controller;
}

void Detach(VXObject* owner, VXCallbackPropertyBase* property)
{
    if (!owner) return;
    auto& list = owner->Properties;
    list.erase(std::remove(list.begin(), list.end(), property), list.end());
}
}  // namespace

ScopedOutputMapsEdit::ScopedOutputMapsEdit()
{
    UndoController* undo = GetUndoController();
    if (undo && !undo->InTransaction())
    {
        undo->BeginTransaction("");
        mOpened = true;
    }
}

ScopedOutputMapsEdit::~ScopedOutputMapsEdit()
{
    if (!mOpened) return;
    if (UndoController* undo = GetUndoController()) undo->EndTransaction(true);
}

const std::vector<StandardResolution>& StandardResolutions()
{
    static const std::vector<StandardResolution> list = {
        {"HD", 1280, 720},     {"HD+", 1600, 900},     {"FHD", 1920, 1080},
        {"WUXGA", 1920, 1200}, {"WQXGA", 2560, 1600},  {"UW4K", 3840, 1600},
        {"UHD 4K", 3840, 2160}, {"DCI 4K", 4096, 2160}, {"8K", 7680, 4320},
    };
    return list;
}

DisplayList& GetDisplayList()
{
    static DisplayList list;
    return list;
}

VideoOutputControllerHooks& GetVideoOutputControllerHooks()
{
    static VideoOutputControllerHooks hooks;
    return hooks;
}

VideoOutputController* GetVideoOutputController() { return ControllerSlot(); }

VideoOutputController* CreateVideoOutputController(OutputWindowHost* host)
{
    if (!ControllerSlot()) ControllerSlot() = new VideoOutputController(host);
    return ControllerSlot();
}

void DestroyVideoOutputController()
{
    delete ControllerSlot();
    ControllerSlot() = nullptr;
}

// ---- construction ---------------------------------------------------------------------------

VideoOutputController::VideoOutputController(OutputWindowHost* host)
    : MasterOpacity(GlobalObject(), OutputMapsProp_MasterOpacity, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      MasterVolume(GlobalObject(), OutputMapsProp_MasterVolume, 1.0f, RecordPropertyChange, QueueLiveEditCallback),
      Dist(GlobalObject(), OutputMapsProp_Dist, false, RecordPropertyChange),
      LatencyOnPrimary(GlobalObject(), OutputMapsProp_LatencyOnPrimary, 3, RecordPropertyChange)
{
    Environment.host = host;
    if (VXDummyObject* global = GlobalObject())
        for (VXCallbackPropertyBase* p : {static_cast<VXCallbackPropertyBase*>(&MasterOpacity),
                                          static_cast<VXCallbackPropertyBase*>(&MasterVolume),
                                          static_cast<VXCallbackPropertyBase*>(&Dist),
                                          static_cast<VXCallbackPropertyBase*>(&LatencyOnPrimary)})
            global->AddProperty(p);
    EnumerateDisplays();
}

VideoOutputController::~VideoOutputController()
{
    // The controller goes with the program: the application closes the windows itself.
    RemoveAllOutputs(false);
    RemoveAllContentSources();
    VXObject* global = GlobalObject();
    Detach(global, &MasterOpacity);
    Detach(global, &MasterVolume);
    Detach(global, &Dist);
    Detach(global, &LatencyOnPrimary);
}

// ---- displays -------------------------------------------------------------------------------

void VideoOutputController::EnumerateDisplays()
{
    std::vector<DisplayInfo> found;
    if (const auto& enumerate = GetVideoOutputControllerHooks().enumerateDisplays)
    {
        if (!enumerate(found)) return;
    }
    else
    {
        found.push_back(DisplayInfo{0, 0, 1920, 1080, 60});
    }
    DisplayList& list = GetDisplayList();
    list.clear();
    Environment.localDisplays.clear();
    for (const DisplayInfo& d : found)
    {
        list.push_back(std::make_unique<DisplayInfo>(d));
        Environment.localDisplays.push_back({d.Left, d.Top, d.Right, d.Bottom, d.RefreshRate});
    }
}

void VideoOutputController::AssignDisplayRefreshRates()
{
    for (VideoOutput* output : Outputs)
    {
        const glm::ivec2 p = output->Position.Value();
        const glm::ivec2 s = output->Resolution.Value();
        // The far edges are summed wide: a stored position or size may lie near the integer limit.
        const int64_t right = static_cast<int64_t>(p.x) + s.x, bottom = static_cast<int64_t>(p.y) + s.y;
        for (const auto& d : GetDisplayList())
            if (d->Left <= p.x && d->Top <= p.y && right <= d->Right && bottom <= d->Bottom)
            {
                output->DisplayRefreshRate = d->RefreshRate;
                break;
            }
    }
}

// ---- fades ------------------------------------------------------------------------------------

double VideoOutputController::Now() const
{
    if (const auto& now = GetVideoOutputControllerHooks().nowSeconds) return now();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

float VideoOutputController::Fade::Value(double now) const
{
    if (duration <= 0.0 || now - start >= duration) return to;
    const double t = std::max(0.0, now - start) / duration;
    return static_cast<float>(from + (to - from) * t);
}

void VideoOutputController::StartFade(Fade& fade, bool& fading, float from, float to)
{
    // A full fade takes two seconds; from part of the way it takes that part of them. The same
    // fade asked for again while it runs (the Primary passes a machine's own fade back to it)
    // is the running one: it goes on and ends when it would have. A fade the other way starts
    // from where the running one is now, not where the last frame left it.
    const double now = Now();
    if (fading && fade.to == to) return;
    fade.from = fading ? fade.Value(now) : from;
    fade.to = to;
    fade.start = now;
    fade.duration = 2.0 * std::abs(static_cast<double>(to) - fade.from);
    fading = true;
}

void VideoOutputController::FadeUp() { StartFade(mOpacityFade, mFadingOpacity, MasterOpacity.Value(), 1.0f); }
void VideoOutputController::FadeDown() { StartFade(mOpacityFade, mFadingOpacity, MasterOpacity.Value(), 0.0f); }
void VideoOutputController::VolumeUp() { StartFade(mVolumeFade, mFadingVolume, MasterVolume.Value(), 1.0f); }
void VideoOutputController::VolumeDown() { StartFade(mVolumeFade, mFadingVolume, MasterVolume.Value(), 0.0f); }

// ---- freezing and selection -------------------------------------------------------------------

void VideoOutputController::SetFreezeAll(bool frozen)
{
    ScopedOutputMapsEdit edit;
    for (VideoOutput* output : Outputs)
        if (output->Freeze.Value() != frozen) output->Freeze.Set(frozen, 0);
    RecountFrozen = true;
}

void VideoOutputController::ClearSelection()
{
    SelectedObjects.clear();
    SelectedCollections.clear();
    for (ContentSource* source : ContentSources)
    {
        if (source->DefaultArea) source->DefaultArea->SelectMode = 0;
        for (InputContentArea* area : source->Areas) area->SelectMode = 0;
    }
    for (VideoOutput* output : Outputs)
    {
        if (output->RootBlock) output->RootBlock->SelectMode = 0;
        for (OutputContentArea* area : output->Blocks) area->SelectMode = 0;
    }
    ClearLayoutSelections();
}

// ---- the per-frame step -----------------------------------------------------------------------

void VideoOutputController::UpdateOutputWindows()
{
    ServeMainWindowRequests();
    const VideoOutputControllerHooks& hooks = GetVideoOutputControllerHooks();
    // The refresh rate the run loop follows; a change is logged only for support sessions and
    // shows as a spike on the performance monitor's display-sync graph.
    const int32_t rate = hooks.refreshRate ? hooks.refreshRate() : 60;
    const bool rateChanged = rate != LastRefreshRate;
    if (rateChanged)
    {
        if (IsRemoteSupportMode())
            LogMessage("Output", LogLevel_Info, "Syncing to display refresh rate. Adjust this in Output Maps window.");
        LastRefreshRate = rate;
    }
    if (hooks.displaySyncSample) hooks.displaySyncSample(rateChanged ? 1000.0f : 0.0f);

    if (mFadingOpacity)
    {
        const double now = Now();
        MasterOpacity.SetSilently(mOpacityFade.Value(now));
        if (mOpacityFade.Done(now)) mFadingOpacity = false;
    }
    if (mFadingVolume)
    {
        const double now = Now();
        MasterVolume.SetSilently(mVolumeFade.Value(now));
        if (mVolumeFade.Done(now)) mFadingVolume = false;
    }

    if (PasteRequested)
    {
        PasteRequested = false;
        PasteAreas();
    }

    // The areas of an object taken off the OBJECTS pane (its flag, or a folder up its chain,
    // hidden there) or disabled after they were picked are no longer drawn or outlined: they
    // leave the selection, so that Delete, the nudges and the menus act on none of them unseen.
    for (ContentSource* source : ContentSources)
    {
        if (ShownInOutputMap(source->Object) && !OutputMapObjectDisabled(source->Object)) continue;
        if (source->DefaultArea) source->DefaultArea->SelectMode = 0;
        for (InputContentArea* area : source->Areas) area->SelectMode = 0;
    }

    if (DeleteRequested)
    {
        ForgetGestures();
        ScopedOutputMapsEdit edit;
        for (ContentSource* source : ContentSources)
        {
            std::vector<InputContentArea*> marked;
            for (InputContentArea* area : source->Areas)
                if (area->MarkedForDeletion) marked.push_back(area);
            for (InputContentArea* area : marked)
            {
                // A canvas's area may also be shown on receiving stage objects: the canvas maps
                // let go of it there too (and of the outputs' areas with it).
                if (CanvasController* canvases = source->OwnedByObject ? GetCanvasController() : nullptr)
                    canvases->RemoveOutputAreasOfInput(area);
                else
                    RemoveOutputAreasOfInput(area);
                source->RemoveArea(area);
            }
        }
        for (VideoOutput* output : Outputs)
        {
            std::vector<OutputContentArea*> marked;
            for (OutputContentArea* area : output->Blocks)
                if (area->MarkedForDeletion) marked.push_back(area);
            for (OutputContentArea* area : marked) output->RemoveArea(area);
        }
        DeleteRequested = false;
    }

    if (Environment.recountFrozen)
    {
        Environment.recountFrozen = false;
        RecountFrozen = true;
    }
    if (RecountFrozen)
    {
        mFrozenCount = 0;
        for (VideoOutput* output : Outputs)
            if (output->Freeze.Value()) ++mFrozenCount;
        RecountFrozen = false;
    }

    // Nodes added to or removed from a layout since the last frame join or leave it before
    // anything renders.
    ApplyLayoutEdits();
    for (ContentSource* source : ContentSources)
        if (!source->OwnedByObject) source->UpdateAreas();
    // Canvases carry their own sources; their areas show this frame's content too, also when
    // nothing rendered into the canvas. Each canvas takes its frame step here, after the
    // layers have drawn: a test pattern is drawn, and a canvas that nothing drew into this
    // frame turns opaque black instead of keeping the picture of a layer that has ended. A
    // canvas however it came (read, pasted, brought back by an undo) is listed here too, so
    // that it can go onto an output.
    if (SceneRoot* root = GetSceneRoot())
        for (VCanvas* canvas : root->CanvasCollection.items)
        {
            if (!canvas || !canvas->SourceEntry) continue;
            AddContentSourceFor(canvas);
            canvas->UpdateFrame();
            canvas->SourceEntry->UpdateAreas();
        }
    // The outputs read the master opacity and the Primary's delay of this frame.
    Environment.masterOpacity = MasterOpacity.Value();
    Environment.latencyOnPrimary = LatencyOnPrimary.Value();
    for (VideoOutput* output : Outputs) output->UpdateWindow();
    for (VideoOutput* output : Outputs) output->RenderContent();
    for (VideoOutput* output : Outputs) output->ReleaseWindow();
    CloseHandedOverWindows();
}

// ---- content sources --------------------------------------------------------------------------

void VideoOutputController::RequestRelink()
{
    // The timeline manager rebuilds the machine lists two frames after a structural edit.
    if (auto& refresh = GetObjectModelHooks().requestContentRefresh) refresh();
}

std::string ContentSourceEntryJson(ContentSource& source)
{
    std::string out;
    JsonWriter w(out);
    source.WriteJson(w);
    return out;
}

void VideoOutputController::RecordSourceEvent(int32_t event, ContentSource& source)
{
    UndoController* undo = GetUndoController();
    if (!undo || !InTransaction() || UndoSuppressDepth() > 0) return;
    undo->RecordContentSourceEvent(event, ContentSourceEntryJson(source));
}

bool VideoOutputController::AddContentSource(ContentSource* source)
{
    if (!source) return false;
    ContentSources.push_back(source);
    if (source->Object && !source->Object->SourceEntry) source->Object->SourceEntry = source;
    RecordSourceEvent(UndoEvent_Added, *source);
    return true;
}

ContentSource* VideoOutputController::AddContentSourceFor(ViewportActor* object, bool modelsToo)
{
    if (!object || !object->HasCapability(CapabilityFlags_OffersContent)) return nullptr;
    // A 3D model made empty on the stage shows the content mapped onto its surfaces and is no
    // source of the output maps; one placed from its asset is given its entry by the placement
    // itself. A pasted or duplicated model is a source, as the one it was copied from is: its
    // mapped picture can go onto an output like the original's.
    if (object->Type == ViewportActorType_Model3D && !modelsToo) return nullptr;
    if (ContentSource* own = object->SourceEntry; own && own->OwnedByObject)
    {
        // A canvas carries its entry itself: listing it is all the output maps do, with no
        // undo record, since the entry comes and goes with the canvas.
        if (std::find(ContentSources.begin(), ContentSources.end(), own) != ContentSources.end()) return nullptr;
        ContentSources.push_back(own);
        RequestRelink();
        return own;
    }
    if (object->SourceEntry) return nullptr;
    auto* source = new ContentSource(object);
    AddContentSource(source);
    return source;
}

void VideoOutputController::ForgetContentSource(const ContentSource* source)
{
    // A drag's snap points, the Shift cut and the menus may name the source or its areas; an
    // undo or a peer's record can take it away mid-gesture, and a source made later may sit at
    // the same address.
    ForgetGestures();
    ContentSources.erase(std::remove(ContentSources.begin(), ContentSources.end(), source), ContentSources.end());
    DrawnPositions.erase(source);
}

void VideoOutputController::RemoveAllContentSources()
{
    ForgetGestures();
    std::vector<ContentSource*> sources;
    sources.swap(ContentSources);
    for (ContentSource* source : sources)
    {
        if (source->OwnedByObject) continue;  // its object keeps it
        // At shut-down the objects may be gone already: only a listed one is touched.
        ViewportActor* object = source->Object;
        if (object && IsObjectListed(static_cast<VXObject*>(object)) && object->SourceEntry == source)
            object->SourceEntry = nullptr;
        delete source;
    }
}

void VideoOutputController::RemoveOutputAreasOfInput(InputContentArea* inputArea)
{
    if (!inputArea) return;
    for (VideoOutput* output : Outputs)
    {
        std::vector<OutputContentArea*> showing;
        for (OutputContentArea* area : output->Blocks)
            if (area->InputArea == inputArea) showing.push_back(area);
        for (OutputContentArea* area : showing) output->RemoveArea(area);
    }
}

void VideoOutputController::DestroySource(ContentSource* source, bool record)
{
    if (source->OwnedByObject)
    {
        ForgetContentSource(source);
        return;
    }
    if (record) RecordSourceEvent(UndoEvent_Removed, *source);
    ContentSources.erase(std::remove(ContentSources.begin(), ContentSources.end(), source), ContentSources.end());
    if (source->Object && source->Object->SourceEntry == source) source->Object->SourceEntry = nullptr;
    delete source;
}

void VideoOutputController::RemoveSourcesOf(ViewportActor* object)
{
    // Every source of the object goes, with every output area that shows one of its areas: a
    // duplicate entry must not leave areas pointing at a destroyed one.
    std::vector<ContentSource*> sources;
    for (ContentSource* source : ContentSources)
        if (source->Object == object) sources.push_back(source);
    std::vector<ContentSource*> unlink = sources;
    if (object->SourceEntry && std::find(unlink.begin(), unlink.end(), object->SourceEntry) == unlink.end())
        unlink.push_back(object->SourceEntry);
    for (ContentSource* source : unlink)
    {
        RemoveOutputAreasOfInput(source->DefaultArea);
        for (InputContentArea* area : source->Areas) RemoveOutputAreasOfInput(area);
    }
    for (ContentSource* source : sources) DestroySource(source, true);
}

void VideoOutputController::OnObjectRemoved(const RemovalPayload& removed)
{
    // The layouts of the outputs' areas and root blocks hold objects in their nodes' pins as a
    // layer's program does.
    if (!std::any_cast<MachineEntry*>(&removed))
        for (VideoOutput* output : Outputs)
        {
            if (!output) continue;
            for (OutputContentArea* area : output->Blocks)
                if (area) TellNodeProgramOfRemoval(area->OwnedNodeWindow(), removed);
            if (output->RootBlock) TellNodeProgramOfRemoval(output->RootBlock->OwnedNodeWindow(), removed);
        }
    ViewportActor* object = nullptr;
    if (const auto* canvas = std::any_cast<VCanvas*>(&removed)) object = *canvas;
    else if (const auto* actor = std::any_cast<ViewportActor*>(&removed)) object = *actor;
    else if (const auto* any = std::any_cast<VXObject*>(&removed))
    {
        object = dynamic_cast<ViewportActor*>(*any);
        if (auto* collection = dynamic_cast<VXItemCollection*>(*any)) OnCollectionRemoved(collection);
    }
    else if (const auto* machine = std::any_cast<MachineEntry*>(&removed))
    {
        OnMachineRemoved(*machine);
        return;
    }
    if (!object) return;
    ForgetGestures();
    // The selection lists hold no removed object.
    SelectedObjects.erase(std::remove(SelectedObjects.begin(), SelectedObjects.end(), object), SelectedObjects.end());
    RemoveSourcesOf(object);
}

void VideoOutputController::OnCollectionRemoved(VXItemCollection* collection)
{
    SelectedCollections.erase(std::remove(SelectedCollections.begin(), SelectedCollections.end(), collection),
                              SelectedCollections.end());
}
