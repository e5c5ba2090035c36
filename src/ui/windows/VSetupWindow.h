// The editor window of a node that keeps its geometry in a setup object rather than in pins
// (crop, mask, soft edge and the warps): the node owns the window, the window owns or holds the
// setup object. This is what such nodes share: the edit colour saved as "EditCol", the
// editor-open state, opening and drawing the editor, and the window's part of the node's "Data".
// The pieces of their canvases and side panels are in MappingEditorFrame.h.
#pragma once

#include "ui/windows/VScrollableNodesWindow.h"

#include <glm/vec3.hpp>
#include <rapidjson/fwd.h>

#include <string>

class JsonWriter;
using JsonValue = rapidjson::Value;

class VSetupWindow : public VScrollableNodesWindow
{
public:
    // title: the visible name ("Mesh warp setup"); the edit colour starts random.
    explicit VSetupWindow(const char* title);
    ~VSetupWindow() override = default;

    std::string GetTitle() override;

    // The window's JSON (the value of the node's window key): "EditCol" where the window keeps
    // one, then the setup object under its own key.
    virtual void WriteJson(JsonWriter& writer) = 0;
    // Reads "EditCol" and hands the setup object's key to the object's reader; missing keys
    // leave the current state.
    virtual void ReadJson(const JsonValue& value) = 0;
    // Whether the window is still building helper structures (status "Rendering helper
    // structures" on the node).
    virtual bool BuildingHelpers() { return false; }
    // Whether the editor's arrow keys act on its points (the warps) while it is hovered.
    virtual bool UsesArrowKeys() { return false; }

    // Sets the open flag; an ImGui window of the title that exists is un-collapsed and focused.
    void OpenEditor();
    // Every frame while open: the window with canvas and settings panel, its rubber band
    // selection and the arrow-keys flag.
    void DrawEditor();
    bool IsEditorOpen() const { return open; }

    // The "UI" header with "Edit color" on the edit colour (MappingEditorFrame.h).
    bool DrawEditColourUi();

    // "EditCol": [r, g, b].
    void WriteEditColour(JsonWriter& writer) const;
    void ReadEditColour(const JsonValue& value);

    glm::vec3 EditColour{1.0f, 1.0f, 1.0f};
    // The active flag: set by the node while it processes the window's setup object (not
    // bypassed, with an input); without it the canvas shows "Bypass enabled" and no handles.
    bool DrivenByNode = false;
    // Set by the node each frame while a node input pin overrides one or more handle values.
    bool Overridden = false;
    // The canvas position of the last DrawCanvas, for SelectRect (MappingEditorFrame.h).
    glm::vec2 CanvasOrigin{0.0f, 0.0f};
};
