// The labels come from the vocabulary's tables, so combo boxes, log lines and these functions
// show one text for each value.
#include "core/object/TimelineTypes.h"

#include "core/object/vocabulary/TimelineLabelTables.h"

const char* PlayheadModeStateLabel(int32_t state) { return LabelAt(PlayheadModeStateLabels, state); }

const char* LayerCrossfadeModeLabel(int32_t mode) { return LabelAt(LayerCrossfadeModeLabels, mode); }

const char* SectionCrossfadeModeLabel(int32_t mode) { return LabelAt(SectionCrossfadeModeLabels, mode); }

const char* DynamicTimecodeOffsetModeLabel(int32_t mode) { return LabelAt(DynamicTimecodeOffsetModeLabels, mode); }

const char* TimelineTimecodeStateLabel(int32_t state) { return LabelAt(TimelineTimecodeStateLabels, state); }
