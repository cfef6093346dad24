// Events over a mutex and a condition variable.
#include "platform/os/sync_event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

namespace platform {

// Every field but manual_reset is read and written under lock, and waiters use set as their wait
// predicate, so a wake-up with set still false just waits again.
struct SyncEvent {
    std::mutex lock;
    std::condition_variable changed;
    bool manual_reset;
    bool set;
};

SyncEvent* create_event(bool manual_reset, bool initially_set) {
    SyncEvent* event = new (std::nothrow) SyncEvent;
    if (!event) return nullptr;
    event->manual_reset = manual_reset;
    event->set = initially_set;
    return event;
}

void set_event(SyncEvent* event) {
    if (!event) return;
    {
        std::lock_guard guard(event->lock);
        event->set = true;
    }
    // Waiters are notified after the guard is released. A manual-reset event wakes all of them,
    // since each may return; an auto-reset event wakes one, since only one wait clears it.
    if (event->manual_reset)
        event->changed.notify_all();
    else
        event->changed.notify_one();
}

void reset_event(SyncEvent* event) {
    if (!event) return;
    std::lock_guard guard(event->lock);
    event->set = false;
}

bool wait_event(SyncEvent* event, uint32_t milliseconds) {
    if (!event) return false;
    std::unique_lock guard(event->lock);
    auto is_set = [event] { return event->set; };
    if (milliseconds == WAIT_FOREVER)
        event->changed.wait(guard, is_set);
    else if (!event->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), is_set))
        return false;
    // The flag is cleared under the same lock, so a second woken waiter finds set false and goes
    // on waiting.
    if (!event->manual_reset) event->set = false;
    return true;
}

void close_event(SyncEvent* event) {
    delete event;
}

} // namespace platform
