// An area's layout: a node program that processes an output area's picture (or a video
// output's root block) before it is shown. It is an object of the object model, so it is saved,
// undone and mirrored like any other, and at the same time the node window that edits it. Its
// program receives the area's picture at an "Input texture" node and hands its result back at an
// "Output texture" node.
//
// What an area's owner calls each frame, for an area with a layout:
//   EvaluateAreaLayout(area, picture);   // runs the program once for this frame
//   NodeTextureRef shown = area.GetTexture();  // the layout's result while UseLayout is on
// ContentArea reaches the layout through ContentAreaHooks (createLayout, layoutOutput,
// openLayout), which InstallAreaLayouts fills in.
#pragma once

#include "core/object/VXObject.h"
#include "core/util/NodeTexture.h"
#include "catalogue/VLayerWindow.h"

#include <cstdint>
#include <string>

class ContentArea;
class JsonWriter;
class VConnection;
class VLayerNode;
class VNodeInputOutput;

// Catalogue type of the node a new layout holds between its input and output, bypassed.
inline constexpr int32_t kLayoutDefaultWarpNodeType = 127;

class ContentAreaWindowEditor : public VXObject, public VLayerWindow
{
public:
    // An empty layout of the area (no nodes); the area's owner object becomes the window's
    // owner, so its wires and variables name the area.
    ContentAreaWindowEditor(uint32_t id, ContentArea* area);
    ~ContentAreaWindowEditor() override;

    // The layout of an area: the requested id when it is free (else the pending id). Without
    // JSON it gets the default program; with JSON it reads it, unless JSON reads are
    // suppressed (the caller reads it later with ReadJson).
    static ContentAreaWindowEditor* Create(uint32_t requestedId, ContentArea& area, const JsonValue* json = nullptr);

    // slot 0: "Parent" (the area's id), then the program's "Setup"; the caller wrote the
    // identity.
    void WriteJson(JsonWriter& writer) override;
    void OnPropertyChanged(int propertyId) override { (void)propertyId; }
    // Both bases name the window the same way.
    const char* GetName() override { return VLayerWindow::GetName(); }
    // "Area: <content object>-><target>###<window id>".
    std::string GetTitle() override;

    // A stored layout without a usable "Setup" comes back as the default program; otherwise
    // the stored program, whose first "Input texture" and first "Output texture" nodes become
    // the ends.
    void ReadJson(const JsonValue& value);
    // Fills an empty layout: Tick, Input texture -> Texture mesh warp (bypassed) -> Output
    // texture. A new layout therefore shows the picture unchanged.
    void BuildDefaultGraph();

    // Runs the program once for this frame with the area's picture (null: no picture). The
    // picture goes to the Input texture node; without one it is dropped.
    void Evaluate(const NodeTextureRef& picture);
    // The Output texture node's texture when that node ran in the last Evaluate; null
    // otherwise (no such node, not reached, or nothing connected to it).
    NodeTextureRef GetOutputTexture();

    // Opens the window (its open flag; the owner of the window list draws it).
    void OpenWindow();
    // The window with the program's node editors, while open.
    void DrawWindow();

    // The ends of the program. Nodes can leave the program (undo, a re-read); the ends are
    // checked against the node list before every use and found again when they left.
    VLayerNode* GetInputNode();
    VLayerNode* GetOutputNode();

    ContentArea* OwnerArea = nullptr;  // not owned: the area owns the layout
    VLayerNode* InputNode = nullptr;   // not owned; also in nodes
    VLayerNode* OutputNode = nullptr;  // not owned; also in nodes

private:
    // Points an end that is no longer a node of the program (or not of its type) at the
    // first node of the type, or at none.
    void RefreshEnds();
};

// The area's layout when it has one; null otherwise.
ContentAreaWindowEditor* AreaLayoutOf(const ContentArea& area);

// The per-frame step of an area's owner: runs the area's layout, when it has one, on the
// picture (for an output area, its input area's picture; for a root block, the output's).
// Afterwards ContentArea::GetTexture gives what the area shows.
void EvaluateAreaLayout(ContentArea& area, const NodeTextureRef& picture);

// A new wire from one pin to another with a fresh id (the pending id while objects are loaded
// or pasted), listed but not yet in a window; the caller adds it with AddConnection.
VConnection* CreateLayoutConnection(VNodeInputOutput* from, VNodeInputOutput* to);

// Fills ContentAreaHooks (createLayout, layoutOutput, openLayout); the outputs' registration
// calls them.
void InstallAreaLayouts();
void UninstallAreaLayouts();

// Undo and redo of a layout's creation and removal (object kind 37): the record names the
// area in "Parent".
struct ObjectUndoHandlers;
ObjectUndoHandlers AreaLayoutUndoHandlers();
