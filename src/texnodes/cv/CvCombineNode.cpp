#include "texnodes/cv/CvCombineNode.h"

#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "graph/GraphLinks.h"
#include "graph/pins/TexturePins.h"
#include "graph/pins/ValuePins.h"
#include "texnodes/EditorBackedNodes.h"
#include "texnodes/PolygonObjects.h"
#include "texnodes/cv/CvCombineWindow.h"
#include "texnodes/cv/CvCombiner.h"
#include "texnodes/cv/CvWorkerNode.h"
#include "ui/DrawingHelpers.h"

#include <epoxy/gl.h>
#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <new>
#include <system_error>

namespace
{
constexpr const char* kWindowKey = "Setup";
constexpr int kInputsChanged = 998;
constexpr int kOutputsChanged = 999;

// The size the pass combines at: a Resolution with no pixels (a wired size of an empty picture)
// still gives a 1 x 1 image. The quads' masks are drawn at the same size, which also clears
// their marks: left standing, each frame counted every quad as moved and ran a pass.
glm::ivec2 PassSize(glm::ivec2 resolution) { return glm::max(resolution, glm::ivec2(1)); }

template <class T>
void Resize(std::vector<T>& list, size_t n, const T& fill)
{
    if (list.size() != n) list.resize(n, fill);
}

// The taken image as 3-channel 8-bit BGR. Images of other depths are brought to 8 bits first
// (16-bit scaled down, floating point read as 0..1), so that every taken image has one type and
// the merges never meet mixed types. False for a channel count other than 1, 3 or 4.
bool TakesChannels(int channels) { return channels == 1 || channels == 3 || channels == 4; }

bool ToBgr8(const cv::Mat& source, cv::Mat& out)
{
    const int channels = source.channels();
    if (!TakesChannels(channels)) return false;
    cv::Mat eight;
    switch (source.depth())
    {
    case CV_8U: eight = source; break;
    case CV_16U: source.convertTo(eight, CV_8U, 1.0 / 257.0); break;
    case CV_32F:
    case CV_64F: source.convertTo(eight, CV_8U, 255.0); break;
    default: source.convertTo(eight, CV_8U); break;  // signed: saturated to 0..255
    }
    if (channels == 4)
        cv::cvtColor(eight, out, cv::COLOR_BGRA2BGR);
    else if (channels == 1)
        cv::cvtColor(eight, out, cv::COLOR_GRAY2BGR);
    else
        eight.copyTo(out);
    return true;
}

void UploadPreview(const cv::Mat& image, NodeTextureRef& texture)
{
    if (image.empty() || image.depth() != CV_8U || image.channels() != 3)
    {
        texture.reset();
        return;
    }
    cv::Mat bgr = image.isContinuous() ? image : image.clone();
    if (!texture || texture->GetWidth() != bgr.cols || texture->GetHeight() != bgr.rows)
        texture = NodeTexture::Create(bgr.cols, bgr.rows, GL_RGBA8);
    if (!texture) return;
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    // Three-byte rows need byte alignment; other uploads count on the alignment they find.
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, bgr.cols, bgr.rows, GL_BGR, GL_UNSIGNED_BYTE, bgr.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, 0);
}

}

// ---- the pass ---------------------------------------------------------------------------------

void RunCombinePass(CombineWorkerState& s)
{
    const int W = s.width, H = s.height;
    const size_t n = s.inputs.size();
    bool anyEnabled = false;
    for (size_t i = 0; i < n; ++i)
    {
        cv::Mat& input = s.inputs[i];
        if (s.transformDirty[i] && !input.empty())
        {
            const cv::Point2f from[4] = {{0.0f, static_cast<float>(input.rows)},
                                         {static_cast<float>(input.cols), static_cast<float>(input.rows)},
                                         {static_cast<float>(input.cols), 0.0f},
                                         {0.0f, 0.0f}};
            cv::Point2f to[4];
            for (int k = 0; k < 4; ++k)
                to[k] = cv::Point2f(static_cast<float>(W) * s.quads[i][k].x, (1.0f - s.quads[i][k].y) * static_cast<float>(H));
            s.transforms[i] = cv::getPerspectiveTransform(from, to, cv::DECOMP_LU);
        }
        if ((s.inputChanged[i] || s.transformDirty[i]) && !input.empty() && !s.transforms[i].empty())
        {
            cv::Mat copy = input.clone();
            if (s.flipX[i]) cv::flip(copy, copy, 1);
            if (s.flipY[i]) cv::flip(copy, copy, 0);
            const cv::Scalar border = s.mode == 3 ? cv::Scalar(255, 255, 255, 0) : cv::Scalar(0);
            cv::warpPerspective(copy, s.warped[i], s.transforms[i], cv::Size(W, H), cv::INTER_LINEAR,
                                cv::BORDER_CONSTANT, border);
            if (s.mode == 0 || s.mode == 3)
            {
                cv::Mat ones(input.rows, input.cols, CV_8UC1, cv::Scalar(1));
                cv::warpPerspective(ones, s.masks[i], s.transforms[i], cv::Size(W, H), cv::INTER_LINEAR,
                                    cv::BORDER_CONSTANT, cv::Scalar(0));
            }
        }
        if (s.enabled[i] && !input.empty()) anyEnabled = true;
    }
    auto usable = [&](size_t i) { return s.enabled[i] && !s.inputs[i].empty() && !s.warped[i].empty(); };
    if (s.mode == 3)
    {
        // Where no enabled image lies; always from the current masks, so that an input that
        // went away leaves no stale hole or cover.
        if (s.coverage.rows != H || s.coverage.cols != W) s.coverage.create(H, W, CV_8UC1);
        s.coverage.setTo(1);
        for (size_t i = 0; i < n; ++i)
            if (usable(i) && s.masks[i].size() == s.coverage.size()) s.coverage.setTo(0, s.masks[i]);
    }
    if (anyEnabled)
    {
        int type = CV_8UC3;
        for (const cv::Mat& input : s.inputs)
            if (!input.empty())
            {
                type = input.type();
                break;
            }
        if (s.output.rows != H || s.output.cols != W || s.output.type() != type) s.output.create(H, W, type);
        switch (s.mode)
        {
        case 3: {
            for (cv::Mat& plane : s.resultPlanes) plane = cv::Mat(H, W, CV_8UC1, cv::Scalar(255));
            for (size_t i = 0; i < n; ++i)
            {
                if (!usable(i)) continue;
                cv::split(s.warped[i], s.inputPlanes);
                for (int c = 0; c < 3; ++c) cv::min(s.resultPlanes[c], s.inputPlanes[c], s.resultPlanes[c]);
            }
            cv::merge(s.resultPlanes, 3, s.output);
            s.output.setTo(0, s.coverage);
            break;
        }
        case 2:
        case 1: {
            bool first = true;
            for (size_t i = 0; i < n; ++i)
            {
                if (!usable(i)) continue;
                if (first)
                    s.warped[i].copyTo(s.output);
                else if (s.mode == 2)
                    cv::max(s.output, s.warped[i], s.output);
                else
                    cv::add(s.output, s.warped[i], s.output);  // saturating for 8-bit
                first = false;
            }
            if (first) s.output.setTo(0);
            break;
        }
        default: {
            s.output.setTo(0);
            for (size_t i = n; i-- > 0;)
                if (usable(i) && !s.masks[i].empty()) s.warped[i].copyTo(s.output, s.masks[i]);
            break;
        }
        }
    }
    else
    {
        s.output.release();
        for (const cv::Mat& input : s.inputs)
            if (!input.empty()) s.output = cv::Mat::zeros(input.rows, input.cols, input.type());
    }
    ++s.passes;
}

// ---- the node ---------------------------------------------------------------------------------

VCVCombineNode::VCVCombineNode(uint32_t id, const glm::vec2& position, std::unique_ptr<VCVCombineWindow> e,
                               bool startingPins)
    : VLayerNode(id, kCvCombineNodeType, position), editor(std::move(e))
{
    nodeFlags = NodeFlag_DynamicPins | NodeFlag_BypassIcon;
    if (CVCombiner* c = Combiner()) c->SetOwner(id);
    AddInput(PinDataType_Resolution, "Resolution");
    if (startingPins && Combiner() && Combiner()->polygons.empty())
    {
        AddInput(PinDataType_OpenCV, "Input 0");
        AddInput(PinDataType_OpenCV, "Input 1");
        Combiner()->CreatePolygon();
        Combiner()->CreatePolygon();
    }
    output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    if (VXResolutionInput* r = ResolutionPin())
    {
        r->value.SetSilently(glm::ivec2(1920, 1080));
        r->defaultValue.SetSilently(glm::ivec2(1920, 1080));
    }
}

VCVCombineNode::~VCVCombineNode()
{
    StopWorker();
    editor.reset();
}

CVCombiner* VCVCombineNode::Combiner() const { return editor ? editor->combiner : nullptr; }

VXResolutionInput* VCVCombineNode::ResolutionPin() const
{
    return inputs.empty() ? nullptr : dynamic_cast<VXResolutionInput*>(inputs[0]);
}

VCVMatInput* VCVCombineNode::ImageInput(size_t i) const
{
    return i + 1 < inputs.size() ? dynamic_cast<VCVMatInput*>(inputs[i + 1]) : nullptr;
}

glm::ivec2 VCVCombineNode::Resolution() const
{
    VXResolutionInput* r = ResolutionPin();
    return r ? r->GetValue() : glm::ivec2(1920, 1080);
}

bool VCVCombineNode::IsLive()
{
    if (!window) return false;
    LayerState* layer = OwningLayer();
    return !layer || layer->IsActive();
}

void VCVCombineNode::OnPropertyChanged(int propertyId)
{
    if (propertyId == kOutputsChanged || propertyId == kInputsChanged)
    {
        output = nullptr;
        for (VNodeOutput* pin : outputs)
            if (pin && pin->name == "Output") output = dynamic_cast<VCVMatOutput*>(pin);
        // Without it the node combines nothing: the node shows its warning mark.
        legacyBuild = output == nullptr;
        return;
    }
    VLayerNode::OnPropertyChanged(propertyId);
}

void VCVCombineNode::KeepQuadsOwned()
{
    CVCombiner* combiner = Combiner();
    if (!combiner) return;
    bool owned = combiner->owner == VXId();
    for (const VPolygonCombiner* polygon : combiner->polygons) owned = owned && polygon->parent == VXId();
    if (!owned) combiner->SetOwner(VXId());
}

void VCVCombineNode::Update(VLayerNode* loopSource)
{
    (void)loopSource;
    CVCombiner* combiner = Combiner();
    if (!IsLive() || !output || !combiner) return;
    const glm::ivec2 resolution = Resolution();
    editor->resolution = resolution;
    editor->DrivenByNode = true;
    bool anyDirty = false;
    for (size_t i = 0; i < combiner->polygons.size(); ++i)
        if (combiner->polygons[i]->meshDirty)
        {
            if (i < combiner->polygonChanged.size()) combiner->polygonChanged[i] = true;
            anyDirty = true;
        }
    if (anyDirty) combiner->RenderPolygonMasks(PassSize(resolution).x, PassSize(resolution).y);
    if (Passthrough.Value())
    {
        VCVMatInput* first = ImageInput(0);
        int32_t counter = -1;
        std::shared_ptr<cv::Mat> image = first ? first->GetValue(&counter) : std::make_shared<cv::Mat>();
        AssignOutputImage(*output, image, counter);
        worker->lastCounter.clear();
        worker->lastData.clear();
        bypassReset = true;
        return;
    }
    if (!worker->running.load())
    {
        HandOver(resolution);
        StartThread();
    }
    else if (worker->idle.load())
        HandOver(resolution);
    // Otherwise a pass is running: this frame hands nothing over.
}

void VCVCombineNode::HandOver(glm::ivec2 resolution)
{
    CVCombiner* combiner = Combiner();
    CombineWorkerState& s = *worker;
    if (bypassReset)
    {
        for (auto* list : {&s.inputs, &s.transforms, &s.warped, &s.masks}) list->clear();
        for (auto* bits : {&s.inputChanged, &s.transformDirty, &s.enabled, &s.flipX, &s.flipY}) bits->clear();
        s.quads.clear();
        s.lastCounter.clear();
        s.lastData.clear();
        for (cv::Mat& m : s.resultPlanes) m.release();
        for (cv::Mat& m : s.inputPlanes) m.release();
        s.coverage.release();
        s.output.release();
        ReleaseOutputImage(*output);
        s.resultReady.store(false);
    }
    else if (s.resultReady.load(std::memory_order_acquire))
    {
        StoreImageClone(*output, s.output);
        UploadPreview(*output->image, combiner->preview);
        s.resultReady.store(false);
    }
    const size_t n = ImageInputCount();
    for (auto* list : {&s.inputs, &s.transforms, &s.warped, &s.masks}) Resize(*list, n, cv::Mat());
    Resize(s.inputChanged, n, bypassReset);
    Resize(s.transformDirty, n, bypassReset);
    Resize(s.enabled, n, false);
    Resize(s.flipX, n, false);
    Resize(s.flipY, n, false);
    Resize(s.quads, n, std::array<glm::vec2, 4>{});
    if (s.lastCounter.size() != n || s.lastData.size() != n)
    {
        s.lastCounter.assign(n, -1);
        s.lastData.assign(n, nullptr);
    }
    bool global = bypassReset;
    // A stored mode that names none of the four operations combines as None: the pass makes
    // the masks only for the modes it knows, so an unknown one gave a black image.
    const int32_t stored = combiner->OperationType.Value();
    const int32_t mode = stored >= CvCombine_None && stored <= CvCombine_Min ? stored : CvCombine_None;
    if (mode != s.mode)
    {
        s.mode = mode;
        global = true;
    }
    const glm::ivec2 size = PassSize(resolution);
    if (size.x != s.width || size.y != s.height)
    {
        s.width = size.x;
        s.height = size.y;
        refusedSizeLogged = false;
        editor->resolution = resolution;
        global = true;
    }
    bool anyChange = global, allEmpty = true;
    for (size_t i = 0; i < n; ++i)
    {
        VCVMatInput* pin = ImageInput(i);
        VPolygonCombiner* polygon = combiner->Polygon(i);
        s.inputChanged[i] = global;
        s.transformDirty[i] = global;
        auto dropImage = [&] {
            if (!s.warped[i].empty())
            {
                s.warped[i].release();
                s.inputChanged[i] = true;
                s.transformDirty[i] = false;
                s.lastCounter[i] = -1;
                s.lastData[i] = nullptr;
            }
            s.masks[i].release();
        };
        const bool connected = pin && !pin->connections.empty();
        if (!connected) dropImage();
        const bool enabled = polygon && polygon->Enabled.Value();
        if (enabled != s.enabled[i])
        {
            s.enabled[i] = enabled;
            s.inputChanged[i] = true;
            s.transformDirty[i] = true;
        }
        int32_t counter = -1;
        std::shared_ptr<cv::Mat> image = pin ? pin->GetValue(&counter) : std::make_shared<cv::Mat>();
        if (counter != s.lastCounter[i] || image->data != s.lastData[i]) s.inputChanged[i] = true;
        if (i < combiner->polygonChanged.size() && combiner->polygonChanged[i]) s.transformDirty[i] = true;
        if (image->empty())
            dropImage();
        else
            allEmpty = false;
        if (polygon && polygon->FlipX.Value() != s.flipX[i])
        {
            s.flipX[i] = polygon->FlipX.Value();
            s.transformDirty[i] = true;
        }
        if (polygon && polygon->FlipY.Value() != s.flipY[i])
        {
            s.flipY[i] = polygon->FlipY.Value();
            s.transformDirty[i] = true;
        }
        // An image that is not taken leaves the input's own image, whose size it need not share:
        // measured against it, every frame would warp and hand on the same picture again.
        const bool taken = image->empty() || TakesChannels(image->channels());
        if (taken && (image->cols != s.inputs[i].cols || image->rows != s.inputs[i].rows))
        {
            s.inputChanged[i] = true;
            s.transformDirty[i] = true;
        }
        if (s.transformDirty[i])
        {
            s.quads[i] = {};
            if (polygon)
                for (size_t k = 0; k < 4 && k < polygon->Nodes.Size(); ++k) s.quads[i][k] = polygon->Nodes.At(k);
            anyChange = true;
        }
        if (s.inputChanged[i])
        {
            if (image->empty())
            {
                s.inputs[i].release();
                s.warped[i].release();
                s.masks[i].release();
                // Remembered like an image: an emptied source keeps its counter, and asking
                // again at every frame would run a pass (and hand on a new picture) each time.
                s.lastCounter[i] = counter;
                s.lastData[i] = image->data;
            }
            else
            {
                cv::Mat converted;
                // Another channel count keeps the previous image.
                if (ToBgr8(*image, converted)) s.inputs[i] = converted;
                if (!s.inputs[i].empty() &&
                    (s.warped[i].type() != s.inputs[i].type() || s.warped[i].rows != s.height || s.warped[i].cols != s.width))
                {
                    // A Resolution can name a size no memory holds: that input is not warped
                    // (the pass, refused by OpenCV in turn, leaves no image) until a size fits.
                    try
                    {
                        s.warped[i].create(s.height, s.width, s.inputs[i].type());
                    }
                    catch (const cv::Exception&)
                    {
                        s.warped[i].release();
                        LogRefusedSize();
                    }
                    catch (const std::bad_alloc&)
                    {
                        s.warped[i].release();
                        LogRefusedSize();
                    }
                }
                s.lastCounter[i] = counter;
                s.lastData[i] = image->data;
            }
            anyChange = true;
            bypassReset = false;
        }
    }
    std::fill(combiner->polygonChanged.begin(), combiner->polygonChanged.end(), false);
    if (allEmpty) s.output.release();
    if (allEmpty && !output->image->empty()) ReleaseOutputImage(*output);
    if (anyChange)
    {
        std::lock_guard<std::mutex> lock(s.wakeMutex);
        s.idle.store(false);
    }
    s.wake.notify_one();
}

namespace
{
// The worker's thread: a pass for every hand-over, until the node stops it. It touches only its
// own record, which it holds, so that a worker let go inside a pass outlives its node safely.
void CombineWorkerLoop(CombineWorkerState& state, const std::function<void(CombineWorkerState&)>& runPass)
{
    while (state.running.load())
    {
        {
            std::unique_lock<std::mutex> lock(state.wakeMutex);
            state.wake.wait(lock, [&state] { return !state.idle.load() || !state.running.load(); });
        }
        if (!state.running.load()) break;
        try
        {
            if (runPass) runPass(state);
            else RunCombinePass(state);
            state.resultReady.store(true, std::memory_order_release);
        }
        catch (const cv::Exception& error)
        {
            // A pass that OpenCV refuses leaves the last result; the thread goes on.
            (void)error;
        }
        catch (const std::bad_alloc&)
        {
            // The same for a pass whose images no memory holds.
        }
        state.idle.store(true);
    }
}
}  // namespace

void VCVCombineNode::LogRefusedSize()
{
    if (refusedSizeLogged) return;
    refusedSizeLogged = true;
    LogMessage("No memory for a combined image of %d x %d", worker->width, worker->height);
}

void VCVCombineNode::StartThread()
{
    if (worker->running.exchange(true)) return;
    if (worker->thread) return;
    try
    {
        worker->thread = std::make_shared<std::thread>(
            [state = worker, run = passRunner] { CombineWorkerLoop(*state, run); });
    }
    catch (const std::system_error& error)
    {
        // The node idles and tries again on a later frame; one line, not one per frame.
        worker->running.store(false);
        worker->thread.reset();
        if (!startFailureLogged)
            LogMessage("Could not start the image worker thread: %s", error.what());
        startFailureLogged = true;
    }
}

void VCVCombineNode::StopWorker()
{
    // Even without an output pin: a thread never works on for a node that has stopped it.
    if (!worker->running.load() && !worker->thread) return;
    bool busy = false;
    {
        std::lock_guard<std::mutex> lock(worker->wakeMutex);
        worker->running.store(false);
        busy = !worker->idle.exchange(true);
    }
    worker->wake.notify_one();
    if (busy && worker->thread && worker->thread->joinable())
    {
        // Inside a pass, which cannot be cut short (seconds at a large Resolution): the thread
        // ends by itself with the record it holds, and the node starts afresh with a new one.
        worker->thread->detach();
        worker = std::make_shared<CombineWorkerState>();
    }
    else if (worker->thread)
    {
        if (worker->thread->joinable()) worker->thread->join();
        worker->thread.reset();
    }
    for (cv::Mat& m : worker->inputs) m.release();
    // Nothing handed over survives the stop: the next start takes and warps every input again.
    worker->lastCounter.clear();
    worker->lastData.clear();
    worker->resultReady.store(false);
    if (output) StoreImageClone(*output, cv::Mat());
}

void VCVCombineNode::RefreshStatus()
{
    KeepQuadsOwned();
    const bool live = IsLive();
    if (!live && worker->running.load()) StopWorker();
    VXResolutionInput* r = ResolutionPin();
    if (editor && r && r->connections.empty()) editor->resolution = r->value.Value();
    // An editor opened on a stopped layer still picks quads by their shape masks, which the
    // running node would otherwise make in its Update.
    CVCombiner* combiner = Combiner();
    if (live || !combiner || !IsEditorOpen()) return;
    bool anyDirty = false;
    for (size_t i = 0; i < combiner->polygons.size(); ++i)
        if (combiner->polygons[i]->meshDirty)
        {
            if (i < combiner->polygonChanged.size()) combiner->polygonChanged[i] = true;
            anyDirty = true;
        }
    const glm::ivec2 size = PassSize(Resolution());
    if (anyDirty) combiner->RenderPolygonMasks(size.x, size.y);
}

void VCVCombineNode::DrawEditor()
{
    if (editor) editor->DrawEditor();
}

bool VCVCombineNode::IsEditorOpen() { return editor && editor->IsEditorOpen(); }

void VCVCombineNode::OpenEditor()
{
    if (editor) editor->OpenEditor();
}

bool VCVCombineNode::ReadInnerObjectJson(const JsonValue& value)
{
    CVCombiner* combiner = Combiner();
    return combiner && combiner->CreatePolygonFromJson(value);
}

bool VCVCombineNode::ReadInnerObjectRef(const JsonValue& value)
{
    CVCombiner* combiner = Combiner();
    unsigned id = 0;
    if (!combiner || !ReadJsonUint("VXId", value, id)) return false;
    for (VPolygonCombiner* polygon : combiner->polygons)
        if (polygon->VXId() == id)
        {
            combiner->RemoveLastPolygon();
            return true;
        }
    return false;
}

void VCVCombineNode::AddImageInput()
{
    CVCombiner* combiner = Combiner();
    if (!combiner) return;
    char name[32];
    snprintf(name, sizeof name, "Input %d", static_cast<int>(ImageInputCount()));
    KeepQuadsOwned();
    ScopedUndoStep step("");
    VNodeInput* pin = AddInput(PinDataType_OpenCV, name);
    VPolygonCombiner* polygon = combiner->CreatePolygon();
    if (UndoController* undo = GetUndoController(); undo && undo->InTransaction()) undo->RecordObjectCreated(*polygon);
    if (pin) RecordPinEvent(*pin, true);
    OnPinsChanged();
}

bool VCVCombineNode::RemoveImageInput()
{
    CVCombiner* combiner = Combiner();
    if (!combiner || inputs.size() < 4) return false;
    VNodeInput* last = inputs.back();
    if (!last || last->IsConnected()) return false;
    KeepQuadsOwned();
    {
        ScopedUndoStep step("");
        RecordPinEvent(*last, false);
        if (UndoController* undo = GetUndoController(); undo && undo->InTransaction() && !combiner->polygons.empty())
            undo->RecordObjectRemoved(*combiner->polygons.back());
        combiner->RemoveLastPolygon();
    }
    inputs.pop_back();
    // The program lets go of the pin first: a queued wire to it would be linked to freed memory
    // and a wire dragged from it would keep its address.
    DestroyPin(last);
    OnPinsChanged();
    return true;
}

void VCVCombineNode::DrawNodeUi()
{
    if (NodeButton("Add input")) AddImageInput();
    if (NodeButton("Remove input")) RemoveImageInput();
    if (NodeButton("Setup")) OpenEditor();
}

void VCVCombineNode::WriteData(JsonWriter& writer)
{
    if (!editor)
    {
        VLayerNode::WriteData(writer);
        return;
    }
    WriteEditorData(writer, kWindowKey, *editor);
}

void VCVCombineNode::ReadData(const JsonValue& value)
{
    CVCombiner* combiner = Combiner();
    if (!editor || !combiner || !value.IsObject()) return;
    const JsonValue* setup = FindJsonMember(kWindowKey, value);
    if (!setup || !setup->IsObject()) return;
    if (const JsonValue* base = FindJsonMember("Base", *setup)) AdoptStoredObjectId(*combiner, *base);
    combiner->SetOwner(VXId());
    editor->ReadJson(*setup);
}

VLayerNode* MakeCvCombineNode(uint32_t requestedId, const glm::vec2& position, bool startingPins)
{
    (void)startingPins;  // a new node always starts with two image inputs
    auto* combiner = CreateObjectWithNewId<CVCombiner>();
    auto editor = std::make_unique<VCVCombineWindow>(combiner);
    return CreateObject<VCVCombineNode>(requestedId, position, std::move(editor), true);
}

VLayerNode* CreateCvCombineNodeFromJson(uint32_t requestedId, const JsonValue& json, const glm::vec2& position)
{
    const JsonValue* setup = FindEditorJson(json, kWindowKey);
    if (!setup || !setup->IsObject()) return nullptr;
    const JsonValue* base = FindJsonMember("Base", *setup);
    if (!base || !(base->IsObject() || base->IsArray())) return nullptr;
    return CreateEditorNodeAroundWindow<VCVCombineNode>(requestedId, position, [base] {
        CVCombiner* combiner = nullptr;
        {
            // Made, not read: the node's own read of its record fills it.
            ScopedSuppressReadJson suppress;
            if (base->IsObject()) combiner = CreateObjectFromJson<CVCombiner>(*base);
            if (!combiner) combiner = CreateObjectWithNewId<CVCombiner>();
        }
        return std::make_unique<VCVCombineWindow>(combiner);
    }, false);
}
