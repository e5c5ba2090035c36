// The "Viewport" section of the project file: the object folders, every stage object (canvases
// first), the measures and the viewport options. Reading creates the objects in file order and
// links parents and folders once all of them exist.
#pragma once

#include "core/object/VXObject.h"

#include <string>
#include <utility>
#include <vector>

// The viewport options of the section, kept as read until the viewport owns them. "ShowLabels" is
// no copy here: it is the Objects window's own switch, the one L and the settings menu turn.
struct ViewportSectionOptions
{
    int32_t camMode = 0;      // 0 Orbit, 1 Pilot
    bool camSmooth = false;
    int32_t viewAngle = 60;   // degrees; written as "CamAngle" and "ViewAngle"
    bool hideVirtual = false;
    int32_t columns = 3;      // the Objects window's thumbnail columns, 1 to 32
    // Elements of "Objects" whose kind this program cannot make, as read; written back after
    // the live objects, so that a save never drops a kind it does not know.
    std::vector<std::string> keptObjects;
    // Members of the section this program does not know (a newer version's), key and value.
    std::vector<std::pair<std::string, std::string>> keptMembers;
    // Set by the reading of the section, cleared at the end of its load (StageLoadUnderWay).
    bool loadUnderWay = false;
};
ViewportSectionOptions& GetViewportSectionOptions();

// Writes the section's value (the caller has written the key "Viewport").
void WriteViewportSection(JsonWriter& writer);
// Reads the section's value; always true.
bool ReadViewportSection(const JsonValue& section);
// Links objects read with pending parents or folders (also used after a paste).
void ResolvePendingStageLinks();
// The end of a load: every stage object in type order resolves its pending references.
void ResolveStageObjectsAfterLoad();
// From the reading of the section to the end of its load: what the stage names and a later load
// stage makes (the global variables) may not exist yet, and waits for the load's end.
bool StageLoadUnderWay();
