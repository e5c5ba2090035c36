// The warp engine's GLSL programs: the blend-shading program of the mesh and perspective
// families, each for 2D and rectangle textures, and the control-point marker program. A
// compile error's text goes to the console and the result is null.
#pragma once

#include "render/shaders/GlProgram.h"

#include <string>

namespace warping
{
GlProgramRef BuildWarpProgram(bool rectangle, bool mesh);
GlProgramRef BuildMarkerProgram();
// The fragment source of one variant (for checks).
std::string WarpFragmentSource(bool rectangle, bool mesh);
}  // namespace warping
