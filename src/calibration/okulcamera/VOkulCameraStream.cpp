// What an Okul camera does every frame and on request: it follows its device (resolution,
// frames, texture), renders the stage from its own pose into its stream target, runs the
// capture handshake of the calibration, draws itself in the 3D view and turns solved or given
// poses into its position, rotation, field of view and lens shift.
#include "calibration/okulcamera/VOkulCamera.h"

#include "calibration/pose/PoseHelperSpheres.h"
#include "calibration/pose/PoseOptitrackMarkers.h"

#include "calibration/cameras/OkulFrameTexture.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/util/AppHooks.h"
#include "core/util/FileSystemHelpers.h"
#include "core/util/GlFbo.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "mapping/warping/WarpGl.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/StageHierarchy.h"
#include "stage/StageQueries.h"
#include "stage/StageViewport.h"
#include "stage/ViewportDrawing.h"
#include "stage/ViewportPicking.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/ProjectorCalibrationLink.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace fs = std::filesystem;

namespace
{

// A texture of an image file (its own colours, upright as OpenGL reads it); null when the
// file cannot be read.
std::shared_ptr<NodeTexture> OkulTextureOfImageFile(const fs::path& path)
{
    cv::Mat image;
    try
    {
        image = cv::imread(path.string(), cv::IMREAD_COLOR);
    }
    catch (const cv::Exception&)
    {
        return nullptr;
    }
    if (image.empty()) return nullptr;
    cv::flip(image, image, 0);
    auto frame = std::make_shared<cv::Mat>(image);
    std::shared_ptr<GlTexture> texture;
    if (!UploadMatToTexture(frame, texture) || !texture) return nullptr;
    return NodeTexture::Wrap(texture->GetId(), texture->GetWidth(), texture->GetHeight(), GL_RGBA8, texture);
}
}  // namespace

// ---- stream target ------------------------------------------------------------------------------

glm::ivec2 VOkulCamera::StreamSize() const
{
    if (StreamTarget) return {StreamTarget->GetWidth(), StreamTarget->GetHeight()};
    return Resolution.current;
}

bool VOkulCamera::RecreateStreamTarget()
{
    const glm::ivec2 r = Resolution.current;
    if (r.x <= 0 || r.y <= 0) return false;
    if (StreamTarget && StreamTarget->GetWidth() == r.x && StreamTarget->GetHeight() == r.y) return false;
    // Without a GL context (an object made where nothing draws) there is no target; the size
    // is kept and the target is made once a context exists: the headless one (EGL) or the
    // desktop window's (GLX).
    if (!CurrentGlContext()) return true;
    if (r == RefusedStreamSize) return false;
    GlFboRef made;
    if (!EnsureFbo(r.x, r.y, made, 0) || !made)
    {
        RefusedStreamSize = r;
        return false;
    }
    RefusedStreamSize = glm::ivec2(0);
    StreamTarget = made;
    return true;
}

std::shared_ptr<NodeTexture> VOkulCamera::GetContentTexture()
{
    return StreamTarget ? NodeTexture::OfFramebuffer(StreamTarget) : nullptr;
}

std::shared_ptr<NodeTexture> VOkulCamera::GetCaptureTexture() { return Device() ? DeviceTexture : nullptr; }

// ---- camera ----------------------------------------------------------------------------------------

const PerspectiveCamera* VOkulCamera::GetCamera()
{
    m_worldCamera.eye = glm::vec3(WorldMatrix[3]);
    m_worldCamera.orientation = glm::normalize(glm::quat_cast(glm::mat3(WorldMatrix)));
    const glm::vec2 size(glm::max(StreamSize(), glm::ivec2(1)));
    m_worldCamera.SetPerspective(VFov.current, size.x / size.y, Near.current, Far.current);
    m_worldCamera.lensShift = glm::vec2(HShift.current / 100.0f, VShift.current / 100.0f);
    return &m_worldCamera;
}

bool VOkulCamera::ProjectPoint(const glm::vec3& worldPoint, glm::vec2& pixel)
{
    const glm::vec2 size(glm::max(StreamSize(), glm::ivec2(1)));
    if (!GetCamera()->WorldToPixels(worldPoint, size, pixel)) return false;
    return pixel.x >= 0.0f && pixel.x <= size.x && pixel.y >= 0.0f && pixel.y <= size.y;
}

bool VOkulCamera::UnprojectPoint(const glm::vec2& contentPoint, glm::vec3& worldPoint)
{
    // The ray through the image point, one metre out.
    const PerspectiveCamera& camera = *GetCamera();
    const glm::vec2 ndc(contentPoint.x * 2.0f - 1.0f, 1.0f - contentPoint.y * 2.0f);
    const glm::mat4 inverse = glm::inverse(camera.ProjectionMatrix() * camera.ViewMatrix());
    glm::vec4 a = inverse * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 b = inverse * glm::vec4(ndc, 1.0f, 1.0f);
    if (a.w == 0.0f || b.w == 0.0f) return false;
    const glm::vec3 from(a / a.w), to(b / b.w);
    const glm::vec3 direction = glm::normalize(to - from);
    worldPoint = camera.eye + direction;
    return true;
}

bool VOkulCamera::GetCalibrationInfo(glm::ivec2& size, float& hfov, float& vshift, float& hshift)
{
    if (!StreamTarget) return false;
    size = StreamSize();
    hfov = HFov.current;
    vshift = VShift.current;
    hshift = HShift.current;
    return true;
}

bool VOkulCamera::GetCameraWithResolution(PerspectiveCamera& camera, glm::ivec2& resolution)
{
    camera = *GetCamera();
    resolution = Resolution.current;
    return true;
}

// ---- poses -------------------------------------------------------------------------------------------

bool VOkulCamera::ApplyPose(const CapturePose& pose, uint32_t flags)
{
    flags = UsablePoseParts(pose, flags);
    if (flags & ApplyPose_Position) Position.SetSilently(pose.position);
    if (flags & ApplyPose_Rotation) Rotation.SetSilently(pose.rotation);
    if (flags & ApplyPose_HFov)
    {
        HFov.SetSilently(pose.hfovDegrees);
        UpdateVerticalFov();
        UpdateThrowRatio();
    }
    UpdateCamera(true);
    UpdateWorldMatrix();
    Lens.SetSilently(OkulLenseType_None);
    return true;
}

bool VOkulCamera::ApplyCalibratedPose(const glm::vec3& worldPosition, const glm::quat& worldOrientation,
                                      float vfovDegrees, float hShift, float vShift, bool undoable)
{
    const glm::vec2 size(glm::max(StreamSize(), glm::ivec2(1)));
    const float hfov = HorizontalAngleOf(vfovDegrees, size.x / size.y);
    SetCalibratedPose(worldPosition, worldOrientation, hfov, hShift, vShift, undoable);
    return true;
}

OkulPoseSolveResult VOkulCamera::SolvePoseFromPoints(const std::vector<glm::vec3>& world,
                                                     const std::vector<glm::vec2>& screen)
{
    OkulPoseSolveResult out;
    PoseSetupModel* model = SetupModel();
    if (!model) return out;
    const bool markers = model->SelectionMode == 1;
    // Marker points are fractions of the marker camera's picture, moved by their pixel offsets.
    glm::ivec2 pairSize(1);
    if (markers && !PoseOptitrackResolution(*model, pairSize))
    {
        LogMessage("3DCal", LogLevel_Warning, "OptiTrack source not selected");
        return out;
    }
    const std::vector<PoseCorrespondence> pairs = model->BuildCorrespondences();
    std::vector<glm::vec3> objectPoints;
    std::vector<glm::vec2> screenPoints, offsets;
    for (const PoseCorrespondence& c : pairs)
    {
        objectPoints.push_back(c.world);
        screenPoints.emplace_back(c.u, c.v);
        offsets.emplace_back(c.offsetX, c.offsetY);
    }
    if (!world.empty()) objectPoints = world;
    if (!screen.empty()) screenPoints = screen;
    if (objectPoints.size() != screenPoints.size()) return out;
    if (!screen.empty() || offsets.size() != screenPoints.size()) offsets.assign(screenPoints.size(), glm::vec2(0.0f));
    const glm::ivec2 size = glm::max(StreamSize(), glm::ivec2(1));
    if (!markers) pairSize = size;
    std::vector<glm::vec3> object;
    std::vector<glm::vec2> image;
    for (size_t i = 0; i < objectPoints.size(); ++i)
    {
        if (screenPoints[i] == glm::vec2(-1.0f, -1.0f)) continue;
        object.push_back(objectPoints[i]);
        image.push_back(screenPoints[i] * glm::vec2(pairSize) + offsets[i]);
    }
    if (static_cast<int>(object.size()) < kMinPosePairs) return out;

    PoseSolveOptions options;
    options.resolution = size;
    options.lockPrincipalPoint = LockPP.current;
    options.lockFocalLength = LockFL.current;
    options.hfovDegrees = HFov.current;
    options.vshiftPercent = VShift.current;
    options.hshiftPercent = HShift.current;
    options.fixProjectionPoints = FixProjectionPts.current;
    options.reprojectionDelta = ReprojectionDelta.current;
    options.vrange = VRange.current;
    options.aspect = static_cast<float>(size.x) / static_cast<float>(size.y);
    options.isCalibrationCamera = true;
    options.algorithm = model->ResolveAlgorithm;
    PoseSolveResult result;
    const int status = SolvePoseWithOptions(options, image, object, result);
    model->SolveStatus = status;
    if (status != PoseSolveStatus_Solved) return out;
    ApplyCalibratedPose(result.position, result.orientation, result.vfov, result.hshift, result.vshift, false);
    CameraChanged = true;
    out.solved = true;
    out.count = static_cast<int32_t>(object.size());
    out.error = result.error;
    model->ResultError = PoseNumber(result.error);
    PoseSetup->LastReprojectionError = result.error;
    PoseSetup->ActivePairCount = out.count;
    return out;
}

bool VOkulCamera::GetSetupPointPositions(std::vector<glm::vec3>& positions)
{
    PoseSetupModel* model = SetupModel();
    if (!model || model->VirtualPoints.empty()) return false;
    for (const PoseVirtualPointData& p : model->VirtualPoints) positions.push_back(p.World());
    return true;
}

// ---- per frame -----------------------------------------------------------------------------------------

// The projector list is looked up at the next frame step, when the paste's remap is gone and an
// old id would name the original projector; one pasted with the camera is its copy's.
void VOkulCamera::RemapPastedReferences()
{
    ViewportActor::RemapPastedReferences();
    RemapPastedList(PendingProjectors);
}

void VOkulCamera::ResolvePendingCameraReferences()
{
    if (!PendingProjectors.empty())
    {
        for (const PendingObjectRef& ref : PendingProjectors)
        {
            ViewportActor* found = ref.byId ? AsViewportActor(FindObjectById(static_cast<uint32_t>(ref.id))) : nullptr;
            if (found)
                Projectors.Items().push_back(found);
            else
                LogMessage("Okul camera", LogLevel_Warning, "Okul projector component not found (ID=%d)",
                           ref.byId ? static_cast<int>(ref.id) : -1);
        }
        PendingProjectors.clear();
    }
    if (PendingDevice.pending)
    {
        VXObject* found = PendingDevice.byId ? FindObjectById(static_cast<uint32_t>(PendingDevice.id))
                                             : FindObjectByKey(PendingDevice.key.c_str());
        const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
        if (OkulDeviceItem* device = found && link.asDevice ? link.asDevice(found) : nullptr)
        {
            SourceDevice.SetSilently(found);
            const glm::ivec2 r = link.resolution ? link.resolution(*device) : glm::ivec2(0);
            if (r.x > 0 && r.y > 0 && r != StreamSize()) TakeDeviceResolution(r);
        }
        PendingDevice = PendingObjectRef{};
    }
}

void VOkulCamera::PullDeviceFrame()
{
    const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
    OkulDeviceItem* device = Device();
    // Another device bound (or none) from whatever path: the counters, picture and frame were
    // the last device's, and two devices count alike; they start again as for a new camera.
    const uint32_t deviceId = device ? SourceDevice.current->VXId() : 0u;
    if (deviceId != SeenDeviceId)
    {
        SeenDeviceId = deviceId;
        DeviceTexture.reset();
        LastTextureCounter = -1;
        LastDeviceFrameCounter = -1;
        std::lock_guard<std::mutex> hold(m_frameLock);
        m_latestFrame.release();
    }
    if (!device) return;
    const int32_t counter = link.frameCounter ? link.frameCounter(*device) : -1;
    if (counter != LastDeviceFrameCounter && link.copyFrame)
    {
        cv::Mat frame;
        if (link.copyFrame(*device, frame) && !frame.empty())
        {
            {
                std::lock_guard<std::mutex> hold(m_frameLock);
                m_latestFrame = frame;
            }
            LastDeviceFrameCounter = counter;
            if (ProjectorOkulDebug() && CaptureState.load() != OkulCapture_Idle)
            {
                char name[300];
                std::snprintf(name, sizeof name, "OkulDebug=%s %lld", FileSafeName(Name.Text()).c_str(),
                              static_cast<long long>(ApplicationFrameNumber()));
                fs::path written;
                if (ExportMatAsPng(frame, name, written)) ShellOpenPathOrNotify(written.parent_path());
            }
        }
    }
    const int32_t textures = link.textureCounter ? link.textureCounter(*device) : -1;
    if (textures != LastTextureCounter)
    {
        DeviceTexture = link.texture ? link.texture(*device) : nullptr;
        LastTextureCounter = textures;
    }
}

cv::Mat VOkulCamera::LatestFrameCopy() const
{
    std::lock_guard<std::mutex> hold(m_frameLock);
    return m_latestFrame.clone();
}

cv::Mat VOkulCamera::TakeGrabbedImage()
{
    std::lock_guard<std::mutex> hold(m_frameLock);
    cv::Mat taken = m_grabbedImage;
    m_grabbedImage.release();
    return taken;
}

void VOkulCamera::StepCaptureState()
{
    // The calibration's worker writes the state at any moment (a stop, 3 then 0, may come while
    // the device is being asked for a frame): each step moves it on only from the value it read,
    // so that a stop written meanwhile stays.
    const auto moveOn = [this](int32_t from, int32_t to) { return CaptureState.compare_exchange_strong(from, to); };
    switch (CaptureState.load())
    {
    case OkulCapture_Waiting:
        if (SkipNextWait)
        {
            SkipNextWait = false;
            break;
        }
        // The render was read back in the grab's own update: ready without a device, whose
        // frames have nothing to do with it.
        if (WaitingForGrab)
        {
            WaitingForGrab = false;
            moveOn(OkulCapture_Waiting, OkulCapture_FrameReady);
            break;
        }
        // A frame id other than the one seen at the request is a newer frame: the cameras count
        // round (one from 128 back to 0), so a smaller id after the request is newer too.
        if (Device() && LastDeviceFrameCounter != RequestFrameCounter)
        {
            if (--FramesToWait < 0 && moveOn(OkulCapture_Waiting, OkulCapture_FrameReady))
            {
                if (ProjectorOkulDebug())
                    LogMessage("OkulDebug", LogLevel_Info, "%s done = %lld", Name.Text(),
                               static_cast<long long>(ApplicationFrameNumber()));
            }
        }
        break;
    case OkulCapture_FrameRequested:
    {
        RequestFrameCounter = LastDeviceFrameCounter;
        WaitingForGrab = false;
        FramesToWait = OkulEmptyCameraFrames();
        const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
        if (OkulDeviceItem* device = Device(); device && link.requestFrame) link.requestFrame(*device);
        moveOn(OkulCapture_FrameRequested, OkulCapture_Waiting);
        break;
    }
    case OkulCapture_GrabRequested:
        RequestFrameCounter = LastDeviceFrameCounter;
        if (moveOn(OkulCapture_GrabRequested, OkulCapture_Waiting))
        {
            GrabRequested = true;
            WaitingForGrab = true;
        }
        break;
    default: break;
    }
}

void VOkulCamera::UpdateFrame()
{
    ResolvePendingCameraReferences();
    const OkulCameraDeviceLink& link = GetOkulCameraDeviceLink();
    if (OkulDeviceItem* device = Device(); device && link.resolution)
    {
        const glm::ivec2 r = link.resolution(*device);
        if (r.x > 0 && r.y > 0 && r != Resolution.current) TakeDeviceResolution(r);
    }
    if (ReprojectPoints)
    {
        const glm::vec2 size(glm::max(Resolution.current, glm::ivec2(1)));
        const PerspectiveCamera& camera = *GetCamera();
        for (auto* list : {&ManualPoints, &AutomatedPoints})
            for (PoseVirtualPointData& p : *list)
            {
                glm::vec2 pixel(-1.0f);
                camera.WorldToPixels(p.World(), size, pixel);
                p.projection = pixel / size;
            }
        ReprojectPoints = false;
    }
    PullDeviceFrame();
    StepCaptureState();
    RenderStreamView();
    if (GrabRequested)
    {

        if (StreamTarget)
        {
            // RGBA, top row first: the order in which the captures take every colour frame
            // (read as BGRA, red and blue changed places and the grey of a coloured picture
            // came out wrong).
            cv::Mat image(StreamTarget->GetHeight(), StreamTarget->GetWidth(), CV_8UC4);
            StreamTarget->Bind();
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, image.cols, image.rows, GL_RGBA, GL_UNSIGNED_BYTE, image.data);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            cv::flip(image, image, 0);
            std::lock_guard<std::mutex> hold(m_frameLock);
            m_grabbedImage = image;
        }
        GrabRequested = false;
        SkipNextWait = true;
    }
    if (PoseSetup) PoseSetup->Update(CameraChanged);
    CameraChanged = false;
    ContentState = ContentState_Visualizer;
}

// ---- drawing ---------------------------------------------------------------------------------------------

void VOkulCamera::DrawStream(GlFbo& target, bool opaque)
{
    const PerspectiveCamera& camera = *GetCamera();
    // Drawn from the update and from the pose setup's clicks, inside frames that have their own
    // depth and blend state: the target, viewport, blending and depth state come back as found.
    ScopedGlDrawState keep;
    warpgl::ScopedDepth depth(true);
    target.Bind();
    glViewport(0, 0, target.GetWidth(), target.GetHeight());
    glClearColor(0.0f, 0.0f, 0.0f, opaque ? 1.0f : 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!opaque)
    {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    {
        glmat::ScopedMatrices keep;
        glmat::SetProjection(camera.ProjectionMatrix());
        glmat::SetModelView(camera.ViewMatrix());
        const glm::mat4 viewProjection = camera.ProjectionMatrix() * camera.ViewMatrix();
        StageViewport* viewport = GetStageViewport();
        for (ViewportActor* a : ObservedObjects.Items())
        {
            if (!a || a->Hidden.current) continue;
            a->DrawInViewport(false);
            // The tracker-follow points and the surface point being placed, as the viewport
            // shows them, so that they can be lined up through this camera too.
            DrawSurfacePickMarker(*a, viewport, viewProjection);
        }
    }
}

void VOkulCamera::RenderStreamView()
{
    if (!StreamTarget || StreamSize() != Resolution.current) RecreateStreamTarget();
    if (StreamTarget) DrawStream(*StreamTarget, false);
}

void VOkulCamera::RenderView(std::shared_ptr<GlFbo> target)
{
    if (target) DrawStream(*target, true);
}

void VOkulCamera::DrawInViewport(bool decorated)
{
    DrawBodyAndFrustum(Mesh.get(), glm::vec3(0.5f), decorated);
    // The pose setup's world points in the 3-D view, where "Draw helper spheres" asks for them;
    // not in the pictures other cameras and projectors render of the stage.
    if (!decorated) return;
    if (PoseSetupModel* model = SetupModel()) DrawPoseHelperSpheres(*model, Color.current);
}

// ---- images ----------------------------------------------------------------------------------------------

bool VOkulCamera::LoadCaptureImage()
{
    std::error_code ec;
    if (CaptureImagePath.empty() || !fs::is_regular_file(CaptureImagePath, ec)) return false;
    std::shared_ptr<NodeTexture> texture = OkulTextureOfImageFile(CaptureImagePath);
    if (!texture) return false;
    CaptureTexture = texture;
    return true;
}

bool VOkulCamera::SelectSource(int32_t index)
{
    OfflineSourceIndex = index;
    std::vector<fs::path> images;
    images = OkulOfflineImagesOf(*this);
    if (index >= 0 && static_cast<size_t>(index) < images.size())
    {
        // A listed file that does not read as an image is no source: the caller reports the
        // image as not available, where a blank source passed for a chosen one.
        if (std::shared_ptr<NodeTexture> texture = OkulTextureOfImageFile(images[static_cast<size_t>(index)]))
        {
            OfflineSourceName = images[static_cast<size_t>(index)].filename().string();
            OfflineSourceTexture = std::move(texture);
            return true;
        }
    }
    OfflineSourceName.clear();
    OfflineSourceTexture.reset();
    return false;
}

void VOkulCamera::ExportContentTexture()
{
    const std::shared_ptr<NodeTexture> texture = GetContentTexture();
    if (!texture) return;
    fs::path written;
    if (ExportTextureAsPng(texture->View(), FileSafeName(Name.Text()), written)) ShellOpenPathOrNotify(written.parent_path());
}
