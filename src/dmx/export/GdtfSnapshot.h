// What an export of a DMX personality needs of a layer, a timeline or a timeline group, copied
// on the main thread before the worker starts, so the worker never touches live objects that
// the user may edit or delete while it runs.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class VLayer;
class VVariable;
class VXTimeline;
class VXTimelineGroup;

// Moves a universe and channel address on by n channels, into the next universes past 512.
// Counted in 64 bits and in one step: a start channel read from a project may be any number,
// and adding to one near the largest int, or stepping it down 512 at a time, would not do.
inline void AdvanceDmxAddress(int64_t& universe, int64_t& channel, int64_t n)
{
    channel += n;
    if (channel > 512)
    {
        const int64_t carried = (channel - 1) / 512;
        universe += carried;
        channel -= carried * 512;
    }
}

// The same for int addresses; a universe past the largest int stays at it.
inline void AdvanceDmxAddress(int& universe, int& channel, int n)
{
    int64_t u = universe, c = channel;
    AdvanceDmxAddress(u, c, n);
    universe = static_cast<int>(std::min<int64_t>(u, INT32_MAX));
    channel = static_cast<int>(c);
}

// One variable that takes part in DMX.
struct DmxVariableRow
{
    std::string name;
    std::string typeName;  // the pin data-type name ("Float", "Vec3", ...)
    int32_t dataType = 0;
    int32_t width = 1;          // bytes per channel: the DMX encoding plus one
    int32_t channelCount = 0;   // every channel of the variable
    int32_t curveCount = 0;     // its curves; 0 when it has none
    int32_t dmxOffset = -1;     // its first channel within the layer's personality; -1 none
    // The value range of each component (GetRange(i)); one entry for a variable without
    // components.
    std::vector<std::pair<float, float>> ranges;
    // Float and Integer variables: the input's limits.
    float minimum = 0.0f;
    float maximum = 0.0f;
    // Integer variables: 0 plain number, 1 dropdown; the enumeration kind (0 or -1 none) and the
    // names the dropdown or the enumeration offers.
    int32_t integerMode = 0;
    int32_t enumerationKind = 0;
    std::vector<std::string> labels;
    // The sheet's Min, Max and Def texts, one triple per curve (one when it has none).
    std::vector<std::array<std::string, 3>> sheetTexts;

    // Whether the layer numbers DMX channels for it. A texture, a timecode, a list or an
    // object reference can be in DMX and still takes none: listed with one, it would put every
    // later variable a channel past where the program reads it.
    bool TakesChannels() const { return channelCount > 0; }
};


struct DmxVariableGroupRow
{
    std::string name;
    bool editable = true;
    size_t variableCount = 0;              // every variable of the group, in DMX or not
    std::vector<DmxVariableRow> variables; // those with IncludeInDMX, in list order

    // Whether one of its variables takes DMX channels.
    bool TakesChannels() const;
};

struct LayerDmxSnapshot
{
    std::string name;
    std::string notes;
    std::string timelineName;
    int32_t universe = -1;
    int32_t channel = -1;
    std::vector<DmxVariableGroupRow> groups;

    // Whether a variable of the layer takes DMX channels: a personality to export.
    bool HasDmxVariables() const;
};

// A timeline or a timeline group: its control channels.
struct TimelineDmxSnapshot
{
    bool isGroup = false;
    std::string name;
    std::string notes;
    int32_t universe = -1;
    int32_t channel = -1;
    int32_t playState = 0;
    int32_t fade = 1;
    int32_t volume = 2;
    int32_t engaged = 3;
    int32_t cueX = 4;
    int32_t cueY = 5;
    int32_t cueZ = 6;
    // Play, Play section then pause, Loop section, Pause, Stop, Previous landmark, Next landmark.
    std::array<std::pair<int32_t, int32_t>, 7> playRanges{};
};

DmxVariableRow SnapshotDmxVariable(VVariable& variable);
// timelineName: the name of the layer's timeline (for the package's file name).
LayerDmxSnapshot SnapshotLayerDmx(VLayer& layer, const std::string& timelineName);
TimelineDmxSnapshot SnapshotTimelineDmx(VXTimeline& timeline);
TimelineDmxSnapshot SnapshotTimelineGroupDmx(VXTimelineGroup& group);
