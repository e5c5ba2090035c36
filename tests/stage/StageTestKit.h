// A fresh stage for tests: the object world with an undo controller, the global object and the
// scene root, the stage's class hooks, and two small object kinds of the tests' own standing in
// for the kinds that are built on the base: a plain stage object whose type is given to it and
// a canvas. The canvas kind answers the canvas class test, so canvases take their own list.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/StageRegistration.h"
#include "stage/objects/StageObjectsRegistration.h"
#include "stage/ViewportActor.h"
#include "stage/ViewportSection.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>
#include <memory>
#include <rapidjson/document.h>
#include <string>

namespace stagetest
{
// A stage object of any type, with the observed list in its "Data" as "Sources".
class TestObject : public ViewportActor
{
public:
    TestObject(uint32_t id, const glm::vec3& position, int32_t type = ViewportActorType_NullObject,
               int32_t capabilities = 0)
        : ViewportActor(id, position, glm::vec3(1.0f))
    {
        Type = type;
        CapabilityFlags = capabilities;
        CreateContentHolders();
    }
    void WriteJson(JsonWriter& w) override
    {
        ViewportActor::WriteJson(w);
        w.Key("Data");
        w.StartObject();
        w.Key("Sources");
        w.StartArray();
        for (ViewportActor* o : ObservedObjects.items) w.Uint(o->VXId());
        w.EndArray();
        w.EndObject();
    }
    void ReadDataJson(const JsonValue& data) override
    {
        const JsonValue* sources = FindJsonMember("Sources", data);
        if (!sources || !sources->IsArray()) return;
        for (const JsonValue& v : sources->GetArray())
        {
            ObjectRef r = ReadObjectRefValue(v);
            if (!r.valid) continue;
            PendingObjectRef p;
            p.byId = r.byId;
            p.id = r.id;
            if (r.key) p.key.assign(r.key, kObjectKeyLength);
            p.pending = true;
            PendingObserved.push_back(p);
        }
    }
    void ResetFrameContent() override { ++resets; }
    void UpdateFrame() override { updateOrder.push_back(this); }
    bool CollectWarnings(std::vector<int32_t>& codes) override
    {
        if (!warning) return false;
        codes.push_back(warning);
        return true;
    }
    void OnPositionEdited() override { ++positionEdits; }
    void InvalidateContent() override { ++invalidations; }
    void ReleaseOwnResources() override { releaseOrder.push_back(this); }

    int resets = 0;
    int positionEdits = 0;
    int invalidations = 0;
    int32_t warning = 0;
    static inline std::vector<ViewportActor*> updateOrder;
    static inline std::vector<ViewportActor*> releaseOrder;
};

class TestCanvas : public TestObject
{
public:
    TestCanvas(uint32_t id, const glm::vec3& position) : TestObject(id, position, ViewportActorType_Canvas, 0x1C)
    {
        DragKind = kDragKindCanvas;
    }
};

// Only the pointer is handed around; the canvas class itself is not part of these tests.
inline VCanvas* CanvasOf(VXObject* o) { return reinterpret_cast<VCanvas*>(dynamic_cast<TestCanvas*>(o)); }
inline VXObject* ObjectOfCanvas(VCanvas* c) { return static_cast<VXObject*>(reinterpret_cast<TestCanvas*>(c)); }

// Capabilities of the test kinds: primitives follow trackers, projectors carry content.
inline int32_t TestCapabilities(int32_t type)
{
    return type == 11 ? 0x02 : type == 4 ? 0x1D : 0;
}

// Makers of the test kinds: the null object (9), primitives (11), throwers (3), projectors (4),
// 3D models (12) and canvases (0); the test kinds take the type from the JSON.
inline void RegisterTestMakers()
{
    for (int32_t type : {9, 11, 3, 4, 12, 1, 6, 13})
        RegisterStageObjectMaker(type, StageObjectMaker{[type](uint32_t id, const glm::vec3& p, const JsonValue&) {
                                                            int32_t caps = TestCapabilities(type);
                                                            return static_cast<ViewportActor*>(
                                                                CreateObject<TestObject>(id, p, type, caps));
                                                        },
                                                        false});
    RegisterStageObjectMaker(0, StageObjectMaker{[](uint32_t id, const glm::vec3& p, const JsonValue&) {
                                                     return static_cast<ViewportActor*>(CreateObject<TestCanvas>(id, p));
                                                 },
                                                 false});
}

class StageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        root = std::make_unique<SceneRoot>();
        SetSceneRoot(root.get());
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Stage, RegisterStage, UnregisterStage);
        registrar->Register(Subsystem_StageObjects, RegisterStageObjectsSubsystem, UnregisterStageObjectsSubsystem);
        UpwardCast<VCanvas>::fn = &CanvasOf;
        UpwardCast<VCanvas>::toObject = &ObjectOfCanvas;
        RegisterTestMakers();
        TestObject::updateOrder.clear();
        TestObject::releaseOrder.clear();
        StageWarnings().clear();
        GetViewportSectionOptions() = ViewportSectionOptions{};
    }
    void TearDown() override
    {
        RemoveAllStageObjects();
        RemoveAllStageCollections();
        root.reset();
        ReleaseAllObjects();
        registrar.reset();
        for (int32_t type = 0; type <= 19; ++type) UnregisterStageObjectMaker(type);
        UpwardCast<VCanvas>::fn = nullptr;
        UpwardCast<VCanvas>::toObject = nullptr;
        SetUndoController(nullptr);
    }

    // A stage object put on the stage.
    TestObject* Add(int32_t type, const glm::vec3& position = glm::vec3(0.0f), const char* name = "")
    {
        TestObject* o = type == 0 ? CreateObjectWithNewId<TestCanvas>(position)
                                  : CreateObjectWithNewId<TestObject>(position, type, TestCapabilities(type));
        o->Name.SetText(name);
        // A fixed edit colour: the random one may need more digits than a file keeps.
        o->Color.SetSilently({0.3f, 0.55f, 0.8f});
        root->AddActor(o);
        return o;
    }

    static std::string WriteSection()
    {
        std::string text;
        JsonWriter w(text, JsonWriter::UndoStyle());
        WriteViewportSection(w);
        return text;
    }
    static rapidjson::Document Parse(const std::string& text)
    {
        rapidjson::Document d;
        d.Parse(text.c_str());
        return d;
    }
    // Empties the stage as a project reset does.
    void ClearStage()
    {
        RemoveAllStageObjects();
        RemoveAllStageCollections();
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<SceneRoot> root;
    std::unique_ptr<Registrar> registrar;
};

inline void ExpectMatNear(const glm::mat4& a, const glm::mat4& b, float eps = 1e-5f)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(a[c][r], b[c][r], eps) << "column " << c << " row " << r;
}
// A size given in one step (a set-data node, a typed value) and held by the object's own rule:
// what shows is also where the next edit starts, so a release that moved nothing records
// nothing, and undoing a later scale brings back the size that was shown.
inline void ExpectHeldSizeIsWhereTheNextEditStarts(ViewportActor& object, UndoController& undo,
                                                     const glm::vec3& given)
{
    object.Size.SetSilently(given);
    object.ConstrainSize();
    const glm::vec3 shown = object.Size.current;
    undo.ClearHistory();
    object.Size.Store(shown);
    object.ConstrainSize();
    object.Size.Commit();
    EXPECT_TRUE(undo.History().empty()) << undo.History().back().record;

    glm::vec3 wider = shown;
    wider.x += 1.0f;
    object.Size.Store(wider);
    object.ConstrainSize();
    object.Size.Commit();
    ASSERT_TRUE(undo.Undo());
    EXPECT_EQ(object.Size.current, shown);
}
} // namespace stagetest
