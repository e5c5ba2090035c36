// A soft edge whose bands' inner and outer edges run parallel: across such a band the fall-off
// is the distance from the inner edge over the band's width, a straight ramp, 1 on the inner
// edge and 0 on the outer one.
//
// Each corner carries its ramp's value in the texture coordinate's third component, and the
// rasteriser's interpolation gives every pixel its value. The inner quad is left to a plain copy.
uniform sampler2D tex0;
uniform bool uAlpha;
uniform float uExponent;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec4 c = texture(tex0, vTexCoord0.st);
    float g = clamp(vTexCoord0.p, 0.0, 1.0);
    if (uExponent != 1.0) g = pow(g, uExponent);
    // Where the fall-off is 0: transparent black, or, without alpha, black of the picture's own
    // alpha (over the opaque ground the blend gives opaque black, and an opaque picture is
    // written so). Chosen per pixel without a branch, which a software rasteriser would run
    // for every pixel of its block.
    if (uAlpha)
        oColor = g > 0.0 ? vec4(c.rgb / g, c.a * g) : vec4(0.0);
    else
        oColor = vec4(c.rgb * g, c.a);
}
