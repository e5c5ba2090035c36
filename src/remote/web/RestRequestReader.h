// One WebUI request as it is read: Beast's request parser with the server's limits and the
// bounded buffer it reads from, and what the server makes of the parser after each step (the
// head in, a read that failed, the whole request in). The server drives the parser from its
// socket; the same steps run on bytes held in memory where no socket is wanted.
#pragma once

#include "remote/web/RestHttpServer.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/system/error_code.hpp>

#include <optional>

class RestRequestReader
{
public:
    using Parser = boost::beast::http::request_parser<boost::beast::http::string_body>;

    // A fresh parser for the next request on a connection, with the head and body limits.
    void Begin();
    // The parser of the request begun last.
    Parser& Get() { return *mParser; }
    const Parser& Get() const { return *mParser; }
    // What the connection delivered and the parser has not taken yet, the next pipelined
    // request among it; it outlives each request. Bounded by kReadBufferLimit.
    boost::beast::flat_buffer& Buffer() { return mBuffer; }

    // Once the head is in: the refusal of a request line over its limit; no status when it passes.
    restHttpServer::Refusal CheckHead() const;
    // A read that ended with ec: the refusal it earns (a limit passed, bytes that are not HTTP);
    // no status when the client closed, also in the middle of a request, or the connection
    // failed; the caller tells those apart.
    restHttpServer::Refusal RefusalFor(const boost::system::error_code& ec) const;
    // Once the head is in and has passed: whether the client waits to be told to go on before
    // it sends the body (an HTTP/1.1 "Expect: 100-continue" with a body still to come, none of
    // it read yet).
    bool WantsContinue() const;
    // Once the whole request is in: what the answer needs, the body moved out of the parser.
    restHttpServer::Request Take();

private:
    std::optional<Parser> mParser;
    boost::beast::flat_buffer mBuffer{restHttpServer::kReadBufferLimit};
};
