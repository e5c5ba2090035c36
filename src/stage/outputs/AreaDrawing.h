// One output content area's picture drawn where the maps put it, shared by the video outputs'
// composite and the canvases' pictures handed to their receiving stage objects.
#pragma once

class GlProgram;
class NodeTexture;
class OutputContentArea;

// Into the bound target, with the texture-multiply program, at s target pixels per owner
// pixel: the area's corner at its dock, its picture turned by whole quarter turns and flipped
// in its own frame before the turn, at the given opacity.
void DrawPlacedArea(const GlProgram& program, const OutputContentArea& area, const NodeTexture& picture, float s,
                    float alpha);
