// Feeds arbitrary bytes to the output maps' paste as clipboard text, on a small map: one content
// object with an input area and two outputs, one showing it. A paste is one undo step; the
// areas it selects are copied again (that text must parse), then the step is undone and
// redone. Nothing may crash, hang or leak.
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/util/ObjectHousekeeping.h"
#include "outputs/ContentTestKit.h"
#include "stage/outputs/OutputsRegistration.h"
#include "stage/outputs/VideoOutputController.h"
#include "platform_app/EglHeadlessContext.h"

#include <rapidjson/document.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{
struct World
{
    vxapp::EglHeadlessContext gl;
    std::unique_ptr<UndoController> undo;
};
World* gWorld = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gWorld = new World;
    if (!gWorld->gl.Create(vxapp::RendererOptions{})) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReleaseAllObjects();
    ResetObjectIdCounter();
    CreateGlobalObject();
    gWorld->undo = std::make_unique<UndoController>();
    SetUndoController(gWorld->undo.get());
    RegisterOutputClasses();
    VideoOutputController* c = CreateVideoOutputController(nullptr);

    auto* object = CreateObjectWithNewId<vxtest::TestContentObject>(glm::ivec2(1920, 1080));
    ContentSource* source = c->AddContentSourceFor(object);
    InputContentArea* input = source->AddAreaAt({0, 0}, {640, 360});
    for (int i = 0; i < 2; ++i) c->Outputs.push_back(c->CreateVideoOutput(1920, 1080, nullptr));
    c->Outputs[0]->AddArea(c->Outputs[0]->CreateOutputArea(input, glm::vec2(0.0f), false));

    SetClipboardText(std::string(reinterpret_cast<const char*>(data), size));
    c->PasteAreas();
    c->Duplicate.count = -1;
    SetClipboardText("{}");
    c->CopySelectedAreas(true, true);
    rapidjson::Document doc;
    if (doc.Parse(GetClipboardText().c_str()).HasParseError()) std::abort();
    gWorld->undo->Undo();
    gWorld->undo->Redo();

    DestroyVideoOutputController();
    UnregisterOutputClasses();
    ReleaseAllObjects();
    SetUndoController(nullptr);
    gWorld->undo.reset();
    return 0;
}
