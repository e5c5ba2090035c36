// The application's network context: one Asio I/O context whose completion handlers run on the
// main thread during the frame's network poll, so that the sockets made on it (OSC, TUIO)
// receive and send between frames without threads of their own.
#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <cstddef>

// The process-wide context. It never runs out of work on its own, so a poll in a frame with no
// socket open returns at once and the next frame's poll needs no restart.
boost::asio::io_context& AppNetworkContext();

// Runs every handler that is ready, without waiting; returns how many ran. A handler that
// throws is logged ("Network", error) and the poll goes on with the handlers behind it, so a
// faulty peer's datagram cannot end the program.
std::size_t PollAppNetworkContext();

// The shut-down's settling of the sockets before the context goes: polls until a poll finds
// nothing ready (the completions of the sockets just closed have run), giving up after bound
// so that a socket that keeps receiving cannot hold the exit. Returns how many ran.
std::size_t SettleAppNetworkContext(std::chrono::steady_clock::duration bound);
