// The props library: the 3D models in the program-data "props" folder, loaded once at
// start-up as model assets for the props of the stage.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>

// The asset layer's part of the load. Each prop asset is created with a requested id, asked
// for its presence and polled until it reports a final state.
struct PropAssetHooks
{
    // Creates the model asset for the file (requested id; a taken id gives the pending id).
    // Returns the new object's id, 0 when nothing was created.
    std::function<uint32_t(const std::filesystem::path& file, uint32_t requestedId)> create;
    // One step of the presence check (selects the version, queues the metadata reload when
    // wanted, polls the load); returns the asset's state.
    std::function<int(uint32_t objectId)> poll;
    std::function<void(uint32_t objectId)> appendToProps;  // the scene root's props list
    std::function<void(uint32_t objectId)> discard;        // a prop that never became present
    std::chrono::milliseconds pollInterval{5};
    // How long one prop may take to report present before it is skipped.
    std::chrono::milliseconds presenceLimit{10000};
};

constexpr uint32_t kFirstPropId = 1000000100;
constexpr int kAssetStatePresent = 9;
constexpr int kAssetStateMissing = 10;

// ".fbx.dae.obj.ply" and its upper-case copy; an extension (dot included, not empty) found
// in it is a 3D model.
bool IsModelFileExtension(const std::string& extension);

// Loads every model file directly in the folder (program-data "props" when empty), in name
// order. Returns the number of props appended.
int LoadProps(const PropAssetHooks& hooks, const std::filesystem::path& folder = {});

// The asset layer's binding: each prop is a listed 3D-model asset whose model is read before
// it counts as present (a file that holds no readable model is skipped), kept in the scene
// root's props list. Without a scene root the props stay listed objects only.
PropAssetHooks ModelAssetPropHooks();
// The props library of the running program: LoadProps with the binding above.
int LoadPropsLibrary(const std::filesystem::path& folder = {});
