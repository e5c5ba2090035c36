// A virtual calibration rig for the tests: projectors of known pose and lens throw their
// images (a calibration output, a pattern) through the stage's own projection shading onto
// known surfaces, and a camera of known pose, intrinsics and distortion takes the picture it
// would see (rendered as a pinhole view, then distorted with cv::remap, optionally noisy).
// The truth is known: for a camera pixel, the surface point it sees and the projector pixels
// that light it. A camera reader serves the rig's pictures to a camera device node.
//
// Needs a current GL context (the offscreen one of the tests). Any test program can add the
// sources (vx_virtual_rig_sources in tests/CMakeLists.txt) when it links vx_calibration.
#pragma once

#include "calibration/cameras/OkulReader.h"
#include "platform/sdk/daheng/GalaxySystem.h"
#include "platform/sdk/vimba/VimbaSystem.h"
#include "stage/TriangleMesh.h"
#include "stage/objects/ProjectionShading.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <opencv2/core.hpp>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class NodeTexture;
class OkulCameraDeviceNode;

namespace vxtest
{
// A pinhole view in OpenCV's convention: world to camera by R and t (x right, y down, z
// forward), intrinsics K, distortion D (empty, or OpenCV's 4, 5, 8 coefficients).
struct RigPinhole
{
    glm::ivec2 size{1280, 960};
    cv::Matx33d K = cv::Matx33d::eye();
    cv::Mat D;
    cv::Matx33d R = cv::Matx33d::eye();
    cv::Vec3d t{0.0, 0.0, 0.0};

    // Looking from eye at target with up (world +Y by default), the focal length from the
    // horizontal field of view, the principal point at the centre shifted by `shift` (in
    // image widths / heights, as a projector's lens shift).
    static RigPinhole LookAt(const glm::vec3& eye, const glm::vec3& target, glm::ivec2 size, double hfovDeg,
                             glm::vec2 shift = glm::vec2(0.0f), const glm::vec3& up = glm::vec3(0, 1, 0));
    glm::vec3 Eye() const;
    // The GL matrices of the same view (camera looking down -z, y up); the projection maps
    // pixel centres exactly as K does, with the given clip planes.
    glm::mat4 GlView() const;
    glm::mat4 GlProjection(float nearPlane = 0.05f, float farPlane = 100.0f) const;
    // A world point to its pixel (with distortion); false behind the view.
    bool Project(const glm::dvec3& world, cv::Point2d& pixel) const;
};

struct RigSurface
{
    std::shared_ptr<TriangleMesh> mesh;  // local positions, uvs, normals towards the viewers
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::ivec2 bakeSize{2048, 2048};
    // A printed surface (a ChArUco or circle-grid board): it shows this 8-bit picture over its
    // uvs (row 0 at v = 1, the top of a plane) instead of the projectors' light.
    cv::Mat printed;
};

struct RigProjector
{
    RigPinhole view;  // the projector's true pose and lens (no distortion)
    // What it shows now: an 8-bit image of view.size (grey or BGR), row 0 the top.
    std::function<cv::Mat()> image;
    // Or a texture it shows (a projector's real output), upright in GL's convention; used
    // when set.
    std::function<std::shared_ptr<NodeTexture>()> texture;
};

// A plane of width x height (metres) in its local XY plane, facing +Z, uvs over it, in a
// grid of segments.
std::shared_ptr<TriangleMesh> MakeRigPlane(float width, float height, int segments = 8);
// A part of a cylinder's inside of the radius about local +Y, the arc of `degrees` centred
// on -Z, of the height; its inside faces the axis.
std::shared_ptr<TriangleMesh> MakeRigCylinder(float radius, float degrees, float height, int segments = 48);

class VirtualRig
{
public:
    VirtualRig();
    ~VirtualRig();

    std::vector<RigSurface> surfaces;
    std::vector<RigProjector> projectors;

    // The camera's picture: 8-bit grey of the camera's size. Noise is a grey-level standard
    // deviation (0 none), drawn from the seed. Empty when GL fails.
    cv::Mat Render(const RigPinhole& camera, double noise = 0.0, uint64_t seed = 1);
    // The world point a camera pixel sees (the distortion undone), nearest surface first.
    std::optional<glm::dvec3> SeenPoint(const RigPinhole& camera, cv::Point2d pixel) const;
    // The projector's pixel that lights a world point; false outside its image.
    bool ProjectorPixel(int projector, const glm::dvec3& world, cv::Point2d& pixel) const;

private:
    struct Held;
    std::unique_ptr<Held> held;
};

// The smallest lit rig: a wall of 2 x 2 m at the origin facing +Z, baked at bakeSize, and one
// projector 2 m in front of it looking at its centre, of projectorSize pixels and the
// horizontal field of view, showing what `image` returns (white when not given).
std::shared_ptr<VirtualRig> MakeLitWallRig(glm::ivec2 bakeSize, glm::ivec2 projectorSize, double hfovDeg,
                                           std::function<cv::Mat()> image = {});

// A camera reader whose camera is a rig camera: it streams once started, and every frame
// request (and every Update while LivePictures is set) renders the rig into its newest frame
// through the reader's own storing step (lens and undistortion included).
class VirtualRigReader : public OkulReader
{
public:
    VirtualRigReader(std::shared_ptr<VirtualRig> rig, RigPinhole camera);

    std::string GetErrorText() override { return error; }
    glm::ivec2 GetResolution() override { return {camera.size.x, camera.size.y}; }
    void Update() override;
    bool StartStream() override;
    bool StopStream() override;
    void RequestFrame() override { requested = true; }
    void DrawSettings() override { DrawFeatureSettings("virtual rig"); }

    std::shared_ptr<VirtualRig> rig;
    RigPinhole camera;
    double noise = 0.0;
    bool LivePictures = false;
    bool StartFails = false;  // a camera that cannot be opened
    int Rendered = 0;

private:
    bool requested = false;
    std::string error;
};
// Rig cameras on the network of a camera library: installed as the process's Allied Vision
// (vxvimba::SetVimbaSystem) or Daheng (vxdaheng::SetGalaxySystem) library, which then owns it,
// it lists the cameras added to it, and a camera opened by the family's reader takes its
// images from the rig. The features the readers use are there with their limits; a camera
// whose `plugged` is cleared is missed by the next search.
struct RigLibraryCamera
{
    std::string id;
    std::string serial;  // the Allied Vision serial number; empty: the id with "-SN"
    std::string model;
    RigPinhole view;
    bool plugged = true;
    bool open = false;
    std::map<std::string, double> floats;  // value by feature name
    std::map<std::string, bool> bools;
    std::string refuses;  // a float feature whose writes the camera refuses
};

// The Allied Vision family's rig cameras are taken from on the readers' capture threads, but
// the rig renders with GL, which belongs to the main thread: an image asked for on a capture
// thread waits until the main thread's next ServePictures renders it. The main thread must
// take the request within the library's time-out (as a camera must expose within it);
// once taken it is rendered however long that lasts. Continuous acquisition works the same
// way: each ServePictures renders one picture for every acquiring camera with a buffer
// queued, and the camera's frame thread hands it to the observer in that buffer.
class RigVimbaCameras final : public vxvimba::VimbaSystem
{
public:
    explicit RigVimbaCameras(std::shared_ptr<VirtualRig> rig);
    ~RigVimbaCameras() override;
    RigLibraryCamera& Add(const std::string& id, const std::string& model, const RigPinhole& view);

    // Main thread: renders the picture of every image asked for since the last call and hands
    // it to the waiting capture thread. The number of pictures rendered.
    int ServePictures();
    // Requests waiting for ServePictures now.
    int WaitingRequests();
    // Plugs the camera in or pulls it out, under the library's lock (capture threads look).
    void Plug(const std::string& id, bool plugged);

    bool Available() const override { return true; }
    int Startup() override;
    void Shutdown() override;
    int GetCameras(std::vector<vxvimba::CameraInfo>& out) override;
    int OpenCamera(const std::string& id) override;
    int CloseCamera(const std::string& id) override;
    int GetFeatureNames(const std::string& id, std::vector<std::string>& names) override;
    int GetBool(const std::string& id, const std::string& feature, bool& value) override;
    int GetFloat(const std::string& id, const std::string& feature, double& value, double& minimum,
                 double& maximum) override;
    int SetBool(const std::string& id, const std::string& feature, bool value) override;
    int SetFloat(const std::string& id, const std::string& feature, double value) override;
    int SetInt(const std::string& id, const std::string& feature, int64_t value) override;
    int RunCommand(const std::string& id, const std::string& feature) override;
    int AcquireSingleImage(const std::string& id, int timeoutMs, vxvimba::Image& out) override;
    int StartContinuousImageAcquisition(const std::string& id, int bufferCount,
                                        const std::shared_ptr<vxvimba::IFrameObserver>& observer) override;
    int StopContinuousImageAcquisition(const std::string& id) override;
    int QueueFrame(const std::string& id, const vxvimba::FramePtr& frame) override;

    std::shared_ptr<VirtualRig> rig;
    std::vector<RigLibraryCamera> cameras;
    bool started = false;
    int startups = 0;
    int64_t pixelFormat = 0;
    std::atomic<int> images{0};
    // Which thread the library's calls came from: the pictures' requests must not come from
    // the thread that renders them.
    std::atomic<int> requestsFromMainThread{0};
    // Frames handed to observers by the frame threads of continuous acquisition.
    std::atomic<int> streamedFrames{0};

private:
    struct PictureRequest;
    struct Stream;
    RigLibraryCamera* Find(const std::string& id, bool mustBeOpen);
    void RunStream(const std::shared_ptr<Stream>& stream);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<PictureRequest>> requests;
    std::vector<std::shared_ptr<Stream>> streams;
    std::thread::id mainThread;
};

// Asks the camera device for a frame and steps it (serving the rig pictures its capture
// thread asks for) until the frame has arrived; a request that went unanswered (the main
// thread was late on a busy machine) is asked again. False when no frame came in the
// generous time limit of StepUntil.
bool GrabRigFrame(OkulCameraDeviceNode& node, RigVimbaCameras& cameras);
// Steps the device, serving the rig pictures, until done() holds.
bool StepRigDevice(OkulCameraDeviceNode& node, RigVimbaCameras& cameras, const std::function<bool()>& done);

// The Daheng family's rig cameras: as the Allied Vision ones, an image asked for on a capture
// thread waits for the main thread's next ServePictures, which renders it.
class RigGalaxyCameras final : public vxdaheng::GalaxySystem
{
public:
    explicit RigGalaxyCameras(std::shared_ptr<VirtualRig> rig);
    ~RigGalaxyCameras() override;
    RigLibraryCamera& Add(const std::string& serial, const std::string& model, const RigPinhole& view);
    // Main thread: renders every image asked for since the last call; the number rendered.
    int ServePictures();

    bool Available() const override { return true; }
    bool Init(std::string& error) override;
    void Uninit() override;
    bool UpdateDeviceList(int timeoutMs, std::vector<vxdaheng::DeviceInfo>& out, std::string& error) override;
    bool OpenDevice(const std::string& serial, std::string& error) override;
    bool CloseDevice(const std::string& serial, std::string& error) override;
    bool FeatureNames(const std::string& serial, std::vector<std::string>& names, std::string& error) override;
    bool GetBool(const std::string& serial, const std::string& feature, bool& value, std::string& error) override;
    bool GetFloat(const std::string& serial, const std::string& feature, double& value, double& minimum,
                  double& maximum, std::string& error) override;
    bool SetBool(const std::string& serial, const std::string& feature, bool value, std::string& error) override;
    bool SetFloat(const std::string& serial, const std::string& feature, double value, std::string& error) override;
    bool CaptureImage(const std::string& serial, int timeoutMs, vxdaheng::Image& out, std::string& error) override;
    bool OpenStream(const std::string& serial, std::string& error) override;
    bool StartGrabbing(const std::string& serial, std::string& error) override;
    bool StopGrabbing(const std::string& serial, std::string& error) override;
    bool CloseStream(const std::string& serial, std::string& error) override;
    bool SetEnum(const std::string& serial, const std::string& feature, const std::string& value,
                 std::string& error) override;
    bool SetInt(const std::string& serial, const std::string& feature, int64_t value, std::string& error) override;
    bool ExecuteCommand(const std::string& serial, const std::string& feature, std::string& error) override;

    // The device, stream and feature calls in the order they came, one text each:
    // "OpenDevice FCS-1", "SetEnum FCS-1 PixelFormat=Mono8", "SetInt FCS-1 GevHeartbeatTimeout=3000",
    // "ExecuteCommand FCS-1 AcquisitionStart", "CaptureImage FCS-1" ... An image is handed over only
    // while the stream grabs and after an "AcquisitionStart" that no image has taken yet.
    std::vector<std::string> Calls();
    void ClearCalls();

    std::shared_ptr<VirtualRig> rig;
    std::vector<RigLibraryCamera> cameras;
    bool initialised = false;
    int inits = 0;
    // Uninit calls made while a camera was still open.
    int uninitsWithOpenCameras = 0;
    std::atomic<int> images{0};
    std::atomic<int> requestsFromMainThread{0};

private:
    struct PictureRequest;
    RigLibraryCamera* Find(const std::string& serial, bool mustBeOpen, std::string& error);

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::shared_ptr<PictureRequest>> requests;
    std::thread::id mainThread;
    struct StreamState
    {
        bool streamOpen = false;
        bool grabbing = false;
        bool acquisitionStarted = false;
    };
    void Record(const std::string& call);
    bool IsOpen(const std::string& serial) const
    {
        for (const RigLibraryCamera& c : cameras)
            if (c.id == serial && c.plugged && c.open) return true;
        return false;
    }
    std::mutex callsMutex;  // the calls and the stream states
    std::vector<std::string> calls;
    std::map<std::string, StreamState> streams;
};

bool GrabRigFrame(OkulCameraDeviceNode& node, RigGalaxyCameras& cameras);
bool StepRigDevice(OkulCameraDeviceNode& node, RigGalaxyCameras& cameras, const std::function<bool()>& done);
}  // namespace vxtest
