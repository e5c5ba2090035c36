// A two-colour gradient over the target.
in vec4 vTexCoord0;
out vec4 oColor;

#include "Gradient.glsl"

void main() { oColor = GradientColour(vTexCoord0.st); }
