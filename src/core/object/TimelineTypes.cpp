#include "core/object/TimelineTypes.h"

#include <iterator>

namespace
{
template <size_t N>
const char* LabelOf(const char* const (&labels)[N], int32_t value)
{
    return value >= 0 && static_cast<size_t>(value) < N ? labels[value] : nullptr;
}
} // namespace

const char* PlayheadModeStateLabel(int32_t state)
{
    static const char* const labels[] = {"Stop",         "Play",      "Pause", "Play section then pause",
                                         "Loop section", "No change", "Loop"};
    return LabelOf(labels, state);
}

const char* LayerCrossfadeModeLabel(int32_t mode)
{
    static const char* const labels[] = {"Inherit", "None", "FadeDip", "FadeHold"};
    return LabelOf(labels, mode);
}

const char* SectionCrossfadeModeLabel(int32_t mode)
{
    static const char* const labels[] = {"None", "FadeDip", "FadeHold"};
    return LabelOf(labels, mode);
}

const char* DynamicTimecodeOffsetModeLabel(int32_t mode)
{
    static const char* const labels[] = {"Automatic", "Custom"};
    return LabelOf(labels, mode);
}

const char* TimelineTimecodeStateLabel(int32_t state)
{
    static const char* const labels[] = {"Engaged",
                                         "Disengaged",
                                         "No timecode source",
                                         "No timecode",
                                         "Ignore timecode",
                                         "Negative offset",
                                         "Chasing timecode",
                                         "Outside chasing bounds",
                                         "Group disengaged",
                                         "Group not chasing timecode",
                                         "Valid timecode input"};
    return LabelOf(labels, state);
}
