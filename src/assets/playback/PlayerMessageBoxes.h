// Message boxes of the video player: what its decoders' set-up wants the operator to see (a
// programme that does not compile, textures that cannot be made) is queued where it happens,
// in the middle of a frame's drawing, and the main window shows the boxes one at a time as
// modal boxes with an OK button. Unlike a system message box it never holds up the drawing of
// the outputs. Main thread only.
#pragma once

#include <deque>
#include <string>

struct PlayerMessageBox
{
    std::string caption;
    std::string text;
};

// Queues a box; one with the same caption and text that still waits is not queued again (the
// set-up is tried again every frame).
void ShowPlayerMessageBox(const char* caption, const std::string& text);
const std::deque<PlayerMessageBox>& PendingPlayerMessageBoxes();
void ClearPlayerMessageBoxes();
// In a Dear ImGui frame of the main window: the first waiting box, centred; OK (or Enter or
// Escape) takes it away. True while a box shows.
bool DrawPlayerMessageBoxes();
