// Message boxes over SDL, or to stderr and the installed sink when headless.
#include "platform/message_box.h"

#include "platform/headless.h"

#include <SDL.h>
#include <cstdio>
#include <mutex>
#include <string>

namespace platform {
namespace {

// Guards both installing the sink and calling it, so a sink runs while this lock is held.
std::mutex sink_lock;
MessageSink& sink() {
    static MessageSink s;
    return s;
}

} // namespace

void set_message_sink(MessageSink s) {
    std::lock_guard guard(sink_lock);
    sink() = std::move(s);
}

bool show_message_box(std::string_view title, std::string_view text) {
    if (headless()) return false;
    const std::string t(title), m(text);
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, t.c_str(), m.c_str(), nullptr) == 0;
}

void message_box(std::string_view title, std::string_view text) {
    // The fallback covers both headless runs and SDL failing to show the box.
    if (show_message_box(title, text)) return;
    const std::string t(title), m(text);
    std::fprintf(stderr, "%s: %s\n", t.c_str(), m.c_str());
    std::lock_guard guard(sink_lock);
    if (sink()) sink()(title, text);
}

} // namespace platform
