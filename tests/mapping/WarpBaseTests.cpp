// The mesh-warp object: its new grid, resampling and resets with undo, handles, JSON (current and
// older forms, hostile values), and frames rendered in a headless GL context and read back.
#include "mapping/WarpBase.h"
#include "mapping/warping/WarpGl.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoApplier.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "stage/canvas/MappingRegistration.h"
#include "platform_app/EglHeadlessContext.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/ShaderLibrary.h"
#include "support/ObjectRecordText.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Rgba = std::array<float, 4>;

class WarpBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Mapping, RegisterMapping, UnregisterMapping);
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        registrar.reset();
        SetUndoController(nullptr);
        undo.reset();
    }

    static std::string Json(VXObject& object) { return vxtest::ObjectRecordText(object); }
    static std::vector<glm::vec2> Positions(const WarpBase& warp)
    {
        std::vector<glm::vec2> out;
        for (AdvancedWarpNode* p : warp.Points()) out.push_back(p->Position.Value());
        return out;
    }
    // One undoable edit the way the editor makes it.
    template <class Fn>
    void Edit(Fn&& fn)
    {
        undo->BeginTransaction("");
        fn();
        undo->EndTransaction(true);
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
};

class WarpBaseGlTest : public WarpBaseTest
{
protected:
    void SetUp() override
    {
        WarpBaseTest::SetUp();
        ASSERT_TRUE(context.Create(vxapp::RendererOptions{}));
    }
    void TearDown() override
    {
        WarpBaseTest::TearDown();
        ReleaseBuiltinShaders();
        ReleaseDrawResources();
    }

    // An RGBA8 texture of w x h whose top row is row 0 of f (as rendered textures hold it).
    static NodeTextureRef Upload(int w, int h, const std::function<Rgba(int, int)>& f)
    {
        NodeTextureRef t = NodeTexture::Create(w, h, GL_RGBA8);
        std::vector<uint8_t> bytes(static_cast<size_t>(w * h * 4));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                const Rgba c = f(x, y);
                for (int k = 0; k < 4; ++k)
                    bytes[static_cast<size_t>(((h - 1 - y) * w + x) * 4 + k)] =
                        static_cast<uint8_t>(std::lround(std::clamp(c[k], 0.0f, 1.0f) * 255.0f));
            }
        glBindTexture(GL_TEXTURE_2D, t->GetId());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return t;
    }
    // Pixel (x, y), y from the top, of a framebuffer's colour texture.
    static Rgba At(const GlFbo& fbo, int x, int y)
    {
        GLint previous = 0;
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo.GetId());
        Rgba c{};
        glReadPixels(x, fbo.GetHeight() - 1 - y, 1, 1, GL_RGBA, GL_FLOAT, c.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
        return c;
    }

    vxapp::EglHeadlessContext context;
};
}  // namespace

TEST_F(WarpBaseTest, ANewObjectIsARegularThreeByThreeGridWithHandlesAThirdOfTheWay)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    EXPECT_EQ(warp->VXType, VXType_NodeInnerObject);
    // The edit counter (228) comes last: it joined after the others.
    const uint32_t order[] = {104, 183, 220, 221, 222, 223, 224, 225, 226, 227, 229, 228};
    ASSERT_EQ(warp->Properties.size(), 12u);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(warp->Properties[i]->PropertyId, order[i]);
    EXPECT_EQ(warp->EditCounter.Value(), 0);
    EXPECT_EQ(warp->Mode.Value(), warping::WarpMode_Linear);
    EXPECT_TRUE(warp->Smaa.Value());
    EXPECT_EQ(warp->ColumnCount, 3);
    EXPECT_EQ(warp->RowCount, 3);
    ASSERT_EQ(warp->Points().size(), 9u);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(warp->Points()[c * 3 + r]->Position.Value(), glm::vec2(c * 0.5f, r * 0.5f)) << c << "," << r;
    // The centre point: every handle at 0.33333 of the way to its neighbour.
    AdvancedWarpNode* centre = warp->Points()[4];
    const float t = 0.5f * 0.33333f;
    EXPECT_EQ(centre->Handle0.Value(), glm::vec2(0.5f, 0.5f - t));
    EXPECT_EQ(centre->Handle1.Value(), glm::vec2(0.5f + t, 0.5f));
    EXPECT_EQ(centre->Handle2.Value(), glm::vec2(0.5f, 0.5f + t));
    EXPECT_EQ(centre->Handle3.Value(), glm::vec2(0.5f - t, 0.5f));
    // A corner has no neighbour above or to the left: those handles stay at (0, 0).
    EXPECT_EQ(warp->Points()[0]->Handle0.Value(), glm::vec2(0.0f));
    EXPECT_EQ(warp->Points()[0]->Handle3.Value(), glm::vec2(0.0f));
    EXPECT_EQ(warp->Engine->GetNumControlPoints(), 9u);
    EXPECT_EQ(warp->Engine->GetControlPoint(5), glm::vec2(0.5f, 1.0f));
    EXPECT_EQ(warp->Engine->MarkerRadius, 24);
}

TEST_F(WarpBaseTest, LevelsGivePointCountsAndAreKeptWithinTheEngineLimit)
{
    const std::pair<int, int> counts[] = {{-3, 2}, {0, 2}, {1, 3}, {2, 5}, {3, 9}, {4, 17}, {5, 33}, {6, 65}};
    for (auto [level, n] : counts) EXPECT_EQ(WarpBase::PointsForLevel(level), n) << level;
    struct Case
    {
        int32_t w, h, w2, h2;
    } cases[] = {{6, 6, 6, 6}, {1, 12, 1, 10}, {40, 0, 11, 0}, {-5, 3, 0, 3}, {31, 31, 6, 6}};
    for (const Case& c : cases)
    {
        int32_t w = c.w, h = c.h;
        WarpBase::ClampLevels(w, h);
        EXPECT_EQ(w, c.w2) << c.w << "," << c.h;
        EXPECT_EQ(h, c.h2) << c.w << "," << c.h;
        EXPECT_LE(WarpBase::PointsForLevel(w) * WarpBase::PointsForLevel(h), 5120);
    }
}

TEST_F(WarpBaseTest, RaisingTheWidthLevelTwoStepsKeepsOldPointsAndPlacesNewColumnsMidway)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    warp->Points()[4]->Position.SetSilently({0.6f, 0.4f});  // the centre moved
    warp->PushNodes();
    const std::vector<glm::vec2> before = Positions(*warp);
    undo->ClearHistory();
    Edit([&] {
        warp->SplitsW.Set(3);
        warp->ResampleGrid(1, 1);
    });
    EXPECT_EQ(warp->ColumnCount, 9);
    EXPECT_EQ(warp->RowCount, 3);
    ASSERT_EQ(warp->Points().size(), 27u);
    auto at = [&](int c, int r) { return warp->Points()[static_cast<size_t>(c * 3 + r)]->Position.Value(); };
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) EXPECT_EQ(at(c * 4, r), before[static_cast<size_t>(c * 3 + r)]) << c << "," << r;
    // Middle row: old column 0 (0, 0.5) and 1 (0.6, 0.4); level 2 puts (0.3, 0.45) between
    // them, level 3 halves again.
    EXPECT_EQ(at(2, 1), glm::vec2(0.3f, 0.45f));
    EXPECT_EQ(at(1, 1), (glm::vec2(0.0f, 0.5f) + glm::vec2(0.3f, 0.45f)) * 0.5f);
    EXPECT_EQ(at(3, 1), (glm::vec2(0.3f, 0.45f) + glm::vec2(0.6f, 0.4f)) * 0.5f);
    EXPECT_EQ(warp->Engine->GetNumControlPoints(), 27u);

    // One undo gives the previous grid back.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->SplitsW.Value(), 1);
    EXPECT_EQ(warp->ColumnCount, 3);
    EXPECT_EQ(Positions(*warp), before);
    // The engine draws the grid the undo gave back, not the regular one its new size reset to.
    ASSERT_EQ(warp->Engine->GetNumControlPoints(), 9u);
    EXPECT_EQ(warp->Engine->GetControlPoints()[4], glm::vec2(0.6f, 0.4f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(warp->Points().size(), 27u);
    ASSERT_EQ(warp->Engine->GetNumControlPoints(), 27u);
    EXPECT_EQ(warp->Engine->GetControlPoints()[4 * 3 + 1], glm::vec2(0.6f, 0.4f));
}

TEST_F(WarpBaseTest, LoweringTheHeightLevelKeepsTheRowsAtZeroHalfAndOne)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    Edit([&] {
        warp->SplitsH.Set(3);
        warp->ResampleGrid(1, 1);
    });
    ASSERT_EQ(warp->Points().size(), 27u);
    // Mark each point by its row so that the survivors can be told apart.
    for (size_t i = 0; i < warp->Points().size(); ++i)
        warp->Points()[i]->Position.SetSilently({static_cast<float>(i / 9) * 0.5f, static_cast<float>(i % 9) / 8.0f + 10.0f});
    Edit([&] {
        warp->SplitsH.Set(1);
        warp->ResampleGrid(1, 3);
    });
    ASSERT_EQ(warp->Points().size(), 9u);
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(warp->Points()[static_cast<size_t>(c * 3 + r)]->Position.Value(),
                      glm::vec2(c * 0.5f, r * 0.5f + 10.0f))
                << c << "," << r;
}

TEST_F(WarpBaseTest, HandlesAreShownOnlyInBezierModeTowardsExistingNeighbours)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    for (int mode : {0, 1})
    {
        warp->Mode.SetSilently(mode);
        for (size_t i = 0; i < 9; ++i)
            for (int k = 0; k < 4; ++k) EXPECT_FALSE(warp->HasHandle(i, k)) << mode;
    }
    warp->Mode.SetSilently(2);
    auto count = [&](size_t i) {
        int n = 0;
        for (int k = 0; k < 4; ++k) n += warp->HasHandle(i, k) ? 1 : 0;
        return n;
    };
    const int expected[9] = {2, 3, 2, 3, 4, 3, 2, 3, 2};
    for (size_t i = 0; i < 9; ++i) EXPECT_EQ(count(i), expected[i]) << i;
    EXPECT_TRUE(warp->HasHandle(1, 0));   // left edge, middle row: up
    EXPECT_FALSE(warp->HasHandle(1, 3));  // nothing to the left
}

TEST_F(WarpBaseTest, ResetGridIsOneUndoStepAndResetEverythingAlsoResetsTheTransform)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    Edit([&] {
        warp->SplitsW.Set(2);
        warp->ResampleGrid(1, 1);
    });
    warp->Offset.SetSilently({0.1f, 0.2f});
    warp->Scale.SetSilently({0.5f, 0.5f});
    undo->ClearHistory();
    Edit([&] { warp->ResetGrid(false); });
    EXPECT_EQ(warp->Points().size(), 9u);
    EXPECT_EQ(warp->SplitsW.Value(), 1);
    EXPECT_EQ(warp->Offset.Value(), glm::vec2(0.1f, 0.2f));
    Edit([&] { warp->ResetGrid(true); });
    EXPECT_EQ(warp->Offset.Value(), glm::vec2(0.0f));
    EXPECT_EQ(warp->Scale.Value(), glm::vec2(1.0f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->Offset.Value(), glm::vec2(0.1f, 0.2f));
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(warp->SplitsW.Value(), 2);
    EXPECT_EQ(warp->Points().size(), 15u);
    EXPECT_EQ(warp->ColumnCount, 5);
}

TEST_F(WarpBaseTest, JsonRoundTripWritesTheSameBytes)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    warp->Points()[4]->Position.SetSilently({0.55f, 0.45f});
    warp->Offset.SetSilently({0.25f, 0.0f});
    warp->Mode.SetSilently(2);
    warp->RenderSize.SetSilently(9);
    const std::string first = Json(*warp);
    rapidjson::Document doc;
    doc.Parse(first.c_str());
    ASSERT_FALSE(doc.HasParseError()) << first;
    const char* keys[] = {"VXId", "VXType", "SMAA", "WarpNodes", "Splits.w", "Splits.h", "Offset", "Scale",
                          "Background", "Mode", "Render", "Render.Size", "Downscale"};
    size_t i = 0;
    for (auto& m : doc.GetObject()) EXPECT_STREQ(m.name.GetString(), keys[i++]);
    EXPECT_EQ(i, 13u);

    RemoveObject(warp);
    auto* again = CreateObjectFromJson<WarpBase>(doc);
    ASSERT_NE(again, nullptr);
    again->ReadJson(doc);
    EXPECT_EQ(Json(*again), first);
    EXPECT_EQ(again->Engine->MarkerRadius, 9);
    EXPECT_EQ(again->Engine->GetControlPoint(4), glm::vec2(0.55f + 0.25f, 0.45f));
}

// Control points and handles whose float needs more than the record's eight decimal places
// cut from its exact value: the record brings back the same floats, and saving again writes the
// same text.
TEST_F(WarpBaseTest, PointsNearTheEdgeReadBackAsTheSameFloats)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    const glm::vec2 position(0.0036f, 0.081234567f), handle(0.0999f, 0.0036f);
    warp->Points()[0]->Position.SetSilently(position);
    warp->Points()[0]->Handle0.SetSilently(handle);
    const std::string first = Json(*warp);
    rapidjson::Document doc;
    doc.Parse(first.c_str());
    ASSERT_FALSE(doc.HasParseError()) << first;
    RemoveObject(warp);
    auto* again = CreateObjectFromJson<WarpBase>(doc);
    ASSERT_NE(again, nullptr);
    again->ReadJson(doc);
    EXPECT_EQ(again->Points()[0]->Position.Value(), position);
    EXPECT_EQ(again->Points()[0]->Handle0.Value(), handle);
    EXPECT_EQ(Json(*again), first);
}

// A point or handle whose number no float holds (a hand-edited file) is not taken: the warp
// shows and saves the same place for it.
TEST_F(WarpBaseTest, APlaceBeyondAFloatInAFileIsNotTaken)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    const std::string first = Json(*warp);
    rapidjson::Document doc;
    doc.Parse(first.c_str());
    ASSERT_FALSE(doc.HasParseError()) << first;
    doc["WarpNodes"][4]["Node"][0].SetDouble(1e39);
    doc["WarpNodes"][4]["H1"][1].SetDouble(-1e300);
    RemoveObject(warp);
    auto* again = CreateObjectFromJson<WarpBase>(doc);
    ASSERT_NE(again, nullptr);
    again->ReadJson(doc);
    const AdvancedWarpNode* point = again->Points()[4];
    EXPECT_TRUE(std::isfinite(point->Position.Value().x));
    EXPECT_TRUE(std::isfinite(point->Handle1.Value().y));
    EXPECT_EQ(again->Engine->GetControlPoint(4), point->Position.Value());
    EXPECT_EQ(again->Engine->GetHandle(4, 1), point->Handle1.Value());
}

TEST_F(WarpBaseTest, TheEditCounterIsNeitherWrittenNorRead)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    const std::string before = Json(*warp);
    Edit([&] {
        warp->RaiseEditCounter();
        warp->Points()[4]->Position.Set({0.6f, 0.5f});
        warp->RaiseEditCounter();
    });
    EXPECT_EQ(warp->EditCounter.Value(), 2);
    const std::string after = Json(*warp);
    EXPECT_EQ(after.find("Counter"), std::string::npos) << after;
    // Only the moved point differs between the two texts.
    warp->Points()[4]->Position.SetSilently({0.5f, 0.5f});
    EXPECT_EQ(Json(*warp), before);

    // Reading a file leaves the counter where it was.
    rapidjson::Document doc;
    doc.Parse(after.c_str());
    ASSERT_FALSE(doc.HasParseError());
    warp->ReadJson(doc);
    EXPECT_EQ(warp->EditCounter.Value(), 2);
    EXPECT_EQ(warp->Engine->GetControlPoint(4), glm::vec2(0.6f, 0.5f));
}

TEST_F(WarpBaseTest, OlderAndHostileFilesAreReadSafely)
{
    struct Case
    {
        const char* json;
        int32_t mode;
        size_t points;
        int32_t splitsW;
    } cases[] = {
        // "Linear" decides alone: false leaves Mode, and "Mode" is then not read.
        {R"({"Linear": false, "Mode": 2})", 1, 9, 1},
        {R"({"Linear": true, "Mode": 0})", 1, 9, 1},
        {R"({"Mode": 0})", 0, 9, 1},
        {R"({"Mode": 2})", 2, 9, 1},
        // A number that names no interpolation keeps the mode: the panel could name neither
        // what the engine draws nor choose it back.
        {R"({"Mode": 7})", 1, 9, 1},
        {R"({"Mode": -1})", 1, 9, 1},
        // A flat list of pairs from older files.
        {R"({"Nodes": [0, 0, 0, 1, 1, 0, 1, 1]})", 1, 4, 1},
        // An odd or non-numeric flat list is refused: the grid stays.
        {R"({"Nodes": [0, 0, 0]})", 1, 9, 1},
        {R"({"Nodes": [0, "x"]})", 1, 9, 1},
        // So is one holding a number no float holds: as a float it is an infinite point.
        {R"({"Nodes": [0, 0, 0, 1, 1e39, 0, 1, 1]})", 1, 9, 1},
        {R"({"Nodes": [0, 0, 0, 1, 1, -1e300, 1, 1]})", 1, 9, 1},
        // "WarpNodes" that is not an array is ignored.
        {R"({"WarpNodes": {"a": 1}})", 1, 9, 1},
        // Levels beyond what the engine holds are clamped.
        {R"({"Splits.w": 40, "Splits.h": 1})", 1, 9, 10},
        {R"({"Splits.w": 2147483647})", 1, 9, 10},
    };
    for (const Case& c : cases)
    {
        auto* warp = CreateObjectWithNewId<WarpBase>();
        rapidjson::Document doc;
        doc.Parse(c.json);
        warp->ReadJson(doc);
        EXPECT_EQ(warp->Mode.Value(), c.mode) << c.json;
        EXPECT_EQ(warp->Points().size(), c.points) << c.json;
        EXPECT_EQ(warp->SplitsW.Value(), c.splitsW) << c.json;
        EXPECT_LE(static_cast<size_t>(warp->ColumnCount * warp->RowCount), warping::Warp::kMaxControlPoints) << c.json;
        for (AdvancedWarpNode* p : warp->Points()) EXPECT_NE(p->VXId(), kPendingObjectId) << c.json;
        RemoveObject(warp);
    }
}

// Levels read one after another: whatever grid the engine held before, it ends with the grid the
// object's levels name (a wide grid read after a tall one, and the other way round).
TEST_F(WarpBaseTest, TheEngineTakesEveryGridTheLevelsNameWhateverItHeldBefore)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    const std::pair<int32_t, int32_t> levels[] = {{11, 0}, {0, 11}, {11, 0}, {1, 10}, {10, 1}, {1, 1}, {0, 11}, {6, 6}};
    for (auto [w, h] : levels)
    {
        rapidjson::Document doc;
        doc.Parse(("{\"Splits.w\": " + std::to_string(w) + ", \"Splits.h\": " + std::to_string(h) + "}").c_str());
        warp->ReadJson(doc);
        EXPECT_EQ(warp->Engine->GetNumControlX(), static_cast<size_t>(warp->ColumnCount)) << w << "," << h;
        EXPECT_EQ(warp->Engine->GetNumControlY(), static_cast<size_t>(warp->RowCount)) << w << "," << h;
        EXPECT_EQ(warp->Engine->GetNumControlPoints(), static_cast<size_t>(warp->ColumnCount * warp->RowCount))
            << w << "," << h;
    }
    RemoveObject(warp);
}

TEST_F(WarpBaseTest, SwitchingToBezierInitialisesOnlyHandlesThatWereNeverSet)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    rapidjson::Document doc;
    doc.Parse(R"({"Splits.w": 1, "Splits.h": 1, "Nodes": [0,0, 0,0.5, 0,1, 0.5,0, 0.5,0.5, 0.5,1, 1,0, 1,0.5, 1,1]})");
    warp->ReadJson(doc);
    ASSERT_EQ(warp->Points().size(), 9u);
    EXPECT_EQ(warp->Points()[4]->Handle1.Value(), glm::vec2(0.0f));
    warp->Mode.SetSilently(2);
    warp->OnPropertyChanged(WarpBase::Prop_Mode);
    EXPECT_EQ(warp->Points()[4]->Handle1.Value(), glm::vec2(0.5f + 0.5f * 0.33333f, 0.5f));
    // The engine draws the curves with the handles just made, not with the zero ones.
    for (size_t i = 0; i < warp->Points().size(); ++i)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(warp->Engine->GetHandle(i, k), warp->Points()[i]->Handle(k).Value()) << "point " << i << " handle " << k;

    // With any handle set nothing changes.
    warp->Points()[4]->Handle1.SetSilently({0.9f, 0.9f});
    warp->Points()[0]->Handle2.SetSilently({0.0f, 0.0f});
    warp->Mode.SetSilently(1);
    warp->OnPropertyChanged(WarpBase::Prop_Mode);
    warp->Mode.SetSilently(2);
    warp->OnPropertyChanged(WarpBase::Prop_Mode);
    EXPECT_EQ(warp->Points()[4]->Handle1.Value(), glm::vec2(0.9f, 0.9f));
    EXPECT_EQ(warp->Points()[0]->Handle2.Value(), glm::vec2(0.0f));
}

TEST_F(WarpBaseTest, TheSourceAreaOfAnOffsetAndScale)
{
    const warping::WarpArea a = WarpBase::SourceArea(1920, 1080, {0.25f, 0.25f}, {0.5f, 0.5f});
    EXPECT_EQ(a, (warping::WarpArea{480, 270, 1440, 810}));
    EXPECT_EQ(WarpBase::SourceArea(1920, 1080, {0.0f, 0.0f}, {1.0f, 1.0f}), (warping::WarpArea{0, 0, 1920, 1080}));
    EXPECT_EQ(WarpBase::SourceArea(100, 100, {0.0f, 0.0f}, {0.5f, 1.0f}), (warping::WarpArea{0, 0, 50, 100}));
}

TEST_F(WarpBaseGlTest, AnUnmovedGridShowsTheInputAndAMovedPointMovesThePicture)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    warp->Smaa.SetSilently(false);
    constexpr int W = 64, H = 32;
    // A horizontal ramp in red, a vertical one in green.
    NodeTextureRef input = Upload(W, H, [](int x, int y) {
        return Rgba{(x + 0.5f) / W, (y + 0.5f) / H, 0.0f, 1.0f};
    });
    // Over opaque black a picture not known to be opaque is drawn, even through the identity.
    EXPECT_EQ(warp->ProcessTexture(input, 0, false), WarpFrame::Drawn);
    ASSERT_NE(warp->OutputFbo, nullptr);
    EXPECT_TRUE(warp->OutputFbo->IsOpaque());
    // The same input, version and settings: the framebuffer still holds that picture.
    EXPECT_EQ(warp->ProcessTexture(input, 0, false), WarpFrame::Unchanged);
    EXPECT_EQ(warp->ProcessTexture(input, 1, false), WarpFrame::Drawn);
    // Transparent, the identity leaves every texel as it is: the caller hands the input on.
    EXPECT_EQ(warp->ProcessTexture(input, 1, true), WarpFrame::HandedOn);
    EXPECT_EQ(warp->RenderCount, 2);
    EXPECT_EQ(warp->ProcessTexture(input, 1, false), WarpFrame::Drawn);
    EXPECT_EQ(warp->OutputFbo->GetWidth(), W);
    EXPECT_EQ(warp->OutputFbo->GetHeight(), H);
    for (int x : {3, 20, 40, 60})
        for (int y : {2, 16, 29})
        {
            const Rgba c = At(*warp->OutputFbo, x, y);
            EXPECT_NEAR(c[0], (x + 0.5f) / W, 0.03f) << x << "," << y;
            EXPECT_NEAR(c[1], (y + 0.5f) / H, 0.03f) << x << "," << y;
        }

    // The centre point to x = 0.75: along the middle row the left half of the picture now
    // spans three quarters of the width (linear interpolation), so input u = 0.25 lands at
    // x = 0.375 and input u = 0.75 at x = 0.875.
    warp->Points()[4]->Position.SetSilently({0.75f, 0.5f});
    warp->Points()[4]->Changed = true;
    warp->ProcessTexture(input, 0, false);
    const int y = H / 2;
    EXPECT_NEAR(At(*warp->OutputFbo, static_cast<int>(0.375f * W), y)[0], 0.25f, 0.04f);
    EXPECT_NEAR(At(*warp->OutputFbo, static_cast<int>(0.875f * W), y)[0], 0.75f, 0.04f);
}

// An unmoved grid hands the input on only without anti-aliasing: with it on, the picture is
// the smoothed input, which a draw through the pass gives.
TEST_F(WarpBaseGlTest, AnUnmovedGridHandsTheInputOnOnlyWithoutAntiAliasing)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    NodeTextureRef input = Upload(16, 16, [](int x, int) { return Rgba{x < 8 ? 1.0f : 0.0f, 0, 0, 1}; });
    struct Case
    {
        bool smaa;
        int version;
        WarpFrame frame;
    } cases[] = {{false, 0, WarpFrame::HandedOn}, {true, 1, WarpFrame::Drawn}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smaa);
        warp->Smaa.SetSilently(c.smaa);
        EXPECT_EQ(warp->ProcessTexture(input, c.version, true), c.frame);
        EXPECT_EQ(warp->AntiAliasing != nullptr, c.smaa);
    }
}

// Switched off, anti-aliasing gives back its pass and framebuffer at the next frame, also when
// that frame hands the input on undrawn (an unmoved grid over a Transparent picture).
TEST_F(WarpBaseGlTest, TheAntiAliasingOptionKeepsAnIntermediateFramebufferOnlyWhileOn)
{
    NodeTextureRef input = Upload(16, 16, [](int, int) { return Rgba{1, 0, 0, 1}; });
    for (const bool transparent : {false, true})
    {
        SCOPED_TRACE(transparent);
        auto* warp = CreateObjectWithNewId<WarpBase>();
        int signals = 0;
        warp->FramebufferSignal.push_back([&] { ++signals; });
        EXPECT_EQ(warp->ProcessTexture(input, 0, transparent), WarpFrame::Drawn);
        ASSERT_NE(warp->IntermediateFbo, nullptr);
        EXPECT_NE(warp->AntiAliasing, nullptr);
        EXPECT_EQ(signals, 2);
        EXPECT_NEAR(At(*warp->OutputFbo, 8, 8)[0], 1.0f, 0.01f);
        warp->Smaa.SetSilently(false);
        EXPECT_EQ(warp->ProcessTexture(input, 0, transparent), transparent ? WarpFrame::HandedOn : WarpFrame::Drawn);
        EXPECT_EQ(warp->IntermediateFbo, nullptr);
        EXPECT_EQ(warp->AntiAliasing, nullptr);
        warp->ReleaseGpuResources();
        EXPECT_EQ(warp->OutputFbo, nullptr);
        EXPECT_EQ(warp->GetOutputTexture(), nullptr);
        warp->FramebufferSignal.clear();
    }
}

// With "SMAA" on, the slanted edge of a warped picture gains intermediate values; everywhere
// the picture without it is flat, the two pictures agree.
TEST_F(WarpBaseGlTest, TheAntiAliasingOptionSmoothsTheWarpedEdgesAndNothingElse)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    constexpr int W = 64, H = 64;
    NodeTextureRef input = Upload(W, H, [](int x, int) { return x < W / 2 ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1}; });
    warp->Points()[3]->Position.SetSilently({0.8f, 0.0f});
    warp->Points()[3]->Changed = true;
    auto picture = [&](bool smaa) {
        warp->Smaa.SetSilently(smaa);
        warp->ProcessTexture(input, 0, false);
        std::vector<Rgba> out;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) out.push_back(At(*warp->OutputFbo, x, y));
        return out;
    };
    const std::vector<Rgba> plain = picture(false), smoothed = picture(true);
    ASSERT_NE(warp->AntiAliasing, nullptr);
    int changed = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
        {
            bool flat = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int qx = std::clamp(x + dx, 0, W - 1), qy = std::clamp(y + dy, 0, H - 1);
                    flat = flat && std::fabs(plain[qy * W + qx][0] - plain[y * W + x][0]) < 0.02f;
                }
            const float difference = std::fabs(smoothed[y * W + x][0] - plain[y * W + x][0]);
            if (flat)
            {
                EXPECT_LT(difference, 0.005f) << x << "," << y;
            }
            if (difference > 0.02f) ++changed;
        }
    EXPECT_GT(changed, 8);
}

TEST_F(WarpBaseGlTest, TransparentClearsToNothingAndOpaqueToBlack)
{
    auto* warp = CreateObjectWithNewId<WarpBase>();
    warp->Smaa.SetSilently(false);
    // The picture shrunk into its left half leaves the right half showing the clear colour.
    warp->Scale.SetSilently({0.5f, 1.0f});
    warp->Background.SetSilently(false);
    warp->PushNodes();
    NodeTextureRef input = Upload(32, 16, [](int, int) { return Rgba{0, 1, 0, 1}; });
    for (bool transparent : {true, false})
    {
        warp->ProcessTexture(input, 0, transparent);
        const Rgba c = At(*warp->OutputFbo, 30, 8);
        EXPECT_NEAR(c[3], transparent ? 0.0f : 1.0f, 0.01f) << transparent;
        EXPECT_NEAR(c[1], 0.0f, 0.01f) << transparent;
    }
    EXPECT_FALSE(warp->Engine->Transparent);
}

// With the mesh shown, the picked point's marker pulses (0.7 to 1.1 of its size): a frame whose
// pulse differs is drawn again, while one with the same pulse keeps the picture.
TEST_F(WarpBaseGlTest, ThePickedPointsMarkerPulsesInTheShownMesh)
{
    double now = 0.0;
    warpgl::WarpHost& host = warpgl::GetWarpHost();
    const std::function<double()> clock = host.elapsedSeconds;
    host.elapsedSeconds = [&now] { return now; };
    auto* warp = CreateObjectWithNewId<WarpBase>();
    warp->Smaa.SetSilently(false);
    warp->Render.SetSilently(true);
    warp->OnPropertyChanged(WarpBase::Prop_Render);
    NodeTextureRef input = Upload(256, 256, [](int, int) { return Rgba{0, 0, 0, 1}; });
    warp->Engine->SelectControlPoint(4);  // the centre, at (128, 128); picked at 0 s
    // At 0 s the marker is 0.9 of its radius of 24 (21.6 px); a pixel 23 px out along the
    // diagonal lies outside it. At 0.25 s it is 1.1 (26.4 px) and covers that pixel.
    const int x = 128 + 16, y = 128 + 16;
    EXPECT_EQ(warp->ProcessTexture(input, 0, false), WarpFrame::Drawn);
    EXPECT_LT(At(*warp->OutputFbo, x, y)[1], 0.1f);
    EXPECT_EQ(warp->ProcessTexture(input, 0, false), WarpFrame::Unchanged);
    now = 0.25;
    EXPECT_EQ(warp->ProcessTexture(input, 0, false), WarpFrame::Drawn);
    EXPECT_GT(At(*warp->OutputFbo, x, y)[1], 0.5f);
    // Without a picked point nothing pulses: the picture stays as drawn.
    warp->Engine->DeselectControlPoint();
    EXPECT_EQ(warp->ProcessTexture(input, 0, false), WarpFrame::Drawn);
    now = 0.5;
    EXPECT_EQ(warp->ProcessTexture(input, 0, false), WarpFrame::Unchanged);
    host.elapsedSeconds = clock;
}
