// A texture with a fixed colour outside its unit square, premultiplied, times factors.
uniform sampler2D tex0;
uniform vec4 uMultipliers;
uniform bool uFlipX;
uniform bool uFlipY;
uniform vec4 uFallbackColor;
in vec2 vTexCoord0;
out vec4 oColor;

void main()
{
    vec2 coord = vTexCoord0;
    if (uFlipX) coord.x = 1.0 - coord.x;
    if (uFlipY) coord.y = 1.0 - coord.y;
    bool inside = all(greaterThanEqual(coord, vec2(0.0))) && all(lessThanEqual(coord, vec2(1.0)));
    vec4 colour = inside ? texture(tex0, coord) : uFallbackColor;
    colour.rgb *= colour.a;
    oColor = colour * uMultipliers;
}
