// Events for waking a waiting thread: set by one side, waited on by the other, cleared by hand
// or by the wait that sees them (auto-reset).
#pragma once

#include <cstdint>

namespace platform {

struct SyncEvent;

// A wait that never gives up.
inline constexpr uint32_t WAIT_FOREVER = 0xFFFFFFFFu;

// A new event, set or not. A manual-reset event stays set until reset_event; an auto-reset
// event is cleared again by the one wait that sees it set. Null when memory runs out.
SyncEvent* create_event(bool manual_reset, bool initially_set);
// Sets the event and wakes its waiters (of an auto-reset event, one). Null is ignored.
void set_event(SyncEvent* event);
void reset_event(SyncEvent* event);
// Waits up to `milliseconds` (0 only looks) for the event to be set; true when it was.
// False for a null event.
bool wait_event(SyncEvent* event, uint32_t milliseconds);
// Null is accepted.
void close_event(SyncEvent* event);

} // namespace platform
