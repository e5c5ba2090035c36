// A fresh object model for a cluster test: every object released, a new undo controller, the
// global object and a new scene root, installed in SetUp and taken down in TearDown.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "stage/SceneRoot.h"

#include <memory>

namespace vxtest
{
struct FreshObjectModel
{
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<SceneRoot> scene;

    void SetUp()
    {
        ReleaseAllObjects();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        scene = std::make_unique<SceneRoot>();
        SetSceneRoot(scene.get());
    }
    void TearDown()
    {
        SetSceneRoot(nullptr);
        scene.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
    }
};
}  // namespace vxtest
