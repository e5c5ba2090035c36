#include "logic/ArithmeticNodes.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "catalogue/NodeCatalogue.h"
#include "graph/pins/IntegerPins.h"
#include "graph/GraphLinks.h"
#include "graph/pins/PinFactories.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "graph/pins/VectorPins.h"
#include "logic/LogicNodeSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <chrono>
#include <cmath>
#include <system_error>
#include <imgui.h>
#include <rapidjson/document.h>

namespace
{
// Takes a pin off the node with its wires, through its window: a queued wire to the pin or a
// drag from it ends with the pin.
void DropPin(VNodeInputOutput* pin) { DestroyPin(pin); }

bool CatalogueTakes(int32_t nodeType, int32_t fromType)
{
    const NodeCatalogueEntry* entry = FindNodeCatalogueEntry(nodeType);
    if (!entry) return false;
    for (const NodeTypeConversion& c : entry->Conversions)
        if (c.From == fromType) return true;
    return false;
}

VBooleanOutput* BoolOut(const VLayerNode& node)
{
    return node.outputs.empty() ? nullptr : dynamic_cast<VBooleanOutput*>(node.outputs[0]);
}
} // namespace

// ---- wildcard base ------------------------------------------------------------------------

VWildcardNode::VWildcardNode(uint32_t id, int32_t typeId, const glm::vec2& position, bool startingPins,
                             uint32_t flags, const char* placeholder)
    : VLayerNode(id, typeId, position)
{
    plainPullNode = true;  // an update here only turns input values into output values
    nodeFlags = flags;
    if (startingPins) AddInput(PinDataType_Float, placeholder);
}

bool VWildcardNode::RebuildPins(int32_t fromType, int32_t toType)
{
    (void)toType;  // every node here derives its outputs from the input type
    if (!AcceptsAnyType() && !CatalogueTakes(TypeId(), fromType)) return false;
    std::vector<VNodeInput*> oldInputs;
    oldInputs.swap(inputs);
    std::vector<VNodeOutput*> oldOutputs;
    oldOutputs.swap(outputs);
    if (!BuildTypedPins(fromType))
    {
        // A pin of the type cannot be made yet: the node stays as it was.
        for (VNodeInput* pin : inputs) DropPin(pin);
        for (VNodeOutput* pin : outputs) DropPin(pin);
        inputs.swap(oldInputs);
        outputs.swap(oldOutputs);
        return false;
    }
    for (VNodeInput* pin : oldInputs) DropPin(pin);
    for (VNodeOutput* pin : oldOutputs) DropPin(pin);
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
    OnPinsChanged();
    return true;
}

void VWildcardNode::ReadData(const JsonValue& value)
{
    (void)value;
    // The placeholder node has no outputs; every typed form has one.
    if (!outputs.empty()) nodeFlags &= ~static_cast<uint32_t>(NodeFlag_AdaptivePins);
}

void VWildcardNode::AddGrownInput(int32_t type, const char* pinName)
{
    if (VNodeInput* pin = AddInput(type, pinName)) RecordPinEdit(*pin, true);
    OnPinsChanged();
}

bool VWildcardNode::RemoveGrownInput()
{
    if (inputs.size() < 3) return false;
    VNodeInput* last = inputs.back();
    if (!last || last->IsConnected()) return false;
    RecordPinEdit(*last, false);
    inputs.pop_back();
    DropPin(last);
    OnPinsChanged();
    return true;
}

void VWildcardNode::DrawGrowButtons(const char* addLabel, const char* removeLabel, int32_t type, const char* pinName)
{
    if (!IsTyped()) return;
    if (NodeButton(addLabel)) AddGrownInput(type, pinName);
    if (NodeButton(removeLabel)) RemoveGrownInput();
}

// ---- arithmetic ---------------------------------------------------------------------------

VArithmeticNode::VArithmeticNode(uint32_t id, int32_t typeId, const glm::vec2& position, bool startingPins,
                                 ArithmeticOperation op)
    : VWildcardNode(id, typeId, position, startingPins, NodeFlag_AdaptivePins | NodeFlag_DynamicPins), operation(op)
{
}

void VArithmeticNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    if (!IsTyped() || outputs.empty()) return;
    if (operation == ArithmeticOperation_Sum && floatSum.Prepare(inputs, outputs[0]))
        floatSum.Run();
    else
        ComputeArithmetic(inputs, outputs[0], operation);
}

VSumNode::VSumNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VArithmeticNode(id, kSumNodeType, position, startingPins, ArithmeticOperation_Sum)
{
}

bool VSumNode::BuildTypedPins(int32_t type)
{
    return AddInput(type, "Input") && AddInput(type, "Addend") && AddOutput(type, "Result");
}

void VSumNode::AddAddend()
{
    if (!inputs.empty() && inputs[0]) AddGrownInput(inputs[0]->DataTypeId(), "Addend");
}

void VSumNode::DrawNodeUi()
{
    if (!IsTyped() || inputs.empty()) return;
    DrawGrowButtons("Add addend", "Remove addend", inputs[0]->DataTypeId(), "Addend");
}

// ---- Subtract, with its image form ------------------------------------------------------------

// The image form's worker: its own copies of the two images, the last result and the flags it
// shares with the node. ResultReady, AbsoluteUsed and the images change only with the node's
// mutex held.
struct SubtractWorker
{
    cv::Mat inputImage;
    cv::Mat subtrahendImage;
    cv::Mat resultImage;
    bool absoluteUsed = false;
    bool resultReady = false;
    std::atomic<bool> running{false};
    std::atomic<bool> idle{false};
    // A computation OpenCV refused; the main thread shows it on the node.
    std::atomic<bool> failed{false};
    std::shared_ptr<std::thread> thread;
};

namespace
{
constexpr uint32_t kSetupFailedStatus = 0x4000;

// The counter steps of an image output: 0..255, wrapping.
int32_t NextImageCounter(int32_t counter) { return AdvanceTextureCounter(counter); }

void ReleaseImage(VCVMatOutput& output)
{
    if (output.image->empty()) return;
    output.image = std::make_shared<cv::Mat>();
    output.changeCounter = NextImageCounter(output.changeCounter);
}

int SignedType(int channels)
{
    switch (channels)
    {
    case 1: return CV_16SC1;
    case 3: return CV_16SC3;
    case 4: return CV_16SC4;
    default: return -1;
    }
}

int ByteType(int channels)
{
    switch (channels)
    {
    case 1: return CV_8UC1;
    case 3: return CV_8UC3;
    case 4: return CV_8UC4;
    default: return -1;
    }
}

// Input - Subtrahend, as the worker computes it; throws what OpenCV throws.
void SubtractImages(cv::Mat input, cv::Mat subtrahend, bool absolute, cv::Mat& result)
{
    // Images of different channel counts are compared in grey.
    if (input.channels() != subtrahend.channels())
    {
        auto grey = [](cv::Mat& image) {
            if (image.channels() == 3) cv::cvtColor(image, image, cv::COLOR_BGR2GRAY);
            else if (image.channels() == 4) cv::cvtColor(image, image, cv::COLOR_BGRA2GRAY);
        };
        grey(input);
        grey(subtrahend);
    }
    const int channels = input.channels();
    const int signedType = SignedType(channels);
    cv::Mat a = input, b = subtrahend;
    if (signedType >= 0)
    {
        input.convertTo(a, signedType);
        subtrahend.convertTo(b, signedType);
    }
    if (a.empty() || b.empty()) return;
    if (a.size() != b.size()) cv::resize(b, b, a.size(), 0.0, 0.0, cv::INTER_LINEAR);
    cv::Mat difference;
    cv::subtract(a, b, difference);
    if (absolute) difference = cv::abs(difference);
    if (difference.channels() == 4)
    {
        // The alpha of the result is opaque.
        cv::Mat alpha(difference.size(), CV_16SC1, cv::Scalar(255));
        const int fromTo[] = {0, 3};
        cv::mixChannels(&alpha, 1, &difference, 1, fromTo, 1);
    }
    const int byteType = ByteType(difference.channels());
    if (byteType < 0)
        throw cv::Exception(cv::Error::StsUnsupportedFormat, "images of this channel count are not subtracted",
                            "SubtractImages", __FILE__, __LINE__);
    difference.convertTo(result, byteType);
}
}  // namespace

VSubtractNode::VSubtractNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VArithmeticNode(id, kSubtractNodeType, position, startingPins, ArithmeticOperation_Difference)
{
    nodeFlags |= NodeFlag_BypassIcon;
}

VSubtractNode::~VSubtractNode() { StopWorker(); }

bool VSubtractNode::BuildTypedPins(int32_t type)
{
    if (!(AddInput(type, "Input") && AddInput(type, "Subtrahend"))) return false;
    if (type == PinDataType_OpenCV)
    {
        // The image form keeps its header's Bypass switch.
        if (!AddInput(PinDataType_Boolean, "Absolute value", "Output absolute value")) return false;
        return AddOutput(type, "Result") != nullptr;
    }
    if (!AddOutput(type, "Result")) return false;
    nodeFlags &= ~static_cast<uint32_t>(NodeFlag_BypassIcon);
    return true;
}

void VSubtractNode::DrawNodeUi()
{
    if (!IsTyped() || inputs.empty() || IsImageForm()) return;
    DrawGrowButtons("Add subtrahend", "Remove subtrahend", inputs[0]->DataTypeId(), "Subtrahend");
}

bool VSubtractNode::IsImageForm() const
{
    return !inputs.empty() && inputs[0] && inputs[0]->DataTypeId() == PinDataType_OpenCV;
}

bool VSubtractNode::IsLive()
{
    if (!window) return false;
    LayerState* layer = OwningLayer();
    return !layer || layer->IsActive();
}

bool VSubtractNode::IsWorkerRunning() const { return worker && worker->running.load(); }
bool VSubtractNode::HasWorkerThread() const { return worker && worker->thread != nullptr; }
bool VSubtractNode::IsWorkerIdle() const { return !worker || worker->idle.load(); }

void VSubtractNode::ReadData(const JsonValue& value)
{
    VArithmeticNode::ReadData(value);
    if (!IsImageForm() || !value.IsObject() || !value.HasMember("OutputABSvalue")) return;
    bool hasAbsolute = false;
    for (VNodeInput* pin : inputs)
        if (pin && pin->DataTypeId() == PinDataType_Boolean) hasAbsolute = true;
    if (!hasAbsolute) AddInput(PinDataType_Boolean, "Absolute value", "Output absolute value");
}

void VSubtractNode::StartWorker()
{
    worker->inputImage.release();
    worker->subtrahendImage.release();
    worker->resultImage.release();
    worker->resultReady = false;
    worker->idle.exchange(false);
    worker->running.exchange(true);
    try
    {
        std::function<void()> body = [this] { WorkerLoop(); };
        worker->thread = threadStarter ? threadStarter(std::move(body)) : std::make_shared<std::thread>(std::move(body));
        if (!worker->thread) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    catch (const std::system_error& error)
    {
        // The node passes nothing on and tries again next frame; one line, not one per frame.
        worker->running.exchange(false);
        worker->idle.exchange(true);
        worker->thread.reset();
        SetStatusBits(kSetupFailedStatus);
        if (!startFailureLogged)
            LogMessage("Could not start the image worker thread: %s", error.what());
        startFailureLogged = true;
    }
}

void VSubtractNode::RefreshStatus()
{
    if (!IsImageForm()) return;
    if (IsLive())
    {
        if (inputs.size() > 2)
            if (auto* absolute = dynamic_cast<VBooleanInput*>(inputs.back())) absoluteWanted = absolute->GetValue();
        if (!worker) worker = std::make_unique<SubtractWorker>();
        if (!worker->running.load()) StartWorker();
        TakeWorkerFailure();
    }
    else if (worker)
        StopWorker();
}

void VSubtractNode::TakeWorkerFailure()
{
    if (worker && worker->failed.exchange(false)) SetStatusBits(kSetupFailedStatus);
}

void VSubtractNode::Update(VLayerNode* loopSource)
{
    if (!IsImageForm())
    {
        VArithmeticNode::Update(loopSource);
        return;
    }
    if (!worker || inputs.size() < 2 || outputs.empty()) return;
    auto* inputPin = dynamic_cast<VCVMatInput*>(inputs[0]);
    auto* subtrahendPin = dynamic_cast<VCVMatInput*>(inputs[1]);
    auto* result = dynamic_cast<VCVMatOutput*>(outputs[0]);
    if (!inputPin || !subtrahendPin || !result) return;
    std::lock_guard<std::mutex> lock(mutex);
    int32_t a = -1, b = -1;
    const std::shared_ptr<cv::Mat> A = inputPin->GetValue(&a);
    const std::shared_ptr<cv::Mat> B = subtrahendPin->GetValue(&b);
    const bool aChanged = A->data != lastInputData || a != lastInputCounter;
    const bool bChanged = B->data != lastSubtrahendData || b != lastSubtrahendCounter;
    if (Passthrough.Value() || B->empty() || subtrahendPin->connections.empty())
    {
        result->image = A;
        result->changeCounter = a;
        dirty = true;
        return;
    }
    if (!inputPin->connections.empty() && !A->empty())
    {
        if (worker->running.load() && worker->idle.load()) HandOver(aChanged || bChanged, A, a, B, b);
        return;
    }
    dirty = true;
    if (!aChanged)
    {
        if (bChanged)
        {
            ReleaseImage(*result);
            lastSubtrahendData = B->data;
            lastSubtrahendCounter = b;
        }
    }
    else
    {
        ReleaseImage(*result);
        lastInputData = A->data;
        lastInputCounter = a;
    }
}

void VSubtractNode::HandOver(bool changed, const std::shared_ptr<cv::Mat>& input, int32_t inputCounter,
                             const std::shared_ptr<cv::Mat>& subtrahend, int32_t subtrahendCounter)
{
    if (absoluteWanted != worker->absoluteUsed)
    {
        worker->absoluteUsed = absoluteWanted;
        dirty = true;
    }
    if (worker->resultReady)
    {
        auto* result = dynamic_cast<VCVMatOutput*>(outputs[0]);
        result->image = std::make_shared<cv::Mat>(worker->resultImage.clone());
        result->changeCounter = NextImageCounter(result->changeCounter);
        worker->resultReady = false;
        ClearStatusBits(kSetupFailedStatus);
    }
    if (changed || dirty)
    {
        lastInputCounter = inputCounter;
        lastInputData = input->data;
        lastSubtrahendCounter = subtrahendCounter;
        lastSubtrahendData = subtrahend->data;
        input->copyTo(worker->inputImage);
        subtrahend->copyTo(worker->subtrahendImage);
        ++handOvers;
        worker->idle.exchange(false);
    }
    dirty = false;
}

void VSubtractNode::WorkerLoop()
{
    SubtractWorker& w = *worker;
    while (w.running.load())
    {
        if (w.idle.load())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            continue;
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (!w.running.load()) break;
        if (!w.inputImage.empty() && !w.subtrahendImage.empty())
        {
            try
            {
                cv::Mat result;
                SubtractImages(w.inputImage, w.subtrahendImage, w.absoluteUsed, result);
                if (!result.empty())
                {
                    w.resultImage = result;
                    w.resultReady = true;
                }
            }
            catch (const cv::Exception&)
            {
                // The result keeps its previous picture; the node shows the failure.
                w.failed.store(true);
            }
            catch (const std::exception&)
            {
                w.failed.store(true);
            }
        }
        w.idle.exchange(true);
    }
}

void VSubtractNode::StopWorker()
{
    if (!worker) return;
    worker->running.exchange(false);
    worker->idle.exchange(true);
    if (worker->thread)
    {
        if (worker->thread->joinable()) worker->thread->join();
        worker->thread.reset();
    }
    std::lock_guard<std::mutex> lock(mutex);
    worker->inputImage.release();
    worker->subtrahendImage.release();
    worker->resultImage.release();
    worker->resultReady = false;
}

VMultiplyNode::VMultiplyNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VArithmeticNode(id, kMultiplyNodeType, position, startingPins, ArithmeticOperation_Product)
{
}

bool VMultiplyNode::BuildTypedPins(int32_t type)
{
    return AddInput(type, "Input") && AddInput(PinDataType_Float, "Factor") && AddOutput(type, "Result");
}

void VMultiplyNode::DrawNodeUi()
{
    DrawGrowButtons("Add factor", "Remove factor", PinDataType_Float, "Factor");
}

VDivideNode::VDivideNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VArithmeticNode(id, kDivideNodeType, position, startingPins, ArithmeticOperation_Quotient)
{
}

bool VDivideNode::BuildTypedPins(int32_t type)
{
    return AddInput(type, "Input") && AddInput(PinDataType_Float, "Input") && AddOutput(type, "Result");
}

VNegativeNode::VNegativeNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VArithmeticNode(id, kNegativeNodeType, position, startingPins, ArithmeticOperation_Negation)
{
}

bool VNegativeNode::BuildTypedPins(int32_t type)
{
    return AddInput(type, "Input") && AddOutput(type, "Output");
}

VXAbsoluteValueNode::VXAbsoluteValueNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VWildcardNode(id, kAbsoluteValueNodeType, position, startingPins, NodeFlag_AdaptivePins | NodeFlag_DynamicPins)
{
}

bool VXAbsoluteValueNode::BuildTypedPins(int32_t type)
{
    return AddInput(type, "Input") && AddOutput(type, "Abs");
}

void VXAbsoluteValueNode::Update(VLayerNode*)
{
    if (IsTyped() && !inputs.empty() && !outputs.empty()) ComputeAbsoluteValue(inputs[0], outputs[0]);
}

VXVectorLengthNode::VXVectorLengthNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VWildcardNode(id, kVectorLengthNodeType, position, startingPins, NodeFlag_AdaptivePins | NodeFlag_DynamicPins)
{
}

bool VXVectorLengthNode::BuildTypedPins(int32_t type)
{
    return AddInput(type, "Input") && AddOutput(PinDataType_Float, "Length");
}

void VXVectorLengthNode::Update(VLayerNode*)
{
    if (!IsTyped() || inputs.empty() || outputs.empty()) return;
    auto* out = dynamic_cast<VXFloatOutput*>(outputs[0]);
    if (!out) return;
    if (auto* v2 = dynamic_cast<VVec2Input*>(inputs[0]))
    {
        const glm::vec2 v = v2->GetValue();
        out->value = std::sqrt(v.x * v.x + v.y * v.y);
    }
    else if (auto* v3 = dynamic_cast<VVec3Input*>(inputs[0]))
    {
        const glm::vec3 v = v3->GetValue();
        out->value = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    }
}

// ---- single-purpose nodes -----------------------------------------------------------------

VXModulosNode::VXModulosNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kModulosNodeType, position)
{
    plainPullNode = true;
    AddInput(PinDataType_Integer, "X");
    AddInput(PinDataType_Integer, "Y");
    AddOutput(PinDataType_Integer, "Remainder");
}

void VXModulosNode::Update(VLayerNode*)
{
    if (inputs.size() < 2 || outputs.empty()) return;
    WriteIntegerOutput(outputs[0], IntegerRemainder(ReadIntegerInput(inputs[0]), ReadIntegerInput(inputs[1])));
}

VXFloatRoundNode::VXFloatRoundNode(uint32_t id, const glm::vec2& position)
    : VLayerNode(id, kFloatRoundNodeType, position)
{
    plainPullNode = true;
    nodeFlags = NodeFlag_BypassIcon;
    AddInput(PinDataType_Float, "Input");
    if (auto* decimals = dynamic_cast<VIntegerInput*>(AddInput(PinDataType_Integer, "Decimals")))
    {
        decimals->value.SetSilently(3);
        decimals->defaultValue.SetSilently(3);
        decimals->minimum.SetSilently(0);
        decimals->maximum.SetSilently(8);
    }
    AddOutput(PinDataType_Float, "Output");
}

void VXFloatRoundNode::Update(VLayerNode*)
{
    if (inputs.size() < 2 || outputs.empty()) return;
    auto* out = dynamic_cast<VXFloatOutput*>(outputs[0]);
    if (!out) return;
    const float x = ReadFloatInput(inputs[0]);
    out->value = Passthrough.Value() ? x : RoundToDecimals(x, ReadIntegerInput(inputs[1]));
}

VXFloatSQRTNode::VXFloatSQRTNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kFloatSqrtNodeType, position)
{
    plainPullNode = true;
    AddInput(PinDataType_Float, "Input");
    AddOutput(PinDataType_Float, "Output");
}

void VXFloatSQRTNode::Update(VLayerNode*)
{
    if (inputs.empty() || outputs.empty()) return;
    if (auto* out = dynamic_cast<VXFloatOutput*>(outputs[0])) out->value = std::sqrt(ReadFloatInput(inputs[0]));
}

VBoolInvertNode::VBoolInvertNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, kBoolInvertNodeType, position)
{
    plainPullNode = true;
    nodeFlags = NodeFlag_BypassIcon;
    AddInput(PinDataType_Boolean, "Input");
    AddOutput(PinDataType_Boolean, "Value");
}

void VBoolInvertNode::Update(VLayerNode*)
{
    VBooleanOutput* out = BoolOut(*this);
    if (!out || inputs.empty()) return;
    const bool x = ReadBooleanInput(inputs[0]);
    out->value = Passthrough.Value() ? x : !x;
}

namespace
{
const char* const kBoolLogicLabels[] = {"And", "Or", "Nand", "Nor", "Xor", "Xnor"};
}

VBoolLogicNode::VBoolLogicNode(uint32_t id, const glm::vec2& position, bool startingPins)
    : VLayerNode(id, kBoolLogicNodeType, position), Operator(this, 220, BoolLogic_And, RecordPropertyChange)
{
    plainPullNode = true;
    AddProperty(&Operator);
    nodeFlags = NodeFlag_DynamicPins;
    if (startingPins)
    {
        AddInput(PinDataType_Boolean, "Bool");
        AddInput(PinDataType_Boolean, "Bool");
    }
    AddOutput(PinDataType_Boolean, "Value");
}

void VBoolLogicNode::Update(VLayerNode*)
{
    VBooleanOutput* out = BoolOut(*this);
    if (!out) return;
    bool all = true, any = false;
    int trueCount = 0;
    for (VNodeInput* in : inputs)
    {
        const bool bit = ReadBooleanInput(in);
        all = all && bit;
        any = any || bit;
        trueCount += bit ? 1 : 0;
    }
    const bool odd = (trueCount % 2) == 1;
    switch (Operator.Value())
    {
    case BoolLogic_And: out->value = all; break;
    case BoolLogic_Or: out->value = any; break;
    case BoolLogic_Nand: out->value = !all; break;
    case BoolLogic_Nor: out->value = !any; break;
    case BoolLogic_Xor: out->value = odd; break;
    case BoolLogic_Xnor: out->value = !odd; break;
    default: out->value = true; break;
    }
}

std::string VBoolLogicNode::GetOperationLabel()
{
    const int32_t op = Operator.Value();
    return op >= 0 && op < 6 ? kBoolLogicLabels[op] : "Unknown";
}

void VBoolLogicNode::DrawNodeUi()
{
    if (NodeButton("Add condition"))
    {
        if (VNodeInput* pin = AddInput(PinDataType_Boolean, "Bool")) RecordPinEdit(*pin, true);
        OnPinsChanged();
    }
    if (NodeButton("Remove condition") && inputs.size() >= 3 && inputs.back() && !inputs.back()->IsConnected())
    {
        VNodeInput* last = inputs.back();
        RecordPinEdit(*last, false);
        inputs.pop_back();
        DropPin(last);
        OnPinsChanged();
    }
    ImGui::TextUnformatted("Function:");
    int op = Operator.Value();
    if (ImGui::Combo("##boolLogic", &op, kBoolLogicLabels, 6)) Operator.Set(op);
}

void VBoolLogicNode::WriteData(JsonWriter& writer)
{
    writer.StartObject();
    writer.Key("operation");
    writer.Int(Operator.Value());
    writer.EndObject();
}

void VBoolLogicNode::ReadData(const JsonValue& value)
{
    int op = 0;
    if (value.IsObject() && ReadJsonInt("operation", value, op)) Operator.SetSilently(op);
}

// ---- comparisons --------------------------------------------------------------------------

VComparisonNode::VComparisonNode(uint32_t id, int32_t typeId, const glm::vec2& position, bool startingPins,
                                 ComparisonMode m, ComparisonMode orEqual, bool withOrEqual)
    : VWildcardNode(id, typeId, position, startingPins, NodeFlag_AdaptivePins | NodeFlag_DynamicPins),
      mode(m), orEqualMode(orEqual), hasOrEqual(withOrEqual)
{
}

bool VComparisonNode::BuildTypedPins(int32_t type)
{
    if (!AddInput(type, "Input") || !AddInput(type, "Input")) return false;
    if (hasOrEqual && !AddInput(PinDataType_Boolean, "Or equal")) return false;
    return AddOutput(PinDataType_Boolean, "Result") != nullptr;
}

void VComparisonNode::Update(VLayerNode*)
{
    VBooleanOutput* out = BoolOut(*this);
    if (!out || !IsTyped() || inputs.size() < 2) return;
    ComparisonMode m = mode;
    if (hasOrEqual && inputs.size() > 2 && ReadBooleanInput(inputs[2])) m = orEqualMode;
    bool result = false;
    CompareInputValues(inputs[0], inputs[1], m, result);
    out->value = result;
}

void VComparisonNode::ReadData(const JsonValue& value)
{
    VWildcardNode::ReadData(value);
    if (hasOrEqual && IsTyped() && inputs.size() == 2) AddInput(PinDataType_Boolean, "Or equal");
}

VLargerOrEqualToAAndSmallerOrEqualToBNode::VLargerOrEqualToAAndSmallerOrEqualToBNode(uint32_t id,
                                                                                     const glm::vec2& position,
                                                                                     bool startingPins)
    : VWildcardNode(id, kInRangeNodeType, position, startingPins, NodeFlag_AdaptivePins | NodeFlag_DynamicPins)
{
}

bool VLargerOrEqualToAAndSmallerOrEqualToBNode::BuildTypedPins(int32_t type)
{
    if (!AddInput(type, "Input") || !AddInput(type, "Larger than") || !AddInput(type, "Smaller than")) return false;
    auto* inclusive = dynamic_cast<VBooleanInput*>(AddInput(PinDataType_Boolean, "Inclusive"));
    if (!inclusive) return false;
    inclusive->value.SetSilently(true);
    inclusive->defaultValue.SetSilently(true);
    return AddOutput(PinDataType_Boolean, "Result") != nullptr;
}

void VLargerOrEqualToAAndSmallerOrEqualToBNode::Update(VLayerNode*)
{
    if (!IsTyped() || inputs.size() < 3 || outputs.empty()) return;
    const bool inclusive = inputs.size() < 4 || ReadBooleanInput(inputs[3]);
    ComputeArithmetic(inputs, outputs[0], inclusive ? ArithmeticOperation_Between : ArithmeticOperation_StrictlyBetween);
}

// ---- makers -------------------------------------------------------------------------------

VLayerNode* MakeArithmeticNode(int32_t typeId, uint32_t id, const glm::vec2& p, bool s)
{
    switch (typeId)
    {
    case kEqualsNodeType:
        return CreateObject<VComparisonNode>(id, kEqualsNodeType, p, s, ComparisonMode_Equal, ComparisonMode_Equal, false);
    case kLargerNodeType:
        return CreateObject<VComparisonNode>(id, kLargerNodeType, p, s, ComparisonMode_Larger,
                                             ComparisonMode_LargerOrEqual, true);
    case kLargerOrEqualNodeType:
        return CreateObject<VComparisonNode>(id, kLargerOrEqualNodeType, p, s, ComparisonMode_LargerOrEqual,
                                             ComparisonMode_LargerOrEqual, false);
    case kSmallerNodeType:
        return CreateObject<VComparisonNode>(id, kSmallerNodeType, p, s, ComparisonMode_Smaller,
                                             ComparisonMode_SmallerOrEqual, true);
    case kSmallerOrEqualNodeType:
        return CreateObject<VComparisonNode>(id, kSmallerOrEqualNodeType, p, s, ComparisonMode_SmallerOrEqual,
                                             ComparisonMode_SmallerOrEqual, false);
    case kSumNodeType: return CreateObject<VSumNode>(id, p, s);
    case kDivideNodeType: return CreateObject<VDivideNode>(id, p, s);
    case kMultiplyNodeType: return CreateObject<VMultiplyNode>(id, p, s);
    case kNegativeNodeType: return CreateObject<VNegativeNode>(id, p, s);
    case kBoolInvertNodeType: return CreateObject<VBoolInvertNode>(id, p);
    case kBoolLogicNodeType: return CreateObject<VBoolLogicNode>(id, p, s);
    case kSubtractNodeType: return CreateObject<VSubtractNode>(id, p, s);
    case kInRangeNodeType: return CreateObject<VLargerOrEqualToAAndSmallerOrEqualToBNode>(id, p, s);
    case kModulosNodeType: return CreateObject<VXModulosNode>(id, p);
    case kFloatRoundNodeType: return CreateObject<VXFloatRoundNode>(id, p);
    case kVectorLengthNodeType: return CreateObject<VXVectorLengthNode>(id, p, s);
    case kFloatSqrtNodeType: return CreateObject<VXFloatSQRTNode>(id, p);
    case kAbsoluteValueNodeType: return CreateObject<VXAbsoluteValueNode>(id, p, s);
    default: return nullptr;
    }
}
