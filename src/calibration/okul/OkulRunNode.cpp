#include "calibration/okul/OkulRunNode.h"

#include "calibration/okul/OkulController.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/MachineSelection.h"
#include "graph/pins/IntegerPins.h"
#include "graph/pins/ObjectReferencePins.h"
#include "graph/pins/StageReferencePins.h"
#include "graph/pins/StructuralPins.h"
#include "graph/pins/ValuePins.h"
#include "logic/LogicNodeSupport.h"
#include "logic/NodePinEdits.h"
#include "logicdata/ObjectDataPins.h"
#include "stage/ViewportActor.h"

#include <imgui.h>

#include <cstdio>

namespace
{
constexpr uint32_t kStatusNotPrimary = 0x200;
constexpr uint32_t kStatusBusy = 0x1000;

void AddComponentPin(VLayerNode& node, const char* name)
{
    if (auto* pin = dynamic_cast<VFullElementInput*>(node.AddInput(PinDataType_ViewportObject, name)))
        pin->acceptedTypes = {ViewportActorType_Okul, ViewportActorType_Projector};
}

bool IsBoolean(const VNodeInput* pin) { return pin && dynamic_cast<const VBooleanInput*>(pin) != nullptr; }
}  // namespace

VXRunOkulCalibrationNode::VXRunOkulCalibrationNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kRunOkulCalibrationNodeType, position)
{
    nodeFlags |= 0x1100;
    CreateInLife();
    CreateOutLife();
    if (!startingPins) return;
    if (auto* clear = dynamic_cast<VBooleanInput*>(AddInput(PinDataType_Boolean, "Clear export directory")))
    {
        clear->defaultValue.SetSilently(true);
        clear->value.SetSilently(true);
    }
    AddInput(PinDataType_Boolean, "Regenerate virtual points");
    if (auto* spacing = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Spacing [px]")))
    {
        spacing->minimum.SetSilently(8);
        spacing->maximum.SetSilently(512);
        spacing->defaultValue.SetSilently(96);
        spacing->value.SetSilently(96);
    }
    AddComponentPin(*this, "Component 0");
    AddComponentPin(*this, "Component 1");
    AddOutput(PinDataType_Lifeline, "Completed");
}

void VXRunOkulCalibrationNode::OnPropertyChanged(int propertyId)
{
    constexpr int kInputsRead = 998;
    if (propertyId == kInputsRead && (inputs.empty() || !IsBoolean(inputs[0]))) legacyBuild = true;
}

void VXRunOkulCalibrationNode::RefreshStatus()
{
    const uint32_t before = statusBits;
    statusBits = 0;
    const OkulController* okul = GetOkulController();
    if (!IsLocalPrimary()) statusBits = kStatusNotPrimary;
    else if (okul && okul->Busy()) statusBits = kStatusBusy;
    if (statusBits != before) statusChanged = true;
}

void VXRunOkulCalibrationNode::Update(VLayerNode*)
{
    RefreshStatus();
    OkulController* okul = GetOkulController();
    if (statusBits != 0 || !okul) return;
    // Older nodes lack the leading switches: their pins start with the components.
    bool clear = true;
    int spacing = -1;
    size_t i = 0;
    if (i < inputs.size() && IsBoolean(inputs[i]))
    {
        clear = objectdata::ReadBoolean(inputs[i]);
        i = 1;
    }
    size_t first = i;
    if (i < inputs.size() && IsBoolean(inputs[i]))
    {
        if (objectdata::ReadBoolean(inputs[i]) && i + 1 < inputs.size() && dynamic_cast<VIntegerInput*>(inputs[i + 1]))
        {
            const int value = objectdata::ReadInteger(inputs[i + 1]);
            if (value >= 8 && value <= 512) spacing = value;
        }
        first = i + 2;
    }
    std::vector<ViewportActor*> projectors, cameras;
    for (size_t p = first; p < inputs.size(); ++p)
    {
        auto* actor = dynamic_cast<ViewportActor*>(objectdata::InputObject(inputs[p]));
        if (!actor) continue;
        if (actor->Type == ViewportActorType_Projector) projectors.push_back(actor);
        else if (actor->Type == ViewportActorType_Okul) cameras.push_back(actor);
    }
    okul->RunFromNode(VXId(), clear, spacing, projectors, cameras);
}

void VXRunOkulCalibrationNode::OnFrame()
{
    if (!CalibrationCompleted) return;
    CalibrationCompleted = false;
    if (!outputs.empty())
        if (auto* completed = dynamic_cast<VLifeOutput*>(outputs[0])) completed->Fire(nullptr);
}

void VXRunOkulCalibrationNode::AddComponent()
{
    char name[32];
    std::snprintf(name, sizeof name, "Component %d", static_cast<int>(inputs.size()) + 1);
    // One undo step, recorded once the pin takes its kinds, so that undo, redo and the peers of
    // the cluster (which replay the record) hold the same pin.
    ScopedUndoStep step("");
    const size_t before = inputs.size();
    AddComponentPin(*this, name);
    if (inputs.size() > before && inputs.back()) RecordPinEdit(*inputs.back(), true);
}

bool VXRunOkulCalibrationNode::RemoveComponent()
{
    if (inputs.size() < 5 || inputs.back()->IsConnected()) return false;
    ScopedUndoStep step("");
    return RemoveLastInputRecorded(*this);
}

void VXRunOkulCalibrationNode::DrawNodeUi()
{
    if (ImGui::Button("Add component", ImVec2(-1.0f, 0.0f))) AddComponent();
    if (ImGui::Button("Remove component", ImVec2(-1.0f, 0.0f))) RemoveComponent();
}

VLayerNode* MakeRunOkulCalibrationNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    return CreateObject<VXRunOkulCalibrationNode>(requestedId, position, startingPins);
}
