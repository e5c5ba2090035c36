// The people trackers' datagram: the body character for character, and the reader over a table
// of good and hostile byte strings.
#include "trackpoints/VortrackDatagram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
VortrackPoint MakePoint(float x, float z, float ix, float iy, float radius, float height, int frame)
{
    VortrackPoint p;
    p.x = x;
    p.z = z;
    p.imageX = ix;
    p.imageY = iy;
    p.radius = radius;
    p.height = height;
    p.frame = frame;
    return p;
}

bool Read(const std::string& text, std::vector<VortrackReceivedSensor>& out)
{
    return ReadVortrackDatagram(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
}
}  // namespace

TEST(VortrackDatagram, BodyCharacterForCharacter)
{
    VortrackDatagramWriter w("stage-left", "10.0.0.7");
    w.BeginSensor(12);
    w.AddPoint(MakePoint(1.25f, 3.5f, 320.0f, 240.0f, 0.25f, 1.7f, 471));
    w.EndSensor();
    const std::string body = w.Finish();
    EXPECT_EQ(body, "{\"Name\": \"stage-left\",\"IP\": \"10.0.0.7\",\"Sensors\": [{\"ID\": 12,\"Points\": "
                    "[[1.25, 3.5, 320.0, 240.0, 0.25, 1.7, 471]]}]}");
    EXPECT_EQ(VortrackDatagram("VTS-7", body).substr(0, 7), "VTS-7@{");

    struct Case
    {
        double value;
        const char* text;
    };
    const Case numbers[] = {{double(0.123456789f), "0.12345"}, {2.0, "2.0"}, {0.0, "0.0"}, {-1.5, "-1.5"}};
    for (const Case& c : numbers)
    {
        std::string out;
        VortrackDatagramWriter::AppendNumber(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

TEST(VortrackDatagram, EmptyCycleAndNonFinitePoints)
{
    VortrackDatagramWriter empty("m", "127.0.0.1");
    EXPECT_EQ(empty.Finish(), "{\"Name\": \"m\",\"IP\": \"127.0.0.1\",\"Sensors\": []}");

    // One point that is not finite is left out; the others of the cycle still reach the peers.
    VortrackDatagramWriter w("m", "a\"b");
    w.BeginSensor(4);
    w.AddPoint(MakePoint(std::numeric_limits<float>::quiet_NaN(), 0, 0, 0, 0, 0, 1));
    w.AddPoint(MakePoint(1, 2, 3, 4, 5, 6, 7));
    w.AddPoint(MakePoint(0, std::numeric_limits<float>::infinity(), 0, 0, 0, 0, 1));
    w.EndSensor();
    w.BeginSensor(5);
    w.EndSensor();
    const std::string text = VortrackDatagram("VTS-1", w.Finish());
    std::vector<VortrackReceivedSensor> got;
    ASSERT_TRUE(Read(text, got)) << text;
    ASSERT_EQ(got.size(), 2u);
    ASSERT_EQ(got[0].points.size(), 1u);
    EXPECT_EQ(got[0].sensorId, 4u);
    EXPECT_FLOAT_EQ(got[0].points[0].radius, 5.0f);
    EXPECT_FLOAT_EQ(got[0].points[0].height, 6.0f);
    EXPECT_EQ(got[0].points[0].frame, 7);
    EXPECT_EQ(got[0].points[0].sensorId, 0);
    EXPECT_TRUE(got[1].points.empty());
}

TEST(VortrackDatagram, ReaderCases)
{
    struct Case
    {
        const char* name;
        std::string text;
        bool ok;
        std::size_t sensors;
        std::size_t points;  // of the first sensor
    };
    const std::string body = "{\"Sensors\": [{\"ID\": 3,\"Points\": [[1, 2, 3, 4, 5, 6, 7], [0.5, 0.5]]}]}";
    const Case cases[] = {
        {"good", "VTS-1@" + body, true, 1, 2},
        {"name not ours", "XYZ-1@" + body, false, 0, 0},
        {"no separator", "VTS-1" + body, false, 0, 0},
        {"empty body", "VTS-1@", false, 0, 0},
        {"not JSON", "VTS-1@{\"Sensors\": [", false, 0, 0},
        {"no Sensors", "VTS-1@{\"Name\": \"x\"}", false, 0, 0},
        {"Sensors not an array", "VTS-1@{\"Sensors\": 4}", false, 0, 0},
        {"body an array", "VTS-1@[1, 2]", false, 0, 0},
        {"element not an object", "VTS-1@{\"Sensors\": [3, {\"ID\": 2,\"Points\": []}]}", true, 1, 0},
        {"ID not an integer", "VTS-1@{\"Sensors\": [{\"ID\": 2.5,\"Points\": []}]}", true, 0, 0},
        {"negative ID", "VTS-1@{\"Sensors\": [{\"ID\": -2,\"Points\": []}]}", true, 0, 0},
        {"Points not an array", "VTS-1@{\"Sensors\": [{\"ID\": 2,\"Points\": {}}]}", true, 0, 0},
        {"point not an array reads zeros", "VTS-1@{\"Sensors\": [{\"ID\": 2,\"Points\": [\"x\", 4]}]}", true, 1, 2},
        {"strings inside a point", "VTS-1@{\"Sensors\": [{\"ID\": 2,\"Points\": [[\"a\", 1, 2, 3, 4, 5, \"f\"]]}]}", true,
         1, 1},
        {"huge number", "VTS-1@{\"Sensors\": [{\"ID\": 2,\"Points\": [[1e300, 1, 2, 3, 4, 5, 6]]}]}", true, 1, 0},
        {"nested deep", "VTS-1@" + std::string(2000, '[') + std::string(2000, ']'), false, 0, 0},
        {"zero byte inside", std::string("VTS-1@{\"Sensors\": [\0]}", 22), false, 0, 0},
    };
    for (const Case& c : cases)
    {
        std::vector<VortrackReceivedSensor> got;
        EXPECT_EQ(Read(c.text, got), c.ok) << c.name;
        ASSERT_EQ(got.size(), c.sensors) << c.name;
        if (c.sensors) { EXPECT_EQ(got[0].points.size(), c.points) << c.name; }
    }

    std::vector<VortrackReceivedSensor> got;
    ASSERT_TRUE(Read("VTS-1@" + body, got));
    const VortrackPoint& p = got[0].points[0];
    EXPECT_EQ(p.x, 1.0f);
    EXPECT_EQ(p.z, 2.0f);
    EXPECT_EQ(p.imageX, 3.0f);
    EXPECT_EQ(p.imageY, 4.0f);
    EXPECT_EQ(p.radius, 5.0f);
    EXPECT_EQ(p.height, 6.0f);
    EXPECT_EQ(p.frame, 7);
    // A short point reads zeros for what it lacks.
    EXPECT_EQ(got[0].points[1].x, 0.5f);
    EXPECT_EQ(got[0].points[1].imageX, 0.0f);
    EXPECT_FALSE(ReadVortrackDatagram(nullptr, 10, got));

    // Every prefix of a good datagram reads or is refused without harm.
    const std::string whole = "VTS-1@" + body;
    for (std::size_t n = 0; n <= whole.size(); ++n)
    {
        std::vector<VortrackReceivedSensor> part;
        ReadVortrackDatagram(reinterpret_cast<const uint8_t*>(whole.data()), n, part);
    }
}
