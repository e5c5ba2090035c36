#include "stage/objects/ProjectorCalibrationOutput.h"

#include "core/util/AppHooks.h"
#include "core/util/LogMessage.h"
#include "core/util/NodeTexture.h"
#include "contentoverride/ContentOverride.h"
#include "stage/outputs/VideoOutput.h"
#include "stage/outputs/VideoOutputController.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/objects/PoseEstimationSetup.h"
#include "stage/objects/ProjectorCalibrationLink.h"
#include "stage/objects/VProjector.h"

#include <algorithm>
#include <epoxy/gl.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/structured_light.hpp>
#include <system_error>

ProjectorCalibrationOutput::WorkerStarter& ProjectorCalibrationOutput::StartWorker()
{
    static WorkerStarter starter = [](std::function<void()> body) {
        return std::make_shared<std::thread>(std::move(body));
    };
    return starter;
}

ProjectorCalibrationOutput::ProjectorCalibrationOutput(VProjector& owner) : m_owner(owner) {}

ProjectorCalibrationOutput::~ProjectorCalibrationOutput()
{
    if (m_worker && m_worker->joinable()) m_worker->join();
}

// ---- requests ----------------------------------------------------------------------------------

void ProjectorCalibrationOutput::SetMode(int32_t request)
{
    if (m_worker)
    {
        Defer(false, request);
        return;
    }
    ApplyMode(request);
}

void ProjectorCalibrationOutput::ShowPattern(int32_t index)
{
    if (m_worker)
    {
        Defer(true, index);
        return;
    }
    ApplyShowPattern(index);
}

void ProjectorCalibrationOutput::RequestDotPatterns(int32_t dotBoxSize)
{
    m_dotBoxSize = std::max(dotBoxSize, 0);
    SetMode(10);
}

void ProjectorCalibrationOutput::ApplyMode(int32_t request)
{
    m_mode = request;
    switch (request)
    {
    case 1:
    case 2:
    {
        m_confirmAtOnce = request == 1;
        if (VideoOutputController* controller = GetVideoOutputController())
        {
            const std::vector<VideoOutput*> showing = controller->FindVideoOutputsShowingSource(&m_owner);
            if (showing.size() == 1) m_boundOutput = showing[0]->VXId();
        }
        if (m_owner.Output) DoubleFramebuffer::Clear(m_owner.Output, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
        EnterDone();
        break;
    }
    case 3:
        m_mode = 0;
        if (m_owner.Override.current != ContentOverride_None)
        {
            if (m_owner.OverrideFrame) m_owner.OverrideFrame->ReleaseSourceFrame();
            m_owner.InvalidateContent();
        }
        m_boundOutput = 0;
        break;
    case 4: EnterDone(); break;
    case 5:
        // A blank is black on the wall, whatever the last pattern was: a dot list ends with a
        // bit plane, and the next projector's cameras would see it.
        Blank();
        EnterDone();
        break;
    case 9:
        if (m_owner.PoseSetup) m_owner.PoseSetup->LastReprojectionError = -1.0f;
        break;
    default: break;
    }
}

void ProjectorCalibrationOutput::Blank()
{
    if (m_mode == 0 || !m_owner.Output) return;
    DoubleFramebuffer::Clear(m_owner.Output, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
}

void ProjectorCalibrationOutput::ApplyShowPattern(int32_t index)
{
    index = std::max(0, index);
    // The run asks only for patterns it had made; anything past the list is refused and never
    // confirmed: a list shorter than the run counted (made with another dot size, or not made)
    // would have the cameras photograph whatever the output still shows, so the run waits for
    // its answer and fails.
    if (static_cast<size_t>(index) >= m_patterns.size())
    {
        LogMessage("Projector", LogLevel_Warning, "Calibration pattern %d of \"%s\" does not exist (%zu patterns)",
                   index, m_owner.Name.Text(), m_patterns.size());
        return;
    }
    m_patternIndex = index;
    m_mode = 8;
}

void ProjectorCalibrationOutput::Defer(bool pattern, int32_t value)
{
    if (m_deferred.size() < kMaxDeferredRequests)
    {
        m_deferred.push_back({pattern, value});
        return;
    }
    if (m_reportedDrop) return;
    m_reportedDrop = true;
    LogMessage("Projector", LogLevel_Warning,
               "\"%s\": more than %zu calibration requests wait for its pattern worker; the rest are dropped",
               m_owner.Name.Text(), kMaxDeferredRequests);
}

void ProjectorCalibrationOutput::ApplyDeferred()
{
    m_reportedDrop = false;
    while (!m_deferred.empty() && !m_worker)
    {
        const Request r = m_deferred.front();
        m_deferred.pop_front();
        r.pattern ? ApplyShowPattern(r.value) : ApplyMode(r.value);
    }
}

void ProjectorCalibrationOutput::EnterDone()
{
    m_mode = 6;
    GetProjectorCalibrationLink().SetProjectorPattern(m_owner.VXId(), 6);
}

// ---- the bound output ----------------------------------------------------------------------------

VideoOutput* ProjectorCalibrationOutput::BoundOutput() const
{
    // Kept by id: an output deleted during the run is simply no longer bound.
    if (m_boundOutput == 0) return nullptr;
    VideoOutputController* controller = GetVideoOutputController();
    if (!controller) return nullptr;
    for (VideoOutput* output : controller->Outputs)
        if (output && output->VXId() == m_boundOutput) return output;
    return nullptr;
}

uint64_t ProjectorCalibrationOutput::BoundOutputCounter() const
{
    const VideoOutput* output = BoundOutput();
    return output ? output->PresentedFrames() : 0;
}

// ---- the frame step ----------------------------------------------------------------------------

void ProjectorCalibrationOutput::Step()
{
    switch (m_mode)
    {
    case 0: m_owner.DrawNormalPicture(); break;
    case 8:
        if (DrawImageToOutput())
        {
            m_countdown = GetProjectorCalibrationLink().EmptyProjectorFrames();
            m_savedCounter = BoundOutputCounter();
            m_mode = 7;
        }
        break;
    case 7:
        if (m_worker)
        {
            if (!m_ready.load(std::memory_order_acquire)) break;
            JoinWorker();
            m_ready.store(false, std::memory_order_relaxed);
            if (m_unavailable.exchange(false))
                LogMessage("Projector", LogLevel_Warning, "%s patterns not available for \"%s\"",
                           m_workerMode == 9 ? "Gray code" : m_workerMode == 10 ? "Dot" : "Marker",
                           m_owner.Name.Text());
            EnterDone();
            ApplyDeferred();
            break;
        }
        if (!m_confirmAtOnce)
        {
            // Without a bound output there is nothing to watch: the countdown alone decides.
            if (BoundOutput() && BoundOutputCounter() <= m_savedCounter) break;
            --m_countdown;
            if (m_countdown >= 0) break;
            if (ProjectorOkulDebug())
            {
                LogMessage("OkulDebug", LogLevel_Info, "%s done = %u", m_owner.Name.Text(),
                           static_cast<unsigned>(ApplicationFrameNumber()));
            }
        }
        EnterDone();
        break;
    case 9:
    case 10:
    case 11: StartWorkerForMode(m_mode); break;
    default: break;
    }
}

void ProjectorCalibrationOutput::StartWorkerForMode(int32_t mode)
{
    m_ready.store(false, std::memory_order_relaxed);
    m_unavailable.store(false);
    // Every pattern is made at the projector's resolution, the size the run counts and decodes
    // its pictures at, and drawn over the whole output: on a machine that renders the projector
    // at a fraction of its size the output is smaller, and patterns of that size would be fewer
    // and decode to pixels of another scale. The size is read here on the main thread; the
    // worker gets it by value.
    const glm::ivec2 resolution = glm::max(m_owner.Resolution.current, glm::ivec2(1));
    // So is the dots' cell size: the run's own when it named one (a run on another machine
    // counts its pictures by it), else this machine's; the controller that holds it may change
    // it, or go, meanwhile.
    const int dotBoxSize = mode != 10 ? 0 : m_dotBoxSize > 0 ? m_dotBoxSize : GetProjectorCalibrationLink().DotBoxSize();
    std::function<void()> body;
    if (mode == 9) body = [this, resolution] { MakeGrayCodePatterns(resolution.x, resolution.y); };
    else if (mode == 10)
        body = [this, resolution, dotBoxSize] { MakeDotPatterns(resolution.x, resolution.y, dotBoxSize); };
    else body = [this, resolution] { MakeMarkerPatterns(resolution.x, resolution.y); };
    m_workerMode = mode;
    try
    {
        m_worker = StartWorker()([this, body] {
            // A maker that fails (out of memory for a huge picture, an OpenCV error) must not
            // end the program from this thread: the request ends without patterns, and no
            // half-made list is kept for the next one.
            try
            {
                body();
            }
            catch (...)
            {
                m_patterns.clear();
                m_extra[0].release();
                m_extra[1].release();
                m_patternsMode = 0;
                m_unavailable.store(true);
            }
            m_ready.store(true, std::memory_order_release);
        });
    }
    catch (const std::system_error& e)
    {
        m_worker.reset();
        LogMessage("Projector", LogLevel_Error, "Could not start the pattern worker of \"%s\": %s",
                   m_owner.Name.Text(), e.what());
        EnterDone();
        return;
    }
    if (!m_worker)
    {
        EnterDone();
        return;
    }
    m_mode = 7;
}

void ProjectorCalibrationOutput::JoinWorker()
{
    std::shared_ptr<std::thread> worker = std::move(m_worker);
    m_worker.reset();
    if (!worker || !worker->joinable()) return;
    if (worker->get_id() == std::this_thread::get_id())
    {
        LogMessage("Projector", LogLevel_Error, "%s",
                   std::make_error_code(std::errc::resource_deadlock_would_occur).message().c_str());
        return;
    }
    worker->join();
}

// ---- workers -------------------------------------------------------------------------------------

void ProjectorCalibrationOutput::DropPatternsOfOtherSize(int mode, int width, int height)
{
    const bool sameSize = !m_patterns.empty() && m_patterns[0].cols == width && m_patterns[0].rows == height;
    const bool keep = sameSize && mode == m_patternsMode && mode != 10;
    m_patternsMode = mode;
    if (m_patterns.empty() || keep) return;
    m_patterns.clear();
    m_extra[0].release();
    m_extra[1].release();
}

void ProjectorCalibrationOutput::MakeGrayCodePatterns(int width, int height)
{
    DropPatternsOfOtherSize(9, width, height);
    if (!m_patterns.empty()) return;
    cv::structured_light::GrayCodePattern::Params params;
    params.width = width;
    params.height = height;
    cv::Ptr<cv::structured_light::GrayCodePattern> gray = cv::structured_light::GrayCodePattern::create(params);
    gray->generate(m_patterns);
    gray->getImagesForShadowMasks(m_extra[0], m_extra[1]);
    m_patterns.push_back(m_extra[1]);  // white
    m_patterns.push_back(m_extra[0]);  // black
}

void ProjectorCalibrationOutput::MakeDotPatterns(int width, int height, int dotBoxSize)
{
    DropPatternsOfOtherSize(10, width, height);
    if (!m_patterns.empty()) return;
    if (!GetProjectorCalibrationLink().MakeDotPatterns({width, height}, dotBoxSize, m_patterns))
        m_unavailable.store(true);
}

void ProjectorCalibrationOutput::MakeMarkerPatterns(int width, int height)
{
    DropPatternsOfOtherSize(11, width, height);
    if (!m_patterns.empty()) return;
    if (!GetProjectorCalibrationLink().MakeMarkerPatterns({width, height}, m_patterns))
    {
        m_unavailable.store(true);
        return;
    }
    m_extra[0] = cv::Mat(height, width, CV_8UC1, cv::Scalar(1));
    m_extra[1] = cv::Mat(height, width, CV_8UC1, cv::Scalar(0));
    m_patterns.push_back(m_extra[0]);
    m_patterns.push_back(m_extra[1]);
}

// ---- drawing -------------------------------------------------------------------------------------

bool ProjectorCalibrationOutput::DrawImageToOutput()
{
    if (m_patternIndex < 0 || static_cast<size_t>(m_patternIndex) >= m_patterns.size()) return false;
    const GlFboRef target = m_owner.CurrentFramebuffer();
    if (!target) return false;
    const cv::Mat& pattern = m_patterns[static_cast<size_t>(m_patternIndex)];
    if (pattern.empty()) return false;

    // An 8-bit picture; the draw below puts its first row at the top of the output.
    cv::Mat rgba;
    if (pattern.channels() == 1) cv::cvtColor(pattern, rgba, cv::COLOR_GRAY2RGBA);
    else if (pattern.channels() == 3) cv::cvtColor(pattern, rgba, cv::COLOR_BGR2RGBA);
    else rgba = pattern.clone();
    if (rgba.depth() != CV_8U) rgba.convertTo(rgba, CV_8U);
    const std::shared_ptr<NodeTexture> texture = NodeTexture::Create(rgba.cols, rgba.rows, GL_RGBA8);
    if (!texture) return false;
    glBindTexture(GL_TEXTURE_2D, texture->GetId());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(rgba.step / 4));
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rgba.cols, rgba.rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

    const int width = target->GetWidth();
    const int height = target->GetHeight();
    target->Bind();
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glmat::ScopedMatrices matrices;
    SetTargetViewport(width, height);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply))
    {
        program->Uniform("tex0", 0);
        program->Uniform("uMultipliers", glm::vec4(1.0f));
        program->Uniform("uFlipX", false);
        program->Uniform("uFlipY", false);
        BindTexture2D(texture->GetId(), 0);
        DrawTexturedRect(*program, GlRect{0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)},
                         GlRect{0.0f, 1.0f, 1.0f, 0.0f});
    }
    glDisable(GL_BLEND);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return true;
}
