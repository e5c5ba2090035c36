#include "support/rig/VirtualRig.h"

#include "calibration/cameras/OkulCameraDeviceNode.h"
#include "calibration/cameras/OkulCameraReaders.h"
#include "support/StepUntil.h"

#include "core/util/GlFbo.h"
#include "core/util/NodeTexture.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlProgram.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ScopedGlDrawState.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ViewportDrawing.h"

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>

namespace vxtest
{
namespace
{
const cv::TermCriteria kUndistortCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 20, 1e-10);
}

// ---- the pinhole ----------------------------------------------------------------------------

RigPinhole RigPinhole::LookAt(const glm::vec3& eye, const glm::vec3& target, glm::ivec2 size, double hfovDeg,
                              glm::vec2 shift, const glm::vec3& up)
{
    RigPinhole p;
    p.size = size;
    const glm::dvec3 z = glm::normalize(glm::dvec3(target) - glm::dvec3(eye));
    const glm::dvec3 x = glm::normalize(glm::cross(z, glm::dvec3(up)));
    const glm::dvec3 y = glm::cross(z, x);
    p.R = cv::Matx33d(x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z);
    const cv::Vec3d e(eye.x, eye.y, eye.z);
    p.t = -(p.R * e);
    const double f = 0.5 * size.x / std::tan(0.5 * hfovDeg * CV_PI / 180.0);
    // Shift up (positive y) moves the picture up: the principal point moves down the image.
    const double cx = 0.5 * size.x - 0.5 + shift.x * size.x;
    const double cy = 0.5 * size.y - 0.5 + shift.y * size.y;
    p.K = cv::Matx33d(f, 0, cx, 0, f, cy, 0, 0, 1);
    return p;
}

glm::vec3 RigPinhole::Eye() const
{
    const cv::Vec3d e = -(R.t() * t);
    return glm::vec3(static_cast<float>(e[0]), static_cast<float>(e[1]), static_cast<float>(e[2]));
}

glm::mat4 RigPinhole::GlView() const
{
    // OpenCV's camera frame to GL's: y and z turned round.
    glm::mat4 m(1.0f);
    for (int r = 0; r < 3; ++r)
    {
        const float sign = r == 0 ? 1.0f : -1.0f;
        for (int c = 0; c < 3; ++c) m[c][r] = sign * static_cast<float>(R(r, c));
        m[3][r] = sign * static_cast<float>(t[r]);
    }
    return m;
}

glm::mat4 RigPinhole::GlProjection(float n, float f) const
{
    const float w = static_cast<float>(size.x), h = static_cast<float>(size.y);
    const float fx = static_cast<float>(K(0, 0)), fy = static_cast<float>(K(1, 1));
    const float cx = static_cast<float>(K(0, 2)), cy = static_cast<float>(K(1, 2));
    glm::mat4 p(0.0f);
    p[0][0] = 2.0f * fx / w;
    p[2][0] = 1.0f - (2.0f * cx + 1.0f) / w;
    p[1][1] = 2.0f * fy / h;
    p[2][1] = (2.0f * cy + 1.0f) / h - 1.0f;
    p[2][2] = -(f + n) / (f - n);
    p[3][2] = -2.0f * f * n / (f - n);
    p[2][3] = -1.0f;
    return p;
}

bool RigPinhole::Project(const glm::dvec3& world, cv::Point2d& pixel) const
{
    const cv::Vec3d c = R * cv::Vec3d(world.x, world.y, world.z) + t;
    if (c[2] <= 1e-9) return false;
    std::vector<cv::Point3d> in{cv::Point3d(c[0], c[1], c[2])};
    std::vector<cv::Point2d> out;
    cv::projectPoints(in, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cv::Mat(K), D.empty() ? cv::Mat() : D, out);
    pixel = out[0];
    return true;
}

// ---- meshes ---------------------------------------------------------------------------------

namespace
{
std::shared_ptr<TriangleMesh> GridMesh(int columns, int rows, const std::function<void(float, float, glm::vec3&, glm::vec3&)>& at)
{
    auto mesh = std::make_shared<TriangleMesh>();
    for (int j = 0; j <= rows; ++j)
        for (int i = 0; i <= columns; ++i)
        {
            const float u = static_cast<float>(i) / columns, v = static_cast<float>(j) / rows;
            glm::vec3 p, n;
            at(u, v, p, n);
            mesh->positions.push_back(p);
            mesh->normals.push_back(n);
            mesh->texCoords.push_back(glm::vec2(u, v));
        }
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
        {
            const uint32_t a = static_cast<uint32_t>(j * (columns + 1) + i), b = a + 1;
            const uint32_t c = a + static_cast<uint32_t>(columns + 1), d = c + 1;
            mesh->indices.insert(mesh->indices.end(), {a, b, d, a, d, c});
        }
    return mesh;
}
}  // namespace

std::shared_ptr<TriangleMesh> MakeRigPlane(float width, float height, int segments)
{
    return GridMesh(segments, segments, [&](float u, float v, glm::vec3& p, glm::vec3& n) {
        p = glm::vec3((u - 0.5f) * width, (v - 0.5f) * height, 0.0f);
        n = glm::vec3(0, 0, 1);
    });
}

std::shared_ptr<TriangleMesh> MakeRigCylinder(float radius, float degrees, float height, int segments)
{
    const float arc = glm::radians(degrees);
    return GridMesh(segments, 4, [&](float u, float v, glm::vec3& p, glm::vec3& n) {
        const float a = (u - 0.5f) * arc;
        p = glm::vec3(radius * std::sin(a), (v - 0.5f) * height, -radius * std::cos(a));
        n = glm::normalize(glm::vec3(-p.x, 0.0f, -p.z));
    });
}

// ---- the rig --------------------------------------------------------------------------------

struct VirtualRig::Held
{
    std::vector<std::unique_ptr<SurfaceShading>> shading;
    std::vector<std::shared_ptr<GlTexture>> projectorTextures;
    std::vector<std::shared_ptr<GlTexture>> printedTextures;
    std::vector<const void*> printedData;  // what each printed texture was made from
    // The lens's remap tables, kept for the camera they were made for.
    cv::Mat mapX, mapY, mapD;
    cv::Matx33d mapK;
    glm::ivec2 mapSize{0, 0};
    GlFboRef target;
};

VirtualRig::VirtualRig() : held(std::make_unique<Held>()) {}
VirtualRig::~VirtualRig() = default;

namespace
{
glm::mat4 SurfaceMatrix(const RigSurface& s) { return glm::translate(glm::mat4(1.0f), s.position) * glm::mat4_cast(s.rotation); }

// An 8-bit picture as a texture a projector throws: row 0 at the top of its view (GL's last
// row), nearest sampling so pattern edges stay where the pixels end (linear for printed
// boards, as ink on a board is seen).
std::shared_ptr<GlTexture> UploadProjectorImage(const cv::Mat& image, std::shared_ptr<GlTexture>& held,
                                                bool nearest = true)
{
    cv::Mat rgba;
    if (image.channels() == 1)
        cv::cvtColor(image, rgba, cv::COLOR_GRAY2RGBA);
    else if (image.channels() == 3)
        cv::cvtColor(image, rgba, cv::COLOR_BGR2RGBA);
    else
        cv::cvtColor(image, rgba, cv::COLOR_BGRA2RGBA);
    cv::flip(rgba, rgba, 0);
    if (!rgba.isContinuous()) rgba = rgba.clone();
    if (!held || held->GetWidth() != rgba.cols || held->GetHeight() != rgba.rows)
    {
        GlTexture::Format format;
        format.minFilter = nearest ? GL_NEAREST : GL_LINEAR;
        format.magFilter = nearest ? GL_NEAREST : GL_LINEAR;
        held = GlTexture::Create2D(rgba.cols, rgba.rows, nullptr, format);
    }
    if (!held) return nullptr;
    glBindTexture(GL_TEXTURE_2D, held->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rgba.cols, rgba.rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    return held;
}

// Ray against triangle (Möller–Trumbore); the distance along the ray, or a negative number.
double RayTriangle(const glm::dvec3& o, const glm::dvec3& d, const glm::dvec3& a, const glm::dvec3& b, const glm::dvec3& c)
{
    const glm::dvec3 e1 = b - a, e2 = c - a, p = glm::cross(d, e2);
    const double det = glm::dot(e1, p);
    if (std::abs(det) < 1e-14) return -1.0;
    const double inv = 1.0 / det;
    const glm::dvec3 s = o - a;
    const double u = glm::dot(s, p) * inv;
    if (u < 0.0 || u > 1.0) return -1.0;
    const glm::dvec3 q = glm::cross(s, e1);
    const double v = glm::dot(d, q) * inv;
    if (v < 0.0 || u + v > 1.0) return -1.0;
    return glm::dot(e2, q) * inv;
}
}  // namespace

cv::Mat VirtualRig::Render(const RigPinhole& camera, double noise, uint64_t seed)
{
    ScopedGlDrawState state;
    glmat::ScopedMatrices matrices;
    // What each projector shows now.
    held->projectorTextures.resize(projectors.size());
    std::vector<ProjectionSource> sources;
    for (size_t i = 0; i < projectors.size(); ++i)
    {
        const RigProjector& p = projectors[i];
        std::shared_ptr<NodeTexture> content;
        if (p.texture)
            content = p.texture();
        else if (p.image)
        {
            const cv::Mat image = p.image();
            if (image.empty()) continue;
            std::shared_ptr<GlTexture> texture = UploadProjectorImage(image, held->projectorTextures[i]);
            if (texture)
                content = NodeTexture::Wrap(texture->GetId(), texture->GetWidth(), texture->GetHeight(), GL_RGBA8, texture);
        }
        if (!content) continue;
        sources.push_back(ProjectionSourceFromCamera(p.view.GlView(), p.view.GlProjection(), content));
    }
    // Every surface lit by the projectors in its own texture space, the stage's way.
    held->shading.resize(surfaces.size());
    held->printedTextures.resize(surfaces.size());
    held->printedData.resize(surfaces.size(), nullptr);
    for (size_t i = 0; i < surfaces.size(); ++i)
    {
        const RigSurface& s = surfaces[i];
        if (!s.printed.empty())
        {
            if (held->printedData[i] != s.printed.data || !held->printedTextures[i])
            {
                UploadProjectorImage(s.printed, held->printedTextures[i], false);
                held->printedData[i] = s.printed.data;
            }
            continue;
        }
        if (!held->shading[i]) held->shading[i] = std::make_unique<SurfaceShading>();
        held->shading[i]->Bake(s.mesh, glm::vec3(1.0f), s.position, s.rotation, sources, s.bakeSize);
    }

    // The camera's pinhole view of the lit surfaces.
    const int w = camera.size.x, h = camera.size.y;
    if (!held->target || held->target->GetWidth() != w || held->target->GetHeight() != h)
    {
        GlFbo::Format format;
        format.depthRenderbuffer = true;
        held->target = GlFbo::Create(w, h, format);
    }
    if (!held->target) return {};
    held->target->Bind();
    glViewport(0, 0, w, h);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glmat::SetProjection(camera.GlProjection());
    glmat::SetModelView(camera.GlView());
    GlProgramRef program = UseBuiltinShader(Shader_TexturedSurface);
    if (!program) return {};
    for (size_t i = 0; i < surfaces.size(); ++i)
    {
        unsigned texture = 0;
        if (!surfaces[i].printed.empty())
            texture = held->printedTextures[i] ? held->printedTextures[i]->GetId() : 0;
        else if (std::shared_ptr<NodeTexture> lit = held->shading[i]->Content())
            texture = lit->GetId();
        program->Bind();
        ApplyViewportMatrices(*program, SurfaceMatrix(surfaces[i]));
        program->Uniform("tex0", 0);
        program->Uniform("uFlipX", false);
        program->Uniform("uFlipY", false);
        program->Uniform("uShaded", false);
        program->Uniform("uOpacity", 1.0f);
        program->Uniform("uMasked", false);
        glActiveTexture(GL_TEXTURE0);
        // An unlit surface is black.
        glBindTexture(GL_TEXTURE_2D, texture);
        DrawTriangleMeshNow(*surfaces[i].mesh);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_DEPTH_TEST);
    cv::Mat rgba(h, w, CV_8UC4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    cv::flip(rgba, rgba, 0);
    cv::Mat ideal;
    cv::cvtColor(rgba, ideal, cv::COLOR_RGBA2GRAY);

    // The lens: each distorted pixel takes the ideal picture where its ray lands.
    cv::Mat picture = ideal;
    if (!camera.D.empty() && cv::countNonZero(camera.D) > 0)
    {
        const bool same = held->mapSize == camera.size && held->mapK == camera.K && held->mapD.size() == camera.D.size() &&
                          cv::norm(held->mapD, camera.D, cv::NORM_INF) == 0.0;
        if (!same)
        {
            std::vector<cv::Point2f> distorted;
            distorted.reserve(static_cast<size_t>(w) * h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) distorted.emplace_back(static_cast<float>(x), static_cast<float>(y));
            std::vector<cv::Point2f> undistorted;
            // Iterated to convergence: the default five steps leave pixels of error at the edges.
            cv::undistortPoints(distorted, undistorted, cv::Mat(camera.K), camera.D, cv::noArray(), cv::Mat(camera.K),
                                kUndistortCriteria);
            cv::Mat mapX(h, w, CV_32FC1), mapY(h, w, CV_32FC1);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                {
                    const cv::Point2f& p = undistorted[static_cast<size_t>(y) * w + x];
                    mapX.at<float>(y, x) = p.x;
                    mapY.at<float>(y, x) = p.y;
                }
            held->mapX = mapX;
            held->mapY = mapY;
            held->mapK = camera.K;
            held->mapD = camera.D.clone();
            held->mapSize = camera.size;
        }
        const cv::Mat& mapX = held->mapX;
        const cv::Mat& mapY = held->mapY;
        cv::remap(ideal, picture, mapX, mapY, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    }
    if (noise > 0.0)
    {
        cv::Mat n(h, w, CV_32FC1);
        cv::RNG rng(seed);
        rng.fill(n, cv::RNG::NORMAL, 0.0, noise);
        cv::Mat f;
        picture.convertTo(f, CV_32FC1);
        f += n;
        f.convertTo(picture, CV_8UC1);
    }
    return picture;
}

std::optional<glm::dvec3> VirtualRig::SeenPoint(const RigPinhole& camera, cv::Point2d pixel) const
{
    std::vector<cv::Point2d> in{pixel}, out;
    cv::undistortPoints(in, out, cv::Mat(camera.K), camera.D.empty() ? cv::Mat() : camera.D, cv::noArray(),
                        cv::noArray(), kUndistortCriteria);
    const cv::Vec3d dirCam(out[0].x, out[0].y, 1.0);
    const cv::Vec3d dirWorld = camera.R.t() * dirCam;
    const glm::dvec3 o = glm::dvec3(camera.Eye());
    const cv::Vec3d e = -(camera.R.t() * camera.t);
    const glm::dvec3 origin(e[0], e[1], e[2]);
    (void)o;
    const glm::dvec3 d = glm::normalize(glm::dvec3(dirWorld[0], dirWorld[1], dirWorld[2]));
    double best = std::numeric_limits<double>::infinity();
    for (const RigSurface& s : surfaces)
    {
        const glm::dmat4 m = glm::dmat4(SurfaceMatrix(s));
        const TriangleMesh& mesh = *s.mesh;
        for (size_t k = 0; k + 2 < mesh.indices.size(); k += 3)
        {
            auto world = [&](uint32_t i) { return glm::dvec3(m * glm::dvec4(glm::dvec3(mesh.positions[i]), 1.0)); };
            const double hit = RayTriangle(origin, d, world(mesh.indices[k]), world(mesh.indices[k + 1]),
                                           world(mesh.indices[k + 2]));
            if (hit > 1e-6 && hit < best) best = hit;
        }
    }
    if (!std::isfinite(best)) return std::nullopt;
    return origin + best * d;
}

bool VirtualRig::ProjectorPixel(int projector, const glm::dvec3& world, cv::Point2d& pixel) const
{
    if (projector < 0 || projector >= static_cast<int>(projectors.size())) return false;
    const RigPinhole& view = projectors[static_cast<size_t>(projector)].view;
    if (!view.Project(world, pixel)) return false;
    return pixel.x >= -0.5 && pixel.y >= -0.5 && pixel.x < view.size.x - 0.5 && pixel.y < view.size.y - 0.5;
}

// ---- the reader -----------------------------------------------------------------------------

VirtualRigReader::VirtualRigReader(std::shared_ptr<VirtualRig> rigIn, RigPinhole cameraIn)
    : rig(std::move(rigIn)), camera(std::move(cameraIn))
{
    // A camera of the Daheng family's shape: two flips, Exposure and Gain.
    Features = {{"ReverseX", false, true, false, 0.0f, 0.0f, 0.0f, "Flip x"},
                {"ReverseY", false, true, false, 0.0f, 0.0f, 0.0f, "Flip y"},
                {"ExposureTime", true, true, false, 30000.0f, 20.0f, 1000000.0f, "Exposure time [ms]"},
                {"Gain", true, true, false, 0.0f, 0.0f, 24.0f, "Gain"}};
}

bool VirtualRigReader::StartStream()
{
    if (StartFails || !rig)
    {
        error = "The rig camera cannot be opened";
        Log.AppendLine("%s\n", error.c_str());
        return false;
    }
    Log.AppendLine("Rig camera %d x %d streaming\n", camera.size.x, camera.size.y);
    Streaming = true;
    return true;
}

bool VirtualRigReader::StopStream()
{
    Streaming = false;
    requested = false;
    return true;
}

void VirtualRigReader::Update()
{
    if (!Streaming || !(requested || LivePictures)) return;
    requested = false;
    cv::Mat picture = rig->Render(camera, noise, static_cast<uint64_t>(Rendered) + 1);
    if (picture.empty())
    {
        error = "The rig could not render";
        Log.AppendLine("%s\n", error.c_str());
        return;
    }
    ++Rendered;
    Log.AppendLine("Frame %d rendered\n", Rendered);
    StoreFrame(picture);
}

// ---- rig cameras on a camera library --------------------------------------------------------

namespace
{
// The limits the rig cameras report for their float features.
struct FeatureLimits
{
    double minimum, maximum, initial;
};
const std::map<std::string, FeatureLimits>& RigFloatFeatures()
{
    static const std::map<std::string, FeatureLimits> features = {
        {"ExposureTimeAbs", {20.0, 1000000.0, 15000.0}}, {"ExposureTime", {20.0, 1000000.0, 15000.0}},
        {"Gain", {0.0, 24.0, 0.0}}, {"Gamma", {0.25, 4.0, 1.0}}};
    return features;
}

RigLibraryCamera MakeLibraryCamera(const std::string& id, const std::string& model, const RigPinhole& view,
                                   bool gamma)
{
    RigLibraryCamera camera;
    camera.id = id;
    camera.model = model;
    camera.view = view;
    camera.bools = {{"ReverseX", false}, {"ReverseY", false}};
    for (const auto& [name, limits] : RigFloatFeatures())
        if (gamma || name != "Gamma") camera.floats[name] = limits.initial;
    return camera;
}

// The picture the camera takes, as the library hands it over.
template <class Image>
bool TakePicture(VirtualRig& rig, const RigLibraryCamera& camera, int count, Image& out)
{
    cv::Mat picture = rig.Render(camera.view, 0.0, static_cast<uint64_t>(count) + 1);
    if (picture.empty()) return false;
    if (camera.bools.at("ReverseX")) cv::flip(picture, picture, 1);
    if (camera.bools.at("ReverseY")) cv::flip(picture, picture, 0);
    out.width = picture.cols;
    out.height = picture.rows;
    out.pixels.assign(picture.data, picture.data + picture.total());
    return true;
}
}  // namespace

struct RigVimbaCameras::PictureRequest
{
    enum State
    {
        Waiting,
        Taken,
        Done,
    };
    std::string id;
    State state = Waiting;
    bool ok = false;
    vxvimba::Image image;
};

struct RigVimbaCameras::Stream
{
    std::string id;
    std::shared_ptr<vxvimba::IFrameObserver> observer;
    std::deque<vxvimba::FramePtr> queued;
    bool hasPicture = false;
    vxvimba::Image picture;
    bool stop = false;
    std::thread thread;
};

RigVimbaCameras::RigVimbaCameras(std::shared_ptr<VirtualRig> rigIn)
    : rig(std::move(rigIn)), mainThread(std::this_thread::get_id())
{
}

RigVimbaCameras::~RigVimbaCameras()
{
    std::vector<std::string> acquiring;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (const std::shared_ptr<Stream>& stream : streams) acquiring.push_back(stream->id);
    }
    for (const std::string& id : acquiring) StopContinuousImageAcquisition(id);
}

RigLibraryCamera& RigVimbaCameras::Add(const std::string& id, const std::string& model, const RigPinhole& view)
{
    std::lock_guard<std::mutex> lock(mutex);
    cameras.push_back(MakeLibraryCamera(id, model, view, true));
    return cameras.back();
}

int RigVimbaCameras::ServePictures()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::shared_ptr<PictureRequest>> taken = std::move(requests);
    requests.clear();
    for (const std::shared_ptr<PictureRequest>& request : taken) request->state = PictureRequest::Taken;
    int rendered = 0;
    for (const std::shared_ptr<PictureRequest>& request : taken)
    {
        // A camera closed or unplugged since it asked gives no picture.
        if (const RigLibraryCamera* c = Find(request->id, true))
        {
            request->ok = TakePicture(*rig, *c, images.load(), request->image);
            if (request->ok) ++rendered;
        }
        request->state = PictureRequest::Done;
    }
    for (const std::shared_ptr<Stream>& stream : streams)
    {
        if (stream->stop || stream->hasPicture || stream->queued.empty()) continue;
        if (const RigLibraryCamera* c = Find(stream->id, true))
        {
            stream->hasPicture = TakePicture(*rig, *c, images.load(), stream->picture);
            if (stream->hasPicture) ++rendered;
        }
    }
    changed.notify_all();
    return rendered;
}

int RigVimbaCameras::WaitingRequests()
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(requests.size());
}

void RigVimbaCameras::Plug(const std::string& id, bool plugged)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (RigLibraryCamera& c : cameras)
        if (c.id == id) c.plugged = plugged;
}

int RigVimbaCameras::Startup()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++startups;
    started = true;
    return vxvimba::Vimba_Success;
}

void RigVimbaCameras::Shutdown()
{
    std::lock_guard<std::mutex> lock(mutex);
    started = false;
}

int RigVimbaCameras::GetCameras(std::vector<vxvimba::CameraInfo>& out)
{
    std::lock_guard<std::mutex> lock(mutex);
    out.clear();
    if (!started) return vxvimba::Vimba_NotStarted;
    for (const RigLibraryCamera& c : cameras)
        if (c.plugged) out.push_back({c.id, "Rig " + c.model, c.model, c.serial.empty() ? c.id + "-SN" : c.serial});
    return vxvimba::Vimba_Success;
}

RigLibraryCamera* RigVimbaCameras::Find(const std::string& id, bool mustBeOpen)
{
    for (RigLibraryCamera& c : cameras)
        if (c.id == id && c.plugged && (!mustBeOpen || c.open)) return &c;
    return nullptr;
}

int RigVimbaCameras::OpenCamera(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mutex);
    RigLibraryCamera* c = started ? Find(id, false) : nullptr;
    if (!c) return vxvimba::Vimba_NotFound;
    c->open = true;
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::CloseCamera(const std::string& id)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (RigLibraryCamera& c : cameras)
        if (c.id == id) c.open = false;
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::GetFeatureNames(const std::string& id, std::vector<std::string>& names)
{
    std::lock_guard<std::mutex> lock(mutex);
    names.clear();
    RigLibraryCamera* c = Find(id, true);
    if (!c) return vxvimba::Vimba_DeviceNotOpen;
    for (const auto& [name, value] : c->bools) names.push_back(name);
    for (const auto& [name, value] : c->floats) names.push_back(name);
    names.push_back("PixelFormat");
    names.push_back("GVSPAdjustPacketSize");
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::GetBool(const std::string& id, const std::string& feature, bool& value)
{
    std::lock_guard<std::mutex> lock(mutex);
    RigLibraryCamera* c = Find(id, true);
    if (!c || !c->bools.count(feature)) return vxvimba::Vimba_NotFound;
    value = c->bools[feature];
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::GetFloat(const std::string& id, const std::string& feature, double& value, double& minimum,
                              double& maximum)
{
    std::lock_guard<std::mutex> lock(mutex);
    RigLibraryCamera* c = Find(id, true);
    if (!c || !c->floats.count(feature)) return vxvimba::Vimba_NotFound;
    value = c->floats[feature];
    minimum = RigFloatFeatures().at(feature).minimum;
    maximum = RigFloatFeatures().at(feature).maximum;
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::SetBool(const std::string& id, const std::string& feature, bool value)
{
    std::lock_guard<std::mutex> lock(mutex);
    RigLibraryCamera* c = Find(id, true);
    if (!c || !c->bools.count(feature)) return vxvimba::Vimba_NotFound;
    c->bools[feature] = value;
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::SetFloat(const std::string& id, const std::string& feature, double value)
{
    std::lock_guard<std::mutex> lock(mutex);
    RigLibraryCamera* c = Find(id, true);
    if (!c || !c->floats.count(feature)) return vxvimba::Vimba_NotFound;
    if (c->refuses == feature) return vxvimba::Vimba_InvalidValue;
    const FeatureLimits& limits = RigFloatFeatures().at(feature);
    if (value < limits.minimum || value > limits.maximum) return vxvimba::Vimba_InvalidValue;
    c->floats[feature] = value;
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::SetInt(const std::string& id, const std::string& feature, int64_t value)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!Find(id, true)) return vxvimba::Vimba_DeviceNotOpen;
    if (feature == "PixelFormat") pixelFormat = value;
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::RunCommand(const std::string& id, const std::string& feature)
{
    (void)feature;
    std::lock_guard<std::mutex> lock(mutex);
    return Find(id, true) ? vxvimba::Vimba_Success : vxvimba::Vimba_DeviceNotOpen;
}

int RigVimbaCameras::AcquireSingleImage(const std::string& id, int timeoutMs, vxvimba::Image& out)
{
    // Asked on the thread that serves the pictures, it would wait for itself.
    if (std::this_thread::get_id() == mainThread)
    {
        ++requestsFromMainThread;
        return vxvimba::Vimba_InternalFault;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (!Find(id, true)) return vxvimba::Vimba_DeviceNotOpen;
    auto request = std::make_shared<PictureRequest>();
    request->id = id;
    requests.push_back(request);
    changed.notify_all();
    const bool taken = changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                        [&] { return request->state != PictureRequest::Waiting; });
    if (!taken)
    {
        requests.erase(std::find(requests.begin(), requests.end(), request));
        return vxvimba::Vimba_Timeout;
    }
    changed.wait(lock, [&] { return request->state == PictureRequest::Done; });
    if (!request->ok) return vxvimba::Vimba_Timeout;
    out = std::move(request->image);
    ++images;
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::StartContinuousImageAcquisition(const std::string& id, int bufferCount,
                                                      const std::shared_ptr<vxvimba::IFrameObserver>& observer)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!Find(id, true) || !observer || bufferCount < 1) return vxvimba::Vimba_DeviceNotOpen;
    for (const std::shared_ptr<Stream>& stream : streams)
        if (stream->id == id) return vxvimba::Vimba_InvalidValue;
    auto stream = std::make_shared<Stream>();
    stream->id = id;
    stream->observer = observer;
    for (int i = 0; i < bufferCount; ++i) stream->queued.push_back(std::make_shared<vxvimba::Frame>());
    stream->thread = std::thread([this, stream] { RunStream(stream); });
    streams.push_back(stream);
    return vxvimba::Vimba_Success;
}

void RigVimbaCameras::RunStream(const std::shared_ptr<Stream>& stream)
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;)
    {
        changed.wait(lock, [&] { return stream->stop || (stream->hasPicture && !stream->queued.empty()); });
        if (stream->stop) return;
        vxvimba::FramePtr frame = stream->queued.front();
        stream->queued.pop_front();
        frame->receiveStatus = vxvimba::VimbaFrame_Complete;
        frame->width = static_cast<uint32_t>(stream->picture.width);
        frame->height = static_cast<uint32_t>(stream->picture.height);
        frame->buffer = std::move(stream->picture.pixels);
        stream->hasPicture = false;
        std::shared_ptr<vxvimba::IFrameObserver> observer = stream->observer;
        // The observer hands the buffer back through QueueFrame, which takes the lock.
        lock.unlock();
        observer->FrameReceived(frame);
        ++streamedFrames;
        lock.lock();
    }
}

int RigVimbaCameras::StopContinuousImageAcquisition(const std::string& id)
{
    std::shared_ptr<Stream> stopped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = streams.begin(); it != streams.end(); ++it)
            if ((*it)->id == id)
            {
                stopped = *it;
                streams.erase(it);
                break;
            }
        if (!stopped) return vxvimba::Vimba_Success;
        stopped->stop = true;
        changed.notify_all();
    }
    // A frame being handed over is finished first; no observer call comes after this.
    if (stopped->thread.joinable()) stopped->thread.join();
    return vxvimba::Vimba_Success;
}

int RigVimbaCameras::QueueFrame(const std::string& id, const vxvimba::FramePtr& frame)
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::shared_ptr<Stream>& stream : streams)
        if (stream->id == id && !stream->stop)
        {
            stream->queued.push_back(frame);
            changed.notify_all();
            return vxvimba::Vimba_Success;
        }
    return vxvimba::Vimba_DeviceNotOpen;
}

bool StepRigDevice(OkulCameraDeviceNode& node, RigVimbaCameras& cameras, const std::function<bool()>& done)
{
    return StepUntil(done, [&] {
        cameras.ServePictures();
        node.RefreshStatus();
    });
}

bool GrabRigFrame(OkulCameraDeviceNode& node, RigVimbaCameras& cameras)
{
    // A frame stored before the request is taken over first: it is not the one asked for.
    node.RefreshStatus();
    const int before = node.GetFrameCounter();
    auto* vimba = dynamic_cast<VimbaReader*>(node.GetReader().get());
    int failed = vimba ? vimba->ImagesFailed.load() : 0;
    node.RequestFrame();
    return StepUntil([&] { return node.GetFrameCounter() != before; },
                     [&] {
                         cameras.ServePictures();
                         node.RefreshStatus();
                         if (vimba && vimba->ImagesFailed.load() != failed)
                         {
                             failed = vimba->ImagesFailed.load();
                             node.RequestFrame();
                         }
                     });
}

struct RigGalaxyCameras::PictureRequest
{
    std::string serial;
    int state = 0;  // 0 waiting, 1 taken, 2 done
    bool ok = false;
    vxdaheng::Image image;
};

RigGalaxyCameras::RigGalaxyCameras(std::shared_ptr<VirtualRig> rigIn)
    : rig(std::move(rigIn)), mainThread(std::this_thread::get_id())
{
}

void RigGalaxyCameras::Uninit()
{
    for (const RigLibraryCamera& c : cameras)
        if (c.open) ++uninitsWithOpenCameras;
    initialised = false;
}

int RigGalaxyCameras::ServePictures()
{
    std::lock_guard<std::mutex> lock(mutex);
    std::vector<std::shared_ptr<PictureRequest>> taken = std::move(requests);
    requests.clear();
    for (const auto& request : taken) request->state = 1;
    int rendered = 0;
    for (const auto& request : taken)
    {
        std::string error;
        if (const RigLibraryCamera* c = Find(request->serial, true, error))
        {
            request->ok = TakePicture(*rig, *c, images.load(), request->image);
            if (request->ok) ++rendered;
        }
        request->state = 2;
    }
    changed.notify_all();
    return rendered;
}
RigGalaxyCameras::~RigGalaxyCameras() = default;

RigLibraryCamera& RigGalaxyCameras::Add(const std::string& serial, const std::string& model, const RigPinhole& view)
{
    cameras.push_back(MakeLibraryCamera(serial, model, view, false));
    return cameras.back();
}

bool RigGalaxyCameras::Init(std::string& error)
{
    (void)error;
    ++inits;
    initialised = true;
    return true;
}

bool RigGalaxyCameras::UpdateDeviceList(int timeoutMs, std::vector<vxdaheng::DeviceInfo>& out, std::string& error)
{
    (void)timeoutMs;
    out.clear();
    if (!initialised)
    {
        error = "not initialised";
        return false;
    }
    for (const RigLibraryCamera& c : cameras)
        if (c.plugged) out.push_back({c.id, c.model, "GEV-" + c.id});
    return true;
}

RigLibraryCamera* RigGalaxyCameras::Find(const std::string& serial, bool mustBeOpen, std::string& error)
{
    for (RigLibraryCamera& c : cameras)
        if (c.id == serial && c.plugged && (!mustBeOpen || c.open)) return &c;
    error = "device " + serial + (mustBeOpen ? " is not open" : " not found");
    return nullptr;
}

bool RigGalaxyCameras::OpenDevice(const std::string& serial, std::string& error)
{
    Record("OpenDevice " + serial);
    RigLibraryCamera* c = Find(serial, false, error);
    if (!c) return false;
    c->open = true;
    return true;
}

bool RigGalaxyCameras::CloseDevice(const std::string& serial, std::string& error)
{
    (void)error;
    Record("CloseDevice " + serial);
    for (RigLibraryCamera& c : cameras)
        if (c.id == serial) c.open = false;
    return true;
}

bool RigGalaxyCameras::FeatureNames(const std::string& serial, std::vector<std::string>& names, std::string& error)
{
    names.clear();
    RigLibraryCamera* c = Find(serial, true, error);
    if (!c) return false;
    for (const auto& [name, value] : c->bools) names.push_back(name);
    for (const auto& [name, value] : c->floats) names.push_back(name);
    return true;
}

bool RigGalaxyCameras::GetBool(const std::string& serial, const std::string& feature, bool& value, std::string& error)
{
    RigLibraryCamera* c = Find(serial, true, error);
    if (!c || !c->bools.count(feature)) return false;
    value = c->bools[feature];
    return true;
}

bool RigGalaxyCameras::GetFloat(const std::string& serial, const std::string& feature, double& value, double& minimum,
                                double& maximum, std::string& error)
{
    RigLibraryCamera* c = Find(serial, true, error);
    if (!c || !c->floats.count(feature)) return false;
    value = c->floats[feature];
    minimum = RigFloatFeatures().at(feature).minimum;
    maximum = RigFloatFeatures().at(feature).maximum;
    return true;
}

bool RigGalaxyCameras::SetBool(const std::string& serial, const std::string& feature, bool value, std::string& error)
{
    RigLibraryCamera* c = Find(serial, true, error);
    if (!c || !c->bools.count(feature)) return false;
    c->bools[feature] = value;
    return true;
}

bool RigGalaxyCameras::SetFloat(const std::string& serial, const std::string& feature, double value, std::string& error)
{
    RigLibraryCamera* c = Find(serial, true, error);
    if (!c || !c->floats.count(feature)) return false;
    if (c->refuses == feature)
    {
        error = feature + " refused";
        return false;
    }
    const FeatureLimits& limits = RigFloatFeatures().at(feature);
    if (value < limits.minimum || value > limits.maximum)
    {
        error = feature + " out of range";
        return false;
    }
    c->floats[feature] = value;
    return true;
}

void RigGalaxyCameras::Record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.push_back(call);
}

std::vector<std::string> RigGalaxyCameras::Calls()
{
    std::lock_guard<std::mutex> lock(callsMutex);
    return calls;
}

void RigGalaxyCameras::ClearCalls()
{
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.clear();
}

bool RigGalaxyCameras::OpenStream(const std::string& serial, std::string& error)
{
    Record("OpenStream " + serial);
    std::lock_guard<std::mutex> lock(callsMutex);
    if (!IsOpen(serial))
    {
        error = "device " + serial + " is not open";
        return false;
    }
    streams[serial].streamOpen = true;
    return true;
}

bool RigGalaxyCameras::StartGrabbing(const std::string& serial, std::string& error)
{
    Record("StartGrabbing " + serial);
    std::lock_guard<std::mutex> lock(callsMutex);
    if (!streams[serial].streamOpen)
    {
        error = "stream of " + serial + " is not open";
        return false;
    }
    streams[serial].grabbing = true;
    return true;
}

bool RigGalaxyCameras::StopGrabbing(const std::string& serial, std::string& error)
{
    (void)error;
    Record("StopGrabbing " + serial);
    std::lock_guard<std::mutex> lock(callsMutex);
    streams[serial].grabbing = false;
    return true;
}

bool RigGalaxyCameras::CloseStream(const std::string& serial, std::string& error)
{
    (void)error;
    Record("CloseStream " + serial);
    std::lock_guard<std::mutex> lock(callsMutex);
    streams[serial] = StreamState();
    return true;
}

bool RigGalaxyCameras::SetEnum(const std::string& serial, const std::string& feature, const std::string& value,
                               std::string& error)
{
    Record("SetEnum " + serial + " " + feature + "=" + value);
    if (!IsOpen(serial))
    {
        error = "device " + serial + " is not open";
        return false;
    }
    return true;
}

bool RigGalaxyCameras::SetInt(const std::string& serial, const std::string& feature, int64_t value, std::string& error)
{
    Record("SetInt " + serial + " " + feature + "=" + std::to_string(value));
    if (!IsOpen(serial))
    {
        error = "device " + serial + " is not open";
        return false;
    }
    return true;
}

bool RigGalaxyCameras::ExecuteCommand(const std::string& serial, const std::string& feature, std::string& error)
{
    Record("ExecuteCommand " + serial + " " + feature);
    std::lock_guard<std::mutex> lock(callsMutex);
    if (!streams[serial].grabbing)
    {
        error = "stream of " + serial + " is not grabbing";
        return false;
    }
    if (feature == "AcquisitionStart") streams[serial].acquisitionStarted = true;
    return true;
}

bool RigGalaxyCameras::CaptureImage(const std::string& serial, int timeoutMs, vxdaheng::Image& out, std::string& error)
{
    Record("CaptureImage " + serial);
    if (std::this_thread::get_id() == mainThread)
    {
        ++requestsFromMainThread;
        error = "asked on the thread that renders";
        return false;
    }
    {
        // Single-frame mode: no image without an acquisition of its own.
        std::lock_guard<std::mutex> lock(callsMutex);
        StreamState& stream = streams[serial];
        if (!stream.grabbing || !stream.acquisitionStarted)
        {
            error = "image time-out: no acquisition started";
            return false;
        }
        stream.acquisitionStarted = false;
    }
    std::unique_lock<std::mutex> lock(mutex);
    if (!Find(serial, true, error)) return false;
    auto request = std::make_shared<PictureRequest>();
    request->serial = serial;
    requests.push_back(request);
    changed.notify_all();
    if (!changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return request->state != 0; }))
    {
        requests.erase(std::find(requests.begin(), requests.end(), request));
        error = "image time-out";
        return false;
    }
    changed.wait(lock, [&] { return request->state == 2; });
    if (!request->ok)
    {
        error = "the rig could not render";
        return false;
    }
    out = std::move(request->image);
    ++images;
    return true;
}

bool StepRigDevice(OkulCameraDeviceNode& node, RigGalaxyCameras& cameras, const std::function<bool()>& done)
{
    return StepUntil(done, [&] {
        cameras.ServePictures();
        node.RefreshStatus();
    });
}

bool GrabRigFrame(OkulCameraDeviceNode& node, RigGalaxyCameras& cameras)
{
    node.RefreshStatus();
    const int before = node.GetFrameCounter();
    auto* daheng = dynamic_cast<DahengReader*>(node.GetReader().get());
    int failed = daheng ? daheng->ImagesFailed.load() : 0;
    node.RequestFrame();
    return StepUntil([&] { return node.GetFrameCounter() != before; },
                     [&] {
                         cameras.ServePictures();
                         node.RefreshStatus();
                         if (daheng && daheng->ImagesFailed.load() != failed)
                         {
                             failed = daheng->ImagesFailed.load();
                             node.RequestFrame();
                         }
                     });
}

std::shared_ptr<VirtualRig> MakeLitWallRig(glm::ivec2 bakeSize, glm::ivec2 projectorSize, double hfovDeg,
                                           std::function<cv::Mat()> image)
{
    auto rig = std::make_shared<VirtualRig>();
    RigSurface wall;
    wall.mesh = MakeRigPlane(2.0f, 2.0f);
    wall.bakeSize = bakeSize;
    rig->surfaces.push_back(wall);
    RigProjector projector;
    projector.view = RigPinhole::LookAt(glm::vec3(0, 0, 2), glm::vec3(0.0f), projectorSize, hfovDeg);
    if (!image) image = [projectorSize] { return cv::Mat(projectorSize.y, projectorSize.x, CV_8UC1, cv::Scalar(255)); };
    projector.image = std::move(image);
    rig->projectors.push_back(projector);
    return rig;
}

}  // namespace vxtest
