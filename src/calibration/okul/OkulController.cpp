#include "calibration/okul/OkulController.h"

#include "calibration/okul/OkulCameraLinks.h"
#include "calibration/okul/OkulRunNode.h"
#include "calibration/okul/OkulSession.h"
#include "core/object/MasterObjectList.h"
#include "core/object/UndoController.h"
#include "core/object/VXDummyObject.h"
#include "core/object/vocabulary/CalibrationLabelTables.h"
#include "core/util/JsonReaders.h"
#include "core/util/JsonWriter.h"
#include "core/util/LogMessage.h"
#include "core/util/Paths.h"
#include "render/shaders/ShaderLibrary.h"
#include "stage/ObjectsWindow.h"
#include "stage/StageQueries.h"
#include "stage/ViewportDrawing.h"
#include "stage/ViewportSettings.h"
#include "stage/objects/VProjector.h"
#include "panels/ViewportLabels.h"

#include <epoxy/gl.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <span>
#include <system_error>
#include <thread>

namespace fs = std::filesystem;

namespace
{
OkulController* gController = nullptr;

constexpr size_t kLogLineLimit = 1024;

// A stage's text from its progress table; "" for a stage the table does not hold.
const char* Label(std::span<const VLabel> labels, int stage)
{
    const char* label = LabelAt(labels, stage);
    return label ? label : "";
}

// Bits of the whole-number forms: Epsilon 0, Range 1-2, Zoom.0 3, Zoom.1 4, Pan.0 5-6, Pan.1 7-8.
enum WholeFormBit : uint32_t
{
    Whole_Epsilon = 0,
    Whole_Range = 1,
    Whole_Zoom0 = 3,
    Whole_Zoom1 = 4,
    Whole_Pan0 = 5,
    Whole_Pan1 = 7,
};

void NoteForm(const JsonValue& v, uint32_t bit, uint32_t& forms)
{
    if (v.IsInt() || v.IsInt64() || v.IsUint()) forms |= 1u << bit;
    else forms &= ~(1u << bit);
}

void ReadVec2(const char* key, const JsonValue& section, glm::vec2& out, uint32_t bit, uint32_t& forms)
{
    const JsonValue* v = FindJsonMember(key, section);
    if (!v || !v->IsArray() || v->Size() < 2 || !(*v)[0].IsNumber() || !(*v)[1].IsNumber()) return;
    const glm::vec2 read(static_cast<float>((*v)[0].GetDouble()), static_cast<float>((*v)[1].GetDouble()));
    // A number beyond what a float holds (a hand-edited section) is refused: a pan at infinity
    // draws nothing the drawing can take, and a bound at infinity saves as no bound.
    if (!std::isfinite(read.x) || !std::isfinite(read.y))
    {
        LogMessage("Okul", LogLevel_Warning, "\"%s\" holds a number beyond a float's range; left as it was.", key);
        return;
    }
    out = read;
    NoteForm((*v)[0], bit, forms);
    NoteForm((*v)[1], bit + 1, forms);
}

bool ReadFloatNoting(const char* key, const JsonValue& section, float& out, uint32_t bit, uint32_t& forms)
{
    const JsonValue* v = FindJsonMember(key, section);
    if (!v || !v->IsNumber()) return false;
    // As for the pairs: a number no float holds would be an infinity (an epsilon that every
    // solve meets at its first step, saved back as 1), so the setting keeps its value.
    const float read = static_cast<float>(v->GetDouble());
    if (!std::isfinite(read))
    {
        LogMessage("Okul", LogLevel_Warning, "\"%s\" holds a number beyond a float's range; left as it was.", key);
        return false;
    }
    out = read;
    NoteForm(*v, bit, forms);
    return true;
}

// A canvas zoom is a scale: one not above 0 (a hand-edited section) would draw the tiles as
// nothing or inside out, and the wheel's step from it would send the view to infinity, which the
// drawing cannot take. Such a value leaves the zoom as it was.
void ReadZoom(const char* key, const JsonValue& section, float& zoom, uint32_t bit, uint32_t& forms)
{
    float read = zoom;
    uint32_t readForms = forms;
    if (!ReadFloatNoting(key, section, read, bit, readForms)) return;
    if (!(read > 0.0f) || !std::isfinite(read))
    {
        LogMessage("Okul", LogLevel_Warning, "\"%s\" is no zoom above 0; the canvas keeps its zoom.", key);
        return;
    }
    zoom = read;
    forms = readForms;
}

void WriteNumber(JsonWriter& w, float value, uint32_t bit, uint32_t forms)
{
    if ((forms & (1u << bit)) && std::isfinite(value) && std::fabs(value) < 2.0e9f && value == std::floor(value))
        w.Int(static_cast<int32_t>(value));
    else
        w.Float(value);
}

void WriteVec2(JsonWriter& w, const char* key, const glm::vec2& v, uint32_t bit, uint32_t forms)
{
    w.Key(key);
    w.StartArray();
    WriteNumber(w, v.x, bit, forms);
    WriteNumber(w, v.y, bit + 1, forms);
    w.EndArray();
}

bool CameraTakesPart(ViewportActor& camera)
{
    const auto& takesPart = GetOkulCameraLinks().takesPart;
    return takesPart && takesPart(camera);
}
}  // namespace

OkulPointSet::~OkulPointSet()
{
    if (buffer) glDeleteBuffers(1, &buffer);
}

OkulController* GetOkulController() { return gController; }
void SetOkulController(OkulController* controller) { gController = controller; }

OkulV2Links& GetOkulV2Links()
{
    static OkulV2Links links;
    return links;
}

const char* OkulCalibrationStageLabel(int stage) { return Label(OkulOverallProgressLabels, stage); }
const char* OkulProjectorStageLabel(int stage) { return Label(OkulProjectorProgressLabels, stage); }
const char* OkulCameraStageLabel(int stage) { return Label(OkulCameraProgressLabels, stage); }

float OkulProgressFraction(OkulProgressBar bar, int step)
{
    const float s = static_cast<float>(step);
    switch (bar)
    {
    case OkulBar_GrabbingProjector: return s * 0.25f;
    case OkulBar_GrabbingCamera: return s / 3.0f;
    case OkulBar_CalibratingOverall: return s / 6.0f;
    case OkulBar_CalibratingProjector: return s * 0.125f;
    case OkulBar_CalibratingCamera: return step < 4 ? s / 3.0f : s / 11.0f;
    }
    return 0.0f;
}

std::vector<ViewportActor*> OkulProjectors(bool takingPartOnly)
{
    std::vector<ViewportActor*> all, out;
    CollectActorsOfTypes(all, {ViewportActorType_Projector});
    for (ViewportActor* a : all)
    {
        auto* p = dynamic_cast<VProjector*>(a);
        if (p && (!takingPartOnly || p->Okul.Value())) out.push_back(p);
    }
    return out;
}

std::vector<ViewportActor*> OkulCameras(bool takingPartOnly)
{
    std::vector<ViewportActor*> all, out;
    CollectActorsOfTypes(all, {ViewportActorType_Okul});
    for (ViewportActor* a : all)
        if (a && a->Type == ViewportActorType_Okul && (!takingPartOnly || CameraTakesPart(*a))) out.push_back(a);
    return out;
}

OkulController::OkulController()
    : Virtual(GlobalObject(), OkulProp_Virtual, false, RecordPropertyChange),
      ProjectorLoop(GlobalObject(), OkulProp_ProjectorLoop, 1, RecordPropertyChange),
      CameraLoop(GlobalObject(), OkulProp_CameraLoop, 1, RecordPropertyChange)
{
    if (VXDummyObject* global = GlobalObject())
    {
        global->AddProperty(&Virtual);
        global->AddProperty(&ProjectorLoop);
        global->AddProperty(&CameraLoop);
        mPropertiesOnGlobal = true;
    }
    // The window pans and zooms its canvases itself: the base's view goes (it was left behind,
    // a small leak per controller).
    delete view;
    view = nullptr;
    SetOkulMainThread();
    mLogLines.emplace_back();
}

OkulController::~OkulController()
{
    // A run still going when the program ends or the controller goes: it is told to stop and its
    // threads are waited for, which end at their next look at the abort. A step they left
    // running (a calibration, an image written) owns what it uses and ends by itself.
    UserAbort = true;
    StopRequested = true;
    for (std::shared_ptr<std::thread>* t : {&GrabThread, &WorkerThread})
        if (*t && (*t)->joinable() && (*t)->get_id() != std::this_thread::get_id()) (*t)->join();
    OkulSession().reset();
    if (mPropertiesOnGlobal)
        if (VXDummyObject* global = GlobalObject())
        {
            auto& props = global->Properties;
            props.erase(std::remove_if(props.begin(), props.end(),
                                       [this](VXCallbackPropertyBase* p) {
                                           return p == &Virtual || p == &ProjectorLoop || p == &CameraLoop;
                                       }),
                        props.end());
        }
}

fs::path OkulController::WorkingFolder() const
{
    return workingFolderOverride.empty() ? GetProgramDataPath() / "okul" : workingFolderOverride;
}

bool OkulController::Busy() const
{
    return OkulSession() != nullptr || CalibrationStage.load() != 0 || GrabState.load() != OkulGrab_Idle;
}

// ---- project file -------------------------------------------------------------------------------

void OkulController::WriteJson(JsonWriter& w) const
{
    w.StartObject();
    w.Key("Virtual");
    w.Bool(Virtual.Value());
    w.Key("ViewType");
    w.Int(ViewType);
    w.Key("SelectionType");
    w.Int(SelectionType);
    w.Key("HelperShow");
    w.Bool(HelperShow);
    w.Key("HelperLabels");
    w.Bool(HelperLabels);
    w.Key("IncludeOkulPts");
    w.Bool(IncludeOkulPts);
    w.Key("Spacing");
    w.Int(Spacing);
    w.Key("ProjectorLoop");
    w.Int(ProjectorLoop.Value());
    w.Key("CameraLoop");
    w.Int(CameraLoop.Value());
    w.Key("Kernel");
    w.Int(Kernel);
    w.Key("Iterations");
    w.Int(Iterations);
    w.Key("Epsilon");
    WriteNumber(w, Epsilon, Whole_Epsilon, mWholeForms);
    WriteVec2(w, "Range", Range, Whole_Range, mWholeForms);
    w.Key("Advanced");
    w.Bool(Advanced);
    w.Key("Thr.White");
    w.Int(ThrWhite);
    w.Key("Thr.Black");
    w.Int(ThrBlack);
    w.Key("Thr.Auto");
    w.Bool(ThrAuto);
    w.Key("Delta.Fix");
    w.Bool(DeltaFix);
    w.Key("Delta");
    w.Int(Delta);
    w.Key("Expert");
    w.Bool(Expert);
    // Float writes an infinite zoom as 1.
    w.Key("Zoom.0");
    WriteNumber(w, TileView.zoom[0], Whole_Zoom0, mWholeForms);
    w.Key("Zoom.1");
    WriteNumber(w, TileView.zoom[1], Whole_Zoom1, mWholeForms);
    WriteVec2(w, "Pan.0", TileView.pan[0], Whole_Pan0, mWholeForms);
    WriteVec2(w, "Pan.1", TileView.pan[1], Whole_Pan1, mWholeForms);
    w.EndObject();
}

void OkulController::ReadJson(const JsonValue& section)
{
    if (!section.IsObject()) return;
    bool virtualMode = Virtual.Value();
    if (ReadJsonBool("Virtual", section, virtualMode))
    {
        Virtual.Store(virtualMode);
        Virtual.Commit();
    }
    if (Virtual.Value())
    {
        LogMessage("Okul", LogLevel_Warning, "Okul virtual is disabled at the moment.");
        Virtual.SetSilently(false);
    }
    // The image source and the point list are one of a few choices each: a stored number beyond
    // them is passed over, or the window's combos would name one choice while the tiles showed
    // the live feed and the clicks and steppers followed another.
    if (int v = 0; ReadJsonInt("ViewType", section, v) && v >= 0 && v <= 2) ViewType = v;
    if (int v = 0; ReadJsonInt("SelectionType", section, v) && v >= 0 && v <= 1) SelectionType = v;
    ReadJsonBool("HelperShow", section, HelperShow);
    ReadJsonBool("HelperLabels", section, HelperLabels);
    ReadJsonBool("IncludeOkulPts", section, IncludeOkulPts);
    ReadJsonInt("Spacing", section, Spacing);
    // Projects of the older layout paused instead; they run with one empty frame.
    int loop = 1;
    if (!FindJsonMember("Pause", section)) ReadJsonInt("ProjectorLoop", section, loop);
    ProjectorLoop.SetSilently(loop);
    int cameraLoop = CameraLoop.Value();
    if (ReadJsonInt("CameraLoop", section, cameraLoop))
    {
        CameraLoop.Store(cameraLoop);
        CameraLoop.Commit();
    }
    ReadJsonInt("Kernel", section, Kernel);
    ReadJsonInt("Iterations", section, Iterations);
    ReadFloatNoting("Epsilon", section, Epsilon, Whole_Epsilon, mWholeForms);
    ReadVec2("Range", section, Range, Whole_Range, mWholeForms);
    ReadJsonBool("Advanced", section, Advanced);
    ReadJsonInt("Thr.White", section, ThrWhite);
    ReadJsonInt("Thr.Black", section, ThrBlack);
    ReadJsonBool("Thr.Auto", section, ThrAuto);
    ReadJsonBool("Delta.Fix", section, DeltaFix);
    ReadJsonInt("Delta", section, Delta);
    ReadJsonBool("Expert", section, Expert);
    if (FindJsonMember("Zoom", section))
        ReadZoom("Zoom", section, TileView.zoom[0], Whole_Zoom0, mWholeForms);
    else
    {
        ReadZoom("Zoom.0", section, TileView.zoom[0], Whole_Zoom0, mWholeForms);
        ReadZoom("Zoom.1", section, TileView.zoom[1], Whole_Zoom1, mWholeForms);
    }
    if (FindJsonMember("Pan", section))
        ReadVec2("Pan", section, TileView.pan[0], Whole_Pan0, mWholeForms);
    else
    {
        ReadVec2("Pan.0", section, TileView.pan[0], Whole_Pan0, mWholeForms);
        ReadVec2("Pan.1", section, TileView.pan[1], Whole_Pan1, mWholeForms);
    }
    if (ViewType == 2)
    {
        const OkulCameraLinks& links = GetOkulCameraLinks();
        for (ViewportActor* camera : OkulCameras(false))
        {
            const int index = links.savedImageIndex ? links.savedImageIndex(*camera) : 0;
            if (!links.selectSavedImage || !links.selectSavedImage(*camera, index))
                if (links.selectSavedImage) links.selectSavedImage(*camera, 0);
        }
    }
    PointSetsDirty = true;
}

// ---- log ------------------------------------------------------------------------------------------

void OkulController::Log(int kind, int level, const char* format, ...)
{
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(mLogMutex);
        if (mLogLines.size() >= kLogLineLimit) mLogLines.erase(mLogLines.begin());
        mLogLines.back() = text;
        mLogLines.emplace_back();
    }
    static const char* const kCategories[] = {"Okul", "OkulIMG", "OkulPTS"};
    if (kind >= 0 && kind <= 2) LogMessage(kCategories[kind], level, "%s", text);
}

std::string OkulController::LogText() const
{
    std::lock_guard<std::mutex> lock(mLogMutex);
    std::string out;
    for (size_t i = 0; i + 1 < mLogLines.size(); ++i) out += mLogLines[i] + "\n";
    return out;
}

void OkulController::ResetLog()
{
    ErrorCode = -1;
    ErrorText.clear();
    std::lock_guard<std::mutex> lock(mLogMutex);
    mLogLines.assign(1, std::string());
}

bool OkulController::StopRunFor(const ViewportActor& object)
{
    // The session may be an Okul v2 capture's: only a run of this window is stopped here.
    const bool running = GrabState.load() != OkulGrab_Idle || CalibrationStage.load() != 0 || GrabThread || WorkerThread;
    const std::shared_ptr<OkulCalibrateActor> session = OkulSession();
    if (!running || !session || !session->Uses(object)) return false;
    Log(OkulRunLog_Okul, LogLevel_Error, "Run stopped: \"%s\" was removed.", object.Name.Text());
    StopRequested = true;
    UserAbort = true;
    StopRunAndWait();
    session->Forget(object);
    return true;
}

void OkulController::StopRunAndWait()
{
    if (GrabRunning.load() || WorkerRunning.load())
    {
        StopRequested = true;
        UserAbort = true;
        // The run's threads may wait on calls only the main thread makes: they are made here
        // until both have ended.
        for (std::atomic<bool>* running : {&GrabRunning, &WorkerRunning})
            while (running->load())
            {
                RunOkulMainThreadCalls();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
    }
    for (std::shared_ptr<std::thread>* t : {&GrabThread, &WorkerThread})
        if (*t && (*t)->joinable()) (*t)->join();
}

void OkulController::ReleaseCaptures()
{
    StopRunAndWait();
    if (const std::shared_ptr<OkulCalibrateActor> session = OkulSession())
    {
        session->StopClients();
        OkulSession().reset();
    }
    RunOkulMainThreadCalls();
}

bool OkulController::SetAbortError()
{
    ErrorText = UserAbort.load() ? "Calibration aborted by user" : "Calibration aborted by application";
    ErrorCode = 1;
    CalibrationStage = 6;
    return true;
}

// ---- per-frame step ---------------------------------------------------------------------------------

void OkulController::Update()
{
    // What the run's threads asked of projectors and of the cluster.
    RunOkulMainThreadCalls();
    if (PointSetsDirty.exchange(false)) RebuildPointSets();
    if (ErrorCode.load() != -1 && !WorkerThread && CalibrationStage.load() != 6)
    {
        Log(OkulRunLog_Okul, LogLevel_Error, "Error while calibrating: %s.", ErrorText.c_str());
        ErrorCode = -1;
        ErrorText.clear();
    }
    if (CalibrationStage.load() == 0 && WorkerThread)
    {
        if (WorkerThread->joinable()) WorkerThread->join();
        WorkerThread.reset();
    }
    switch (GrabState.load())
    {
    case OkulGrab_Requested:
    {
        std::error_code ec;
        const fs::path folder = WorkingFolder();
        const bool hasEntries = fs::is_directory(folder, ec) && fs::directory_iterator(folder, ec) != fs::directory_iterator();
        GrabState = hasEntries && !ec ? OkulGrab_AskClear : OkulGrab_Start;
        break;
    }
    case OkulGrab_Start: GrabState = StartCalibration(); break;
    case OkulGrab_Grabbed:
    case OkulGrab_Failed:
        if (GrabState.load() == OkulGrab_Grabbed) Log(OkulRunLog_Images, LogLevel_Success, "Images grabbed.");
        else Log(OkulRunLog_Images, LogLevel_Error, "Failed to grab images.");
        GrabState = OkulGrab_CleanUp;
        break;
    case OkulGrab_CleanUp:
        if (GrabThread)
        {
            if (GrabThread->joinable()) GrabThread->join();
            GrabThread.reset();
        }
        if (std::shared_ptr<OkulCalibrateActor> session = OkulSession(); session && session == GrabSession.lock())
        {
            session->StopClients();
            OkulSession().reset();
        }
        GrabSession.reset();
        RunOkulMainThreadCalls();
        GrabState = OkulGrab_Idle;
        break;
    default: break;
    }
    if (CalibrationStage.load() == 6)
    {
        if (WorkerThread)
        {
            if (WorkerThread->joinable()) WorkerThread->join();
            WorkerThread.reset();
        }
        // The worker has ended: its error is reported now, after the join.
        if (ErrorCode.load() != -1)
        {
            Log(OkulRunLog_Okul, LogLevel_Error, "Error while calibrating: %s.", ErrorText.c_str());
            ErrorCode = -1;
            ErrorText.clear();
        }
        if (applyResults) applyResults(*this);
        if (std::shared_ptr<OkulCalibrateActor> session = OkulSession())
        {
            session->StopClients();
            OkulSession().reset();
        }
        RunOkulMainThreadCalls();
        CalibrationStage = 0;
        // A node removed during the run is skipped.
        for (uint32_t id : PendingNodes)
            if (auto* node = dynamic_cast<VXRunOkulCalibrationNode*>(FindObjectById(id)))
                if (node->TypeId() == kRunOkulCalibrationNodeType) node->CalibrationCompleted = true;
        PendingNodes.clear();
        if (!OverrideGrids.empty())
        {
            Log(OkulRunLog_Okul, LogLevel_Info, "Disposing override auto points grid.");
            OverrideGrids.clear();
        }
    }
}

// ---- helper point sets ---------------------------------------------------------------------------------

void OkulController::ClearPointSets() { mPointSets.clear(); }

void OkulController::RebuildPointSets()
{
    ClearPointSets();
    if (!HelperShow) return;
    const OkulCameraLinks& links = GetOkulCameraLinks();
    if (!links.points) return;
    for (ViewportActor* camera : OkulCameras(true))
    {
        const std::vector<OkulCameraPoint> points = links.points(*camera, SelectionType == 1);
        if (points.empty()) continue;
        auto set = std::make_unique<OkulPointSet>();
        set->colour = camera->Color.Value();
        for (const OkulCameraPoint& p : points) set->positions.push_back(p.world);
        mPointSets.push_back(std::move(set));
    }
}

void OkulController::AppendPointSetsKey(std::vector<float>& key) const
{
    key.push_back(static_cast<float>(mPointSets.size()));
    for (const auto& set : mPointSets)
    {
        key.insert(key.end(), {set->colour.r, set->colour.g, set->colour.b, static_cast<float>(set->positions.size())});
        for (const glm::vec3& p : set->positions) key.insert(key.end(), {p.x, p.y, p.z});
    }
}

void OkulController::DrawPointSets()
{
    if (mPointSets.empty()) return;
    GlProgramRef program = UseBuiltinShader(Shader_InstancedPoints);
    if (!program) return;
    const TriangleMesh& sphere = GetObjectsWindow().HelperSphere();
    const GLint instance = glGetAttribLocation(program->GetId(), "vInstancePosition");
    if (sphere.Empty() || instance < 0) return;
    program->Bind();
    ApplyViewportMatrices(*program, glm::mat4(1.0f));
    program->Uniform("uShade", false);
    GLuint vao = 0, buffers[2] = {0, 0};
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.positions.size() * sizeof(glm::vec3)),
                 sphere.positions.data(), GL_STREAM_DRAW);
    glEnableVertexAttribArray(GlAttrib_Position);
    glVertexAttribPointer(GlAttrib_Position, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.indices.size() * sizeof(uint32_t)),
                 sphere.indices.data(), GL_STREAM_DRAW);
    for (const auto& set : mPointSets)
    {
        // The positions go to the GPU once per rebuild.
        if (!set->buffer)
        {
            glGenBuffers(1, &set->buffer);
            glBindBuffer(GL_ARRAY_BUFFER, set->buffer);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(set->positions.size() * sizeof(glm::vec3)),
                         set->positions.data(), GL_STATIC_DRAW);
        }
        glBindBuffer(GL_ARRAY_BUFFER, set->buffer);
        glEnableVertexAttribArray(static_cast<GLuint>(instance));
        glVertexAttribPointer(static_cast<GLuint>(instance), 3, GL_FLOAT, GL_FALSE, 12, nullptr);
        glVertexAttribDivisor(static_cast<GLuint>(instance), 1);
        glVertexAttrib4f(GlAttrib_Color, set->colour.r, set->colour.g, set->colour.b, 1.0f);
        glDrawElementsInstanced(GL_TRIANGLES, static_cast<GLsizei>(sphere.indices.size()), GL_UNSIGNED_INT, nullptr,
                                static_cast<GLsizei>(set->positions.size()));
        glVertexAttribDivisor(static_cast<GLuint>(instance), 0);
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    glDeleteVertexArrays(1, &vao);
}

bool OkulController::GetHelperLabelPoints(std::vector<std::vector<glm::vec3>>& sets) const
{
    for (const auto& set : mPointSets) sets.push_back(set->positions);
    return HelperShow && HelperLabels && !mPointSets.empty();
}

int OkulController::QueueHelperLabels() const
{
    std::vector<std::vector<glm::vec3>> sets;
    if (!GetHelperLabelPoints(sets)) return 0;
    int queued = 0;
    for (const std::vector<glm::vec3>& set : sets)
        for (size_t i = 0; i < set.size(); ++i)
        {
            ViewportLabelEntry entry;
            entry.position[0] = set[i].x;
            entry.position[1] = set[i].y;
            entry.position[2] = set[i].z;
            char text[16];
            std::snprintf(text, sizeof text, "%02d", static_cast<int>(i + 1));
            entry.text = text;
            QueuedViewportLabels().push_back(std::move(entry));
            ++queued;
        }
    return queued;
}

// ---- node requests ------------------------------------------------------------------------------------

bool OkulController::RunFromNode(uint32_t nodeId, bool clearFiles, int spacing,
                                 const std::vector<ViewportActor*>& projectors, const std::vector<ViewportActor*>& cameras)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    // Only the listed parties take part in this run; the marks are given back afterwards.
    std::vector<std::pair<VProjector*, bool>> projectorMarks;
    std::vector<std::pair<ViewportActor*, bool>> cameraMarks;
    if (!projectors.empty())
    {
        for (ViewportActor* a : OkulProjectors(false))
        {
            auto* p = static_cast<VProjector*>(a);
            projectorMarks.emplace_back(p, p->Okul.Value());
            p->Okul.SetSilently(false);
        }
        for (ViewportActor* a : projectors)
            if (auto* p = dynamic_cast<VProjector*>(a)) p->Okul.SetSilently(true);
    }
    if (!cameras.empty() && links.takesPart && links.setTakesPart)
    {
        for (ViewportActor* c : OkulCameras(false))
        {
            cameraMarks.emplace_back(c, links.takesPart(*c));
            links.setTakesPart(*c, false);
        }
        for (ViewportActor* c : cameras)
            if (c) links.setTakesPart(*c, true);
    }
    if (SelectionType == 0 && spacing != -1 && spacing > 0)
    {
        Log(OkulRunLog_Okul, LogLevel_Info, "Generating override auto points grid.");
        for (ViewportActor* camera : OkulCameras(false))
        {
            auto grid = std::make_unique<OkulOverrideGrid>();
            grid->cameraId = camera->VXId();
            const glm::ivec2 resolution = camera->GetResolution();
            const int b = spacing;
            for (int i = 0; resolution.x > 0 && i < resolution.x / b; ++i)
                for (int j = 0; resolution.y > 0 && j < resolution.y / b; ++j)
                {
                    const glm::vec2 n(float(i * b + b / 2) / float(resolution.x), float(j * b + b / 2) / float(resolution.y));
                    if (n.x < 0.0f || n.x > 1.0f || n.y < 0.0f || n.y > 1.0f) continue;
                    glm::vec3 world(0.0f);
                    glm::vec2 corrected = n;
                    if (links.unproject && links.unproject(*camera, n, world, corrected))
                        grid->entries.push_back({corrected.x, corrected.y, world.x, world.y, world.z});
                }
            OverrideGrids.push_back(std::move(grid));
        }
    }
    const bool started = StartCalibrationWorker(clearFiles);
    for (auto& [p, on] : projectorMarks) p->Okul.SetSilently(on);
    for (auto& [c, on] : cameraMarks) links.setTakesPart(*c, on);
    if (started)
        PendingNodes.push_back(nodeId);
    else if (!OverrideGrids.empty())
    {
        Log(OkulRunLog_Okul, LogLevel_Info, "Disposing override auto points grid.");
        OverrideGrids.clear();
    }
    return started;
}

// ---- saved images and pairs -------------------------------------------------------------------------------

bool OkulController::FindSavedCameraImages(ViewportActor& camera, std::vector<fs::path>& list) const
{
    const fs::path folder = WorkingFolder() / "Stage1_CameraImages";
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return false;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "C%u_", camera.VXId());
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    {
        if (it->is_directory(ec) || it->path().extension() != ".png") continue;
        if (it->path().filename().string().find(prefix) != std::string::npos) list.push_back(it->path());
    }
    if (ec) LogMessage("Okul", LogLevel_Warning, "Could not read \"%s\": %s", folder.string().c_str(), ec.message().c_str());
    return !list.empty();
}

void OkulController::AddCameraProjector(ViewportActor& projector, ViewportActor& camera)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    if (!links.projectors || !links.setProjectors) return;
    std::vector<uint32_t> ids = links.projectors(camera);
    if (std::find(ids.begin(), ids.end(), projector.VXId()) != ids.end()) return;
    ids.push_back(projector.VXId());
    links.setProjectors(camera, std::move(ids));
}

void OkulController::RemoveCameraProjector(ViewportActor& projector, ViewportActor& camera)
{
    const OkulCameraLinks& links = GetOkulCameraLinks();
    if (!links.projectors || !links.setProjectors) return;
    std::vector<uint32_t> ids = links.projectors(camera);
    const auto it = std::find(ids.begin(), ids.end(), projector.VXId());
    if (it == ids.end()) return;
    ids.erase(it);
    links.setProjectors(camera, std::move(ids));
}
