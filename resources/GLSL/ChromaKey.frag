// A chroma key on the colour-difference plane: mask 0 is keyed out, 1 kept, in between the key
// colour is subtracted; with feather the mask itself is the output.
uniform sampler2D tex0;
uniform vec4 keyRGBA;
uniform vec2 keyCC;
uniform vec2 range;
uniform bool feather;
in vec4 vTexCoord0;
out vec4 oColor;

// smoothstep that also takes a falling edge (edge0 > edge1) and equal edges.
float EdgeStep(float edge0, float edge1, float x)
{
    if (edge0 == edge1) return x < edge0 ? 0.0 : 1.0;
    float t = clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void main()
{
    vec4 src = texture(tex0, vTexCoord0.st);
    float Y = 0.299 * src.r + 0.587 * src.g + 0.114 * src.b;
    vec2 cc = vec2((src.b - Y) * 0.565, (src.r - Y) * 0.713);
    float mask = EdgeStep(range.x, range.y, distance(keyCC, cc));
    if (feather) oColor = vec4(mask, mask, mask, 1.0);
    else if (mask == 0.0) oColor = vec4(0.0);
    else if (mask == 1.0) oColor = src;
    else oColor = max(src - (1.0 - mask) * keyRGBA, vec4(0.0));
}
