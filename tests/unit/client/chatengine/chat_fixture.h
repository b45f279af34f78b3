// One handle and one scripted server: what most of the engine's tests start from.
#pragma once

#include "fake_irc_server.h"
#include "recording_listener.h"

#include <gtest/gtest.h>

class ChatFixture : public ::testing::Test {
protected:
    struct Party {
        RecordingListener* listener;
        uint32_t handle;
        bool wait(const std::string& prefix) const { return waitEvent(handle, *listener, prefix); }
        size_t count(const std::string& prefix) const { return countEvents(handle, *listener, prefix); }
    };

    Party newParty()
    {
        RecordingListener& listener = newListener();
        return {&listener, chatApi().addListener(&listener)};
    }

    // Connects the party with the fixture's nick and answers the registration; returns once it is connected.
    void connectAndWelcome(const Party& p, size_t client = 0)
    {
        ASSERT_EQ(chatApi().connect(p.handle, "127.0.0.1", server.port(), "login", nick.c_str(), "secret"), 1u);
        ASSERT_EQ(server.welcome(client), nick);
        ASSERT_TRUE(p.wait("connected irc.test"));
    }

    // Joins the channel and plays the server's side of it: JOIN back, one names line, end of names.
    void joinChannel(const Party& p, const std::string& channel, size_t client = 0)
    {
        const size_t from = server.lines(client).size();
        chatApi().join(p.handle, channel.c_str(), nullptr);
        ASSERT_GE(server.waitLine("JOIN " + channel, client, from), 0);
        server.sendLine(":" + nick + "!u@h JOIN " + channel, client);
        server.sendLine(":irc.test 353 " + nick + " = " + channel + " :@" + nick, client);
        server.sendLine(":irc.test 366 " + nick + " " + channel + " :End of /NAMES list.", client);
        ASSERT_TRUE(p.wait("names " + channel));
    }

    FakeIrcServer server;
    std::string nick = freshNick();
    Party me = newParty();
};
