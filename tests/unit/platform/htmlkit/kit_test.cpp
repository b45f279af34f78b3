#include "platform/htmlkit/eventhandler.h"

#include <gtest/gtest.h>

namespace {

struct Named : htmlBehavior {
    Named(const char* name, bool give) : htmlBehavior(name, HL_HANDLE_MOUSE | HL_HANDLE_DRAW), give(give) {}
    htmlEventHandler* handlerFor(HELEMENT) override { return give ? this : nullptr; }
    bool onMouse(HELEMENT he, HELEMENT target, UINT event, POINT pos, UINT buttons, UINT keys) override
    {
        seen = {event, buttons, keys, pos.x};
        return true;
    }
    bool give;
    struct {
        UINT event, buttons, keys;
        LONG x;
    } seen{};
};

Named g_given("kit_test_given", true);
Named g_refused("kit_test_refused", false);

} // namespace

TEST(NamedBehaviors, AreFoundByTheirExactName)
{
    EXPECT_EQ(findNamedBehavior("kit_test_given"), &g_given);
    EXPECT_EQ(findNamedBehavior("KIT_TEST_GIVEN"), nullptr);
    EXPECT_EQ(findNamedBehavior("kit_test"), nullptr);
    for (const char* standard : {"accesskeys", "tabs", "splitter", "expandable-list", "collapsible-list"})
        EXPECT_NE(findNamedBehavior(standard), nullptr) << standard;
}

TEST(NamedBehaviors, FillTheEnginesRequestOnlyWhenTheyGiveAHandler)
{
    NMHL_ATTACH_BEHAVIOR request{};
    request.behaviorName = "kit_test_given";
    attachNamedBehavior(&request);
    EXPECT_EQ(request.elementProc, &htmlEventHandler::elementProc);
    EXPECT_EQ(request.elementTag, &g_given);
    EXPECT_EQ(request.elementEvents, HL_HANDLE_MOUSE | HL_HANDLE_DRAW);
    for (const char* name : {"kit_test_refused", "no_such_behavior"}) {
        NMHL_ATTACH_BEHAVIOR untouched{};
        untouched.behaviorName = name;
        attachNamedBehavior(&untouched);
        EXPECT_EQ(untouched.elementProc, nullptr) << name;
        EXPECT_EQ(untouched.elementTag, nullptr) << name;
    }
}

TEST(EventHandler, UnpacksRecordsIntoTheSimpleHandlers)
{
    HL_MOUSE_PARAMS mouse{HL_MOUSE_DOWN | HL_SINKING, nullptr, {7, 8}, {70, 80}, HL_PROP_MOUSE_BUTTON,
                          HL_CONTROL_KEY_PRESSED,     0};
    EXPECT_TRUE(htmlEventHandler::elementProc(&g_given, nullptr, HL_HANDLE_MOUSE, &mouse));
    EXPECT_EQ(g_given.seen.event, HL_MOUSE_DOWN | HL_SINKING);
    EXPECT_EQ(g_given.seen.buttons, HL_PROP_MOUSE_BUTTON);
    EXPECT_EQ(g_given.seen.keys, HL_CONTROL_KEY_PRESSED);
    EXPECT_EQ(g_given.seen.x, 7);
    // Defaults report nothing handled.
    HL_KEY_PARAMS key{HL_KEY_DOWN, nullptr, VK_RETURN, 0};
    EXPECT_FALSE(htmlEventHandler::elementProc(&g_given, nullptr, HL_HANDLE_KEY, &key));
    HL_TIMER_PARAMS timer{0};
    EXPECT_FALSE(htmlEventHandler::elementProc(&g_given, nullptr, HL_HANDLE_TIMER, &timer));
    EXPECT_FALSE(htmlEventHandler::elementProc(nullptr, nullptr, HL_HANDLE_KEY, &key));
}
