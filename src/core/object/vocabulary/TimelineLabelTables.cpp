// Contents of the timeline and playback label tables, laid out like the tables they come from.
#include "core/object/vocabulary/TimelineLabelTables.h"

// "Loop" must stay last: dropdown kind 2 offers only the first six entries, and a row placed
// before it would push another state out of the menu.
const LabelTable<7> PlayheadModeStateLabels = {{
    {0, "Stop"},
    {1, "Play"},
    {2, "Pause"},
    {3, "Play section then pause"},
    {4, "Loop section"},
    {5, "No change"},
    {6, "Loop"},
}};

// Dropdown kind 10 offers the first three entries only, so "GoTo selected section" and "No change"
// have to stay behind them.
const LabelTable<5> MarkerModeLabels = {{
    {0, "GoTo next marker"},
    {1, "GoTo previous marker"},
    {2, "GoTo selected marker"},
    {3, "GoTo selected section"},
    {4, "No change"},
}};

const LabelTable<3> SectionCrossfadeModeLabels = {{
    {0, "None"},
    {1, "FadeDip"},
    {2, "FadeHold"},
}};

// "Inherit" takes 0, so each shared mode is one higher than in SectionCrossfadeModeLabels:
// "FadeDip" is 2 here and 1 there. Values can't be passed between the two without shifting them.
const LabelTable<4> LayerCrossfadeModeLabels = {{
    {0, "Inherit"},
    {1, "None"},
    {2, "FadeDip"},
    {3, "FadeHold"},
}};

const LabelTable<2> DynamicTimecodeOffsetModeLabels = {{
    {0, "Automatic"},
    {1, "Custom"},
}};

const LabelTable<11> TimelineTimecodeStateLabels = {{
    {0, "Engaged"},
    {1, "Disengaged"},
    {2, "No timecode source"},
    {3, "No timecode"},
    {4, "Ignore timecode"},
    {5, "Negative offset"},
    {6, "Chasing timecode"},
    {7, "Outside chasing bounds"},
    {8, "Group disengaged"},
    {9, "Group not chasing timecode"},
    {10, "Valid timecode input"},
}};

const LabelTable<4> PlayModeLabels = {{
    {0, "Normal"},
    {1, "Free run"},
    {2, "Free run & restart"},
    {3, "Timecode"},
}};

const LabelTable<9> VideoPlaybackStatusLabels = {{
    {0, "Not found"},
    {1, "Not loaded"},
    {2, "Loading"},
    {3, "Not compatible"},
    {4, "Failed to load"},
    {5, "Loaded"},
    {6, "Scrolling"},
    {7, "Ready"},
    {8, "No frames"},
}};

const LabelTable<4> LandmarkModeLabels = {{
    {0, "Section"},
    {1, "Marker"},
    {2, "Layer"},
    {3, "All"},
}};

const LabelTable<3> CurveInterpolationLabels = {{
    {0, "Catmul-Rom"},
    {1, "Linear"},
    {2, "Stepped"},
}};

const LabelTable<13> ProfilerPhaseLabels = {{
    {0, "Update"},
    {1, "Draw UI"},
    {2, "Sleep"},
    {3, "Wait"},
    {4, "Output maps"},
    {5, "Devices"},
    {6, "Viewport"},
    {7, "Timeline"},
    {8, "DMX"},
    {9, "Features"},
    {10, "Key input"},
    {11, "Draw viewport"},
    {12, "Draw windows"},
}};

// A search for 1.0 from the front stops at position 3, "1x", and never reaches "Automatic".
const std::array<VFloatLabel, 8> DragRateLabels = {{
    {1000.0f, "1000x"},
    {100.0f, "100x"},
    {10.0f, "10x"},
    {1.0f, "1x"},
    {0.1f, "0.1x"},
    {0.01f, "0.01x"},
    {0.001f, "0.001x"},
    {1.0f, "Automatic"},
}};

std::vector<std::unique_ptr<FrameRateInfo>> FrameRateList;

// Copies the presets in order, which keeps "Custom" last. Rates are fractions so that the NTSC
// rows stay exact: 2997 / 125 is 23.976. "Custom" starts as 60 / 1, the same rate as "60 fps", so
// the numbers alone can't identify it.
void BuildFrameRateList()
{
    FrameRateList.clear();
    for (const FrameRatePreset& preset : kFrameRatePresets)
        FrameRateList.push_back(std::make_unique<FrameRateInfo>(
            FrameRateInfo{preset.numerator, preset.denominator, preset.label}));
}
