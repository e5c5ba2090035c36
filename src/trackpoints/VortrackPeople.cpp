/*
 * Matches the points of one step to the known people and updates the position each person is shown
 * at. A step first counts everyone as missed, then goes through the farm's points: a match resets
 * the count, and a point that fits nobody creates a person while there is room. The last pass
 * removes people missed too often and shifts the shown position of the others where the settings
 * ask for it. The stored point changes only on a reading with a new frame number.
 */
#include "trackpoints/VortrackPeople.h"

#include <algorithm>
#include <cmath>

namespace
{
float Length(const glm::vec2& v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float SecondsSince(const VortrackPerson& person, int64_t now)
{
    return float(double(now - person.velocity.LastTime()) * 1e-9);
}
}  // namespace

bool VortrackMatchesPerson(const VortrackPoint& point, const VortrackPerson& person, int64_t now,
                           const VortrackTrackingSettings& settings)
{
    const glm::vec2 n(point.x, point.z);
    const glm::vec2 l(person.point.x, person.point.z);
    if (point.frame == person.point.frame) return Length(n - l) < 0.01f;

    const glm::vec2 vel = person.velocity.DampedVelocity();
    const float h = SecondsSince(person, now);
    const glm::vec2 predicted = l + vel * h;
    const float a = Length(n - l), c = Length(n - predicted), b = Length(predicted - l);
    const glm::vec2 observed = h != 0.0f ? (n - l) / h : glm::vec2(0.0f);
    const float limit = settings.maxDistance / 100.0f;

    bool near = false;
    // The point lies beside the path from the last place to the predicted one, so its distance
    // from that line counts, as a triangle's height from Heron's area: last (0, 0), predicted (1,
    // 0) and point (0.5, 0.3) give an area of 0.15 and a height of 0.3 m.
    if (a < b && c < b)
    {
        const float s = (a + b + c) * 0.5f;
        const float area = std::sqrt(s * (s - a) * (s - b) * (s - c));
        // For a point on the line itself, rounding can make the product slightly negative; the NaN
        // root then stands for a distance of about 0.
        near = std::isnan(area) || 2.0f * area / b < limit;
    }
    else
        near = a < limit || c < limit;

    // Nearness gives 2, and radius, height and direction give 1 each. With 4 needed, a point that
    // is not near never matches, and a near one may fail only one of the other three.
    int score = near ? 2 : 0;
    if (std::fabs(point.radius - person.point.radius) < settings.maxRadius / 100.0f) ++score;
    if (std::fabs(point.height - person.point.height) < settings.maxIntensity / 100.0f) ++score;
    const float lo = Length(observed), lv = Length(vel);
    if (lo == 0.0f && lv == 0.0f)
        ++score;
    else if (lo != 0.0f && lv != 0.0f)
    {
        const float cosine = (observed.x * vel.x + observed.y * vel.y) / (lo * lv);
        // A velocityDiff of 0.5 accepts cosines above 0.5, which is a turn of less than 60
        // degrees.
        if (settings.velocityDiff > 1.0f - cosine) ++score;
    }
    return score >= 4;
}

void VortrackTrackPeople(const VortrackFarm& farm, std::vector<std::unique_ptr<VortrackPerson>>& people,
                         int32_t& nextPersonId, int64_t now, const VortrackTrackingSettings& settings)
{
    // The velocity buffer's length is a setting that may change at any step, for the people
    // already tracked as for new ones.
    const int window = std::max(1, settings.velBufSize);
    for (auto& person : people)
    {
        ++person->missed;
        if (person->velocity.Window() != window) person->velocity.SetWindow(window);
    }

    for (const VortrackFarmEntry& entry : farm)
    {
        for (const VortrackPoint& point : entry.points)
        {
            bool matchedLost = false, matchedFresh = false;
            for (auto& person : people)
            {
                if (!VortrackMatchesPerson(point, *person, now, settings)) continue;
                // A count of 0 means the person was already matched or created in this step. The
                // point then creates nobody new, but the search goes on for a person still missed.
                if (person->missed == 0)
                {
                    matchedFresh = true;
                    continue;
                }
                // The same reading again: the velocity gets no sample, since an unchanged place
                // would pull it towards 0. Only the shown position moves on, at 1 m/s by 0.1 m
                // after 0.1 s with a multiplier of 1.
                if (point.frame == person->point.frame)
                {
                    if (settings.interpolation)
                    {
                        const float e = SecondsSince(*person, now);
                        if (e <= settings.interpolationMultiplier)
                        {
                            const glm::vec2 v = person->velocity.DampedVelocity() * (e * settings.interpolationMultiplier);
                            person->displayX = person->point.x + v.x;
                            person->displayZ = person->point.z + v.y;
                        }
                    }
                }
                else
                {
                    person->velocity.AddSample(point.x, point.z, now);
                    const int32_t sensorId = person->point.sensorId;
                    person->point = point;
                    person->point.sensorId = sensorId;
                    person->displayX = point.x;
                    person->displayZ = point.z;
                    ++person->age;
                }
                person->missed = 0;
                matchedLost = true;
                break;
            }
            if (matchedLost || matchedFresh) continue;
            if (int(people.size()) < settings.maxResults)
                people.push_back(std::make_unique<VortrackPerson>(point, nextPersonId++, settings.velBufSize, now));
        }
    }

    // With a limit of 2 a person survives two missed steps and is removed in the third; without
    // extendLifetime the first missed step removes them.
    const int limit = settings.extendLifetime ? settings.maxMissedFrames : 0;
    for (auto it = people.begin(); it != people.end();)
    {
        VortrackPerson& person = **it;
        if (person.missed > limit)
        {
            it = people.erase(it);
            continue;
        }
        if (person.missed > 0 && settings.extendLifetime)
        {
            const float e = SecondsSince(person, now);
            const glm::vec2 v = person.velocity.DampedVelocity() * (e * settings.interpolationMultiplier);
            person.displayX = person.point.x + v.x;
            person.displayZ = person.point.z + v.y;
        }
        if (settings.prediction)
        {
            const glm::vec2 v = person.velocity.DampedVelocity() * settings.predictionRate;
            person.displayX += v.x;
            person.displayZ += v.y;
        }
        ++it;
    }
}
