// Feeds arbitrary bytes to the Objects window's paste as clipboard text, on a small stage of the
// real object kinds: a projector, a primitive and a canvas in a collection, with the projector
// selected. The paste is one undo step; the copies it selects are copied again (that text must
// parse), then the step is undone and redone. Nothing may crash, hang or leak.
//
// With VX_FUZZ_PRINT_COPY set, the first input prints the copied selection of the stage instead,
// which is how the seed of a real copy is made.
#include "FuzzChecks.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ObjectHousekeeping.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "stage/ObjectsWindow.h"
#include "stage/SceneRoot.h"
#include "stage/StageDragDrop.h"
#include "stage/StageObjectEditing.h"
#include "stage/StageHierarchy.h"
#include "stage/StageObjectJson.h"
#include "stage/StageQueries.h"
#include "stage/StageRegistration.h"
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
using fuzzchecks::CheckParses;
struct World
{
    std::unique_ptr<Registrar> registrar;
};

World* gWorld = nullptr;

void TearDown()
{
    if (!gWorld) return;
    ReleaseAllObjects();
    gWorld->registrar.reset();
    delete gWorld;
    gWorld = nullptr;
}

World& Setup()
{
    if (gWorld) return *gWorld;
    gWorld = new World;
    gWorld->registrar = std::make_unique<Registrar>();
    gWorld->registrar->Register(Subsystem_Stage, RegisterStage, UnregisterStage);
    gWorld->registrar->Register(Subsystem_StageObjects, RegisterStageObjectsSubsystem, UnregisterStageObjectsSubsystem);
    return *gWorld;
}

ViewportActor* Make(SceneRoot& root, const char* json)
{
    rapidjson::Document d;
    d.Parse(json);
    ViewportActor* a = CreateActorFromJson(AllocateObjectId(), d);
    if (!a) return nullptr;
    ReadJson(*a, d);
    root.AddActor(a);
    return a;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    std::string text(reinterpret_cast<const char*>(data), size);

    // A fresh object world for every input, so that ids in the seeds name the same objects.
    ReleaseAllObjects();
    ResetObjectIdCounter();
    auto undo = std::make_unique<UndoController>();
    SetUndoController(undo.get());
    CreateGlobalObject();
    auto root = std::make_unique<SceneRoot>();
    SetSceneRoot(root.get());
    {
        ScopedUndoSuppress quiet;
        VXObjectCollection* folder = NewObjectCollection("Truss");
        ViewportActor* projector =
            Make(*root, R"({"Type":4,"Name":"Projector 1","Pos":[1,2,3],"Rot":[0,0.7071068,0,0.7071068]})");
        ViewportActor* primitive = Make(*root, R"({"Type":11,"Name":"Plane 1","Pos":[-2,0,0],"Scale":[2,1,2]})");
        Make(*root, R"({"Type":0,"Name":"Canvas 1","Data":{}})");
        if (folder && primitive) MoveIntoObjectCollection(primitive, *folder);
        if (projector && primitive) AttachActorToParent(primitive, projector, false);
    }
    undo->ClearHistory();

    ObjectsWindow& w = GetObjectsWindow();
    w = ObjectsWindow{};
    if (std::getenv("VX_FUZZ_PRINT_COPY"))
    {
        std::vector<ViewportActor*> all;
        CollectAllActors(all);
        for (ViewportActor* a : all) w.SelectActor(a, true, false);
        for (VXObjectCollection* c : ObjectCollectionList()) w.SelectCollection(c, true, false);
        w.CopySelectionToClipboard(true);
        std::printf("%s\n", GetClipboardText().c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }

    SetClipboardText(text);
    {
        ScopedUndoStep step("Paste");
        w.PasteFromClipboard();
    }
    // What was pasted is selected; its copy must be readable again.
    SetClipboardText("");
    w.CopySelectionToClipboard(false);
    CheckParses(GetClipboardText(), "copied selection");
    w.ClearSelection();
    if (undo->Undo()) undo->Redo();

    w = ObjectsWindow{};
    SetClipboardText("");
    RemoveAllStageObjects();
    RemoveAllStageCollections();
    root.reset();
    SetSceneRoot(nullptr);
    ReleaseAllObjects();
    SetUndoController(nullptr);
    // The release runs before the process-wide lists are destroyed: exit handlers run in reverse
    // order, and by now every list the input touches has been made.
    static const bool atExit = std::atexit(TearDown) == 0;
    (void)atExit;
    return 0;
}
