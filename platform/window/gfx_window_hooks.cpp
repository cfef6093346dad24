// The graphics layer's view of the window service.
#include "platform/window/gfx_window_hooks.h"

#include "platform/window/window.h"

namespace platform {

// The lambdas capture nothing and turn the handle back into a Window*. Each one goes through
// functions that first check the window is live, so a handle of a destroyed window gives null or
// false. client_origin reports the stored window position and leaves its outputs untouched on
// failure.
GfxWindowHooks window_service_gfx_hooks() {
    GfxWindowHooks hooks;
    hooks.sdl_window = [](GfxWindow handle) { return sdl_window(static_cast<Window*>(handle)); };
    hooks.client_origin = [](GfxWindow handle, int32_t* x, int32_t* y) {
        int cx = 0, cy = 0, width = 0, height = 0;
        if (!window_client_rect(static_cast<Window*>(handle), &cx, &cy, &width, &height))
            return false;
        *x = cx;
        *y = cy;
        return true;
    };
    hooks.lost = [](GfxWindow handle) { return window_lost_now(static_cast<Window*>(handle)); };
    return hooks;
}

} // namespace platform
