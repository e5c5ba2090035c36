// Root of the stage: stage objects, canvases, the device collection.
// Created once at start-up; its steps run from the application's update and shut-down.
#pragma once

class SceneRoot
{
public:
    void BeginFrame() {}
    void ResolveCollectionReferences() {}
    void UpdateTransforms() {}
};
