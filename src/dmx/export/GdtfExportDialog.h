// The GDTF export overview: a modal dialog that lists every DMX channel the export of the
// chosen timeline group, timeline or layer will describe, and starts the export.
#pragma once

#include "core/util/ObjectHousekeeping.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class VLayer;
class VXTimeline;
class VXTimelineGroup;

// A variable name field's text, held across frames while its edit is live.
struct GdtfHeldName
{
    unsigned field = 0;  // the field's item id; 0 none
    char text[128] = {};
};

// The objects chosen for export. Its openers put exactly one object into one list.
struct GdtfExportSelection
{
    std::vector<VLayer*> layers;
    std::vector<VXTimeline*> timelines;
    std::vector<VXTimelineGroup*> timelineGroups;
    // The overview's name fields: the one being edited, and the one whose edit was left by a
    // click on a field drawn before it (see DrawVariableRows).
    GdtfHeldName editedName, leavingName;

    void Clear();
    bool Empty() const { return layers.empty() && timelines.empty() && timelineGroups.empty(); }
    // A removed group takes its timelines and their layers out of the lists, a removed
    // timeline its layers; the order of the rest is kept.
    void Forget(const RemovalPayload& removed);
};

// The export the dialog hands over, to run on the worker thread; its last act sets the state
// to 2. It works on copies taken when the button was pressed.
using GdtfExportJob = std::function<void(std::atomic<int32_t>& state)>;

// Draws the dialog for this frame while `open` is set. "Export GDTF" builds the job and calls
// start (which refuses while an export runs); "Export GDTF", "Cancel" and Escape clear `open`.
void DrawGdtfExportDialog(GdtfExportSelection& selection, bool& open, const std::function<void(GdtfExportJob)>& start);
