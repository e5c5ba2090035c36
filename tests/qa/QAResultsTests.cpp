// QA results: the report document and file (read back by xmllint), the end of a test on a
// lone Primary with Editors that report, fail or never report, and the player command's two
// ends over hostile payloads.
#include "app/qa/QAResults.h"

#include "cluster/MachineEntry.h"
#include "cluster/MachineList.h"
#include "cluster/VornetCommandText.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "app/qa/QaRegistration.h"
#include "core/wiring/Registrar.h"
#include "core/wiring/Subsystems.h"
#include "core/util/LogCapture.h"
#include "core/util/MachineEntry.h"
#include "platform/ProcessLauncher.h"
#include "app/qa/QATestRunner.h"
#include "support/StandInMachineEntry.h"
#include "support/TestFolders.h"

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::unique_ptr<TestCaseRecord> ReportRecord(const std::string& name, float duration,
                                       std::vector<QAProperty> properties = {}, std::vector<QAFailure> failures = {})
{
    auto record = std::make_unique<TestCaseRecord>();
    record->name = name;
    record->className = "Core";
    record->duration = duration;
    record->properties = std::move(properties);
    record->failures = std::move(failures);
    return record;
}

size_t PropertyIndex(const TestCaseRecord& record, const std::string& name, const std::string& value)
{
    for (size_t i = 0; i < record.properties.size(); ++i)
        if (record.properties[i].name == name && record.properties[i].value == value) return i;
    return std::string::npos;
}

// A runner with one queued test whose events have run out: its record made, its .aqa file in
// the folder with the reference folder beside it (the texture comparison finds its root).
class QAEndOfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetQATestRunner(&runner);
        SetQaReportTimeLimit(std::chrono::hours(1));
        runner.testmoMode = -1;
        runner.reportPath = folders.Folder().Path() / "20240501-aqaTestResults.xml";
    }
    void TearDown() override
    {
        SetQATestRunner(nullptr);
        SetQaReportTimeLimit(120s);
        MachineEntryList().clear();
    }
    void QueueTests(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const fs::path aqa = folders.Folder().Path() / ("case" + std::to_string(i) + ".aqa");
            vxtest::WriteFile(aqa, "#Case\n");
            fs::create_directories(folders.Folder().Path() / ("case" + std::to_string(i)));
            runner.queue.push_back({aqa, {}});
        }
    }
    // The runner's part before the end: the front test's record and its playing state.
    void StartFront(const std::string& name)
    {
        auto record = std::make_unique<TestCaseRecord>();
        record->name = name;
        record->startTime = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        runner.records.push_back(std::move(record));
        runner.macroPath = runner.queue.front().macroPath;
        runner.playing = true;
    }

    vxtest::ScopedAppFolders folders;
    vxtest::LogCapture log;
    QATestRunner runner;
};
}  // namespace

TEST(QAReport, TheDocumentHoldsEachRecordInOrderWithItsPropertiesAndFailures)
{
    std::vector<std::unique_ptr<TestCaseRecord>> records;
    records.push_back(ReportRecord("Load show", 1.5f, {{"author", "Ann"}, {"step", "3 commands loaded"}}));
    records.push_back(ReportRecord("Bare", 0.25f));
    records.push_back(ReportRecord("Broken", 2.0f, {{"step[failure]", "Textures not equal"}},
                             {{"Textures don't match", "TextureMatchFail", "a.png and b.png do not match"},
                              {"Some steps failed", "TestFailed", "Some steps failed"}}));
    EXPECT_EQ(BuildQaReportXml(records, 3.75f),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<testsuite time=\"3.750\">\n"
              "\t<testcase name=\"Load show\" classname=\"Core\" time=\"1.500\">\n"
              "\t\t<properties>\n"
              "\t\t\t<property name=\"author\" value=\"Ann\"/>\n"
              "\t\t\t<property name=\"step\" value=\"3 commands loaded\"/>\n"
              "\t\t</properties>\n"
              "\t</testcase>\n"
              "\t<testcase name=\"Bare\" classname=\"Core\" time=\"0.250\"/>\n"
              "\t<testcase name=\"Broken\" classname=\"Core\" time=\"2.000\">\n"
              "\t\t<properties>\n"
              "\t\t\t<property name=\"step[failure]\" value=\"Textures not equal\"/>\n"
              "\t\t</properties>\n"
              "\t\t<failure message=\"Textures don't match\" type=\"TextureMatchFail\">a.png and b.png do not "
              "match</failure>\n"
              "\t\t<failure message=\"Some steps failed\" type=\"TestFailed\">Some steps failed</failure>\n"
              "\t</testcase>\n"
              "</testsuite>\n\n");
}

// Peers' and recordings' texts reach the report: markup is escaped, and what XML cannot carry
// at all (control characters, broken UTF-8) is replaced, so the file always parses.
TEST(QAReport, HostileTextsStayReadable)
{
    std::vector<std::unique_ptr<TestCaseRecord>> records;
    records.push_back(ReportRecord("<b>&\"name\"", 0.0f, {{"step", "bell\x07 esc\x1b nul-free \xFF\xFE caf\xC3\xA9"}},
                             {{"a < b & c", "T\"ype", "text <tag> & \x01 \xC3"}}));
    const std::string xml = BuildQaReportXml(records, 0.0f);
    // A value holding a double quote is written between single quotes.
    EXPECT_NE(xml.find("name='&lt;b&gt;&amp;\"name\"'"), std::string::npos) << xml;
    EXPECT_NE(xml.find("value=\"bell  esc  nul-free ?? caf\xC3\xA9\""), std::string::npos) << xml;
    EXPECT_NE(xml.find(">text &lt;tag&gt; &amp;   ?</failure>"), std::string::npos) << xml;

    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "report.xml", xml);
    const auto lint = vxplatform::ProcessLauncher::Run({"xmllint", "--noout", (folder / "report.xml").string()}, 60s);
    if (!lint.started) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_TRUE(lint.Succeeded()) << lint.err;
}

// A line break or tab inside an attribute value is read back by an XML reader as it was
// written, not as the space that a raw one becomes.
TEST(QAReport, LineBreaksAndTabsInAttributesReadBackUnchanged)
{
    struct Case
    {
        const char* xpath;
        std::string expected;
    };
    std::vector<std::unique_ptr<TestCaseRecord>> records;
    records.push_back(ReportRecord("two\nlines", 0.0f, {{"step", "first\nsecond\tthird\r\nfourth"}},
                                   {{"Textures\ndon't match", "T\"ype\t1", "body\nkept"}}));
    const Case cases[] = {
        {"string(//testcase/@name)", "two\nlines"},
        {"string(//property/@value)", "first\nsecond\tthird\r\nfourth"},
        {"string(//failure/@message)", "Textures\ndon't match"},
        {"string(//failure/@type)", "T\"ype\t1"},
        {"string(//failure)", "body\nkept"},
    };
    vxtest::TempFolder folder;
    vxtest::WriteFile(folder / "report.xml", BuildQaReportXml(records, 0.0f));
    for (const Case& c : cases)
    {
        const auto read = vxplatform::ProcessLauncher::Run(
            {"xmllint", "--xpath", c.xpath, (folder / "report.xml").string()}, 60s);
        if (!read.started) GTEST_SKIP() << "xmllint is not installed";
        ASSERT_TRUE(read.Succeeded()) << read.err;
        // xmllint ends the string it prints with a line feed of its own.
        EXPECT_EQ(read.out, c.expected + "\n") << c.xpath << "\n" << vxtest::ReadFile(folder / "report.xml");
    }
}

// Three queued tests: the report comes after the third, with three test cases whose times add
// up to the suite's; each passing test ends with "Test passed".
TEST_F(QAEndOfTest, ATestRunOfThreeWritesOneReportAfterTheLast)
{
    QueueTests(3);
    for (int i = 0; i < 3; ++i)
    {
        StartFront("Test " + std::to_string(i));
        ASSERT_TRUE(FinishQaTest(runner));
        EXPECT_FALSE(runner.playing);
        EXPECT_EQ(runner.queue.size(), static_cast<size_t>(2 - i));
        EXPECT_EQ(fs::exists(runner.reportPath), i == 2) << i;
        const TestCaseRecord& record = *runner.records.back();
        const size_t comparing = PropertyIndex(record, "step", "Comparing results");
        const size_t ended = PropertyIndex(record, "step", "Test ended");
        const size_t passed = PropertyIndex(record, "step[passed]", "Test passed");
        ASSERT_NE(comparing, std::string::npos);
        EXPECT_LT(comparing, ended);
        EXPECT_EQ(passed, record.properties.size() - 1);
        EXPECT_TRUE(record.failures.empty());
    }
    float sum = 0.0f;
    for (const auto& record : runner.records) sum += record->duration;
    EXPECT_FLOAT_EQ(runner.totalTime, sum);
    const std::string xml = vxtest::ReadFile(runner.reportPath);
    EXPECT_EQ(vxtest::CountOf(xml, "<testcase "), 3u) << xml;
    EXPECT_NE(xml.find("<testsuite time=\"" + [&] {
                  char t[32];
                  std::snprintf(t, sizeof t, "%.3f", static_cast<double>(sum));
                  return std::string(t);
              }() + "\">"),
              std::string::npos)
        << xml;
    EXPECT_TRUE(log.Contains("Generating report"));
    EXPECT_TRUE(log.Contains("Test passed"));
}

// A test run whose last entry cannot start (its recording was deleted after the run was
// queued, or holds no events) still ends as a run does: the report of the tests before it is
// written and, with "Submit results" on, submitted.
TEST_F(QAEndOfTest, ARunWhoseLastEntryCannotStartIsStillSubmitted)
{
    for (const bool deleted : {true, false})
    {
        SCOPED_TRACE(deleted ? "recording deleted" : "recording without events");
        runner.records.clear();
        runner.queue.clear();
        fs::remove(runner.reportPath);
        log.Reset();
        runner.testmoMode = 1;
        QueueTests(2);
        if (deleted)
            fs::remove(runner.queue.back().macroPath);
        StartFront("Test 0");
        ASSERT_TRUE(FinishQaTest(runner));
        ASSERT_EQ(runner.queue.size(), 1u);
        EXPECT_FALSE(log.Contains("Creating Testmo command"));

        runner.Update();  // the last entry cannot start
        EXPECT_TRUE(runner.queue.empty());
        EXPECT_TRUE(fs::exists(runner.reportPath));
        EXPECT_TRUE(log.Contains("Creating Testmo command")) << "the run's results were never submitted";
    }
}

// Two Editors: one reports a failure (its missing members read "Unknown"), one reports none;
// the Primary waits until both have, then adds the failure and fails the test.
TEST_F(QAEndOfTest, EditorsFailuresFailThePrimarysTest)
{
    VorexaDeviceNode left(1, false, 0), right(2, false, 0);
    left.info.MachineName = "Stage Left";
    left.info.DataAddr = "10.0.0.5";
    right.info.MachineName = "Stage Right";
    right.info.DataAddr = "10.0.0.6";
    QueueTests(1);
    StartFront("With editors");
    runner.editorResults = {{&left, {}, false, {}}, {&right, {}, false, {}}};

    EXPECT_FALSE(FinishQaTest(runner));  // nobody has reported yet
    EXPECT_TRUE(HandleQapCommand("{\"Command\": 5,\"Failures\": [{\"Message\": \"Textures don't match\",\"Value\": "
                                 "\"x\"}]}",
                                 &left));
    EXPECT_FALSE(FinishQaTest(runner));  // the right one still owes its report
    EXPECT_TRUE(runner.playing);
    EXPECT_TRUE(HandleQapCommand("{\"Command\": 5}", &right));  // no "Failures": received all the same
    ASSERT_TRUE(FinishQaTest(runner));

    const TestCaseRecord& record = *runner.records.back();
    ASSERT_EQ(record.failures.size(), 2u);
    EXPECT_EQ(record.failures[0].message, "Textures don't match");
    EXPECT_EQ(record.failures[0].type, "Unknown");
    EXPECT_EQ(record.failures[0].text, "x");
    EXPECT_EQ(record.failures[1].message, "Some steps failed");
    EXPECT_NE(PropertyIndex(record, "step", "Evaluating Stage Left (10.0.0.5)"), std::string::npos);
    EXPECT_NE(PropertyIndex(record, "step[failure]", "Textures don't match"), std::string::npos);
    EXPECT_NE(PropertyIndex(record, "step[passed]", "OK"), std::string::npos);
    EXPECT_NE(PropertyIndex(record, "step[failure]", "1 failures"), std::string::npos);
    // The Editors' lists are emptied for the next test.
    EXPECT_TRUE(runner.editorResults[0].failures.empty());
    EXPECT_FALSE(runner.editorResults[0].reportReceived);
    EXPECT_TRUE(log.Contains("Some steps failed"));
}

// A test file whose name is no UTF-8 (a disk from an older system): the Editor's report names
// it as its bytes are, travels as a cluster command, and the Primary takes the failure whole;
// the written report stays a readable document.
TEST_F(QAEndOfTest, AnEditorsFailureNamingAFileThatIsNoUtf8ReachesThePrimaryWhole)
{
    const std::string text = "Error: /shows/caf\xE9 \xFF\xC3.aqa holds no events";
    TestCaseRecord onEditor;
    onEditor.failures = {{"No events", "LoadFail", text}};
    std::string payload, framed, error;
    ASSERT_TRUE(BuildQaReportJson(payload, &onEditor));
    ASSERT_TRUE(vornet::BuildCommandText(VornetCommand_QAP, payload, framed, error)) << error;
    const size_t first = framed.find('|');
    ASSERT_NE(first, std::string::npos);
    ASSERT_EQ(framed.back(), '|');
    const std::string received = framed.substr(first + 1, framed.size() - first - 2);

    VorexaDeviceNode editor(1, false, 0);
    editor.info.MachineName = "Booth";
    editor.info.DataAddr = "10.0.0.9";
    QueueTests(1);
    StartFront("Old disk");
    runner.editorResults = {{&editor, {}, false, {}}};
    EXPECT_FALSE(FinishQaTest(runner));
    ASSERT_TRUE(HandleQapCommand(received, &editor));
    ASSERT_TRUE(FinishQaTest(runner));
    const TestCaseRecord& record = *runner.records.back();
    ASSERT_EQ(record.failures.size(), 2u);
    EXPECT_EQ(record.failures[0].message, "No events");
    EXPECT_EQ(record.failures[0].type, "LoadFail");
    EXPECT_EQ(record.failures[0].text, text);
    ASSERT_TRUE(fs::exists(runner.reportPath));
    EXPECT_NE(vxtest::ReadFile(runner.reportPath).find(".aqa holds no events"), std::string::npos);
    const auto lint = vxplatform::ProcessLauncher::Run({"xmllint", "--noout", runner.reportPath.string()}, 60s);
    if (!lint.started) GTEST_SKIP() << "xmllint is not installed";
    EXPECT_TRUE(lint.Succeeded()) << lint.err;
}

// An Editor that never reports does not hold the run for ever: past the time limit the test
// ends with the failure "no report from <machine>" and the report is written.
TEST_F(QAEndOfTest, AnEditorThatNeverReportsIsRecordedAfterTheTimeLimit)
{
    VorexaDeviceNode silent(1, false, 0);
    silent.info.MachineName = "Booth";
    silent.info.DataAddr = "10.0.0.9";
    QueueTests(1);
    StartFront("Silent editor");
    runner.editorResults = {{&silent, {}, false, {}}};
    EXPECT_FALSE(FinishQaTest(runner));
    SetQaReportTimeLimit(0ms);
    ASSERT_TRUE(FinishQaTest(runner));
    const TestCaseRecord& record = *runner.records.back();
    ASSERT_EQ(record.failures.size(), 2u);
    EXPECT_EQ(record.failures[0].message, "no report from Booth (10.0.0.9)");
    EXPECT_EQ(record.failures[1].message, "Some steps failed");
    EXPECT_NE(vxtest::ReadFile(runner.reportPath).find("no report from Booth (10.0.0.9)"), std::string::npos);
    EXPECT_TRUE(log.Contains("no report from Booth (10.0.0.9)"));
}

// A test stopped with Escape while the Primary waited for an Editor, then a new single test:
// the new test's wait for its Editors starts when that test ends, not when the stopped one
// began waiting (its record, deleted with the old ones, may well have had the new one's place).
TEST_F(QAEndOfTest, ANewTestWaitsItsOwnTimeForEditorsAfterAnEscapedWait)
{
    VorexaDeviceNode editor(1, false, 0);
    editor.info.MachineName = "Booth";
    editor.info.DataAddr = "10.0.0.9";
    SetQaReportTimeLimit(100ms);
    QueueTests(1);
    const fs::path aqa = runner.queue.front().macroPath;
    StartFront("Stopped");
    runner.editorResults = {{&editor, {}, false, {}}};
    EXPECT_FALSE(FinishQaTest(runner));  // waiting for the Editor
    std::this_thread::sleep_for(150ms);  // longer than the limit: the stopped wait is over
    runner.StopPlayback();               // Escape
    ASSERT_TRUE(runner.queue.empty());

    runner.StartSingleTest(aqa, {});  // an empty queue: the old records go
    StartFront("Next");
    runner.editorResults = {{&editor, {}, false, {}}};
    EXPECT_FALSE(FinishQaTest(runner)) << "the new test was judged without waiting for its Editor";
    EXPECT_TRUE(runner.playing);
    EXPECT_TRUE(runner.records.back()->failures.empty());
    EXPECT_TRUE(HandleQapCommand("{\"Command\": 5,\"Failures\": []}", &editor));
    ASSERT_TRUE(FinishQaTest(runner));
    EXPECT_TRUE(runner.records.back()->failures.empty());
}

TEST_F(QAEndOfTest, PlayerCommandsAreCheckedBeforeTheyAct)
{
    VorexaDeviceNode editor(1, false, 0), stranger(2, false, 0);
    runner.editorResults = {{&editor, {}, false, {}}};
    struct Case
    {
        const char* payload;
        bool fromEditor;
        bool result;
        size_t failures;
        bool received;
    };
    const Case cases[] = {
        {"not json", true, false, 0, false},
        {"{\"Args\": 1}", true, false, 0, false},
        {"[5]", true, false, 0, false},
        {"{\"Command\": \"5\"}", true, false, 0, false},
        {"{\"Command\": 9}", true, true, 0, false},
        {"{\"Command\": 5,\"Failures\": []}", false, true, 0, false},  // no sender: nothing
        // A report without failures, or with none listed, still counts as received.
        {"{\"Command\": 5}", true, true, 0, true},
        {"{\"Command\": 5,\"Failures\": []}", true, true, 0, true},
        {"{\"Command\": 5,\"Failures\": \"none\"}", true, true, 0, true},
        // Last: the lines below read its failures.
        {"{\"Command\": 5,\"Failures\": [1, {\"Message\": 2}]}", true, true, 2, true},
    };
    for (const Case& c : cases)
    {
        runner.editorResults[0] = {&editor, {}, false, {}};
        EXPECT_EQ(HandleQapCommand(c.payload, c.fromEditor ? &editor : nullptr), c.result) << c.payload;
        EXPECT_EQ(runner.editorResults[0].failures.size(), c.failures) << c.payload;
        EXPECT_EQ(runner.editorResults[0].reportReceived, c.received) << c.payload;
    }
    EXPECT_EQ(runner.editorResults[0].failures[1].message, "Unknown");
    // A long text keeps its first 4096 bytes at most, cut between characters: 1365 of these
    // three-byte characters, never a first byte of the next.
    std::string euros;
    for (int i = 0; i < 2000; ++i) euros += "\u20ac";
    runner.editorResults[0] = {&editor, {}, false, {}};
    EXPECT_TRUE(HandleQapCommand("{\"Command\": 5,\"Failures\": [{\"Message\": \"" + euros + "\"}]}", &editor));
    ASSERT_EQ(runner.editorResults[0].failures.size(), 1u);
    const std::string& kept = runner.editorResults[0].failures[0].message;
    EXPECT_EQ(kept.size(), 1365u * 3);
    EXPECT_TRUE(kept == euros.substr(0, kept.size()));

    // A machine that takes no part.
    EXPECT_TRUE(HandleQapCommand("{\"Command\": 5,\"Failures\": []}", &stranger));
    EXPECT_TRUE(log.Contains("Unknown report ticket"));

    // The start signal counts only from the Primary: a Primary (here, a lone machine) takes it
    // from nobody; an Editor takes it.
    runner.state = RunnerState_WaitingForStart;
    EXPECT_TRUE(HandleQapCommand("{\"Command\": 3,\"Args\": -1}", &editor));
    EXPECT_EQ(runner.state, RunnerState_WaitingForStart);
    StandInMachineEntry local;
    local.SetRole(MachineRole_Editor);
    MachineEntryList().push_back(&local);
    EXPECT_TRUE(HandleQapCommand("{\"Command\": 3,\"Args\": -1}", &editor));
    EXPECT_EQ(runner.state, RunnerState_StartPlayback);
    // An Editor takes no reports.
    runner.editorResults[0] = {&editor, {}, false, {}};
    EXPECT_TRUE(HandleQapCommand("{\"Command\": 5,\"Failures\": [{}]}", &editor));
    EXPECT_TRUE(runner.editorResults[0].failures.empty());
}

TEST(QAReportPayload, CarriesTheRecordsFailuresInOrder)
{
    std::string out;
    EXPECT_TRUE(BuildQaReportJson(out, nullptr));
    EXPECT_EQ(out, "{\"Command\": 5,\"Failures\": []}");
    TestCaseRecord record;
    record.failures = {{"a \"quoted\"", "T1", "x"}, {"b", "T2", "line\nbreak"}};
    EXPECT_TRUE(BuildQaReportJson(out, &record));
    EXPECT_EQ(out, "{\"Command\": 5,\"Failures\": [{\"Message\": \"a \\\"quoted\\\"\",\"Type\": \"T1\",\"Value\": "
                   "\"x\"}, {\"Message\": \"b\",\"Type\": \"T2\",\"Value\": \"line\\nbreak\"}]}");
}

// An Editor taking part in a test can leave the machine list while the Primary waits for its
// report (the operator removes a machine that hangs, or undoes its adding): it is waited for no
// longer, and the test ends with the failure that it never reported, named as it was.
TEST_F(QAEndOfTest, AnEditorRemovedFromTheMachineListIsNotWaitedForAndIsNamedAsItWas)
{
    Registrar registrar;
    registrar.Register(Subsystem_QA, RegisterQA, UnregisterQA);
    QATestRunner& qa = *GetQATestRunner();
    qa.testmoMode = -1;
    qa.reportPath = runner.reportPath;
    const fs::path aqa = folders.Folder().Path() / "case.aqa";
    vxtest::WriteFile(aqa, "#Case\n");
    fs::create_directories(folders.Folder().Path() / "case");
    qa.queue.push_back({aqa, {}});
    auto record = std::make_unique<TestCaseRecord>();
    record->name = "Editor leaves";
    qa.records.push_back(std::move(record));
    qa.macroPath = aqa;
    qa.playing = true;

    MachineList& list = GetMachineList();
    const bool wasPublished = list.Published();
    list.SetPublished(true);
    list.ClearPeers();
    VorexaDeviceNode& booth = list.Append();
    booth.info.MachineName = "Booth";
    booth.info.DataAddr = "10.0.0.9";
    VorexaDeviceNode& stays = list.Append();
    stays.info.MachineName = "Stage";
    stays.info.DataAddr = "10.0.0.10";
    qa.editorResults = {{&booth, {}, false, {}}, {&stays, {}, false, {}}};
    EXPECT_FALSE(FinishQaTest(qa));
    ASSERT_TRUE(list.Remove(booth));
    EXPECT_FALSE(FinishQaTest(qa));  // the one still listed still owes its report
    ASSERT_TRUE(HandleQapCommand("{\"Command\": 5}", &stays));
    const bool ended = FinishQaTest(qa);
    list.ClearPeers();
    list.SetPublished(wasPublished);
    ASSERT_TRUE(ended) << "the test still waits for a machine that has left the list";
    const TestCaseRecord& done = *qa.records.back();
    ASSERT_EQ(done.failures.size(), 2u) << done.failures[0].message;
    EXPECT_EQ(done.failures[0].message, "no report from Booth (10.0.0.9)");
    EXPECT_NE(PropertyIndex(done, "step", "Evaluating Stage (10.0.0.10)"), std::string::npos);
}
