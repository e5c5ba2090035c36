/*
 * Checks how stage objects are read from JSON and written back. Most tests hand a text to Make,
 * which parses it and lets the factory build an object, and then look at its properties; Write
 * goes the other way, and some tests feed its output to Make again to close the circle. Objects
 * can be found by id once made, so cases within a test take fresh numbers or clear the stage
 * between rounds. A world matrix is looked at only after UpdateWorldMatrix. Bad values end as a
 * default or a limit, while an unusable type or a missing id gives no object.
 */
#include "stage/StageTestKit.h"

#include "trackpoints/zovadaru/ZovAdaruPoint.h"
#include "ui/CapturedLog.h"

#include <cfloat>
#include <glm/gtx/string_cast.hpp>

using namespace stagetest;

class StageObjectJsonTest : public StageTest
{
protected:
    // The braces are written here because the two calls between them add members to an object that
    // is already open. The identity goes first, which puts VXId and VXType ahead of the keys from
    // WriteJson.
    std::string Write(ViewportActor& o)
    {
        std::string text;
        JsonWriter w(text);
        w.StartObject();
        WriteObjectIdentity(o, w);
        o.WriteJson(w);
        w.EndObject();
        return text;
    }
    // Returns null when the factory makes nothing, so a caller that goes on to use the object has
    // to check first. The parsed document dies on return: what a test reads afterwards must be
    // held by the object itself.
    ViewportActor* Make(const std::string& json)
    {
        rapidjson::Document d = Parse(json);
        return CreateStageObject(d, false);
    }
};

TEST_F(StageObjectJsonTest, CommonKeysComeInTheirOrderAndConditionalKeysOnlyWithTheirCapability)
{
    TestObject* o = Add(ViewportActorType_NullObject, {1, 2, 3}, "Group");
    const std::string text = Write(*o);
    const char* keys[] = {"\"VXId\"", "\"VXType\"", "\"Type\"", "\"Name\"", "\"Hidden\"", "\"Locked\"", "\"Disabled\"",
                          "\"NeverDownsample\"", "\"Label\"", "\"RenderMode\"", "\"Color\"", "\"Opacity\"", "\"Uniform\"",
                          "\"Pos\"", "\"Rot\"", "\"Size\"", "\"WorkOn\"", "\"AutoWorkMode\"", "\"DMXIndex\"", "\"Notes\"",
                          "\"Data\""};
    size_t at = 0;
    for (const char* k : keys)
    {
        // The search starts where the previous key was found, so a key that stands before its
        // predecessor is reported as missing. The quotes belong to the pattern: "Type" with its
        // opening quote does not match inside "VXType".
        size_t found = text.find(k, at);
        ASSERT_NE(found, std::string::npos) << k << " in " << text;
        at = found;
    }
    // These are searched from the start of the text, so a stray one is found wherever it stands.
    for (const char* absent : {"\"Parent\"", "\"Collection\"", "\"Apply\"", "\"TrackFolObjPts\"", "\"Override\""})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;

    // One object carries both capabilities, so the keys of both must turn up in a single text.
    // Their presence is checked, not their order.
    TestObject* withBoth = CreateObjectWithNewId<TestObject>(glm::vec3(0.0f), ViewportActorType_Primitive,
                                                             CapabilityFlags_TrackerFollow | CapabilityFlags_HasContentOverride);
    const std::string both = Write(*withBoth);
    for (const char* k : {"\"Apply\"", "\"VelBufferSize\"", "\"TrackFolObjPts\"", "\"Override.line2\"", "\"Override.symbols\""})
        EXPECT_NE(both.find(k), std::string::npos) << k;
}

TEST_F(StageObjectJsonTest, ReadingTakesTheOlderKeysAndTheWorkModeRules)
{
    struct Case
    {
        const char* json;
        int32_t workMode;
        bool hidden;
    };
    // When both spellings are present the two settings differ in which one wins. AutoWorkOn beats
    // AutoWorkMode: in case 502 false gives manual although mode 0 alone, as in 504, means
    // automatic. Hidden beats Visible: in 505 Hidden false stands although Visible false alone, as
    // in 504, hides the object. With neither key the object is manual and shown.
    const Case cases[] = {
        {R"({"VXId": 501, "Type": 9, "AutoWorkOn": true})", AutoWorkMode_Automatic, false},
        {R"({"VXId": 502, "Type": 9, "AutoWorkOn": false, "AutoWorkMode": 0})", AutoWorkMode_Manual, false},
        {R"({"VXId": 503, "Type": 9})", AutoWorkMode_Manual, false},
        {R"({"VXId": 504, "Type": 9, "AutoWorkMode": 0, "Visible": false})", AutoWorkMode_Automatic, true},
        {R"({"VXId": 505, "Type": 9, "Visible": false, "Hidden": false})", AutoWorkMode_Manual, false},
    };
    for (const Case& c : cases)
    {
        ViewportActor* o = Make(c.json);
        ASSERT_NE(o, nullptr) << c.json;
        EXPECT_EQ(o->AutoWorkMode.current, c.workMode) << c.json;
        EXPECT_EQ(o->Hidden.current, c.hidden) << c.json;
    }
    // A video screen without a render mode is unshaded; other kinds keep their own.
    EXPECT_EQ(Make(R"({"VXId": 506, "Type": 1})")->RenderMode.current, ObjectRenderMode_Unshaded);
    EXPECT_EQ(Make(R"({"VXId": 507, "Type": 11})")->RenderMode.current, ObjectRenderMode_Shaded);
    // Names and notes are cut to their sizes; machines this program does not know are dropped.
    ViewportActor* named = Make(R"({"VXId": 508, "Type": 9, "Name": "abcdefghijklmnopqrstuvwxyz0123456789",
                                     "WorkOn": ["10.0.0.9"], "Notes": "n"})");
    // The name in the file has 26 letters and 10 digits, 36 characters in all, of which the first
    // 31 may stay.
    EXPECT_EQ(std::string(named->Name.Text()).size(), 31u);
    EXPECT_TRUE(named->WorkOn.Empty());
    EXPECT_STREQ(named->Notes.Text(), "n");
}

TEST_F(StageObjectJsonTest, TheFactoryMakesNothingForLabelOnlyUnknownOrMissingTypes)
{
    // A type given as the string "9" is not converted to the number, and a missing type has no
    // default. The last text has a usable type but neither a VXId nor a key, and that alone is
    // enough to get no object.
    for (const char* json : {R"({"VXId": 600, "Type": 2})", R"({"VXId": 601, "Type": 10})", R"({"VXId": 602, "Type": 20})",
                             R"({"VXId": 603, "Type": -1})", R"({"VXId": 604})", R"({"VXId": 605, "Type": "9"})",
                             R"({"VXId": 606, "Type": 16})", R"({"Type": 9})"})
        EXPECT_EQ(Make(json), nullptr) << json;
    // A key-only reference gives a pending id and keeps the key.
    ViewportActor* keyed = Make(R"({"ID": "ABCDEFGHIJKLMNOP", "Type": 9})");
    ASSERT_NE(keyed, nullptr);
    EXPECT_EQ(keyed->VXId(), kPendingObjectId);
    EXPECT_STREQ(keyed->Key(), "ABCDEFGHIJKLMNOP");
}

TEST_F(StageObjectJsonTest, ShortArraysBadTypesAndBrokenRotationsFromFilesAreIgnored)
{
    // One text holds many faults at once, and the object must still be made. A vector is taken
    // whole or not at all: Pos with two numbers stays at 0, and Size with a string in the middle
    // stays at 1 on all axes instead of taking the two good values.
    ViewportActor* o = Make(R"({"VXId": 700, "Type": 9, "Pos": [1, 2], "Size": [2, "x", 2], "Color": [1],
                                 "Rot": [0, 0, 0, 0], "Opacity": "full", "DMXIndex": 1e40, "Hidden": 1,
                                 "Data": 5, "Parent": "nope", "TrackFolDevice": 3})");
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->Position.current, glm::vec3(0.0f));
    EXPECT_EQ(o->Size.current, glm::vec3(1.0f));
    EXPECT_EQ(o->Opacity.current, 1.0f);
    // Too large a number is not ignored here but held at the limit. Converting 1e40 straight to a
    // 32-bit integer would be undefined behaviour, so the range has to be checked before the cast.
    EXPECT_EQ(o->DMXIndex.current, INT32_MAX);
    // The number 1 does not count as true; a flag needs a JSON boolean.
    EXPECT_FALSE(o->Hidden.current);
    EXPECT_EQ(o->Parent.current, nullptr);
    EXPECT_EQ(o->TrackFolDevice.current, nullptr);
    // The zero quaternion becomes no rotation rather than a matrix of zeros.
    o->UpdateWorldMatrix();
    ExpectMatNear(o->WorldMatrix, glm::mat4(1.0f));
}

TEST_F(StageObjectJsonTest, TrackerFollowPointsAreReadAsPointsAndWrittenBackByteForByte)
{
    // This text is both the input and the pattern searched for in the output, so its uneven
    // spacing and the form of its numbers, such as 1.0, are part of the check. The fractions are
    // exact in binary, so reading them as floats loses nothing.
    const std::string points =
        R"("TrackFolObjPts": [{"VXId": 801,"VXType": 21,"Name": "CTP-01","Pos": [0.25, -0.5, 1.5],)"
        R"("EditColor": [1.0, 0.5, 0.0],"Names": "Rig-2","Owner": 800}, {"VXId": 802,"VXType": 21,"Name": "Corner",)"
        R"("Pos": [0.0, 0.0, 0.0],"EditColor": [0.0, 0.25, 1.0],"Names": "Mic1","Owner": 800}])";
    ViewportActor* o = Make(R"({"VXId": 800, "Type": 11, "Apply": true, "VelBufferSize": 9, )" + points + "}");
    ASSERT_NE(o, nullptr);
    EXPECT_TRUE(o->Apply.current);
    ASSERT_EQ(o->TrackFolObjPts.items.size(), 2u);
    const ZovAdaruPoint* first = o->FollowPoint(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->VXId(), 801u);
    // The file gives the owner as the number 800, the id of the object being read; the point holds
    // it as a pointer.
    EXPECT_EQ(first->Owner, o);
    EXPECT_EQ(first->Window(), 9) << "the object's velocity buffer size";
    EXPECT_EQ(first->Pos.current, glm::vec3(0.25f, -0.5f, 1.5f));
    // The tracker name and index come from splitting "Rig-2" in Names at the dash. The point's own
    // Name, "CTP-01", would have given 1 as the index.
    EXPECT_EQ(first->TrackerName, "Rig");
    EXPECT_EQ(first->Index, 2);
    EXPECT_TRUE(o->SpheresDirty);
    const std::string text = Write(*o);
    EXPECT_NE(text.find(points), std::string::npos) << text;
    EXPECT_EQ(text.find("TrackFolBeacons"), std::string::npos) << "an older key, never written";

    // Read again into an object that has points: the file's replace them.
    rapidjson::Document again = Parse(R"({"TrackFolObjPts": [{"VXId": 803, "VXType": 21, "Name": "Only"}]})");
    // Reading replaces the list instead of adding to it. The old points must also vanish from the
    // lookup by id, not just from the list, so the pointer called first is not used after this
    // call.
    ReadJson(*o, again);
    ASSERT_EQ(o->TrackFolObjPts.items.size(), 1u);
    EXPECT_EQ(FindObjectById(801), nullptr);
    EXPECT_STREQ(o->FollowPoint(0)->Name.Text(), "Only");
}

// The velocity buffer holds 1 to 60 frames. A file (or a peer's record) with a number outside
// that range would give every point a window nothing ever fills: the velocity stays near zero,
// so interpolation and prediction do nothing, and each point keeps every sample it ever took.
TEST_F(StageObjectJsonTest, AVelocityBufferSizeOutsideOneToSixtyIsHeldToThatRange)
{
    struct Case
    {
        const char* stored;
        int32_t held;
    };
    // Values inside the range pass unchanged, and the nearest end is taken outside it: 61 becomes
    // 60 and 0 becomes 1. The two with exponent 40 do not even fit a 32-bit integer, so they must
    // be held before they are converted.
    const Case cases[] = {{"9", 9}, {"60", 60}, {"61", 60}, {"1000000000", 60}, {"1e40", 60}, {"0", 1}, {"-7", 1},
                          {"-1e40", 1}};
    // Nothing is cleared between cases, so each takes two new ids: 1200 for the first object and
    // 1201 for its point, then 1202 and 1203.
    uint32_t id = 1200;
    for (const Case& c : cases)
    {
        const uint32_t owner = id++;
        const uint32_t point = id++;
        ViewportActor* o = Make("{\"VXId\": " + std::to_string(owner) + ", \"Type\": 11, \"VelBufferSize\": " + c.stored +
                                ", \"TrackFolObjPts\": [{\"VXId\": " + std::to_string(point) +
                                ", \"VXType\": 21, \"Name\": \"CTP-01\", \"Owner\": " + std::to_string(owner) + "}]}");
        ASSERT_NE(o, nullptr) << c.stored;
        EXPECT_EQ(o->VelBufferSize.current, c.held) << c.stored;
        ASSERT_NE(o->FollowPoint(0), nullptr) << c.stored;
        EXPECT_EQ(o->FollowPoint(0)->Window(), c.held) << c.stored;
        // However the number arrives afterwards (an undo, a peer), the points' windows stay in range.
        o->VelBufferSize.current = 5000;
        o->UpdateActor();
        EXPECT_EQ(o->FollowPoint(0)->Window(), 60) << c.stored << ": a later 5000";
        o->VelBufferSize.current = -3;
        o->OnPropertyChanged(PropId_VelBufferSize);
        EXPECT_EQ(o->FollowPoint(0)->Window(), 1) << c.stored << ": a later -3";
    }
}

TEST_F(StageObjectJsonTest, OlderFilesNameTheMarkersInOneListBesideThePoints)
{
    struct Case
    {
        const char* beacons;
        std::vector<std::string> names;
    };
    // Names are dealt out by position: the first to the first point, the second to the second.
    // Names left over are dropped, and a point for which the list has no name reads "0-0".
    const Case cases[] = {
        {"Hat-1,Hat-2", {"Hat-1", "Hat-2"}},
        {"Hat-1,Hat-2,Hat-3,Hat-4", {"Hat-1", "Hat-2"}},  // more names than points
        {"Solo", {"Solo", "0-0"}},
    };
    uint32_t id = 900;
    for (const Case& c : cases)
    {
        const std::string json = R"({"VXId": )" + std::to_string(id) + R"(, "Type": 11, "TrackFolObjPts": [{"VXId": )" +
                                 std::to_string(id + 1) + R"(, "VXType": 21}, {"VXId": )" + std::to_string(id + 2) +
                                 R"(, "VXType": 21}], "TrackFolBeacons": ")" + c.beacons + R"("})";
        id += 10;
        ViewportActor* o = Make(json);
        ASSERT_NE(o, nullptr) << c.beacons;
        ASSERT_EQ(o->TrackFolObjPts.items.size(), 2u) << c.beacons;
        for (size_t i = 0; i < 2; ++i) EXPECT_EQ(o->FollowPoint(i)->Names.Text(), c.names[i]) << c.beacons << " " << i;
        // The tracker name must follow the name from the list, not what the point held before. For
        // "Hat-1" the dash is at position 3, which leaves "Hat"; "Solo" has none, so find returns
        // npos and substr keeps the whole word.
        EXPECT_EQ(o->FollowPoint(0)->TrackerName, c.names[0].substr(0, c.names[0].find('-'))) << "parsed again";
    }
}

TEST_F(StageObjectJsonTest, StoredReferencesAreIdsInRangeOrWholeKeysAndGoBackAsTheyCame)
{
    struct Case
    {
        const char* json;
        bool read;
        bool byId;
        const char* written;
    };
    // The array is a mere wrapper, and its first element is the reference. An id may go up to
    // 4294967295, which is 2^32 - 1; one more is refused, not wrapped to 0. A whole number written
    // as 12.0 counts as an id and goes back as 12. A key needs its full length: the 16 characters
    // pass and "short" does not.
    const Case cases[] = {
        {"[7]", true, true, "7"},
        {"[4294967295]", true, true, "4294967295"},
        {"[12.0]", true, true, "12"},
        {R"(["ABCDEFGHIJKLMNOP"])", true, false, R"("ABCDEFGHIJKLMNOP")"},
        {"[-1]", false, false, ""},
        {"[4294967296]", false, false, ""},
        {R"(["short"])", false, false, ""},
        {"[true]", false, false, ""},
        {"[null]", false, false, ""},
    };
    for (const Case& c : cases)
    {
        rapidjson::Document d = Parse(c.json);
        PendingObjectRef ref;
        // The reference is filled with leftovers first, so a failed read that merely returned
        // false without resetting it would be noticed.
        ref.key = "left over";
        ref.pending = true;
        EXPECT_EQ(ReadStoredObjectRef(d[0], ref), c.read) << c.json;
        EXPECT_EQ(ref.pending, c.read) << c.json;
        EXPECT_EQ(ref.byId, c.byId) << c.json;
        if (!c.read)
        {
            // Nothing of what the reference held before is left.
            EXPECT_TRUE(ref.key.empty()) << c.json;
            // The value -1 stands for no id. It cannot be mistaken for a stored one, since a
            // stored -1 is refused.
            EXPECT_EQ(ref.id, -1) << c.json;
            continue;
        }
        std::string text;
        JsonWriter w(text);
        WriteStoredObjectRef(w, ref);
        EXPECT_EQ(text, c.written) << c.json;
    }
}

// A number a float cannot hold (valid JSON all the same) leaves the value the object had: read
// as infinite it would poison every matrix below the object and be saved back as 1.
TEST_F(StageObjectJsonTest, NumbersBeyondTheRangeOfAFloatLeaveTheValueTheObjectHad)
{
    // This object has the same type and no optional members, so it supplies the expected defaults
    // and the checks below need not spell them out.
    ViewportActor* plain = Make(R"({"VXId": 760, "Type": 11})");
    ASSERT_NE(plain, nullptr);
    const struct
    {
        const char* member;
    } cases[] = {
        {R"("Pos": [1e39, 0, 0])"},
        {R"("Pos": [0, -3.5e38, 0])"},
        {R"("Size": [1, 1e300, 1])"},
        {R"("Color": [0.5, 1e39, 0.5])"},
        {R"("Opacity": 1e39)"},
        {R"("Opacity": -1e39)"},
        {R"("ExtrapolateRate": 1e39)"},
        {R"("InterpolateRate": -1e300)"},
        {R"("Override.line2": [1e39, 1e39, 1e39])"},
    };
    uint32_t id = 761;
    for (const auto& c : cases)
    {
        const std::string json = "{\"VXId\": " + std::to_string(id++) + ", \"Type\": 11, " + c.member + "}";
        ViewportActor* o = Make(json);
        ASSERT_NE(o, nullptr) << json;
        EXPECT_EQ(o->Position.current, plain->Position.current) << json;
        EXPECT_EQ(o->Size.current, plain->Size.current) << json;
        // Each object draws its own edit colour: only its being a colour is checked.
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(o->Color.current[i] >= 0.0f && o->Color.current[i] <= 1.0f) << json;
        EXPECT_EQ(o->Opacity.current, plain->Opacity.current) << json;
        EXPECT_EQ(o->ExtrapolateRate.current, plain->ExtrapolateRate.current) << json;
        EXPECT_EQ(o->InterpolateRate.current, plain->InterpolateRate.current) << json;
        EXPECT_EQ(o->OverrideLine2.current, plain->OverrideLine2.current) << json;
        o->UpdateWorldMatrix();
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) EXPECT_TRUE(std::isfinite(o->WorldMatrix[col][row])) << json;
    }
    // The largest numbers a float holds are still taken as they are.
    ViewportActor* far = Make(R"({"VXId": 790, "Type": 11, "Pos": [3.4e38, -3.4e38, 1e30]})");
    ASSERT_NE(far, nullptr);
    // 3.4e38 lies just inside the limit and must come through unchanged, not be pulled back or
    // dropped.
    EXPECT_EQ(far->Position.current, glm::vec3(3.4e38f, -3.4e38f, 1e30f));
    // The largest float is written as its shortest text, 3.4028235e38, a little past it as a
    // double: what a save wrote, the next load reads back.
    far->Position.SetSilently(glm::vec3(FLT_MAX, -FLT_MAX, 1.0f));
    far->Opacity.SetSilently(FLT_MAX);
    std::string text = Write(*far);
    const auto swapped = text.find("\"VXId\": 790");
    ASSERT_NE(swapped, std::string::npos) << text;
    // The first object still holds id 790, so the copy needs another. The 11 replaced characters
    // are the quoted key, the colon, the space and the three digits.
    text.replace(swapped, 11, "\"VXId\": 791");
    ViewportActor* back = Make(text);
    ASSERT_NE(back, nullptr) << text;
    // The comparison is exact. A reader that refused every double above FLT_MAX would drop these
    // values, so its limit has to leave room for numbers that round down to FLT_MAX.
    EXPECT_EQ(back->Position.current, glm::vec3(FLT_MAX, -FLT_MAX, 1.0f)) << text;
    EXPECT_EQ(back->Opacity.current, FLT_MAX) << text;
}

// Ids are 32 bits: a parent's number past them names no object, never the one its low bits
// would name.
TEST_F(StageObjectJsonTest, AParentNumberPastThirtyTwoBitsAttachesToNoObject)
{
    ViewportActor* parent = Make(R"({"VXId": 800, "Type": 9})");
    ASSERT_NE(parent, nullptr);
    const struct
    {
        const char* parent;
        bool attached;
    } cases[] = {
        {"800", true},
        {"800.0", true},
        {"4294968096", false},     // 2^32 + 800
        {"4294968096.0", false},   // the same as a double
        {"18446744073709552416", false},  // 2^64 + 800, a double
        {"-4294966496", false},    // 800 - 2^32
    };
    uint32_t id = 801;
    for (const auto& c : cases)
    {
        const std::string json =
            "{\"VXId\": " + std::to_string(id++) + ", \"Type\": 9, \"Parent\": " + c.parent + "}";
        ViewportActor* o = Make(json);
        ASSERT_NE(o, nullptr) << json;
        // A bad parent number costs the object its link only; the object itself is still made.
        EXPECT_EQ(o->Parent.current, c.attached ? parent : nullptr) << json;
    }
}

TEST_F(StageObjectJsonTest, AChildWrittenWithItsParentComesBackInTheSamePlaceUnderIt)
{
    // The file holds where the child stands in the world; read under a parent that is already
    // there, it must stand where it stood, relative to that parent as before.
    for (const glm::vec3 parentSize : {glm::vec3(1.0f), glm::vec3(2.0f, 0.5f, 3.0f)})
    {
        TestObject* parent = Add(ViewportActorType_NullObject, {1.0f, 2.0f, 3.0f}, "Group");
        parent->Rotation.SetSilently(glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 1.0f, 0.0f)));
        parent->Size.SetSilently(parentSize);
        TestObject* child = Add(ViewportActorType_NullObject, {0.0f, 0.0f, 0.0f}, "Child");
        AttachActorToParent(child, parent, false);
        // The local pose is set after attaching, so it is relative to the parent whatever
        // attaching does to it. In the first round the offset (0.5, 0.25, -2), turned 90 degrees
        // about Y, becomes (-2, 0.25, -0.5), which puts the child at (-1, 2.25, 2.5) in the world.
        child->Position.SetSilently({0.5f, 0.25f, -2.0f});
        child->Rotation.SetSilently(glm::angleAxis(glm::radians(30.0f), glm::vec3(1.0f, 0.0f, 0.0f)));
        child->UpdateWorldMatrix();
        // These are copies, because the child is removed before they are compared.
        const glm::mat4 world = child->WorldMatrix;
        const glm::vec3 local = child->Position.current;
        const glm::quat turn = child->Rotation.current;
        const std::string text = Write(*child);
        const uint32_t id = child->VXId();
        // The child is taken out of the root's list and the parent's before it is removed, so
        // neither keeps a pointer to it. It has to be gone before the text is read, because the
        // new object takes the same id.
        root->ActorCollection.items.erase(
            std::remove(root->ActorCollection.items.begin(), root->ActorCollection.items.end(), child),
            root->ActorCollection.items.end());
        parent->Children.items.clear();
        RemoveObject(child);

        ViewportActor* back = Make(text);
        ASSERT_NE(back, nullptr) << text;
        EXPECT_EQ(back->VXId(), id);
        EXPECT_EQ(back->Parent.current, parent);
        back->UpdateWorldMatrix();
        ExpectMatNear(back->WorldMatrix, world, 1e-4f);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back->Position.current[i], local[i], 1e-4f) << glm::to_string(parentSize);
        // A quaternion and its negative are the same rotation, so the dot product may be near 1 or
        // near -1; the absolute value accepts both.
        EXPECT_NEAR(std::abs(glm::dot(back->Rotation.current, turn)), 1.0f, 1e-5f);
        ClearStage();
    }
}
