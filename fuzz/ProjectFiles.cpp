// Feeds arbitrary bytes to the project reader and to the project commands of cluster peers:
// the open check, the open from text and from a file (with the version notice answered), the
// staged load through all its stages, the save written back and peer commands with their
// payloads. Nothing may crash, hang or leak, and a saved project must parse again.
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ClusterLink.h"
#include "core/util/ProjectPath.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <rapidjson/document.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
struct World
{
    fs::path root;
    RecordingClusterLink cluster;
    UndoController* undo = nullptr;
    ProjectSettings* settings = nullptr;
    ProjectManager* pm = nullptr;
};

World* gWorld = nullptr;

void TearDown()
{
    if (!gWorld) return;
    SetProjectManager(nullptr);
    delete gWorld->pm;
    SetProjectSettings(nullptr);
    delete gWorld->settings;
    ReleaseAllObjects();
    SetUndoController(nullptr);
    delete gWorld->undo;
    SetClusterLink(nullptr);
    SetCurrentProjectPath({});
    std::error_code ec;
    fs::remove_all(gWorld->root, ec);
    delete gWorld;
    gWorld = nullptr;
}

World& Setup()
{
    if (gWorld) return *gWorld;
    gWorld = new World;
    char pattern[] = "/tmp/vx-fuzz-project-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    gWorld->root = made;
    fs::create_directories(gWorld->root / "data");
    fs::create_directories(gWorld->root / "config");
    fs::create_directories(gWorld->root / "transfer");
    setenv("VOREXA_DATA_DIR", (gWorld->root / "data").c_str(), 1);
    setenv("VOREXA_CONFIG_DIR", (gWorld->root / "config").c_str(), 1);
    SetClusterLink(&gWorld->cluster);
    gWorld->undo = new UndoController();
    SetUndoController(gWorld->undo);
    CreateGlobalObject();
    gWorld->settings = new ProjectSettings();
    SetProjectSettings(gWorld->settings);
    gWorld->pm = new ProjectManager();
    SetProjectManager(gWorld->pm);
    gWorld->pm->Startup();
    gWorld->pm->hooks.wallClock = [] { return std::time_t(1773576000); };
    fs::path transfer = gWorld->root / "transfer";
    gWorld->pm->hooks.transferFolder = [transfer] { return transfer; };
    // Everything lives for the whole run; it is released before leak checking, and before the
    // process-wide lists made above are destroyed (exit handlers run in reverse order).
    std::atexit(TearDown);
    return *gWorld;
}

// Frames until the request machine and the staged load have ended; a hang is a failure.
void RunUntilIdle(ProjectManager& pm)
{
    for (int frame = 0; frame < 2000; ++frame)
    {
        pm.Update();
        // A version question is answered with yes, as the user of the Primary would.
        if (pm.versionNoticePending) pm.AnswerVersionNotice(true);
        pm.ProcessOpenRequests();
        if (!pm.IsLoading() && pm.exitImportState == 0 && pm.pendingOpenPath.empty() && pm.newProjectPath.empty())
            return;
    }
    std::fprintf(stderr, "project load did not end\n");
    std::abort();
}

// What the program writes it must be able to read again.
void CheckSaveParses(ProjectManager& pm)
{
    std::string text = pm.BuildProjectText(false);
    rapidjson::Document doc;
    doc.Parse(text.data(), text.size());
    if (doc.HasParseError() || !doc.IsObject())
    {
        std::fprintf(stderr, "saved project does not parse:\n%s\n", text.c_str());
        std::abort();
    }
}

void WriteBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A named project in its own folder, with a snapshot, for the peer commands to work on.
void MakeCurrentProject(World& w)
{
    fs::path folder = w.root / "Show";
    fs::create_directories(folder / "Snapshots");
    fs::path file = folder / "Show.vx";
    WriteBytes(file, "{\"Version\":\"4.0.0\",\"ProjectSettings\":{}}");
    WriteBytes(folder / "Snapshots" / "Show_1.vx", "{\"Version\":\"4.0.0\"}");
    SetCurrentProjectPath(file);
    w.pm->projectName = "Show.vx";
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    World& w = Setup();
    ProjectManager& pm = *w.pm;
    if (size < 2) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    switch (data[0] % 4)
    {
    case 0:
        // A project held as text (a template): checked, then opened as a new, untitled one.
        pm.CheckProjectText(text);
        pm.versionNoticePending = false;
        pm.RequestOpenProjectText(text);
        RunUntilIdle(pm);
        CheckSaveParses(pm);
        break;
    case 1:
    {
        // A project file: checked, the version notice answered, opened, saved.
        fs::path folder = w.root / "Open";
        fs::create_directories(folder);
        fs::path file = folder / "Open.vx";
        WriteBytes(file, text);
        pm.RequestOpenProjectFile(file);
        if (pm.versionNoticePending) pm.AnswerVersionNotice((data[1] & 1) != 0);
        pm.ProcessOpenRequests();
        RunUntilIdle(pm);
        CheckSaveParses(pm);
        if (!ProjectManager::CurrentPath().empty()) pm.SaveProjectFile();
        break;
    }
    case 2:
    case 3:
        // A peer's command: the command number from the second byte, the payload after it.
        MakeCurrentProject(w);
        pm.HandleClusterCommand(data[1] % 40, text, data[0] % 4 == 2);
        RunUntilIdle(pm);
        break;
    }
    pm.ClearProject();
    SetCurrentProjectPath({});
    pm.reloadAllAssets = false;
    return 0;
}
