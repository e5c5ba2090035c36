#include "platform/OutsideJson.h"

#include "platform/PlatformLog.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

namespace vxplatform
{
namespace
{
// Hands every event on to the document and counts open containers; past the bound it stops
// the reader, which then reports a termination at the offset of the opening too many. The
// reader calls StartObject and StartArray before it descends, so its own recursion stops at
// the bound too: a few hundred small frames. (Its iterative mode parses a project about 40 %
// slower and buys nothing once the depth is bounded.)
class DepthBoundHandler
{
public:
    explicit DepthBoundHandler(rapidjson::Document& target) : mTarget(target) {}

    bool Null() { return mTarget.Null(); }
    bool Bool(bool b) { return mTarget.Bool(b); }
    bool Int(int i) { return mTarget.Int(i); }
    bool Uint(unsigned u) { return mTarget.Uint(u); }
    bool Int64(int64_t i) { return mTarget.Int64(i); }
    bool Uint64(uint64_t u) { return mTarget.Uint64(u); }
    bool Double(double d) { return mTarget.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return mTarget.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return mTarget.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return mTarget.Key(s, n, copy); }
    bool StartObject() { return Open() && mTarget.StartObject(); }
    bool EndObject(rapidjson::SizeType n) { --mDepth; return mTarget.EndObject(n); }
    bool StartArray() { return Open() && mTarget.StartArray(); }
    bool EndArray(rapidjson::SizeType n) { --mDepth; return mTarget.EndArray(n); }

    bool TooDeep() const { return mTooDeep; }

private:
    bool Open()
    {
        if (++mDepth > kOutsideJsonMaxDepth)
        {
            mTooDeep = true;
            return false;
        }
        return true;
    }

    rapidjson::Document& mTarget;
    unsigned mDepth = 0;
    bool mTooDeep = false;
};
}

bool ParseOutsideJson(rapidjson::Document& document, std::string_view text, JsonParseFailure* failure)
{
    document.SetNull();
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0)
    {
        if (failure) *failure = {0, "starts with a byte-order mark"};
        return false;
    }

    rapidjson::ParseResult result;
    bool tooDeep = false;
    // Populate keeps the document's own value stack, so the finished value is moved in whole.
    auto generate = [&](rapidjson::Document& target) {
        rapidjson::MemoryStream bytes(text.data(), text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
        DepthBoundHandler handler(target);
        rapidjson::Reader reader;
        // Each number is read as the double nearest its text: the quick reading may miss by a
        // step past 15 digits, and a file read and saved again would then change its numbers.
        result = reader.Parse<rapidjson::kParseFullPrecisionFlag>(stream, handler);
        tooDeep = handler.TooDeep();
        return !result.IsError();
    };
    document.Populate(generate);
    if (!result.IsError()) return true;

    document.SetNull();
    if (failure)
    {
        // The reader stops just past the bracket that opened one level too many; the operator
        // is pointed at the bracket itself.
        failure->offset = tooDeep && result.Offset() > 0 ? result.Offset() - 1 : result.Offset();
        failure->reason = tooDeep ? "nesting deeper than " + std::to_string(kOutsideJsonMaxDepth) + " levels"
                                  : std::string(rapidjson::GetParseError_En(result.Code()));
    }
    return false;
}

std::string DescribeJsonFailure(const std::string& source, const JsonParseFailure& failure)
{
    return source + ": not readable as JSON at offset " + std::to_string(failure.offset) + " (" +
           failure.reason + ")";
}

bool ParseOutsideJson(rapidjson::Document& document, std::string_view text, const char* category,
                      const std::string& source)
{
    JsonParseFailure failure;
    if (ParseOutsideJson(document, text, &failure)) return true;
    PlatformLog(category, 1, "%s", DescribeJsonFailure(source, failure).c_str());
    return false;
}
}
