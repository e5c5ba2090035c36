// A colour look-up in a 3D texture, at rgb or bgr.
uniform sampler2D tex0;
uniform sampler3D tex1;
uniform bool isCubeType;
in vec4 vTexCoord0;
out vec4 oColor;

void main()
{
    vec3 c = texture(tex0, vTexCoord0.st).rgb;
    oColor = vec4(texture(tex1, isCubeType ? c : c.bgr).rgb, 1.0);
}
