#include "pjlink/PJLinkController.h"
#include "pjlink/PJLinkProtocol.h"

#include <gtest/gtest.h>

#include <random>

TEST(PJLinkProtocol, CommandTextsFollowTheClassWhereTheyDependOnIt)
{
    struct Case
    {
        int32_t id;
        int32_t classNumber;
        const char* input;
        const char* text;
    } cases[] = {
        {0, 1, "", "%1POWR 1\r"},   {7, 1, "", "%1AVMT 30\r"},   {13, 2, "", "%2FREZ 0\r"}, {16, 1, "", "%1ERST ?\r"},
        {31, 1, "", "%2FREZ ?\r"},  {32, 1, "", "%1INPT ?\r"},   {32, 2, "", "%2INPT ?\r"}, {32, 0, "", ""},
        {33, 2, "", "%2INST ?\r"},  {33, 3, "", ""},             {36, 1, "32", "%1INPT 32\r"},
        {34, 2, "11", "%2INPT 11\r"}, {34, 0, "31", ""},        {35, 3, "11", ""},          {-1, 1, "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(BuildPJLinkCommand(c.id, c.classNumber, c.input), c.text) << c.id << "/" << c.classNumber;
}

TEST(PJLinkProtocol, LinesSplitIntoCommandAndParameter)
{
    struct Case
    {
        const char* line;
        char separator;
        bool ok;
        const char* command;
        const char* parameter;
    } cases[] = {
        {"%1POWR=1\r", '=', true, "POWR", "1"},
        {"%1POWR=OK\r", '=', true, "POWR", "OK"},
        {"PJLINK 0\r", '=', true, "PJLINK", "0"},
        {"PJLINK 1 498e4a67\r", '=', true, "PJLINK", "1 498e4a67"},
        {"PJLINK ERRA\r", '=', true, "PJLINK", "ERRA"},
        {"%2INST=11 31 32\r", '=', true, "INST", "11 31 32"},
        {"%1POWR ?\r", ' ', true, "POWR", "?"},
        {"%1POWR=1", '=', false, "", ""},      // no carriage return
        {"%1POW=1\r", '=', false, "", ""},     // head of five characters
        {"nothing\r", '=', false, "", ""},     // neither separator nor blank
        {"%1NAME=\r", '=', true, "NAME", ""},
    };
    for (const Case& c : cases)
    {
        const auto split = SplitPJLinkLine(c.line, c.separator);
        ASSERT_EQ(split.has_value(), c.ok) << c.line;
        if (!split) continue;
        EXPECT_EQ(split->command, c.command) << c.line;
        EXPECT_EQ(split->parameter, c.parameter) << c.line;
    }
}

TEST(PJLinkProtocol, GarbageAnswersNeverCrash)
{
    std::mt19937 random(7);
    for (int round = 0; round < 4000; ++round)
    {
        std::string bytes(random() % 40, '\0');
        for (char& b : bytes) b = static_cast<char>(random() % 6 == 0 ? '\r' : random() % 256);
        const auto split = ParsePJLinkAnswer(bytes.data(), bytes.size());
        PJLinkProjector projector;
        if (split) ApplyPJLinkAnswer(projector, split->command, split->parameter);
    }
    EXPECT_FALSE(ParsePJLinkAnswer(nullptr, 5).has_value());
}

// The class 2 notices a projector sends by itself, and the answers that only look like them.
TEST(PJLinkProtocol, StatusNoticesAreTheClassTwoLinesAProjectorSendsByItself)
{
    EXPECT_EQ(PJLinkStatusNotice("%2LKUP=00:11:22:33:44:55\r"), "LKUP");
    EXPECT_EQ(PJLinkStatusNotice("%2ERST=000100\r"), "ERST");
    EXPECT_EQ(PJLinkStatusNotice("%2POWR=1\r"), "POWR");
    EXPECT_EQ(PJLinkStatusNotice("%2INPT=31\r"), "INPT");
    EXPECT_EQ(PJLinkStatusNotice("%2AVMT=31\r"), "AVMT");
    for (const char* none : {"%1POWR=1\r", "%2NAME=x\r", "%2ACKN=00:11:22:33:44:55\r", "%2POWR 1\r", "%2POWR", "",
                             "PJLINK 0\r", "%2LKU=\r"})
        EXPECT_EQ(PJLinkStatusNotice(none), "") << none;
}

TEST(PJLinkProtocol, InputLabelsNameTheKindAndNumber)
{
    EXPECT_EQ(PJLinkInputLabel("11"), "RGB 1");
    EXPECT_EQ(PJLinkInputLabel("32"), "DIGITAL 2");
    EXPECT_EQ(PJLinkInputLabel("56"), "Network 6");
    EXPECT_EQ(PJLinkInputLabel("91"), "");
    EXPECT_EQ(PJLinkInputLabel(""), "");
}

TEST(PJLinkProtocol, DigestIsMd5OfSeedAndPasswordInLowercaseHex)
{
    // The example of the PJLink documents.
    EXPECT_EQ(PJLinkDigest("498e4a67", "JBMIAProjectorLink"), "5d8409bc1c3fa39749434aa3a5c38682");
    EXPECT_EQ(PJLinkDigest("", ""), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(PJLinkProtocol, ScramblingIsItsOwnInverseAndKeepsZeroCharacters)
{
    const std::string key = kDefaultPJLinkScrambleKey;
    ASSERT_EQ(key.size(), 8u);
    // The first characters equal the key's: the scrambled text starts with zero characters.
    const std::string password = key.substr(0, 3) + "secret-longer-than-key";
    const std::string scrambled = ScramblePassword(password, key);
    EXPECT_EQ(scrambled.size(), password.size());
    EXPECT_EQ(scrambled.substr(0, 3), std::string(3, '\0'));
    EXPECT_EQ(ScramblePassword(scrambled, key), password);
    EXPECT_EQ(ScramblePassword("abc", ""), "abc");

    // ASCII scrambles byte by byte with the key, as saved projects hold it; text beyond ASCII
    // stays UTF-8 and comes back whole.
    const std::string ascii = "JBMIAProjectorLink";
    std::string bytewise = ascii;
    for (std::size_t i = 0; i < bytewise.size(); ++i) bytewise[i] = static_cast<char>(bytewise[i] ^ key[i % key.size()]);
    EXPECT_EQ(ScramblePassword(ascii, key), bytewise);
    for (const std::string text : {"Prüfung", "日本語", "🎥x€", "ä"})
    {
        const std::string s = ScramblePassword(text, key);
        EXPECT_TRUE(IsUtf8Text(s)) << text;
        EXPECT_EQ(UnscrambleStoredPassword(s, key), text);
    }
    // A site key beyond ASCII keeps ASCII ASCII as well.
    EXPECT_TRUE(IsUtf8Text(ScramblePassword("password", "Schlüss")));
    EXPECT_EQ(ScramblePassword(ScramblePassword("password", "Schlüss"), "Schlüss"), "password");
}

TEST(PJLinkProtocol, Utf8TextIsWellFormedOnly)
{
    EXPECT_TRUE(IsUtf8Text(""));
    EXPECT_TRUE(IsUtf8Text(std::string("a\0b", 3)));
    EXPECT_TRUE(IsUtf8Text("Prüfung 日本 🎥"));
    EXPECT_FALSE(IsUtf8Text("\xC3"));          // cut short
    EXPECT_FALSE(IsUtf8Text("\x95\xA4"));      // a continuation first
    EXPECT_FALSE(IsUtf8Text("\xC0\xAF"));      // overlong
    EXPECT_FALSE(IsUtf8Text("\xE0\x80\xAF"));  // overlong
    EXPECT_FALSE(IsUtf8Text("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(IsUtf8Text("\xF4\x90\x80\x80"));  // past U+10FFFF
}

namespace
{
struct AnswerCase
{
    const char* answer;
    const char* response;
};

std::string Apply(PJLinkProjector& p, const char* answer)
{
    const std::string line = answer;
    const auto split = ParsePJLinkAnswer(line.data(), line.size());
    EXPECT_TRUE(split.has_value()) << answer;
    if (split) ApplyPJLinkAnswer(p, split->command, split->parameter);
    return p.responseText;
}
}  // namespace

TEST(PJLinkProtocol, AnswersSetTheResponseText)
{
    const AnswerCase cases[] = {
        {"%1POWR=1\r", "Power status: On"},
        {"%1POWR=OK\r", "Success"},
        {"%1POWR=3\r", "Power status: Warmup"},
        {"%1POWR=10\r", "Success"},  // parameters compare whole: nothing matched, nothing written
        {"%1ERST=021000\r", "Lamp error\nTemperature warning"},
        {"%1ERST=000000\r", "Normal status"},
        {"%1ERST=000010\r", "Other warning or error"},
        {"%1ERST=00\r", "Other warning or error"},
        {"%1AVMT=31\r", "Video & audio mute on"},
        {"%2IRES=-\r", "Invalid resolution"},
        {"%2FREZ=1\r", "Freeze status: on"},
        {"%2SNUM=A-77\r", "Serial number: A-77"},
        {"%1INPT=31\r", "Input: DIGITAL 1"},
        {"%1ABCD=ERR1\r", "Undefined command"},
        {"%1ABCD=ERR4\r", "Device failure"},
        {"%1ABCD=x\r", "Unknown command"},
        {"%1INFO=100% bright\r", "100% bright"},
        {"%1NAME=Left wall\r", "Success"},
    };
    for (const AnswerCase& c : cases)
    {
        PJLinkProjector p;
        EXPECT_EQ(Apply(p, c.answer), c.response) << c.answer;
        EXPECT_EQ(p.activity, 5);
    }
}

// A projector answers any command it cannot carry out with ERR1 to ERR4: that is shown as the
// error, never as "Success" or as a value, and fills nothing of the record.
TEST(PJLinkProtocol, ErrorAnswersToKnownCommandsShowTheErrorAndFillNothing)
{
    const AnswerCase cases[] = {
        {"%1POWR=ERR3\r", "Device unavailable"},
        {"%1AVMT=ERR2\r", "Nonexistent parameter"},
        {"%1INPT=ERR2\r", "Nonexistent parameter"},
        {"%1ERST=ERR4\r", "Device failure"},
        {"%1LAMP=ERR1\r", "Undefined command"},
        {"%1NAME=ERR3\r", "Device unavailable"},
        {"%1CLSS=ERR4\r", "Device failure"},
        {"%1INST=ERR3\r", "Device unavailable"},
        {"%2IRES=ERR3\r", "Device unavailable"},
        {"%2FREZ=ERR2\r", "Nonexistent parameter"},
        {"%2SVOL=ERR3\r", "Device unavailable"},
        {"%2SNUM=ERR1\r", "Undefined command"},
    };
    for (const AnswerCase& c : cases)
    {
        PJLinkProjector p;
        p.name = "Left wall";
        p.classNumber = 2;
        p.inputs = {"11", "31"};
        p.resolution[0] = 1920;
        p.resolution[1] = 1080;
        EXPECT_EQ(Apply(p, c.answer), c.response) << c.answer;
        EXPECT_EQ(p.name, "Left wall") << c.answer;
        EXPECT_EQ(p.classNumber, 2) << c.answer;
        EXPECT_EQ(p.inputs, (std::vector<std::string>{"11", "31"})) << c.answer;
        EXPECT_EQ(p.resolution[0], 1920) << c.answer;
        EXPECT_EQ(p.resolution[1], 1080) << c.answer;
    }
}

TEST(PJLinkProtocol, AnswersFillTheRecord)
{
    PJLinkProjector p;
    Apply(p, "%1NAME=Left wall\r");
    Apply(p, "%1INF1=Loopback Optics\r");
    Apply(p, "%1INF2=LX-100\r");
    Apply(p, "%2IRES=1920x1080\r");
    Apply(p, "%1CLSS=2\r");
    Apply(p, "%1INST=11 31 32\r");
    EXPECT_EQ(p.name, "Left wall");
    EXPECT_EQ(p.manufacturer, "Loopback Optics");
    EXPECT_EQ(p.model, "LX-100");
    EXPECT_EQ(p.resolution[0], 1920);
    EXPECT_EQ(p.resolution[1], 1080);
    EXPECT_EQ(p.classNumber, 2);
    EXPECT_EQ(p.inputs, (std::vector<std::string>{"11", "31", "32"}));
    Apply(p, "%1CLSS=x\r");
    EXPECT_EQ(p.classNumber, 1);
    Apply(p, "%2IRES=800\r");
    EXPECT_EQ(p.resolution[0], 800);
    EXPECT_EQ(p.resolution[1], 800);
    // A size no 32-bit field holds is no size: it reads as 0, which the twin override skips,
    // never as a wrapped (negative or arbitrary) number.
    const struct
    {
        const char* answer;
        int32_t width, height;
    } sizes[] = {
        {"%2IRES=2999999999x1080\r", 0, 1080},
        {"%2IRES=1920x99999999999\r", 1920, 0},
        {"%2IRES=2147483647x2147483648\r", 2147483647, 0},
        {"%2IRES=00000000000000001920x1080\r", 1920, 1080},
    };
    for (const auto& c : sizes)
    {
        Apply(p, c.answer);
        EXPECT_EQ(p.resolution[0], c.width) << c.answer;
        EXPECT_EQ(p.resolution[1], c.height) << c.answer;
    }
}

TEST(PJLinkProtocol, GreetingsSetTheSeedAndWrongPasswordsDropTheQueue)
{
    PJLinkProjector p;
    p.pending.push_back({"PJLINK ?\r", 1, true});
    EXPECT_EQ(ApplyPJLinkAnswer(p, "PJLINK", "0"), PJLinkFollowUp::InitialData);
    EXPECT_TRUE(p.pending.empty());  // the greeting placeholder was answered
    EXPECT_FALSE(p.locked);
    EXPECT_EQ(p.responseText, "Password not required");

    PJLinkProjector q;
    q.password = "JBMIAProjectorLink";
    EXPECT_EQ(ApplyPJLinkAnswer(q, "PJLINK", "1 498e4a67"), PJLinkFollowUp::None);
    EXPECT_EQ(q.seed, "498e4a67");
    EXPECT_EQ(q.digest, "5d8409bc1c3fa39749434aa3a5c38682");
    EXPECT_TRUE(q.locked);

    PJLinkProjector r;
    EXPECT_EQ(ApplyPJLinkAnswer(r, "PJLINK", "1 0000ffff"), PJLinkFollowUp::None);
    EXPECT_EQ(r.responseText, "Password protected");
    r.pending.push_back({"%1CLSS ?\r", 1, true});
    r.pending.push_back({"%1NAME ?\r", 0, false});
    ApplyPJLinkAnswer(r, "PJLINK", "ERRA");
    EXPECT_TRUE(r.pending.empty());
    EXPECT_EQ(r.responseText, "Invalid password");
    EXPECT_TRUE(r.locked);
    // An accepted command unlocks a projector that asked for a password.
    ApplyPJLinkAnswer(r, "POWR", "1");
    EXPECT_FALSE(r.locked);
}

TEST(PJLinkProtocol, AnAnswerToAnotherCommandLeavesTheAwaitedOneQueued)
{
    PJLinkProjector p;
    p.pending.push_back({"%1POWR ?\r", 1, true});
    ApplyPJLinkAnswer(p, "NAME", "x");
    ASSERT_EQ(p.pending.size(), 1u);
    EXPECT_EQ(p.name, "x");
    ApplyPJLinkAnswer(p, "POWR", "0");
    EXPECT_TRUE(p.pending.empty());
}
