// One mesh per instance with the instance's own transform and colour.
uniform mat4 ciModelView;
uniform mat4 ciProjectionMatrix;
in vec4 ciPosition;
in mat4 modelMatrix;  // per instance
in vec4 modelColor;   // per instance
out vec4 vColor;

void main()
{
    vColor = modelColor;
    gl_Position = ciProjectionMatrix * ciModelView * modelMatrix * ciPosition;
}
