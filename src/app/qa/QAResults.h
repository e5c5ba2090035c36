// QA results: the end of a replayed test (the Editors' reports gathered on the Primary, the
// local comparisons, the verdict), the JUnit-style report of all test cases, and the player's
// cluster command (QAP) that carries the Editors' failures to the Primary.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class QATestRunner;
class VorexaDeviceNode;
struct QAFailure;
struct TestCaseRecord;

// The end of the current test, for the runner's Update on every frame on which it plays with
// no events left. False while the Primary still waits for an Editor's report (at most the
// report time limit from the first such frame; an Editor that has not reported by then is
// recorded as the failure "no report from <machine>"). True when the test is complete: its
// record judged and timed, the front entry removed from the queue, playing false, and after
// the last queued test the report written to the runner's reportPath (and, on the Primary with
// testmoMode 0 or 1, submitted).
bool FinishQaTest(QATestRunner& runner);
// The end of a test that fails before its replay starts: the failure logged (category "QA",
// level 2, its text) and recorded as a "step[failure]" and a failure, an Editor's report sent to
// its Primary, the events dropped, and the test completed as FinishQaTest completes one.
void FailQaTestBeforeReplay(QATestRunner& runner, const QAFailure& failure);

// How long the Primary waits for the Editors' reports at the end of a test (default 120 s).
void SetQaReportTimeLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds QaReportTimeLimit();

// The report document of the records (UTF-8 XML, one node per line, tab indents):
//   <testsuite time="%.3f"><testcase name classname time><properties><property name value/>...
//   </properties><failure message type>text</failure>...</testcase>...</testsuite>
// Texts are escaped; characters XML cannot carry (control characters, broken UTF-8) are
// replaced, so that a peer's text never makes the report unreadable.
std::string BuildQaReportXml(const std::vector<std::unique_ptr<TestCaseRecord>>& records, float totalTime);

// Sets totalTime to the sum of the durations and writes the report to reportPath; false (with
// "Failed to export junit xml file") when it could not be written.
bool WriteQaReport(QATestRunner& runner);
// The queue has run out, however its last entry ended: the report is written and, on the
// Primary with testmoMode 0 or 1, submitted.
void ReportQaRun(QATestRunner& runner);
