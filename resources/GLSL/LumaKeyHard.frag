// White where the luma is at or below the threshold, black above.
uniform sampler2D tex0;
uniform float uLum;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    float luma = dot(texture(tex0, vTexCoord0.st).rgb, vec3(0.299, 0.587, 0.114));
    float f = luma > uLum ? 0.0 : 1.0;
    oColor = vec4(f, f, f, 1.0);
}
