// The event hub: drains SDL's queue and routes each event to the window-message queue and the
// input-device buffers.
#include "platform/window/event_hub.h"

#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/window/key_map.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"
#include "platform/window/x11_window_loss.h"

#include <SDL.h>
#include <array>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

namespace platform {
namespace {

// The same bound a desktop system puts on one thread's message queue.
constexpr size_t message_queue_capacity = 10000;
// This is the number of events taken per SDL_PeepEvents call. The hub's lock is held for one batch
// at a time, so posters on other threads can get in between batches.
constexpr int drain_batch = 64;

// A fixed ring of DEVICE_BUFFER_CAPACITY events in arrival order: head_ is the oldest entry, and
// count_ says how many entries run from it.
class DeviceBuffer {
public:
    bool on = false;
    bool overflowed = false;

    // When the ring is full, the oldest event is dropped and overflowed is set. Example at
    // capacity 1024 with head_ 5: head_ becomes 6, count_ becomes 1023, and the new event goes to
    // (6 + 1023) % 1024 = 5, the slot just freed.
    void push(const DeviceEvent& e) {
        if (count_ == ring_.size()) {
            head_ = (head_ + 1) % ring_.size();
            --count_;
            overflowed = true;
        }
        ring_[(head_ + count_) % ring_.size()] = e;
        ++count_;
    }
    // Copies oldest first and stops at max or when the ring is empty; a max of 0 takes nothing.
    size_t take(DeviceEvent* out, size_t max) {
        size_t n = 0;
        while (n < max && count_ > 0) {
            out[n++] = ring_[head_];
            head_ = (head_ + 1) % ring_.size();
            --count_;
        }
        return n;
    }
    size_t size() const { return count_; }
    // Leaves on as it is; set_device_buffering and reset_event_hub set on themselves.
    void clear() {
        head_ = count_ = 0;
        overflowed = false;
    }

private:
    std::array<DeviceEvent, DEVICE_BUFFER_CAPACITY> ring_{};
    size_t head_ = 0;
    size_t count_ = 0;
};

// Everything here is guarded by lock except sdl_lock and sdl_users, which have their own mutex so
// starting and stopping SDL does not contend with event routing.
struct Hub {
    std::mutex lock;
    std::deque<Msg> messages;
    std::array<DeviceBuffer, 3> devices;
    // Indexed by device key number, each entry DEVICE_PRESSED or 0. It is updated whether
    // buffering is on or off.
    std::array<uint8_t, 256> keys{};
    std::array<uint8_t, MOUSE_BUTTON_COUNT> mouse_buttons{};
    // Devices whose buffer got events since the arrival hook was last called, by bit.
    uint32_t arrived = 0;
    DeviceArrivalHook arrival_hook = nullptr;
    // Incremented before each buffered event, so the first event after a reset carries 1.
    uint32_t sequence = 0;
    // The last pointer position, from motion events or a left, right or middle button event; the
    // wheel message reports this position.
    int mouse_x = 0, mouse_y = 0;
    // The clock is read at most once per drain, and only when an event needs it.
    bool have_time = false;
    uint32_t time = 0;

    std::mutex sdl_lock;
    // Counts successful acquire_sdl calls, whatever flags they used.
    int sdl_users = 0;
};

// A function-local static, built on first use and shared by every thread.
Hub& hub() {
    static Hub h;
    return h;
}

// The first call after have_time was cleared reads the clock; later calls return that same value,
// so every event routed in one batch carries one time.
uint32_t now_locked(Hub& h) {
    if (!h.have_time) {
        h.time = timeGetTime();
        h.have_time = true;
    }
    return h.time;
}

// Returns true when the message was queued or folded into one already queued. Returns false only
// when the queue already holds message_queue_capacity messages.
bool enqueue_locked(Hub& h, Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    // A window has at most one WM_PAINT queued: a second one is dropped as already covered,
    // wherever the first sits in the queue.
    if (message == WM_PAINT) {
        for (const Msg& m : h.messages)
            if (m.message == WM_PAINT && m.window == window) return true;
    }
    // Only the newest message is checked. A move right after a move for the same window overwrites
    // that message's position, key state and time, so a burst of motion takes one slot; a move
    // after a click gets its own slot.
    if (message == WM_MOUSEMOVE && !h.messages.empty()) {
        Msg& last = h.messages.back();
        if (last.message == WM_MOUSEMOVE && last.window == window) {
            last.wparam = wparam;
            last.lparam = lparam;
            last.time = now_locked(h);
            return true;
        }
    }
    if (h.messages.size() >= message_queue_capacity) return false;
    h.messages.push_back(Msg{window, message, wparam, lparam, now_locked(h)});
    return true;
}

// While the device's buffering is off, nothing is stored and no sequence number is used. The
// arrived bit marks the device for the hook at the end of drain_events.
void device_event_locked(Hub& h, InputDevice device, uint32_t part, int32_t value,
                         int32_t instance = 0) {
    DeviceBuffer& buffer = h.devices[size_t(device)];
    if (!buffer.on) return;
    buffer.push(DeviceEvent{part, value, now_locked(h), ++h.sequence, instance});
    h.arrived |= 1u << uint32_t(device);
}

// Button bits come from the mask passed in; Shift and Control come from SDL's current modifier
// state.
uint32_t mouse_key_state(uint32_t sdl_buttons) {
    uint32_t mk = 0;
    if (sdl_buttons & SDL_BUTTON_LMASK) mk |= MK_LBUTTON;
    if (sdl_buttons & SDL_BUTTON_RMASK) mk |= MK_RBUTTON;
    if (sdl_buttons & SDL_BUTTON_MMASK) mk |= MK_MBUTTON;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) mk |= MK_SHIFT;
    if (mod & KMOD_CTRL) mk |= MK_CONTROL;
    return mk;
}

void route_key(Hub& h, const SDL_KeyboardEvent& e) {
    bool down = e.type == SDL_KEYDOWN;
    KeyCode k = key_code_of_scancode(e.keysym.scancode);
    // A zero device number means the scancode has no device key; such a key can still give a
    // window message through vk below.
    if (k.device) {
        h.keys[k.device] = down ? uint8_t(DEVICE_PRESSED) : 0;
        // Devices report changes of state, not the typematic repeats.
        if (!e.repeat)
            device_event_locked(h, InputDevice::keyboard, k.device, down ? DEVICE_PRESSED : 0);
    }
    // Likewise, a key with no virtual-key code reaches only the device side.
    if (!k.vk) return;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    // Keys pressed with Alt held, Alt itself and F10 are system keys.
    bool system = alt || k.vk == VK_MENU || k.vk == VK_F10;
    uint32_t message =
        down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    // For a press, the previous-state argument is SDL's repeat flag; for a release it is always
    // true. system && alt is false for F10 or the menu key reported without an Alt modifier.
    intptr_t lparam =
        make_key_lparam(1, k.scan, k.extended, system && alt, down ? e.repeat != 0 : true, !down);
    // input_window falls back to the focused or first window, so a key still lands somewhere when
    // SDL's window id is not one of ours.
    if (Window* w = input_window(e.windowID)) enqueue_locked(h, w, message, k.vk, lparam);
}

// Characters come as UTF-8; the program works in 8-bit characters, so code points above 255
// have no character to give and are dropped.
void route_text(Hub& h, const SDL_TextInputEvent& e) {
    Window* w = input_window(e.windowID);
    if (!w) return;
    const auto* p = reinterpret_cast<const unsigned char*>(e.text);
    const auto* end = p + strnlen(e.text, sizeof e.text);
    // The length is judged from the lead byte alone. Example: bytes C3 A9 give (0x03 << 6) | 0x29
    // = 0xE9, 233, which is queued; a well-formed three- or four-byte sequence gives 2048 or more
    // and is dropped.
    while (p < end) {
        uint32_t cp;
        int len;
        if (*p < 0x80) {
            cp = *p;
            len = 1;
        } else if ((*p & 0xE0) == 0xC0) {
            cp = *p & 0x1Fu;
            len = 2;
        } else if ((*p & 0xF0) == 0xE0) {
            cp = *p & 0x0Fu;
            len = 3;
        } else {
            cp = *p & 0x07u;
            len = 4;
        }
        // A sequence cut short by the end of the text stops decoding, and its bytes are dropped.
        if (end - p < len) break;
        for (int i = 1; i < len; ++i) cp = (cp << 6) | (p[i] & 0x3Fu);
        p += len;
        if (cp < 256)
            enqueue_locked(h, w, WM_CHAR, cp, make_key_lparam(1, 0, false, false, false, false));
    }
}

// An id that matches no listed window, including one already destroyed, produces nothing.
void route_window_event(Hub& h, const SDL_WindowEvent& e) {
    Window* w = window_from_sdl_id(e.windowID);
    if (!w) return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: enqueue_locked(h, w, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_EXPOSED: enqueue_locked(h, w, WM_PAINT, 0, 0); break;
    // On gain and on loss alike, the activation message is queued before the focus message, so a
    // procedure sees the activation change first.
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        enqueue_locked(h, w, WM_ACTIVATE, WA_ACTIVE, 0);
        enqueue_locked(h, w, WM_SETFOCUS, 0, 0);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        enqueue_locked(h, w, WM_ACTIVATE, WA_INACTIVE, 0);
        enqueue_locked(h, w, WM_KILLFOCUS, 0, 0);
        break;
    // The stored geometry is refreshed from SDL now, so a window_client_rect call made while
    // handling the queued message already sees the new values.
    case SDL_WINDOWEVENT_MOVED:
        note_window_geometry(w);
        enqueue_locked(h, w, WM_MOVE, 0, make_point_lparam(e.data1, e.data2));
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        note_window_geometry(w);
        enqueue_locked(h, w, WM_SIZE, SIZE_RESTORED, make_point_lparam(e.data1, e.data2));
        break;
    // The show state is recorded here because show_window changes it only on request; these size
    // messages carry a zero lparam.
    case SDL_WINDOWEVENT_MINIMIZED:
        note_window_show_state(w, SW_SHOWMINIMIZED);
        enqueue_locked(h, w, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        note_window_show_state(w, SW_SHOWMAXIMIZED);
        enqueue_locked(h, w, WM_SIZE, SIZE_MAXIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_RESTORED:
        note_window_show_state(w, SW_SHOWNORMAL);
        enqueue_locked(h, w, WM_SIZE, SIZE_RESTORED, 0);
        break;
    default: break;
    }
}

// The result indexes mouse_buttons and offsets MOUSE_BUTTON0; -1 means a button the hub does not
// track.
int device_button(uint8_t sdl_button) {
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

// X1 and X2 update the state and the device buffer but get no window message, and they leave the
// stored position unchanged.
void route_mouse_button(Hub& h, const SDL_MouseButtonEvent& e) {
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    int button = device_button(e.button);
    if (button >= 0) h.mouse_buttons[size_t(button)] = down ? uint8_t(DEVICE_PRESSED) : 0;
    if (button >= 0)
        device_event_locked(h, InputDevice::mouse, MOUSE_BUTTON0 + uint32_t(button),
                            down ? DEVICE_PRESSED : 0);
    uint32_t message;
    switch (e.button) {
    case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    default: return;
    }
    h.mouse_x = e.x;
    h.mouse_y = e.y;
    if (Window* w = input_window(e.windowID))
        enqueue_locked(h, w, message, mouse_key_state(SDL_GetMouseState(nullptr, nullptr)),
                       make_point_lparam(e.x, e.y));
}

// Another client destroyed one of the program's windows: nothing more is drawn into it, and
// the program hears a close request, so it shuts down as when the user closes the window
// (settings saved) instead of ending on the errors of drawing into a window that is gone.
void route_window_system_event(Hub& h, const SDL_SysWMEvent& e) {
    Window* w = window_from_x_window(destroyed_x_window(e.msg));
    if (!w) return;
    note_window_lost(w);
    enqueue_locked(h, w, WM_CLOSE, 0, 0);
}

void route_event(Hub& h, const SDL_Event& e) {
    switch (e.type) {
    case SDL_SYSWMEVENT: route_window_system_event(h, e.syswm); break;
    case SDL_QUIT: enqueue_locked(h, nullptr, WM_QUIT, 0, 0); break;
    case SDL_WINDOWEVENT: route_window_event(h, e.window); break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: route_key(h, e.key); break;
    case SDL_TEXTINPUT: route_text(h, e.text); break;
    case SDL_MOUSEMOTION:
        if (e.motion.xrel) device_event_locked(h, InputDevice::mouse, MOUSE_X, e.motion.xrel);
        if (e.motion.yrel) device_event_locked(h, InputDevice::mouse, MOUSE_Y, e.motion.yrel);
        h.mouse_x = e.motion.x;
        h.mouse_y = e.motion.y;
        if (Window* w = input_window(e.motion.windowID))
            enqueue_locked(h, w, WM_MOUSEMOVE, mouse_key_state(e.motion.state),
                           make_point_lparam(e.motion.x, e.motion.y));
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: route_mouse_button(h, e.button); break;
    case SDL_MOUSEWHEEL: {
        // Negating for a flipped direction gives the same sign for the same physical motion. A
        // purely sideways scroll has y 0 and is skipped entirely.
        int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches == 0) break;
        int delta = notches * WHEEL_DELTA;
        device_event_locked(h, InputDevice::mouse, MOUSE_WHEEL, delta);
        // The delta goes into the high 16 bits as a two's-complement word, and the button and
        // modifier flags into the low ones; with 120 per notch, one notch down, -120, becomes
        // 0xFF88 in the high word.
        if (Window* w = input_window(e.wheel.windowID))
            enqueue_locked(h, w, WM_MOUSEWHEEL,
                           (uintptr_t(uint16_t(int16_t(delta))) << 16) |
                               mouse_key_state(SDL_GetMouseState(nullptr, nullptr)),
                           make_point_lparam(h.mouse_x, h.mouse_y));
        break;
    }
    // Joystick parts are offset by axis, button or hat number and tagged with SDL's instance id,
    // so several sticks share one buffer.
    case SDL_JOYAXISMOTION:
        device_event_locked(h, InputDevice::joystick, JOY_AXIS0 + e.jaxis.axis, e.jaxis.value,
                            e.jaxis.which);
        break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
        device_event_locked(h, InputDevice::joystick, JOY_BUTTON0 + e.jbutton.button,
                            e.type == SDL_JOYBUTTONDOWN ? DEVICE_PRESSED : 0, e.jbutton.which);
        break;
    case SDL_JOYHATMOTION:
        device_event_locked(h, InputDevice::joystick, JOY_HAT0 + e.jhat.hat, e.jhat.value,
                            e.jhat.which);
        break;
    default: break;
    }
}

// Called only while video is not yet running, since the video driver hint is read when that
// subsystem starts. Resetting the driver hint drops a dummy override left by an earlier headless
// start.
void configure_sdl_before_first_use() {
    // The program handles its own signals, keeps running when its window closes until the
    // window procedure says otherwise, and never opens a display when headless.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    if (headless())
        SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    else
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
}

} // namespace

bool acquire_sdl(uint32_t sdl_flags) {
    Hub& h = hub();
    std::lock_guard guard(h.sdl_lock);
    if ((sdl_flags & SDL_INIT_VIDEO) && !SDL_WasInit(SDL_INIT_VIDEO))
        configure_sdl_before_first_use();
    // On failure nothing is counted, so the caller has nothing to release.
    if (SDL_InitSubSystem(sdl_flags) != 0) return false;
    ++h.sdl_users;
    return true;
}

// A release with no acquire left is ignored. Otherwise SDL is asked to stop the given subsystems,
// and SDL keeps its own count per subsystem.
void release_sdl(uint32_t sdl_flags) {
    Hub& h = hub();
    std::lock_guard guard(h.sdl_lock);
    if (h.sdl_users == 0) return;
    --h.sdl_users;
    SDL_QuitSubSystem(sdl_flags);
}

// Pumps once, then takes batches until SDL's queue is empty; events SDL adds during the loop may
// be taken in the same call.
void drain_events() {
    if (!SDL_WasInit(SDL_INIT_EVENTS)) return;
    SDL_PumpEvents();
    Hub& h = hub();
    SDL_Event batch[drain_batch];
    for (;;) {
        int n = SDL_PeepEvents(batch, drain_batch, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT);
        if (n <= 0) break;
        // Routing runs under the hub's lock and calls into the window list, so the list's lock is
        // taken while this one is held.
        std::lock_guard guard(h.lock);
        for (int i = 0; i < n; ++i) route_event(h, batch[i]);
        // Cleared after each batch so the next batch, or a later post, reads the clock again.
        h.have_time = false;
    }
    uint32_t arrived;
    DeviceArrivalHook hook;
    {
        std::lock_guard guard(h.lock);
        // The bits are cleared even when no hook is set, so a hook installed later hears only of
        // later arrivals.
        arrived = std::exchange(h.arrived, 0);
        hook = h.arrival_hook;
    }
    if (!hook) return;
    // Devices are reported in keyboard, mouse, joystick order, each at most once per drain.
    for (InputDevice device : {InputDevice::keyboard, InputDevice::mouse, InputDevice::joystick})
        if (arrived & (1u << uint32_t(device))) hook(device);
}

// With out null it only tells whether a message waits; with remove false the message stays at the
// front.
bool peek_message(Msg* out, bool remove) {
    drain_events();
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    if (h.messages.empty()) return false;
    if (out) *out = h.messages.front();
    if (remove) h.messages.pop_front();
    return true;
}

bool post_message(Window* window, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    bool queued = enqueue_locked(h, window, message, wparam, lparam);
    // So the next enqueue reads the clock again rather than reusing this post's time.
    h.have_time = false;
    return queued;
}

// Pushed directly: a WM_QUIT posted here is neither coalesced nor limited by
// message_queue_capacity.
void post_quit_message(int exit_code) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    h.messages.push_back(Msg{nullptr, WM_QUIT, uintptr_t(exit_code), 0, now_locked(h)});
    h.have_time = false;
}

// The key-down itself is left as it is. Only the four control keys are handled; any other key
// returns false with nothing queued.
bool translate_message(const Msg& msg) {
    if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN) return false;
    uintptr_t character;
    switch (msg.wparam) {
    case VK_BACK: character = 0x08; break;
    case VK_TAB: character = 0x09; break;
    case VK_RETURN: character = 0x0D; break;
    case VK_ESCAPE: character = 0x1B; break;
    default: return false;
    }
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    uint32_t message = msg.message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // Put at the front, so the character is the next message taken, right after the key-down; it
    // keeps the key's lparam and time.
    h.messages.push_front(Msg{msg.window, message, character, msg.lparam, msg.time});
    return true;
}

// WM_QUIT and other messages with no window give 0, and send_message also gives 0 for a window no
// longer alive.
intptr_t dispatch_message(const Msg& msg) {
    if (!msg.window) return 0;
    return send_message(msg.window, msg.message, msg.wparam, msg.lparam);
}

// destroy_window calls this before freeing the window, so no queued message names it afterwards.
void discard_window_messages(Window* window) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    std::erase_if(h.messages, [window](const Msg& m) { return m.window == window; });
}

size_t queued_message_count() {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    return h.messages.size();
}

// Scans the whole queue, oldest to newest.
bool message_queued(uint32_t message) {
    drain_events();
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    for (const Msg& m : h.messages)
        if (m.message == message) return true;
    return false;
}

// Switching off also clears the overflow flag and every buffered event; switching on starts from
// whatever the buffer holds.
void set_device_buffering(InputDevice device, bool on) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    DeviceBuffer& buffer = h.devices[size_t(device)];
    buffer.on = on;
    if (!on) buffer.clear();
}

bool device_buffering(InputDevice device) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    return h.devices[size_t(device)].on;
}

size_t read_device_events(InputDevice device, DeviceEvent* out, size_t max, bool* overflowed) {
    drain_events();
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    DeviceBuffer& buffer = h.devices[size_t(device)];
    // The flag is read and cleared even when out is null, in which case no events are taken.
    if (overflowed) *overflowed = buffer.overflowed;
    buffer.overflowed = false;
    return out ? buffer.take(out, max) : 0;
}

size_t pending_device_events(InputDevice device) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    return h.devices[size_t(device)].size();
}

// Copies all 256 entries, so out must hold that many.
void keyboard_state(uint8_t out[256]) {
    drain_events();
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    std::memcpy(out, h.keys.data(), h.keys.size());
}

void mouse_button_state(uint8_t out[MOUSE_BUTTON_COUNT]) {
    drain_events();
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    std::memcpy(out, h.mouse_buttons.data(), h.mouse_buttons.size());
}

void set_device_arrival_hook(DeviceArrivalHook hook) {
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    h.arrival_hook = hook;
}

// SDL's queue is flushed first so stale events are not routed into the fresh state. The arrival
// hook, the mouse position and the SDL user count are left as they are.
void reset_event_hub() {
    if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Hub& h = hub();
    std::lock_guard guard(h.lock);
    h.messages.clear();
    for (DeviceBuffer& b : h.devices) {
        b.on = false;
        b.clear();
    }
    h.keys.fill(0);
    h.mouse_buttons.fill(0);
    h.arrived = 0;
    h.sequence = 0;
    h.have_time = false;
}

} // namespace platform
