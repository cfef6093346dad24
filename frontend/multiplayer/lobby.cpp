// The multiplayer lobby: one pass per frame (window messages, network poll, the client state's
// action, the pointer and the page), the lobby column of the game protocol's message table,
// the join sequence (mission load, join request, the local plane) and the respawn sequence
// (respawn request, time request, time sync).
#include "frontend/multiplayer/lobby.h"

#include "framework/io/binary_stream_composer.h"
#include "framework/platform/timer.h"
#include "frontend/html/html_browser.h"
#include "frontend/menus/dispatcher.h"
#include "frontend/menus/menu_display.h"
#include "frontend/menus/menu_state.h"
#include "frontend/menus/page_loop.h"
#include "frontend/menus/page_seam.h"
#include "frontend/menus/pilot_roster.h"
#include "frontend/multiplayer/lobby_internal.h"
#include "frontend/multiplayer/session_context.h"
#include "frontend/pilots/text_entry.h"
#include "frontend/setup/game_settings_record.h"
#include "frontend/setup/game_setup.h"
#include "frontend/setup/input_devices.h"
#include "frontend/setup/window_hook.h"
#include "frontend/single/frame_clock.h"
#include "frontend/sound/sound_front_end.h"
#include "frontend/startup/damaged_files.h"
#include "frontend/startup/error_log.h"
#include "frontend/startup/machine_game_id.h"
#include "game/rules/tv_game.h"
#include "media/input/input.h"
#include "media/raster/mouse_pointer.h"
#include "net/client/om_aerovant_client.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr char source_name[] = "tvnetmenu";
// The timeout passed to TvRunPage for each lobby page: 180000 ms, three minutes.
constexpr uint32_t page_timeout_ms = 180000;
constexpr char multi_prefix[] = "multi";

OmResult default_run_page(std::string& link) {
    return TvRunPage(link, page_timeout_ms);
}
OmResult default_search_pass(void*) {
    return TvPollBackPage();
}
bool default_menu_pass(std::string* clicked);

constexpr TvLobbyPages default_pages{default_run_page, default_search_pass, default_menu_pass};
// The hooks the lobby calls; TvSetLobbyPages replaces them one by one and resets them to these
// defaults.
TvLobbyPages pages = default_pages;

uint32_t now_ms() {
    return TvLobbyNow();
}

IOmAerovantClient* client() {
    return TvGetNetworkClient();
}

bool is_page(const TvMultiplayerSession& s, const char* page) {
    return s.page == page;
}

void set_page(TvMultiplayerSession& s, const char* page) {
    TvSetSessionPage(s, page);
}

void show(TvMultiplayerSession& s, const char* page) {
    set_page(s, page);
    TvShowSessionPage(s);
}

void leave(TvMultiplayerSession& s, OmResult result = OM_E_FAIL) {
    s.leave = true;
    s.leave_result = result;
}

// Seconds left until `deadline`, at most `most`.
int32_t seconds_left(uint32_t deadline, int32_t most) {
    // The unsigned difference cast to int32_t stays right across a timer wrap; seconds round up,
    // so 2500 ms left shows 3, and 20000 ms left with most 15 shows 15.
    const int32_t left = int32_t(deadline - now_ms());
    return left <= 0 ? 0 : std::min(most, (left + 999) / 1000);
}

// Runs on every pass in state 8 and after a failed load, muting the in-game effects channel and
// playing music 0 at the menu music volume.
void menu_sound_for_lobby() {
    const TvMenuState& m = TvMenus();
    tvfe::TvSetChannelVolume("InGame", 0.0f);
    tvfe::TvSelectMusic(0);
    tvfe::TvSetMusicVolume(m.music_volume);
    tvfe::TvStartMusic();
}

// --- The join sequence ----------------------------------------------------------------------

// The join request from the current pilot: name, favourite plane (a network plane kind),
// side flags and the sender's settings words.
TvPlayerInfo join_request() {
    TvPlayerInfo info{};
    const TvPilotRecord* pilot = TvCurrentPilotSlot();
    const TvGameSettings& record = TvGetGameSettingsRecord();
    // A pilot without a name joins as "Pilot"; with no pilot slot the default favourite plane is
    // used.
    std::snprintf(info.name, sizeof info.name, "%s",
                  pilot && pilot->full_name[0] ? pilot->full_name : "Pilot");
    const char* plane =
        pilot && pilot->favourite_plane[0] ? pilot->favourite_plane : TV_DEFAULT_FAVOURITE_PLANE;
    // Only the network kinds ("multi...") exist in a multiplayer mission.
    if (std::strncmp(plane, multi_prefix, sizeof multi_prefix - 1) == 0)
        std::snprintf(info.planeId, sizeof info.planeId, "%s", plane);
    else
        std::snprintf(info.planeId, sizeof info.planeId, "%s%.26s", multi_prefix, plane);
    // Any side but Central, including -1 for not chosen, joins as Allied.
    const int32_t side = pilot && pilot->side == TV_SIDE_CENTRAL ? TV_SIDE_CENTRAL : TV_SIDE_ALLIED;
    // Allied (8) gives 256 + 2 = 258, Central (9) gives 512 + 2 = 514.
    info.sideFlags = (1u << side) + 2;
    info.settings[0] = record.join_values[0];
    info.settings[1] = record.join_values[1];
    return info;
}

// State 4: the mission of message 21 loads, then the join request goes out.
void load_and_join(TvMultiplayerSession& s) {
    const TvMenuState& m = TvMenus();
    tvfe::TvSetMusicVolume(0.0f);
    tvfe::TvSetChannelVolume("InGame", 0.0f);
    // The loading page is drawn and presented before Create, so it is on screen while the mission
    // is made.
    show(s, TV_MP_LOADING_PAGE);
    TvDrawPage();
    TvShowMenuFrame(TvGetGameSettingsRecord().vsync != 0);
    if (IOmAerovantClient* c = client()) c->Poll(OM_PUMP_FORCE);
    ITvGame* game = s.game ? s.game->game() : nullptr;
    TvGameSettings& record = TvGetGameSettingsRecord();
    // No game, a failed create, or damaged files found during the load end the session on the
    // disconnected page, unless TvEndOverDamagedFiles returns true, in which case this returns at
    // once and leaves the client state as it is.
    if (!game || game->Create(&record) < 0 || TvEndingOverDamagedFiles()) {
        if (TvEndOverDamagedFiles()) return;
        // Nothing of a half-made mission is flown: the session ends.
        char detail[32];
        std::snprintf(detail, sizeof detail, "%d", record.mission_number);
        TvWriteErrorLine2(source_name, __LINE__, "Couldn't load the multiplayer mission", detail);
        TvLobbyEndSession(s, TV_MP_DISCONNECTED_PAGE);
        menu_sound_for_lobby();
        return;
    }
    // The mission counts as loaded before the join request goes out.
    TvMenus().mission_loaded = 1;
    TvSendJoinRequest(join_request());
    tvfe::TvSelectMusic(0);
    tvfe::TvSetMusicVolume(m.music_volume);
    tvfe::TvStartMusic();
    // state_action does nothing in state 5; the lobby waits there until the state is changed
    // outside state_action.
    TvSetClientState(s, 5);
}

// --- The respawn sequence and the time sync -------------------------------------------------

void request_respawn(TvMultiplayerSession& s) {
    // The old outcome is cleared and the respawn deadline set so that state 7 can time out back to
    // the lobby page; the message handler and queue callback are pointed at this session again.
    TvSendRespawnRequest();
    if (s.game) s.game->clear_outcome();
    TvSetClientState(s, 7);
    s.countdown = TV_RESPAWN_COUNTDOWN;
    s.respawn_deadline = now_ms() + TV_RESPAWN_DEADLINE_MS;
    TvInstallLobbyHandlers(s);
    set_page(s, TV_MP_WAITING_PAGE);
}

// Events queued while the lobby ran are polled and dropped, so flight starts with no leftover
// input.
void clear_input() {
    if (IInput* input = TvGetInput()) {
        input->Poll();
        input->ClearEvents();
    }
}

void time_sync_pass(TvMultiplayerSession& s) {
    uint32_t step = 0;
    if (ITimer* timer = TvGetTimer()) {
        timer->Update();
        step = timer->GetDeltaMs();
    }
    if (s.game) {
        if (ITvGame* game = s.game->game()) {
            // A timer event carries the elapsed step in ms to the game so its clock moves during
            // the sync.
            const InputEvent tick{TV_TIMER_DEVICE, TV_TIMER_CODE, 12, step};
            game->HandleInput(&tick);
        }
    }
    const uint32_t game_time = s.game ? s.game->game_time_ms() : 0;
    // A new estimate, when the sync produces one, goes to the server before the finish check.
    if (auto estimate = s.time_sync.pass(now_ms(), game_time)) TvSendTimeSample(*estimate);
    TvLobbyFinishSync(s);
}

// --- The page-running states -----------------------------------------------------------------

void run_current_page(TvMultiplayerSession& s) {
    // A handler that set the flag already left the page it wants acted on.
    if (!s.leave_page) {
        // current_page is set before the page runs, so a timeout on the plane page can return to
        // it.
        TvShowSessionPage(s);
        TvMenus().current_page = s.page;
        pages.run_page(s.page);
    }
    // The flag has made the page loop return; the page it left is acted on below.
    s.leave_page = 0;
}

// Case-insensitive, for the side pages' names.
bool same_page(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// "planechoice:%s": the plane change goes to the server, the lobby page again.
void choose_plane(TvMultiplayerSession& s) {
    char plane[32] = {};
    // Up to 31 characters are read; a link without a plane sends nothing but still returns to the
    // lobby page in state 8.
    if (std::sscanf(s.page.c_str(), "planechoice:%31s", plane) == 1) TvSendPlaneChange(plane);
    TvSetClientState(s, 8);
    set_page(s, TV_MULTIPLAYER_PAGE);
}

void connected_pass(TvMultiplayerSession& s) {
    menu_sound_for_lobby();
    run_current_page(s);
    if (TvGetQuitFlag()) return leave(s);
    // A timed-out page is replaced by the lobby page.
    if (s.page == TV_TIMEOUT_LINK) {
        set_page(s, TV_MULTIPLAYER_PAGE);
    } else if (s.page == "command:rejoin") {
        request_respawn(s);
    } else if (s.page == TV_MP_MAIN_PAGE || s.page == "command:back") {
        leave(s);
    } else if (s.page == "command:killconnect") {
        // Killing the connection resets the countdown and leaves with OM_E_FAIL.
        s.countdown = TV_CONNECT_COUNTDOWN;
        set_page(s, TV_MULTIPLAYER_PAGE);
        leave(s);
    } else if (same_page(s.page, TV_MP_CHOOSE_SIDE_PAGE)) {
        // The multiplayer page's "Change side": the side page, then the plane page.
        TvSetClientState(s, 13);
    } else if (s.page.rfind("planechoice:", 0) == 0) {
        choose_plane(s);
    } else if (TvDispatchLink() < 0) {
        leave(s);
    }
}

void plane_pass(TvMultiplayerSession& s) {
    run_current_page(s);
    if (TvGetQuitFlag()) return leave(s);
    if (s.page.rfind("planechoice:", 0) == 0) {
        choose_plane(s);
    } else if (s.page == "command:back") {
        leave(s);
    } else if (s.page == TV_TIMEOUT_LINK) {
        // run_current_page stored the page it ran as the menus' current page, so a timeout runs
        // the same plane page again.
        set_page(s, TvMenus().current_page.c_str());
    } else if (TvDispatchLink() < 0) {
        leave(s);
    }
}

void side_pass(TvMultiplayerSession& s) {
    set_page(s, TV_MP_CHOOSE_SIDE_PAGE);
    run_current_page(s);
    if (TvGetQuitFlag()) return leave(s);
    if (s.page == "command:back") return leave(s);
    // With back handled above, every page other than the Allied choice counts as Central.
    const int32_t side =
        same_page(s.page, TV_MP_CHOOSE_ALLIED_PAGE) ? TV_SIDE_ALLIED : TV_SIDE_CENTRAL;
    // The pilot keeps the side chosen: the lobby's header shows it and the next join asks
    // for it.
    if (TvPilotRecord* pilot = TvCurrentPilotSlot()) pilot->side = side;
    TvSendSideChange(side);
    TvSetClientState(s, 12);
}

// State 14: the level switch after a map vote.
void change_level(TvMultiplayerSession& s) {
    show(s, TV_MP_LOADING_PAGE);
    TvDrawPage();
    TvShowMenuFrame(TvGetGameSettingsRecord().vsync != 0);
    IOmAerovantClient* c = client();
    if (c) {
        if (IPacketQueue* queue = c->GetPacketQueue()) {
            // Both presend options are zeroed before the poll and the mission change.
            queue->SetOption(OM_QUEUE_PRESEND_CALLBACK, 0);
            queue->SetOption(OM_QUEUE_PRESEND_CONTEXT, 0);
        }
        c->Poll(0);
    }
    const int32_t mission = TvGetGameSettingsRecord().mission_number;
    // A failed change ends the session on the disconnected page in state 17, which leaves on a
    // later pass.
    if (!s.game || s.game->change_mission(mission) < 0) {
        char detail[32];
        std::snprintf(detail, sizeof detail, "%d", mission);
        TvWriteErrorLine2(source_name, __LINE__, "Couldn't load the multiplayer mission", detail);
        TvLobbyEndSession(s, TV_MP_DISCONNECTED_PAGE);
        return;
    }
    TvSetClientState(s, 8);
    set_page(s, TV_MULTIPLAYER_PAGE);
}

// --- One pass --------------------------------------------------------------------------------

void state_action(TvMultiplayerSession& s) {
    // States 3, 5, 11 and 16 and any other value fall to default and do nothing on this pass.
    switch (s.client_state) {
    case 0:
        // A session whose page is the disconnected page leaves instead of reconnecting.
        if (is_page(s, TV_MP_DISCONNECTED_PAGE)) return leave(s);
        TvSetClientState(s, 1);
        show(s, TV_MP_CONNECTING_PAGE);
        s.connect_deadline = now_ms() + TV_CONNECT_DEADLINE_MS;
        break;
    case 1: {
        IOmAerovantClient* c = client();
        if (!c) return leave(s);
        bool back = false;
        struct Search {
            bool* back;
        } search{&back};
        const TvMachineGameId& id = TvGetMachineGameId();
        // The callback runs while the join search goes on: it pumps window messages, stops the
        // search with OM_E_FAIL on quit, and records a failed search pass in back.
        c->TvStartSessionJoin(
            [](void* context) -> OmResult {
                auto* search = static_cast<Search*>(context);
                // The window's messages too: a close request ends the search (and the join)
                // at once, not when the attempt runs out.
                TvPumpWindowMessages();
                if (TvGetQuitFlag()) return OM_E_FAIL;
                const OmResult r = pages.search_pass(nullptr);
                if (r < 0) *search->back = true;
                return r;
            },
            &search, id.data(), uint32_t(id.size()));
        if (back || TvGetQuitFlag()) {
            // "Back" on the connecting page gives up the connection.
            TvSetClientState(s, 0);
            s.countdown = TV_CONNECT_COUNTDOWN;
            set_page(s, TV_MULTIPLAYER_PAGE);
            return leave(s);
        }
        TvSetClientState(s, 2);
        show(s, TV_MP_CONNECTING_PAGE);
        break;
    }
    case 2:
        // Signed difference, so the deadline test holds across a timer wrap; on expiry the lobby
        // leaves with a reset countdown.
        if (int32_t(now_ms() - s.connect_deadline) >= 0) {
            TvSetClientState(s, 0);
            s.countdown = TV_CONNECT_COUNTDOWN;
            set_page(s, TV_MULTIPLAYER_PAGE);
            return leave(s);
        }
        break;
    case 4: load_and_join(s); break;
    case 6:
        tvfe::TvStopMusic();
        tvfe::TvSetChannelVolume("InGame", TvMenus().effects_volume_game);
        // The only leave with OM_S_OK: TvRunMultiplayerLobby succeeds only through state 6.
        return leave(s, OM_S_OK);
    case 7:
        if (int32_t(now_ms() - s.respawn_deadline) >= 0) {
            TvSetClientState(s, 8);
            set_page(s, TV_MULTIPLAYER_PAGE);
        } else {
            // The waiting page shows at most 15 seconds left.
            TvShowNetStatusPage(TV_MP_WAITING_PAGE, seconds_left(s.respawn_deadline, 15));
        }
        break;
    case 8: connected_pass(s); break;
    case 9:
        // The time request is sent again on every pass while the state stays 9.
        TvSendTimeRequest();
        TvShowNetStatusPage(TV_MP_WAITING_PAGE, seconds_left(s.respawn_deadline, 15));
        break;
    case 10: time_sync_pass(s); break;
    case 12: plane_pass(s); break;
    case 13: side_pass(s); break;
    case 14: change_level(s); break;
    case 15:
    // State 17, set by TvLobbyEndSession, leaves on the next pass unless a click in the pass
    // before set another state.
    case 17: return leave(s);
    default: break;
    }
}

// Step 6: a link clicked outside the page loop.
void act_on_click(TvMultiplayerSession& s, const std::string& target) {
    if (target == "command:back") {
        // Back during the time sync returns to the lobby page instead of leaving.
        if (s.client_state == 10) {
            TvSetClientState(s, 8);
            set_page(s, TV_MULTIPLAYER_PAGE);
        } else {
            leave(s);
        }
    } else if (target == "command:killconnect") {
        s.countdown = TV_CONNECT_COUNTDOWN;
        set_page(s, TV_MULTIPLAYER_PAGE);
        leave(s);
    } else if (target == "command:connectip" && s.client_state == 17) {
        s.countdown = TV_CONNECT_COUNTDOWN;
        if (!is_page(s, TV_MP_DISCONNECTED_PAGE)) TvSetClientState(s, 0);
        set_page(s, "command:connectip");
    } else if (target == "command:changeip" && s.client_state == 17) {
        s.countdown = TV_CONNECT_COUNTDOWN;
        show(s, target.c_str());
        // The address entry runs through the dispatcher; when it does not fail, the lobby page is
        // shown.
        if (TvDispatchLink() >= 0) show(s, TV_MULTIPLAYER_PAGE);
    } else {
        // Any other link becomes the session page and is shown.
        show(s, target.c_str());
    }
}

// Steps 4 to 7 over the menu browser.
bool default_menu_pass(std::string* clicked) {
    TvMenuState& m = TvMenus();
    bool chosen = false;
    if (IInput* input = TvGetInput()) {
        input->Poll();
        const uint16_t mouse = TvGetMouseDevice();
        // The click flag is cleared after every pass: a press and its release in one poll
        // make a click for this pass.
        TvMenuClick clicks;
        InputEvent event;
        while (input->GetEvent(&event) >= 0) {
            // Event data is freed for every event, before the filter, so skipped events free
            // theirs too.
            if (event.length) input->FreeEventData(&event);
            // A mouse device of 0 counts as none, and every event is skipped.
            if (mouse == 0 || event.source != mouse) continue;
            const int32_t value = int32_t(event.value);
            // Mouse moves are relative, and the pointer is clamped to 0..639 by 0..479.
            if (event.code == TV_MOUSE_X)
                m.pointer_x = std::clamp(m.pointer_x + value, 0, 639);
            else if (event.code == TV_MOUSE_Y)
                m.pointer_y = std::clamp(m.pointer_y + value, 0, 479);
            else if (event.code == TV_MOUSE_BUTTON)
                clicks.button(m.click, event.value);
        }
    }
    if (IHTMLPage* page = TvGetCurrentPage()) {
        const int32_t hit = page->LinkAt(m.pointer_x, m.pointer_y);
        page->SelectLink(hit);
        // The pointer is the hand over a link and the arrow elsewhere, as on every page.
        if (IMousePointer* pointer = TvGetMenuPointer()) pointer->SetFrame(hit >= 0 ? 2 : 0);
        // The focus sound plays only when the pointer moves onto a link from off one.
        if (hit >= 0 && !m.focus) tvfe::TvPlaySound("Menu.Focus");
        m.focus = hit >= 0 ? 1 : 0;
        char href[1024] = "", target[256] = "";
        // A click counts only over a link whose href GetLink can read.
        if (hit >= 0 && m.click &&
            page->GetLink(hit, href, sizeof href, target, sizeof target) >= 0) {
            *clicked = href;
            chosen = true;
        }
    }
    // Cleared after every pass, whether or not the page took the click.
    m.click = 0;
    TvDrawPage();
    TvDrawPointer();
    TvShowMenuFrame(TvGetGameSettingsRecord().vsync != 0);
    TvCountMenuFrame();
    return chosen;
}

} // namespace

uint32_t TvLobbyNow() {
    return platform::timeGetTime();
}

void TvLobbyEndSession(TvMultiplayerSession& s, const char* page) {
    // Does not leave by itself: state 17 makes the next state_action leave, after one more menu
    // pass.
    TvSetClientState(s, 17);
    s.countdown = TV_CONNECT_COUNTDOWN;
    set_page(s, page);
}

bool TvLobbyHasLocalPlane(TvMultiplayerSession& s) {
    TvLobbyNoteLocalPlane(s);
    return s.local_plane;
}

void TvLobbyNoteLocalPlane(TvMultiplayerSession& s) {
    // Only ever clears local_plane: no game, a negative slot or no plane in that slot makes it
    // false.
    if (!s.game || s.local_slot < 0 || !s.game->player_plane(s.local_slot)) s.local_plane = false;
}

void TvLobbyFinishSync(TvMultiplayerSession& s) {
    const auto setting = s.time_sync.finished();
    // finished() gives nothing while the sync is still running, and the state stays as it is.
    if (!setting) return;
    if (!TvLobbyHasLocalPlane(s)) {
        // The server took the player away during the sync: the lobby page, where the player
        // can ask to fly again.
        TvSetClientState(s, 8);
        set_page(s, TV_MULTIPLAYER_PAGE);
        return;
    }
    s.game->set_clock(int32_t(setting->time), setting->offset);
    // State 6 leaves the lobby with OM_S_OK on the next pass; pending input is dropped first.
    TvSetClientState(s, 6);
    clear_input();
}

// The menu state's map_id is kept equal to the record's mission number.
void TvLobbyStoreGameParameters(int32_t mission, int32_t slot) {
    TvGameSettings& record = TvGetGameSettingsRecord();
    record.mission_number = mission;
    record.local_player = slot;
    TvMenus().map_id = mission;
}

void TvLobbyStoreLocalPlayer(int32_t slot, uint32_t side_flags) {
    TvGameSettings& record = TvGetGameSettingsRecord();
    record.local_player = slot;
    record.side_flag = int32_t(side_flags);
}

void TvLobbyStoreMission(int32_t mission) {
    TvGetGameSettingsRecord().mission_number = mission;
    TvMenus().map_id = mission;
}

void TvSetLobbyPages(const TvLobbyPages* given) {
    // Reset first, so a null argument or a null member restores the default hook.
    pages = default_pages;
    if (!given) return;
    if (given->run_page) pages.run_page = given->run_page;
    if (given->search_pass) pages.search_pass = given->search_pass;
    if (given->menu_pass) pages.menu_pass = given->menu_pass;
}

void TvInstallLobbyHandlers(TvMultiplayerSession& s) {
    if (IOmAerovantClient* c = client()) {
        // Both callbacks carry &s, so the session must outlive the client's use of them.
        c->SetMessageHandler(TvLobbyHandleMessage, &s);
        c->SetQueueCallback(TvLobbyHandleSystemEvent, reinterpret_cast<uintptr_t>(&s));
    }
}

OmResult TvRunMultiplayerLobby() {
    TvMultiplayerSession& s = TvGetMultiplayerSession();
    TvInstallLobbyHandlers(s);
    s.leave = false;
    s.leave_result = OM_E_FAIL;
    // A click is acted on only when the state's action did not leave; a quit seen at either check
    // ends the loop with OM_E_FAIL.
    while (!s.leave) {
        TvPumpWindowMessages();
        if (IOmAerovantClient* c = client()) c->Poll(0);
        if (TvGetQuitFlag()) {
            leave(s);
            break;
        }
        state_action(s);
        if (s.leave || TvGetQuitFlag()) break;
        std::string clicked;
        if (pages.menu_pass(&clicked)) act_on_click(s, clicked);
    }
    if (TvGetQuitFlag()) s.leave_result = OM_E_FAIL;
    // The session page is shown once more as the lobby returns.
    TvShowSessionPage(s);
    return s.leave_result;
}
