// The application's network context: handlers of real loopback sockets run only inside the poll,
// on the polling thread; a throwing handler is logged and does not stop the ones behind it.
#include "platform_app/AppNetworkContext.h"

#include "core/util/LogCapture.h"

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <thread>

namespace asio = boost::asio;
using asio::ip::udp;

namespace
{
// Polls until the handler count has grown or a generous number of rounds passed; a datagram
// on loopback is ready within microseconds, so no round sleeps long.
void PollUntil(const bool& flag)
{
    for (int i = 0; i < 2000 && !flag; ++i)
    {
        PollAppNetworkContext();
        if (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}
}

TEST(AppNetworkContext, ReceiveCompletesOnlyInThePollOnThePollingThread)
{
    udp::socket receiver(AppNetworkContext(), udp::endpoint(asio::ip::make_address_v4("127.0.0.1"), 0));
    std::array<char, 64> buffer{};
    udp::endpoint from;
    bool done = false;
    std::size_t got = 0;
    std::thread::id ranOn;
    receiver.async_receive_from(asio::buffer(buffer), from, [&](const boost::system::error_code& ec, std::size_t n) {
        EXPECT_FALSE(ec);
        got = n;
        ranOn = std::this_thread::get_id();
        done = true;
    });

    udp::socket sender(AppNetworkContext(), udp::endpoint(udp::v4(), 0));
    sender.send_to(asio::buffer("hello", 5), receiver.local_endpoint());
    // Nothing runs before the poll, however long the datagram has been waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done);
    PollUntil(done);
    ASSERT_TRUE(done);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buffer.data(), 5), "hello");
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(from.port(), sender.local_endpoint().port());
}

TEST(AppNetworkContext, PollWithNothingPendingReturnsAndTheNextPollStillWorks)
{
    EXPECT_EQ(PollAppNetworkContext(), 0u);
    EXPECT_EQ(PollAppNetworkContext(), 0u);
    bool ran = false;
    asio::post(AppNetworkContext(), [&] { ran = true; });
    EXPECT_EQ(PollAppNetworkContext(), 1u);
    EXPECT_TRUE(ran);
}

TEST(AppNetworkContext, ThrowingHandlerIsLoggedAndTheOthersStillRun)
{
    vxtest::LogCapture log;
    int ran = 0;
    asio::post(AppNetworkContext(), [&] { ++ran; });
    asio::post(AppNetworkContext(), [] { throw std::runtime_error("bad peer"); });
    asio::post(AppNetworkContext(), [&] { ++ran; });
    PollAppNetworkContext();
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(log.Contains("Network handler failed: bad peer")) << log.Text();
}

// The shut-down's settling runs what the closed sockets left queued, including what those
// handlers queue in turn, and returns once nothing is ready.
TEST(AppNetworkContext, SettleRunsWhatIsQueuedAndReturnsWhenNothingIsReady)
{
    PollAppNetworkContext();
    int ran = 0;
    asio::post(AppNetworkContext(), [&ran] {
        ++ran;
        asio::post(AppNetworkContext(), [&ran] { ++ran; });
    });
    udp::socket socket(AppNetworkContext(), udp::endpoint(asio::ip::address_v4::loopback(), 0));
    bool aborted = false;
    std::array<char, 16> buffer{};
    udp::endpoint from;
    socket.async_receive_from(asio::buffer(buffer), from, [&aborted](const boost::system::error_code& e, std::size_t) {
        aborted = e == asio::error::operation_aborted;
    });
    socket.close();
    EXPECT_GE(SettleAppNetworkContext(std::chrono::seconds(30)), 3u);
    EXPECT_EQ(ran, 2);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(PollAppNetworkContext(), 0u);
}
