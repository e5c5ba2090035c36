#include "core/util/FrameBudget.h"

#include "core/util/GlObjectCount.h"
#include "core/util/LogMessage.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>

namespace
{
FrameBudget* gFrameBudget = nullptr;

// The slowest rows named in the log line and the run summary.
constexpr std::size_t kSlowestRows = 6;

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double Seconds(FrameBudget::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

std::vector<FrameBudget::RowFigures> Slowest(std::vector<FrameBudget::RowFigures> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.cpuMs > b.cpuMs; });
    if (rows.size() > kSlowestRows) rows.resize(kSlowestRows);
    return rows;
}
}  // namespace

FrameBudget* GetFrameBudget() { return gFrameBudget; }
void SetFrameBudget(FrameBudget* budget) { gFrameBudget = budget; }

void FrameBudget::Tally::Add(const Tally& other)
{
    gpuSeconds += other.gpuSeconds;
    gpuSamples += other.gpuSamples;
    renders += other.renders;
    pixels += other.pixels;
    draws += other.draws;
}

FrameBudget::FrameBudget() = default;
FrameBudget::~FrameBudget()
{
    if (gFrameBudget == this) gFrameBudget = nullptr;
}

void FrameBudget::SetReader(Reader reader, bool on)
{
    if (on)
        mReaders |= reader;
    else
        mReaders &= ~static_cast<unsigned>(reader);
}

void FrameBudget::SetTimestampSourceMaker(std::unique_ptr<GpuTimestampSource> (*maker)()) { mMaker = maker; }

void FrameBudget::BeginFrame()
{
    const Clock::time_point now = mNow();
    // The update draws in the main window's context.
    mWindow = 0;
    if (!IsOn())
    {
        // A frame measured only in part is dropped; the next reader starts a new second.
        mFrameOpen = false;
        return;
    }
    if (mFrameOpen)
    {
        for (Row& row : mRows)
        {
            row.second += row.frame;
            row.run += row.frame;
            row.frame = {};
        }
        for (const auto& pass : mPasses)
        {
            pass->second.Add(pass->frame);
            pass->run.Add(pass->frame);
            pass->frame = {};
        }
        ++mSecondFrames;
        ++mRunFrames;
        mLastFrameStart = now;
        mRunEndCpu = ProcessCpuSeconds();
    }
    else
    {
        if (mRunFrames == 0)
        {
            mRunStart = now;
            mRunStartCpu = ProcessCpuSeconds();
            mLastFrameStart = now;
        }
        mSecondStart = now;
        mSecondFrames = 0;
    }
    mFrameOpen = true;

    const double elapsed = Seconds(now - mSecondStart);
    if (elapsed < 1.0 || mSecondFrames == 0) return;
    const double frames = static_cast<double>(mSecondFrames);
    mShownFps = frames / elapsed;
    mShownPasses = Figures(false);
    mShownRows.clear();
    for (Row& row : mRows)
    {
        if (row.second == Clock::duration{} && row.run == Clock::duration{}) continue;
        mShownRows.push_back({row.name, Seconds(row.second) * 1000.0 / frames});
    }
    for (Row& row : mRows) row.second = {};
    for (const auto& pass : mPasses) pass->second = {};
    mSecondStart = now;
    mSecondFrames = 0;
    if (HasReader(Reader_Log))
    {
        LogMessage("Frame budget", LogLevel_Info, "%s", SecondLine().c_str());
        if (CountingGlObjects()) LogMessage("Frame budget", LogLevel_Info, "%s", GlObjectsLine(LiveGlObjects()).c_str());
    }
}

int FrameBudget::BeginPass(const std::string& name, int width, int height)
{
    if (!IsOn()) return -1;
    const auto key = std::make_pair(mWindow, name);
    auto found = mPassIndex.find(key);
    if (found == mPassIndex.end())
    {
        auto pass = std::make_unique<Pass>();
        pass->name = name;
        pass->window = mWindow;
        pass->ring.Create(mMaker ? mMaker() : MakeGlTimestampSource());
        found = mPassIndex.emplace(key, mPasses.size()).first;
        mPasses.push_back(std::move(pass));
    }
    const int handle = static_cast<int>(found->second);
    Pass& pass = *mPasses[found->second];
    pass.ring.Mark();
    ++pass.frame.renders;
    pass.frame.pixels += static_cast<double>(std::max(width, 0)) * static_cast<double>(std::max(height, 0));
    mOpen.push_back(handle);
    return handle;
}

void FrameBudget::EndPass(int handle)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= mPasses.size()) return;
    Pass& pass = *mPasses[static_cast<std::size_t>(handle)];
    pass.ring.Mark();
    pass.ring.Update();
    TakeReadings(pass);
    const auto open = std::find(mOpen.rbegin(), mOpen.rend(), handle);
    if (open != mOpen.rend()) mOpen.erase(std::next(open).base());
}

void FrameBudget::TakeReadings(Pass& pass)
{
    // The ring reads an earlier render of this pass; its time counts in the period it is read.
    if (pass.ring.ResolvedCount() == pass.resolvedSeen) return;
    pass.resolvedSeen = pass.ring.ResolvedCount();
    pass.frame.gpuSeconds += pass.ring.LastGpuSeconds();
    ++pass.frame.gpuSamples;
}

void FrameBudget::AddPassPixels(int handle, double delta)
{
    if (handle < 0 || static_cast<std::size_t>(handle) >= mPasses.size()) return;
    Pass& pass = *mPasses[static_cast<std::size_t>(handle)];
    pass.frame.pixels = std::max(0.0, pass.frame.pixels + delta);
}

void FrameBudget::CountDraws(int count)
{
    if (mOpen.empty()) return;
    mPasses[static_cast<std::size_t>(mOpen.back())]->frame.draws += count;
}

void FrameBudget::AddRowTime(int row, const char* name, Clock::duration spent)
{
    if (row < 0) return;
    if (static_cast<std::size_t>(row) >= mRows.size()) mRows.resize(static_cast<std::size_t>(row) + 1);
    Row& r = mRows[static_cast<std::size_t>(row)];
    r.name = name;
    r.frame += spent;
}

std::vector<FrameBudget::PassFigures> FrameBudget::Figures(bool run) const
{
    const double frames = static_cast<double>(run ? mRunFrames : mSecondFrames);
    std::vector<PassFigures> figures;
    if (frames <= 0.0) return figures;
    for (const auto& pass : mPasses)
    {
        const Tally& t = run ? pass->run : pass->second;
        if (t.renders == 0) continue;
        PassFigures f;
        f.name = pass->name;
        f.window = pass->window;
        f.renders = t.renders;
        f.pixels = t.pixels / frames;
        f.draws = static_cast<double>(t.draws) / frames;
        f.gpuKnown = t.gpuSamples > 0;
        // The mean time of the renders read back, times the renders per frame.
        if (f.gpuKnown)
            f.gpuMs = t.gpuSeconds / static_cast<double>(t.gpuSamples) * 1000.0 * static_cast<double>(t.renders) / frames;
        figures.push_back(std::move(f));
    }
    return figures;
}

std::vector<FrameBudget::PassFigures> FrameBudget::RunPasses() const { return Figures(true); }

std::vector<FrameBudget::RowFigures> FrameBudget::RunRows() const
{
    std::vector<RowFigures> rows;
    if (mRunFrames == 0) return rows;
    for (const Row& row : mRows)
        if (row.run != Clock::duration{})
            rows.push_back({row.name, Seconds(row.run) * 1000.0 / static_cast<double>(mRunFrames)});
    return rows;
}

double FrameBudget::RunSeconds() const { return Seconds(mLastFrameStart - mRunStart); }

double FrameBudget::RunCpuSeconds() const { return mRunFrames > 0 ? mRunEndCpu - mRunStartCpu : 0.0; }

std::string FrameBudget::SecondLine() const
{
    std::string line = Format("%.1f fps", mShownFps);
    for (const PassFigures& p : mShownPasses)
    {
        line += " | " + p.name;
        line += p.gpuKnown ? Format(" %.2f ms", p.gpuMs) : std::string(" - ms");
        line += Format(" %.2f Mpx %.1f draws", p.pixels * 1e-6, p.draws);
    }
    std::vector<RowFigures> rows = Slowest(mShownRows);
    if (!rows.empty()) line += " | rows:";
    for (const RowFigures& r : rows) line += Format(" %s %.2f ms,", r.name.c_str(), r.cpuMs);
    if (!rows.empty()) line.pop_back();
    return line;
}

std::vector<std::string> FrameBudget::RunSummaryLines() const
{
    std::vector<std::string> lines;
    const double seconds = RunSeconds();
    const double frames = static_cast<double>(mRunFrames);
    lines.push_back(Format("Frame budget: %lld frames, %.1f fps, CPU %.2f ms per frame (%.2f cores)",
                           static_cast<long long>(mRunFrames), seconds > 0.0 ? frames / seconds : 0.0,
                           frames > 0.0 ? RunCpuSeconds() * 1000.0 / frames : 0.0,
                           seconds > 0.0 ? RunCpuSeconds() / seconds : 0.0));
    for (const PassFigures& p : RunPasses())
    {
        const std::string gpu = p.gpuKnown ? Format("GPU %.3f ms", p.gpuMs) : std::string("GPU - ms");
        const double perRender = p.pixels * frames / static_cast<double>(p.renders);
        lines.push_back(Format("Frame budget pass: %s | %s | %.0f pixels | %.1f draws | %lld renders of %.0f pixels",
                               p.name.c_str(), gpu.c_str(), p.pixels, p.draws, static_cast<long long>(p.renders),
                               perRender));
    }
    for (const RowFigures& r : Slowest(RunRows()))
        lines.push_back(Format("Frame budget row: %s | CPU %.3f ms", r.name.c_str(), r.cpuMs));
    return lines;
}

void FrameBudget::ReleaseGl()
{
    for (const auto& pass : mPasses)
        if (pass->window == 0) pass->ring.Destroy();
    mPasses.clear();
    mPassIndex.clear();
    mOpen.clear();
}

FrameBudgetPass::FrameBudgetPass(int width, int height, const char* format, ...)
{
    FrameBudget* budget = GetFrameBudget();
    if (!budget || !budget->IsOn()) return;
    char name[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(name, sizeof(name), format, args);
    va_end(args);
    mBudget = budget;
    mHandle = budget->BeginPass(name, width, height);
    mPixels = static_cast<double>(std::max(width, 0)) * static_cast<double>(std::max(height, 0));
}

void FrameBudgetPass::SetDrawnPixels(double pixels)
{
    if (!mBudget || mBudget != GetFrameBudget()) return;
    mBudget->AddPassPixels(mHandle, pixels - mPixels);
    mPixels = pixels;
}

FrameBudgetPass::~FrameBudgetPass()
{
    // The budget may have been turned off inside the pass: the pass still closes.
    if (mBudget && mBudget == GetFrameBudget()) mBudget->EndPass(mHandle);
}
