// Writing and opening a project of 10,000 objects: the save (text built in memory, atomic
// write) and the whole staged open (read, one parse, every stage) with a section of that size.
#include "app/project/ProjectManager.h"
#include "app/project/ProjectSettings.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/LogMessage.h"
#include "core/util/ProjectPath.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <rapidjson/document.h>

namespace
{
namespace fs = std::filesystem;

// WriteJson adds members only, so its caller must have opened a JSON object. Values come from the
// id, which makes the text differ between objects: id 2000 gives 2.0 as the first Position number.
class BenchObject : public VXObject
{
public:
    explicit BenchObject(uint32_t id) : VXObject(id, VXType_ViewportActor) {}
    void WriteJson(JsonWriter& w) override
    {
        w.Member("Name", "Object " + std::to_string(VXId()));
        w.Key("Position");
        w.StartArray();
        w.Float(VXId() * 0.001f);
        w.Float(1.25f);
        w.Float(-VXId() * 0.5f);
        w.EndArray();
        w.Key("Opacity");
        w.Double(0.75);
        w.Key("Visible");
        w.Bool(true);
    }
};

struct BenchProject
{
    // Declared first, so it is destroyed last: it outlives the destructor body, which clears the
    // global pointer to it.
    std::unique_ptr<UndoController> undo = std::make_unique<UndoController>();
    std::unique_ptr<ProjectSettings> settings;
    std::unique_ptr<ProjectManager> pm;
    // Non-owning pointers that the section writer follows. An open leaves them dangling, so no
    // save may follow an open on the same BenchProject.
    std::vector<BenchObject*> objects;
    size_t read = 0;
    fs::path folder;

    explicit BenchProject(int count)
    {
        SetLogMuted(true);
        ReleaseAllObjects();
        SetUndoController(undo.get());
        CreateGlobalObject();
        settings = std::make_unique<ProjectSettings>();
        SetProjectSettings(settings.get());
        pm = std::make_unique<ProjectManager>();
        pm->Startup();
        for (int i = 0; i < count; ++i) objects.push_back(CreateObjectWithNewId<BenchObject>());
        // Both callbacks capture this, so the project must stay at one address while pm lives. The
        // unique_ptr members and the declared destructor already rule out copying and moving.
        pm->RegisterSectionWriter("Viewport", [this](JsonWriter& w, bool) {
            w.StartObject();
            w.Key("Objects");
            w.StartArray();
            for (BenchObject* o : objects)
            {
                w.StartObject();
                // Identity and WriteJson members land side by side in the one object opened above.
                WriteObjectIdentity(*o, w);
                o->WriteJson(w);
                w.EndObject();
            }
            w.EndArray();
            w.EndObject();
        });
        pm->RegisterSectionReader("Viewport", [this](const JsonValue& section) {
            // Counts the entries without creating objects, so the open's time holds no cost for
            // rebuilding them.
            read = section["Objects"].Size();
        });
        // The process id keeps runs at the same time out of each other's folder.
        folder = fs::temp_directory_path() / ("vxbench-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        SetCurrentProjectPath(folder / "bench.vx");
    }
    ~BenchProject()
    {
        // The manager goes first, while settings and undo controller are still registered; each
        // global pointer is then cleared before its target is freed.
        pm.reset();
        SetProjectSettings(nullptr);
        settings.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        std::error_code ec;
        fs::remove_all(folder, ec);
        SetCurrentProjectPath({});
    }
};

void BM_SaveProject(benchmark::State& state)
{
    BenchProject project(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!project.pm->SaveProjectFile()) state.SkipWithError("save failed");
    state.counters["bytes"] = static_cast<double>(fs::file_size(CurrentProjectPath()));
}
BENCHMARK(BM_SaveProject)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_OpenProject(benchmark::State& state)
{
    BenchProject project(static_cast<int>(state.range(0)));
    fs::path path = CurrentProjectPath();
    // Makes the file to be opened, outside the timed loop.
    project.pm->SaveProjectFile();
    for (auto _ : state)
    {
        project.pm->RequestOpenProjectFile(path);
        int frames = 0;
        // Update drives the open, so it runs once before the state is tested; the 1000-frame cap
        // ends an open that never finishes.
        do
        {
            project.pm->Update();
            ++frames;
        } while ((project.pm->IsLoading() || project.pm->exitImportState != 0) && frames < 1000);
        // The open resets the project (the bench objects go); only their count is compared.
        if (project.read != project.objects.size()) state.SkipWithError("section not read");
    }
}
BENCHMARK(BM_OpenProject)->Arg(10000)->Unit(benchmark::kMillisecond);
}

BENCHMARK_MAIN();
