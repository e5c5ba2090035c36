// Linear and radial two-colour gradients in pixels (y down). A gradient of zero length is the
// first colour (linear) or the second (radial), never a division by zero.
uniform vec2 uP1;
uniform vec2 uGradVec;  // the second point
uniform vec4 uCol1;
uniform vec4 uCol2;
uniform vec2 uResolution;
#ifdef VX_VARIANT
// Built once per kind: only that kind's formula is compiled.
const int uMode = VX_VARIANT;
#else
uniform int uMode;
#endif
uniform float uOpacity;

vec4 GradientColour(vec2 uv)
{
    vec2 p = vec2(uv.x, 1.0 - uv.y) * uResolution;
    vec2 axis = uGradVec - uP1;
    float len2 = dot(axis, axis);
    if (uMode == 0)
    {
        float t = len2 > 0.0 ? dot(p - uP1, axis) / len2 : 0.0;
        return uCol1 * (1.0 - t) + uCol2 * t;
    }
    if (uMode == 1)
    {
        if (len2 <= 0.0) return uCol2;
        float f = length(p - uP1) / sqrt(len2);
        return f >= 1.0 ? uCol2 : uCol1 * (1.0 - f) + uCol2 * f;
    }
    return vec4(uOpacity, uOpacity, uOpacity, 1.0);
}
