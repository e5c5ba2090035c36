// The people tracker's main-thread step on hand-made floor points: people are made, moved,
// kept alive along their velocity for a few lost steps, capped in number and removed, and a
// point of a frame already taken only moves the person's shown position.
#include "trackpoints/VortrackPeople.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
constexpr int64_t kTenth = 100000000;  // 0.1 s in steady nanoseconds

VortrackPoint Point(float x, float z, int32_t frame, float radius = 0.2f, float height = 1.7f)
{
    VortrackPoint p;
    p.sensorId = 7;
    p.x = x;
    p.z = z;
    p.frame = frame;
    p.radius = radius;
    p.height = height;
    return p;
}

VortrackFarm FarmOf(const std::vector<VortrackPoint>& points)
{
    VortrackFarm farm(1);
    farm[0].sensorId = 7;
    farm[0].points = points;
    return farm;
}

struct Tracker
{
    void Step(const std::vector<VortrackPoint>& points, int64_t now)
    {
        VortrackTrackPeople(FarmOf(points), people, nextId, now, settings);
    }
    VortrackTrackingSettings settings;
    std::vector<std::unique_ptr<VortrackPerson>> people;
    int32_t nextId = 0;
};
}  // namespace

TEST(VortrackTracking, AnUnmatchedPersonGoesAtOnceOrLivesItsLostStepsAlongItsVelocity)
{
    for (const bool extend : {false, true})
    {
        SCOPED_TRACE(extend ? "lifetime extended to 2 steps" : "no lifetime extension");
        Tracker t;
        t.settings.extendLifetime = extend;
        t.settings.maxMissedFrames = 2;
        t.Step({Point(0.0f, 0.0f, 1)}, 0);
        t.Step({Point(0.1f, 0.0f, 2)}, kTenth);  // moving along +x at 1 m/s
        ASSERT_EQ(1u, t.people.size());
        EXPECT_EQ(1, t.people[0]->age);
        EXPECT_FLOAT_EQ(0.1f, t.people[0]->displayX);

        t.Step({}, 2 * kTenth);
        if (!extend)
        {
            EXPECT_TRUE(t.people.empty()) << "a person not matched in a step leaves at its end";
            continue;
        }
        ASSERT_EQ(1u, t.people.size());
        const float first = t.people[0]->displayX;
        EXPECT_GT(first, 0.1f) << "a lost person moves on along its velocity";
        EXPECT_FLOAT_EQ(0.0f, t.people[0]->displayZ);
        t.Step({}, 3 * kTenth);
        ASSERT_EQ(1u, t.people.size());
        EXPECT_GT(t.people[0]->displayX, first);
        EXPECT_EQ(2, t.people[0]->missed);
        t.Step({}, 4 * kTenth);
        EXPECT_TRUE(t.people.empty()) << "the third lost step is one too many";
    }
}

TEST(VortrackTracking, APointOfAFrameAlreadyTakenMovesOnlyTheShownPosition)
{
    for (const bool interpolation : {true, false})
    {
        SCOPED_TRACE(interpolation ? "interpolation on" : "interpolation off");
        Tracker t;
        t.settings.interpolation = interpolation;
        t.Step({Point(0.0f, 0.0f, 1)}, 0);
        t.Step({Point(0.1f, 0.0f, 2)}, kTenth);
        // The same camera frame again, 5 mm off: no new data about the person.
        t.Step({Point(0.105f, 0.0f, 2)}, 2 * kTenth);
        ASSERT_EQ(1u, t.people.size());
        const VortrackPerson& p = *t.people[0];
        EXPECT_EQ(1, p.age);
        EXPECT_EQ(0, p.missed);
        EXPECT_FLOAT_EQ(0.1f, p.point.x) << "the person keeps the point of its last update";
        if (interpolation)
            EXPECT_GT(p.displayX, 0.1f) << "shown where its velocity has taken it";
        else
            EXPECT_FLOAT_EQ(0.1f, p.displayX);
    }
}

TEST(VortrackTracking, NewPeopleAreCappedAndAPointOnAFreshPersonIsDropped)
{
    Tracker t;
    t.settings.maxResults = 5;
    std::vector<VortrackPoint> crowd;
    for (int i = 0; i < 7; ++i) crowd.push_back(Point(float(i) * 2.0f, 0.0f, 1));
    // Two points of one frame on the same spot: the second finds the person the first made.
    crowd.insert(crowd.begin() + 1, Point(0.004f, 0.0f, 1));
    t.Step(crowd, 0);
    ASSERT_EQ(5u, t.people.size());
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(i, t.people[size_t(i)]->id);
        EXPECT_FLOAT_EQ(float(i) * 2.0f, t.people[size_t(i)]->point.x);
        EXPECT_EQ(7, t.people[size_t(i)]->point.sensorId);
    }
    EXPECT_EQ(5, t.nextId);
}

TEST(VortrackTracking, APointMatchesOnlyWhenItIsNearAndLooksLikeThePerson)
{
    const VortrackPerson person(Point(0.0f, 0.0f, 1), 0, 5, 0);
    const VortrackTrackingSettings settings;
    const struct
    {
        const char* name;
        VortrackPoint point;
        bool matches;
    } cases[] = {
        {"a step away, same size and height", Point(0.3f, 0.0f, 2), true},
        {"a metre away", Point(1.0f, 0.0f, 2), false},
        {"near but 20 cm wider and 30 cm taller", Point(0.1f, 0.0f, 2, 0.4f, 2.0f), false},
        {"near, 5 cm wider and 20 cm taller", Point(0.1f, 0.0f, 2, 0.25f, 1.9f), true},
        {"near, only 20 cm wider", Point(0.1f, 0.0f, 2, 0.4f), false},
        {"the same frame within 1 cm", Point(0.009f, 0.0f, 1), true},
        {"the same frame 2 cm away", Point(0.02f, 0.0f, 1), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.matches, VortrackMatchesPerson(c.point, person, kTenth, settings)) << c.name;
}

TEST(VortrackTracking, PredictionShowsThePersonAheadOfItsPoint)
{
    Tracker t;
    t.settings.prediction = true;
    t.settings.predictionRate = 1.0f;
    t.Step({Point(0.0f, 0.0f, 1)}, 0);
    EXPECT_FLOAT_EQ(0.0f, t.people[0]->displayX) << "no velocity yet, nothing to add";
    t.Step({Point(0.1f, 0.0f, 2)}, kTenth);
    ASSERT_EQ(1u, t.people.size());
    EXPECT_GT(t.people[0]->displayX, 0.1f);
    EXPECT_FLOAT_EQ(0.1f, t.people[0]->point.x);
}

TEST(VortrackTracking, AVelocityBufferEditedWhileTrackingReachesThePeopleAlreadyTracked)
{
    Tracker t;
    t.settings.velBufSize = 5;
    t.Step({Point(0.0f, 0.0f, 1)}, 0);
    for (int i = 1; i <= 5; ++i) t.Step({Point(0.01f * float(i), 0.0f, 1 + i)}, i * kTenth);
    ASSERT_EQ(1u, t.people.size());
    EXPECT_EQ(5, t.people[0]->velocity.Window());
    EXPECT_EQ(5u, t.people[0]->velocity.SampleCount());

    t.settings.velBufSize = 2;
    t.Step({Point(0.06f, 0.0f, 7)}, 6 * kTenth);
    ASSERT_EQ(1u, t.people.size());
    EXPECT_EQ(2, t.people[0]->velocity.Window());
    EXPECT_EQ(2u, t.people[0]->velocity.SampleCount());
}

// A person who has stopped, whose buffer is then narrowed to its still samples, is shown where
// it stands: the moves the narrowed buffer dropped no longer carry it on.
TEST(VortrackTracking, ABufferNarrowedToStillSamplesShowsAStoppedPersonWhereItStands)
{
    Tracker t;
    t.settings.velBufSize = 5;
    t.Step({Point(0.0f, 0.0f, 1)}, 0);
    t.Step({Point(0.1f, 0.0f, 2)}, kTenth);  // 1 m/s
    t.Step({Point(0.2f, 0.0f, 3)}, 2 * kTenth);
    t.Step({Point(0.2f, 0.0f, 4)}, 3 * kTenth);  // standing still
    t.Step({Point(0.2f, 0.0f, 5)}, 4 * kTenth);
    ASSERT_EQ(1u, t.people.size());
    EXPECT_GT(t.people[0]->velocity.DampedVelocity().x, 0.0f) << "the buffer of 5 still holds the moves";

    t.settings.velBufSize = 2;
    t.Step({Point(0.2f, 0.0f, 5)}, 5 * kTenth);  // the same camera frame again
    ASSERT_EQ(1u, t.people.size());
    EXPECT_FLOAT_EQ(0.0f, t.people[0]->velocity.DampedVelocity().x);
    EXPECT_FLOAT_EQ(0.2f, t.people[0]->displayX);
}
