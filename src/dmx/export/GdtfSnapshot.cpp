// Copies of the DMX layout of layers, timelines and timeline groups, taken on the main thread.
#include "dmx/export/GdtfSnapshot.h"

#include "layers/VLayer.h"
#include "variables/VFloatVariable.h"
#include "variables/VIntegerVariable.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"

#include <algorithm>

bool LayerDmxSnapshot::HasDmxVariables() const
{
    // Groups without a channel-taking variable are in the snapshot too, so a non-empty list alone
    // would not answer this. No groups at all gives false.
    return std::any_of(groups.begin(), groups.end(), [](const DmxVariableGroupRow& g) { return g.TakesChannels(); });
}

bool DmxVariableGroupRow::TakesChannels() const
{
    return std::any_of(variables.begin(), variables.end(), [](const DmxVariableRow& v) { return v.TakesChannels(); });
}

namespace
{
// How many value ranges a variable's channels stand for.
int RangeCount(int32_t dataType)
{
    // The result bounds the indexes passed to GetRange: a Vec3 is asked for 0, 1 and 2, a type not
    // listed here only for 0.
    switch (dataType)
    {
    case VariableType_Color: return 4;
    case VariableType_Vec2:
    case VariableType_Resolution: return 2;
    case VariableType_Vec3: return 3;
    case VariableType_Transform: return 9;
    default: return 1;
    }
}
}

// Fills what all variables share first, then adds the limits and labels of the number types. The
// row keeps no pointer to the variable, so it can outlive it.
DmxVariableRow SnapshotDmxVariable(VVariable& variable)
{
    DmxVariableRow row;
    row.name = variable.NameText();
    row.typeName = variable.GetTypeName();
    row.dataType = variable.dataType;
    // VarSize is held to 0..3 before one is added, so width is 1 to 4: a stored 1 gives 2 bytes, a
    // stored 7 gives 4.
    row.width = std::clamp(variable.VarSize.Value(), 0, 3) + 1;
    row.channelCount = variable.DmxChannelCount();
    row.curveCount = variable.curveSet ? static_cast<int32_t>(variable.curveSet->size()) : 0;
    row.dmxOffset = variable.VarOffset;
    for (int i = 0; i < RangeCount(row.dataType); ++i) row.ranges.push_back(variable.GetRange(i));
    // A variable of another type fails both casts and keeps minimum and maximum at 0.
    if (auto* f = dynamic_cast<VFloatVariable*>(&variable))
    {
        row.minimum = f->Minimum();
        row.maximum = f->Maximum();
    }
    if (auto* n = dynamic_cast<VIntegerVariable*>(&variable))
    {
        row.minimum = static_cast<float>(n->Minimum());
        row.maximum = static_cast<float>(n->Maximum());
        row.integerMode = n->Appearance();
        row.enumerationKind = n->Kind();
        row.labels = n->GetLabels();
    }
    // A variable without curves still gets one triple, asked for with index 0.
    const int sheetRows = std::max(row.curveCount, 1);
    for (int c = 0; c < sheetRows; ++c)
    {
        std::array<std::string, 3> texts;
        variable.GetDmxSheetRow(texts[0], texts[1], texts[2], c);
        row.sheetTexts.push_back(std::move(texts));
    }
    return row;
}

LayerDmxSnapshot SnapshotLayerDmx(VLayer& layer, const std::string& timelineName)
{
    LayerDmxSnapshot snapshot;
    snapshot.name = layer.LayerName();
    snapshot.notes = layer.Notes.Text();
    snapshot.timelineName = timelineName;
    snapshot.universe = layer.dmxUniverse;
    snapshot.channel = layer.dmxChannel;
    // Without a variable list the snapshot keeps its name, notes and address but has no groups, so
    // HasDmxVariables is false.
    if (!layer.variables) return snapshot;
    for (VVariableSubList* group : layer.variables->GroupList())
    {
        if (!group) continue;
        DmxVariableGroupRow g;
        g.name = group->LabelText();
        g.editable = group->Editable;
        // Counted before the DMX filter below: a group of five variables with two in DMX has a
        // count of 5 and two rows.
        g.variableCount = group->Variables().size();
        for (VVariable* v : group->Variables())
            if (v && v->IncludeInDMX.Value()) g.variables.push_back(SnapshotDmxVariable(*v));
        // Added even when no variable passed the filter, so readers have to ask TakesChannels.
        snapshot.groups.push_back(std::move(g));
    }
    return snapshot;
}

namespace
{
std::pair<int32_t, int32_t> Range(const glm::ivec2& r) { return {r.x, r.y}; }
}

TimelineDmxSnapshot SnapshotTimelineDmx(VXTimeline& t)
{
    TimelineDmxSnapshot s;
    s.name = t.Name.Text();
    s.notes = t.Notes.Text();
    s.universe = t.DMX_U.Value();
    s.channel = t.DMX_C.Value();
    s.playState = t.DMX_PS.Value();
    s.fade = t.DMX_Fade.Value();
    s.volume = t.DMX_Vol.Value();
    s.engaged = t.DMX_Engaged.Value();
    s.cueX = t.DMX_CueX.Value();
    s.cueY = t.DMX_CueY.Value();
    s.cueZ = t.DMX_CueZ.Value();
    // The array carries no labels: position alone tells which action a range belongs to, so this
    // order must match the one given at playRanges.
    s.playRanges = {Range(t.DMX_Play.Value()),  Range(t.DMX_PlayPause.Value()), Range(t.DMX_PlayLoop.Value()),
                    Range(t.DMX_Pause.Value()), Range(t.DMX_Stop.Value()),      Range(t.DMX_Prev.Value()),
                    Range(t.DMX_Next.Value())};
    return s;
}

TimelineDmxSnapshot SnapshotTimelineGroupDmx(VXTimelineGroup& g)
{
    // Fade, volume and the cue fields are not set for a group and keep their defaults 1, 2, 4, 5
    // and 6, so check isGroup before reading them.
    TimelineDmxSnapshot s;
    s.isGroup = true;
    s.name = g.Name.Text();
    s.notes = g.Notes.Text();
    s.universe = g.DMXU.Value();
    s.channel = g.DMXC.Value();
    s.playState = g.DMXPS.Value();
    s.engaged = g.DMXEngaged.Value();
    s.playRanges = {Range(g.DMXPlay.Value()),  Range(g.DMXPlayPause.Value()), Range(g.DMXPlayLoop.Value()),
                    Range(g.DMXPause.Value()), Range(g.DMXStop.Value()),      Range(g.DMXPrev.Value()),
                    Range(g.DMXNext.Value())};
    return s;
}
