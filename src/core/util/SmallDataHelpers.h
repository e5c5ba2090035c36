// Small conversions used across subsystems: the drag speed of a numeric field, search-box word
// matching, a float tolerance test, the Unreal editor file-name check and the frame distance of a
// received timecode to the Unreal Engine clock.
#pragma once

#include <functional>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct timecodeHMSF;

// Per-pixel step of a dragged numeric field: the DragRateLabels value at `position`, or, for
// "Automatic" (position 7) when allowed, the finest rate r with r * 1000 >= |max - min|.
// A position outside the table gives 1.0.
float GetDragSpeed(float minimum, float maximum, int dragRatePosition, bool automaticAllowed);

// Number of words that occur in `text` as byte substrings; an empty word counts as found and a
// word given twice counts twice. Callers lower-case both sides for case-blind search.
unsigned CountMatchingWords(const std::vector<std::string>& words, std::string_view text);

// |a - b| < tolerance (strict).
bool IsWithinTolerance(float a, float b, float tolerance);

// True when the file name is exactly "UE4Editor.exe" or "UnrealEditor.exe" (case-sensitive), or
// one of them without ".exe" (the Linux builds of the editor have none).
bool IsUnrealEditorExecutable(const std::filesystem::path& path);

// False when one of the nDisplay share names (those of the scene's projectors, then its throwers,
// gathered by the caller) equals `name` exactly.
bool IsNDisplayNameFree(std::string_view name, const std::vector<std::string>& shareNames);
// A share name for a new or pasted projector or thrower: `name` itself when free, else name +
// "_" + 8 capital letters, drawn by `letters` (RandomCapitalLetters8 when empty) until the
// candidate is free. Every candidate fits `maxBytes` (what the share name property holds): a
// name too long for the letters after it is cut first, so that the name stored is the one
// found free.
std::string MakeUniqueNDisplayName(const std::string& name, const std::vector<std::string>& shareNames,
                                   const std::function<std::string()>& letters = {},
                                   std::size_t maxBytes = std::string::npos);

// Frames by which a received 4-byte timecode lags the Unreal Engine bridge's clock. `current`
// is null when the bridge has no shared timecode channel or no current timecode (false).
// `linkEngine` is the project's ULinkEngine_ setting: 0 sends frames, seconds, minutes in bytes
// 1..3, the others minutes, seconds, frames; byte 0 is the hours. Hours count, so a distance
// across the top of an hour stays small; the frames per second are the project rate rounded to
// whole frames, as its timecode counts them (29.97 counts 30). A rate that is not positive
// gives false.
bool FramesBehindUnrealTimecode(std::span<const uint8_t, 4> timecode, const timecodeHMSF* current,
                                int32_t rateNumerator, int32_t rateDenominator, int32_t linkEngine,
                                int32_t& frames);

// ---- forgetting a variable outside its new layer ----------------------------------------------
class VXObject;
// A variable moved into a group owned by another layer: every node graph outside that layer
// forgets it. The graphs belong to the timelines, the stage objects and the video outputs;
// each of those subsystems installs the cleaner of its own graphs, and they run in this order.
enum VariableReferenceCleanerSlot
{
    VariableCleaner_TimelineLayers = 0,  // every layer of every timeline but the group's owner
    VariableCleaner_StageObjects = 1,    // projectors, video screens, output-area editors
    VariableCleaner_VideoOutputs = 2,    // the area editors of every video output
    VariableCleaner_Count
};
using VariableReferenceCleaner = std::function<void(VXObject& variable, VXObject& group)>;
void SetVariableReferenceCleaner(VariableReferenceCleanerSlot slot, VariableReferenceCleaner cleaner);
// Always true.
bool ClearVariableReferencesOutside(VXObject& variable, VXObject& group);
