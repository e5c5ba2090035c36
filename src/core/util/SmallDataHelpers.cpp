// Small conversions used across subsystems.
#include "core/util/SmallDataHelpers.h"

#include "core/object/vocabulary/TimelineLabelTables.h"

#include <cmath>

float GetDragSpeed(float minimum, float maximum, int dragRatePosition, bool automaticAllowed)
{
    if (dragRatePosition < 0 || dragRatePosition >= static_cast<int>(DragRateLabels.size()))
        return 1.0f;
    if (dragRatePosition != DragRatePosition_Automatic || !automaticAllowed)
        return DragRateLabels[static_cast<std::size_t>(dragRatePosition)].value;

    const float range = std::fabs(maximum - minimum);
    for (int position = 6; position >= 1; --position)
    {
        const float rate = DragRateLabels[static_cast<std::size_t>(position)].value;
        if (rate * 1000.0f >= range)
            return rate;
    }
    return DragRateLabels[0].value;
}

unsigned CountMatchingWords(const std::vector<std::string>& words, std::string_view text)
{
    unsigned count = 0;
    for (const std::string& word : words)
        if (text.find(word) != std::string_view::npos)
            ++count;
    return count;
}

bool IsWithinTolerance(float a, float b, float tolerance) { return std::fabs(a - b) < tolerance; }

bool IsUnrealEditorExecutable(const std::filesystem::path& path)
{
    // Paths chosen on Windows machines arrive with backslashes; both separators end a folder.
    const std::string text = path.string();
    const std::size_t separator = text.find_last_of("/\\");
    const std::string name = separator == std::string::npos ? text : text.substr(separator + 1);
    return name == "UE4Editor.exe" || name == "UnrealEditor.exe";
}

bool IsNDisplayNameFree(std::string_view name, const std::vector<std::string>& shareNames)
{
    for (const std::string& shareName : shareNames)
        if (shareName == name)
            return false;
    return true;
}

bool FramesBehindUnrealTimecode(std::span<const uint8_t, 4> timecode, const UnrealClockTimecode* current,
                                int32_t rateNumerator, int32_t rateDenominator, int32_t linkEngine,
                                int32_t& frames)
{
    if (!current || rateDenominator == 0)
        return false;
    const int32_t fps = rateNumerator / rateDenominator;
    frames = 0;

    int32_t minutes = timecode[1];
    const int32_t seconds = timecode[2];
    int32_t receivedFrames = timecode[3];
    if (linkEngine < 1)
    {
        minutes = timecode[3];
        receivedFrames = timecode[1];
    }
    frames = fps * ((current->minutes - minutes) * 60 + current->seconds - seconds) + current->frames
             - receivedFrames;
    return true;
}

namespace
{
VariableReferenceCleaner gVariableCleaners[VariableCleaner_Count];
}

void SetVariableReferenceCleaner(VariableReferenceCleanerSlot slot, VariableReferenceCleaner cleaner)
{
    if (slot >= 0 && slot < VariableCleaner_Count) gVariableCleaners[slot] = std::move(cleaner);
}

bool ClearVariableReferencesOutside(VXObject& variable, VXObject& group)
{
    for (const auto& cleaner : gVariableCleaners)
        if (cleaner) cleaner(variable, group);
    return true;
}
