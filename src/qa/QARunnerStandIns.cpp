// Until the results and test-run file parts are in: a test ends with its comparisons and
// leaves the queue; no report is written and no test-run file is read.
#include "qa/QARunnerStandIns.h"

#include "qa/QATestRunner.h"

bool FinishQaTest(QATestRunner& runner)
{
    runner.CompareTextures();
    runner.CompareDmx();
    runner.ComparePerformance();
    if (!runner.queue.empty()) runner.queue.erase(runner.queue.begin());
    runner.playing = false;
    return true;
}

bool WriteQaReport(QATestRunner&) { return false; }

std::string QaJsonQuoted(const std::string& text) { return "\"" + text + "\""; }

bool ParseTestRunJson(const char*, size_t, std::vector<TestRunFileEntry>& entries, std::string*)
{
    entries.clear();
    return false;
}
