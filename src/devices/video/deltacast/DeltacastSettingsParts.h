// The parts of the Deltacast receiver's and sender's settings view that are the same for both:
// the running stream's figures, the board and channel choice, and the board list's refresh.
// Main thread, inside a Dear ImGui window.
#pragma once

namespace deltacast
{
class DeltacastController;

// "<model> > <channel>", size, rate, frame and miss counts, and the scan; the caller adds the
// packing line.
void DrawStreamFacts(const DeltacastController& controller);
// The "Board" and "Channel" choices; the channels listed are the receive ("RX") or the
// transmit ("TX") ones.
void DrawBoardAndChannelChoice(DeltacastController& controller, bool receive);
// "Refresh", disabled while the stream runs: lists the boards again and logs how many.
void DrawRefreshBoardsButton(DeltacastController& controller);
}  // namespace deltacast
