// Events: auto-reset and manual-reset rules, and a waiter woken from another thread.
#include "platform/os/sync_event.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace platform;

// An auto-reset event is consumed by a successful wait, so the second wait fails; a manual-reset
// event stays set until reset. A null event never waits successfully, and set and close ignore it.
TEST(SyncEvent, ResetRules) {
    struct Row {
        bool manual_reset;
        bool initially_set;
        bool second_wait; // whether a second wait still finds it set
    };
    const Row rows[] = {
        {false, true, false}, {false, false, false}, {true, true, true}, {true, false, true}};
    for (const Row& r : rows) {
        SyncEvent* event = create_event(r.manual_reset, r.initially_set);
        ASSERT_NE(event, nullptr);
        EXPECT_EQ(wait_event(event, 0), r.initially_set) << r.manual_reset;
        set_event(event);
        EXPECT_TRUE(wait_event(event, 0)) << r.manual_reset;
        EXPECT_EQ(wait_event(event, 0), r.second_wait) << r.manual_reset;
        reset_event(event);
        EXPECT_FALSE(wait_event(event, 0)) << r.manual_reset;
        close_event(event);
    }
    EXPECT_FALSE(wait_event(nullptr, 0));
    set_event(nullptr);
    close_event(nullptr);
}

TEST(SyncEvent, AWaiterWakesWhenAnotherThreadSetsIt) {
    SyncEvent* event = create_event(false, false);
    ASSERT_NE(event, nullptr);
    // Whether the setter runs before or during the wait, the forever-wait returns true and
    // consumes the auto-reset signal, so the next wait fails.
    std::thread setter([event] { set_event(event); });
    EXPECT_TRUE(wait_event(event, WAIT_FOREVER));
    setter.join();
    EXPECT_FALSE(wait_event(event, 0));
    close_event(event);
}

} // namespace
