// Captured by transform feedback: the colour of a texture at each coordinate.
uniform sampler2D uTexture;
in vec2 uvCoord;
out vec4 outColor;

void main() { outColor = textureLod(uTexture, uvCoord, 0.0); }
