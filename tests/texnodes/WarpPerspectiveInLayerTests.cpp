// Editor-backed texture nodes in a real layer program. A Texture perspective warp node: a corner
// edit, then the node's deletion, undone and redone in turn; the node comes back around its warp
// object with the stored id, so the corner edit recorded before the deletion still undoes on the
// object that came back; a Texture crop node does the same with its crop object, and a mesh
// warp and a warp & blend node with their warp objects and an option set before. The editor
// objects of the Texture warp & blend and CV Combine nodes: a record of the object's removal and
// one of its creation undo and redo on the object the node holds, which comes back to the state
// the record kept; the node keeps its object. Each editor node pasted twice through the
// window's clipboard holds a setup object of its own.
#include "TextureTestKit.h"
#include "catalogue/CatalogueRegistration.h"
#include "catalogue/VLayerWindow.h"
#include "layers/LayerTestKit.h"
#include "mapping/VWarpPerspectiveWindow.h"
#include "mapping/WarpAndBlend.h"
#include "mapping/WarpPerspectiveBase.h"
#include "texnodes/TextureCropNode.h"
#include "texnodes/TextureWarpNode.h"
#include "texnodes/TextureWarpMeshNode.h"
#include "texnodes/TextureSoftedgeNode.h"
#include "core/util/ObjectHousekeeping.h"
#include "mapping/SoftedgeBase.h"
#include "mapping/WarpBase.h"
#include "ui/CropBase.h"
#include "ui/windows/VCropWindow.h"
#include "texnodes/TextureWarpPerspectiveNode.h"
#include "texnodes/TextureMaskNode.h"
#include "texnodes/PolygonMask.h"
#include "texnodes/PolygonObjects.h"
#include "texnodes/VMaskWindow.h"
#include "texnodes/cv/CvCombineNode.h"
#include "texnodes/cv/CvCombiner.h"

#include <functional>

namespace
{
class WarpPerspectiveInLayerTest : public layertest::LayerTest
{
protected:
    void SetUp() override
    {
        layertest::LayerTest::SetUp();
        // Deleted nodes come back through the catalogue's undo of layer elements.
        registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    }
    static VTextureWarpPerspectiveNode* Find(VLayer* layer)
    {
        for (VLayerNode* n : layer->nodes)
            if (auto* p = dynamic_cast<VTextureWarpPerspectiveNode*>(n)) return p;
        return nullptr;
    }
};
}  // namespace

TEST_F(WarpPerspectiveInLayerTest, ACornerEditAndTheNodesDeletionUndoAndRedoInTurn)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 100.0f);
    auto* node = AddNode<VTextureWarpPerspectiveNode>(layer, kTextureWarpPerspectiveNodeType);
    ASSERT_NE(node, nullptr);
    const uint32_t nodeId = node->VXId(), warpId = node->Warp()->VXId();
    undo->ClearHistory();

    // The editor's way: one change batch flushed as one undo entry.
    node->Warp()->Nodes.BeginBatch();
    node->window->MoveCorner(1, {-0.25f, 0.125f});
    node->Warp()->Nodes.FlushChanges();
    ASSERT_EQ(undo->History().size(), 1u);

    SetElementSelected(*node, true);
    undo->BeginTransaction("");
    ASSERT_GT(layer->DeleteSelection(), 0);
    undo->EndTransaction(true);
    EXPECT_EQ(FindObjectById(nodeId), nullptr);
    EXPECT_EQ(FindObjectById(warpId), nullptr);

    ASSERT_TRUE(undo->Undo());
    node = Find(layer);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->VXId(), nodeId);
    ASSERT_EQ(node->Warp()->VXId(), warpId);
    EXPECT_EQ(node->Warp()->Nodes.items[1], glm::vec2(0.75f, 0.125f));
    EXPECT_EQ(node->Warp()->Engine->GetControlPoint(1), glm::vec2(0.75f, 0.125f));

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Warp()->Nodes.items[1], glm::vec2(1.0f, 0.0f));
    EXPECT_EQ(node->Warp()->Engine->GetControlPoint(1), glm::vec2(1.0f, 0.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(node->Warp()->Nodes.items[1], glm::vec2(0.75f, 0.125f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(Find(layer), nullptr);
    EXPECT_EQ(FindObjectById(warpId), nullptr);
}

// A crop corner edit, then the crop node's deletion: undoing the deletion brings the node back
// around its crop object with the stored id and the edited corner, and undoing on takes the
// corner edit back on the object that came back.
TEST_F(WarpPerspectiveInLayerTest, ACropCornerEditAndTheNodesDeletionUndoAndRedoInTurn)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 100.0f);
    auto* node = AddNode<VTextureCropNode>(layer, kTextureCropNodeType);
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->Crop(), nullptr);
    const uint32_t nodeId = node->VXId(), cropId = node->Crop()->VXId();
    undo->ClearHistory();

    // The editor's way: a stored corner, committed when the handle is let go.
    node->Crop()->upperLeft.Store({0.25f, 0.125f});
    node->Crop()->upperLeft.Commit();
    ASSERT_EQ(undo->History().size(), 1u);

    SetElementSelected(*node, true);
    undo->BeginTransaction("");
    ASSERT_GT(layer->DeleteSelection(), 0);
    undo->EndTransaction(true);
    EXPECT_EQ(FindObjectById(nodeId), nullptr);
    EXPECT_EQ(FindObjectById(cropId), nullptr) << "the crop goes with its editor";

    auto find = [layer]() -> VTextureCropNode* {
        for (VLayerNode* n : layer->nodes)
            if (auto* c = dynamic_cast<VTextureCropNode*>(n)) return c;
        return nullptr;
    };
    ASSERT_TRUE(undo->Undo());
    node = find();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->VXId(), nodeId);
    ASSERT_NE(node->Crop(), nullptr);
    ASSERT_EQ(node->Crop()->VXId(), cropId);
    EXPECT_EQ(node->Crop()->upperLeft.Value(), glm::vec2(0.25f, 0.125f));

    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(node->Crop()->upperLeft.Value(), glm::vec2(0.0f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(node->Crop()->upperLeft.Value(), glm::vec2(0.25f, 0.125f));
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(find(), nullptr);
    EXPECT_EQ(FindObjectById(cropId), nullptr);
}

// A mesh warp's, a warp & blend's and a soft edge's option set, then the node deleted: undoing
// the deletion brings the node back around its setup object with the stored id and the option;
// redoing takes both away again, and undoing the option's edit acts on the object that came back.
TEST_F(WarpPerspectiveInLayerTest, AnEditorNodesDeletionUndoesAroundItsSetupObject)
{
    struct Kind
    {
        const char* what;
        int type;
        std::function<VXObject*(VLayerNode*)> warp;
        std::function<void(VXObject*)> edit;
        std::function<bool(VXObject*)> edited;
    } kinds[] = {
        {"warp & blend", kTextureWarpNodeType,
         [](VLayerNode* n) -> VXObject* { return static_cast<VTextureWarpNode*>(n)->Warp(); },
         [](VXObject* o) { static_cast<WarpAndBlend*>(o)->Exponent.Set(3.0f); },
         [](VXObject* o) { return static_cast<WarpAndBlend*>(o)->Exponent.Value() == 3.0f; }},
        {"mesh warp", kTextureWarpMeshNodeType,
         [](VLayerNode* n) -> VXObject* { return static_cast<VTextureWarpMeshNode*>(n)->Warp(); },
         [](VXObject* o) { static_cast<WarpBase*>(o)->Background.Set(false); },  // on by default
         [](VXObject* o) { return !static_cast<WarpBase*>(o)->Background.Value(); }},
        {"softedge", kTextureSoftedgeNodeType,
         [](VLayerNode* n) -> VXObject* { return static_cast<VTextureSoftedgeNode*>(n)->Object(); },
         [](VXObject* o) { static_cast<SoftedgeBase*>(o)->Exp.Set(3.0f); },
         [](VXObject* o) { return static_cast<SoftedgeBase*>(o)->Exp.Value() == 3.0f; }},
    };
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 100.0f);
    for (const Kind& k : kinds)
    {
        SCOPED_TRACE(k.what);
        VLayerNode* node = AddNode(layer, k.type);
        ASSERT_NE(node, nullptr);
        const uint32_t nodeId = node->VXId(), warpId = k.warp(node)->VXId();
        undo->ClearHistory();
        k.edit(k.warp(node));
        ASSERT_EQ(undo->History().size(), 1u);
        ASSERT_TRUE(k.edited(k.warp(node)));

        SetElementSelected(*node, true);
        undo->BeginTransaction("");
        ASSERT_GT(layer->DeleteSelection(), 0);
        undo->EndTransaction(true);
        EXPECT_EQ(FindObjectById(nodeId), nullptr);
        EXPECT_EQ(FindObjectById(warpId), nullptr) << "the warp goes with its node";

        ASSERT_TRUE(undo->Undo());
        node = dynamic_cast<VLayerNode*>(FindObjectById(nodeId));
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(k.warp(node)->VXId(), warpId);
        EXPECT_EQ(FindObjectById(warpId), k.warp(node));
        EXPECT_TRUE(k.edited(k.warp(node)));
        ASSERT_TRUE(undo->Undo());
        EXPECT_FALSE(k.edited(k.warp(node)));
        ASSERT_TRUE(undo->Redo());
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(FindObjectById(nodeId), nullptr);
        EXPECT_EQ(FindObjectById(warpId), nullptr);
    }
}

namespace
{
class EditorObjectUndoTest : public layertest::LayerTest
{
protected:
    void SetUp() override
    {
        layertest::LayerTest::SetUp();
        registrar->Register(Subsystem_NodeCatalogue, RegisterNodeCatalogue, UnregisterNodeCatalogue);
        registrar->Register(Subsystem_TextureNodes, RegisterTextureNodes, UnregisterTextureNodes);
    }
};

struct Case
{
    const char* what;
    int nodeType;
    std::function<VXObject*(VLayerNode*)> objectOf;  // the node's editor object
    std::function<void(VXObject*, int)> set;                        // a value of its record
    std::function<int(VXObject*)> get;
};
}  // namespace

TEST_F(EditorObjectUndoTest, RemovalAndCreationRecordsUndoAndRedoOnTheObjectItsNodeHolds)
{
    const Case cases[] = {
        {"warp and blend", kTextureWarpNodeType,
         [](VLayerNode* node) -> VXObject* {
             auto* warp = dynamic_cast<VTextureWarpNode*>(node);
             return warp ? warp->Warp() : nullptr;
         },
         [](VXObject* o, int v) { static_cast<WarpAndBlend*>(o)->Exponent.SetSilently(static_cast<float>(v)); },
         [](VXObject* o) { return static_cast<int>(static_cast<WarpAndBlend*>(o)->Exponent.Value()); }},
        {"combiner", kCvCombineNodeType,
         [](VLayerNode* node) -> VXObject* {
             auto* combine = dynamic_cast<VCVCombineNode*>(node);
             return combine ? combine->Combiner() : nullptr;
         },
         [](VXObject* o, int v) { static_cast<CVCombiner*>(o)->OperationType.SetSilently(v); },
         [](VXObject* o) { return static_cast<CVCombiner*>(o)->OperationType.Value(); }},
    };
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 100.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VXObject* object = c.objectOf(AddNode(layer, c.nodeType));
        ASSERT_NE(object, nullptr);
        const uint32_t id = object->VXId();
        undo->ClearHistory();

        // Removed with the state 3, then changed: undoing the removal brings 3 back.
        c.set(object, 3);
        undo->BeginTransaction("");
        undo->RecordObjectRemoved(*object);
        undo->EndTransaction(true);
        c.set(object, 1);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(c.get(object), 3);
        // Redoing the removal leaves the object to its node.
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(FindObjectById(id), object);

        // Created with the state 2: undoing is left to the node, redoing brings 2 back.
        c.set(object, 2);
        undo->BeginTransaction("");
        undo->RecordObjectCreated(*object);
        undo->EndTransaction(true);
        ASSERT_TRUE(undo->Undo());
        EXPECT_EQ(FindObjectById(id), object);
        c.set(object, 0);
        ASSERT_TRUE(undo->Redo());
        EXPECT_EQ(c.get(object), 2);
    }
}

// Copy and paste through the window's clipboard, twice, of each editor node whose setup object
// lives in the master list: every copy holds an object of its own, listed under an id of its
// own, so that an edit in one editor never moves another copy's geometry.
TEST_F(WarpPerspectiveInLayerTest, EachPastedEditorNodeHoldsASetupObjectOfItsOwn)
{
    struct Case
    {
        int type;
        VXObject* (*setup)(VLayerNode*);
    };
    const Case cases[] = {
        {kTextureCropNodeType, [](VLayerNode* n) -> VXObject* { return static_cast<VTextureCropNode*>(n)->Crop(); }},
        {kTextureWarpMeshNodeType, [](VLayerNode* n) -> VXObject* { return static_cast<VTextureWarpMeshNode*>(n)->Warp(); }},
        {kTextureWarpNodeType, [](VLayerNode* n) -> VXObject* { return static_cast<VTextureWarpNode*>(n)->Warp(); }},
        {kTextureSoftedgeNodeType, [](VLayerNode* n) -> VXObject* { return static_cast<VTextureSoftedgeNode*>(n)->Object(); }},
        {kTextureWarpPerspectiveNodeType,
         [](VLayerNode* n) -> VXObject* { return static_cast<VTextureWarpPerspectiveNode*>(n)->Warp(); }},
    };
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 100.0f);
    for (const Case& c : cases)
    {
        VLayerNode* node = AddNode<VLayerNode>(layer, c.type);
        ASSERT_NE(node, nullptr) << c.type;
        layer->ClearSelection();
        SetElementSelected(*node, true);
        layer->WriteSelectionToClipboard(false);
        for (int i = 1; i <= 2; ++i)
        {
            layer->ClearSelection();
            layer->menuAnchor = glm::vec2(100.0f * static_cast<float>(i));
            layer->PasteClipboard();
            layer->ApplyPendingEdits();
        }
        std::vector<VXObject*> objects;
        for (VLayerNode* n : layer->nodes)
            if (n->TypeId() == c.type) objects.push_back(c.setup(n));
        ASSERT_EQ(objects.size(), 3u) << c.type;
        for (size_t i = 0; i < objects.size(); ++i)
        {
            ASSERT_NE(objects[i], nullptr) << c.type;
            EXPECT_EQ(FindObjectById(objects[i]->VXId()), objects[i]) << c.type << " copy " << i;
            for (size_t j = 0; j < i; ++j) EXPECT_NE(objects[i]->VXId(), objects[j]->VXId()) << c.type;
        }
    }
}

// A Texture mask node's deletion, undone and redone: the node comes back with its polygons
// under their stored ids (one each, no copies), so a polygon edit recorded before the deletion
// still undoes on the polygon that came back; redoing the deletion removes them all again.
TEST_F(WarpPerspectiveInLayerTest, AMaskNodesDeletionUndoesAroundItsPolygons)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 100.0f);
    auto* node = AddNode<VTextureMaskNode>(layer, kTextureMaskNodeType);
    ASSERT_NE(node, nullptr);
    node->window->AddPolygon();
    node->window->AddPolygon();
    ASSERT_EQ(node->Mask()->polygons.size(), 2u);
    const uint32_t nodeId = node->VXId();
    const uint32_t polygonIds[2] = {node->Mask()->polygons[0]->VXId(), node->Mask()->polygons[1]->VXId()};
    undo->ClearHistory();
    node->Mask()->polygons[1]->Swap.Set(true);
    ASSERT_EQ(undo->History().size(), 1u);

    auto polygonsOf = [](VLayerNode* n) { return static_cast<VTextureMaskNode*>(n)->Mask()->polygons; };
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        SetElementSelected(*node, true);
        undo->BeginTransaction("");
        ASSERT_GT(layer->DeleteSelection(), 0);
        undo->EndTransaction(true);
        layer->ApplyPendingEdits();
        EXPECT_EQ(FindObjectById(nodeId), nullptr);
        for (uint32_t id : polygonIds) EXPECT_EQ(FindObjectById(id), nullptr) << "the polygons go with their node";

        ASSERT_TRUE(undo->Undo());
        layer->ApplyPendingEdits();
        node = dynamic_cast<VTextureMaskNode*>(FindObjectById(nodeId));
        ASSERT_NE(node, nullptr);
        ASSERT_EQ(polygonsOf(node).size(), 2u) << "each polygon once";
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ(polygonsOf(node)[i]->VXId(), polygonIds[i]);
            EXPECT_EQ(FindObjectById(polygonIds[i]), polygonsOf(node)[i]);
            EXPECT_EQ(polygonsOf(node)[i]->parent, nodeId);
        }
        EXPECT_TRUE(polygonsOf(node)[1]->Swap.Value());
        if (round == 0)
        {
            // Back past the deletion to the edit, then forward again to the node as it was.
            ASSERT_TRUE(undo->Undo());
            EXPECT_FALSE(polygonsOf(node)[1]->Swap.Value());
            ASSERT_TRUE(undo->Redo());
            EXPECT_TRUE(polygonsOf(node)[1]->Swap.Value());
            ASSERT_TRUE(undo->Redo());
            layer->ApplyPendingEdits();
            EXPECT_EQ(FindObjectById(nodeId), nullptr);
            for (uint32_t id : polygonIds) EXPECT_EQ(FindObjectById(id), nullptr);
            ASSERT_TRUE(undo->Undo());
            layer->ApplyPendingEdits();
            node = dynamic_cast<VTextureMaskNode*>(FindObjectById(nodeId));
            ASSERT_NE(node, nullptr);
            ASSERT_EQ(polygonsOf(node).size(), 2u);
            undo->ClearHistory();
        }
    }
}

// A polygon added and one deleted in the mask editor, then the node deleted: undoing all three
// in turn finds the node that came back for the polygon steps, and redoing them goes forward
// through the same states.
TEST_F(WarpPerspectiveInLayerTest, PolygonStepsUndoAndRedoAcrossTheMaskNodesDeletion)
{
    VLayer* layer = MakeLayer(MakeTimeline(), 0.0f, 100.0f);
    auto* node = AddNode<VTextureMaskNode>(layer, kTextureMaskNodeType);
    ASSERT_NE(node, nullptr);
    const uint32_t nodeId = node->VXId();
    node->window->AddPolygon();
    undo->ClearHistory();
    node->window->AddPolygon();
    const uint32_t added = node->Mask()->polygons[1]->VXId();
    node->window->SelectPolygon(node->Mask()->polygons[0]);
    const uint32_t first = node->Mask()->polygons[0]->VXId();
    node->window->DeleteSelectedPolygon();
    ASSERT_EQ(undo->History().size(), 2u);
    SetElementSelected(*node, true);
    undo->BeginTransaction("");
    ASSERT_GT(layer->DeleteSelection(), 0);
    undo->EndTransaction(true);
    layer->ApplyPendingEdits();
    auto mask = [&] { auto* n = dynamic_cast<VTextureMaskNode*>(FindObjectById(nodeId)); return n ? n->Mask() : nullptr; };
    ASSERT_TRUE(undo->Undo());
    layer->ApplyPendingEdits();
    ASSERT_NE(mask(), nullptr);
    ASSERT_EQ(mask()->polygons.size(), 1u);
    EXPECT_EQ(mask()->polygons[0]->VXId(), added);
    ASSERT_TRUE(undo->Undo());  // the deletion of the first polygon
    ASSERT_EQ(mask()->polygons.size(), 2u);
    EXPECT_NE(FindObjectById(first), nullptr);
    ASSERT_TRUE(undo->Undo());  // the addition
    ASSERT_EQ(mask()->polygons.size(), 1u);
    EXPECT_EQ(FindObjectById(added), nullptr);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(mask()->polygons.size(), 2u);
    ASSERT_TRUE(undo->Redo());
    ASSERT_EQ(mask()->polygons.size(), 1u);
    ASSERT_TRUE(undo->Redo());
    layer->ApplyPendingEdits();
    EXPECT_EQ(mask(), nullptr);
    EXPECT_EQ(FindObjectById(added), nullptr);
    ASSERT_TRUE(undo->Undo());
    layer->ApplyPendingEdits();
    ASSERT_NE(mask(), nullptr);
    ASSERT_EQ(mask()->polygons.size(), 1u);
}
