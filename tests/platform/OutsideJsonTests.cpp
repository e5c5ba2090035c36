// The one parse of outside JSON: damaged and hostile texts are refused with the fault's offset
// and leave a null document, and nothing nests deep enough to exhaust a stack.
#include "platform/OutsideJson.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <string>

using vxplatform::JsonParseFailure;
using vxplatform::kOutsideJsonMaxDepth;
using vxplatform::ParseOutsideJson;

namespace
{
std::string Nested(std::size_t depth, const std::string& inner = "")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}
}

TEST(OutsideJsonTest, DamagedTextsAreRefusedWithTheirOffsetAndLeaveANullDocument)
{
    struct Case
    {
        const char* name;
        std::string text;
        std::size_t offset;
        const char* reason; // a part of the reason
    };
    const Case cases[] = {
        // The object is the first level: the 512th array opens the 513th, five bytes in plus 511.
        {"200,000 nested arrays", "{\"a\":" + Nested(200000) + "}", 5 + kOutsideJsonMaxDepth - 1, "nesting deeper than 512"},
        {"one level past the bound", Nested(kOutsideJsonMaxDepth + 1), kOutsideJsonMaxDepth, "nesting deeper"},
        {"an object without a name", std::string(100000, '{'), 1, "Missing a name for object member"},
        {"cut in half", "{\"Version\":\"4.0\",\"Layers\":[1,2", 30, "Missing a comma or ']'"},
        {"the bare word NaN", "{\"Duration\":NaN}", 12, "Invalid value"},
        {"binary garbage", std::string("\x01\xff\xfe\x00\x13", 5), 0, "Invalid value"},
        {"byte-order mark", "\xEF\xBB\xBF{}", 0, "byte-order mark"},
        {"empty", "", 0, "document is empty"},
        {"two roots", "{} {}", 3, "not be followed by other values"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        rapidjson::Document doc;
        doc.SetObject();
        JsonParseFailure failure;
        EXPECT_FALSE(ParseOutsideJson(doc, c.text, &failure));
        EXPECT_TRUE(doc.IsNull());
        EXPECT_EQ(failure.offset, c.offset);
        EXPECT_NE(failure.reason.find(c.reason), std::string::npos) << failure.reason;
    }
}

TEST(OutsideJsonTest, DeepButBoundedLargeAndWideTextsParseWhole)
{
    rapidjson::Document doc;
    ASSERT_TRUE(ParseOutsideJson(doc, Nested(kOutsideJsonMaxDepth, "7")));
    const rapidjson::Value* v = &doc;
    for (unsigned i = 0; i < kOutsideJsonMaxDepth; ++i)
    {
        ASSERT_TRUE(v->IsArray());
        v = &(*v)[0];
    }
    EXPECT_EQ(v->GetInt(), 7);

    // A 100 MiB string and a million empty objects are large, not hostile.
    const std::string big(100u << 20, 'x');
    ASSERT_TRUE(ParseOutsideJson(doc, "{\"s\":\"" + big + "\"}"));
    EXPECT_EQ(doc["s"].GetStringLength(), big.size());
    std::string wide = "[";
    for (int i = 0; i < 1000000; ++i) wide += i ? ",{}" : "{}";
    wide += "]";
    ASSERT_TRUE(ParseOutsideJson(doc, wide));
    EXPECT_EQ(doc.Size(), 1000000u);

    // A document that held a value before is replaced, not merged.
    ASSERT_TRUE(ParseOutsideJson(doc, "{\"a\":1}"));
    EXPECT_TRUE(doc.IsObject());
    EXPECT_EQ(doc.MemberCount(), 1u);
}

TEST(OutsideJsonTest, TheLoggedFormNamesTheSourceAndTheOffset)
{
    JsonParseFailure failure{17, "Invalid value."};
    EXPECT_EQ(vxplatform::DescribeJsonFailure("/shows/Gala.vx", failure),
              "/shows/Gala.vx: not readable as JSON at offset 17 (Invalid value.)");
}

// A number is read as the double nearest its text, whatever its digits: a file written with the
// shortest digits of each double then reads back as the same doubles and saves unchanged.
TEST(OutsideJsonTest, NumbersWithSeventeenDigitsReadAsTheNearestDouble)
{
    const char* numbers[] = {"1.1087708052684267", "1.8115286769513198", "1.0559755972213183",
                             "0.30000000000000004", "123456789012345.67", "9007199254740993.5"};
    for (const char* number : numbers)
    {
        rapidjson::Document document;
        ASSERT_TRUE(ParseOutsideJson(document, std::string("[") + number + "]", nullptr)) << number;
        ASSERT_TRUE(document.IsArray() && document[0].IsDouble()) << number;
        EXPECT_EQ(document[0].GetDouble(), std::strtod(number, nullptr)) << number;
    }
}
