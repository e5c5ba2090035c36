// The texture upside down.
uniform sampler2D tex0;
in vec4 vTexCoord0;
out vec4 oColor;

void main() { oColor = texture(tex0, vec2(vTexCoord0.s, 1.0 - vTexCoord0.t)); }
