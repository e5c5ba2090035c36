// What the Viewport window writes over the stage picture: the icons and name labels of the
// stage objects, the label and content thumbnail of the single selected object, and the small
// status text box of the bottom-right corner.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class StageViewport;
class ViewportActor;

// One queued label: drawn after every object, centred above its projected world point.
struct ViewportLabelEntry
{
    bool twoLinesUp = false;
    float position[3] = {0.0f, 0.0f, 0.0f};
    std::string text;
    uint32_t objectId = 0;
    // Written in the error colour (a tracker without data).
    bool error = false;
};

// The stage-object kinds that get overlays, in drawing order; fewer while virtual objects are
// hidden (then nulls, markers, trackers and the like show none).
const std::vector<int32_t>& OverlayKinds(bool hideVirtualObjects);
// "*" for an object with a note, then its name; at most 48 bytes, never cut inside a UTF-8
// character.
std::string ObjectLabelText(const std::string& name, bool hasNote);
// Labels the other overlay owners queue in this frame (calibration points, tracker points);
// emptied when the frame's overlays are drawn.
std::vector<ViewportLabelEntry>& QueuedViewportLabels();

// The per-object icons and labels over the picture whose top-left corner is `origin`: every
// overlay kind (selection first), skipping hidden objects; the content areas of the surfaces
// that show them ("A (Canvas 1)": letter and source, at the area's centre on the surface)
// where the object's labels are shown; then the queued labels and the objects' own marks
// (their lines under every label).
// showLabels is the Objects window's switch. While `labelsSuppressed` (a point pick or the
// projection study runs) only icons and name labels are drawn: the area labels, the queued
// labels, the objects' marks and the drag arrows are left out. While objects are dragged out
// of the picture (draggingOut) each selected one gets an arrow to the cursor. Returns the
// labels it drew.
std::vector<ViewportLabelEntry> DrawObjectOverlays(ImDrawList* drawList, const StageViewport& viewport, ImVec2 origin,
                                                   bool showLabels, bool hideVirtualObjects, bool labelsSuppressed,
                                                   bool draggingOut = false);

// The thumbnail size of a texture: 256 wide at its aspect ratio, at most 128 high.
ImVec2 ViewportThumbnailSize(int textureWidth, int textureHeight);
// How the selected object's label is coloured: an error (content override, disabled itself or
// through its folders), active (content this frame, or a canvas) or idle.
enum ObjectLabelTone
{
    ObjectLabelTone_Idle = 0,
    ObjectLabelTone_Active = 1,
    ObjectLabelTone_Error = 2,
};
ObjectLabelTone ViewportObjectLabelTone(const ViewportActor& object);
// The label and content thumbnail of `object`, the text's lower-left corner at `anchor`.
// Nothing for a null object or one without a content texture.
void DrawViewportObjectLabel(ImDrawList* drawList, ViewportActor* object, ImVec2 anchor);
// `text` with its lower-right corner a little inside `corner`, on a dark box.
void DrawOverlayTextBox(ImDrawList* drawList, ImVec2 corner, const char* text);
