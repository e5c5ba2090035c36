// A vignette towards a colour, from an inner to an outer radius about the centre.
uniform sampler2D uTex0;
uniform vec4 vigColor;
uniform float vigInner;
uniform float vigOuter;
uniform float vigFalloff;
in vec4 vTexCoord0;
out vec4 oColor;

// smoothstep that also takes a falling edge (edge0 > edge1). Equal edges are a hard edge that
// keeps the picture inside the radius and gives the colour beyond, as an inner radius just short
// of the outer one does: the vignette's own sense, not the dark centre of an inner radius
// beyond the outer.
float EdgeStep(float edge0, float edge1, float x)
{
    if (edge0 == edge1) return x < edge0 ? 1.0 : 0.0;
    float t = clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void main()
{
    vec2 uv = vTexCoord0.st;
    vec4 c = texture(uTex0, uv);
    float d = distance(uv, vec2(0.5));
    // Falloff 0 is no vignette: the picture everywhere, also where the edge is 0 (pow(0, 0) is
    // left to the driver).
    float f = vigFalloff > 0.0 ? pow(EdgeStep(vigOuter, vigInner, d), vigFalloff) : 1.0;
    vec3 full = mix(vigColor.rgb, c.rgb, f);
    oColor = vec4(mix(c.rgb, full, vigColor.a), c.a);
}
