// Keeps floating tool windows tidy: when the user collapses, expands, focuses or opens one,
// the other floating tool windows are collapsed into a column beside the viewport window.
#pragma once

class DockLayer;

class VXWindowController
{
public:
    // Stores the request when "CollapseUndocked" is on; a later request replaces an earlier one.
    void RequestArrange(unsigned int windowId);

    unsigned int requestedId = 0;  // Dear ImGui window id; 1 is a collapse, which names no window
    bool pending = false;
    bool collapseUndocked = true;  // the "CollapseUndocked" preference, read at start-up
};

// The process-wide controller, created on first use and never destroyed.
VXWindowController& GetWindowController();

// Reads "CollapseUndocked" (default on, written when missing) into the controller and connects
// its RequestArrange to WindowArrangementSignal. Once at start-up.
void ConnectWindowArrangement(VXWindowController& controller);

// Once per frame outside the drawing (after the workspace manager's step): serves the pending
// request, if any, and clears it. `dock` tells which windows are docked; null means none are.
void ArrangeFloatingWindows(VXWindowController& controller, const DockLayer* dock);
