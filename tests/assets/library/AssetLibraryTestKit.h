// A fresh object model, undo controller and scene root per test, with the assets subsystem
// plugged in through a real registrar (its controller, sections, resets and undo handlers),
// and the project manager's side of AssetHooks answered by the test: notifications, the busy
// message, project settings, project files and layer templates met among imported files.
#pragma once

#include "assets/AssetHooks.h"
#include "assets/AssetsRegistration.h"
#include "assets/library/AssetContentHooks.h"
#include "assets/library/AssetManager.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/ProjectPath.h"
#include "core/wiring/Registrar.h"
#include "stage/SceneRoot.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class AssetLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One frame of the asset steps, in the order of the project manager's step: the version
    // check, the repository, the front import, one of the load queue and the thumbnails, the
    // polls and the import dialogs.
    void RunAssetFrame();
    // The project reset's steps the assets registered, in step order.
    void RunResets();
    // The project-file writer the assets registered for a key, into one top-level object.
    std::string WriteSections();

    RecordingClusterLink cluster;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<SceneRoot> scene;
    std::unique_ptr<Registrar> registrar;
    AssetManager* am = nullptr;
    vxtest::TempFolder folder;

    // The project manager's side, as the test answers it.
    std::map<std::string, bool> settingBools{{"GetDataAutomatically", true}};
    std::string remoteRepositoryPath;
    std::pair<int, int> frameRate{30, 1};
    std::vector<std::string> notifications;
    std::vector<std::filesystem::path> openedProjects;
    std::vector<std::filesystem::path> copiedTemplates;
    int busyCount = 0;
    std::string busyMessageText;
};
