// Where a show's frame goes: the built program run headless for 600 frames on projects this
// benchmark writes itself, its frame-budget summary read from its console. Reports the frame
// rate, the CPU cores used (process CPU time / wall time of the frame loop) and per pass the
// GPU time and pixels per frame as counters.
//
//   StillPattern  a timeline layer draws a 1920 x 1080 checkerboard through a Render texture
//                 node into a 1920 x 1080 canvas, shown whole on a 1920 x 1080 video output
//   Video/h264    the same with a Play video node playing a 1080p60 clip (libx264)
//   Video/hap     the same clip in HAP
//   EmptyProject  the program with no project (its interface still: no input reaches it)
//   StillUi       the same after 2 s without input: the CPU per frame of the 10 s that follow
//   Projector     a project whose stage holds one 1080p projector and nothing else, seen in
//                 the viewport
//   EditorProjector  the show a desktop run made in the editor (tests/data/stage): a Full HD
//                 canvas, a projector added from the viewport's menu with its default program
//                 (two texture blends, mask, soft edge, mesh and perspective warps), its area on
//                 a 1920 x 1080 output, the output mapped to this machine; nothing plays
//   ClipThroughProjector  the same with the projector showing its content instead of its view:
//                 a layer's Play video node (the 1080p60 h264 clip) drawn into it by a Render
//                 texture node, through the projector's program onto the output
//   BareAnchor    the same passes drawn bare in this process: a 1080p frame uploaded into a
//                 texture, the texture drawn into a 1080p target (the canvas) and that into
//                 another (the output), timed by the same frame budget
//
// Run by hand: build/release/bench/bench_ShowFrame (needs ffmpeg for the clips).
#include "core/util/FrameBudget.h"
#include "e2e/ProjectText.h"
#include "core/util/GlFbo.h"
#include "platform_app/EglHeadlessContext.h"
#include "platform_app/HeadlessBackend.h"
#include "render/shaders/GlDraw.h"
#include "render/shaders/GlTexture.h"
#include "render/shaders/ShaderLibrary.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <epoxy/gl.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;

constexpr int kFrames = 600;

// A folder of the benchmark's own, removed at exit by the static that names it (a remover of
// its own would run after the name was gone).
struct WorkFolderOwner
{
    fs::path path;
    ~WorkFolderOwner()
    {
        std::error_code error;
        fs::remove_all(path, error);
    }
};

const fs::path& WorkFolder()
{
    static const WorkFolderOwner folder = [] {
        char name[] = "/tmp/vx_bench_showframe_XXXXXX";
        const char* made = mkdtemp(name);
        return WorkFolderOwner{fs::path(made ? made : "/tmp/vx_bench_showframe")};
    }();
    return folder.path;
}

// Runs argv with stdout and stderr into files; the exit code, or -1.
int Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const fs::path& out)
{
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (out.string() + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- projects --------------------------------------------------------------------------------

using vxtest::Node;
using vxtest::Pin;
using vxtest::Wire;

// source: the node that feeds the Render texture node's "Texture" pin, its output pin "SourceOutputAaaa".
std::string ShowProject(const std::string& source)
{
    return vxtest::CanvasOnOutputShow(
        1920, 1080, vxtest::TickNode() + "," + source + "," + vxtest::RenderTextureNode(3, "Render", "7001"),
        Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "SourceOutputAaaa", "RenderTextureAaa"),
        600.0);
}

std::string CheckerboardSource() { return vxtest::CheckerboardNode(2, 1920, 1080, 16, 9, "SourceOutputAaaa"); }

std::string VideoSource(const fs::path& clip)
{
    return Node(2, 60, "Play Video", 240.0f, "",
                Pin(2, "VideoPathInputAa", 4, "Path", false, R"({"Value": ")" + clip.string() + R"(", "Default": ""})"),
                Pin(2, "SourceOutputAaaa", 7, "Texture", true));
}

// A 12 s 1080p60 testsrc2 clip made once per codec.
fs::path Clip(const std::string& codec)
{
    const fs::path clip = WorkFolder() / (codec == "hap" ? "clip_hap.mov" : "clip_h264.mp4");
    if (fs::exists(clip)) return clip;
    std::vector<std::string> args = {"ffmpeg", "-y", "-loglevel", "error", "-f", "lavfi", "-i",
                                     "testsrc2=size=1920x1080:rate=60", "-t", "12"};
    if (codec == "hap")
        args.insert(args.end(), {"-c:v", "hap"});
    else
        args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"});
    args.push_back(clip.string());
    if (Spawn(args, {}, WorkFolder() / ("ffmpeg_" + codec + ".txt")) != 0) return {};
    return clip;
}

// ---- the summary -----------------------------------------------------------------------------

std::string CounterName(std::string name)
{
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c))) out += c;
        else if (!out.empty() && out.back() != '_') out += '_';
    while (!out.empty() && out.back() == '_') out.pop_back();
    return out;
}

// Reads the program's "Frame budget" lines into counters; false when there is no summary.
bool ReadSummary(const std::string& out, benchmark::State& state)
{
    std::istringstream lines(out);
    bool found = false;
    for (std::string line; std::getline(lines, line);)
    {
        long long frames = 0;
        double fps = 0, cpuMs = 0, cores = 0;
        if (std::sscanf(line.c_str(), "Frame budget: %lld frames, %lf fps, CPU %lf ms per frame (%lf cores)", &frames, &fps,
                        &cpuMs, &cores) == 4)
        {
            found = true;
            state.counters["frames"] = static_cast<double>(frames);
            state.counters["fps"] = fps;
            state.counters["cpu_ms_per_frame"] = cpuMs;
            state.counters["cpu_cores"] = cores;
            continue;
        }
        const std::string prefix = "Frame budget pass: ";
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t bar = line.find(" | ");
        if (bar == std::string::npos) continue;
        const std::string name = CounterName(line.substr(prefix.size(), bar - prefix.size()));
        double gpu = -1, pixels = 0;
        const size_t gpuAt = line.find("GPU ", bar);
        if (gpuAt != std::string::npos) std::sscanf(line.c_str() + gpuAt, "GPU %lf ms", &gpu);
        const size_t pixelsEnd = line.find(" pixels");
        const size_t pixelsAt = line.rfind("| ", pixelsEnd);
        if (pixelsEnd != std::string::npos && pixelsAt != std::string::npos)
            pixels = std::atof(line.c_str() + pixelsAt + 2);
        if (gpu >= 0) state.counters[name + "_gpu_ms"] = gpu;
        state.counters[name + "_px"] = pixels;
    }
    return found;
}

// Runs the program headless for the frames on the project (none: empty) and reads its summary
// into the counters; the run's wall time, or a negative value with the benchmark's error set.
double RunOnce(benchmark::State& state, const std::string& projectText, int frames)
{
    const fs::path folder = WorkFolder() / ("run_" + std::to_string(state.range(0)));
    fs::create_directories(folder / "data");
    fs::create_directories(folder / "config");
    std::vector<std::string> args = {VX_PROGRAM_PATH, "-headless", "-frames", std::to_string(frames)};
    if (!projectText.empty())
    {
        fs::create_directories(folder / "Show");
        std::ofstream(folder / "Show" / "Show.vx") << projectText;
        args.insert(args.end(), {"-project", (folder / "Show" / "Show.vx").string()});
    }
    const auto start = std::chrono::steady_clock::now();
    const int code = Spawn(args,
                           {"VOREXA_DATA_DIR=" + (folder / "data").string(),
                            "VOREXA_CONFIG_DIR=" + (folder / "config").string()},
                           folder / "out.txt");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != 0)
    {
        state.SkipWithError("the program did not end normally");
        return -1.0;
    }
    if (!ReadSummary(ReadText(folder / "out.txt"), state))
    {
        state.SkipWithError("no frame-budget summary");
        return -1.0;
    }
    return seconds;
}

void RunProgram(benchmark::State& state, const std::string& projectText)
{
    for (auto _ : state)
    {
        const double seconds = RunOnce(state, projectText, kFrames);
        if (seconds < 0.0) return;
        state.SetIterationTime(seconds);
    }
}

void StillPattern(benchmark::State& state) { RunProgram(state, ShowProject(CheckerboardSource())); }

void Video(benchmark::State& state, const char* codec)
{
    const fs::path clip = Clip(codec);
    if (clip.empty())
    {
        for (auto _ : state) state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    RunProgram(state, ShowProject(VideoSource(clip)));
}

void EmptyProject(benchmark::State& state) { RunProgram(state, std::string()); }

// The empty program once no input has reached it for 2 s: the CPU of a 12 s run less that of
// a 2 s run, per frame of the 10 s between.
void StillUi(benchmark::State& state)
{
    constexpr int kSettle = 120, kLong = 720;
    for (auto _ : state)
    {
        const double settleSeconds = RunOnce(state, std::string(), kSettle);
        const double settleMs = state.counters["cpu_ms_per_frame"] * state.counters["frames"];
        const double longSeconds = settleSeconds < 0.0 ? -1.0 : RunOnce(state, std::string(), kLong);
        if (longSeconds < 0.0) return;
        const double longMs = state.counters["cpu_ms_per_frame"] * state.counters["frames"];
        state.SetIterationTime(longSeconds - settleSeconds);
        state.counters.clear();
        state.counters["cpu_ms_per_frame"] = (longMs - settleMs) / (kLong - kSettle);
    }
}

void Projector(benchmark::State& state)
{
    RunProgram(state, R"({"Version": "4.0.0-dev", "ProjectSettings": {"Camera.pos": [0, 1.5, 6], "Camera.rot": [0, 0, 0, 1]},
  "Viewport": {"Objects": [{"VXId": 7103, "VXType": 0, "Type": 4, "Name": "Projector", "Pos": [0, 1, 0],
    "Data": {"Resolution": [1920, 1080]}}]}})");
}

// The editor-made show, its output mapped to this machine's display (a window of its own, drawn
// every frame as a mapped output is); empty when the fixture cannot be read.
rapidjson::Document EditorProjectorDocument()
{
    rapidjson::Document doc;
    doc.Parse(ReadText(fs::path(VX_TEST_DATA_DIR) / "stage" / "EditorProjectorShow.vx").c_str());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Video.Output")) return rapidjson::Document();
    auto& a = doc.GetAllocator();
    for (auto& output : doc["Video.Output"]["Outputs"].GetArray())
    {
        for (const char* key : {"Bound", "Mapped", "vSync"}) output.RemoveMember(key);
        output.AddMember("Bound", true, a).AddMember("Mapped", true, a).AddMember("vSync", false, a);
        output.RemoveMember("HostAddr");
        output.AddMember("HostAddr", "127.0.0.1", a);
    }
    return doc;
}

std::string Text(const rapidjson::Document& doc)
{
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    doc.Accept(writer);
    return buffer.GetString();
}

void EditorProjector(benchmark::State& state)
{
    const rapidjson::Document doc = EditorProjectorDocument();
    if (!doc.IsObject())
    {
        for (auto _ : state) state.SkipWithError("tests/data/stage/EditorProjectorShow.vx not read");
        return;
    }
    RunProgram(state, Text(doc));
}

void ClipThroughProjector(benchmark::State& state)
{
    const fs::path clip = Clip("h264");
    rapidjson::Document doc = EditorProjectorDocument();
    if (clip.empty() || !doc.IsObject())
    {
        for (auto _ : state) state.SkipWithError("no clip or no editor-made show");
        return;
    }
    // The projector shows what its layers draw into it, not its view of the stage.
    int projector = -1;
    for (auto& object : doc["Viewport"]["Objects"].GetArray())
        if (object["Type"].GetInt() == 4)
        {
            projector = object["VXId"].GetInt();
            object["Data"]["Viewport"].SetBool(false);
        }
    // The timeline of the clip show, its Render texture node aimed at the projector.
    rapidjson::Document clipShow;
    clipShow.Parse(vxtest::CanvasOnOutputShow(
                       1920, 1080,
                       vxtest::TickNode() + "," + VideoSource(clip) + "," +
                           vxtest::RenderTextureNode(3, "Render", std::to_string(projector)),
                       Wire(10, "TickRunOutputAaa", "RenderInLifeAaaa") + "," + Wire(11, "SourceOutputAaaa", "RenderTextureAaa"),
                       600.0)
                       .c_str());
    if (projector < 0 || clipShow.HasParseError())
    {
        for (auto _ : state) state.SkipWithError("the clip show could not be put together");
        return;
    }
    // The pieces are written for files of version "4.0.0-dev", whose pin types from 37 on are
    // one lower; the editor's file is of the program's own version.
    std::function<void(rapidjson::Value&)> raisePinTypes = [&](rapidjson::Value& v) {
        if (v.IsArray())
            for (auto& item : v.GetArray()) raisePinTypes(item);
        if (!v.IsObject()) return;
        if (v.HasMember("VXType") && v["VXType"].IsInt() && v["VXType"].GetInt() == 26 && v.HasMember("Type") &&
            v["Type"].IsInt() && v["Type"].GetInt() >= 37)
            v["Type"].SetInt(v["Type"].GetInt() + 1);
        for (auto& member : v.GetObject()) raisePinTypes(member.value);
    };
    raisePinTypes(clipShow["Groups"]);
    auto& a = doc.GetAllocator();
    for (const char* key : {"Groups", "Focused"})
    {
        doc.RemoveMember(key);
        doc.AddMember(rapidjson::Value(key, a), rapidjson::Value(clipShow[key], a), a);
    }
    RunProgram(state, Text(doc));
}

void ClearSwap(benchmark::State& state)
{
    vxapp::HeadlessBackend backend;
    vxapp::WindowFormat format;
    format.width = 1280;
    format.height = 720;
    std::unique_ptr<vxapp::AppWindow> window =
        backend.Initialise(vxapp::RendererOptions{}) ? backend.CreateAppWindow(format, 0) : nullptr;
    if (!window)
    {
        for (auto _ : state) state.SkipWithError("no headless window");
        return;
    }
    auto cpuSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    };
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuSeconds();
        for (int i = 0; i < kFrames; ++i)
        {
            window->MakeContextCurrent();
            glClearColor(0.08f, 0.08f, 0.09f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glFinish();
            window->SwapBuffers();
            std::this_thread::sleep_until(start + std::chrono::microseconds(16667LL * (i + 1)));
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.counters["fps"] = kFrames / seconds;
        state.counters["cpu_ms_per_frame"] = (cpuSeconds() - cpuStart) * 1000.0 / kFrames;
    }
}

// ---- the anchor --------------------------------------------------------------------------------

void BareAnchor(benchmark::State& state)
{
    vxapp::EglHeadlessContext context;
    if (!context.Create(vxapp::RendererOptions{}))
    {
        for (auto _ : state) state.SkipWithError("no headless GL context");
        return;
    }
    constexpr int W = 1920, H = 1080;
    {
        GlFbo::Format format;
        GlFboRef canvas = GlFbo::Create(W, H, format);
        GlFboRef output = GlFbo::Create(W, H, format);
        GlProgramRef program = UseBuiltinShader(Shader_TextureMultiply);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        std::vector<unsigned char> frame(static_cast<size_t>(W) * H * 4);
        program->Uniform("tex0", 0);
        program->Uniform("uMultipliers", glm::vec4(1.0f));
        program->Uniform("uFlipX", false);
        program->Uniform("uFlipY", false);

        FrameBudget budget;
        SetFrameBudget(&budget);
        budget.SetReader(FrameBudget::Reader_Test, true);
        auto into = [&](const GlFbo& target, unsigned source, const char* name) {
            FrameBudgetPass pass(W, H, "%s", name);
            target.Bind();
            SetTargetViewport(W, H);
            glDisable(GL_BLEND);
            BindTexture2D(source, 0);
            DrawTexturedRect(*program, GlRect{0, 0, static_cast<float>(W), static_cast<float>(H)});
        };
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kFrames; ++i)
            {
                budget.BeginFrame();
                // A new picture each frame, as a decoder would hand it over.
                frame[static_cast<size_t>(i) * 4099 % frame.size()] = static_cast<unsigned char>(i);
                {
                    FrameBudgetPass pass(W, H, "Upload");
                    glBindTexture(GL_TEXTURE_2D, texture);
                    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
                }
                into(*canvas, texture, "Canvas");
                into(*output, canvas->GetColourTexture(), "Output");
                glFinish();
            }
            budget.BeginFrame();
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            state.SetIterationTime(seconds);
            state.counters["fps"] = kFrames / seconds;
            for (const FrameBudget::PassFigures& p : budget.RunPasses())
            {
                state.counters[p.name + "_gpu_ms"] = p.gpuMs;
                state.counters[p.name + "_px"] = p.pixels;
            }
        }
        budget.ReleaseGl();
        SetFrameBudget(nullptr);
        glDeleteTextures(1, &texture);
    }
    ReleaseBuiltinShaders();
    ReleaseDrawResources();
}
}  // namespace

BENCHMARK(StillPattern)->Arg(0)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Video, h264, "h264")->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Video, hap, "hap")->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(EmptyProject)->Arg(3)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BareAnchor)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(Projector)->Arg(5)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(EditorProjector)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ClipThroughProjector)->Arg(9)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ClearSwap)->Arg(6)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(StillUi)->Arg(7)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
