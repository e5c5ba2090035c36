// The colour depth of the renderer, bits per channel (8 or 10): the depth asked for at start
// (from "HdrMode") and the depth in force after the start-up check. Framebuffer creation and
// the texture-sharing and capture paths choose their pixel formats from the depth in force.
#pragma once

void SetColourDepths(int requested, int inForce);
int RequestedColourDepth();
int ColourDepthInForce();
