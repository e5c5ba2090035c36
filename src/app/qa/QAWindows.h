// The QA harness's four windows ("Create a new test case", "Create test run", "Start single
// test", "Start test run"), the search for recorded test cases below a folder, the writing of
// test-run files and the QA labels (the test categories cached in "qaLabels.data"). Main thread.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class QARecorder;
struct QACaseGroup;

// The recorder's two windows; not drawn at all while a recording runs.
void DrawQaRecorderWindows();
// The runner's two windows.
void DrawQaRunnerWindows();

// Every project file below folder (recursively, in directory order; unreadable folders are
// skipped) whose "QA" folder beside it holds .aqa files gives one group, appended to the
// recorder's found list.
void FindTestCases(QARecorder& recorder, const std::filesystem::path& folder);
// The save dialog's answer: the found groups' recordings as a test-run file at the first path
// with its extension made ".json"; the folder is opened once the file is written. False when
// nothing was written.
bool WriteTestRunJson(QARecorder& recorder, const std::vector<std::filesystem::path>& paths);
// A row of the found list: "<project file name> (<n> test case[s])", at most 127 bytes (cut
// at a UTF-8 character boundary).
std::string QaCaseGroupRowText(const QACaseGroup& group);

// <program data>/cache/qaLabels.data
std::filesystem::path QaLabelsPath();

// The recorder's file dialogs: the case folder's answer and the test run's save.
void ConnectQaRecorderDialogs(QARecorder& recorder);
