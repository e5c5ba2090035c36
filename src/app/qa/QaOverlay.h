// What the main window shows of the QA harness, over everything else it drew: while a
// recording or a replay runs, a frame around the window and the overlay text in a box at
// (100, 100) (the recorder's and the replay's each); after a replayed click, a fading circle
// where it was replayed.
#pragma once

#include <string>

// The frame's alpha is the timeline manager's blink value.
void DrawQaMainWindowOverlay();
// frameAlpha: the alpha of the frame round the window (0..1).
void DrawQaMainWindowOverlay(float frameAlpha);
// Start-up: the recorder's Author becomes the user's first and last name when either is set.
void ApplyQaAuthor(const std::string& firstName, const std::string& lastName);
