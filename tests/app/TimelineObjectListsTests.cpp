// What the timeline tools list of the stage and the devices in the running program: the index
// manager's device slots (filled, found, accepted as drops, emptied) and the objects a curve
// point of a Device or a Viewport object variable may hold.
#include "app/ProjectOpenRun.h"
#include "app/Vorexa4App.h"
#include "devices/DeviceController.h"
#include "devices/DeviceMakers.h"
#include "devices/DeviceTypes.h"
#include "devices/VDeviceNode.h"
#include "layers/VLayer.h"
#include "variables/VVariable.h"
#include "variables/VVariableList.h"
#include "variables/VVariableSubList.h"
#include "stage/SceneRoot.h"
#include "stage/StageObjectEditing.h"
#include "stage/ViewportActor.h"
#include "support/TestFolders.h"
#include "timeline/editor/AssetIndexTable.h"
#include "timeline/editor/LayerTemplateFiles.h"
#include "timeline/editor/TimelineEditorParts.h"
#include "timeline/editor/TimelineManager.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
using Choices = std::vector<std::pair<uint32_t, std::string>>;

bool Offers(const Choices& choices, const std::string& name)
{
    for (const auto& [id, label] : choices)
        if (label == name) return true;
    return false;
}

class ListsProbe : public Vorexa4App
{
public:
    void update() override
    {
        Vorexa4App::update();
        if (++updates != 3) return;
        TimelineManager* manager = GetTimelineManager();
        DeviceController* devices = GetDeviceController();
        SceneRoot* root = GetSceneRoot();
        if (!manager || !devices || !root) return;
        step = 1;
        VDeviceNode* first = CreateDeviceNodeOfType(DeviceType_OscReceiver, glm::vec2(0.0f));
        VDeviceNode* second = CreateDeviceNodeOfType(DeviceType_OscSender, glm::vec2(200.0f, 0.0f));
        if (!first || !second || !devices->AddDevice(first) || !devices->AddDevice(second)) return;
        first->Name.SetSilently("Show control in");
        second->Name.SetSilently("Show control out");
        step = 2;

        // The index manager's device slots.
        const AssetIndexHooks& hooks = GetAssetIndexHooks();
        if (!hooks.findByIndex || !hooks.accepts) return;
        AutofillCollectionIndices(manager, 18, 0, true);
        firstIndex = first->DMXIndex.Value();
        secondIndex = second->DMXIndex.Value();
        foundAtZero = hooks.findByIndex(0, 18, 0) == static_cast<VXObject*>(first);
        foundAtOne = hooks.findByIndex(1, 18, 0) == static_cast<VXObject*>(second);
        acceptsDevice = hooks.accepts(first, 18, 0);
        acceptsDeviceAsMapping = hooks.accepts(first, 89, 0);
        EmptyCollectionIndices(18, 0);
        emptiedIndex = first->DMXIndex.Value();
        step = 3;

        // A layer with a Device and a Viewport object variable, read from a template.
        const fs::path empty = folder / "Empty.lay";
        std::ofstream(empty) << R"({"Source":"LayerLayouts","Data":{}})";
        VLayer* layer = ReadLayerTemplate(manager, empty);
        if (!layer || !layer->variables) return;
        if (layer->variables->GroupList().empty()) layer->CreateNewLayerVariables();
        if (layer->variables->GroupList().empty()) return;
        VVariableSubList* group = layer->variables->GroupList().back();
        VVariable* device = group->CreateVariable(VariableType_Device);
        VVariable* object = group->CreateVariable(VariableType_ViewportObject);
        if (!device || !object) return;
        group->Vars.items.push_back(device);
        group->Vars.items.push_back(object);
        rapidjson::Document json;
        json.Parse(R"({"VXId": 7300, "VXType": 0, "Type": 4, "Name": "Stage projector"})");
        ViewportActor* projector = CreateStageObject(json, false);
        if (!projector || !root->AddActor(projector)) return;
        step = 4;
        tleditor::GatherCurvePointObjects(*device, deviceChoices);
        tleditor::GatherCurvePointObjects(*object, objectChoices);
        done = true;
    }
    fs::path folder;
    int updates = 0;
    int step = 0;
    bool done = false;
    int32_t firstIndex = -5, secondIndex = -5, emptiedIndex = -5;
    bool foundAtZero = false, foundAtOne = false, acceptsDevice = false, acceptsDeviceAsMapping = true;
    Choices deviceChoices, objectChoices;
};
} // namespace

TEST(TimelineObjectLists, DeviceSlotsAndCurvePointObjectsListTheProjectsDevicesAndStageObjects)
{
    vxtest::ScopedAppFolders folders;
    vxtest::TempFolder files;
    ListsProbe app;
    app.folder = files.Path();
    ASSERT_EQ(vxtest::RunHeadless(app, folders.Folder() / "program",
                                  "VXRunShDataObjectLists_" + std::to_string(getpid()), 6), 0);
    ASSERT_TRUE(app.done) << "reached step " << app.step;

    // Autofill of the empty device slots numbers the devices in the device list's order.
    EXPECT_EQ(app.firstIndex, 0);
    EXPECT_EQ(app.secondIndex, 1);
    EXPECT_TRUE(app.foundAtZero);
    EXPECT_TRUE(app.foundAtOne);
    EXPECT_TRUE(app.acceptsDevice);
    EXPECT_FALSE(app.acceptsDeviceAsMapping);
    EXPECT_EQ(app.emptiedIndex, -1);

    // A Device variable's points may hold either device; a Viewport object variable's the
    // stage objects of the project.
    EXPECT_TRUE(Offers(app.deviceChoices, "Show control in"));
    EXPECT_TRUE(Offers(app.deviceChoices, "Show control out"));
    EXPECT_FALSE(Offers(app.deviceChoices, "None"));
    std::string offered;
    for (const auto& [id, name] : app.objectChoices) offered += name + "; ";
    EXPECT_TRUE(Offers(app.objectChoices, "Stage projector")) << offered;
    EXPECT_FALSE(Offers(app.objectChoices, "Show control in"));
}
