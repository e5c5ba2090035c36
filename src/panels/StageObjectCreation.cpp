#include "panels/StageObjectCreation.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "core/util/RandomFloat.h"
#include "catalogue/VLayerWindow.h"
#include "variables/VVariableList.h"
#include "stage/ViewportActor.h"
#include "stage/objects/MarkerAndNull.h"
#include "stage/objects/Primitive.h"
#include "stage/objects/StageObjectInsertion.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/VThrower.h"
#include "stage/objects/VVideoScreen.h"
#include "panels/ModelPlacing.h"

#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>
#include <utility>

namespace
{
std::map<int32_t, NewStageObjectMaker>& Makers()
{
    static std::map<int32_t, NewStageObjectMaker> makers;
    return makers;
}
}  // namespace

// ---- kind lists ---------------------------------------------------------------------------

std::span<VLabel> VideoScreenKinds() { return VideoScreenTypeLabels; }

std::span<VLabel> ThrowerKinds() { return ThrowerTypeLabels; }

std::span<const VLabel> PrimitiveKinds() { return PrimitiveShapeLabels; }

void MakeKindDefault(std::span<VLabel> kinds, size_t index)
{
    SwapLabelToFront(kinds, index < kinds.size() ? static_cast<int>(index) : -1);
}

void ResetStageKindLists() { ResetStageTypeMenuOrder(); }

glm::ivec2 ResolutionPresetSize(int32_t preset)
{
    switch (preset)
    {
    case 0: return {3840, 2160};
    case 1: return {1920, 1200};
    case 2: return {1920, 1080};
    case 3: return {1280, 720};
    default: return {640, 360};
    }
}

// ---- where objects land --------------------------------------------------------------------

glm::vec2& LastViewportClick()
{
    static glm::vec2 click{0.0f};
    return click;
}

glm::vec3 RandomPointNearOrigin()
{
    const float x = RandomFloat() * 2.0f - 1.0f;
    const float z = RandomFloat() * 2.0f - 1.0f;
    return {x, 1.0f, z};
}

// ---- the maker table -------------------------------------------------------------------------

void SetNewStageObjectMaker(int32_t type, NewStageObjectMaker maker)
{
    if (maker)
        Makers()[type] = std::move(maker);
    else
        Makers().erase(type);
}

bool HasNewStageObjectMaker(int32_t type) { return Makers().count(type) != 0; }

const char* NewStageObjectKindLabel(int32_t type)
{
    switch (type)
    {
    case ViewportActorType_Canvas: return "Canvas";
    case ViewportActorType_VideoScreen: return "Video screen";
    case ViewportActorType_CurvedVideoScreen: return "Curved video screen";
    case ViewportActorType_Thrower: return "Thrower";
    case ViewportActorType_Projector: return "Projector";
    case ViewportActorType_Fixture: return "DMX fixture";
    case ViewportActorType_FixturePlacement: return "DMX placement";
    case ViewportActorType_NullObject: return "Null object";
    case ViewportActorType_Primitive: return "Primitive";
    case ViewportActorType_Model3D: return "3D model";
    case ViewportActorType_Marker: return "Marker";
    case ViewportActorType_Okul: return "Okul camera";
    case ViewportActorType_Prop: return "People";
    case ViewportActorType_ZovAdaruSystem: return "ZovAdaru system";
    case ViewportActorType_VortrackSensor: return "Vortrack sensor";
    case ViewportActorType_VortrackSystem: return "Vortrack system";
    case ViewportActorType_OkulSystem: return "Okul System";
    default: return "This object";
    }
}

void RegisterBuiltNewStageObjectMakers()
{
    SetNewStageObjectMaker(ViewportActorType_Thrower,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs& args) -> ViewportActor* {
                               return CreateObject<VThrower>(id, position, args.kind, args.preset);
                           });
    SetNewStageObjectMaker(ViewportActorType_Projector,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs& args) -> ViewportActor* {
                               return CreateObject<VProjector>(id, position, args.preset);
                           });
    SetNewStageObjectMaker(ViewportActorType_Primitive,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs& args) -> ViewportActor* {
                               return CreateObject<VPrimitive>(id, position, args.kind);
                           });
    SetNewStageObjectMaker(ViewportActorType_NullObject,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs&) -> ViewportActor* {
                               return CreateObject<VNullObject>(id, position, false);
                           });
    SetNewStageObjectMaker(ViewportActorType_Marker,
                           [](uint32_t id, const glm::vec3& position, const NewStageObjectArgs&) -> ViewportActor* {
                               return CreateObject<VMarkerObject>(id, position);
                           });
    // A screen of the preset's size unless the creation popup gave one in pixels; the curved
    // type is a screen of type 1 too, curved unless a curved kind is asked for.
    for (const bool curved : {false, true})
        SetNewStageObjectMaker(
            curved ? ViewportActorType_CurvedVideoScreen : ViewportActorType_VideoScreen,
            [curved](uint32_t id, const glm::vec3& position, const NewStageObjectArgs& args) -> ViewportActor* {
                const bool sized = args.pixelSize.x > 0 && args.pixelSize.y > 0;
                const glm::ivec2 pixels = sized ? args.pixelSize : ResolutionPresetSize(args.preset);
                const int32_t shape = curved && args.kind == VideoScreenShape_Flat ? VideoScreenShape_Curved : args.kind;
                return CreateObject<VVideoScreen>(id, position, pixels, shape);
            });
    RegisterModelObjectMaker();
    RegisterPropObjectMaker();
}

void UnregisterBuiltNewStageObjectMakers()
{
    for (int32_t type : {ViewportActorType_Thrower, ViewportActorType_Projector, ViewportActorType_Primitive,
                         ViewportActorType_NullObject, ViewportActorType_Marker, ViewportActorType_VideoScreen,
                         ViewportActorType_CurvedVideoScreen, ViewportActorType_Model3D, ViewportActorType_Prop})
        Makers().erase(type);
}

void ReportNotAvailable(const char* what)
{
    LogMessage("Viewport", LogLevel_Warning, "%s is not available yet", what ? what : "This object");
}

// ---- creation -----------------------------------------------------------------------------

ViewportActor* MakeNewStageObject(int32_t type, const glm::vec3& position, const NewStageObjectArgs& args)
{
    auto found = Makers().find(type);
    if (found == Makers().end())
    {
        ReportNotAvailable(NewStageObjectKindLabel(type));
        return nullptr;
    }
    // The rule of objects made without a stored id: pending while a load or paste numbers
    // objects, else the next free id.
    const uint32_t id = FreshIdDepth() > 0 ? kPendingObjectId : AllocateObjectId(nullptr);
    return found->second(id, position, args);
}

bool AddProjectorToStage(VProjector* projector)
{
    if (!projector) return false;
    {
        // The variables and the program belong to the new object: its creation record carries
        // them whole, so they are not recorded on their own.
        ScopedUndoSuppress quiet;
        projector->BuildDefaultNodeProgram();
        VVariableList* variables = projector->NodeProgram().variables;
        if (variables && variables->GroupList().empty()) variables->CreateSubList("Custom");
    }
    return AddStageObject(projector);
}

bool PlaceNewStageObject(ViewportActor* object)
{
    if (!object) return false;
    VProjector* projector = object->Type == ViewportActorType_Projector ? dynamic_cast<VProjector*>(object) : nullptr;
    const bool placed = projector ? AddProjectorToStage(projector) : AddStageObject(object);
    if (!placed)
    {
        LogMessage("Viewport", LogLevel_Warning, "\"%s\" could not be put on the stage", object->Name.Text());
        RemoveObject(object);
    }
    return placed;
}

ViewportActor* AddNewStageObject(int32_t type, const glm::vec3& position, const NewStageObjectArgs& args)
{
    if (!HasNewStageObjectMaker(type))
    {
        ReportNotAvailable(NewStageObjectKindLabel(type));
        return nullptr;
    }
    UndoController* undo = GetUndoController();
    // Joins a step the caller opened; else the creation is a step of its own.
    const bool opened = undo && !undo->InTransaction();
    if (opened) undo->BeginTransaction("");
    ViewportActor* object = MakeNewStageObject(type, position, args);
    const bool placed = PlaceNewStageObject(object);
    if (opened) undo->EndTransaction(placed);
    return placed ? object : nullptr;
}

StageCreationHooks& GetStageCreationHooks()
{
    static StageCreationHooks hooks;
    return hooks;
}

std::vector<FixtureModelEntry> CurrentFixtureModels()
{
    const StageCreationHooks& hooks = GetStageCreationHooks();
    return hooks.fixtureModels ? hooks.fixtureModels() : std::vector<FixtureModelEntry>{};
}

std::vector<std::string> CurrentPeopleModels()
{
    const StageCreationHooks& hooks = GetStageCreationHooks();
    return hooks.peopleModels ? hooks.peopleModels() : std::vector<std::string>{};
}

ViewportActor* AddFixtureFromModel(const FixtureModelEntry& model, const glm::vec3& position)
{
    std::error_code error;
    if (model.path.empty() || !std::filesystem::is_regular_file(model.path, error))
    {
        LogMessage("Viewport", LogLevel_Warning, "Fixture model file of \"%s\" not found", model.name.c_str());
        return nullptr;
    }
    NewStageObjectArgs args;
    args.modelPath = model.path;
    return AddNewStageObject(ViewportActorType_Fixture, position, args);
}
