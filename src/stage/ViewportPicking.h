// Finding stage objects under the viewport's mouse: every pickable object is drawn in a flat
// colour that spells its VXId in base 255 into the single-sample pick target, which is read
// back whole on demand, so a lookup is a memory read. Also the rectangle selection, the
// framing of the selection and the marker that shows where a surface point would land.
//
// The StageViewport members ReadPickBuffer, PickActorAt and RayHitOnPlane live in the .cpp.
#pragma once

#include "stage/StagePicking.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <vector>

class StageViewport;
class ViewportActor;

// The VXId the people prop of a new project asks for; it is drawn white in the pick target.
constexpr uint32_t kPersonPropId = 1000000002u;

struct PickColourBytes
{
    uint8_t r = 0, g = 0, b = 0;
};
// The code of an id: red = id / 65025, green = (id mod 65025) / 255, blue = id mod 255, each
// 0..254 for ordinary ids; white for the people prop.
PickColourBytes PickColourOf(uint32_t id);
// The largest id the code spells; a larger one is drawn with a code the pick pass lends it.
constexpr uint32_t kLargestPickCodeId = 255u * 65025u - 1u;
struct PickStandIn
{
    uint32_t code = 0;  // the id the pixels spell
    uint32_t id = 0;    // the object's own id
};
// The same as the colour the pick shader writes (each byte / 255, alpha 1).
glm::vec4 PickColourCode(uint32_t id);
// The id a pixel spells; white is the people prop, black (the cleared background) is 0.
uint32_t DecodePickColour(uint8_t r, uint8_t g, uint8_t b);

// The kinds that the viewport leaves out of its picture while Hide virtual objects is on
// (all but 3D models, fixtures, primitives, video screens, Okul cameras and projectors).
bool IsVirtualObjectKind(int32_t type);

struct ViewportInteractionLinks;
struct TriangleMesh;
// One mesh of the pick pass, in the code of the object it is clicked as. Two lists that are
// equal draw the same pick target from the same camera: the viewport compares the list with
// the one it last read back to see that objects moved, went or came.
struct PickDraw
{
    uint32_t code = 0;
    glm::mat4 model{1.0f};
    const TriangleMesh* mesh = nullptr;
    std::size_t vertices = 0, indices = 0;
    // Holds a mesh an object lent for this pass alone (an extra pick mesh may be made for the
    // call), so the list drawn later never points at a freed mesh.
    std::shared_ptr<const TriangleMesh> keep;
    bool operator==(const PickDraw&) const = default;
};
// The pick pass's meshes in their objects' codes. While the projection study runs (links say
// so) only its surfaces and projectors, and the props it shows, are listed; with
// hideVirtualObjects the virtual kinds are left out, as the picture leaves them out. An object
// whose id the code cannot spell gets a code that no object on the stage has as its id, noted
// in standIns for the lookup.
std::vector<PickDraw> CollectPickDraws(const ViewportInteractionLinks* links, std::vector<PickStandIn>* standIns,
                                       bool hideVirtualObjects);
// Draws such a list into the bound target (depth on).
void DrawPickDraws(const glm::mat4& viewProjection, const std::vector<PickDraw>& draws);

// The viewport camera and size, as the ray picks of the stage take them.
PickView ViewportPickView(const StageViewport& viewport);

// Replaces the selection by the visible objects (not the virtual kinds while they are hidden)
// whose position projects into the viewport's
// drag rectangle (bounds included); nothing happens unless a rectangle of at least 100 square
// pixels is being dragged.
void SelectActorsInRectangle();

// Moves the viewport camera so that the selected objects fill the view: one object by its
// bounds, several by the spread of their centres; the eye keeps its direction from the centre.
void GetSelectionBounds();

// The object's tracker-follow points as helper spheres; and while surface points are placed on
// this object and the cursor lies on its surface in the viewport, a helper sphere in the
// object's marker colour shows the spot. Without a viewport, the spheres only. True when
// anything was drawn.
bool DrawSurfacePickMarker(ViewportActor& object, StageViewport* viewport, const glm::mat4& viewProjection);
