// The small show that the WebUI fuzz targets serve, made afresh for every input so that each
// run starts from the same state: the object world with the real variables, logic-node,
// timeline and timeline-manager registrations, two timeline groups (one timeline playing) and
// global variables (two hidden ones and exposed ones of one or of many types), as the WebUI
// tests set them up.
#pragma once

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/PinDataTypeTables.h"
#include "core/util/Timecode.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "catalogue/NodeCatalogue.h"
#include "layers/LayerHooks.h"
#include "graph/nodes/NodeFactories.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "variables/VariablesRegistration.h"
#include "logicdata/LogicRegistration.h"
#include "remote/web/RestController.h"
#include "remote/web/RestHttpServer.h"
#include "remote/web/WebUiState.h"
#include "timeline/TimelineRegistration.h"
#include "timeline/VXTimeline.h"
#include "timeline/VXTimelineGroup.h"
#include "timeline/editor/TimelineEditorRegistration.h"
#include "timeline/editor/TimelineManager.h"
#include "ui/UiStyle.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace webfuzz
{
class WebUiShow
{
public:
    // Once per process: the tables and the node catalogue the registrations need.
    static void Prepare()
    {
        BuildPinDataTypeTable();
        if (!BuildNodeCatalogue({})) std::abort();
        UiScale = 1.0f;
    }

    // allTypes: an exposed variable of every type the WebUI shows, else a single exposed float.
    void Open(bool allTypes)
    {
        ReleaseAllObjects();
        ResetObjectIdCounter();
        undo = std::make_unique<UndoController>();
        SetUndoController(undo.get());
        ClearLayerNodeMakers();
        GetLayerHooks() = LayerHooks{};
        CreateGlobalObject();
        SetProjectTimecodeRate(30.0f);
        registrar = std::make_unique<Registrar>();
        registrar->Register(Subsystem_Variables, RegisterVariables, UnregisterVariables);
        registrar->Register(Subsystem_LogicNodes, RegisterLogicNodes, UnregisterLogicNodes);
        registrar->Register(Subsystem_Timelines, RegisterTimelines, UnregisterTimelines);
        registrar->Register(Subsystem_TimelineManager, RegisterTimelineManager, UnregisterTimelineManager);
        registrar->Run(ControllerRow::TimelineManager);
        registrar->Run(ControllerRow::GlobalVariables);
        TimelineManager* manager = GetTimelineManager();
        VVariableList* global = GetGlobalVariableList();
        if (!manager || !global || global->GroupList().empty()) std::abort();

        objects.clear();
        for (int count : {2, 1})
        {
            VXTimelineGroup* group = manager->MakeGroup(count == 2 ? "Show" : "B\xc3\xbchne \"2\"");
            for (int i = 0; i < count; ++i) group->Timelines.items.push_back(group->CreateTimeline(std::string()));
            manager->Groups.items.push_back(group);
            objects.push_back(group);
            for (VXTimeline* timeline : group->Timelines.Items()) objects.push_back(timeline);
        }
        static_cast<VXTimeline*>(objects[1])->EnterPlayState(PlayheadMode_Play);

        VVariableSubList* custom = global->GroupList()[0];
        auto add = [&](int32_t type, bool exposed) {
            VVariable* v = custom->CreateVariable(type);
            if (!v) return;
            custom->Vars.items.push_back(v);
            v->Exposed.SetSilently(exposed ? TriState_On : TriState_Off);
            objects.push_back(v);
        };
        add(VariableType_Float, false);
        add(VariableType_String, false);
        if (allTypes)
            for (int32_t type : {VariableType_Float, VariableType_Integer, VariableType_Boolean, VariableType_String,
                                 VariableType_Color, VariableType_Timecode, VariableType_Vec2, VariableType_Vec3,
                                 VariableType_Resolution, VariableType_Event, VariableType_Transform})
                add(type, true);
        else
            add(VariableType_Float, true);
        objects.push_back(custom);
        objects.push_back(global);
    }

    void Close()
    {
        DestroyGlobalVariableList();
        registrar.reset();
        ReleaseAllObjects();
        SetUndoController(nullptr);
        undo.reset();
        objects.clear();
    }

    // The object a fuzzed index names, among those the show holds; null for an index past them,
    // so that ids of no object are tried too.
    VXObject* Pick(unsigned index) const
    {
        index %= static_cast<unsigned>(objects.size() + 1);
        return index < objects.size() ? objects[index] : nullptr;
    }

    std::unique_ptr<UndoController> undo;
    std::unique_ptr<Registrar> registrar;
    // The timeline groups, their timelines, the variables, their group and list.
    std::vector<VXObject*> objects;
};

// The state document must parse, and its direct one-pass form must hold the same values as
// what a parse and a new write make of it; aborts when either fails. RapidJSON may spell a
// double with more digits, which only a correctly rounded parse reads as the same value.
inline void CheckStateDocuments()
{
    std::string state, direct, parsed;
    if (!BuildWebUiState(std::string(), state)) std::abort();
    if (!BuildWebUiVersionDocument("1.2.3", "https://dl.example/webui", direct)) std::abort();
    if (!BuildWebUiVersionDocumentByParsing(state, "1.2.3", "https://dl.example/webui", parsed)) std::abort();
    rapidjson::Document a, b;
    a.Parse<rapidjson::kParseFullPrecisionFlag>(direct.c_str(), direct.size());
    b.Parse<rapidjson::kParseFullPrecisionFlag>(parsed.c_str(), parsed.size());
    if (a.HasParseError() || b.HasParseError() || a != b)
    {
        std::fprintf(stderr, "direct: %s\nparsed: %s\n", direct.c_str(), parsed.c_str());
        std::abort();
    }
}
// The WebUI's server and REST controller as the program wires them: a posted body the server
// takes goes to the controller. Made once per process, after WebUiShow::Prepare.
struct WebUiServer
{
    restHttpServer server;
    RestController controller;
    ScopedConnection received;
};

inline WebUiServer* PrepareWebUiServer()
{
    WebUiShow::Prepare();
    auto* made = new WebUiServer;
    made->received = made->server.RequestReceived.connect(
        [made](const std::string& body) { made->controller.HandleRequest(body); });
    return made;
}
}  // namespace webfuzz
