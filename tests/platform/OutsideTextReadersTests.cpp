// Every parse of JSON or XML in src/ goes through the one bounded reader of its kind: a plain
// RapidJSON Parse, ParseStream or ParseInsitu, or a RapidXML parse, anywhere else is a reader
// that outside text could drive past the end of the stack. The failure names file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// The only places a parse call may stand, each with the reason.
const std::set<std::string> kAllowed = {
    // The bounded JSON reader: its own SAX parse under the depth-counting handler.
    "platform/OutsideJson.cpp",
    // The bounded XML reader: RapidXML's parse after the nesting walk.
    "platform/OutsideXml.cpp",
    // VersionInfo::Parse splits the program's own build text ("4.0.1-12-gabc"); no JSON.
    "core/util/VersionInfo.cpp",
    // SyncFrame::Parse reads the fixed binary layout of a SYNC frame, bounded by its length; no JSON.
    "cluster/VorsyncChannel.cpp",
    "cluster/VorsyncFrame.cpp",
    // The StagePrecision kit's Parse reads a binary datagram bounded by its received length; no JSON.
    "devices/tracking/spnet/StagePrecisionReceiverDeviceNode.cpp",
    // The cluster's outgoing payload is checked to be JSON whole by an iterative SAX pass into
    // the do-nothing handler: no document, no recursion, nothing kept.
    "cluster/VornetCommandText.cpp",
};

// A call of a member named Parse, ParseStream or ParseInsitu (RapidJSON's document and reader),
// or parse (RapidXML's document), with or without template arguments.
const std::regex kParseCall(R"((\.|->)\s*(Parse|ParseStream|ParseInsitu|parse)\s*(<[^<>]*>)?\s*\()");

bool IsParseCall(std::string line)
{
    const size_t comment = line.find("//");
    if (comment != std::string::npos) line.resize(comment);
    // Every name looked for holds "arse": the regex, slow over all of src/, sees only such lines.
    if (line.find("arse") == std::string::npos) return false;
    return std::regex_search(line, kParseCall);
}

fs::path SourceFolder() { return fs::path(VX_TEST_DATA_DIR).parent_path().parent_path() / "src"; }
}

TEST(OutsideTextReadersTest, TheCheckKnowsAParseCallWhenItSeesOne)
{
    struct Case
    {
        const char* line;
        bool call;
    };
    const Case cases[] = {
        {"    doc.Parse(text.c_str(), text.size());", true},
        {"    document.Parse(text.c_str());", true},
        {"    doc.Parse<rapidjson::kParseCommentsFlag>(text.c_str());", true},
        {"    d->ParseStream(stream);", true},
        {"    doc.ParseInsitu(buffer.data());", true},
        {"    xml.parse<0>(copy.data());", true},
        {"    reader . Parse (stream, handler);", true},
        {"    if (!vxplatform::ParseOutsideJson(doc, text)) return;", false},
        {"    const VersionInfo v = ParseVersionInfo(text);", false},
        {"    ParseDockLine(line, node);", false},
        {"    // a plain doc.Parse(text) would run as deep as the text nests", false},
        {"    if (doc.HasParseError()) return;", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsParseCall(c.line), c.call) << c.line;
}

TEST(OutsideTextReadersTest, NoParseOutsideTheBoundedReaders)
{
    const fs::path root = SourceFolder();
    ASSERT_TRUE(fs::is_directory(root)) << root;
    std::vector<std::string> found;
    std::set<std::string> allowedInUse;
    size_t files = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
    {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".inl")) continue;
        ++files;
        const std::string name = entry.path().lexically_relative(root).generic_string();
        const bool allowed = kAllowed.count(name) != 0;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number)
        {
            if (!IsParseCall(line)) continue;
            if (allowed) allowedInUse.insert(name);
            else found.push_back("src/" + name + ":" + std::to_string(number) + ": " + line);
        }
    }
    EXPECT_GT(files, 100u) << "the source folder was not found whole: " << root;
    std::string listed;
    for (const std::string& f : found) listed += "\n  " + f;
    EXPECT_TRUE(found.empty()) << "parse calls outside vxplatform::ParseOutsideJson / ParseOutsideXml:" << listed;
    // An entry whose file has gone or parses nothing any more leaves the list, so that the list
    // never lets a new reader in under an old name.
    for (const std::string& name : kAllowed) EXPECT_TRUE(allowedInUse.count(name)) << name << " is allowed but parses nothing";
}
