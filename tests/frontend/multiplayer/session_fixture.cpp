// The multiplayer session tests' fixture: scripted pages and clicks, a scripted client game
// over the single-player tests' fixture game, and the test server.
#include "tests/frontend/multiplayer/session_fixture.h"

#include "framework/io/binary_stream_composer.h"
#include "frontend/menus/menu_state.h"
#include "frontend/multiplayer/lobby.h"
#include "frontend/multiplayer/multiplayer_frames.h"
#include "frontend/multiplayer/multiplayer_session.h"
#include "frontend/multiplayer/session_context.h"
#include "frontend/setup/game_setup.h"
#include "frontend/setup/window_hook.h"
#include "net/client/om_aerovant_client.h"
#include "platform/clock.h"
#include "platform/dplay/dplay.h"
#include "tests/frontend/multiplayer/session_messages.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace mptest {

namespace {

// Lobby passes after which a test is taken to hang: the program is asked to quit.
constexpr long pass_limit = 4000;
// Each pass moves the virtual clock 20 ms, so a page's 15 passes cover 300 virtual ms and the
// 4000-pass limit covers 80,000 virtual ms.
constexpr uint32_t pass_ms = 20; // virtual milliseconds of one lobby pass or page poll

// Set by SetUp and cleared by TearDown; while it is null, make_scripted_game builds no game.
singletest::FixtureGame* current_game = nullptr;
// Keyed by page name; run_page takes the front link of the page's queue.
std::map<std::string, std::deque<std::string>> page_links;
// Keyed by client state: search_pass reads state 1 for "command:back" and search_clicks (-1) for
// "window:close", while menu_pass reads the session's current client_state.
std::map<int32_t, std::deque<std::string>> clicks;
// Shared by run_page and menu_pass, so the limit counts their passes together; SetUp resets it.
long passes = 0;

// Sleeps one real millisecond after the virtual step, so work that does not follow the virtual
// clock can move on.
void wait_a_little() {
    platform::advance_virtual_clock(pass_ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// With the pre-increment, calls 1 to 3999 return false and call 4000 fails the test. Setting the
// quit flag lets the session unwind instead of hanging. Every later call also returns true and
// adds another failure.
bool over_pass_limit() {
    if (++passes < pass_limit) return false;
    ADD_FAILURE() << "the lobby ran " << pass_limit << " passes";
    TvSetQuitFlag(1);
    return true;
}

// A page shown for a few frames while the network speaks, then its scripted link.
OmResult run_page(std::string& link) {
    // A copy is needed because link is both the page's name on entry and its answer on return.
    const std::string page = link;
    SessionTest::pages_run().push_back(page);
    // Returns early, leaving link unchanged, when the pass limit is hit or the menus ask to leave
    // the page; otherwise the client is polled with a zero wait on each pass.
    for (int i = 0; i < 15; ++i) {
        if (over_pass_limit()) return OM_S_OK;
        wait_a_little();
        if (IOmAerovantClient* client = TvGetNetworkClient()) client->Poll(0);
        if (TvMenus().leave_page) return OM_S_OK;
    }
    // operator[] makes an empty queue for an unscripted page, so that page answers
    // "command:timeout" every time.
    auto& links = page_links[page];
    if (links.empty()) {
        link = "command:timeout";
    } else {
        link = links.front();
        links.pop_front();
    }
    return OM_S_OK;
}

// Only the front of each queue is checked, so a target that matches neither check blocks the
// targets scripted after it.
OmResult search_pass(void*) {
    if (TvGetQuitFlag()) ++SessionTest::searches_after_quit();
    wait_a_little();
    auto& targets = clicks[1];
    if (!targets.empty() && targets.front() == "command:back") {
        targets.pop_front();
        return OM_E_FAIL;
    }
    // The window's close request, as the window's messages bring it.
    auto& closes = clicks[SessionTest::search_clicks];
    // The pass still returns OK after setting the quit flag; searches after that are counted in
    // searches_after_quit.
    if (!closes.empty() && closes.front() == "window:close") {
        closes.pop_front();
        TvSetQuitFlag(1);
    }
    return OM_S_OK;
}

// Returns false when the limit is hit or nothing is scripted for the current state; otherwise it
// moves the front target into *clicked.
bool menu_pass(std::string* clicked) {
    if (over_pass_limit()) return false;
    wait_a_little();
    auto& targets = clicks[TvGetMultiplayerSession().client_state];
    if (targets.empty()) return false;
    *clicked = targets.front();
    targets.pop_front();
    return true;
}

// A message the client game would send, written field by field.
void send_raw(uint16_t type, uint16_t flags,
              std::initializer_list<std::pair<int32_t, uint32_t>> fields) {
    // Sends nothing if there is no client or no packet.
    IOmAerovantClient* client = TvGetNetworkClient();
    if (!client) return;
    IBinaryStreamComposer* packet = client->NewPacket();
    if (!packet) return;
    // Each pair is a value and its bit width, so {{slot, 5}} writes the slot in 5 bits. value is a
    // loop copy, and its address is valid only for that Field call.
    for (auto [value, bits] : fields) packet->Field(OM_FIELD_INTEGER, bits, &value);
    client->Send(packet, type, flags);
}

// Answers the session on behalf of the fixture game and logs each call into the shared GameRecord,
// where tests can inspect it.
class ScriptedSessionGame : public TvSessionGame {
public:
    explicit ScriptedSessionGame(singletest::FixtureGame* game) : game_(game) {}

    ITvGame* game() override { return game_; }
    // Example: a player joins slot 2 with plane A, type 33 changes the slot to B, and a later type
    // 23 respawn appends B. Slots 8 and above are ignored. Types 48, 39 and 52 each set the
    // fixture game's forced value.
    OmResult handle_message(IBinaryStreamComposer* packet, uint16_t type, uint16_t) override {
        record().messages.push_back(type);
        // The plane a respawn rebuilds is the slot's type as the plane changes left it.
        uint32_t slot = 0;
        std::string plane;
        if (type == 33 && decode_plane_change(packet, &slot, &plane) && slot < 8)
            record().plane_types[slot] = plane;
        else if (type == 23 && decode_respawn(packet, &slot) && slot < 8)
            record().respawned_as.push_back(record().plane_types[slot]);
        if (type == 48) game_->forced = 0x40;
        if (type == 39) game_->forced = 0x100;
        if (type == 52) game_->forced = 0x200;
        return OM_S_OK;
    }
    // Records every kind but always returns OM_E_FAIL. Kind 3 also sets forced, as type 48 does.
    OmResult system_event(OmTransportMessage* event) override {
        record().events.push_back(event->kind);
        if (event->kind == 3) game_->forced = 0x40;
        return OM_E_FAIL;
    }
    // Zeroing forced undoes whatever handle_message or system_event set.
    void clear_outcome() override {
        ++record().outcome_clears;
        game_->forced = 0;
    }
    void set_clock(int32_t, int32_t) override { ++record().clock_sets; }
    // The server's own clock: the time samples meet the server's answers at once.
    uint32_t game_time_ms() override { return mpserver::server_now_ms(); }
    // Remote players are refused and not recorded. A negative add_player_result is returned before
    // anything is recorded.
    OmResult add_player(const TvPlayerInfo& info, int32_t slot, bool local) override {
        if (!local) return OM_E_FAIL;
        if (record().add_player_result < 0) return record().add_player_result;
        record().players.push_back(info);
        record().player_slots.push_back(slot);
        if (slot >= 0 && slot < 8) record().plane_types[slot] = info.planeId;
        // Property 517 is the marker player_plane looks for, so a slot only has a plane after a
        // successful local add_player.
        record().planes[slot].properties[517] = uintptr_t(info.status);
        return OM_S_OK;
    }
    ITvObject* player_plane(int32_t slot) override {
        // Returns null for out-of-range slots and for slots whose plane lacks property 517.
        if (slot < 0 || slot >= 8 || !record().planes[slot].properties.count(517)) return nullptr;
        return &record().planes[slot];
    }
    OmResult deduct_kill(int32_t slot) override {
        record().kills_taken.push_back(slot);
        // Answers the deduction with a type 22 message, flags 0x91, carrying the slot in 5 bits.
        send_raw(22, 0x91, {{slot, 5}});
        return OM_S_OK;
    }
    void sync_player_planes() override {}
    bool chat_active() override { return record().chat_active; }
    OmResult change_mission(int32_t mission) override {
        record().missions_changed.push_back(mission);
        return record().change_mission_result;
    }

private:
    // Every instance writes to the one static record, which SetUp resets.
    static GameRecord& record() { return SessionTest::game_record(); }
    singletest::FixtureGame* game_;
};

std::unique_ptr<TvSessionGame> make_scripted_game() {
    if (!current_game) return nullptr;
    return std::make_unique<ScriptedSessionGame>(current_game);
}

void note_state(int32_t state) {
    SessionTest::states().push_back(state);
}

void note_page(const char* page) {
    SessionTest::pages_shown().emplace_back(page);
}

} // namespace

// IUnknown and ITvObject both yield the same ITvObject pointer; any other iid clears *out.
OmResult FakePlane::QueryInterface(const GUID& iid, void** out) {
    if (iid == IID_IUnknown || iid == IID_ITvObject) {
        *out = static_cast<ITvObject*>(this);
        return OM_S_OK;
    }
    *out = nullptr;
    return OM_E_NOINTERFACE;
}

void SessionTest::SetUp() {
    // The base setup runs first. The statics below outlive each test, so they are reset before the
    // hooks are installed.
    MissionTest::SetUp();
    current_game = &game_;
    game_.outcome = 0;
    game_.outcome_after = 1 << 30;
    page_links.clear();
    clicks.clear();
    passes = 0;
    searches_after_quit() = 0;
    states().clear();
    pages_shown().clear();
    pages_run().clear();
    game_record() = GameRecord{};
    TvResetMultiplayerSession();
    TvSetSessionGameFactory(make_scripted_game);
    const TvLobbyPages pages{run_page, search_pass, menu_pass};
    TvSetLobbyPages(&pages);
    TvSetClientStateObserver(note_state);
    TvSetSessionPageObserver(note_page);
    // The pilot is added last, after the session hooks are in place.
    TvPilotRecord& pilot = add_pilot(0);
    std::strcpy(pilot.full_name, "Albert Ball");
    std::strcpy(pilot.favourite_plane, "tavrincamel");
    pilot.side = 8;
}

void SessionTest::TearDown() {
    // Hooks are removed before the client is stopped and closed. The session and DirectPlay timing
    // are then reset, and the base teardown runs last, reversing SetUp.
    TvSetMultiplayerFrameObserver(nullptr);
    TvSetClientStateObserver(nullptr);
    TvSetSessionPageObserver(nullptr);
    TvSetLobbyPages(nullptr);
    TvSetSessionGameFactory(nullptr);
    if (IOmAerovantClient* client = TvGetNetworkClient()) {
        client->Stop();
        client->Close();
    }
    TvResetMultiplayerSession();
    platform::set_direct_play_timing(platform::DirectPlayTiming{});
    current_game = nullptr;
    MissionTest::TearDown();
}

std::unique_ptr<mpserver::Server> SessionTest::serve(const mpserver::ServerOptions& options) {
    std::string error;
    // A start failure is only an expectation, so the test goes on with a null server; callers must
    // check it.
    auto server = mpserver::Server::start(options, &error);
    EXPECT_TRUE(server) << error;
    return server;
}

mpserver::ServerOptions SessionTest::scenario(const char* name) {
    mpserver::ServerOptions options;
    options.scenario = name;
    return options;
}

OmResult SessionTest::run_session(const mpserver::Server& server) {
    return TvRunMultiplayerSession(server.address().c_str());
}

void SessionTest::script_page(const std::string& page, std::vector<std::string> links) {
    // Links are appended after any already scripted for the page.
    for (auto& link : links) page_links[page].push_back(std::move(link));
}

void SessionTest::script_click(int32_t state, std::vector<std::string> targets) {
    // Targets are appended in order after any already scripted for the state.
    for (auto& target : targets) clicks[state].push_back(std::move(target));
}

int32_t& SessionTest::searches_after_quit() {
    // These are function statics so the namespace-scope hooks can reach them without a fixture
    // instance.
    static int32_t count = 0;
    return count;
}

std::vector<int32_t>& SessionTest::states() {
    static std::vector<int32_t> list;
    return list;
}

std::vector<std::string>& SessionTest::pages_shown() {
    static std::vector<std::string> list;
    return list;
}

std::vector<std::string>& SessionTest::pages_run() {
    static std::vector<std::string> list;
    return list;
}

GameRecord& SessionTest::game_record() {
    static GameRecord record;
    return record;
}

std::vector<uint16_t> SessionTest::types(const std::vector<mpserver::LogEntry>& log) {
    std::vector<uint16_t> list;
    for (const auto& entry : log)
        if (entry.type != 25) list.push_back(entry.type);
    return list;
}

// Collects the server log and the observed states and pages into one text for failure messages.
std::string SessionTest::dump(const mpserver::Server& server) {
    std::ostringstream out;
    out << "server log:\n";
    for (const auto& entry : server.log()) out << "  " << mpserver::Server::describe(entry) << "\n";
    out << "states:";
    for (int32_t s : states()) out << " " << s;
    out << "\npages shown:";
    for (const auto& p : pages_shown()) out << " " << p;
    out << "\npages run:";
    for (const auto& p : pages_run()) out << " " << p;
    return out.str();
}

} // namespace mptest
