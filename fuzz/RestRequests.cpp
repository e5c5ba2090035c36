// Feeds arbitrary requests to the WebUI's REST controller and state document on a small show
// (two timeline groups, one timeline playing, exposed and hidden global variables of many
// types). The input is up to eight requests separated by "\n#\n"; the first three bytes of
// each pick the method, the form of the body (as it is, a playback command, a value edit, a
// value edit of "Current", a layout) and the show's object the command names; the rest goes
// into the body. Each request is framed as a client sends it and taken by the server's own
// reader, then answered as the server answers it. Every answer must be a whole HTTP response
// whose body is the state as a JSON object; hidden variables never change; at the end the
// state document's direct form must equal what a parse of it writes. Nothing may crash, hang or
// leak.
#include "WebUiShowKit.h"

#include "core/util/JsonWriter.h"
#include "remote/web/RestController.h"
#include "remote/web/RestHttpServer.h"
#include "remote/web/RestRequestReader.h"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{
namespace http = boost::beast::http;

constexpr std::string_view kSeparator = "\n#\n";
constexpr const char* kMethods[] = {"GET", "POST", "HEAD", "OPTIONS", "PUT", "DELETE", "PATCH"};

webfuzz::WebUiServer* gServer = nullptr;
webfuzz::WebUiShow gShow;

std::string Body(unsigned form, VXObject* object, std::string_view rest)
{
    const std::string id = std::to_string(object ? object->VXId() : 4000000000u);
    const std::string text(rest);
    switch (form % 5)
    {
    case 1: return "{\"Playback\": {\"VXId\": " + id + ", \"Value\": " + text + "}}";
    case 2: return "{\"UndoRedo\": [{\"ObjectId\": " + id + ", \"Data\": " + text + "}]}";
    case 3: return "{\"UndoRedo\": [{\"ObjectId\": " + id + ", \"Data\": {\"Current\": " + text + "}}]}";
    case 4: return "{\"Layout\": " + text + "}";
    default: return text;
    }
}

// Each hidden variable's value as it writes it.
std::vector<std::string> HiddenValues()
{
    std::vector<std::string> values;
    for (VXObject* object : gShow.objects)
        if (auto* v = dynamic_cast<VVariable*>(object); v && !v->IsExposedForWeb())
        {
            std::string text;
            JsonWriter w(text);
            w.StartArray();
            v->WriteValue(w);
            w.EndArray();
            values.push_back(std::move(text));
        }
    return values;
}

void CheckAnswer(const std::string& answer, bool headOnly, bool json)
{
    http::response_parser<http::string_body> parser;
    parser.eager(true);
    parser.skip(headOnly);
    boost::system::error_code ec;
    const std::size_t used = parser.put(boost::asio::buffer(answer), ec);
    if (ec || !parser.is_done() || used != answer.size() || parser.get().result_int() != 200) std::abort();
    if (!json || headOnly) return;
    rapidjson::Document doc;
    doc.Parse(parser.get().body().c_str(), parser.get().body().size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Timelines")) std::abort();
}

void Serve(std::string_view request)
{
    if (request.size() < 3) return;
    const auto pick = [&](std::size_t i) { return static_cast<unsigned char>(request[i]); };
    const char* method = kMethods[pick(0) % std::size(kMethods)];
    const std::string body = Body(pick(1), gShow.Pick(pick(2)), request.substr(3));
    const std::string bytes = std::string(method) + " /api HTTP/1.1\r\nHost: show\r\nContent-Type: application/json\r\n"
                              "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    RestRequestReader reader;
    reader.Begin();
    reader.Get().eager(true);
    boost::system::error_code ec;
    reader.Get().put(boost::asio::buffer(bytes), ec);
    // Only a body over the limit keeps a well-formed request from being served.
    if (ec || !reader.Get().is_done())
    {
        if (!reader.RefusalFor(ec).status) std::abort();
        return;
    }
    const restHttpServer::Request taken = reader.Take();
    restHttpServer& server = gServer->server;
    if (taken.kind == restHttpServer::Request_Options)
        CheckAnswer(server.OptionsAnswer(), false, false);
    else
        CheckAnswer(server.FinishAnswer(server.AnswerFromState(taken), taken.headOnly), taken.headOnly, true);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gServer = webfuzz::PrepareWebUiServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gShow.Open(true);
    const std::vector<std::string> hidden = HiddenValues();
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (int i = 0; i < 8 && !rest.empty(); ++i)
    {
        const std::size_t end = rest.find(kSeparator);
        Serve(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + kSeparator.size());
    }
    if (HiddenValues() != hidden) std::abort();
    webfuzz::CheckStateDocuments();
    gShow.Close();
    return 0;
}
