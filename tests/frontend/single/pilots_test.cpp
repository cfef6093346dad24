// characters.ini and pilot creation: reading, writing with compaction, names, mission flags,
// sides, and the name-entry page typed through window messages.
#include "frontend/menus/menu_state.h"
#include "frontend/menus/pilot_roster.h"
#include "frontend/pilots/pilot_creation.h"
#include "frontend/pilots/pilots_file.h"
#include "frontend/pilots/text_entry.h"
#include "frontend/setup/game_setup.h"
#include "frontend/startup/error_log.h"
#include "frontend/startup/unsaved_files.h"
#include "frontend/startup/window_components.h"
#include "frontend/video/video_modes.h"
#include "platform/window/event_hub.h"
#include "platform/window/messages.h"
#include "tests/frontend/single/mission_fixture.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

class Pilots : public singletest::MissionTest {
protected:
    // Shortcut to the one roster the load, save and creation calls all read and change.
    TvPilotRoster& roster() { return TvGetPilotRoster(); }
    // Posts one WM_KEYUP per character, with the character code as the message parameter. The cast
    // through uint8_t keeps a byte above 127 from sign-extending into a huge value.
    void type(const std::string& keys) {
        for (char c : keys)
            platform::post_message(TvGetMainWindow()->GetHandle(), platform::WM_KEYUP,
                                   uintptr_t(uint8_t(c)), 0);
    }
};

TEST_F(Pilots, ARosterIsReadWithItsDefaultsAndFlags) {
    // Character1 and Character3 are given, leaving Character2 out, and [meta] current names a
    // pilot by its one-based section number. The central flags mix a double blank and a tab
    // between values.
    dir_.write_file(TV_PILOTS_FILE_NAME,
                    "[Character1]\nforenames=Anne Marie\nsirname=Laurent\n"
                    "favouriteplane=fokkertriplane\nalliedmissionsc=1 1 0 0 0 0 0 0 0 0\n"
                    "centralmissionsc=0  0\t1 0 0 0 0 0 0 1\nvideomode=2\nscore=77\n"
                    "mission0=4\nmission3=2\nbritkills=3\ngermankills=5\nalliedmission=0\n"
                    "centralmission=6\n"
                    "[Character3]\nforenames=Tom\nsirname=AVeryLongSurnameThatIsMuchTooLongToRead\n"
                    "favouriteplane=aircodh2\nscore=x12\n"
                    "[meta]\ncurrent=3\n");
    // A value planted in slot 2 before loading. The expected 0 further down shows that the slot's
    // default replaces what was there when the read is malformed.
    roster().pilots[2].score = 5;
    ASSERT_EQ(TvLoadPilots(), OM_S_OK);
    const TvPilotRecord& a = roster().pilots[0];
    // Forenames and surname are joined with one blank to make the full name.
    EXPECT_STREQ(a.full_name, "Anne Marie Laurent");
    // No side key is written. Central comes from the favourite plane, fokkertriplane.
    EXPECT_EQ(a.side, TV_SIDE_CENTRAL);
    // No picture key is written, so 8 is the value a pilot gets by default. The entry-page test
    // below expects the same value for a new pilot.
    EXPECT_EQ(a.picture, 8);
    EXPECT_EQ(a.score, 77);
    // Kills are the sum of the two nation counts: britkills 3 plus germankills 5 gives 8.
    EXPECT_EQ(a.kills, 8);
    EXPECT_EQ(a.campaign_mission[0], 4);
    EXPECT_EQ(a.campaign_mission[3], 2);
    EXPECT_EQ(a.allied_complete[0], 1);
    EXPECT_EQ(a.allied_complete[1], 1);
    EXPECT_EQ(a.allied_complete[2], 0);
    // Blanks and tabs of any length separate the values, so the third and tenth entries of "0
    // 0\t1 0 0 0 0 0 0 1" read as 1.
    EXPECT_EQ(a.central_complete[2], 1);
    EXPECT_EQ(a.central_complete[9], 1);
    EXPECT_EQ(a.central_mission, 6);
    EXPECT_EQ(a.allied_mission, 1);
    // The current pilot's central mission is also copied into the menu state.
    EXPECT_EQ(TvMenus().central_mission, 6);
    // videomode=2 of the current pilot becomes the configured mission mode.
    EXPECT_EQ(TvGetConfiguredMissionMode(), 2);
    const TvPilotRecord& b = roster().pilots[2];
    // The surname that is too long for its field is read as empty rather than cut short, so the
    // full name is the forenames alone.
    EXPECT_STREQ(b.sirname, "");
    EXPECT_STREQ(b.full_name, "Tom");
    // aircodh2 is an Allied plane, so this pilot's side is Allied.
    EXPECT_EQ(b.side, TV_SIDE_ALLIED);
    EXPECT_STREQ(b.favourite_plane, "aircodh2");
    EXPECT_EQ(b.score, 0); // malformed: the field keeps its default
    // Section CharacterN fills slot N-1: Character1 goes to slot 0 and Character3 to slot 2, while
    // slot 1 stays free.
    EXPECT_EQ(roster().used[0], 1);
    EXPECT_EQ(roster().used[1], 0);
    EXPECT_EQ(roster().used[2], 1);
    // current=3 in the file is one-based and becomes slot index 2.
    EXPECT_EQ(roster().current, 2);
}

TEST_F(Pilots, AMissingFileLeavesTheRosterAsItWas) {
    // Markers set before the load, to prove that a failed load touches nothing.
    roster().used[4] = 1;
    roster().current = 4;
    EXPECT_EQ(TvLoadPilots(), OM_E_FAIL);
    EXPECT_EQ(roster().used[4], 1);
    EXPECT_EQ(roster().current, 4);
}

TEST_F(Pilots, SavingMovesTheFirstPilotIntoSlotOneAndReadsBackTheSame) {
    // The only pilot sits in slot 2, so saving has to move it down.
    TvResetPilot(2);
    roster().used[2] = 1;
    roster().current = 2;
    TvPilotRecord& p = roster().pilots[2];
    std::snprintf(p.forenames, sizeof p.forenames, "Jean Paul");
    std::snprintf(p.sirname, sizeof p.sirname, "Dumont");
    std::snprintf(p.favourite_plane, sizeof p.favourite_plane, "spadx111");
    p.picture = 3;
    p.score = 120;
    p.current_campaign = 1;
    p.campaign_mission[1] = 4;
    p.allied_complete[0] = 1;
    p.central_complete[3] = 1;
    p.brit_kills = 2;
    p.german_kills = 9;
    p.times_played = 11;
    p.times_on_last_mission = 2;
    p.shots_fired = 400;
    p.shots_on_target = 90;
    p.mp_kills = 1;
    p.mp_deaths = 2;
    p.mp_score = 3;
    TvSetConfiguredMissionMode(1);
    // Saving compacts the roster: used pilots are written as Character1, Character2 and so on in
    // slot order, and the roster itself is moved to match.
    ASSERT_EQ(TvWritePilotsFile(), OM_S_OK);
    // The current pilot follows its record from slot 2 to slot 0.
    EXPECT_EQ(roster().current, 0);
    EXPECT_EQ(roster().used[2], 0);

    const std::string text = dir_.read_file(TV_PILOTS_FILE_NAME);
    // The expected offset of 1 means exactly one character comes before the first section header.
    EXPECT_EQ(text.find("[Character1]"), 1u) << text;
    EXPECT_EQ(text.find("[Character3]"), std::string::npos);
    // central_complete[3] set to 1 is written as the fourth of ten space-separated flags.
    EXPECT_NE(text.find("centralmissionsc=0 0 0 1 0 0 0 0 0 0"), std::string::npos);
    EXPECT_NE(text.find("mission1=4"), std::string::npos);
    EXPECT_EQ(text.find("mission0="), std::string::npos); // zero progress is not written
    // Slot 0 is written one-based as current=1.
    EXPECT_NE(text.find("current=1"), std::string::npos);

    // A copy is taken before the roster is cleared, so the read-back can be compared with what was
    // written.
    TvPilotRecord written = roster().pilots[0];
    TvClearPilotRoster();
    // The mode is set to 0 first, so the 1 expected after loading can only have come from the
    // file.
    TvSetConfiguredMissionMode(0);
    ASSERT_EQ(TvLoadPilots(), OM_S_OK);
    const TvPilotRecord& r = roster().pilots[0];
    EXPECT_STREQ(r.full_name, "Jean Paul Dumont");
    EXPECT_STREQ(r.forenames, written.forenames);
    EXPECT_STREQ(r.favourite_plane, "spadx111");
    EXPECT_EQ(r.side, TV_SIDE_ALLIED);
    // Member pointers walk every scalar field in turn and compare each with the written copy.
    for (auto field :
         {&TvPilotRecord::picture, &TvPilotRecord::score, &TvPilotRecord::current_campaign,
          &TvPilotRecord::brit_kills, &TvPilotRecord::german_kills, &TvPilotRecord::times_played,
          &TvPilotRecord::times_on_last_mission, &TvPilotRecord::shots_fired,
          &TvPilotRecord::shots_on_target, &TvPilotRecord::mp_kills, &TvPilotRecord::mp_deaths,
          &TvPilotRecord::mp_score})
        EXPECT_EQ(r.*field, written.*field);
    EXPECT_EQ(r.campaign_mission[1], 4);
    EXPECT_EQ(r.allied_complete[0], 1);
    EXPECT_EQ(r.central_complete[3], 1);
    EXPECT_EQ(roster().current, 0);
    EXPECT_EQ(TvGetConfiguredMissionMode(), 1);
}

// A roster that cannot be written (here the file's name is taken by a folder, which stops even
// a user who may write anywhere) is logged at every save and told to the player once, until a
// save works again.
TEST_F(Pilots, ARosterThatCannotBeSavedIsLoggedAndToldToThePlayer) {
    using testing::internal::CaptureStderr;
    using testing::internal::GetCapturedStderr;
    // Clears the once-only notice, so the first failure in this test tells the player again.
    TvResetSaveReports();
    ASSERT_EQ(TvOpenErrorLog((dir_ / TV_ERROR_LOG_NAME).c_str()), 1);
    TvResetPilot(0);
    roster().used[0] = 1;
    roster().current = 0;
    std::snprintf(roster().pilots[0].sirname, sizeof roster().pilots[0].sirname, "Marlow");
    // The exact line the player is expected to see on stderr: title, colon, text and newline.
    const std::string told = std::string(TV_UNSAVED_TITLE) + ": " + TV_PILOTS_UNSAVED_TEXT + "\n";
    // Counts matches, stepping one past each hit, so matches that overlap are each counted.
    const auto count = [](const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    };
    struct Save {
        bool folder_in_the_way;
        bool told;
    };
    // Fail and tell, fail silently, succeed, then fail and tell again: a save that works re-arms
    // the notice.
    const Save saves[] = {{true, true}, {true, false}, {false, false}, {true, true}};
    size_t failures = 0;
    for (const Save& save : saves) {
        // Labels each failing check with the count of failures so far, which tells the rounds
        // apart.
        SCOPED_TRACE(failures);
        // Removes the folder or file left by the round before, so every round starts from the same
        // state.
        std::filesystem::remove_all(dir_ / TV_PILOTS_FILE_NAME);
        // A folder under the file's name makes the write fail whatever the user's permissions.
        if (save.folder_in_the_way) std::filesystem::create_directory(dir_ / TV_PILOTS_FILE_NAME);
        CaptureStderr();
        const OmResult result = TvWritePilotsFile();
        EXPECT_EQ(GetCapturedStderr(), save.told ? told : "");
        if (save.folder_in_the_way) {
            EXPECT_EQ(result, OM_E_FAIL);
            ++failures;
        } else {
            EXPECT_EQ(result, OM_S_OK);
            EXPECT_NE(dir_.read_file(TV_PILOTS_FILE_NAME).find("sirname=Marlow"),
                      std::string::npos);
        }
        // The log is cumulative and gains one line for each failed save, notice or not.
        EXPECT_EQ(count(dir_.read_file(TV_ERROR_LOG_NAME), "Couldn't save characters.ini"),
                  failures);
    }
    TvCloseErrorLog();
}

TEST_F(Pilots, TheSideFollowsTheFavouritePlaneWithOrWithoutItsNetworkPrefix) {
    const struct {
        const char* plane;
        int32_t side;
    } planes[] = {
        {"aircodh2", TV_SIDE_ALLIED},        {"bristolscout", TV_SIDE_ALLIED},
        {"spadx111", TV_SIDE_ALLIED},        {"tavrincamel", TV_SIDE_ALLIED},
        {"handleypage", TV_SIDE_ALLIED},     {"junkers", TV_SIDE_CENTRAL},
        {"fokkertriplane", TV_SIDE_CENTRAL}, {"halberstadt", TV_SIDE_CENTRAL},
        {"gothagiv", TV_SIDE_CENTRAL},       {"albertross", TV_SIDE_CENTRAL},
    };
    for (const auto& p : planes) {
        EXPECT_EQ(TvSideOfPlane(p.plane), p.side) << p.plane;
        // The same plane with "multi" in front must give the same side.
        EXPECT_EQ(TvSideOfPlane((std::string("multi") + p.plane).c_str()), p.side) << p.plane;
    }
    // Only the whole prefix, in its own case, is left out.
    for (const char* other : {"", "multi", "Multiaircodh2", "multimultiaircodh2", "multaircodh2"})
        EXPECT_EQ(TvSideOfPlane(other), TV_SIDE_CENTRAL) << other;
    EXPECT_EQ(TvSideOfPlane(nullptr), TV_SIDE_CENTRAL);

    // A new pilot's plane as stored: the side comes back Allied after a restart.
    TvResetPilot(0);
    roster().used[0] = 1;
    TvPilotRecord& pilot = roster().pilots[0];
    std::snprintf(pilot.forenames, sizeof pilot.forenames, "Kit");
    // Stored with the network prefix, as new pilots have it.
    std::snprintf(pilot.favourite_plane, sizeof pilot.favourite_plane, "multitavrincamel");
    pilot.side = TV_SIDE_ALLIED;
    ASSERT_EQ(TvWritePilotsFile(), OM_S_OK);
    TvClearPilotRoster();
    ASSERT_EQ(TvLoadPilots(), OM_S_OK);
    EXPECT_STREQ(roster().pilots[0].favourite_plane, "multitavrincamel");
    // After the restart the side is worked out again from the prefixed plane and still comes back
    // Allied.
    EXPECT_EQ(roster().pilots[0].side, TV_SIDE_ALLIED);
}

TEST_F(Pilots, NamesSplitAtTheirLastBlank) {
    struct Case {
        const char* name;
        const char* forenames;
        const char* sirname;
    };
    // Worked cases: three words split into two forenames and a surname. A single word becomes the
    // surname with empty forenames.
    for (const Case& c : {Case{"anne marie laurent", "anne marie", "laurent"},
                          Case{"biggles", "", "biggles"}, Case{"a b", "a", "b"}}) {
        char forenames[64], sirname[64];
        TvSplitPilotName(c.name, forenames, sizeof forenames, sirname, sizeof sirname);
        EXPECT_STREQ(forenames, c.forenames) << c.name;
        EXPECT_STREQ(sirname, c.sirname) << c.name;
    }
}

TEST_F(Pilots, ANewPilotsNameIsTypedOnTheEntryPageAndSaved) {
    menutest::write_page(dir_, "menus/entername.html", {{"menus\\main.html", 100}});
    // Typed without Shift: letters come out in lower case; '*' is not allowed.
    add_pilot(0);
    // '*' is dropped and \x08 erases the U just typed, so "jean du" plus "val" gives "jean dval".
    // \r ends the entry.
    type("JEAN* DU\x08VAL\r");
    // The argument 2 is checked against slot index 1 here, as 3 is against index 2 in the next
    // test.
    ASSERT_EQ(TvRunCreatePilot(2), OM_S_OK);
    const TvPilotRecord& p = roster().pilots[1];
    EXPECT_STREQ(p.forenames, "jean");
    EXPECT_STREQ(p.sirname, "dval");
    EXPECT_EQ(roster().used[1], 1);
    EXPECT_EQ(p.picture, 8);
    EXPECT_STREQ(p.favourite_plane, TV_DEFAULT_FAVOURITE_PLANE);
    // The text-entry flag is down again once the page is left.
    EXPECT_EQ(TvGetTextEntryFlag(), 0);
    // A created pilot is saved to disk at once.
    EXPECT_NE(dir_.read_file(TV_PILOTS_FILE_NAME).find("sirname=dval"), std::string::npos);
}

TEST_F(Pilots, ClickingALinkCancelsTheNameEntryAndLeavesTheSlotFree) {
    menutest::write_page(dir_, "menus/entername.html", {{"menus\\main.html", 480}});
    type("BOB");
    // Clicking the page's link before any Enter leaves the entry unfinished.
    post_click();
    EXPECT_EQ(TvRunCreatePilot(3), OM_E_FAIL);
    EXPECT_EQ(roster().used[2], 0);
    // A cancelled creation writes no file.
    EXPECT_FALSE(std::filesystem::exists(dir_ / TV_PILOTS_FILE_NAME));
}

} // namespace
