#include "remote/web/RestRequestReader.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <string>

namespace http = boost::beast::http;

namespace
{
bool IsParseError(const boost::system::error_code& ec)
{
    return ec.category() == http::make_error_code(http::error::bad_method).category();
}

restHttpServer::Refusal LongRequestLine()
{
    return {"400 Bad Request",
            "its request line is longer than " + std::to_string(restHttpServer::kRequestLineLimit) + " bytes"};
}
}  // namespace

void RestRequestReader::Begin()
{
    mParser.emplace();
    mParser->header_limit(static_cast<std::uint32_t>(restHttpServer::kHeaderLimit));
    mParser->body_limit(restHttpServer::kBodyLimit);
}

restHttpServer::Refusal RestRequestReader::CheckHead() const
{
    const auto& head = mParser->get();
    // Method, blank, target, blank and "HTTP/1.x": the parser takes nothing else.
    const std::size_t line = head.method_string().size() + head.target().size() + 10;
    if (line > restHttpServer::kRequestLineLimit) return LongRequestLine();
    return {};
}

bool RestRequestReader::WantsContinue() const
{
    const auto& head = mParser->get();
    // An HTTP/1.0 client knows no interim answer; a request without a body, or whose body
    // has begun to arrive, needs none.
    if (head.version() < 11 || mParser->is_done() || mBuffer.size() > 0) return false;
    return boost::beast::iequals(head[http::field::expect], "100-continue");
}

restHttpServer::Refusal RestRequestReader::RefusalFor(const boost::system::error_code& ec) const
{
    if (ec == http::error::body_limit)
        return {"413 Payload Too Large",
                "its body is longer than " + std::to_string(restHttpServer::kBodyLimit) + " bytes"};
    if (ec == http::error::header_limit)
    {
        // The parser takes the request line as soon as it ends; a line that never ended within
        // the limit is the line's fault, not the headers'.
        if (mParser->get().method_string().empty()) return LongRequestLine();
        return {"431 Request Header Fields Too Large",
                "its head is longer than " + std::to_string(restHttpServer::kHeaderLimit) + " bytes"};
    }
    // The read buffer is full and the parser still wants the end of a line: only a chunk's size
    // line or the trailer can get there, the head being bounded far below.
    if (ec == http::error::buffer_overflow)
        return {"400 Bad Request", "its chunked body has a chunk line or trailer longer than " +
                                       std::to_string(restHttpServer::kReadBufferLimit) + " bytes"};
    // The parser's own words for a peer that closed; not the request's fault.
    if (ec == http::error::end_of_stream || ec == http::error::partial_message) return {};
    if (IsParseError(ec)) return {"400 Bad Request", "not an HTTP request (" + ec.message() + ")"};
    return {};
}

restHttpServer::Request RestRequestReader::Take()
{
    http::request<http::string_body> request = mParser->release();
    restHttpServer::Request taken;
    // The request line decides by the words it holds anywhere (method, path or query), case as
    // written: "OPTIONS" first, then "POST"; every other line is asked for the state.
    const std::string line = std::string(request.method_string()) + " " + std::string(request.target());
    taken.kind = line.find("OPTIONS") != std::string::npos ? restHttpServer::Request_Options
                 : line.find("POST") != std::string::npos  ? restHttpServer::Request_Command
                                                           : restHttpServer::Request_State;
    taken.keepAlive = request.keep_alive();
    taken.headOnly = request.method() == http::verb::head;
    taken.http10 = request.version() < 11;
    taken.body = std::move(request.body());
    return taken;
}
