// The prop: set dressing shown in the viewport only, drawn in a flat colour that brightens from
// bottom to top. A person is one of the built-in human figures (the "props" folder); it always
// turns about the vertical axis to face the viewport camera, stands on its feet and keeps no
// rotation or depth of its own. Any other prop shows the model of a 3D asset, read on a loader
// thread of its own that hands the result over through LoadState.
#pragma once

#include "core/util/ModelLoading.h"
#include "stage/ViewportActor.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

class VBatchAsset;

enum PropPropertyId : uint32_t
{
    PropId_Range = 127,
};

class VProp : public ViewportActor
{
public:
    VProp(uint32_t id, const glm::vec3& position, VBatchAsset* modelAsset = nullptr, bool person = true);
    // Joins a loader thread that still runs.
    ~VProp() override;

    void WriteJson(JsonWriter& writer) override;
    void ReadDataJson(const JsonValue& data) override;
    void DrawRenderModeSection() override;
    void OnRotationEdited() override;
    void ConstrainSize() override;
    void UpdateFrame() override;
    void DrawInViewport(bool decorated) override;
    void OnObjectRemoved(const RemovalPayload& payload) override;

    // Starts the model's load: a person's at once, another prop's on the loader thread. False
    // while the asset is not usable yet (or a load runs).
    bool StartPropLoad();
    // The loader thread's body.
    void LoadPropModel(std::filesystem::path path);
    // The mesh from an imported model; false (with a log line) when it cannot be made.
    bool AssembleProp(const ModelLoadResult& model);
    // The drawn model matrix; a person's turns towards the camera, and `standing` (for a
    // person) puts the figure's feet on its position.
    void GetPropModelMatrices(glm::mat4& model, glm::mat4& standing);
    // The drawn model matrix, so that a person is clicked where it shows.
    glm::mat4 GetPickModelMatrix() override;
    int LoadStateNow() const { return LoadState.load(std::memory_order_acquire); }
    bool HasLoaderThread() const { return static_cast<bool>(LoaderThread); }

    VXProperty<glm::vec2> Range;  // 127 "Gradient low/high"

    bool Person = true;
    bool Mirrored = false;
    bool Waiting = false;
    std::atomic<int> LoadState{0};
    std::unique_ptr<ModelLoadResult> ModelLoader;
    std::string LoadError;
    std::shared_ptr<std::thread> LoaderThread;
    VBatchAsset* ModelAsset = nullptr;
    // The id of a model asset that left the project: an undone delete brings the asset back
    // under it, and the prop takes it again. 0 when no asset has gone.
    uint32_t GoneAssetId = 0;
    // A person's figure that no people model or asset of this machine holds: written back as it
    // was read, so that a save made here does not lose it for the machines that have it.
    std::string MissingFigure;
};

// The prop kind: its maker for "Type" 15.
void RegisterPropKind();
void UnregisterPropKind();
// A person from a random entry of the scene root's people models at the position, added to the
// stage; null when there is no people model.
VProp* CreatePersonProp(const glm::vec3& position);
