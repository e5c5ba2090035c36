// The OSC receiver's socket side on its own: listening on a closed socket, the history of frames
// with its latency bound, and the frame text.
#include "devices/network/vxReceiverUDP.h"

#include "OscTestDatagrams.h"

#include "core/util/LogCapture.h"

#include <gtest/gtest.h>

using namespace osctest;

TEST(vxReceiverUDP, ListeningOnAClosedSocketIsLogged)
{
    vxtest::LogCapture log;
    auto receiver = std::make_shared<vxReceiverUDP>(0);
    receiver->HandleReceive([](const boost::system::error_code&) { return false; });
    EXPECT_TRUE(log.Contains("Socket closed.")) << log.Text();
    EXPECT_FALSE(receiver->IsSocketOpen());
}

TEST(vxReceiverUDP, HistoryHoldsLatencyPlusOneFramesAndStartsEmpty)
{
    for (int latency : {0, 1, 3})
    {
        auto receiver = std::make_shared<vxReceiverUDP>(latency);
        std::string text;
        EXPECT_FALSE(receiver->FormatMessages(text));
        EXPECT_TRUE(receiver->HistoryEmpty());
        std::vector<std::string> delivered;
        for (int frame = 0; frame < latency + 3; ++frame)
        {
            const Bytes m = Message("/f" + std::to_string(frame));
            receiver->DecodeDatagram(m.data(), m.size(), {});
            receiver->AdvanceFrame();
            const std::vector<OscMessage> front = receiver->DeliveredFrame();
            ASSERT_EQ(front.size(), 1u);
            delivered.push_back(front[0].address);
        }
        // Frame k's message is delivered at frame k + latency; before that, empty frames.
        std::vector<std::string> expected(static_cast<std::size_t>(latency), "");
        for (int frame = 0; static_cast<int>(expected.size()) < latency + 3; ++frame)
            expected.push_back("/f" + std::to_string(frame));
        EXPECT_EQ(delivered, expected) << "latency " << latency;
        ASSERT_TRUE(receiver->FormatMessages(text));
        EXPECT_EQ(text, "/f2\n");
    }
}

TEST(vxReceiverUDP, AFrameKeepsABoundedNumberOfMessages)
{
    vxtest::LogCapture log;
    auto receiver = std::make_shared<vxReceiverUDP>(0);
    const Bytes m = Message("/flood", {I(1)});
    for (std::size_t i = 0; i < vxReceiverUDP::kFrameMessageLimit + 10; ++i) receiver->DecodeDatagram(m.data(), m.size(), {});
    receiver->AdvanceFrame();
    EXPECT_EQ(receiver->DeliveredFrame().size(), vxReceiverUDP::kFrameMessageLimit);
    EXPECT_TRUE(log.Contains("10 OSC messages beyond 4096 in one device frame were dropped")) << log.Text();
    // The next frame starts empty again.
    receiver->DecodeDatagram(m.data(), m.size(), {});
    receiver->AdvanceFrame();
    EXPECT_EQ(receiver->DeliveredFrame().size(), 1u);
}

// Every message addressed by a pattern is matched against each address a reader asks for: past
// the first 64 of a frame, the others answer only their own text, and the log says how many.
TEST(vxReceiverUDP, AFrameOffersABoundedNumberOfPatternsToTheLookups)
{
    vxtest::LogCapture log;
    auto receiver = std::make_shared<vxReceiverUDP>(0);
    const Bytes elsewhere = Message("/q/*", {I(1)});
    for (std::size_t i = 0; i < vxReceiverUDP::kFramePatternLimit; ++i)
        receiver->DecodeDatagram(elsewhere.data(), elsewhere.size(), {});
    const Bytes late = Message("/p/?", {I(2)});
    receiver->DecodeDatagram(late.data(), late.size(), {});
    const Bytes plain = Message("/p/y", {I(3)});
    receiver->DecodeDatagram(plain.data(), plain.size(), {});
    receiver->AdvanceFrame();
    OscMessage found;
    EXPECT_TRUE(receiver->FindMessage("/q/x", found));
    EXPECT_EQ(found.address, "/q/*");
    EXPECT_FALSE(receiver->FindMessage("/p/x", found)) << "the 65th pattern is not matched";
    ASSERT_TRUE(receiver->FindMessage("/p/?", found));
    EXPECT_EQ(found.arguments.at(0).integer, 2);
    ASSERT_TRUE(receiver->FindMessage("/p/y", found));
    EXPECT_EQ(found.arguments.at(0).integer, 3);
    EXPECT_TRUE(log.Contains("1 OSC messages addressed by a pattern beyond 64 in one device frame answer only their own address"))
        << log.Text();

    // Within the bound, a pattern that comes first stands in for a later message of the address.
    const Bytes pattern = Message("/p/[xy]", {I(4)});
    receiver->DecodeDatagram(pattern.data(), pattern.size(), {});
    receiver->DecodeDatagram(plain.data(), plain.size(), {});
    receiver->AdvanceFrame();
    ASSERT_TRUE(receiver->FindMessage("/p/y", found));
    EXPECT_EQ(found.arguments.at(0).integer, 4);
    ASSERT_TRUE(receiver->FindMessage("/p/x", found));
    EXPECT_EQ(found.arguments.at(0).integer, 4);
    EXPECT_FALSE(receiver->FindMessage("/p/z", found));
}
