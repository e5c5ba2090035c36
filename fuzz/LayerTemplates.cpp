// Feeds arbitrary bytes to the readers of layer template files as a ".lay" file's contents: the
// template list's load of a user template (its descriptive members and timestamp), the menu's
// creation of a layer from the template at the pointer and the drop's creation at a lane, each
// one undo step on the manager's default content; then the update of the placed layer from the
// same file, the write-back of the descriptive members, and the placed layer saved as a template
// again, which must parse. The steps are undone and redone. Nothing may crash, hang or leak.
//
// With VX_FUZZ_PRINT_COPY set, the first input prints the template the program saves of a new
// layer instead, which is how the seed of a real template is made.
#include "TimelineFuzzWorld.h"

#include "app/project/LayerTemplates.h"
#include "app/project/TemplateHeader.h"
#include "catalogue/LayerWindowSetup.h"
#include "timeline/editor/LayerTemplateFiles.h"
#include "timeline/editor/LayerTemplateList.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace fuzzworld;

namespace
{
fs::path gFolder;

void RemoveFolder()
{
    std::error_code ec;
    if (!gFolder.empty()) fs::remove_all(gFolder, ec);
}

const fs::path& Folder()
{
    if (!gFolder.empty()) return gFolder;
    char pattern[] = "/tmp/vx-fuzz-templates-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    gFolder = made;
    fs::create_directories(gFolder / "user");
    LayerTemplateHooks& hooks = GetLayerTemplateHooks();
    hooks.userFolder = [] { return gFolder / "user"; };
    hooks.versionText = [] { return std::string("4.0.0-fuzz"); };
    // The shell answers the layer's question for a newer template as the program does.
    GetTemplateVersionCheck() = CompareTemplateVersion;
    std::atexit(RemoveFolder);
    return gFolder;
}

void WriteBytes(const fs::path& path, const uint8_t* data, size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TimelineWorld& w = SetupTimelineWorld();
    const fs::path file = Folder() / "user" / "Drop.lay";
    WriteBytes(file, data, size);
    OpenInput(w);
    VLayer* original = AddLayer(w, 0.0f, 20.0f, 0);
    w.undo->ClearHistory();
    if (std::getenv("VX_FUZZ_PRINT_COPY") && original)
    {
        LayerTemplateSaveRequest request;
        request.keywords = "fade in";
        std::printf("%s\n", WriteLayerTemplateText(*original, request).c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
    GetLayerTemplates().clear();

    // The template list's load of the file, as the project manager walks the user folder.
    LoadUserTemplate({}, fs::directory_entry(file));

    // The menu's creation at the pointer.
    GetTimelineEditorPointer().time = 30.0f;
    GetTimelineEditorPointer().lane = 1.0f;
    GetTimelineEditorPointer().onLane = true;
    w.undo->BeginTransaction("Creating layer from template");
    const bool made = w.manager->CreateLayerFromTemplate(file);
    w.undo->EndTransaction(made);
    int steps = made ? 1 : 0;

    if (made)
    {
        // The drop's creation at a lane and time of its own.
        LayerDropRecord drop;
        drop.start = 5.0f;
        drop.duration = 12.0f;
        drop.lane = 2;
        w.undo->BeginTransaction("Creating layer from template");
        const bool dropped = w.manager->CreateLayerFromTemplate(file, drop);
        w.undo->EndTransaction(dropped);
        steps += dropped ? 1 : 0;

        // "Update layer" on the selected layer, from the same file.
        if (!GetLayerTemplates().empty())
        {
            w.undo->BeginTransaction("Update template");
            UpdateLayerTemplates(w.manager, w.timeline, 1);
            w.undo->EndTransaction(true);
            ++steps;
        }

        // The placed layer saved as a template must be readable again.
        if (VLayer* placed = w.timeline->GetSingleSelectedLayer())
        {
            LayerTemplateSaveRequest request;
            request.path = Folder() / "Saved.lay";
            request.keepList = true;
            if (SaveLayerTemplate(placed, request)) CheckParses(ReadBytes(request.path), "saved template");
        }
    }

    // The settings' write-back of the descriptive members into the file.
    for (const auto& info : GetLayerTemplates())
        if (info && WriteLayerTemplateInfo(*info)) CheckParses(ReadBytes(info->path), "rewritten template");

    UndoAndRedo(w, steps);
    GetLayerTemplates().clear();
    CloseInput(w);
    return 0;
}
