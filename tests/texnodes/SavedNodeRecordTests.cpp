// The frame delay, LUT, background subtraction, file text and one-program nodes written into a
// project record and made again from it by the node loader: every value set on a parameter pin,
// and the LUT's path and the distort's fisheye, come back as they were saved.
#include "TextureTestKit.h"

#include "graph/pins/StringPins.h"
#include "support/ObjectRecordText.h"
#include "texnodes/FileTextNodes.h"
#include "texnodes/FrameDelayNode.h"
#include "texnodes/SimpleShaderNodes.h"
#include "texnodes/TextureLutNode.h"
#include "texnodes/cv/CvBackgroundSubtractionNode.h"

#include <rapidjson/document.h>

#include <functional>

using namespace texturetest;

TEST_F(TextureNodeTest, SavedRecordsOfTheseNodesReadBackWithTheirValues)
{
    struct Case
    {
        int type;
        std::function<void(VLayerNode&)> set;
        std::function<void(VLayerNode&)> check;
    };
    const Case cases[] = {
        {kAddFrameDelayNodeType,
         [](VLayerNode& n) {
             auto& d = dynamic_cast<VXAddFrameDelayNode&>(n);
             d.delayPin->value.SetSilently(3);
             d.resolutionPin->value.SetSilently(glm::ivec2(640, 360));
         },
         [](VLayerNode& n) {
             auto& d = dynamic_cast<VXAddFrameDelayNode&>(n);
             EXPECT_EQ(d.delayPin->GetValue(), 3);
             EXPECT_EQ(d.resolutionPin->GetValue(), glm::ivec2(640, 360));
         }},
        {kTextureLutNodeType, [](VLayerNode& n) { dynamic_cast<VTextureLUTNode&>(n).LutPath.SetText("/shows/grades/warm.3dl"); },
         [](VLayerNode& n) { EXPECT_EQ(dynamic_cast<VTextureLUTNode&>(n).Path(), "/shows/grades/warm.3dl"); }},
        {kCvBackgroundSubtractionNodeType,
         [](VLayerNode& n) {
             auto& m = dynamic_cast<VCVBackgroundSubtractionMOG2Node&>(n);
             m.historyPin->value.SetSilently(500);
             m.learnRatePin->value.SetSilently(0.25f);
             m.variancePin->value.SetSilently(16.0f);
             m.shadowsPin->value.SetSilently(false);
         },
         [](VLayerNode& n) {
             auto& m = dynamic_cast<VCVBackgroundSubtractionMOG2Node&>(n);
             EXPECT_EQ(m.historyPin->GetValue(), 500);
             EXPECT_FLOAT_EQ(m.learnRatePin->GetValue(), 0.25f);
             EXPECT_FLOAT_EQ(m.variancePin->GetValue(), 16.0f);
             EXPECT_FALSE(m.shadowsPin->GetValue());
         }},
        {kReadFromFileNodeType, [](VLayerNode& n) { dynamic_cast<VXReadFromFileNode&>(n).filePath->value.SetSilently("/cues/é 1.txt"); },
         [](VLayerNode& n) { EXPECT_EQ(dynamic_cast<VXReadFromFileNode&>(n).filePath->GetValue(), "/cues/é 1.txt"); }},
        {kWriteToFileNodeType,
         [](VLayerNode& n) {
             auto& w = dynamic_cast<VXWriteToFileNode&>(n);
             w.filePath->value.SetSilently("/logs/show.txt");
             w.text->value.SetSilently("GO \"12\"\n");
             w.append->value.SetSilently(true);
         },
         [](VLayerNode& n) {
             auto& w = dynamic_cast<VXWriteToFileNode&>(n);
             EXPECT_EQ(w.filePath->GetValue(), "/logs/show.txt");
             EXPECT_EQ(w.text->GetValue(), "GO \"12\"\n");
             EXPECT_TRUE(w.append->GetValue());
         }},
        {kTextureLumaKeyNodeType,
         [](VLayerNode& n) {
             auto& k = dynamic_cast<VTextureLumaNode&>(n);
             k.luminancePin->value.SetSilently(200);
             k.softnessPin->value.SetSilently(0);
         },
         [](VLayerNode& n) {
             auto& k = dynamic_cast<VTextureLumaNode&>(n);
             EXPECT_EQ(k.luminancePin->GetValue(), 200);
             EXPECT_EQ(k.softnessPin->GetValue(), 0);
         }},
        {kTextureDistortNodeType,
         [](VLayerNode& n) {
             auto& t = dynamic_cast<VTextureDistortNode&>(n);
             t.k1->value.SetSilently(0.3f);
             t.fisheyePin->value.SetSilently(true);
         },
         [](VLayerNode& n) {
             auto& t = dynamic_cast<VTextureDistortNode&>(n);
             EXPECT_FLOAT_EQ(t.k1->GetValue(), 0.3f);
             EXPECT_TRUE(t.fisheyePin->GetValue());
         }},
        {kTextureInvertNodeType, [](VLayerNode& n) { dynamic_cast<VTextureInvertNode&>(n).channels[3]->value.SetSilently(true); },
         [](VLayerNode& n) {
             auto& i = dynamic_cast<VTextureInvertNode&>(n);
             for (int c = 0; c < 4; ++c) EXPECT_TRUE(i.channels[c]->GetValue()) << c;
         }},
    };
    uint32_t nextId = 7000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        auto* node = Make<VLayerNode>(c.type);
        ASSERT_NE(node, nullptr);
        c.set(*node);
        const std::string json = vxtest::ObjectRecordText(*node);
        rapidjson::Document doc;
        doc.Parse(json.c_str());
        ASSERT_FALSE(doc.HasParseError());
        RemoveObject(node);
        VLayerNode* again = CreateNodeWithId(nextId++, doc, c.type, nullptr, glm::vec2(0.0f));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->TypeId(), c.type);
        c.check(*again);
    }
}
