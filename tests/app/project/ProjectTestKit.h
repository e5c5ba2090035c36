// A fresh object model, undo controller, project settings and project manager per test.
#pragma once

#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/util/MachineEntry.h"
#include "core/util/ProjectPath.h"
#include "support/TestFolders.h"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

class ProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ReleaseAllObjects();
        SetClusterLink(&cluster);
        MachineEntryList().clear();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        CreateGlobalObject();
        settings = std::make_unique<ProjectSettings>();
        SetProjectSettings(settings.get());
        pm = std::make_unique<ProjectManager>();
        // These tests look at the load's own pace, not the test runs' quicker one.
        pm->quickLoad = false;
        SetProjectManager(pm.get());
        pm->Startup();
        // 15 March 2026, 12:00:00 local time: time stamps in files stay the same in a test.
        pm->hooks.wallClock = [] { return std::time_t(1773576000); };
        SetCurrentProjectPath({});
    }
    void TearDown() override
    {
        SetProjectManager(nullptr);
        pm.reset();
        SetProjectSettings(nullptr);
        settings.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        SetClusterLink(nullptr);
        SetCurrentProjectPath({});
    }

    // Frames until the load (and the request machine in front of it) has ended; a path that
    // waits for its version question counts as idle.
    int RunUntilIdle(int limit = 1000)
    {
        int frames = 0;
        do
        {
            pm->Update();
            pm->ProcessOpenRequests();
            ++frames;
        } while ((pm->IsLoading() || pm->exitImportState != 0 ||
                  (!pm->pendingOpenPath.empty() && !pm->versionNoticePending)) &&
                 frames < limit);
        return frames;
    }

    // Opens a project file of this name holding only these "ProjectSettings" members and runs
    // its load to the end; fails when the load did not open it.
    void OpenWithSettingsMembers(const std::string& name, const std::string& members)
    {
        const std::filesystem::path path = folder / (name + ".vx");
        WriteFile(path, "{\"Version\": \"4.5.2-0-g0\",\"ProjectSettings\": {" + members + "}}");
        pm->RequestOpenProjectFile(path);
        RunUntilIdle();
        ASSERT_FALSE(pm->IsLoading()) << members;
        ASSERT_EQ(CurrentProjectPath(), path) << members;
    }

    static void WriteFile(const std::filesystem::path& p, const std::string& text)
    {
        std::ofstream(p, std::ios::binary) << text;
    }
    static std::string ReadFile(const std::filesystem::path& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    RecordingClusterLink cluster;
    std::unique_ptr<UndoController> undo;
    std::unique_ptr<ProjectSettings> settings;
    std::unique_ptr<ProjectManager> pm;
    vxtest::TempFolder folder;
};
