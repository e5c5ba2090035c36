// Content areas on their own: the geometry edits the maps windows call, the turn and the JSON.
#include "stage/outputs/ContentArea.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "ui/KeyboardState.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <limits>
#include <memory>

namespace
{
class ContentAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        IsControlDown = false;
        IsShiftDown = false;
        GetContentAreaHooks() = ContentAreaHooks{};
    }
    void TearDown() override
    {
        IsControlDown = false;
        IsShiftDown = false;
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }

    // An output area on a 2048 x 1024 owner drawn at one screen pixel per owner pixel (sizes
    // that floats hold exactly, so distances on the threshold are exact), as the maps windows
    // leave it after drawing it once.
    OutputContentArea* Area(glm::ivec2 ul, glm::ivec2 size)
    {
        auto* a = CreateObjectWithNewId<OutputContentArea>(nullptr);
        a->UlDock.SetSilently(ul);
        a->Resolution.SetSilently(size);
        a->OwnerResolution = glm::vec2(kW, kH);
        a->ViewScale = glm::vec2(kW, kH);
        a->UpdateRelativeRect();
        a->RefreshCorners();
        return a;
    }
    static constexpr float kW = 2048.0f;
    static constexpr float kH = 1024.0f;

    static std::string Json(ContentArea& area)
    {
        std::string out;
        JsonWriter w(out);
        w.StartObject();
        WriteObjectIdentity(area, w);
        area.WriteJson(w);
        w.EndObject();
        return out;
    }

    std::unique_ptr<UndoController> undo;
};

TEST_F(ContentAreaTest, DefaultsAndPropertyOrder)
{
    auto* a = CreateObjectWithNewId<OutputContentArea>(nullptr);
    EXPECT_EQ(a->VXType, VXType_ContentPolygon);
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(960, 540));
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(0, 0));
    EXPECT_TRUE(a->UseLayout.Value());
    EXPECT_EQ(a->Letter, 65);
    ASSERT_EQ(a->Properties.size(), 6u);
    const uint32_t order[] = {44, 43, 45, 220, 221, 222};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(a->Properties[i]->PropertyId, order[i]);
    auto* in = CreateObjectWithNewId<InputContentArea>(nullptr, true);
    EXPECT_EQ(in->DragKind, 13);
    EXPECT_EQ(in->GetDragLabel(), "Content area");
    EXPECT_EQ(in->GetTexture(), nullptr);
}

TEST_F(ContentAreaTest, CornersOfAWholeOwnerArea)
{
    OutputContentArea* a = Area({0, 0}, {2048, 1024});
    std::vector<glm::vec2> c;
    a->GetCornerPoints(c, true);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], glm::vec2(0, 0));
    EXPECT_EQ(c[1], glm::vec2(1, 0));
    EXPECT_EQ(c[2], glm::vec2(1, 1));
    EXPECT_EQ(c[3], glm::vec2(0, 1));
    a->GetCornerPoints(c, false);
    EXPECT_EQ(c[2], glm::vec2(1, 1));
    EXPECT_FALSE(a->RelRectStale);
}

TEST_F(ContentAreaTest, RotateTurnsAndSwapsTheSize)
{
    OutputContentArea* a = Area({0, 0}, {800, 600});
    a->Rot.SetSilently(270.0f);
    a->Rotate(false);
    EXPECT_EQ(a->Rot.Value(), 0.0f);
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(600, 800));
    a->Rotate(true);
    EXPECT_EQ(a->Rot.Value(), 270.0f);
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(800, 600));
    for (int i = 0; i < 4; ++i) a->Rotate(true);
    EXPECT_EQ(a->Rot.Value(), 270.0f);
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(800, 600));
}

// A rotation that a peer's record or an undo record put out of every turn's reach (beyond an
// integer, endless) counts as none: the turn gives a quarter and swaps the size as any turn.
TEST_F(ContentAreaTest, ATurnFromARotationBeyondAnyIntegerStartsAtNone)
{
    const char* values[] = {"1e30", "-3e9", "1e300", "-1e300", "2147483520"};
    for (const char* v : values)
    {
        SCOPED_TRACE(v);
        OutputContentArea* a = Area({0, 0}, {800, 600});
        const std::string event = R"({"ObjectId": )" + std::to_string(a->VXId()) +
                                  R"(, "PropId": 45, "Data": {"Prev": 0, "Current": )" + v + "}}";
        rapidjson::Document doc;
        doc.Parse(event.c_str());
        ASSERT_FALSE(doc.HasParseError());
        ApplyPropertyUndoEvent(doc, false);
        a->Rotate(false);
        EXPECT_EQ(a->Rot.Value(), 90.0f);
        EXPECT_EQ(a->Resolution.Value(), glm::ivec2(600, 800));
        a->Rot.SetSilently(std::numeric_limits<float>::quiet_NaN());
        a->Rotate(true);
        EXPECT_EQ(a->Rot.Value(), 270.0f);
    }
}

// The outputs draw an area with the same turn: a rotation no integer holds is drawn as none,
// one in range modulo a full turn.
TEST_F(ContentAreaTest, TheDrawnTurnOfARotationBeyondAnyIntegerIsNone)
{
    const struct
    {
        const char* value;
        int turn;
    } cases[] = {{"1e30", 0}, {"-3e9", 0}, {"3e9", 0}, {"-1e300", 0}, {"2147483520", 0},
                 {"90", 90}, {"-90", 270}, {"450", 90}, {"180", 180}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        OutputContentArea* a = Area({0, 0}, {800, 600});
        const std::string event = R"({"ObjectId": )" + std::to_string(a->VXId()) +
                                  R"(, "PropId": 45, "Data": {"Prev": 0, "Current": )" + c.value + "}}";
        rapidjson::Document doc;
        doc.Parse(event.c_str());
        ASSERT_FALSE(doc.HasParseError());
        ApplyPropertyUndoEvent(doc, false);
        EXPECT_EQ(a->DrawnTurnDegrees(), c.turn);
    }
}

TEST_F(ContentAreaTest, RotateIsOneUndoableStepInATransaction)
{
    OutputContentArea* a = Area({0, 0}, {800, 600});
    undo->BeginTransaction("");
    a->Rotate(false);
    undo->EndTransaction(true);
    EXPECT_EQ(a->Rot.Value(), 90.0f);
    ASSERT_TRUE(Undo());
    EXPECT_EQ(a->Rot.Value(), 0.0f);
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(800, 600));
}

TEST_F(ContentAreaTest, MoveByNudgesInOwnerPixels)
{
    OutputContentArea* a = Area({100, 100}, {200, 100});
    a->MoveBy({10.7f, -3.2f});
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(110, 97));
    EXPECT_FALSE(a->CornerCacheStale);
    EXPECT_FLOAT_EQ(a->CornerCache[0].x, 110.0f / kW);
}

// The snapping threshold is 16 screen pixels; the view scale is one screen pixel per owner pixel.
TEST_F(ContentAreaTest, MoveSnapsOnlyCloserThanTheThreshold)
{
    struct Case
    {
        float pointX;
        bool snaps;
        int ulX;
    };
    // The area's left edge moves to 110 (from 100 by 10); a point 16 px away does not snap, at
    // 15.5 it does.
    const Case cases[] = {{126.0f, false, 110}, {125.5f, true, 125}, {110.0f, true, 110}};
    for (const Case& c : cases)
    {
        OutputContentArea* a = Area({100, 500}, {200, 100});
        glm::vec2 moved;
        AreaSnapResult r = a->MoveWithSnap({10.0f, 0.0f}, {{c.pointX / kW, 5.0f}}, moved);
        EXPECT_EQ(r.SnappedX, c.snaps) << c.pointX;
        EXPECT_EQ(a->UlDock.Value().x, c.ulX) << c.pointX;
        EXPECT_NEAR(moved.x, 10.0f, 1e-3f);
        EXPECT_FALSE(r.SnappedY);
        RemoveObject(a);
    }
}

TEST_F(ContentAreaTest, MoveSnapsLeftBeforeRightBeforeCentre)
{
    // Width 200: left at 100, right at 300, centre at 200 after a zero move.
    struct Case
    {
        std::vector<float> points;
        int ulX;
        float guide;
    };
    const Case cases[] = {
        {{305.0f, 105.0f}, 105, 305.0f},     // first point qualifies (right edge): ul = 305 - 200
        {{205.0f}, 105, 205.0f},                // centre: ul = 205 - 100
        {{102.0f, 301.0f}, 102, 102.0f},        // left edge of the first point
    };
    for (const Case& c : cases)
    {
        OutputContentArea* a = Area({100, 500}, {200, 100});
        std::vector<glm::vec2> points;
        for (float x : c.points) points.push_back({x / kW, 5.0f});
        glm::vec2 moved;
        AreaSnapResult r = a->MoveWithSnap({0.0f, 0.0f}, points, moved);
        EXPECT_TRUE(r.SnappedX);
        EXPECT_EQ(a->UlDock.Value().x, c.ulX);
        EXPECT_FLOAT_EQ(r.GuideX, c.guide / kW);
        RemoveObject(a);
    }
}

TEST_F(ContentAreaTest, ControlHeldNeverSnaps)
{
    IsControlDown = true;
    OutputContentArea* a = Area({100, 500}, {200, 100});
    glm::vec2 moved;
    AreaSnapResult r = a->MoveWithSnap({0.0f, 0.0f}, {{101.0f / kW, 501.0f / kH}}, moved);
    EXPECT_FALSE(r.SnappedX || r.SnappedY);
    EXPECT_EQ(r.GuideX, 0.0f);
    r = a->ResizeByHandle({0.0f, 0.0f}, AreaHandle_BottomRight, {{301.0f / kW, 601.0f / kH}}, moved);
    EXPECT_FALSE(r.SnappedX || r.SnappedY);
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(200, 100));
}

TEST_F(ContentAreaTest, DragStaysOnTheSnapPointWhileTheUnsnappedPositionIsNear)
{
    OutputContentArea* a = Area({100, 500}, {200, 100});
    const std::vector<glm::vec2> points{{120.0f / kW, 5.0f}};
    glm::vec2 moved;
    for (int step = 0; step < 3; ++step)
    {
        a->MoveWithSnap({10.0f, 0.0f}, points, moved);
        EXPECT_EQ(a->UlDock.Value().x, 120) << step;  // unsnapped 110, 120, 130
    }
    a->MoveWithSnap({10.0f, 0.0f}, points, moved);       // unsnapped 140: 20 px away
    EXPECT_EQ(a->UlDock.Value().x, 140);
}

TEST_F(ContentAreaTest, ResizeByHandleTable)
{
    struct Case
    {
        int handle;
        glm::vec2 delta;
        bool shift;
        glm::ivec2 ul, size;
    };
    // The area: (100, 100), 400 x 200 (pixel aspect 2).
    const Case cases[] = {
        {AreaHandle_TopLeft, {-50, -20}, false, {50, 80}, {450, 220}},
        {AreaHandle_TopRight, {50, -20}, false, {100, 80}, {450, 220}},
        {AreaHandle_BottomRight, {50, 20}, false, {100, 100}, {450, 220}},
        {AreaHandle_BottomLeft, {-50, 20}, false, {50, 100}, {450, 220}},
        {AreaHandle_Top, {0, -20}, false, {100, 80}, {400, 220}},
        {AreaHandle_Right, {50, 0}, false, {100, 100}, {450, 200}},
        {AreaHandle_Bottom, {0, 20}, false, {100, 100}, {400, 220}},
        {AreaHandle_Left, {-50, 0}, false, {50, 100}, {450, 200}},
        {AreaHandle_BottomRight, {100, 0}, true, {100, 100}, {500, 250}},
        {AreaHandle_Right, {100, 0}, true, {100, 100}, {500, 250}},
        {AreaHandle_Bottom, {0, 50}, true, {100, 100}, {500, 250}},
        {2, {100, 100}, false, {100, 100}, {400, 200}},
    };
    for (const Case& c : cases)
    {
        IsShiftDown = c.shift;
        OutputContentArea* a = Area({100, 100}, {400, 200});
        // The view scale equals the owner resolution: screen and owner pixels agree.
        glm::vec2 moved;
        a->ResizeByHandle(c.delta, c.handle, {}, moved);
        EXPECT_EQ(a->UlDock.Value(), c.ul) << c.handle << (c.shift ? " shift" : "");
        EXPECT_EQ(a->Resolution.Value(), c.size) << c.handle << (c.shift ? " shift" : "");
        RemoveObject(a);
    }
}

TEST_F(ContentAreaTest, ResizePastTheOppositeEdgeLeavesOnePixel)
{
    OutputContentArea* a = Area({100, 100}, {400, 200});
    glm::vec2 moved;
    a->ResizeByHandle({-600.0f, 0.0f}, AreaHandle_BottomRight, {}, moved);
    EXPECT_EQ(a->Resolution.Value().x, 1);
}

TEST_F(ContentAreaTest, ResizeSnapsTheMovingEdge)
{
    OutputContentArea* a = Area({100, 100}, {400, 200});
    glm::vec2 moved;
    AreaSnapResult r =
        a->ResizeByHandle({45.0f, 0.0f}, AreaHandle_BottomRight, {{550.0f / kW, 400.0f / kH}}, moved);
    EXPECT_TRUE(r.SnappedX);
    EXPECT_FALSE(r.SnappedY);  // the bottom edge is at 300, 100 px from the point
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(450, 200));
}

TEST_F(ContentAreaTest, JsonRoundTrip)
{
    OutputContentArea* a = Area({12, 34}, {640, 360});
    a->Rot.SetSilently(90.0f);
    a->FlipH.SetSilently(true);
    a->UseLayout.SetSilently(false);
    const std::string text = Json(*a);
    EXPECT_NE(text.find("\"UlDock\": [12, 34],\"Resolution\": [640, 360],\"Rot\": 90.0,\"FlipH\": true,"
                        "\"FlipV\": false,\"UseLayout\": false,\"OwnerTag\": \"\""),
              std::string::npos)
        << text;

    rapidjson::Document doc;
    doc.Parse(text.c_str());
    auto* b = CreateObjectWithNewId<OutputContentArea>(nullptr);
    b->ReadJson(doc);
    EXPECT_EQ(b->UlDock.Value(), glm::ivec2(12, 34));
    EXPECT_EQ(b->Resolution.Value(), glm::ivec2(640, 360));
    EXPECT_EQ(b->Rot.Value(), 90.0f);
    EXPECT_TRUE(b->FlipH.Value());
    EXPECT_FALSE(b->UseLayout.Value());
}

TEST_F(ContentAreaTest, ReadingRefusesBadValues)
{
    struct Case
    {
        const char* json;
        glm::ivec2 ul, size;
        float rot;
        bool useLayout;
        const char* log;
    };
    const Case cases[] = {
        {R"({"Rot": 45})", {0, 0}, {960, 540}, 0.0f, true, "Invalid rotation (45.00 deg). Set to 0."},
        {R"({"UseLayout": 1})", {0, 0}, {960, 540}, 0.0f, false, nullptr},
        {R"({"Resolution": [0, -5]})", {0, 0}, {1, 1}, 0.0f, true, nullptr},
        {R"({"UlDock": [7]})", {0, 0}, {960, 540}, 0.0f, true, "Invalid \"UlDock\" value skipped."},
        {R"({"UlDock": ["a", 2], "Resolution": [10, 20]})", {0, 0}, {10, 20}, 0.0f, true, "Invalid"},
        {R"({"UlDock": [1e20, -3.7]})", {2147483647, -3}, {960, 540}, 0.0f, true, nullptr},
    };
    for (const Case& c : cases)
    {
        vxtest::LogCapture log;
        auto* a = CreateObjectWithNewId<OutputContentArea>(nullptr);
        rapidjson::Document doc;
        doc.Parse(c.json);
        a->ReadJson(doc);
        EXPECT_EQ(a->UlDock.Value(), c.ul) << c.json;
        EXPECT_EQ(a->Resolution.Value(), c.size) << c.json;
        EXPECT_EQ(a->Rot.Value(), c.rot) << c.json;
        EXPECT_EQ(a->UseLayout.Value(), c.useLayout) << c.json;
        if (c.log)
        {
            EXPECT_TRUE(log.Contains(c.log)) << c.json << "\n" << log.Text();
        }
    }
}

TEST_F(ContentAreaTest, InputAreasNeverKeepFlips)
{
    vxtest::LogCapture log;
    auto* a = CreateObjectWithNewId<InputContentArea>(nullptr, false);
    rapidjson::Document doc;
    doc.Parse(R"({"FlipV": true, "FlipH": false})");
    a->ReadJson(doc);
    EXPECT_FALSE(a->FlipV.Value());
    EXPECT_TRUE(log.Contains("Vertical flip on Input area was removed."));
    EXPECT_FALSE(log.Contains("Horizontal flip"));
}

TEST_F(ContentAreaTest, ARecordedZeroSizeBecomesOnePixel)
{
    OutputContentArea* a = Area({0, 0}, {100, 100});
    rapidjson::Document doc;
    doc.Parse(R"({"Prev": [100, 100], "Current": [0, 0]})");
    ASSERT_TRUE(a->Resolution.DeserializeChange(doc, false));
    a->OnPropertyChanged(AreaProp_Resolution);
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(1, 1));
}

TEST_F(ContentAreaTest, LegacyKeysAreKeptForTheOwnersToConvert)
{
    auto* a = CreateObjectWithNewId<OutputContentArea>(nullptr);
    rapidjson::Document doc;
    doc.Parse(R"({"Center": [0.5, 0.5], "SizeEx": [0.25, 0.5]})");
    a->ReadJson(doc);
    EXPECT_TRUE(a->LegacyGeometry);
    EXPECT_EQ(a->LegacyCenter, glm::vec2(0.5f, 0.5f));
    EXPECT_EQ(a->LegacySize, glm::vec2(0.25f, 0.5f));
}

TEST_F(ContentAreaTest, WithoutALayoutEditorAreasHaveNoLayout)
{
    OutputContentArea* a = Area({0, 0}, {100, 100});
    a->CreateLayout();
    EXPECT_FALSE(a->HasLayout());
    rapidjson::Document doc;
    doc.Parse(R"({"AreaEditor": {"VXId": 77, "VXType": 37}})");
    a->ReadJson(doc);
    EXPECT_FALSE(a->HasLayout());
}
}  // namespace

// "UL.X" and "UL.Y" take any whole number: an area placed at the far end of that range still
// has its right and bottom edges past its left and top ones, and a nudge there stops at the end
// instead of throwing the area to the other side of the owner.
TEST_F(ContentAreaTest, CornersAndNudgesAtTheEndsOfTheIntegerRange)
{
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    struct Case
    {
        glm::ivec2 ul, size;
    };
    const Case cases[] = {
        {{kMax - 10, 0}, {960, 540}},
        {{0, kMax}, {960, 540}},
        {{kMax, kMax}, {kMax, kMax}},
        {{kMin, kMin}, {960, 540}},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.ul.x << "," << k.ul.y << " " << k.size.x << "x" << k.size.y);
        OutputContentArea* a = Area(k.ul, k.size);
        std::vector<glm::vec2> c;
        a->GetCornerPoints(c, true);
        ASSERT_EQ(c.size(), 4u);
        EXPECT_GT(c[1].x, c[0].x);
        EXPECT_GT(c[2].y, c[1].y);
        EXPECT_NEAR(c[1].x, (static_cast<double>(k.ul.x) + k.size.x) / kW, 1e-3 * std::fabs(c[1].x));
        EXPECT_NEAR(c[2].y, (static_cast<double>(k.ul.y) + k.size.y) / kH, 1e-3 * std::fabs(c[2].y));
    }

    OutputContentArea* a = Area({kMax - 5, kMin + 5}, {100, 100});
    a->MoveBy({10.0f, -10.0f});
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(kMax, kMin));
    a->MoveBy({-5.0f, 5.0f});
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(kMax - 5, kMin + 5));
}
