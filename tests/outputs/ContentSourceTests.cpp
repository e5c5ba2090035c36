// Content sources and targets with real stage objects: placing, lettering and removing areas,
// their JSON in the current and older forms, undo of areas, and the input areas' pictures.
#include "stage/outputs/ContentSource.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogCapture.h"
#include "core/util/UniqueId.h"
#include "outputs/ContentTestKit.h"
#include "stage/outputs/OutputsRegistration.h"
#include "render/RenderTestKit.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using vxtest::TestContentObject;

class ContentSourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        RegisterOutputClasses();
    }
    void TearDown() override
    {
        UnregisterOutputClasses();
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }

    TestContentObject* Object(glm::ivec2 resolution = {1920, 1080})
    {
        return CreateObjectWithNewId<TestContentObject>(resolution);
    }

    // A target writes into the caller's object, a source writes an object of its own.
    static std::string Json(ContentSourceCollection& target)
    {
        std::string out;
        JsonWriter w(out);
        w.StartObject();
        target.WriteJson(w);
        w.EndObject();
        return out;
    }
    static std::string Json(ContentSource& source)
    {
        std::string out;
        JsonWriter w(out);
        source.WriteJson(w);
        return out;
    }

    std::unique_ptr<UndoController> undo;
};

TEST_F(ContentSourceTest, ASourceHasAWholeDefaultAreaAndAHash)
{
    TestContentObject* object = Object();
    ContentSource source(object);
    ASSERT_NE(source.DefaultArea, nullptr);
    EXPECT_TRUE(source.DefaultArea->WholeSource);
    EXPECT_EQ(source.DefaultArea->Object, object);
    EXPECT_EQ(source.HashText().size(), 16u);
    EXPECT_TRUE(IsUniqueIdInUse(source.Hash.Data()));
    EXPECT_EQ(FindContentSourceByHash(source.HashText()), &source);
}

TEST_F(ContentSourceTest, ATargetIsDraggedUnderItsObjectsName)
{
    TestContentObject* screen = Object({1280, 720});
    screen->Name.SetText("Screen");
    ASSERT_NE(screen->ContentSources, nullptr);
    EXPECT_EQ(screen->ContentSources->DragKind, 15);
    EXPECT_EQ(screen->ContentSources->GetDragLabel(), "Screen");
    EXPECT_EQ(screen->ContentSources->GetResolution(), glm::ivec2(1280, 720));
    EXPECT_EQ(FindContentTargetByHash(screen->ContentSources->HashText()), screen->ContentSources.get());
    EXPECT_EQ(FindContentTargetByHash("nothing"), nullptr);
}

TEST_F(ContentSourceTest, AddingAreasInPixelsAndRelative)
{
    TestContentObject* object = Object();
    ContentSource source(object);
    InputContentArea* a = source.AddAreaAt({10, 20}, {300, 200});
    EXPECT_EQ(a->UlDock.Value(), glm::ivec2(10, 20));
    EXPECT_EQ(a->Resolution.Value(), glm::ivec2(300, 200));
    EXPECT_EQ(a->Owner, &source);
    source.AddAreaRel({0.25f, 0.25f}, {0.75f, 0.5f});
    ASSERT_EQ(source.Areas.size(), 2u);
    InputContentArea* b = source.Areas[1];
    EXPECT_EQ(b->UlDock.Value(), glm::ivec2(480, 270));
    EXPECT_EQ(b->Resolution.Value(), glm::ivec2(960, 270));
    EXPECT_FLOAT_EQ(b->RelRect.z, 0.5f);
}

TEST_F(ContentSourceTest, PlacingAnOutputArea)
{
    ContentSourceCollection target(nullptr, nullptr);  // 1920 x 1080
    EXPECT_EQ(target.GetResolution(), glm::ivec2(1920, 1080));
    ContentSource source(Object({4000, 4000}));
    struct Case
    {
        glm::ivec2 inputUl, inputSize;
        glm::vec2 point;
        bool place;
        glm::ivec2 expected;
    };
    const Case cases[] = {
        {{5, 6}, {800, 600}, {0.25f, 0.75f}, true, {0, 480}},      // flush left, flush with the bottom
        {{5, 6}, {2000, 500}, {0.3f, 0.1f}, true, {576, 0}},       // wider than the target: the point decides x
        {{5, 6}, {1920, 1080}, {0.9f, 0.9f}, true, {0, 0}},        // the target's size
        {{5, 6}, {800, 600}, {0.25f, 0.75f}, false, {5, 6}},       // without placing: where the input sits
    };
    for (const Case& c : cases)
    {
        InputContentArea* input = source.AddAreaAt(c.inputUl, c.inputSize);
        OutputContentArea* area = target.CreateOutputArea(input, c.point, c.place);
        EXPECT_EQ(area->UlDock.Value(), c.expected) << c.inputSize.x << " " << c.place;
        EXPECT_EQ(area->Resolution.Value(), c.inputSize);
        EXPECT_TRUE(target.Blocks.empty());
        RemoveObject(area);
    }
    // A whole-source input area has its object's size.
    OutputContentArea* whole = target.CreateOutputArea(source.DefaultArea, {0, 0}, false);
    EXPECT_EQ(whole->Resolution.Value(), glm::ivec2(4000, 4000));
    RemoveObject(whole);
}

TEST_F(ContentSourceTest, RemovingTheAreasOfAnObjectLettersTheRestAgain)
{
    TestContentObject* screen = Object();
    ContentSource first(Object()), second(Object()), third(Object());
    ContentSourceCollection& target = *screen->ContentSources;
    for (ContentSource* s : {&first, &second, &third})
        target.AddArea(target.CreateOutputArea(s->DefaultArea, {0, 0}, false));
    target.RelabelAreas();
    ASSERT_EQ(target.Blocks.size(), 3u);
    EXPECT_EQ(target.Blocks[2]->Letter, 'C');
    EXPECT_EQ(target.Blocks[0]->OwnerResolution, glm::vec2(1920.0f, 1080.0f));

    EXPECT_TRUE(target.RemoveAreasOfObject(second.Object));
    ASSERT_EQ(target.Blocks.size(), 2u);
    EXPECT_EQ(target.Blocks[0]->Letter, 'A');
    EXPECT_EQ(target.Blocks[1]->Letter, 'B');
    EXPECT_EQ(target.Blocks[1]->InputArea, third.DefaultArea);
    EXPECT_FALSE(target.RemoveAreasOfObject(second.Object));

    OutputContentArea stray(999, nullptr);
    target.RemoveArea(&stray);  // not held: ignored
    EXPECT_EQ(target.Blocks.size(), 2u);
}

// Past the 26th area the labels go on "AA", "AB" ..., never into the signs after "Z".
TEST_F(ContentSourceTest, AreasPastTheTwentySixthAreLabelledWithTwoLetters)
{
    TestContentObject* screen = Object();
    ContentSource source(Object());
    ContentSourceCollection& target = *screen->ContentSources;
    for (int i = 0; i < 28; ++i) target.AddArea(target.CreateOutputArea(source.DefaultArea, {0, 0}, false));
    target.RelabelAreas();
    ASSERT_EQ(target.Blocks.size(), 28u);
    EXPECT_EQ(target.Blocks[0]->LetterText(), "A");
    EXPECT_EQ(target.Blocks[25]->LetterText(), "Z");
    EXPECT_EQ(target.Blocks[26]->LetterText(), "AA");
    EXPECT_EQ(target.Blocks[27]->LetterText(), "AB");
    OutputContentArea far(998, nullptr);
    far.Letter = 65 + 701;
    EXPECT_EQ(far.LetterText(), "ZZ");
    far.Letter = 65 + 702;
    EXPECT_EQ(far.LetterText(), "AAA");
}

TEST_F(ContentSourceTest, SourceJsonRoundTrip)
{
    TestContentObject* object = Object();
    std::string text, hash;
    uint32_t defaultId = 0;
    {
        ContentSource source(object);
        source.AddAreaAt({10, 20}, {300, 200});
        source.AddAreaAt({0, 0}, {64, 32});
        text = Json(source);
        hash = source.HashText();
        defaultId = source.DefaultArea->VXId();
    }
    EXPECT_NE(text.find("\"Object\": " + std::to_string(object->VXId())), std::string::npos) << text;
    EXPECT_NE(text.find("\"OwnerTag\": \"" + hash + "\""), std::string::npos) << text;

    rapidjson::Document doc;
    doc.Parse(text.c_str());
    ContentSource again(object);
    again.ReadJson(doc, object);
    EXPECT_EQ(again.HashText(), hash);
    EXPECT_EQ(again.DefaultArea->VXId(), defaultId);
    ASSERT_EQ(again.Areas.size(), 2u);
    EXPECT_EQ(again.Areas[0]->UlDock.Value(), glm::ivec2(10, 20));
    EXPECT_EQ(again.Areas[1]->Resolution.Value(), glm::ivec2(64, 32));
    EXPECT_EQ(again.Areas[0]->IdText, std::to_string(again.Areas[0]->VXId()));
    EXPECT_EQ(Json(again), text);
}

TEST_F(ContentSourceTest, ATakenDefaultIdIsNotSharedAndNeverPending)
{
    TestContentObject* object = Object();
    ContentSource source(object);
    rapidjson::Document doc;
    const std::string text = "{\"VXId\": " + std::to_string(object->VXId()) + ", \"Blocks\": []}";
    doc.Parse(text.c_str());
    source.ReadJson(doc, object);
    EXPECT_NE(source.DefaultArea->VXId(), object->VXId());
    EXPECT_NE(source.DefaultArea->VXId(), kPendingObjectId);
    EXPECT_EQ(FindObjectById(object->VXId()), object);
}

TEST_F(ContentSourceTest, OlderSourceFormKeepsTextIdsAndGivesRealIds)
{
    TestContentObject* object = Object();
    ContentSource source(object);
    const std::string drawn = source.HashText();
    rapidjson::Document doc;
    doc.Parse(R"({"Areas.Default": "abc", "Areas": [{"ID": "one", "UlDock": [1, 2], "Resolution": [30, 40]},
                                                  {"ID": "two"}]})");
    source.ReadJson(doc, object);
    EXPECT_EQ(source.DefaultArea->IdText, "abc");
    ASSERT_EQ(source.Areas.size(), 2u);
    EXPECT_EQ(source.Areas[0]->IdText, "one");
    EXPECT_EQ(source.Areas[0]->Resolution.Value(), glm::ivec2(30, 40));
    EXPECT_NE(source.Areas[0]->VXId(), kPendingObjectId);
    EXPECT_NE(source.Areas[1]->VXId(), kPendingObjectId);
    EXPECT_NE(source.Areas[0]->VXId(), source.Areas[1]->VXId());
    EXPECT_EQ(source.HashText(), drawn);
}

TEST_F(ContentSourceTest, TargetJsonRoundTripWithLegacyGeometryAndTags)
{
    TestContentObject* screen = Object();
    ContentSource source(Object());
    ContentSourceCollection& target = *screen->ContentSources;
    const std::string input = std::to_string(source.DefaultArea->VXId());
    const std::string text = R"({"Blocks": [{"VXId": 500, "VXType": 20, "Center": [0.5, 0.5], "SizeEx": [0.25, 0.5],
                                  "OwnerTag": "aaaaaaaaaaaaaaaa", "Input.VXId": )" + input + R"(},
                                 {"VXId": 501, "VXType": 20, "OwnerTag": "bbbbbbbbbbbbbbbb", "Input.VXId": )" + input + R"(},
                                 {"VXId": 502, "VXType": 20, "Input.VXId": 99999},
                                 {"VXType": 20, "Input.VXId": )" + input + R"(}]})";
    rapidjson::Document doc;
    doc.Parse(text.c_str());
    target.ReadJson(doc);
    ASSERT_EQ(target.Blocks.size(), 2u);  // a missing input area and an area without an id are skipped
    EXPECT_EQ(target.Blocks[0]->VXId(), 500u);
    EXPECT_EQ(target.Blocks[0]->UlDock.Value(), glm::ivec2(720, 270));
    EXPECT_EQ(target.Blocks[0]->Resolution.Value(), glm::ivec2(480, 540));
    EXPECT_FALSE(target.Blocks[0]->LegacyGeometry);
    EXPECT_EQ(target.HashText(), "bbbbbbbbbbbbbbbb");
    EXPECT_EQ(target.Blocks[1]->Letter, 'B');
    EXPECT_EQ(target.Blocks[0]->Owner, &target);

    // Written and read again into another target: the same bytes.
    const std::string written = Json(target);
    TestContentObject* other = Object();
    rapidjson::Document again;
    again.Parse(written.c_str());
    target.RemoveAllAreas();
    // The first target gives its hash back, as a closed project's would: a hash another live
    // target holds is not shared.
    std::string fresh;
    AssignNewUniqueId(target.Hash, fresh);
    other->ContentSources->ReadJson(again);
    EXPECT_EQ(Json(*other->ContentSources), written);
}

TEST_F(ContentSourceTest, APastedTargetKeepsItsOwnHash)
{
    ContentSourceCollection target(nullptr, nullptr);
    const std::string own = target.HashText();
    rapidjson::Document doc;
    doc.Parse(R"({"Hash": "cccccccccccccccc", "Blocks": []})");
    {
        ScopedCreationScope paste;
        target.ReadJson(doc);
    }
    EXPECT_EQ(target.HashText(), own);
    target.ReadJson(doc);
    EXPECT_EQ(target.HashText(), "cccccccccccccccc");
}

TEST_F(ContentSourceTest, OlderTargetFormFindsInputAreasByText)
{
    ContentSource source(Object());
    source.DefaultArea->IdText = "canvas-default";
    GetContentSourceHooks().findCanvasInputAreaByText = [&](const std::string& text) -> InputContentArea* {
        return text == source.DefaultArea->IdText ? source.DefaultArea : nullptr;
    };
    ContentSourceCollection target(nullptr, nullptr);
    rapidjson::Document doc;
    doc.Parse(R"({"Areas": [{"ID": "x", "Input": "canvas-default", "UlDock": [3, 4]}, {"ID": "y", "Input": "none"}]})");
    target.ReadJson(doc);
    GetContentSourceHooks() = ContentSourceHooks{};
    ASSERT_EQ(target.Blocks.size(), 1u);
    EXPECT_EQ(target.Blocks[0]->IdText, "x");
    EXPECT_EQ(target.Blocks[0]->InputArea, source.DefaultArea);
    EXPECT_EQ(target.Blocks[0]->UlDock.Value(), glm::ivec2(3, 4));
    EXPECT_NE(target.Blocks[0]->VXId(), kPendingObjectId);
}

TEST_F(ContentSourceTest, AreasAreUndoneAndRedone)
{
    TestContentObject* screen = Object();
    ContentSource source(Object());
    ContentSourceCollection& target = *screen->ContentSources;

    undo->BeginTransaction("Add area");
    InputContentArea* input = source.AddAreaAt({10, 10}, {100, 50});
    const uint32_t inputId = input->VXId();
    target.AddArea(target.CreateOutputArea(input, {0, 0}, false));
    const uint32_t outputId = target.Blocks[0]->VXId();
    undo->EndTransaction(true);

    ASSERT_TRUE(Undo());
    EXPECT_TRUE(source.Areas.empty());
    EXPECT_TRUE(target.Blocks.empty());
    EXPECT_EQ(FindObjectById(inputId), nullptr);

    ASSERT_TRUE(Redo());
    ASSERT_EQ(source.Areas.size(), 1u);
    ASSERT_EQ(target.Blocks.size(), 1u);
    EXPECT_EQ(source.Areas[0]->VXId(), inputId);
    EXPECT_EQ(source.Areas[0]->Resolution.Value(), glm::ivec2(100, 50));
    EXPECT_EQ(target.Blocks[0]->VXId(), outputId);
    EXPECT_EQ(target.Blocks[0]->InputArea, source.Areas[0]);
}

// Overlapping areas stack in list order, so an undone removal must come back where it was,
// whether one area went from the middle or all of them went at once.
TEST_F(ContentSourceTest, AnUndoneRemovalPutsTheAreasBackInTheirPlaces)
{
    TestContentObject* screen = Object();
    ContentSource first(Object()), second(Object()), third(Object());
    ContentSourceCollection& target = *screen->ContentSources;
    for (ContentSource* s : {&first, &second, &third})
        target.AddArea(target.CreateOutputArea(s->DefaultArea, {0, 0}, false));
    target.RelabelAreas();
    const std::vector<uint32_t> before = {target.Blocks[0]->VXId(), target.Blocks[1]->VXId(), target.Blocks[2]->VXId()};
    auto order = [&] {
        std::vector<uint32_t> ids;
        for (OutputContentArea* area : target.Blocks) ids.push_back(area->VXId());
        return ids;
    };
    auto letters = [&] {
        std::string text;
        for (OutputContentArea* area : target.Blocks) text += static_cast<char>(area->Letter);
        return text;
    };

    struct Case
    {
        const char* name;
        std::function<void()> remove;
    };
    const Case cases[] = {
        {"middle", [&] { target.RemoveAreasOfObject(second.Object); }},
        {"first", [&] { target.RemoveAreasOfObject(first.Object); }},
        {"all", [&] { target.RemoveAllAreas(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        undo->BeginTransaction("Remove areas");
        c.remove();
        undo->EndTransaction(true);
        const std::vector<uint32_t> removed = order();
        ASSERT_TRUE(Undo());
        EXPECT_EQ(order(), before);
        EXPECT_EQ(letters(), "ABC");
        ASSERT_TRUE(Redo());
        EXPECT_EQ(order(), removed);
        ASSERT_TRUE(Undo());
        EXPECT_EQ(order(), before);
    }

    // A record without a place (an older peer's) still brings its area back, at the end.
    rapidjson::Document doc;
    doc.Parse(R"({"VXId": 900, "VXType": 20, "UlDock": [0, 0], "Resolution": [10, 10], "Input.VXId": )" +
              std::to_string(second.DefaultArea->VXId()) + R"(, "OwnerTag": ")" + target.HashText() + R"("})");
    ASSERT_TRUE(target.ApplyAreaUndo(doc, false));
    ASSERT_EQ(target.Blocks.size(), 4u);
    EXPECT_EQ(target.Blocks[3]->VXId(), 900u);
}

// Input areas keep their order through an undone removal too.
TEST_F(ContentSourceTest, AnUndoneInputAreaRemovalKeepsItsPlace)
{
    ContentSource source(Object());
    for (int i = 0; i < 3; ++i) source.AddAreaAt({i * 10, 0}, {10, 10});
    const uint32_t middle = source.Areas[1]->VXId();
    undo->BeginTransaction("Remove area");
    source.RemoveArea(source.Areas[1]);
    undo->EndTransaction(true);
    ASSERT_EQ(source.Areas.size(), 2u);
    ASSERT_TRUE(Undo());
    ASSERT_EQ(source.Areas.size(), 3u);
    EXPECT_EQ(source.Areas[1]->VXId(), middle);
    EXPECT_EQ(source.Areas[1]->UlDock.Value(), glm::ivec2(10, 0));
}

// A peer's record that removes an input area may cross an edit made here that put the area on
// a target: the output areas showing it go with it, on every target, and none is left naming
// a destroyed area.
TEST_F(ContentSourceTest, ARemovalRecordOfAnInputAreaTakesItsOutputAreas)
{
    ContentSource source(Object());
    InputContentArea* shown = source.AddAreaAt({0, 0}, {100, 100});
    InputContentArea* kept = source.AddAreaAt({100, 0}, {100, 100});
    TestContentObject* screen = Object({1280, 720});
    ContentSourceCollection output(nullptr, nullptr);
    for (ContentSourceCollection* target : {screen->ContentSources.get(), &output})
        for (InputContentArea* input : {shown, kept, shown})
            target->AddArea(target->CreateOutputArea(input, {0, 0}, false));

    rapidjson::Document record;
    record.Parse(R"({"VXId": )" + std::to_string(shown->VXId()) + R"(, "VXType": )" +
                 std::to_string(static_cast<int>(shown->VXType)) + R"(, "OwnerTag": ")" + source.HashText() + R"("})");
    ASSERT_TRUE(ContentAreaUndoHandlers().remove(record));
    ASSERT_EQ(source.Areas.size(), 1u);
    for (ContentSourceCollection* target : {screen->ContentSources.get(), &output})
    {
        ASSERT_EQ(target->Blocks.size(), 1u);
        EXPECT_EQ(target->Blocks[0]->InputArea, kept);
        EXPECT_EQ(target->Blocks[0]->Letter, 'A');
    }
}

// A creation record of an area that is here already (a peer's record that comes back, or one
// applied twice) makes no second area: the area keeps its place, once, under its own id.
TEST_F(ContentSourceTest, ACreationRecordOfAnAreaThatIsHereMakesNoSecondOne)
{
    ContentSource source(Object());
    InputContentArea* input = source.AddAreaAt({0, 0}, {100, 100});
    ContentSourceCollection target(nullptr, nullptr);
    OutputContentArea* output = target.CreateOutputArea(input, {0, 0}, false);
    target.AddArea(output);
    struct Case
    {
        const char* name;
        ContentArea* area;
        std::string input;
        std::function<size_t()> count;
    };
    const Case cases[] = {
        {"input area", input, "", [&] { return source.Areas.size(); }},
        {"output area", output, R"(, "Input.VXId": )" + std::to_string(input->VXId()), [&] { return target.Blocks.size(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string out;
        JsonWriter w(out);
        w.StartObject();
        WriteObjectIdentity(*c.area, w);
        c.area->WriteJson(w);
        w.EndObject();
        rapidjson::Document record;
        record.Parse(out.c_str());
        ASSERT_FALSE(record.HasParseError());
        ContentAreaUndoHandlers().recreate(record);
        EXPECT_EQ(c.count(), 1u);
        EXPECT_FALSE(IsObjectIdTaken(kPendingObjectId));
    }
}

// A paste or an import reads copies of sources and targets whose originals may be here: a
// copy without "Hash" does not take its areas' "OwnerTag" for its own hash either, so that
// every hash still names one side only.
TEST_F(ContentSourceTest, APastedCopyWithoutAHashKeepsItsOwnDrawnHash)
{
    ContentSource original(Object());
    TestContentObject* screen = Object();
    ContentSourceCollection& target = *screen->ContentSources;
    const std::string input = std::to_string(original.DefaultArea->VXId());
    ContentSource copy(Object());
    TestContentObject* other = Object();
    ContentSourceCollection& copyTarget = *other->ContentSources;
    const std::string copyHash = copy.HashText(), copyTargetHash = copyTarget.HashText();

    rapidjson::Document sourceJson, targetJson;
    sourceJson.Parse((R"({"VXId": 700, "Blocks": [{"VXId": 701, "VXType": 20, "OwnerTag": ")" + original.HashText() +
                      R"("}]})").c_str());
    targetJson.Parse((R"({"Blocks": [{"VXId": 702, "VXType": 20, "OwnerTag": ")" + target.HashText() +
                      R"(", "Input.VXId": )" + input + "}]}")
                         .c_str());
    {
        ScopedCreationScope paste;
        copy.ReadJson(sourceJson, copy.Object);
        copyTarget.ReadJson(targetJson);
    }
    ASSERT_EQ(copy.Areas.size(), 1u);
    ASSERT_EQ(copyTarget.Blocks.size(), 1u);
    EXPECT_EQ(copy.HashText(), copyHash);
    EXPECT_EQ(copyTarget.HashText(), copyTargetHash);
    EXPECT_EQ(FindContentSourceByHash(original.HashText()), &original);
    EXPECT_EQ(FindContentTargetByHash(target.HashText()), &target);
}

TEST_F(ContentSourceTest, EverythingGoesAtOnceAtShutDown)
{
    // The areas are newer than their owners, so the shut-down deletes them first; the owners
    // must not remove them again.
    TestContentObject* screen = Object();
    auto* source = new ContentSource(Object());
    source->AddAreaAt({0, 0}, {10, 10});
    screen->ContentSources->AddArea(screen->ContentSources->CreateOutputArea(source->Areas[0], {0, 0}, false));
    ReleaseAllObjects();
    delete source;
    EXPECT_EQ(MasterObjectCount(), 0u);
}

TEST_F(ContentSourceTest, UndoOfAnAreaWhoseOwnerIsGoneFails)
{
    rapidjson::Document doc;
    doc.Parse(R"({"VXId": 5, "VXType": 20, "OwnerTag": "zzzzzzzzzzzzzzzz"})");
    EXPECT_FALSE(ContentAreaUndoHandlers().recreate(doc));
    EXPECT_FALSE(ContentAreaUndoHandlers().remove(doc));
}

class ContentPictureTest : public vxtest::GlTest
{
protected:
    void SetUp() override
    {
        vxtest::GlTest::SetUp();
        ReleaseAllObjects();
        ResetObjectIdCounter();
    }
    void TearDown() override
    {
        ReleaseAllObjects();
        vxtest::GlTest::TearDown();
    }
};

// The content: four quadrants red, green (top), blue, white (bottom), drawn y-down.
NodeTextureRef Quadrants(int w, int h)
{
    GlFboRef fbo = vxtest::MakeTarget(w, h);
    vxtest::BeginTarget(*fbo);
    GlProgramRef solid = UseBuiltinShader(Shader_SolidColor);
    const glm::vec4 colours[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        const float x = (i % 2) * w * 0.5f, y = (i / 2) * h * 0.5f;
        solid->Uniform("color", colours[i]);
        DrawTexturedRect(*solid, GlRect{x, y, x + w * 0.5f, y + h * 0.5f});
    }
    return NodeTexture::OfFramebuffer(fbo);
}

TEST_F(ContentPictureTest, AnInputAreaCutsItsPartOfTheContent)
{
    auto* object = CreateObjectWithNewId<TestContentObject>(glm::ivec2(1920, 1080));
    object->content = Quadrants(192, 108);  // a content texture a tenth of the resolution
    ContentSource source(object);
    InputContentArea* area = source.AddAreaAt({960, 540}, {960, 540});  // the bottom-right quadrant
    source.UpdateAreas();

    // The whole content at its own size is the content itself: the default area hands it on
    // and holds no picture of its own.
    ASSERT_EQ(source.DefaultArea->GetTexture(), object->content);
    EXPECT_EQ(source.DefaultArea->Picture, nullptr);
    ASSERT_NE(area->Picture, nullptr);
    EXPECT_EQ(area->Picture->GetWidth(), 96);
    EXPECT_EQ(area->Picture->GetHeight(), 54);
    vxtest::Pixels8 px = vxtest::ReadFbo8(*area->Picture);
    EXPECT_EQ(px.AtTop(0, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(px.AtTop(95, 53), (std::array<int, 4>{255, 255, 255, 255}));
    vxtest::Pixels8 whole = vxtest::ReadFbo8(*source.DefaultArea->GetTexture()->Framebuffer());
    EXPECT_EQ(whole.AtTop(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(whole.AtTop(191, 0), (std::array<int, 4>{0, 255, 0, 255}));
    EXPECT_EQ(whole.AtTop(0, 107), (std::array<int, 4>{0, 0, 255, 255}));

    // An output area showing the input area shows its picture.
    ContentSourceCollection target(nullptr, nullptr);
    OutputContentArea* shown = target.CreateOutputArea(area, {0, 0}, false);
    ASSERT_NE(shown->GetTexture(), nullptr);
    EXPECT_EQ(shown->GetTexture()->GetId(), area->Picture->GetColourTexture());
    RemoveObject(shown);
}

TEST_F(ContentPictureTest, AGivenTextureIsStretchedToTheContent)
{
    auto* object = CreateObjectWithNewId<TestContentObject>(glm::ivec2(1920, 1080));
    object->content = Quadrants(192, 108);
    ContentSource source(object);
    InputContentArea* area = source.AddAreaAt({0, 0}, {960, 540});  // the top-left quadrant
    source.UpdateAreas(Quadrants(16, 16));
    vxtest::Pixels8 px = vxtest::ReadFbo8(*area->Picture);
    EXPECT_EQ(px.AtTop(10, 10), (std::array<int, 4>{255, 0, 0, 255}));
    // Up to the filtered seam at the quadrant's edge.
    EXPECT_EQ(px.AtTop(88, 48), (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(ContentPictureTest, NoPictureOfNoPixelsAndNoneWithoutContent)
{
    auto* object = CreateObjectWithNewId<TestContentObject>(glm::ivec2(1920, 1080));
    ContentSource source(object);
    InputContentArea* area = source.AddAreaAt({0, 0}, {10, 10});
    source.UpdateAreas();
    EXPECT_EQ(area->Picture, nullptr);  // no content texture
    object->content = Quadrants(19, 10);  // 10 px of the resolution make no pixel of this texture
    source.UpdateAreas();
    EXPECT_EQ(area->Picture, nullptr);
    EXPECT_NE(source.DefaultArea->GetTexture(), nullptr);
}

// A stored "Hash" that is empty names no owner: the source or target keeps the hash it drew,
// so that its areas are still found through their "OwnerTag" when they are copied and pasted.
TEST_F(ContentSourceTest, AnEmptyStoredHashKeepsTheDrawnOne)
{
    TestContentObject* object = Object();
    ContentSource source(object);
    ContentSourceCollection target(nullptr, nullptr);
    rapidjson::Document doc;
    doc.Parse(R"({"Hash": "", "Blocks": []})");
    const std::string drawnSource = source.HashText(), drawnTarget = target.HashText();
    source.ReadJson(doc, object);
    target.ReadJson(doc);
    EXPECT_EQ(source.HashText(), drawnSource);
    EXPECT_EQ(target.HashText(), drawnTarget);
    EXPECT_EQ(FindContentSourceByHash(drawnSource), &source);
    EXPECT_EQ(FindContentTargetByHash(drawnTarget), &target);
}
}  // namespace

// A receiving object is read before the output maps' sources: its blocks wait for their input
// areas, and a target stored without "Hash" still takes the last block's "OwnerTag" as its own.
TEST_F(ContentSourceTest, ATargetWithoutAHashTakesTheTagOfBlocksThatWaitForTheirInputs)
{
    TestContentObject* screen = Object();
    ContentSourceCollection& target = *screen->ContentSources;
    rapidjson::Document doc;
    doc.Parse(R"({"Blocks": [{"VXId": 500, "VXType": 20, "OwnerTag": "dddddddddddddddd", "Input.VXId": 700}]})");
    target.ReadJson(doc);
    ASSERT_TRUE(target.Blocks.empty()) << "its input area is not read yet";

    ContentSource source(Object());
    rapidjson::Document entry;
    entry.Parse(R"({"VXId": 700, "Hash": "eeeeeeeeeeeeeeee", "Blocks": []})");
    source.ReadJson(entry, source.Object);
    ASSERT_EQ(source.DefaultArea->VXId(), 700u);
    ContentSourceCollection::ResolveAreasAwaitingInputs();
    ASSERT_EQ(target.Blocks.size(), 1u);
    EXPECT_EQ(target.Blocks[0]->InputArea, source.DefaultArea);
    EXPECT_EQ(target.HashText(), "dddddddddddddddd");
}
