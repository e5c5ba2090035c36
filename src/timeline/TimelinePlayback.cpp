// Playback of a timeline: transport, ramps, the timecode chase and the per-frame steps.
// Placeholder bodies: the timeline holds its playhead where it is until playback is built.
#include "timeline/VXTimeline.h"

#include "core/util/SteadyClock.h"

#include <chrono>

TimelineClocks& GetTimelineClocks()
{
    static TimelineClocks clocks{
        [] {
            static const int64_t origin = SteadyClock::Real().NowNs();
            return static_cast<double>(SteadyClock::Real().NowNs() - origin) * 1e-9;
        },
        [] { return SteadyClock::Real().NowNs(); }};
    return clocks;
}

void VXTimeline::OnPropertyChanged(int) {}

void VXTimeline::Update(VXTimelineGroup&) {}
void VXTimeline::UpdateLayers(VXTimelineGroup&) {}
void VXTimeline::FinishFrame() {}

void VXTimeline::SetPlayState(int32_t) {}
void VXTimeline::EnterPlayState(int32_t) {}
void VXTimeline::Pause(bool) {}
void VXTimeline::Stop(bool, bool) {}
void VXTimeline::BeginWarmup(int32_t) {}
void VXTimeline::TogglePlay() {}
bool VXTimeline::IsRunning() const { return false; }
float VXTimeline::GetFadeFactor(bool, bool) const { return 1.0f; }
float VXTimeline::GetRampSeconds(bool) const { return 1.0f; }
void VXTimeline::JumpTo(float) {}
void VXTimeline::JumpToFromEditor(float, bool) {}
bool VXTimeline::JumpToAdjacent(bool, int, bool) { return false; }
bool VXTimeline::JumpToAdjacentByModifiers(bool, bool) { return false; }
void VXTimeline::ApplyOnOpenBehaviour() {}
int32_t VXTimeline::TimelineSyncStateCode() const { return PlayState; }

float VXTimeline::GetLength() { return Duration.current; }
bool VXTimeline::GetTimecodeWithRate(int32_t out[6]) const
{
    for (int i = 0; i < 6; ++i) out[i] = 0;
    return true;
}
bool VXTimeline::GetLaneFlag(int, int) const { return false; }
VXSection* VXTimeline::FindPreviousSection(float, bool) const { return nullptr; }
VMarker* VXTimeline::FindAdjacentMarker(VMarker*, bool) const { return nullptr; }
float VXTimeline::FindNextSectionStart(float) const { return 3.402823466e38f; }
bool VXTimeline::HasTimecodeSource() const { return false; }
bool VXTimeline::IsTimecodeValid() const { return false; }
bool VXTimeline::IsChasingTimecode() const { return false; }
bool VXTimeline::IsSectionFollowed(const VXSection*) const { return true; }
void VXTimeline::AddFollowedSection(VXSection*) {}
void VXTimeline::RemoveFollowedSection(VXSection*) {}
void VXTimeline::RearmMarkersExcept(VMarker*) {}

void VXTimeline::SnapPlayheadToFrame() {}
void VXTimeline::UpdateSectionStates() {}
void VXTimeline::UpdateTimecodeState(VXTimelineGroup&) {}
void VXTimeline::RecomputeLength() {}

void VXTimeline::TimecodeStatusText() const {}
int VXTimeline::GetSilentButtonColour(VXTimelineGroup&, bool) const { return 13; }
void VXTimeline::DrawSilentButton(VXTimelineGroup&) {}
void VXTimeline::DrawFollowedSectionsTable() {}
