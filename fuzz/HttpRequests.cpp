// Feeds arbitrary bytes to the WebUI server as one client connection would carry them: the
// server's request reader (Beast's parser with its limits) takes request after request from
// them, pipelined for as long as each keeps the connection, and each is refused or answered
// as the server answers it, the posted bodies reaching the REST controller of a small show.
// Beast's own read loop runs over the bytes in memory, 64 KiB per read like a fast socket, so
// no network is involved. Every answer must be one well-framed HTTP/1.1 response with the
// status the request earns, and a state answer's body must parse as a JSON object. Nothing may
// crash, hang or leak.
#include "WebUiShowKit.h"

#include "remote/web/RestController.h"
#include "remote/web/RestHttpServer.h"
#include "remote/web/RestRequestReader.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace
{
namespace http = boost::beast::http;

// The client's bytes as a stream that Beast's synchronous read loop can use: each read hands
// over what fits, at most 64 KiB, and the end of the bytes is the client closing.
class BytesStream
{
public:
    explicit BytesStream(std::string_view bytes) : mBytes(bytes) {}

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec)
    {
        ec = {};
        if (mBytes.empty())
        {
            ec = boost::asio::error::eof;
            return 0;
        }
        std::size_t total = 0;
        for (auto it = boost::asio::buffer_sequence_begin(buffers); it != boost::asio::buffer_sequence_end(buffers); ++it)
        {
            const boost::asio::mutable_buffer b = *it;
            const std::size_t n = std::min({b.size(), mBytes.size(), kReadSize - total});
            std::memcpy(b.data(), mBytes.data(), n);
            mBytes.remove_prefix(n);
            total += n;
            if (mBytes.empty() || total == kReadSize) break;
        }
        return total;
    }
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers)
    {
        boost::system::error_code ec;
        const std::size_t n = read_some(buffers, ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }

private:
    static constexpr std::size_t kReadSize = 64 * 1024;
    std::string_view mBytes;
};

webfuzz::WebUiServer* gServer = nullptr;
webfuzz::WebUiShow gShow;

// The answer must be one whole response: the status wanted, a length that matches the body
// (none sent after a HEAD), and for a state answer a JSON object.
void CheckAnswer(const std::string& answer, unsigned status, bool headOnly, bool json)
{
    http::response_parser<http::string_body> parser;
    parser.eager(true);
    parser.skip(headOnly);
    boost::system::error_code ec;
    const std::size_t used = parser.put(boost::asio::buffer(answer), ec);
    if (ec || !parser.is_done() || used != answer.size()) std::abort();
    const auto& response = parser.get();
    if (response.version() != 11 || response.result_int() != status) std::abort();
    if (!json || headOnly) return;
    rapidjson::Document doc;
    doc.Parse(response.body().c_str(), response.body().size());
    if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("Timelines") || !doc.HasMember("Global.Variables"))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    gServer = webfuzz::PrepareWebUiServer();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    gShow.Open(false);
    restHttpServer& server = gServer->server;
    BytesStream stream(std::string_view(reinterpret_cast<const char*>(data), size));
    RestRequestReader reader;
    boost::beast::flat_buffer& buffer = reader.Buffer();
    // The server's order: the head, its check, the body; a refusal or a failed read ends the
    // connection, a request that does not keep it ends it after its answer.
    for (;;)
    {
        reader.Begin();
        boost::system::error_code ec;
        http::read_header(stream, buffer, reader.Get(), ec);
        restHttpServer::Refusal refusal;
        if (!ec) refusal = reader.CheckHead();
        if (!ec && !refusal.status) http::read(stream, buffer, reader.Get(), ec);
        if (ec) refusal = reader.RefusalFor(ec);
        if (refusal.status)
        {
            CheckAnswer(server.RefusalAnswer(refusal.status), static_cast<unsigned>(std::atoi(refusal.status)), false,
                        false);
            break;
        }
        if (ec) break;
        const restHttpServer::Request request = reader.Take();
        if (request.kind == restHttpServer::Request_Options)
            CheckAnswer(server.OptionsAnswer(), 200, false, false);
        else
            CheckAnswer(server.FinishAnswer(server.AnswerFromState(request), request.headOnly), 200, request.headOnly,
                        true);
        if (!request.keepAlive) break;
    }
    gShow.Close();
    return 0;
}
