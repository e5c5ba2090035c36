// The people tracker's main-thread step: the points of all sensors matched to the people of
// the previous steps, who are moved, created, kept alive for a few lost steps and removed.
// Plain records and functions; the system object hands in its settings and the clock's time.
#pragma once

#include "trackpoints/VelocityEstimator.h"
#include "trackpoints/VortrackPipeline.h"

#include <cstdint>
#include <memory>
#include <vector>

struct VortrackPerson
{
    VortrackPerson(const VortrackPoint& p, int32_t personId, int window, int64_t now)
        : point(p), id(personId), displayX(p.x), displayZ(p.z), velocity(window, p.x, p.z, now)
    {
    }

    VortrackPoint point;  // of the last update; sensorId stays that of the creating point
    int32_t id = 0;
    float displayX = 0.0f, displayZ = 0.0f;
    int32_t missed = 0;
    int32_t age = 0;
    FloorVelocityEstimator velocity;
};

struct VortrackTrackingSettings
{
    int maxResults = 5;
    bool interpolation = true;
    float interpolationMultiplier = 1.0f;
    bool extendLifetime = false;
    int maxMissedFrames = 2;
    bool prediction = false;
    float predictionRate = 1.0f;
    float maxDistance = 50.0f;   // cm
    float maxRadius = 10.0f;     // cm
    float maxIntensity = 25.0f;  // cm
    float velocityDiff = 0.5f;
    int velBufSize = 5;
};

// Whether a point continues a person: of the same frame when within 1 cm; otherwise by a score
// of the distance from the person's predicted path, the change of radius, of height and of
// direction.
bool VortrackMatchesPerson(const VortrackPoint& point, const VortrackPerson& person, int64_t now,
                           const VortrackTrackingSettings& settings);

// One tracking step over the farm's points at `now` (steady nanoseconds).
void VortrackTrackPeople(const VortrackFarm& farm, std::vector<std::unique_ptr<VortrackPerson>>& people,
                         int32_t& nextPersonId, int64_t now, const VortrackTrackingSettings& settings);
