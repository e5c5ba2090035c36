// The layer's own event nodes over real layer frames: a bypassed On Begin lets its layer start
// without running its chain while the Tick node still runs every active frame, and On End runs
// once as the layer leaves.
#include "layers/LayerTestKit.h"

#include "logic/EventNodes.h"

using layertest::LayerTest;

TEST_F(LayerTest, ABypassedOnBeginStartsItsLayerQuietlyWhileTickRunsEveryFrame)
{
    layertest::TestTimeline* timeline = MakeTimeline();
    timeline->playhead = 1.0;
    VLayer* layer = MakeLayer(timeline, 5.0f, 10.0f);
    VLayerNode* begin = AddNode(layer, kOnLayerBeginNodeType);
    VLayerNode* tick = AddNode(layer, kOnTickNodeType);
    VLayerNode* end = AddNode(layer, kOnLayerEndNodeType);
    auto* began = AddNode<layertest::CountingNode>(layer, layertest::kCountingNodeType);
    auto* ticked = AddNode<layertest::CountingNode>(layer, layertest::kCountingNodeType);
    auto* ended = AddNode<layertest::CountingNode>(layer, layertest::kCountingNodeType);
    Wire(layer, begin->outputs[0], began->InLife);
    Wire(layer, tick->outputs[0], ticked->InLife);
    Wire(layer, end->outputs[0], ended->InLife);
    begin->Passthrough.SetSilently(true);

    struct Step
    {
        double playhead;
        int began, ticked, ended;
    };
    const Step steps[] = {
        {1.0, 0, 0, 0},   // before the layer
        {6.0, 0, 1, 0},   // starting: On Begin bypassed, Tick runs
        {7.0, 0, 2, 0},   // active
        {8.0, 0, 3, 0},
        {20.0, 0, 3, 1},  // ending: On End once, no Tick
        {21.0, 0, 3, 1},  // resting
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.playhead);
        timeline->playhead = s.playhead;
        Frame({layer});
        EXPECT_EQ(began->updates, s.began);
        EXPECT_EQ(ticked->updates, s.ticked);
        EXPECT_EQ(ended->updates, s.ended);
    }
    // Not bypassed, the next start runs its chain once.
    begin->Passthrough.SetSilently(false);
    timeline->playhead = 6.0;
    Frame({layer});
    EXPECT_EQ(began->updates, 1);
}
