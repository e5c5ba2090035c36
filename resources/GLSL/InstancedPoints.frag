// Vertex colour, optionally lit from the viewer.
uniform bool uShade;
in vec3 vNormal;
in vec4 vColor;
out vec4 oColor;

void main()
{
    float diffuse = uShade ? max(dot(normalize(-vNormal), vec3(0.0, 0.0, -1.0)), 0.0) : 1.0;
    oColor = vec4(vColor.rgb * diffuse, 1.0);
}
