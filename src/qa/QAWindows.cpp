// Stand-in bodies of the QA labels and the player's cluster command until the QA windows are
// built: no labels, and the player command is refused.
#include "qa/QARecorder.h"
#include "qa/QATestRunner.h"

void QARecorder::LoadQaLabels() {}
void QARecorder::DownloadQaLabels() {}

bool BuildQaReportJson(std::string& out, const TestCaseRecord*)
{
    out = "{\"Command\": 5,\"Failures\": []}";
    return true;
}

bool HandleQapCommand(const std::string&, VorexaDeviceNode*) { return false; }
