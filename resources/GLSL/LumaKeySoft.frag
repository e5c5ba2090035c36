// A luma key with a soft ramp of width uSoft around the threshold.
uniform sampler2D tex0;
uniform float uLum;
uniform float uSoft;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    float luma = dot(texture(tex0, vTexCoord0.st).rgb, vec3(0.299, 0.587, 0.114));
    float soft = max(uSoft, 1e-6);
    float f = luma > uLum ? max(0.0, 0.5 * (1.0 - (luma - uLum) / soft)) : min(1.0, 0.5 + 0.5 * (uLum - luma) / soft);
    oColor = vec4(f, f, f, 1.0);
}
