// Small conversions used across subsystems.
#include "core/util/SmallDataHelpers.h"
#include "core/util/StringHelpers.h"
#include "core/util/Timecode.h"
#include "core/util/UniqueId.h"

#include "core/object/vocabulary/TimelineLabelTables.h"

#include <algorithm>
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
    return name == "UE4Editor.exe" || name == "UnrealEditor.exe" || name == "UE4Editor" || name == "UnrealEditor";
}

bool IsNDisplayNameFree(std::string_view name, const std::vector<std::string>& shareNames)
{
    for (const std::string& shareName : shareNames)
        if (shareName == name)
            return false;
    return true;
}

std::string MakeUniqueNDisplayName(const std::string& name, const std::vector<std::string>& shareNames,
                                   const std::function<std::string()>& letters, std::size_t maxBytes)
{
    std::string candidate = name.size() > maxBytes ? CutTextAtCharacter(name, maxBytes) : name;
    // The letters are what makes the name new: cut off by the holder, the name stored would be
    // the taken one again. The name before them gives way instead.
    constexpr std::size_t kSuffixBytes = 9;  // "_" and 8 letters
    const std::string base = name.size() + kSuffixBytes > maxBytes
                                 ? CutTextAtCharacter(name, maxBytes > kSuffixBytes ? maxBytes - kSuffixBytes : 0)
                                 : name;
    // Bounded: 26^8 names make a run of clashes this long impossible in practice, and a broken
    // letter source must not hang the caller.
    for (int attempt = 0; attempt < 1000 && !IsNDisplayNameFree(candidate, shareNames); ++attempt)
    {
        candidate = base + "_" + (letters ? letters() : RandomCapitalLetters8());
        if (candidate.size() > maxBytes) candidate = CutTextAtCharacter(candidate, maxBytes);
    }
    return candidate;
}

bool FramesBehindUnrealTimecode(std::span<const uint8_t, 4> timecode, const timecodeHMSF* current,
                                int32_t rateNumerator, int32_t rateDenominator, int32_t linkEngine,
                                int32_t& frames)
{
    if (!current || rateNumerator <= 0 || rateDenominator <= 0)
        return false;
    const int64_t fps = std::max<int64_t>(1, (int64_t(rateNumerator) + rateDenominator / 2) / rateDenominator);
    const bool framesFirst = linkEngine < 1;
    const int64_t hours = timecode[0];
    const int64_t minutes = framesFirst ? timecode[3] : timecode[1];
    const int64_t seconds = timecode[2];
    const int64_t received = framesFirst ? timecode[1] : timecode[3];
    const auto count = [fps](int64_t h, int64_t m, int64_t s, int64_t f) { return ((h * 60 + m) * 60 + s) * fps + f; };
    frames = static_cast<int32_t>(count(current->hours, current->minutes, current->seconds, current->frames) -
                                  count(hours, minutes, seconds, received));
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
