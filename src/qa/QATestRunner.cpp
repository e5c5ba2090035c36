// Stand-in bodies of the test runner until the replay is built: the runner exists, takes no
// tests and replays nothing.
#include "qa/QATestRunner.h"

#include "core/util/FileDialogService.h"

namespace
{
QATestRunner* gRunnerInstance = nullptr;
}

QATestRunner* GetQATestRunner() { return gRunnerInstance; }
void SetQATestRunner(QATestRunner* runner) { gRunnerInstance = runner; }

QATestRunner::QATestRunner()
    : macroFileRequester(std::make_shared<FileDialogRequester>()),
      projectFileRequester(std::make_shared<FileDialogRequester>()),
      testRunFileRequester(std::make_shared<FileDialogRequester>())
{
}

QATestRunner::~QATestRunner()
{
    if (uploadThread && uploadThread->joinable()) uploadThread->join();
}

void QATestRunner::StartSingleTest(const std::filesystem::path&, const std::filesystem::path&) {}
void QATestRunner::StartTestRun(const std::filesystem::path&) {}
void QATestRunner::EnqueueTest(const std::filesystem::path& macro, const std::filesystem::path& project)
{
    queue.push_back({macro, project});
}
bool QATestRunner::StartTestCase(const QATestEntry&) { return false; }
bool QATestRunner::LoadTestCase(const std::filesystem::path&, const QATestEntry&, const std::filesystem::path&)
{
    return true;
}
void QATestRunner::Update() {}
void QATestRunner::PlayEvent(const ReplayEvent&) {}
void QATestRunner::AddProperty(const std::string& name, const std::string& value)
{
    if (TestCaseRecord* record = CurrentRecord()) record->properties.push_back({name, value});
}
void QATestRunner::AddFailure(const std::string& message, const std::string& type, const std::string& text)
{
    if (TestCaseRecord* record = CurrentRecord()) record->failures.push_back({message, type, text});
}
void QATestRunner::OnMacroFileChosen(const std::vector<std::filesystem::path>&) {}
void QATestRunner::OnProjectFileChosen(const std::vector<std::filesystem::path>&) {}
void QATestRunner::OnTestRunFileChosen(const std::vector<std::filesystem::path>&) {}
void QATestRunner::StopPlayback()
{
    queue.clear();
    events.clear();
    playing = false;
}
void QATestRunner::CompareTextures() {}
void QATestRunner::CompareDmx() {}
void QATestRunner::ComparePerformance() {}

std::vector<QATestEntry> ReadTestRunFile(const std::filesystem::path&) { return {}; }
void ResetViewForReplay() {}
