// Making stage objects from the user interface: the one path the add menu, the toolbar, the
// creation popups and the viewport's drops share. Every creation made here is one undo step
// (or joins the step its caller opened), takes a fresh id by the usual rule and goes through
// the stage's insertion (undo record, scene, log line, output-map entry).
//
// Kinds are made through a table of makers by stage-object type. A kind whose class is not in
// the program yet has no maker: asking for it logs that it is not available and makes nothing.
// The stage-object kinds fill their rows as they arrive.
//
// Contents: the kind lists the menus show; the click point and the plane hit under it; the
// maker table; the one-step creations.
#pragma once

#include "core/object/vocabulary/StageLabelTables.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class StageViewport;
class ViewportActor;
class VProjector;

// ---- kind lists ---------------------------------------------------------------------------
// The menus' kind lists are the vocabulary's own tables, so that the order the menus leave is
// the order every reader of those tables sees.
// The screen kinds (0 "Video screen" ...) and thrower kinds (0 "Perspective thrower" ...) in
// their current order: entry 0 is the default kind of the toolbar buttons.
std::span<VLabel> VideoScreenKinds();
std::span<VLabel> ThrowerKinds();
// 0 "Plane", 1 "Cube", 2 "Sphere", 3 "Cone".
std::span<const VLabel> PrimitiveKinds();
// The chosen entry becomes the default: it swaps places with entry 0.
void MakeKindDefault(std::span<VLabel> kinds, size_t index);
// Back to the start-up order (tests).
void ResetStageKindLists();

// The resolution presets of the menus: 0 3840 x 2160, 1 1920 x 1200, 2 1920 x 1080,
// 3 1280 x 720, any other 640 x 360. The add menu always uses 2.
constexpr int32_t kMenuResolutionPreset = 2;
glm::ivec2 ResolutionPresetSize(int32_t preset);

// ---- where objects land --------------------------------------------------------------------
// The last right-click on empty viewport space (or drop), in pixels from the picture's top-left
// corner; the add menu creates at this point.
glm::vec2& LastViewportClick();
// A point within one unit of the origin at height 1 (x and z uniform in [-1, 1]).
glm::vec3 RandomPointNearOrigin();

// ---- the maker table -------------------------------------------------------------------------
// What a maker may need besides the id and the position.
struct NewStageObjectArgs
{
    int32_t kind = 0;                          // screen, thrower or primitive kind
    int32_t preset = kMenuResolutionPreset;    // resolution preset
    glm::ivec2 pixelSize{0, 0};                // a screen's size in pixels (0: from the preset)
    int32_t modelIndex = -1;                   // people model or 3D-model asset
    std::string modelPath;                     // fixture model file
    bool people = false;                       // a prop made from a people model
};

// Constructs the object with the requested id at the position; it is not on the stage yet.
using NewStageObjectMaker =
    std::function<ViewportActor*(uint32_t requestedId, const glm::vec3& position, const NewStageObjectArgs& args)>;
void SetNewStageObjectMaker(int32_t type, NewStageObjectMaker maker);
bool HasNewStageObjectMaker(int32_t type);
// The kind's name in messages ("Null object", "Marker" ...).
const char* NewStageObjectKindLabel(int32_t type);
// The rows of the kinds the program has: throwers, projectors, primitives, null objects,
// markers and video screens. Run at start-up
// (and by tests); the other rows stay empty until their kinds fill them.
void RegisterBuiltNewStageObjectMakers();
void UnregisterBuiltNewStageObjectMakers();

// Logs, in the viewport's category, that the named thing cannot be made yet.
void ReportNotAvailable(const char* what);

// ---- creation -----------------------------------------------------------------------------
// The object alone, with a fresh id (pending while a load or paste is under way): not on the
// stage, nothing recorded. Null (and the not-available line) for a kind without a maker.
ViewportActor* MakeNewStageObject(int32_t type, const glm::vec3& position, const NewStageObjectArgs& args = {});
// Puts a made object on the stage inside the open step: a projector with its variables and
// default node program, anything else as it is. False (object removed) when the stage refuses.
bool PlaceNewStageObject(ViewportActor* object);
// The whole creation as one undo step (joining the step the caller has open): make, place,
// commit. Null when nothing was made.
ViewportActor* AddNewStageObject(int32_t type, const glm::vec3& position, const NewStageObjectArgs& args = {});
// A new projector's completion, called inside an open step: its own variable list (first group
// "Custom") and default node program, then onto the stage.
bool AddProjectorToStage(VProjector* projector);

// What the menus ask of parts that are not always there: a fixture placement request of the
// project manager (the fixture placement import) and the DMX controller's fixture models.
struct FixtureModelEntry
{
    std::string name;
    std::string path;
};
struct StageCreationHooks
{
    // Hands the fixture placement import a point and raises its request.
    std::function<void(const glm::vec3& point)> requestFixturePlacement;
    std::function<std::vector<FixtureModelEntry>()> fixtureModels;
    // The models people props are made from (names, in list order).
    std::function<std::vector<std::string>()> peopleModels;
};
StageCreationHooks& GetStageCreationHooks();
std::vector<FixtureModelEntry> CurrentFixtureModels();
std::vector<std::string> CurrentPeopleModels();
// A fixture from the model at the point, one undo step; nothing when the model file is missing.
ViewportActor* AddFixtureFromModel(const FixtureModelEntry& model, const glm::vec3& position);
