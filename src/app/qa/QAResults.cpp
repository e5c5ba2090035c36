// QA results: the end of a test on each role, the report document and file, and both ends of
// the player's cluster command.
#include "app/qa/QAResults.h"

#include "cluster/MachineEntry.h"
#include "cluster/VornetController.h"
#include "core/object/vocabulary/VornetCommandNames.h"
#include "core/util/LogMessage.h"
#include "core/util/StringHelpers.h"
#include "core/util/MachineSelection.h"
#include "core/util/TextFileWriter.h"
#include "platform/OutsideJson.h"
#include "app/qa/QATestRunFile.h"
#include "app/qa/QATestRunner.h"
#include "app/qa/QAUpload.h"

#include <rapidjson/document.h>
#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

#include <cstdio>
#include <iterator>

namespace
{
using Clock = std::chrono::steady_clock;

// Long enough for Editors that compare many large exports after the same replay.
std::chrono::milliseconds gReportTimeLimit{std::chrono::seconds(120)};

// A peer's report is bounded: this many failures, each text at most this long.
constexpr size_t kMaxReportedFailures = 256;
constexpr size_t kMaxReportedText = 4096;

std::string MachineLabel(const VorexaDeviceNode* machine)
{
    if (!machine) return "an unknown machine";
    return machine->MachineName() + " (" + machine->DataAddr() + ")";
}

// An Editor of the test as the results name it: a machine that has left the list by the name
// it had then.
std::string EditorLabel(const EditorResult& editor)
{
    if (!editor.machine && !editor.label.empty()) return editor.label;
    return MachineLabel(editor.machine);
}

// Text that XML 1.0 can carry: control characters other than tab, line feed and carriage
// return become spaces, and bytes that are not well-formed UTF-8 become "?".
std::string XmlSafe(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        const unsigned char c = s[i];
        if (c < 0x80)
        {
            out += (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F ? ' ' : static_cast<char>(c);
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t code = 0;
        if ((c & 0xE0) == 0xC0) length = 2, code = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) length = 3, code = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) length = 4, code = c & 0x07;
        bool ok = length > 0 && i + length <= n;
        for (size_t k = 1; ok && k < length; ++k)
        {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else code = (code << 6) | (s[i + k] & 0x3F);
        }
        // Over-long forms, surrogates and values past U+10FFFF are not characters either.
        static const uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (ok && (code < kSmallest[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF ||
                   code == 0xFFFE || code == 0xFFFF))
            ok = false;
        if (!ok)
        {
            out += '?';
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

std::string FormatSeconds(float seconds)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(seconds));
    return text;
}

float DurationOf(const TestCaseRecord& record, int64_t nowNs)
{
    const int64_t ms = (nowNs - record.startTime) / 1000000;
    return static_cast<float>(ms) * 0.001f;
}

int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The Primary's comparisons and verdict; false while it still waits for Editors.
bool JudgeOnPrimary(QATestRunner& runner)
{
    bool waiting = false;
    // A machine that has left the list will not report.
    for (const EditorResult& editor : runner.editorResults)
        if (!editor.reportReceived && editor.machine) waiting = true;
    if (waiting)
    {
        // Kept with the current record, not by its address: a record deleted with a stopped
        // test may leave its place to the next test's.
        if (TestCaseRecord* record = runner.CurrentRecord())
        {
            if (!record->reportWaitSince) record->reportWaitSince = Clock::now();
            if (Clock::now() - *record->reportWaitSince < gReportTimeLimit) return false;
        }
    }

    runner.AddProperty("step", "Comparing results");
    LogMessage("QA", LogLevel_Info, "Comparing local results");
    runner.CompareTextures();
    runner.CompareDmx();
    runner.ComparePerformance();

    for (EditorResult& editor : runner.editorResults)
    {
        const std::string label = EditorLabel(editor);
        runner.AddProperty("step", "Evaluating " + label);
        LogMessage("QA", LogLevel_Info, "Evaluating %s", label.c_str());
        if (!editor.reportReceived)
        {
            // An Editor that never reported would otherwise hold the test run for ever.
            const std::string text = "no report from " + label;
            runner.AddProperty("step[failure]", text);
            runner.AddFailure(text, "EditorReportMissing", text);
            LogMessage("QA", LogLevel_Error, "%s", text.c_str());
        }
        else if (!editor.failures.empty())
        {
            for (const QAFailure& failure : editor.failures)
            {
                runner.AddProperty("step[failure]", failure.message);
                runner.AddFailure(failure.message, failure.type, failure.text);
                LogMessage("QA", LogLevel_Warning, "%s", failure.message.c_str());
            }
        }
        else
        {
            runner.AddProperty("step[passed]", "OK");
            LogMessage("QA", LogLevel_Info, "OK");
        }
        editor.failures.clear();
        editor.reportReceived = false;
    }

    LogMessage("QA", LogLevel_Info, "Test ended");
    runner.AddProperty("step", "Test ended");
    const TestCaseRecord* record = runner.CurrentRecord();
    const size_t failures = record ? record->failures.size() : 0;
    if (failures > 0)
    {
        runner.AddProperty("step[failure]", std::to_string(failures) + " failures");
        runner.AddFailure("Some steps failed", "TestFailed", "Some steps failed");
        LogMessage("QA", LogLevel_Warning, "Some steps failed");
    }
    else
    {
        runner.AddProperty("step[passed]", "Test passed");
        LogMessage("QA", LogLevel_Success, "Test passed");
    }
    return true;
}

// An Editor's failures of the current test go to the Primary, which waits for them.
void SendReportToPrimary(QATestRunner& runner)
{
    const MachineEntry* local = GetLocalMachine();
    if (!local || local->DataConnectionState() != kDataConnectionConnected) return;
    LogMessage("QA", LogLevel_Info, "Sending report ...");
    const TestCaseRecord* record = runner.CurrentRecord();
    if (!record) return;
    std::string payload;
    BuildQaReportJson(payload, record);
    if (VornetController* vornet = GetVornetController()) vornet->SendCommand(VornetCommand_QAP, payload, nullptr);
}

// The Editor compares its own exports and sends its failures to the Primary.
void FinishOnEditor(QATestRunner& runner)
{
    LogMessage("QA", LogLevel_Info, "Comparing local results");
    runner.AddProperty("step", "Comparing results");
    runner.CompareTextures();
    runner.CompareDmx();
    runner.ComparePerformance();
    LogMessage("QA", LogLevel_Info, "Test ended");
    runner.AddProperty("step", "Test ended");
    SendReportToPrimary(runner);
}

// The current test is over: timed, off the queue, and after the last one the report.
void CompleteQaTest(QATestRunner& runner)
{
    if (TestCaseRecord* record = runner.CurrentRecord()) record->duration = DurationOf(*record, NowNs());
    if (!runner.queue.empty()) runner.queue.erase(runner.queue.begin());
    runner.playing = false;
    if (!runner.queue.empty()) return;

    if (TestCaseRecord* record = runner.CurrentRecord()) record->duration = DurationOf(*record, NowNs());
    ReportQaRun(runner);
}

// A member's text of a reported failure; "Unknown" when it is missing or no text.
std::string ReportedText(const rapidjson::Value& failure, const char* name)
{
    const auto it = failure.FindMember(name);
    if (it == failure.MemberEnd() || !it->value.IsString()) return "Unknown";
    return CutTextAtCharacter(std::string_view(it->value.GetString(), it->value.GetStringLength()), kMaxReportedText);
}
}  // namespace

void QATestRunner::ForgetMachine(const VorexaDeviceNode* machine)
{
    if (!machine) return;
    for (EditorResult& editor : editorResults)
        if (editor.machine == machine)
        {
            editor.label = MachineLabel(machine);
            editor.machine = nullptr;
        }
}

void SetQaReportTimeLimit(std::chrono::milliseconds limit) { gReportTimeLimit = limit; }
std::chrono::milliseconds QaReportTimeLimit() { return gReportTimeLimit; }

bool FinishQaTest(QATestRunner& runner)
{
    if (IsLocalRole(MachineRole_Primary))
    {
        if (!JudgeOnPrimary(runner)) return false;
    }
    else if (IsLocalRole(MachineRole_Editor))
    {
        FinishOnEditor(runner);
    }
    CompleteQaTest(runner);
    return true;
}

void FailQaTestBeforeReplay(QATestRunner& runner, const QAFailure& failure)
{
    LogMessage("QA", LogLevel_Error, "%s", failure.text.c_str());
    runner.AddProperty("step[failure]", failure.text);
    runner.AddFailure(failure.message, failure.type, failure.text);
    if (IsLocalRole(MachineRole_Editor)) SendReportToPrimary(runner);
    runner.events.clear();
    // Editors already started play on; their reports find no test waiting for them.
    runner.editorResults.clear();
    runner.state = RunnerState_Idle;
    CompleteQaTest(runner);
}

namespace
{
constexpr char kMarkLineFeed = '\x01';
constexpr char kMarkCarriageReturn = '\x02';
constexpr char kMarkTab = '\x03';
}  // namespace

std::string BuildQaReportXml(const std::vector<std::unique_ptr<TestCaseRecord>>& records, float totalTime)
{
    using Node = rapidxml::xml_node<char>;
    rapidxml::xml_document<char> doc;
    auto text = [&](const std::string& value) { return doc.allocate_string(XmlSafe(value).c_str()); };
    // A reader turns a raw line break or tab inside an attribute value into a space, so those
    // are written as character references. The printer would escape the "&" of one put in the
    // value, so each goes in as a control byte that XmlSafe has already taken out of every
    // text, and becomes its reference in the printed document.
    auto attribute = [&](Node* node, const char* name, const std::string& value) {
        std::string safe = XmlSafe(value);
        for (char& c : safe)
            c = c == '\n' ? kMarkLineFeed : c == '\r' ? kMarkCarriageReturn : c == '\t' ? kMarkTab : c;
        node->append_attribute(doc.allocate_attribute(name, doc.allocate_string(safe.c_str())));
    };

    Node* declaration = doc.allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(doc.allocate_attribute("version", "1.0"));
    declaration->append_attribute(doc.allocate_attribute("encoding", "UTF-8"));
    doc.append_node(declaration);
    Node* suite = doc.allocate_node(rapidxml::node_element, "testsuite");
    attribute(suite, "time", FormatSeconds(totalTime));
    doc.append_node(suite);
    for (const auto& record : records)
    {
        if (!record) continue;
        Node* testcase = doc.allocate_node(rapidxml::node_element, "testcase");
        attribute(testcase, "name", record->name);
        attribute(testcase, "classname", record->className);
        attribute(testcase, "time", FormatSeconds(record->duration));
        suite->append_node(testcase);
        if (!record->properties.empty())
        {
            Node* properties = doc.allocate_node(rapidxml::node_element, "properties");
            testcase->append_node(properties);
            for (const QAProperty& property : record->properties)
            {
                Node* node = doc.allocate_node(rapidxml::node_element, "property");
                attribute(node, "name", property.name);
                attribute(node, "value", property.value);
                properties->append_node(node);
            }
        }
        for (const QAFailure& failure : record->failures)
        {
            Node* node = doc.allocate_node(rapidxml::node_element, "failure", text(failure.text));
            attribute(node, "message", failure.message);
            attribute(node, "type", failure.type);
            testcase->append_node(node);
        }
    }
    std::string printed;
    rapidxml::print(std::back_inserter(printed), doc, 0);
    std::string out;
    out.reserve(printed.size());
    for (char c : printed)
    {
        if (c == kMarkLineFeed) out += "&#10;";
        else if (c == kMarkCarriageReturn) out += "&#13;";
        else if (c == kMarkTab) out += "&#9;";
        else out += c;
    }
    return out;
}

bool WriteQaReport(QATestRunner& runner)
{
    float total = 0.0f;
    for (const auto& record : runner.records)
        if (record) total += record->duration;
    runner.totalTime = total;
    LogMessage("QA", LogLevel_Info, "Generating report");
    if (runner.reportPath.empty() || !WriteTextFile(runner.reportPath, BuildQaReportXml(runner.records, total)))
    {
        LogMessage("QA", LogLevel_Warning, "Failed to export junit xml file");
        return false;
    }
    return true;
}

void ReportQaRun(QATestRunner& runner)
{
    WriteQaReport(runner);
    if (IsLocalRole(MachineRole_Primary) && runner.testmoMode != -1) SubmitQaReport(runner);
}

bool BuildQaReportJson(std::string& out, const TestCaseRecord* record)
{
    out = "{\"Command\": 5,\"Failures\": [";
    if (record)
    {
        for (size_t i = 0; i < record->failures.size(); ++i)
        {
            const QAFailure& failure = record->failures[i];
            if (i > 0) out += ", ";
            out += "{\"Message\": " + QaJsonQuoted(failure.message) + ",\"Type\": " + QaJsonQuoted(failure.type) +
                   ",\"Value\": " + QaJsonQuoted(failure.text) + "}";
        }
    }
    out += "]}";
    return true;
}

bool HandleQapCommand(const std::string& payload, VorexaDeviceNode* sender)
{
    rapidjson::Document doc;
    if (!vxplatform::ParseOutsideJson(doc, payload, "QA", "A QA player command") || !doc.IsObject()) return false;
    const auto command = doc.FindMember("Command");
    if (command == doc.MemberEnd() || !command->value.IsInt()) return false;
    QATestRunner* runner = GetQATestRunner();
    switch (command->value.GetInt())
    {
    case 3:
        // The start signal comes from the Primary; a Primary takes it from nobody.
        if (!runner || IsLocalRole(MachineRole_Primary)) return true;
        // Taken at once only by a runner that waits for it; during the set-up before (the
        // project still loading) it is kept for the wait, and with no test queued it has
        // nothing to start.
        if (runner->state == RunnerState_WaitingForStart) runner->state = RunnerState_StartPlayback;
        else if (!runner->queue.empty() && !runner->playing) runner->startReceived = true;
        return true;
    case 5:
    {
        if (!sender || !runner || !IsLocalRole(MachineRole_Primary)) return true;
        EditorResult* found = nullptr;
        for (EditorResult& editor : runner->editorResults)
            if (editor.machine == sender) found = &editor;
        if (!found)
        {
            LogMessage("QA", LogLevel_Error, "Unknown report ticket");
            return true;
        }
        const auto failures = doc.FindMember("Failures");
        if (failures != doc.MemberEnd() && failures->value.IsArray())
        {
            for (const rapidjson::Value& failure : failures->value.GetArray())
            {
                if (found->failures.size() >= kMaxReportedFailures) break;
                if (!failure.IsObject())
                {
                    found->failures.push_back({"Unknown", "Unknown", "Unknown"});
                    continue;
                }
                found->failures.push_back(
                    {ReportedText(failure, "Message"), ReportedText(failure, "Type"), ReportedText(failure, "Value")});
            }
        }
        found->reportReceived = true;
        return true;
    }
    default:
        return true;
    }
}
