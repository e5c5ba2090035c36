// The warp engine's GLSL programs: the blend-shading program of the mesh and perspective
// families, each for 2D and rectangle textures, and the control-point marker program. A
// compile error's text goes to the console and the result is null.
#pragma once

#include "render/shaders/GlProgram.h"

#include <string>

namespace warping
{
// The optional parts of the blend-shading program. A program built without one behaves as if
// its switch were off: no gamma test pattern (uGammaMode false), no edit overlay (uEditMode
// false), no soft-edge ramp (every edge width 0, so the ramp would leave the picture as it is).
enum WarpBranch : unsigned
{
    WarpBranch_GammaTest = 1u << 0,
    WarpBranch_EditMode = 1u << 1,
    WarpBranch_SoftEdges = 1u << 2,
    WarpBranch_All = WarpBranch_GammaTest | WarpBranch_EditMode | WarpBranch_SoftEdges,
};

GlProgramRef BuildWarpProgram(bool rectangle, bool mesh, unsigned branches = WarpBranch_All);
GlProgramRef BuildMarkerProgram();
// The fragment source of one variant (for checks).
std::string WarpFragmentSource(bool rectangle, bool mesh, unsigned branches = WarpBranch_All);
}  // namespace warping
