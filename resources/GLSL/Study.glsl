// Shared pieces of the projection study and autoblend passes.
float StudyRandom(vec4 seed) { return fract(sin(dot(seed, vec4(12.9898, 78.233, 45.164, 94.673))) * 43758.5453); }

// The light's angular cut-off: type 0 none; below the threshold angle (radians) full light;
// beyond it type 1 nothing and type 2 a linear fade to nothing at a right angle.
float StudyCutoff(vec4 cutoffData, vec3 n, vec3 l)
{
    if (cutoffData.x == 0.0) return 1.0;
    float angle = acos(clamp(dot(n, l), -1.0, 1.0));
    if (angle < cutoffData.y) return 1.0;
    if (cutoffData.x == 1.0) return 0.0;
    if (cutoffData.x == 2.0) return clamp((1.5708 - angle) / max(1.5708 - cutoffData.y, 1e-6), 0.0, 1.0);
    return 1.0;
}

bool InsideUnitSquare(vec2 p) { return p.x >= 0.0 && p.x <= 1.0 && p.y >= 0.0 && p.y <= 1.0; }
