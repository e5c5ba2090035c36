// What the main window shows of the QA harness, over everything else it drew: while a
// recording or a replay runs, a frame around the window and the overlay text in a box at
// (100, 100); while a replay runs, a fading circle where the last button event was replayed.
#pragma once

#include <string>

void DrawQaMainWindowOverlay();
// Start-up: the recorder's Author becomes the user's first and last name when either is set.
void ApplyQaAuthor(const std::string& firstName, const std::string& lastName);
