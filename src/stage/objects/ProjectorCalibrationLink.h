// What projectors ask of the camera-based calibration and of the automatic blending: the
// progress report of a running calibration, its "Empty frames" setting, the pattern makers of
// its dot and marker modes, the blend map and its mute switch, and the pose setup's points,
// mouse and panel in the editor's "3DCal" tab. The calibration is not part of the program yet:
// the default link does nothing (no report is taken, no patterns, a white blend map, no
// points) and the calibration installs its own when it comes.
#pragma once

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <vector>

namespace cv
{
class Mat;
}
class GlFbo;
class NodeTexture;
class PoseEstimationSetup;
class PoseSetupContent;
class VProjector;

// Where the "3DCal" canvas shows the projector's picture (left) and its output (right), in
// screen pixels, with the resolution both stand for.
struct PoseCanvasLayout
{
    glm::vec2 pictureMin{0.0f}, pictureMax{0.0f};
    glm::vec2 outputMin{0.0f}, outputMax{0.0f};
    glm::ivec2 resolution{1, 1};
};

class ProjectorCalibrationLink
{
public:
    virtual ~ProjectorCalibrationLink() = default;

    // The running calibration takes a projector's state (6: the last request is done); false
    // when no calibration runs or none has a client of that projector.
    virtual bool SetProjectorPattern(uint32_t projectorId, int32_t state)
    {
        (void)projectorId;
        (void)state;
        return false;
    }
    // Frames a projector waits after its output presented a pattern ("Empty frames").
    virtual int32_t EmptyProjectorFrames() { return 0; }
    // The dot patterns' cell size in pixels, read on the main thread when a request starts.
    virtual int DotBoxSize() { return 48; }
    // The dot patterns (mode 10, cells of dotBoxSize) and the marker-and-gray-code patterns
    // (mode 11) of that size appended to the list; false when this calibration cannot make
    // them. Called on the projector's pattern worker: they read nothing the main thread edits.
    virtual bool MakeDotPatterns(glm::ivec2 size, int dotBoxSize, std::vector<cv::Mat>& patterns)
    {
        (void)size;
        (void)dotBoxSize;
        (void)patterns;
        return false;
    }
    virtual bool MakeMarkerPatterns(glm::ivec2 size, std::vector<cv::Mat>& patterns)
    {
        (void)size;
        (void)patterns;
        return false;
    }
    // The projector's blend map (its red channel is the blend factor); null: white, no blend.
    virtual std::shared_ptr<NodeTexture> AutoblendMap(VProjector& projector)
    {
        (void)projector;
        return nullptr;
    }
    // "Mute all AutoBlend nodes".
    virtual bool MuteAllAutoblendNodes() { return false; }

    // The calibration's own model of a pose setup's stored members; null: the setup keeps them
    // as they were read.
    virtual std::unique_ptr<PoseSetupContent> MakePoseSetupContent();

    // The world positions the viewport labels for a pose setup, appended: its virtual points
    // while its helper spheres are drawn with labels; false when it has none to give.
    virtual bool PosePointPositions(PoseEstimationSetup& setup, std::vector<glm::vec3>& positions)
    {
        (void)setup;
        (void)positions;
        return false;
    }
    // The points and handles over the "3DCal" canvas, with the mouse (the window is hovered).
    virtual void DrawPoseCanvas(PoseEstimationSetup& setup, VProjector& projector, const PoseCanvasLayout& layout,
                                bool hovered)
    {
        (void)setup;
        (void)projector;
        (void)layout;
        (void)hovered;
    }
    // The picture the projector shows while "Render calibration points" is on (the pose
    // setup's points as circles, the editor's mouse as a crosshair), drawn into the target;
    // false when this calibration has none (the projector then shows its usual picture).
    virtual bool DrawPoseCalibrationPicture(PoseEstimationSetup& setup, VProjector& projector, GlFbo& target)
    {
        (void)setup;
        (void)projector;
        (void)target;
        return false;
    }
    // The circle picture of the pose setup's projected points as last drawn; null while there
    // is none.
    virtual std::shared_ptr<NodeTexture> PoseCalibrationTexture(PoseEstimationSetup& setup)
    {
        (void)setup;
        return nullptr;
    }
    // The pose setup's helper spheres in the 3-D view.
    virtual void DrawPoseHelpers(PoseEstimationSetup& setup, VProjector& projector)
    {
        (void)setup;
        (void)projector;
    }
    // What those spheres are drawn from (besides the projector's colour), for the viewport's
    // picture key; without helper spheres there is nothing to add.
    virtual void AppendPoseHelperKey(PoseEstimationSetup& setup, std::vector<float>& key)
    {
        (void)setup;
        (void)key;
    }
    // The Okul calibration's captured point sets as spheres, under the current matrices (a
    // projector with "Okul" on draws them into its picture).
    virtual void DrawOkulPointSets() {}
    // The pose setup's own panel beside the canvas.
    virtual void DrawPosePanel(PoseEstimationSetup& setup, VProjector& projector)
    {
        (void)setup;
        (void)projector;
    }
};

// The installed link, or the default one.
ProjectorCalibrationLink& GetProjectorCalibrationLink();
// Installs a link (null: the default again).
void SetProjectorCalibrationLink(std::unique_ptr<ProjectorCalibrationLink> link);
bool IsProjectorCalibrationLinkInstalled();

// The launch option -okuldebug: confirmed patterns are logged.
void SetProjectorOkulDebug(bool on);
bool ProjectorOkulDebug();
