// Feeds arbitrary bytes to the readers of the project's "Viewport" and "Renderer" sections (the
// input is a project-like object holding either or both), on the real stage object kinds: the
// stage with its collections, objects and measures, the viewport options and the stored camera
// positions. What is read is written back, that text must parse, and it is read and written once
// more, each time in a fresh object world as a project load has.
// Nothing may crash, hang or leak.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/JsonWriter.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "platform/OutsideJson.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageRegistration.h"
#include "stage/ViewportCameras.h"
#include "stage/ViewportMeasures.h"
#include "stage/ViewportSection.h"
#include "stage/objects/StageObjectsRegistration.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <rapidjson/document.h>
#include <string>

namespace
{
std::unique_ptr<Registrar>* gRegistrar = nullptr;

void TearDown()
{
    ReleaseAllObjects();
    delete gRegistrar;
    gRegistrar = nullptr;
}

void Setup()
{
    if (gRegistrar) return;
    gRegistrar = new std::unique_ptr<Registrar>(std::make_unique<Registrar>());
    (*gRegistrar)->Register(Subsystem_Stage, RegisterStage, UnregisterStage);
    (*gRegistrar)->Register(Subsystem_StageObjects, RegisterStageObjectsSubsystem, UnregisterStageObjectsSubsystem);
}

// Both sections as a save writes them, in one object.
std::string WriteSections()
{
    std::string text;
    JsonWriter w(text, JsonWriter::UndoStyle());
    w.StartObject();
    w.Key("Viewport");
    WriteViewportSection(w);
    w.Key("Renderer");
    WriteRendererSection(w);
    w.EndObject();
    return text;
}

void ReadSections(const rapidjson::Document& doc)
{
    if (!doc.IsObject()) return;
    if (const JsonValue* v = FindJsonMember("Viewport", doc)) ReadViewportSection(*v);
    if (const JsonValue* r = FindJsonMember("Renderer", doc)) ReadRendererSection(*r);
    ResolveStageObjectsAfterLoad();
}

void ClearProject();

// A fresh object world, as a project load starts from: ids from 1, the global object, the root.
struct FreshWorld
{
    std::unique_ptr<UndoController> undo = std::make_unique<UndoController>();
    std::unique_ptr<SceneRoot> root;
    FreshWorld()
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        SetUndoController(undo.get());
        CreateGlobalObject();
        root = std::make_unique<SceneRoot>();
        SetSceneRoot(root.get());
        GetObjectsWindow() = ObjectsWindow{};
    }
    ~FreshWorld()
    {
        ClearProject();
        GetObjectsWindow() = ObjectsWindow{};
        root.reset();
        SetSceneRoot(nullptr);
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
};

void ClearProject()
{
    ClearMeasures();
    ClearStoredCameras();
    RemoveAllStageObjects();
    RemoveAllStageCollections();
    GetViewportSectionOptions() = ViewportSectionOptions{};
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    const std::string text(reinterpret_cast<const char*>(data), size);

    rapidjson::Document doc;
    std::string saved;
    {
        FreshWorld world;
        if (!vxplatform::ParseOutsideJson(doc, text)) return 0;
        {
            ScopedUndoSuppress quiet;
            ReadSections(doc);
        }
        saved = WriteSections();
    }
    rapidjson::Document again;
    again.Parse(saved.data(), saved.size());
    if (again.HasParseError() || !again.IsObject())
    {
        std::fprintf(stderr, "written sections do not parse:\n%s\n", saved.c_str());
        std::abort();
    }
    {
        FreshWorld world;
        {
            ScopedUndoSuppress quiet;
            ReadSections(again);
        }
        WriteSections();
    }
    // The release runs before the process-wide lists are destroyed: exit handlers run in reverse
    // order, and by now every list the input touches has been made.
    static const bool atExit = std::atexit(TearDown) == 0;
    (void)atExit;
    return 0;
}
