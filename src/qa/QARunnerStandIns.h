// Until the results and test-run file parts are in: the few calls the runner makes of them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class QATestRunner;

bool FinishQaTest(QATestRunner& runner);
bool WriteQaReport(QATestRunner& runner);

struct TestRunFileEntry
{
    std::string project;
    std::string aqa;
};
std::string QaJsonQuoted(const std::string& text);
bool ParseTestRunJson(const char* data, size_t size, std::vector<TestRunFileEntry>& entries, std::string* error = nullptr);
