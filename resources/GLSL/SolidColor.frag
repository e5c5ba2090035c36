// One colour.
uniform vec4 color;
in vec4 vTexCoord0;
out vec4 oColor;

void main() { oColor = color; }
