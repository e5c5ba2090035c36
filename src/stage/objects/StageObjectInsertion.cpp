#include "stage/objects/StageObjectInsertion.h"

#include "core/object/UndoController.h"
#include "core/util/LogMessage.h"
#include "stage/outputs/VideoOutputController.h"
#include "stage/SceneRoot.h"
#include "stage/StageHierarchy.h"
#include "stage/StageViewport.h"
#include "stage/ViewportActor.h"

bool AddStageObject(ViewportActor* actor)
{
    SceneRoot* root = GetSceneRoot();
    // A refused object leaves no creation record behind: the step would hold the creation of
    // an object the scene never held, an undo step that undoes nothing the user did.
    if (!actor || !root || !root->TakesActor(actor)) return false;
    UndoController* undo = GetUndoController();
    const bool recording = undo && InTransaction() && UndoSuppressDepth() == 0;
    // The creation is recorded before the list change, so that an undo takes the object out
    // of the list before it removes the object.
    if (recording) undo->RecordObjectCreated(*actor);
    if (!root->AddActor(actor)) return false;
    // An object that offers content gets its entry in the output maps (recorded with it).
    if (VideoOutputController* outputs = GetVideoOutputController()) outputs->AddContentSourceFor(actor);
    LogMessage("Viewport", LogLevel_Info, "\"%s\" created", actor->Name.Text());
    // The pick target is read again with the next frame, so that the new object answers a right
    // click, a drop or the measuring tool at once, not only after the next left click.
    if (StageViewport* viewport = GetStageViewport()) viewport->pickBufferStale = true;
    // A search under way decides whether the new object is listed.
    RefreshObjectsSearch(kSearchContextObjects);
    return true;
}
