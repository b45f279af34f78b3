// The asynchronous channel's senders inside the process: where each reply and event goes, and that a game which
// stops reading holds up neither the caller nor another game.
#include "client/gameapi/messages.h"
#include "client/gameapi/pipes.h"
#include "tests/unit/client/gameapi/gamepeer.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::uint32_t self()
{
    return GetCurrentProcessId();
}

ktByteBuffer header(std::uint32_t requestId, std::uint32_t code, std::uint32_t status)
{
    return ktReplyMessage(requestId, code, status).bytes();
}

} // namespace

TEST(GameChannel, EachReplyGoesToTheProcessThatAskedAndEveryEventToEveryGame)
{
    ktGamePeer own(ktGamePeer::Names::Own);
    ktGamePeer shared;
    const struct {
        const char* what;
        std::uint32_t requestId;
        std::uint32_t routedTo;    // noted for the reply, or none
        std::uint32_t handlingFor; // the sender whose request this thread handles, or none
        bool toOwn;
        bool toShared;
    } cases[] = {
        {"a worker's reply, by its route", 41, self(), 0, true, false},
        {"an answer at once, while its request is handled", 42, 0, self(), true, false},
        {"a reply whose asker is not known", 43, 0, 0, false, true},
        {"an event", 0, 0, 0, true, true},
    };
    for (const auto& c : cases) {
        if (c.routedTo)
            noteRequestRoute(c.requestId, 5, c.routedTo);
        {
            const ktRequestSenderScope scope(c.handlingFor);
            replyToGame(c.requestId, 5, 0);
        }
        ktByteBuffer got;
        EXPECT_EQ(own.next(got, c.toOwn ? 5000 : 300), c.toOwn) << c.what;
        if (c.toOwn) {
            EXPECT_EQ(got, header(c.requestId, 5, 0)) << c.what;
        }
        EXPECT_EQ(shared.next(got, c.toShared ? 5000 : 300), c.toShared) << c.what;
        if (c.toShared) {
            EXPECT_EQ(got, header(c.requestId, 5, 0)) << c.what;
        }
    }

    // The login answers the game whose request waits for it, and is an event for every other.
    noteRequestRoute(44, 3, self());
    setPendingLoginRequestId(44);
    notifyGamesLoggedIn();
    ktByteBuffer got;
    ASSERT_TRUE(own.next(got));
    EXPECT_EQ(got, header(44, 3, 0));
    ASSERT_TRUE(shared.next(got));
    EXPECT_EQ(got, header(0, 3, 0));
    EXPECT_TRUE(own.quiet() && shared.quiet());
}

TEST(GameChannel, MessagesToAGameArriveWholeAndInOrder)
{
    ktGamePeer own(ktGamePeer::Names::Own);
    constexpr std::uint32_t kCount = 40;
    for (std::uint32_t i = 1; i <= kCount; ++i) {
        ktReplyMessage message(i, 5, 0);
        message.writeBlob(ktByteBuffer(i % 8 == 0 ? 600000 : i * 37, static_cast<std::uint8_t>(i)));
        noteRequestRoute(i, 5, self());
        sendToGame(message);
    }
    for (std::uint32_t i = 1; i <= kCount; ++i) {
        ktByteBuffer got;
        ASSERT_TRUE(own.next(got)) << i;
        ktBufferReader reader(got);
        std::uint32_t id = 0, code = 0, status = 0;
        ktByteBuffer blob;
        ASSERT_TRUE(reader.readU32(id) && reader.readU32(code) && reader.readU32(status) && reader.readBlob(blob));
        EXPECT_EQ(id, i) << "out of order";
        EXPECT_EQ(blob, ktByteBuffer(i % 8 == 0 ? 600000 : i * 37, static_cast<std::uint8_t>(i))) << i;
    }
}

TEST(GameChannel, AGameThatStopsReadingHoldsNobodyUp)
{
    ktGamePeer deaf(ktGamePeer::Names::OwnDeaf);
    ktGamePeer other;
    const auto started = Clock::now();
    for (std::uint32_t i = 1; i <= 20; ++i) {
        noteRequestRoute(i, 5, self());
        replyToGame(i, 5, 0);
    }
    EXPECT_LT(Clock::now() - started, 200ms) << "a send waited on the game";
    // Another game meanwhile gets its message at once.
    replyToGame(99, 5, 0);
    ktByteBuffer got;
    ASSERT_TRUE(other.next(got, 1000));
    EXPECT_EQ(got, header(99, 5, 0));
    // The messages that the deaf game never takes are dropped once their time is up, and then nothing is left.
    EXPECT_TRUE(waitForGameSenders(kDeliveryLimitMs + 2000));
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(kDeliveryLimitMs + 2000));
}
