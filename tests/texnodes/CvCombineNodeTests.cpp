// The CV Combine node and its combiner on real OpenCV and a real worker thread: the pins and
// quads of a new node, the four merges against OpenCV's own warp, flips, disabled and vanished
// inputs, mixed image depths, the saved record and the inputs added and removed in pairs.
// Waiting for the worker is a wait for its idle flag, never a timed wait.
#include "texnodes/cv/CvCombineNode.h"

#include "TextureTestKit.h"
#include "catalogue/VLayerWindow.h"
#include "WorkerGate.h"
#include "core/util/LogCapture.h"
#include "support/ObjectRecordText.h"
#include "graph/GraphLinks.h"
#include "graph/GraphRegistration.h"
#include "texnodes/PolygonObjects.h"
#include "texnodes/cv/CvCombineWindow.h"
#include "texnodes/cv/CvCombiner.h"
#include "texnodes/cv/CvWorkerNode.h"
#include "ui/UiTestKit.h"

#include <opencv2/imgproc.hpp>
#include <rapidjson/document.h>

#include <set>

#include <thread>

using namespace texturetest;

namespace
{
struct TestLayer : LayerState
{
    bool IsActive() const override { return active; }
    bool IsPlaying() const override { return active; }
    bool active = true;
};

struct TestWindow : LayerNodeWindow
{
    LayerState* OwnerLayer() override { return &layer; }
    void RemoveConnectionOfPin(VNodeInputOutput*) override {}
    TestLayer layer;
};

class ImageSourceNode : public VLayerNode
{
public:
    ImageSourceNode(uint32_t id, const glm::vec2& position) : VLayerNode(id, 4, position)
    {
        output = static_cast<VCVMatOutput*>(AddOutput(PinDataType_OpenCV, "Output"));
    }
    void Show(const cv::Mat& image) { StoreImageClone(*output, image); }
    VCVMatOutput* output;
};

cv::Vec3b Px(const cv::Mat& m, int x, int y) { return m.at<cv::Vec3b>(y, x); }

// A horizontal ramp: blue = x, so a mirror shows.
cv::Mat Ramp(int w, int h)
{
    cv::Mat m(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) m.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<uint8_t>(x * 255 / (w - 1)), 40, 90);
    return m;
}

class CvCombineNodeTest : public TextureNodeTest
{
protected:
    VCVCombineNode* MakeNode(glm::ivec2 resolution = {192, 108})
    {
        auto* node = Make<VCVCombineNode>(kCvCombineNodeType);
        if (!node) return nullptr;
        node->window = &window;
        node->ResolutionPin()->value.SetSilently(resolution);
        return node;
    }
    ImageSourceNode* Feed(VCVCombineNode* node, size_t input, const cv::Mat& image)
    {
        auto* source = CreateObjectWithNewId<ImageSourceNode>(glm::vec2(0.0f));
        source->Show(image);
        Wire(source->output, node->ImageInput(input));
        return source;
    }
    static void WaitForWorker(VCVCombineNode* node)
    {
        while (node->IsWorkerRunning() && !node->IsWorkerIdle()) std::this_thread::yield();
    }
    // A frame that hands over, the pass, and the frame that takes the result.
    static const cv::Mat& RunToResult(VCVCombineNode* node)
    {
        Run(node);
        WaitForWorker(node);
        Run(node);
        return *node->output->image;
    }
    TestWindow window;
};

std::string NodeRecord(VLayerNode& node) { return vxtest::ObjectRecordText(node); }
}

TEST_F(CvCombineNodeTest, ANewNodeHasItsPinsAndTwoNamedQuads)
{
    VCVCombineNode* node = MakeNode();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->inputs.size(), 3u);
    EXPECT_EQ(node->inputs[0]->name, "Resolution");
    EXPECT_EQ(node->inputs[1]->name, "Input 0");
    EXPECT_EQ(node->inputs[2]->name, "Input 1");
    ASSERT_EQ(node->outputs.size(), 1u);
    EXPECT_EQ(node->outputs[0]->name, "Output");
    EXPECT_EQ(node->nodeFlags & 0x1002u, 0x1002u);
    CVCombiner* c = node->Combiner();
    ASSERT_EQ(c->polygons.size(), 2u);
    EXPECT_STREQ(c->polygons[0]->Name.Text(), "Polygon 0");
    EXPECT_STREQ(c->polygons[1]->Name.Text(), "Polygon 1");
    for (VPolygonCombiner* p : c->polygons) EXPECT_EQ(p->parent, node->VXId());
    EXPECT_EQ(c->owner, node->VXId());
    EXPECT_STREQ(node->editor->GetTitle().substr(0, 17).c_str(), "Combine CV images");

    EXPECT_FALSE(node->RemoveImageInput()) << "two image inputs always stay";
    node->AddImageInput();
    ASSERT_EQ(c->polygons.size(), 3u);
    EXPECT_EQ(node->inputs.back()->name, "Input 2");
    EXPECT_STREQ(c->polygons[2]->Name.Text(), "Polygon 2");
    Feed(node, 2, Ramp(8, 8));
    EXPECT_FALSE(node->RemoveImageInput()) << "a connected last input stays";
    node->ImageInput(2)->connections.clear();
    EXPECT_TRUE(node->RemoveImageInput());
    EXPECT_EQ(c->polygons.size(), 2u);
    EXPECT_EQ(node->inputs.size(), 3u);
    node->AddImageInput();
    EXPECT_STREQ(c->polygons[2]->Name.Text(), "Polygon 2");
    EXPECT_EQ(node->inputs.back()->name, "Input 2");
}

TEST_F(CvCombineNodeTest, DefaultQuadsLayerInputZeroAtHalfSizeInTheCentre)
{
    VCVCombineNode* node = MakeNode({192, 108});
    const cv::Mat a = Ramp(192, 108);
    const cv::Mat b(108, 192, CV_8UC3, cv::Scalar(0, 0, 250));
    Feed(node, 0, a);
    Feed(node, 1, b);
    Run(node);
    EXPECT_TRUE(node->output->image->empty()) << "the result arrives on a later frame";
    const cv::Mat& out = RunToResult(node);
    ASSERT_EQ(out.cols, 192);
    ASSERT_EQ(out.rows, 108);
    // OpenCV's own warp of image 0 onto the centred half-size rectangle.
    cv::Mat half;
    const cv::Point2f from[4] = {{0, 108}, {192, 108}, {192, 0}, {0, 0}};
    const cv::Point2f to[4] = {{48, 81}, {144, 81}, {144, 27}, {48, 27}};
    cv::warpPerspective(a, half, cv::getPerspectiveTransform(from, to, cv::DECOMP_LU), cv::Size(192, 108));
    for (int y = 30; y < 78; y += 6)
        for (int x = 52; x < 140; x += 8) EXPECT_EQ(Px(out, x, y), Px(half, x, y)) << x << ", " << y;
    EXPECT_EQ(Px(out, 5, 5), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(Px(out, 180, 100), cv::Vec3b(0, 0, 0));
    const int passes = node->WorkerPasses();
    for (int i = 0; i < 3; ++i) RunToResult(node);
    EXPECT_EQ(node->WorkerPasses(), passes) << "frames without a change leave the worker idle";
}

TEST_F(CvCombineNodeTest, TheMergesFollowTheirModes)
{
    struct Case
    {
        int mode;
        bool secondEnabled;
        cv::Vec3b overlap;   // where both quads lie (or the first alone)
        cv::Vec3b outside;   // where no quad lies
    } cases[] = {
        {CvCombine_Sum, true, {255, 255, 220}, {0, 0, 0}},  // saturated, no wrap-around
        {CvCombine_Max, true, {200, 180, 160}, {0, 0, 0}},
        {CvCombine_Min, true, {100, 80, 60}, {0, 0, 0}},
        {CvCombine_Min, false, {200, 80, 160}, {0, 0, 0}},  // the one enabled image inside its quad
        {CvCombine_None, true, {200, 80, 160}, {0, 0, 0}},  // image 0 on top
        // A stored mode that names no operation combines as None.
        {7, true, {200, 80, 160}, {0, 0, 0}},
        {-1, true, {200, 80, 160}, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        VCVCombineNode* node = MakeNode({64, 64});
        node->Combiner()->OperationType.SetSilently(c.mode);
        node->Combiner()->polygons[1]->Enabled.SetSilently(c.secondEnabled);
        Feed(node, 0, cv::Mat(16, 16, CV_8UC3, cv::Scalar(200, 80, 160)));
        Feed(node, 1, cv::Mat(16, 16, CV_8UC3, cv::Scalar(100, 180, 60)));
        const cv::Mat& out = RunToResult(node);
        ASSERT_FALSE(out.empty()) << c.mode;
        EXPECT_EQ(Px(out, 32, 32), c.overlap) << "mode " << c.mode;
        EXPECT_EQ(Px(out, 2, 2), c.outside) << "mode " << c.mode;
        node->StopWorker();
    }
}

TEST_F(CvCombineNodeTest, FlipXMirrorsTheImageInsideItsQuadWithoutMovingIt)
{
    VCVCombineNode* node = MakeNode({64, 64});
    node->Combiner()->polygons[0]->ResetToUnitSquare();
    Feed(node, 0, Ramp(64, 64));
    const cv::Mat plain = RunToResult(node).clone();
    EXPECT_LT(Px(plain, 2, 32)[0], Px(plain, 61, 32)[0]);
    node->Combiner()->polygons[0]->FlipX.Set(true);
    const cv::Mat& flipped = RunToResult(node);
    cv::Mat mirrored;
    cv::flip(plain, mirrored, 1);
    EXPECT_LE(cv::norm(flipped, mirrored, cv::NORM_INF), 1.0);
}

TEST_F(CvCombineNodeTest, DisabledQuadsGiveBlackAtTheInputsOwnSizeAndAVanishedInputDropsOut)
{
    VCVCombineNode* node = MakeNode({64, 64});
    Feed(node, 0, cv::Mat(16, 16, CV_8UC3, cv::Scalar(200, 80, 160)));
    ImageSourceNode* second = Feed(node, 1, cv::Mat(10, 12, CV_8UC3, cv::Scalar(100, 180, 60)));
    node->Combiner()->OperationType.SetSilently(CvCombine_Max);
    EXPECT_EQ(Px(RunToResult(node), 32, 32), cv::Vec3b(200, 180, 160));

    node->ImageInput(1)->connections.clear();
    second->output->connections.clear();
    EXPECT_EQ(Px(RunToResult(node), 32, 32), cv::Vec3b(200, 80, 160)) << "gone at the next hand-over";

    Feed(node, 1, cv::Mat(10, 12, CV_8UC3, cv::Scalar(100, 180, 60)));
    for (VPolygonCombiner* p : node->Combiner()->polygons) p->Enabled.SetSilently(false);
    const cv::Mat& black = RunToResult(node);
    EXPECT_EQ(black.cols, 12) << "the last non-empty input's own size, not the Resolution";
    EXPECT_EQ(black.rows, 10);
    EXPECT_EQ(cv::countNonZero(black.reshape(1)), 0);
}

TEST_F(CvCombineNodeTest, ImagesOfOtherDepthsAreBroughtToEightBitsBeforeTheyMeet)
{
    VCVCombineNode* node = MakeNode({32, 32});
    node->Combiner()->OperationType.SetSilently(CvCombine_Sum);
    ImageSourceNode* first = Feed(node, 0, cv::Mat(8, 8, CV_16UC3, cv::Scalar(257 * 100, 257 * 10, 0)));
    Feed(node, 1, cv::Mat(8, 8, CV_32FC1, cv::Scalar(0.2)));
    const cv::Mat& out = RunToResult(node);
    ASSERT_EQ(out.type(), CV_8UC3);
    EXPECT_EQ(Px(out, 16, 16), cv::Vec3b(151, 61, 51));
    EXPECT_TRUE(node->IsWorkerRunning()) << "the worker goes on";

    first->Show(cv::Mat(8, 8, CV_8UC2, cv::Scalar(9, 9)));  // two channels are not taken
    EXPECT_EQ(Px(RunToResult(node), 16, 16), cv::Vec3b(151, 61, 51));
}

TEST_F(CvCombineNodeTest, AnImageItCannotTakeOfAnotherSizeLeavesTheWorkerIdleOnLaterFrames)
{
    VCVCombineNode* node = MakeNode({64, 64});
    ImageSourceNode* first = Feed(node, 0, cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
    Feed(node, 1, cv::Mat(16, 16, CV_8UC3, cv::Scalar(9, 9, 9)));
    RunToResult(node);
    first->Show(cv::Mat(24, 24, CV_8UC2, cv::Scalar(7, 7)));  // two channels are not taken
    const cv::Mat& kept = RunToResult(node);
    EXPECT_EQ(Px(kept, 32, 32), cv::Vec3b(1, 2, 3)) << "the input keeps the image it took before";
    const int passes = node->WorkerPasses();
    const int32_t counter = node->output->changeCounter;
    for (int frame = 0; frame < 4; ++frame) RunToResult(node);
    EXPECT_EQ(node->WorkerPasses(), passes) << "nothing changed, so no pass";
    EXPECT_EQ(node->output->changeCounter, counter) << "downstream sees no new picture";
}

TEST_F(CvCombineNodeTest, AResolutionWithNoPixelsLeavesTheWorkerIdleOnLaterFrames)
{
    VCVCombineNode* node = MakeNode({0, 0});  // a wired size of an empty picture
    Feed(node, 0, cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
    RunToResult(node);
    const int passes = node->WorkerPasses();
    const int32_t counter = node->output->changeCounter;
    for (int frame = 0; frame < 4; ++frame) RunToResult(node);
    EXPECT_EQ(node->WorkerPasses(), passes) << "nothing changed, so no pass";
    EXPECT_EQ(node->output->changeCounter, counter) << "downstream sees no new picture";
}

TEST_F(CvCombineNodeTest, AnInputWhoseSourceLostItsImageLeavesTheWorkerIdleOnLaterFrames)
{
    VCVCombineNode* node = MakeNode({64, 64});
    Feed(node, 0, cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
    ImageSourceNode* second = Feed(node, 1, cv::Mat(16, 16, CV_8UC3, cv::Scalar(9, 9, 9)));
    RunToResult(node);
    second->Show(cv::Mat());  // the source lost its camera: empty, with a new counter
    const cv::Mat& without = RunToResult(node);
    EXPECT_EQ(Px(without, 32, 32), cv::Vec3b(1, 2, 3)) << "the emptied input drops out";
    const int passes = node->WorkerPasses();
    const int32_t counter = node->output->changeCounter;
    for (int frame = 0; frame < 4; ++frame) RunToResult(node);
    EXPECT_EQ(node->WorkerPasses(), passes) << "nothing changed, so no pass";
    EXPECT_EQ(node->output->changeCounter, counter) << "downstream sees no new picture";

    second->Show(cv::Mat(16, 16, CV_8UC3, cv::Scalar(9, 9, 9)));
    RunToResult(node);
    EXPECT_GT(node->WorkerPasses(), passes) << "the image coming back is taken";
}

TEST_F(CvCombineNodeTest, ChangingTheResolutionWarpsEveryInputAgain)
{
    VCVCombineNode* node = MakeNode({64, 64});
    Feed(node, 0, cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
    EXPECT_EQ(RunToResult(node).cols, 64);
    node->ResolutionPin()->value.SetSilently({96, 48});
    const cv::Mat& out = RunToResult(node);
    EXPECT_EQ(out.cols, 96);
    EXPECT_EQ(out.rows, 48);
    EXPECT_EQ(Px(out, 48, 24), cv::Vec3b(1, 2, 3));
}

// A pass deep in its warps (a large Resolution takes seconds) is let go when the layer stops or
// the node is deleted: the main thread goes on at once, the pass ends by itself with its own
// record, and the node combines again with a fresh one.
TEST_F(CvCombineNodeTest, AStopOrADeleteNeverWaitsForAPassInProgress)
{
    auto gate = std::make_shared<Gate>();
    VCVCombineNode* node = MakeNode({64, 64});
    node->passRunner = [gate](CombineWorkerState& s) { PassThroughGate(*gate, [&s] { RunCombinePass(s); }); };
    ImageSourceNode* source = Feed(node, 0, cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
    gate->Open();
    ASSERT_EQ(Px(RunToResult(node), 32, 32), cv::Vec3b(1, 2, 3));
    const int before = gate->left.load();

    gate->Close();
    source->Show(cv::Mat(16, 16, CV_8UC3, cv::Scalar(4, 5, 6)));
    Run(node);
    WaitFor(gate->entered, before + 1);
    {
        GateOpener opener(gate);
        window.layer.active = false;
        node->RefreshStatus();
        EXPECT_EQ(gate->left.load(), before) << "the layer's stop waited for the pass";
    }
    EXPECT_FALSE(node->IsWorkerRunning());
    gate->Open();
    WaitFor(gate->left, before + 1);

    // Active again, the node works with a fresh record: the let-go result never lands.
    window.layer.active = true;
    source->Show(cv::Mat(16, 16, CV_8UC3, cv::Scalar(7, 8, 9)));
    EXPECT_EQ(Px(RunToResult(node), 32, 32), cv::Vec3b(7, 8, 9));

    const int entered = gate->entered.load();
    gate->Close();
    source->Show(cv::Mat(16, 16, CV_8UC3, cv::Scalar(10, 11, 12)));
    Run(node);
    WaitFor(gate->entered, entered + 1);
    {
        GateOpener opener(gate);
        const int left = gate->left.load();
        RemoveObject(node);
        EXPECT_EQ(gate->left.load(), left) << "deleting the node waited for the pass";
    }
    gate->Open();
    WaitFor(gate->left, entered + 1);
}

TEST_F(CvCombineNodeTest, TheRecordKeepsTheQuadsAndASavedNodeIsRebuiltAroundThem)
{
    VCVCombineNode* node = MakeNode();
    node->AddImageInput();
    CVCombiner* c = node->Combiner();
    c->OperationType.SetSilently(CvCombine_Min);
    c->polygons[2]->Nodes.items[1] = {0.9f, 0.2f};
    c->polygons[1]->FlipY.SetSilently(true);
    node->editor->labels = false;
    const std::string text = NodeRecord(*node);
    rapidjson::Document record;
    record.Parse(text.c_str());
    ASSERT_TRUE(record.IsObject()) << text;
    ASSERT_TRUE(record["Data"]["Setup"]["Base"].IsObject()) << text;
    EXPECT_EQ(record["Data"]["Setup"]["Base"]["Polygons"].Size(), 3u);
    EXPECT_EQ(record["Data"]["Setup"]["Base"]["OperationType"].GetInt(), CvCombine_Min);
    const uint32_t combinerId = c->VXId();
    const uint32_t nodeId = node->VXId();

    RemoveObject(node);
    EXPECT_FALSE(IsObjectIdTaken(combinerId)) << "the combiner goes with the node";
    VLayerNode* made = CreateNodeWithId(nodeId, record, kCvCombineNodeType, nullptr, glm::vec2(0.0f));
    auto* copy = dynamic_cast<VCVCombineNode*>(made);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->ImageInputCount(), 3u);
    CVCombiner* d = copy->Combiner();
    EXPECT_EQ(d->VXId(), combinerId);
    ASSERT_EQ(d->polygons.size(), 3u);
    EXPECT_EQ(d->polygons[2]->Nodes.At(1), glm::vec2(0.9f, 0.2f));
    EXPECT_TRUE(d->polygons[1]->FlipY.Value());
    EXPECT_EQ(d->OperationType.Value(), CvCombine_Min);
    EXPECT_FALSE(copy->editor->labels);
    for (VPolygonCombiner* p : d->polygons) EXPECT_EQ(p->parent, copy->VXId());

    rapidjson::Document bare;
    bare.Parse(R"({"Data": {"Setup": {"EditCol": [1, 0, 0]}}})");
    EXPECT_EQ(CreateCvCombineNodeFromJson(kPendingObjectId, bare, glm::vec2(0.0f)), nullptr);

    // Read twice: exactly the record's quads, none kept from the first read.
    copy->ReadData(record["Data"]);
    copy->ReadData(record["Data"]);
    EXPECT_EQ(d->polygons.size(), 3u);
}

TEST_F(CvCombineNodeTest, ANodeWhoseIdComesLaterNamesItAsItsQuadsParentSoUndoFindsIt)
{
    // A record whose id a live node holds (a layer template used twice, say): the copy waits
    // for its id, and its quads must follow it once it has one.
    Registrar graph;
    graph.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    VCVCombineNode* node = MakeNode();
    const std::string text = NodeRecord(*node);
    rapidjson::Document record;
    record.Parse(text.c_str());
    auto* copy = dynamic_cast<VCVCombineNode*>(CreateNodeWithId(node->VXId(), record, kCvCombineNodeType, nullptr, glm::vec2(0.0f)));
    ASSERT_NE(copy, nullptr);
    copy->window = &window;
    ResolvePendingObjectIds();
    ASSERT_NE(copy->VXId(), kPendingObjectId);
    ASSERT_NE(copy->VXId(), node->VXId());
    Run(copy);
    copy->RefreshStatus();
    ASSERT_EQ(copy->Combiner()->polygons.size(), 2u);
    for (VPolygonCombiner* p : copy->Combiner()->polygons) EXPECT_EQ(p->parent, copy->VXId());

    // Undo of an added input then takes its quad away with the pin.
    undo->ClearHistory();
    copy->AddImageInput();
    ASSERT_EQ(copy->Combiner()->polygons.size(), 3u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(copy->ImageInputCount(), 2u);
    EXPECT_EQ(copy->Combiner()->polygons.size(), 2u) << "as many quads as image inputs";
}

TEST_F(CvCombineNodeTest, TwoPastedCopiesHaveCombinersAndQuadsOfTheirOwn)
{
    VCVCombineNode* node = MakeNode();
    const std::string text = NodeRecord(*node);
    rapidjson::Document record;
    record.Parse(text.c_str());
    std::vector<VCVCombineNode*> copies;
    for (int i = 0; i < 2; ++i)
    {
        ScopedCreationScope paste;
        copies.push_back(dynamic_cast<VCVCombineNode*>(CreateNodeWithId(node->VXId(), record, kCvCombineNodeType, nullptr, glm::vec2(0.0f))));
        ASSERT_NE(copies.back(), nullptr);
    }
    // As a paste does once its objects are made.
    ResolvePendingObjectIds();
    std::set<uint32_t> ids = {node->VXId(), node->Combiner()->VXId()};
    for (VPolygonCombiner* p : node->Combiner()->polygons) ids.insert(p->VXId());
    for (VCVCombineNode* copy : copies)
    {
        copy->window = &window;
        copy->RefreshStatus();
        EXPECT_TRUE(ids.insert(copy->VXId()).second) << "a fresh node id";
        EXPECT_TRUE(ids.insert(copy->Combiner()->VXId()).second) << "a combiner of its own";
        ASSERT_EQ(copy->Combiner()->polygons.size(), 2u);
        for (VPolygonCombiner* p : copy->Combiner()->polygons)
        {
            EXPECT_TRUE(ids.insert(p->VXId()).second) << "quads of its own";
            EXPECT_EQ(p->parent, copy->VXId());
        }
    }
    // Editing one copy's quad leaves the other and the original.
    copies[0]->Combiner()->polygons[0]->Nodes.items[0] = {0.0f, 0.0f};
    EXPECT_EQ(copies[1]->Combiner()->polygons[0]->Nodes.At(0), glm::vec2(0.25f, 0.25f));
    EXPECT_EQ(node->Combiner()->polygons[0]->Nodes.At(0), glm::vec2(0.25f, 0.25f));
}

TEST_F(CvCombineNodeTest, PolygonAtFindsTheFirstQuadUnderAPoint)
{
    VCVCombineNode* node = MakeNode({100, 100});
    node->AddImageInput();
    CVCombiner* c = node->Combiner();
    c->polygons[0]->Nodes.items = {{0.0f, 0.0f}, {0.2f, 0.0f}, {0.2f, 0.2f}, {0.0f, 0.2f}};
    c->polygons[1]->Nodes.items = {{0.3f, 0.3f}, {0.9f, 0.3f}, {0.9f, 0.9f}, {0.3f, 0.9f}};
    c->polygons[2]->Nodes.items = {{0.5f, 0.5f}, {1.0f, 0.5f}, {1.0f, 1.0f}, {0.5f, 1.0f}};
    for (VPolygonCombiner* p : c->polygons) p->meshDirty = true;
    c->RenderPolygonMasks(100, 100);
    EXPECT_EQ(c->PolygonAt({0.6f, 0.6f}), 1) << "covered by 1 and 2";
    EXPECT_EQ(c->PolygonAt({0.95f, 0.95f}), 2);
    EXPECT_EQ(c->PolygonAt({0.1f, 0.1f}), 0);
    EXPECT_EQ(c->PolygonAt({0.1f, 0.5f}), -1);
}

// Every mask is probed at the point's place in that mask: a first quad that has no mask (it was
// disabled before it was ever drawn) or one left at an older resolution (disabled since) must not
// move the probe of the others.
TEST_F(CvCombineNodeTest, PolygonAtProbesEachMaskAtThePointsOwnPlace)
{
    struct Case
    {
        const char* name;
        bool firstDrawnBefore;  // the first quad has a 100 x 100 mask from before it was disabled
    } cases[] = {{"first quad never drawn", false}, {"first quad's mask from an older size", true}};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        VCVCombineNode* node = MakeNode({100, 100});
        node->AddImageInput();
        CVCombiner* c = node->Combiner();
        c->polygons[0]->Nodes.items = {{0.0f, 0.0f}, {0.2f, 0.0f}, {0.2f, 0.2f}, {0.0f, 0.2f}};
        c->polygons[1]->Nodes.items = {{0.3f, 0.3f}, {0.9f, 0.3f}, {0.9f, 0.9f}, {0.3f, 0.9f}};
        c->polygons[2]->Nodes.items = {{0.5f, 0.5f}, {1.0f, 0.5f}, {1.0f, 1.0f}, {0.5f, 1.0f}};
        if (k.firstDrawnBefore)
        {
            c->polygons[0]->meshDirty = true;
            c->RenderPolygonMasks(100, 100);
        }
        c->polygons[0]->Enabled.SetSilently(false);
        for (VPolygonCombiner* p : c->polygons) p->meshDirty = true;
        c->RenderPolygonMasks(200, 200);
        EXPECT_EQ(c->PolygonAt({0.6f, 0.6f}), 1);
        EXPECT_EQ(c->PolygonAt({0.95f, 0.95f}), 2);
        EXPECT_EQ(c->PolygonAt({0.1f, 0.5f}), -1);
        // A disabled quad still answers with the mask it was last drawn with.
        EXPECT_EQ(c->PolygonAt({0.1f, 0.1f}), k.firstDrawnBefore ? 0 : -1);
    }
}

// A Resolution the GPU refuses leaves each quad a stand-in mask of another size: the quad is laid
// out on that stand-in, so picking finds it where it lies, and a later change of the quad draws
// into the same stand-in rather than letting it go and asking (and logging) the refused size again.
TEST_F(CvCombineNodeTest, AMaskForARefusedResolutionIsDrawnOnItsStandInAndKept)
{
    GLint most = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
    ASSERT_GT(most, 0);
    VCVCombineNode* node = MakeNode({100, 100});
    CVCombiner* c = node->Combiner();
    c->polygons[0]->Nodes.items = {{0.5f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}, {0.5f, 0.9f}};
    c->polygons[1]->Enabled.SetSilently(false);
    vxtest::LogCapture log;
    for (VPolygonCombiner* p : c->polygons) p->meshDirty = true;
    c->RenderPolygonMasks(most + 1, 64);
    const GlFboRef standIn = c->polygons[0]->maskFbo;
    ASSERT_NE(standIn, nullptr);
    ASSERT_NE(standIn->GetWidth(), most + 1) << "the GPU took the size: nothing to test here";
    EXPECT_EQ(c->PolygonAt({0.7f, 0.5f}), 0) << "inside the quad";
    EXPECT_EQ(c->PolygonAt({0.3f, 0.5f}), -1) << "left of it";

    c->polygons[0]->Nodes.items = {{0.1f, 0.1f}, {0.4f, 0.1f}, {0.4f, 0.9f}, {0.1f, 0.9f}};
    c->polygons[0]->meshDirty = true;
    c->RenderPolygonMasks(most + 1, 64);
    EXPECT_EQ(c->polygons[0]->maskFbo, standIn) << "the stand-in is kept";
    EXPECT_EQ(c->PolygonAt({0.25f, 0.5f}), 0);
    EXPECT_EQ(c->PolygonAt({0.7f, 0.5f}), -1);
    const std::string text = log.Text();
    size_t refusals = 0;
    for (size_t at = text.find("refused"); at != std::string::npos; at = text.find("refused", at + 1)) ++refusals;
    EXPECT_EQ(refusals, 1u) << text;
}

TEST_F(CvCombineNodeTest, AddingOrRemovingAnInputIsOneUndoStepThatTakesPinAndQuadTogether)
{
    Registrar graph;
    graph.Register(Subsystem_NodeGraph, RegisterNodeGraph, UnregisterNodeGraph);
    VCVCombineNode* node = MakeNode();
    CVCombiner* c = node->Combiner();
    undo->ClearHistory();
    node->AddImageInput();
    ASSERT_EQ(undo->History().size(), 1u);
    const uint32_t added = c->polygons[2]->VXId();
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->ImageInputCount(), 2u);
    EXPECT_EQ(c->polygons.size(), 2u);
    EXPECT_FALSE(IsObjectIdTaken(added));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(node->ImageInputCount(), 3u);
    ASSERT_EQ(c->polygons.size(), 3u);
    EXPECT_EQ(c->polygons[2]->VXId(), added);
    EXPECT_EQ(c->polygons[2]->parent, node->VXId());

    c->polygons[2]->Nodes.items[1] = {0.9f, 0.2f};
    c->polygons[2]->FlipY.SetSilently(true);
    undo->ClearHistory();
    ASSERT_TRUE(node->RemoveImageInput());
    EXPECT_EQ(node->ImageInputCount(), 2u);
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->ImageInputCount(), 3u);
    ASSERT_EQ(c->polygons.size(), 3u);
    EXPECT_EQ(c->polygons[2]->Nodes.At(1), glm::vec2(0.9f, 0.2f)) << "the quad comes back as it was";
    EXPECT_TRUE(c->polygons[2]->FlipY.Value());
    EXPECT_EQ(c->polygons[2]->parent, node->VXId());
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(node->ImageInputCount(), 2u);
    EXPECT_EQ(c->polygons.size(), 2u);
}

TEST_F(CvCombineNodeTest, RemovingAnInputLetsGoOfWiresStillWaitingForItsPin)
{
    enum Step
    {
        Step_PendingWire,    // a queued wire waits to link to the last input
        Step_DraggedFromPin  // a wire is dragged from the last input
    };
    for (const Step step : {Step_PendingWire, Step_DraggedFromPin})
    {
        SCOPED_TRACE(step);
        VLayerWindow program;
        VCVCombineNode* node = MakeNode();
        ASSERT_NE(node, nullptr);
        ASSERT_TRUE(program.AddNode(node));
        auto* source = CreateObjectWithNewId<ImageSourceNode>(glm::vec2(0.0f));
        ASSERT_TRUE(program.AddNode(source));
        node->AddImageInput();
        ASSERT_EQ(node->ImageInputCount(), 3u);
        VCVMatInput* last = node->ImageInput(2);
        if (step == Step_PendingWire)
            program.AddPendingConnection(NewConnection(source->output, last));
        else
        {
            program.wireDrag = std::make_shared<VXDummyConnectionFarm>();
            program.wireDrag->entries.push_back({last, nullptr, glm::vec2(0.0f)});
        }
        ASSERT_TRUE(node->RemoveImageInput());
        EXPECT_EQ(node->ImageInputCount(), 2u);
        if (step == Step_PendingWire)
            EXPECT_TRUE(program.pendingConnections.empty()) << "a wire to the deleted pin would be linked later";
        else
            EXPECT_EQ(program.wireDrag, nullptr) << "the drag would go on from the deleted pin";
        program.ApplyPendingEdits();
        EXPECT_TRUE(node->ImageInput(1)->connections.empty());
    }
}

TEST_F(CvCombineNodeTest, BypassPassesTheFirstInputAndAnInactiveLayerStopsTheWorker)
{
    VCVCombineNode* node = MakeNode({64, 64});
    Feed(node, 0, cv::Mat(8, 8, CV_8UC3, cv::Scalar(5, 6, 7)));
    RunToResult(node);
    EXPECT_TRUE(node->IsWorkerRunning());
    node->Passthrough.SetSilently(true);
    Run(node);
    EXPECT_EQ(node->output->image->cols, 8) << "the first input, unwarped";
    node->Passthrough.SetSilently(false);
    const cv::Mat& again = RunToResult(node);
    ASSERT_EQ(again.cols, 64) << "after bypass every input is taken and warped again";
    EXPECT_EQ(Px(again, 32, 32), cv::Vec3b(5, 6, 7));

    window.layer.active = false;
    node->RefreshStatus();
    EXPECT_FALSE(node->IsWorkerRunning());
    const int passes = node->WorkerPasses();
    Run(node);
    EXPECT_EQ(node->WorkerPasses(), passes) << "an inactive layer's node does nothing";
    window.layer.active = true;
    EXPECT_EQ(Px(RunToResult(node), 32, 32), cv::Vec3b(5, 6, 7)) << "a later frame starts it again";
}

TEST_F(CvCombineNodeTest, TheSidePanelsScaleAndRotationReshapeTheQuadAsOneStepEach)
{
    VCVCombineNode* node = MakeNode();
    CVCombiner* c = node->Combiner();
    VPolygonCombiner* p = c->polygons[0];
    undo->ClearHistory();
    c->scale = {0.0f, 300.0f};
    c->ApplyScale(*p);
    const std::vector<glm::vec2> rect = {{0.25f, 0.25f}, {0.26f, 0.25f}, {0.26f, 256.25f}, {0.25f, 256.25f}};
    EXPECT_EQ(p->Nodes.items, rect);
    EXPECT_EQ(c->scale, glm::vec2(0.5f));
    EXPECT_EQ(undo->History().size(), 1u);
    const std::vector<glm::vec2> before = p->Nodes.items;
    for (int i = 0; i < 4; ++i) c->RotateCorners(*p);
    EXPECT_EQ(p->Nodes.items, before) << "four turns restore the order";
    EXPECT_EQ(undo->History().size(), 5u);
    ASSERT_TRUE(undo->Undo());  // back to three turns
    const std::vector<glm::vec2> turned = {before[3], before[0], before[1], before[2]};
    EXPECT_EQ(p->Nodes.items, turned);
}

TEST_F(CvCombineNodeTest, AnEditorOpenOnAStoppedLayerStillPicksQuads)
{
    VCVCombineNode* node = MakeNode({100, 100});
    window.layer.active = false;
    EXPECT_EQ(node->Combiner()->PolygonAt({0.5f, 0.5f}), -1) << "no masks yet";
    node->RefreshStatus();
    EXPECT_EQ(node->Combiner()->PolygonAt({0.5f, 0.5f}), -1) << "the editor is closed";
    node->OpenEditor();
    node->RefreshStatus();
    EXPECT_EQ(node->Combiner()->PolygonAt({0.5f, 0.5f}), 0);
    EXPECT_FALSE(node->IsWorkerRunning());
}

TEST_F(CvCombineNodeTest, AResolutionTooLargeForMemoryGivesNoImageAndTheNodeRecovers)
{
    // A wired or loaded Resolution can name a size no memory holds (about 3 TB here): the frame
    // goes on without a combined image, and a usable size brings the image back.
    VCVCombineNode* node = MakeNode({1 << 20, 1 << 20});
    Feed(node, 0, cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)));
    EXPECT_NO_THROW(RunToResult(node));
    EXPECT_NO_THROW(RunToResult(node));
    EXPECT_TRUE(node->output->image->empty());
    EXPECT_TRUE(node->IsWorkerRunning()) << "the worker thread lives on";
    node->ResolutionPin()->value.SetSilently({64, 32});
    const cv::Mat& out = RunToResult(node);
    EXPECT_EQ(out.cols, 64);
    EXPECT_EQ(out.rows, 32);
    EXPECT_EQ(Px(out, 32, 16), cv::Vec3b(1, 2, 3));
}

// Quads named alike up to a "##" are listed in the settings by their whole names.
TEST_F(CvCombineNodeTest, QuadNamesHoldingLabelMarkupAreListedWhole)
{
    VCVCombineNode* node = MakeNode();
    ASSERT_NE(node, nullptr);
    CVCombiner* c = node->Combiner();
    ASSERT_EQ(c->polygons.size(), 2u);
    c->polygons[0]->Name.SetText("Stage##left");
    c->polygons[1]->Name.SetText("Stage##right");
    ImGuiContext* context = CreateHeadlessUiContext();
    DrawnWindowText("Combine", ImVec2(500, 600), [&] { c->DrawSettings(); });
    const std::string shown = DrawnWindowText("Combine", ImVec2(500, 600), [&] { c->DrawSettings(); });
    ImGui::DestroyContext(context);
    EXPECT_NE(shown.find("Stage##left"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Stage##right"), std::string::npos) << shown;
}

// A stored node whose output list holds no "Output" (an older build's, or a hand-edited file)
// combines nothing and shows the node's warning mark, and a record with it shows none.
TEST_F(CvCombineNodeTest, ASavedNodeWithoutItsOutputIsMarkedAsAnOlderBuild)
{
    VCVCombineNode* node = MakeNode();
    const std::string text = NodeRecord(*node);
    struct Case
    {
        const char* outputs;  // the stored "Outputs" list, null: as written
        bool legacy;
    } cases[] = {{nullptr, false}, {"[]", true}, {R"([{"Description": "Result", "Type": 8}])", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.outputs ? c.outputs : "as written");
        rapidjson::Document record;
        record.Parse(text.c_str());
        ASSERT_TRUE(record.HasMember("Outputs")) << text;
        if (c.outputs)
        {
            rapidjson::Document list;
            list.Parse(c.outputs);
            record["Outputs"].CopyFrom(list, record.GetAllocator());
        }
        ScopedCreationScope paste;
        auto* copy = dynamic_cast<VCVCombineNode*>(CreateNodeWithId(node->VXId(), record, kCvCombineNodeType, nullptr, glm::vec2(0.0f)));
        ASSERT_NE(copy, nullptr);
        copy->window = &window;
        EXPECT_EQ(copy->output == nullptr, c.legacy);
        EXPECT_EQ(copy->legacyBuild, c.legacy);
        Run(copy);
        EXPECT_FALSE(copy->IsWorkerRunning() && c.legacy);
    }
}

// The preview upload packs its three-byte rows tightly for itself; the unpack alignment every
// other upload counts on is left at what it was.
TEST_F(CvCombineNodeTest, PreviewUploadLeavesTheUnpackAlignmentAsItFoundIt)
{
    VCVCombineNode* node = MakeNode({63, 17});
    Feed(node, 0, Ramp(63, 17));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    RunToResult(node);
    ASSERT_TRUE(node->Combiner()->preview);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 4);
}
