// Two small features of the viewport. Stored camera positions: up to 16 named camera poses kept
// in the project's "Renderer" section, added from the viewport's camera popup and applied or
// deleted from its settings menu. The warnings panel: a collapsible overlay in the viewport
// listing, grouped under headings, the problems reported this frame.
//
// Contents: the stored positions and their section; the popup and menu bodies; the warnings
// panel.
#pragma once

#include "core/util/JsonReaders.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstddef>
#include <string>
#include <vector>

class JsonWriter;
class StageViewport;
struct StageWarning;

struct StoredCameraPosition
{
    std::string name;
    glm::vec3 eye{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    int angle = 60;  // view angle, degrees
};

constexpr std::size_t kMaxStoredCameras = 16;
// Ctrl and keypad 0 to 7 recall the first eight positions; the later ones only from the menu.
constexpr int kKeyRecalledCameras = 8;

// Oldest first; never more than 16.
std::vector<StoredCameraPosition>& StoredCameraPositions();
// A project's cameras go with it (reset, load).
void ClearStoredCameras();

// Appends the viewport camera's pose and view angle under the name; at 16 the oldest goes
// first. "Camera view stored" is logged. An empty name stores nothing.
bool StoreCameraPosition(const StageViewport& viewport, const std::string& name);
// The viewport camera takes the entry's eye, orientation and view angle; false for a bad index.
bool ApplyStoredCamera(StageViewport& viewport, int index);
bool DeleteStoredCamera(int index);

// "Renderer": {"Cam": [{"Name", "Eye", "Rot" (x, y, z, w), "Angle"}...]}; "Cam" only when a
// position is stored.
void WriteRendererSection(JsonWriter& writer);
// Replaces the list with the section's entries; bad entries are logged and skipped, and only
// the newest 16 are kept (with a log line). Always true.
bool ReadRendererSection(const JsonValue& section);

// The viewport's camera popup: the name field and "Add" (also Enter). True when the popup should
// close (after an Add, stored or not).
bool DrawStoreCameraPosition();

// ---- warnings ----------------------------------------------------------------------------------
enum ViewportWarningKind
{
    ViewportWarning_ShadedSource = 0,
    ViewportWarning_NoVornetEntry = 1,
    ViewportWarning_NoVornetRepository = 2,
    ViewportWarning_NoActiveVorsync = 3,
    ViewportWarning_NotFramelocked = 4,
    ViewportWarning_NotConnectedInCluster = 5,
    ViewportWarning_NotConnected = 6,
    ViewportWarning_InconsistentProject = 7,
    ViewportWarning_CalibrationNotLoaded = 8,
    ViewportWarning_OutsideRepository = 9,
};
// The heading of a kind's group and its line with the name put in ("" outside 0..9).
const char* ViewportWarningHeading(int kind);
std::string FormatViewportWarning(int kind, const std::string& name);

// What the panel prints, in order: each heading once (with a separator before every heading but
// the first) where its group first appears, then each warning's line.
struct ViewportWarningLine
{
    enum Kind
    {
        Separator,
        Heading,
        Warning,
    } kind = Warning;
    std::string text;
};
std::vector<ViewportWarningLine> ViewportWarningLines(const std::vector<StageWarning>& warnings);

struct ViewportWarningPanel
{
    bool expanded = true;
    float height = 0.0f;  // 0: not measured yet
};
ViewportWarningPanel& GetViewportWarningPanel();
// The panel at the top-left corner of the viewport picture (screen pixels); nothing when the
// list is empty or warnings are switched off.
void DrawViewportWarnings(const std::vector<StageWarning>& warnings, glm::vec2 origin, glm::vec2 size);
