// The projection study's controller: its lifecycle, the per-frame step that starts and stops it,
// the live records kept in step with the two lists, removals, clearing, the project section and
// its registration.
#include "stage/ProjectionStudy.h"

#include "core/object/MasterObjectList.h"
#include "core/object/ObjectModelHooks.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/wiring/Registrar.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageHierarchy.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"
#include "stage/objects/VProjector.h"

#include <algorithm>
#include <cmath>
#include <rapidjson/document.h>

namespace
{
constexpr const char* kCategory = "Projection study";
// Its place in the project reset order.
constexpr int kResetProjectionStudy = 12;

std::unique_ptr<ProjectionStudyController>& OwnedStudy()
{
    static std::unique_ptr<ProjectionStudyController> study;
    return study;
}

bool Holds(const std::vector<ViewportActor*>& items, const ViewportActor* object)
{
    return std::find(items.begin(), items.end(), object) != items.end();
}

// The projectors' list lights the study and the objects' list is lit: a projector is never a
// lit surface and nothing else lights the stage, whichever list a file or a record names it in.
bool BelongsInProjectors(const ViewportActor* o) { return o && o->Type == ViewportActorType_Projector; }
bool BelongsInBatches(const ViewportActor* o) { return o && o->Type != ViewportActorType_Projector; }

void DetachFromGlobal(VXCallbackPropertyBase* property)
{
    if (VXDummyObject* global = GlobalObject())
    {
        auto& list = global->Properties;
        list.erase(std::remove(list.begin(), list.end(), property), list.end());
    }
}

// Stored lists alternate "ID" strings with ids; plain id arrays read the same way. Only ids
// of live stage objects are taken.
void ReadObjectList(const rapidjson::Value& section, const char* key, VXObjectCollectionProperty<ViewportActor>& list,
                    bool (*belongs)(const ViewportActor*))
{
    const JsonValue* array = FindJsonMember(key, section);
    if (!array) return;
    if (!array->IsArray())
    {
        LogMessage(kCategory, LogLevel_Warning, "\"%s\" is not a list; no objects read from it", key);
        return;
    }
    for (const JsonValue& v : array->GetArray())
    {
        if (v.IsString()) continue;
        if (!v.IsUint())
        {
            LogMessage(kCategory, LogLevel_Warning, "Skipped an entry of \"%s\" that is not an object id", key);
            continue;
        }
        ViewportActor* actor = AsViewportActor(FindObjectById(v.GetUint()));
        if (!actor)
        {
            LogMessage(kCategory, LogLevel_Warning, "Skipped object %u of \"%s\": no such stage object", v.GetUint(), key);
            continue;
        }
        if (!belongs(actor))
        {
            LogMessage(kCategory, LogLevel_Warning, "Skipped object %u of \"%s\": \"%s\" is not of that list's kind",
                       v.GetUint(), key, actor->Name.Text());
            continue;
        }
        if (Holds(list.items, actor))
        {
            LogMessage(kCategory, LogLevel_Warning, "Skipped object %u of \"%s\": listed twice", v.GetUint(), key);
            continue;
        }
        list.items.push_back(actor);
    }
}

void WriteObjectList(JsonWriter& w, const char* key, const std::vector<ViewportActor*>& items)
{
    w.Key(key);
    w.StartArray();
    for (const ViewportActor* a : items)
    {
        if (!a) continue;
        w.String("ID");
        w.Uint(a->VXId());
    }
    w.EndArray();
}

// A number of the section, kept when the value is no finite number or lies outside its range.
void ReadNumber(const rapidjson::Value& section, const char* key, float& out, float lo, float hi)
{
    const JsonValue* v = FindJsonMember(key, section);
    if (!v) return;
    if (!v->IsNumber() || !std::isfinite(v->GetDouble()) || v->GetDouble() < lo || v->GetDouble() > hi)
    {
        LogMessage(kCategory, LogLevel_Warning, "Ignored \"%s\": not a number from %g to %g", key, lo, hi);
        return;
    }
    out = static_cast<float>(v->GetDouble());
}

void ReadWhole(const rapidjson::Value& section, const char* key, int32_t& out, int32_t lo, int32_t hi)
{
    const JsonValue* v = FindJsonMember(key, section);
    if (!v) return;
    if (!v->IsInt() || v->GetInt() < lo || v->GetInt() > hi)
    {
        LogMessage(kCategory, LogLevel_Warning, "Ignored \"%s\": not a whole number from %d to %d", key, lo, hi);
        return;
    }
    out = v->GetInt();
}
}  // namespace

// ---- lifecycle ------------------------------------------------------------------------------

ProjectionStudyController::ProjectionStudyController()
    : Projectors(GlobalObject(), kStudyProjectorsPropertyId, &RecordPropertyChange),
      Batches(GlobalObject(), kStudyBatchesPropertyId, &RecordPropertyChange)
{
    if (VXDummyObject* global = GlobalObject())
    {
        global->AddProperty(&Projectors);
        global->AddProperty(&Batches);
        mOnGlobalObject = true;
    }
}

ProjectionStudyController::~ProjectionStudyController()
{
    if (!mOnGlobalObject) return;
    DetachFromGlobal(&Projectors);
    DetachFromGlobal(&Batches);
}

int MaxStudyProjectors() { return StudyProjectorLimit(); }

int& ProjectionStudyShadowMapSize()
{
    static int size = 512;
    return size;
}

ProjectionStudyController* GetProjectionStudy() { return OwnedStudy().get(); }

ProjectionStudyController& CreateProjectionStudy()
{
    OwnedStudy() = std::make_unique<ProjectionStudyController>();
    return *OwnedStudy();
}

void DestroyProjectionStudy() { OwnedStudy().reset(); }

bool ProjectionStudyRunning()
{
    const ProjectionStudyController* study = GetProjectionStudy();
    return study && study->Running;
}

// ---- per frame ------------------------------------------------------------------------------

void ProjectionStudyController::StartRunning()
{
    // Nothing stays selected behind the study's picture: objects, timeline elements, assets,
    // output and canvas maps and global variables.
    ClearSelections(SelectionSet_Objects | SelectionSet_TimelineElements | SelectionSet_Assets |
                    SelectionSet_OutputMaps | SelectionSet_GlobalVariables | SelectionSet_CanvasMaps);
    Running = true;
}

void ProjectionStudyController::Update()
{
    if (ResyncPending)
    {
        Resync();
        ResyncPending = false;
    }
    // One waiting object joins per frame, the first whose mesh is there: one that never gets a
    // mesh (a prop without a model) keeps none behind it waiting. A stopped study takes them in
    // too: it can be started only once it has a surface record, and a model chosen while it
    // loads, or reloaded while the study is off, would otherwise never give it one.
    WaitingObjects.erase(std::remove(WaitingObjects.begin(), WaitingObjects.end(), nullptr), WaitingObjects.end());
    const auto ready = std::find_if(WaitingObjects.begin(), WaitingObjects.end(),
                                    [](const ViewportActor* o) { return o->MeshBuilt && o->Mesh; });
    if (ready != WaitingObjects.end())
    {
        ViewportActor* joining = *ready;
        WaitingObjects.erase(ready);
        AddStudyObject(joining);
    }
    if (Enabled && !Running)
    {
        StartRunning();
        return;
    }
    if (Enabled && Running)
    {
        if (showGround)
        {
            if (!GroundBatch || GroundDirty)
                if (const StageViewport* viewport = GetStageViewport()) GroundBatch = viewport->BuildFloorMesh();
            GroundDirty = false;
        }
        else
            GroundBatch.reset();
        // A surface that built its mesh again (a primitive's radius edited, a screen's shape
        // changed) is studied with the new one: the record would otherwise keep drawing, and
        // casting the shadow of, the shape it had when it joined.
        for (const std::shared_ptr<StudyBatch>& b : StudyObjects)
        {
            if (!b->Object || !b->Object->MeshBuilt || !b->Object->Mesh) continue;
            if (!b->NeedsRebuild && b->Batch == b->Object->Mesh) continue;
            b->Batch = b->Object->Mesh;
            b->NeedsRebuild = false;
        }
        return;
    }
    if (!Enabled && Running)
    {
        // The records and their shadow maps stay for the next start.
        Running = false;
        GroundBatch.reset();
    }
}

void ProjectionStudyController::RefreshAfterLoad()
{
    Update();
    if (EnableAfterLoad) Enabled = true;
    EnableAfterLoad = false;
}

// ---- the lists and the records --------------------------------------------------------------

bool ProjectionStudyController::Contains(const ViewportActor* object) const
{
    return object && (Holds(Projectors.items, object) || Holds(Batches.items, object));
}

int ProjectionStudyController::ActiveProjectorCount() const
{
    int n = 0;
    for (const std::shared_ptr<StudyProjector>& p : StudyProjectors)
        if (p->Active) ++n;
    return n;
}

bool ProjectionStudyController::AddStudyObject(ViewportActor* object)
{
    if (!object) return false;
    const size_t before = StudyObjects.size();
    if (object->Type == ViewportActorType_Projector)
    {
        auto record = std::make_shared<StudyProjector>();
        record->Projector = dynamic_cast<VProjector*>(object);
        if (!record->Projector) return false;
        // A limit counts every record, active or not; a projector beyond it never becomes
        // active later, also when active ones leave.
        if (static_cast<int>(StudyProjectors.size()) < MaxStudyProjectors())
        {
            record->Shadow = std::make_shared<ShadowMap>();
            record->Shadow->Reset(ProjectionStudyShadowMapSize());
        }
        else
        {
            record->Active = false;
            LogMessage(kCategory, LogLevel_Warning, "Maximum number of projectors reached (%d).", MaxStudyProjectors());
        }
        StudyProjectors.push_back(std::move(record));
        return false;
    }
    if (object->MeshBuilt && object->Mesh)
    {
        auto record = std::make_shared<StudyBatch>();
        record->Object = object;
        record->Batch = object->Mesh;
        StudyObjects.push_back(std::move(record));
    }
    else if (!Holds(WaitingObjects, object))
        // A model or prop still reading its file joins once its mesh is there.
        WaitingObjects.push_back(object);
    return StudyObjects.size() != before;
}

bool ProjectionStudyController::RemoveStudyObject(ViewportActor* object)
{
    if (!object) return false;
    bool removed = false;
    for (auto it = StudyProjectors.begin(); it != StudyProjectors.end();)
    {
        if (static_cast<ViewportActor*>((*it)->Projector) != object)
        {
            ++it;
            continue;
        }
        if ((*it)->Shadow) (*it)->Shadow->Release();
        it = StudyProjectors.erase(it);
        removed = true;
    }
    for (auto it = StudyObjects.begin(); it != StudyObjects.end();)
    {
        if ((*it)->Object != object)
        {
            ++it;
            continue;
        }
        it = StudyObjects.erase(it);
        removed = true;
    }
    return removed;
}

void ProjectionStudyController::Resync()
{
    std::vector<ViewportActor*> add, remove;
    for (ViewportActor* p : Projectors.items)
    {
        const bool known = std::any_of(StudyProjectors.begin(), StudyProjectors.end(),
                                       [p](const auto& r) { return static_cast<ViewportActor*>(r->Projector) == p; });
        if (BelongsInProjectors(p) && !known && !Holds(add, p)) add.push_back(p);
    }
    for (ViewportActor* o : Batches.items)
    {
        const bool known = std::any_of(StudyObjects.begin(), StudyObjects.end(),
                                       [o](const auto& r) { return r->Object == o; });
        if (BelongsInBatches(o) && !known && !Holds(WaitingObjects, o) && !Holds(add, o)) add.push_back(o);
    }
    for (const auto& r : StudyProjectors)
    {
        ViewportActor* p = r->Projector;
        if (!Holds(Projectors.items, p) && !Holds(remove, p)) remove.push_back(p);
    }
    for (const auto& r : StudyObjects)
        if (!Holds(Batches.items, r->Object) && !Holds(remove, r->Object)) remove.push_back(r->Object);
    // A waiting model taken off the list waits no more.
    WaitingObjects.erase(std::remove_if(WaitingObjects.begin(), WaitingObjects.end(),
                                        [this](ViewportActor* o) { return !Holds(Batches.items, o); }),
                         WaitingObjects.end());
    for (ViewportActor* o : add) AddStudyObject(o);
    for (ViewportActor* o : remove) RemoveStudyObject(o);
}

void ProjectionStudyController::OnObjectRemoved(const RemovalPayload& payload)
{
    ViewportActor* actor = AsViewportActor(RemovedObjectOf(payload));
    if (!actor) return;
    WaitingObjects.erase(std::remove(WaitingObjects.begin(), WaitingObjects.end(), actor), WaitingObjects.end());
    if (RemoveStudyObject(actor))
    {
        LogMessage(kCategory, LogLevel_Info, "Removing \"%s\" from projection study", actor->Name.Text());
        ResyncPending = true;
    }
    // The lists let go of the object too, or they would hold a dead pointer that the next
    // resync takes up again. Inside the removal's undo step the erase is recorded, so undoing
    // the removal puts the object back on the list; otherwise it goes silently.
    // Every entry goes: a list that came to hold it twice (a peer's record) keeps no dead one.
    const bool recorded = InTransaction();
    for (VXObjectCollectionProperty<ViewportActor>* list : {&Projectors, &Batches})
        while (Holds(list->items, actor)) EraseFromList(*list, actor, recorded);
    if (!Enabled) return;
    if (StudyProjectors.empty())
    {
        LogMessage(kCategory, LogLevel_Info, "Stopping projection study (no projectors)");
        Enabled = false;
    }
    else if (StudyObjects.empty())
    {
        LogMessage(kCategory, LogLevel_Info, "Stopping projection study (no objects)");
        Enabled = false;
    }
}

void ProjectionStudyController::Clear()
{
    for (const std::shared_ptr<StudyProjector>& p : StudyProjectors)
        if (p->Shadow) p->Shadow->Release();
    StudyProjectors.clear();
    StudyObjects.clear();
    WaitingObjects.clear();
    Projectors.items.clear();
    Batches.items.clear();
    Enabled = false;
    EnableAfterLoad = false;
    ResyncPending = false;
    Update();
    // The next project starts from the defaults: a file that lacks a setting does not take
    // the one of the project before.
    StudyMode = StudyMode_ProjectedContent;
    IgnoreNormals = false;
    ShadowTechnique = 0;
    EnableNormSlopeOffset = false;
    RandomOffset = 0.032f;
    DepthBias = -0.0005f;
    TargetLux = 1024.0f;
    RandomSamples = 32;
    PixelSize = 1;
    showPeople = false;
    showGround = true;
    // The GL resources go while the context still lives; they are made again on use.
    mLuxRamp.reset();
    mWhite.reset();
}

// ---- project section ------------------------------------------------------------------------

void ProjectionStudyController::WriteJson(JsonWriter& w) const
{
    w.StartObject();
    w.Key("Enabled");
    w.Bool(Running);
    w.Key("StudyMode");
    w.Int(StudyMode);
    w.Key("IgnoreNormals");
    w.Bool(IgnoreNormals);
    WriteObjectList(w, "Projectors", Projectors.items);
    WriteObjectList(w, "Batches", Batches.items);
    w.Key("DepthBias");
    w.Float(DepthBias);
    w.Key("ShadowTechnique");
    w.Int(ShadowTechnique);
    w.Key("RandomOffset");
    w.Float(RandomOffset);
    w.Key("RandomSamples");
    w.Int(RandomSamples);
    w.Key("EnableNormSlopeOffset");
    w.Bool(EnableNormSlopeOffset);
    w.Key("TargetLux");
    w.Float(TargetLux);
    w.Key("PixelSize");
    w.Int(PixelSize);
    w.Key("showPeople");
    w.Bool(showPeople);
    w.Key("showGround");
    w.Bool(showGround);
    w.EndObject();
}

void ProjectionStudyController::ReadJson(const rapidjson::Value& json)
{
    if (!json.IsObject())
    {
        LogMessage(kCategory, LogLevel_Warning, "The projection study section is not an object; the study keeps its settings");
        return;
    }
    bool flag = false;
    if (ReadJsonBool("Enabled", json, flag)) EnableAfterLoad = flag;
    ReadWhole(json, "StudyMode", StudyMode, 0, 3);
    ReadJsonBool("IgnoreNormals", json, IgnoreNormals);
    ReadObjectList(json, "Projectors", Projectors, BelongsInProjectors);
    ReadObjectList(json, "Batches", Batches, BelongsInBatches);
    ReadNumber(json, "DepthBias", DepthBias, -1.0f, 1.0f);
    ReadWhole(json, "ShadowTechnique", ShadowTechnique, 0, 3);
    ReadNumber(json, "RandomOffset", RandomOffset, -5.0f, 5.0f);
    ReadWhole(json, "RandomSamples", RandomSamples, 1, 32);
    ReadJsonBool("EnableNormSlopeOffset", json, EnableNormSlopeOffset);
    ReadNumber(json, "TargetLux", TargetLux, 1.0f, 536870912.0f);
    ReadWhole(json, "PixelSize", PixelSize, 1, 512);
    ReadJsonBool("showPeople", json, showPeople);
    ReadJsonBool("showGround", json, showGround);
    if (!Projectors.items.empty() || !Batches.items.empty()) ResyncPending = true;
}

// ---- registration ---------------------------------------------------------------------------

void RegisterProjectionStudy(Registrar& r)
{
    r.Controller(ControllerRow::ProjectionStudy, [] { CreateProjectionStudy(); });
    r.Update(UpdateRow::ProjectionStudy, [] {
        if (ProjectionStudyController* study = GetProjectionStudy()) study->Update();
    });
    r.Shutdown(ShutdownRow::ProjectionStudy, [] {
        if (ProjectionStudyController* study = GetProjectionStudy()) study->Clear();
    });
    r.Reset(kResetProjectionStudy, [] {
        if (ProjectionStudyController* study = GetProjectionStudy()) study->Clear();
    });
    r.Removal(RemovalStep::ProjectionStudy, [](const RemovalPayload& payload) {
        if (ProjectionStudyController* study = GetProjectionStudy()) study->OnObjectRemoved(payload);
    });
    // Undo, redo and peers change the lists on the global object: the records follow at the
    // next update.
    GetObjectModelHooks().onProjectionStudyCollectionsChanged = [] {
        if (ProjectionStudyController* study = GetProjectionStudy()) study->ResyncPending = true;
    };
    r.Section(
        "ProjectionStudy",
        [](const rapidjson::Value& section) {
            if (ProjectionStudyController* study = GetProjectionStudy()) study->ReadJson(section);
        },
        [](JsonWriter& w, bool) {
            if (const ProjectionStudyController* study = GetProjectionStudy())
                study->WriteJson(w);
            else
            {
                w.StartObject();
                w.EndObject();
            }
        });
    r.WindowBody(kProjectionStudyToolWindow, [] {
        if (ProjectionStudyController* study = GetProjectionStudy()) study->DrawWindow();
    });
    if (StageViewport* viewport = GetStageViewport())
    {
        ViewportInteractionLinks& links = viewport->links;
        links.projectionStudyActive = &ProjectionStudyRunning;
        links.drawProjectionStudy = [] {
            if (ProjectionStudyController* study = GetProjectionStudy()) study->Render();
        };
        links.projectionStudyShowsProps = [] {
            const ProjectionStudyController* study = GetProjectionStudy();
            return study && study->showPeople;
        };
        links.projectionStudyContains = [](const ViewportActor* a) {
            const ProjectionStudyController* study = GetProjectionStudy();
            return study && study->Contains(a);
        };
        links.floorRebuilt = [] {
            if (ProjectionStudyController* study = GetProjectionStudy()) study->GroundDirty = true;
        };
    }
}

void UnregisterProjectionStudy()
{
    GetObjectModelHooks().onProjectionStudyCollectionsChanged = nullptr;
    if (StageViewport* viewport = GetStageViewport())
    {
        ViewportInteractionLinks& links = viewport->links;
        links.projectionStudyActive = nullptr;
        links.drawProjectionStudy = nullptr;
        links.projectionStudyShowsProps = nullptr;
        links.projectionStudyContains = nullptr;
        links.floorRebuilt = nullptr;
    }
    DestroyProjectionStudy();
}
