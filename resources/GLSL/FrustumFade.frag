uniform vec3 color;
in float vFade;
out vec4 oColor;

void main() { oColor = vec4(color, clamp(vFade, 0.0, 1.0) * 0.25); }
