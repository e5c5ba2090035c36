/*
 * Checks how a pose setup is read from JSON, written back, paired into correspondences and saved
 * to or restored from fallbacks. Most cases start from literal text, load it into a new model and
 * compare fields, or the text the model writes, with the expected values. Reference text for the
 * byte comparisons comes from a separate PoseEstimationSetup, which reads the same literal and
 * writes it in the wanted style. The logger and the projector link are shared by the whole
 * process, so a case installs them for its own use and sets them back to null.
 */
#include "calibration/pose/PoseSetupModel.h"

#include "calibration/CalibrationRegistration.h"
#include "core/object/MasterObjectList.h"

#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/Logger.h"
#include "stage/objects/VProjector.h"
#include "stage/objects/PoseEstimationSetup.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <ctime>
#include <string>

namespace
{
// A syntax error is recorded with the offending text, but the document is still returned and the
// case goes on.
rapidjson::Document Parse(const std::string& text)
{
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    EXPECT_FALSE(doc.HasParseError()) << text;
    return doc;
}

// The model writes members only, without braces, so the object has to be opened and closed around
// the call, otherwise the text would not parse again.
std::string WriteModel(const PoseSetupModel& model, JsonWriter::Style style = JsonWriter::UndoStyle())
{
    std::string out;
    JsonWriter w(out, style);
    w.StartObject();
    model.WriteJson(w);
    w.EndObject();
    return out;
}

// Starts from a new model, so a member absent from the text shows its default in the result. The
// check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value.
PoseSetupModel ReadModel(const std::string& text)
{
    PoseSetupModel model;
    rapidjson::Document doc = Parse(text);
    EXPECT_TRUE(model.ReadJson(doc));
    return model;
}

// A setup as projects hold it: settings, the three point lists with pairs, a fallback with an
// unknown extra member of a later version.
const char* const kStoredSetup = R"({"CalOnChange": false, "AutoAssignType": 2, "Helpers": true,
 "HelperLabels": false, "MarkerLabels": true, "MarkerPopup": false, "Results.Error": 0.731,
 "SelectionMode": 1, "ResolveAlgorithm": 2, "FilterVisiblePoints": true, "OptitrackSource": 77,
 "Points.Optitrack": [{"VXId": 31, "VXType": 42, "Name": "5", "Nodes": [0.25, 0.3, 0.75, 0.8],
   "Active": false, "Offset": [3, -4], "VirtualPoint": 12}],
 "Points.Projected": [{"VXId": 21, "VXType": 41, "ScreenPos": [0.125, 0.5], "VirtualPoint": 12},
   {"VXId": 22, "VXType": 41, "ScreenPos": [1, 0], "VirtualPoint": -1},
   {"VXId": 23, "VXType": 41, "ScreenPos": [0.5, 0.5], "VirtualPoint": null}, {"VXId": 24, "VXType": 41, "ScreenPos": [0.5, 0.5]}],
 "Points.Virtual": [{"VXId": 11, "VXType": 40, "WorldPos": [1.5, -2.25, 3.0], "Name": "Point 1", "ZovAdaru": -1},
   {"VXId": 12, "VXType": 40, "WorldPos": [0, 1, 2], "Name": "Corner", "ZovAdaru": 901}],
 "Points.Fallbacks": [{"Name": "2024-03-01 14:05:09 - A", "Pose": [1, 2, 3, 0, 0, 0, 1, 30.5, 0.1, -0.2],
   "Virtual": [{"Name": "Point 1", "World": [1.5, -2.25, 3.0], "Screen": [0.5, 0.5], "ID": 0}],
   "Projected": [{"Screen": [0.125, 0.5], "ID": 11}]}],
 "LaterMember": {"a": [1, 2.5, "x"]}})";

// What the earlier keeper of the setup wrote back from a project: its members, in file order.
std::string WrittenByKeeper(const std::string& text, JsonWriter::Style style)
{
    rapidjson::Document doc = Parse(text);
    PoseEstimationSetup keeper(5);
    // Going through a document drops the literal's own line breaks and spacing. The result has the
    // layout of the given style and can be compared byte for byte.
    keeper.ReadJson(doc);
    std::string out;
    JsonWriter w(out, style);
    w.StartObject();
    keeper.WriteJson(w);
    w.EndObject();
    return out;
}
} // namespace

// Whole strings are compared, so member order, number spelling and spacing all count. The fixture
// and the model's output must use the same style, or the layout alone would make them differ.
TEST(PoseSetupModel, FilesKeptUntilNowRoundTripByteForByte)
{
    const struct
    {
        const char* name;
        JsonWriter::Style style;
    } styles[] = {{"undo", JsonWriter::UndoStyle()}, {"pretty", JsonWriter::PrettyStyle()},
                  {"compact", JsonWriter::CompactStyle()}};
    for (const auto& s : styles)
    {
        SCOPED_TRACE(s.name);
        const std::string fixture = WrittenByKeeper(kStoredSetup, s.style);
        PoseSetupModel model = ReadModel(fixture);
        EXPECT_EQ(WriteModel(model, s.style), fixture);
    }
}

TEST(PoseSetupModel, ReadsEveryMemberAndThePairs)
{
    PoseSetupModel m = ReadModel(kStoredSetup);
    EXPECT_FALSE(m.CalOnChange);
    EXPECT_EQ(m.AutoAssignType, 2);
    EXPECT_TRUE(m.HasOptitrackSource);
    EXPECT_EQ(m.OptitrackSourceId, 77u);
    // Sizes are asserted before the lists are indexed, so a short list ends the case instead of
    // being read past its end.
    ASSERT_EQ(m.VirtualPoints.size(), 2u);
    ASSERT_EQ(m.ProjectedPoints.size(), 4u);
    ASSERT_EQ(m.OptitrackPoints.size(), 1u);
    EXPECT_EQ(m.VirtualPoints[1].zovAdaruId, 901);
    EXPECT_FALSE(m.OptitrackPoints[0].active);
    EXPECT_EQ(m.OptitrackPoints[0].offset[1], -4);
    // The stored text has no solve status; a loaded setup counts as unsolved even though it brings
    // a fallback pose.
    EXPECT_EQ(m.SolveStatus, PoseSolveStatus_NotSolved);
    ASSERT_EQ(m.Fallbacks.size(), 1u);
    EXPECT_FLOAT_EQ(m.Fallbacks[0]->Pose().vfov, 30.5f);
    // SelectionMode is 1 in the stored text, so the count is that of the single Optitrack point
    // and not of the four projected ones.
    EXPECT_EQ(m.GetProjectedPointCount(), 1); // marker points stand in

    // What the solver takes: marker points in marker mode (once their marker has been seen; a
    // marker at (-1, -1) is unknown and gives no pair), typed points otherwise.
    EXPECT_EQ(m.OptitrackPoints[0].marker, glm::vec2(-1.0f, -1.0f));
    EXPECT_TRUE(m.BuildCorrespondences().empty());
    // Stands in for a sighting of the marker. The point names virtual point 12, the second in its
    // list, so world (0, 1, 2) below shows that pairs are looked up by id and not by index.
    m.OptitrackPoints[0].marker = glm::vec2(0.5f, 0.25f);
    auto markers = m.BuildCorrespondences();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].u, 0.5f);
    EXPECT_EQ(markers[0].v, 0.25f);
    EXPECT_EQ(markers[0].world, glm::vec3(0, 1, 2));
    // The offset travels beside the position: u stays 0.5 and the stored 3 is not added to it
    // here.
    EXPECT_EQ(markers[0].offsetX, 3.0f);
    // The mode is consulted on each build, so changing the field is enough. Of the four projected
    // points only the first names a virtual point; -1, null and a missing member all mean
    // unpaired.
    m.SelectionMode = 0;
    auto typed = m.BuildCorrespondences();
    ASSERT_EQ(typed.size(), 1u); // the other projected points are unpaired
    EXPECT_EQ(typed[0].world, glm::vec3(0, 1, 2));
    EXPECT_FLOAT_EQ(typed[0].u, 0.125f);
    EXPECT_EQ(typed[0].sourceIndex, 0);
}

TEST(PoseSetupModel, DamagedSetupIsRefusedAndNothingChanges)
{
    // The first two have a root that is no object, the others a list of the wrong type. In the
    // third, CalOnChange is valid, precedes the bad list and differs from the stored false, so
    // applying members before checking them all would show up in the written text.
    const char* const damaged[] = {
        R"([1, 2])",
        R"("PoseSetup")",
        R"({"CalOnChange": true, "Points.Virtual": 5})",
        R"({"Points.Projected": "none", "Helpers": true})",
        R"({"Points.Fallbacks": false})",
    };
    for (const char* text : damaged)
    {
        SCOPED_TRACE(text);
        PoseSetupModel m = ReadModel(kStoredSetup);
        const std::string before = WriteModel(m);
        rapidjson::Document doc = Parse(text);
        Logger logger;
        SetLogger(&logger);
        EXPECT_FALSE(m.ReadJson(doc));
        // The logger is local to this pass of the loop, so the shared pointer is cleared before it
        // goes out of scope. Its text can still be read below.
        SetLogger(nullptr);
        EXPECT_NE(logger.WindowText().find("pose setup"), std::string::npos);
        EXPECT_EQ(WriteModel(m), before);
    }
}

TEST(PoseSetupModel, OlderForms)
{
    PoseSetupModel a = ReadModel(R"({"AutoAssign": true, "AutoAssignType": 2})");
    // The older boolean wins over the number beside it: true gives 1, not the stored 2.
    EXPECT_EQ(a.AutoAssignType, 1);

    PoseSetupModel b = ReadModel(
        R"({"Visualizer": [{"world_screen": [1, 2, 3, 0.5, 0.25]}], "Stream": [{"screen": [0.1, 0.2]}]})");
    ASSERT_EQ(b.VirtualPoints.size(), 1u);
    EXPECT_EQ(b.VirtualPoints[0].name, "Point 1");
    EXPECT_EQ(b.VirtualPoints[0].id, 0u); // fresh
    EXPECT_EQ(b.VirtualPoints[0].projection, glm::vec2(0.5f, 0.25f));
    auto pairs = b.BuildCorrespondences();
    // Neither old list has ids, so the first Stream point is paired with the first Visualizer
    // point by position. The five numbers of world_screen are three for the world and two for the
    // screen.
    ASSERT_EQ(pairs.size(), 1u);
    EXPECT_EQ(pairs[0].world, glm::vec3(1, 2, 3));
    EXPECT_FLOAT_EQ(pairs[0].v, 0.2f);

    PoseSetupModel c = ReadModel(R"({"Fallbacks": [{"WorldPoints": [1, 2, 3, 4, 5, 6, 7]},
        {"WorldPoints": [1, 2, 3, 0.1, 0.2, 4, 5, 6, 0.3, 0.4], "StreamPoints": [0.5, 0.6, 0.7], "Pose": [1, 2]}]})");
    ASSERT_EQ(c.Fallbacks.size(), 2u);
    // Seven numbers are not a whole number of five-number points, and the list is dropped
    // entirely; the first five are not used.
    EXPECT_TRUE(c.Fallbacks[0]->virtuals.empty());
    ASSERT_EQ(c.Fallbacks[1]->virtuals.size(), 2u);
    // Names made for old fallback points count from zero, so the second is "Point 1", whereas the
    // first Visualizer point above already has that name.
    EXPECT_EQ(c.Fallbacks[1]->virtuals[1].name, "Point 1");
    // Three numbers give one screen point; the odd 0.7 at the end is ignored.
    EXPECT_EQ(c.Fallbacks[1]->projected.size(), 1u);
    EXPECT_FLOAT_EQ(c.Fallbacks[1]->Pose().vfov, 30.0f); // a short pose is not taken
    EXPECT_EQ(c.Fallbacks[1]->name, "Fallback");

    // A pair naming something that is not one of the setup's virtual points stays unpaired.
    PoseSetupModel d = ReadModel(R"({"Points.Virtual": [{"VXId": 3, "WorldPos": [0, 0, 0], "Name": "p"}],
        "Points.Projected": [{"VXId": 4, "ScreenPos": [0, 0], "VirtualPoint": 99}]})");
    // Only the pair is dropped: the projected point itself stays in the list.
    ASSERT_EQ(d.ProjectedPoints.size(), 1u);
    EXPECT_EQ(d.ProjectedPoints[0].virtualPointId, -1);
}

TEST(PoseSetupModel, FallbackRestoresPairsThatAreNotInIndexOrder)
{
    // The pairs are crossed on purpose: the first projected point belongs to B and the second to
    // A. Restoring them by list position would swap the two world points checked at the end.
    PoseSetupModel m = ReadModel(R"({"Points.Virtual": [
        {"VXId": 11, "WorldPos": [1, 0, 0], "Name": "A"}, {"VXId": 12, "WorldPos": [0, 2, 0], "Name": "B"}],
        "Points.Projected": [{"VXId": 21, "ScreenPos": [0.1, 0.1], "VirtualPoint": 12},
                             {"VXId": 22, "ScreenPos": [0.9, 0.9], "VirtualPoint": 11}]})");
    PoseOwnerPose pose;
    pose.position = {4, 5, 6};
    pose.vfov = 41.0f;
    m.SaveFallback(pose, "A", 0);
    ASSERT_EQ(m.Fallbacks.size(), 1u);
    // Time 0 falls on a different local date and hour depending on the time zone, so only the
    // operator's part of the name is compared.
    EXPECT_NE(m.Fallbacks[0]->name.find(" - A"), std::string::npos);

    // Through a save and a load too.
    PoseSetupModel reloaded = ReadModel(WriteModel(m));
    ASSERT_EQ(reloaded.Fallbacks.size(), 1u);
    // Numbering starts well clear of the stored ids 11, 12, 21 and 22, so a new id cannot match an
    // old one by chance and hide a broken pair.
    uint32_t next = 100;
    PoseOwnerPose applied = reloaded.ApplyFallback(*reloaded.Fallbacks[0], [&next] { return next++; });
    EXPECT_EQ(applied.position, glm::vec3(4, 5, 6));
    EXPECT_FLOAT_EQ(applied.vfov, 41.0f);
    auto pairs = reloaded.BuildCorrespondences();
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].world, glm::vec3(0, 2, 0)); // still B
    EXPECT_EQ(pairs[1].world, glm::vec3(1, 0, 0)); // still A
    // A restored pose does not count as a solve.
    EXPECT_EQ(reloaded.SolveStatus, PoseSolveStatus_NotSolved);
}

// A saved fallback is named by the local time it was saved at and the operator's name, and says so.
TEST(PoseSetupModel, ASavedFallbackIsNamedByItsTimeAndSaysSo)
{
    std::tm local{};
    // The tm structure counts years from 1900 and months from zero, so 2 is March.
    local.tm_year = 2024 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 1;
    local.tm_hour = 14;
    local.tm_min = 5;
    local.tm_sec = 9;
    // A negative value lets mktime work out daylight saving itself, so that 14:05:09 comes back as
    // the same local time in the name.
    local.tm_isdst = -1;
    const std::time_t when = std::mktime(&local);
    PoseSetupModel m = ReadModel(kStoredSetup);
    Logger logger;
    SetLogger(&logger);
    const auto saved = m.SaveFallback(PoseOwnerPose{}, "A", when);
    SetLogger(nullptr);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->name, "2024-03-01 14:05:09 - A");
    // The fallback already stored has this very name, so a count of two also shows that an equal
    // name is added beside it and replaces nothing.
    ASSERT_EQ(m.Fallbacks.size(), 2u);
    // The returned pointer is the appended entry itself, not a copy.
    EXPECT_EQ(m.Fallbacks.back(), saved);
    EXPECT_EQ(saved->virtuals.size(), m.VirtualPoints.size());
    EXPECT_EQ(saved->projected.size(), m.ProjectedPoints.size());
    EXPECT_NE(logger.WindowText().find("Fallback \"2024-03-01 14:05:09 - A\" saved"), std::string::npos)
        << logger.WindowText();
}

TEST(PoseSetupModel, OlderFallbackPairsByPosition)
{
    // The virtual IDs are all 0 and the projected ones, 5 to 8, match none of them, which leaves
    // list order as the only way to pair.
    PoseSetupModel m = ReadModel(R"({"Points.Fallbacks": [{"Name": "old", "Pose": [0,0,0,0,0,0,1,30,0,0],
        "Virtual": [{"Name": "a", "World": [1,0,0], "Screen": [0,0], "ID": 0},
                    {"Name": "b", "World": [2,0,0], "Screen": [0,0], "ID": 0},
                    {"Name": "c", "World": [3,0,0], "Screen": [0,0], "ID": 0}],
        "Projected": [{"Screen": [0,0], "ID": 5}, {"Screen": [0,0], "ID": 6}, {"Screen": [0,0], "ID": 7},
                      {"Screen": [0,0], "ID": 8}]}]})");
    uint32_t next = 1;
    // The setup has no points of its own, so the points checked below come from the fallback.
    m.ApplyFallback(*m.Fallbacks[0], [&next] { return next++; });
    ASSERT_EQ(m.ProjectedPoints.size(), 4u);
    auto pairs = m.BuildCorrespondences();
    ASSERT_EQ(pairs.size(), 3u);
    // World x is 1, 2, 3 in list order, so a shifted or reversed pairing would fail here.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pairs[i].world.x, float(i + 1));
    // There are four projected points and three virtual ones; the last is kept, unpaired.
    EXPECT_EQ(m.ProjectedPoints[3].virtualPointId, -1);
}

// A projector's setup, read through the installed link, keeps its model and writes it back.
TEST(PoseSetupModel, ProjectorSetupHoldsTheModelThroughTheLink)
{
    // Has to come before the setup is read, since the content checked below is created through the
    // link.
    SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
    const std::string fixture = WrittenByKeeper(kStoredSetup, JsonWriter::UndoStyle());
    rapidjson::Document doc = Parse(fixture);
    PoseEstimationSetup setup(6);
    setup.ReadJson(doc);
    // The setup owns its content under a base type; this is a borrowed pointer, usable only while
    // the setup keeps that object.
    auto* model = dynamic_cast<PoseSetupModel*>(setup.Content.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->VirtualPoints.size(), 2u);
    std::string out;
    // No style is given, yet the result must equal a fixture in undo style, so the writer's
    // default has to lay text out identically.
    JsonWriter w(out);
    w.StartObject();
    setup.WriteJson(w);
    w.EndObject();
    EXPECT_EQ(out, fixture);

    // A damaged setup read afterwards leaves it as it was.
    rapidjson::Document damaged = Parse(R"({"Points.Virtual": 3})");
    setup.ReadJson(damaged);
    EXPECT_EQ(model->VirtualPoints.size(), 2u);
    SetProjectorCalibrationLink(nullptr);
}

// Points are taken by their id or their 16-letter key; an element with neither is skipped.
TEST(PoseSetupModel, PointsWithoutAnIdAreKeptByTheirKeyOrSkipped)
{
    PoseSetupModel m = ReadModel(R"({"Points.Virtual": [{"ID": "ABCDEFGHIJKLMNOP", "WorldPos": [1, 2, 3], "Name": "k"},
        {"WorldPos": [0, 0, 0], "Name": "none"}, {"ID": "short", "Name": "none"}]})");
    ASSERT_EQ(m.VirtualPoints.size(), 1u);
    // A point known by its key keeps id 0, so the key is what identifies it through the save and
    // load below.
    EXPECT_EQ(m.VirtualPoints[0].id, 0u);
    EXPECT_EQ(m.VirtualPoints[0].key, "ABCDEFGHIJKLMNOP");
    PoseSetupModel again = ReadModel(WriteModel(m));
    ASSERT_EQ(again.VirtualPoints.size(), 1u);
    EXPECT_EQ(again.VirtualPoints[0].key, "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(again.VirtualPoints[0].World(), glm::vec3(1, 2, 3));
}

// A projector whose stored setup is of another kind is logged and gets a setup of its own.
TEST(PoseSetupModel, ProjectorWithAMistypedSetupIsLogged)
{
    SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
    rapidjson::Document doc = Parse(R"({"VXId": 3, "PoseSetup": [1, 2]})");
    Logger logger;
    SetLogger(&logger);
    // Takes the projector's whole object and finds the PoseSetup member itself; an array there
    // still yields a setup, only an empty one.
    PoseEstimationSetup* setup = VProjector::CreatePoseSetupFromJson(doc);
    SetLogger(nullptr);
    ASSERT_NE(setup, nullptr);
    EXPECT_NE(logger.WindowText().find("pose setup of a projector is damaged"), std::string::npos);
    EXPECT_EQ(setup->Content, nullptr); // nothing was read into it
    // The setup was created by the call and belongs to no local object, so the case removes it,
    // after its last use.
    RemoveObject(setup);
    SetProjectorCalibrationLink(nullptr);
}

// The marker camera is named by its 32-bit id; a stored number that is no such id names none
// (2^32 + 2 would otherwise wrap onto the object 2).
TEST(PoseSetupModel, AMarkerCameraIdOutsideTheIdRangeNamesNone)
{
    // The sources are pasted into the JSON as bare numbers. 4294967295 is 2^32 - 1, the largest id
    // and still accepted; the refused ones are too large or negative.
    const struct
    {
        const char* source;
        bool named;
        uint32_t id;
    } cases[] = {{"77", true, 77u}, {"4294967295", true, 4294967295u}, {"4294967298", false, 0u},
                 {"-3", false, 0u}, {"2.5e12", false, 0u}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        PoseSetupModel m = ReadModel(std::string(R"({"OptitrackSource": )") + c.source + "}");
        EXPECT_EQ(m.HasOptitrackSource, c.named);
        if (c.named)
        {
            EXPECT_EQ(m.OptitrackSourceId, c.id);
        }
    }
}

TEST(PoseSetupModel, RemovedTrackerPointsAndMarkerCamerasAreForgotten)
{
    PoseSetupModel m = ReadModel(kStoredSetup);
    // An id that the setup does not refer to changes nothing and is reported as false.
    EXPECT_FALSE(m.ForgetObject(12345));
    EXPECT_TRUE(m.ForgetObject(901));
    // Only the reference is cleared; the virtual point stays in the list.
    EXPECT_EQ(m.VirtualPoints[1].zovAdaruId, -1);
    EXPECT_TRUE(m.ForgetObject(77));
    EXPECT_FALSE(m.HasOptitrackSource);
    // With no camera named the member is left out of the text, so that loading it again names none
    // either.
    EXPECT_EQ(WriteModel(m).find("OptitrackSource"), std::string::npos);
}

// The pairing and the point source have a few meanings each; a stored number beyond them would
// have the panel show one choice ("Assign by proximity", "Optitrack") while the setup did
// another. Such a number is passed over as a missing member is; the ones in range are taken.
TEST(PoseSetupModel, StoredChoicesOutsideTheirMeaningsArePassedOver)
{
    SetProjectorCalibrationLink(std::make_unique<CalibrationProjectorLink>());
    // The rows mark the limits: pairing takes up to 2 and the point source up to 1, while 3, 2, -1
    // and the fraction 7.5 are refused and leave 0.
    const struct
    {
        const char* stored;
        int32_t autoAssign;
        int32_t selectionMode;
    } cases[] = {
        {R"({"AutoAssignType": 2, "SelectionMode": 1})", 2, 1},
        {R"({"AutoAssignType": 1, "SelectionMode": 0})", 1, 0},
        {R"({"AutoAssignType": 3, "SelectionMode": 2})", 0, 0},
        {R"({"AutoAssignType": -1, "SelectionMode": -1})", 0, 0},
        {R"({"AutoAssignType": 7.5, "SelectionMode": 1e9})", 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.stored);
        rapidjson::Document doc = Parse(c.stored);
        // A new setup for each row, so an expected 0 is the default and not a value left by the
        // row before.
        PoseEstimationSetup setup(6);
        setup.ReadJson(doc);
        auto* model = dynamic_cast<PoseSetupModel*>(setup.Content.get());
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->AutoAssignType, c.autoAssign);
        EXPECT_EQ(model->SelectionMode, c.selectionMode);
    }
    SetProjectorCalibrationLink(nullptr);
}
