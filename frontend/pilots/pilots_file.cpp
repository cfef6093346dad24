// Reading and writing characters.ini.
#include "frontend/pilots/pilots_file.h"

#include "framework/containers/property_sheet.h"
#include "framework/core/com_ref.h"
#include "framework/core/object_manager.h"
#include "framework/platform/file_replace.h"
#include "framework/platform/file_storage.h"
#include "frontend/menus/menu_state.h"
#include "frontend/menus/pilot_roster.h"
#include "frontend/setup/cheat_gate.h"
#include "frontend/startup/unsaved_files.h"
#include "frontend/video/video_modes.h"
#include "frontend/video/video_startup.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Loads and saves the pilot roster as a property sheet with one section per used slot, named
// Character1 upward, plus a meta section holding the 1-based current slot. Loading walks every
// slot and reads each section it finds into that slot's roster record. It does this through small
// readers that keep a preset default when a key is missing or malformed, and then reads the
// current slot. Saving first moves a lone pilot into slot 0, builds a whole new sheet from the
// roster and puts it in place with OmReplaceFile. Both paths end by handing each slot's campaign
// progress to the cheat gate, which on a save happens only once the file is written.
constexpr uint32_t name_limit = 31;
constexpr char meta_section[] = "meta";
constexpr char current_key[] = "current";

constexpr char multi_prefix[] = "multi";
// TvSideOfPlane matches these exactly and case-sensitively after dropping any "multi" prefix; any
// other id counts as Central.
const char* const allied_planes[] = {"aircodh2", "bristolscout", "spadx111", "tavrincamel",
                                     "handleypage"};

struct IntKey {
    const char* key;
    // A member pointer into TvPilotRecord, so one loop can read or write every listed counter by
    // its key.
    int32_t TvPilotRecord::*field;
};

// The counters read with a default of 0 (picture has its own default).
const IntKey counters[] = {
    {"score", &TvPilotRecord::score},
    {"currentcampaign", &TvPilotRecord::current_campaign},
    {"britkills", &TvPilotRecord::brit_kills},
    {"germankills", &TvPilotRecord::german_kills},
    {"deaths", &TvPilotRecord::deaths},
    {"missionswon", &TvPilotRecord::missions_won},
    {"missionslost", &TvPilotRecord::missions_lost},
    {"timesplayed", &TvPilotRecord::times_played},
    {"shotsfired", &TvPilotRecord::shots_fired},
    {"shotsontarget", &TvPilotRecord::shots_on_target},
    {"timesonlastmission", &TvPilotRecord::times_on_last_mission},
    {"mpkills", &TvPilotRecord::mp_kills},
    {"mpdeaths", &TvPilotRecord::mp_deaths},
    {"mpscore", &TvPilotRecord::mp_score},
};

// The keys written after the campaign progress, in file order.
const IntKey written_after_progress[] = {
    {"germankills", &TvPilotRecord::german_kills},
    {"britkills", &TvPilotRecord::brit_kills},
    {"deaths", &TvPilotRecord::deaths},
    {"missionswon", &TvPilotRecord::missions_won},
    {"missionslost", &TvPilotRecord::missions_lost},
    {"timesplayed", &TvPilotRecord::times_played},
    {"timesonlastmission", &TvPilotRecord::times_on_last_mission},
    {"shotsontarget", &TvPilotRecord::shots_on_target},
    {"shotsfired", &TvPilotRecord::shots_fired},
    {"mpkills", &TvPilotRecord::mp_kills},
    {"mpdeaths", &TvPilotRecord::mp_deaths},
    {"mpscore", &TvPilotRecord::mp_score},
};

// Slots are 0-based in the roster but 1-based in the file: slot 0 is section Character1.
std::string section_name(int32_t slot) {
    return "Character" + std::to_string(slot + 1);
}

// A zero length cannot tell an empty value from a failed read, so a two-byte probe read decides:
// if it fails the result is false, otherwise the value is the empty string. Longer values get a
// buffer one byte past the reported length, for the terminator.
bool get_text(IPropertySheet* sheet, const char* key, std::string* out) {
    const uint32_t length = sheet->GetStringLength(key);
    if (length == 0) {
        char probe[2] = "";
        if (sheet->GetString(key, probe, sizeof probe) < 0) return false;
        out->clear();
        return true;
    }
    std::vector<char> text(length + 1);
    if (sheet->GetString(key, text.data(), uint32_t(text.size())) < 0) return false;
    out->assign(text.data());
    return true;
}

// A decimal value: the field keeps what a malformed number scans to (nothing: unchanged).
bool read_int(IPropertySheet* sheet, const char* key, int32_t* field) {
    std::string text;
    if (!get_text(sheet, key, &text)) return false;
    int value = 0;
    // sscanf takes the leading digits, so "12abc" stores 12, while "abc" leaves the field
    // unchanged and still returns true.
    if (std::sscanf(text.c_str(), "%d", &value) == 1) *field = value;
    return true;
}

// A name of at most 31 characters; a longer value is not read.
void read_name(IPropertySheet* sheet, const char* key, char* field, size_t size) {
    std::string text;
    // The 31-character limit is checked on the raw text, and snprintf still truncates to the field
    // size if that is smaller.
    if (!get_text(sheet, key, &text) || text.size() > name_limit) return;
    std::snprintf(field, size, "%s", text.c_str());
}

void read_flags(IPropertySheet* sheet, const char* key, int32_t* flags) {
    std::string text;
    if (!get_text(sheet, key, &text)) return;
    // Fields fill left to right until the text stops parsing: "1 0 1" sets only the first three,
    // and the other seven keep what they held, which read_pilot zeroes first.
    std::sscanf(text.c_str(), "%d %d %d %d %d %d %d %d %d %d", &flags[0], &flags[1], &flags[2],
                &flags[3], &flags[4], &flags[5], &flags[6], &flags[7], &flags[8], &flags[9]);
}

std::string flags_text(const int32_t* flags) {
    // Ten values of at most 11 characters each, such as -2147483648, plus nine blanks make 119
    // characters, which fits the 160-byte buffer.
    char text[160];
    std::snprintf(text, sizeof text, "%d %d %d %d %d %d %d %d %d %d", flags[0], flags[1], flags[2],
                  flags[3], flags[4], flags[5], flags[6], flags[7], flags[8], flags[9]);
    return text;
}

void set_int(IPropertySheet* sheet, const char* key, int32_t value) {
    sheet->SetString(key, std::to_string(value).c_str());
}

void read_pilot(IPropertySheet* sheet, int32_t slot, TvPilotRecord& pilot) {
    TvMenuState& m = TvMenus();
    read_name(sheet, "forenames", pilot.forenames, sizeof pilot.forenames);
    read_name(sheet, "sirname", pilot.sirname, sizeof pilot.sirname);
    // The full name keeps the blank between forenames and surname.
    std::string full = pilot.forenames;
    // The blank goes in only when both parts are present: "John" and "Smith" give "John Smith",
    // and an empty forename gives just "Smith".
    if (!full.empty() && pilot.sirname[0]) full += ' ';
    full += pilot.sirname;
    std::snprintf(pilot.full_name, sizeof pilot.full_name, "%s", full.c_str());

    // The default plane is set first because read_name leaves the field alone when the key is
    // unreadable or longer than 31 characters.
    std::snprintf(pilot.favourite_plane, sizeof pilot.favourite_plane, "%s",
                  TV_DEFAULT_FAVOURITE_PLANE);
    read_name(sheet, "favouriteplane", pilot.favourite_plane, sizeof pilot.favourite_plane);

    // Missions start at 1 and the completion flags at zero, so a section without these keys reads
    // as a fresh campaign.
    pilot.allied_mission = 1;
    pilot.central_mission = 1;
    std::memset(pilot.allied_complete, 0, sizeof pilot.allied_complete);
    std::memset(pilot.central_complete, 0, sizeof pilot.central_complete);
    read_flags(sheet, "alliedmissionsc", pilot.allied_complete);
    read_flags(sheet, "centralmissionsc", pilot.central_complete);
    int32_t mission = 0;
    // Because mission starts at 0, a malformed value fails the > 0 test and the default 1 stays.
    // Only a positive value also reaches the shared menu state, where the last section read wins.
    if (read_int(sheet, "alliedmission", &mission) && mission > 0) {
        pilot.allied_mission = mission;
        m.allied_mission = mission;
    }
    mission = 0;
    if (read_int(sheet, "centralmission", &mission) && mission > 0) {
        pilot.central_mission = mission;
        m.central_mission = mission;
    }
    // The side is worked out after the plane is read, so it follows the stored favourite or else
    // the default.
    pilot.side = TvSideOfPlane(pilot.favourite_plane);

    int32_t mode = 0;
    // read_int reports true even for an unparsable value, which then sets mode 0; the mode is
    // global, so each section read replaces the one before.
    if (read_int(sheet, "videomode", &mode)) TvSetConfiguredMissionMode(mode);

    // Picture defaults to 8, unlike the counters below, which default to 0.
    pilot.picture = 8;
    read_int(sheet, "picture", &pilot.picture);
    for (const IntKey& k : counters) {
        pilot.*k.field = 0;
        read_int(sheet, k.key, &(pilot.*k.field));
    }
    // All 32 campaign entries are zeroed before reading, which matches write_pilot leaving out
    // zero entries.
    for (int32_t i = 0; i < 32; ++i) {
        pilot.campaign_mission[i] = 0;
        const std::string key = "mission" + std::to_string(i);
        read_int(sheet, key.c_str(), &pilot.campaign_mission[i]);
    }
    // Total kills are derived here, and write_pilot stores only the two parts.
    pilot.kills = pilot.brit_kills + pilot.german_kills;
    // A slot is marked used once its section has been read.
    TvGetPilotRoster().used[slot] = 1;
}

void write_pilot(IPropertySheet* sheet, const TvPilotRecord& pilot) {
    sheet->SetString("forenames", pilot.forenames);
    sheet->SetString("sirname", pilot.sirname);
    sheet->SetString("favouriteplane", pilot.favourite_plane);
    sheet->SetString("alliedmissionsc", flags_text(pilot.allied_complete).c_str());
    sheet->SetString("centralmissionsc", flags_text(pilot.central_complete).c_str());
    // Every pilot section gets the same global mode, not a value of its own.
    set_int(sheet, "videomode", TvGetConfiguredMissionMode());
    set_int(sheet, "picture", pilot.picture);
    set_int(sheet, "score", pilot.score);
    set_int(sheet, "currentcampaign", pilot.current_campaign);
    for (int32_t i = 0; i < 32; ++i) {
        // Zero entries are left out; read_pilot reads an absent entry back as 0.
        if (pilot.campaign_mission[i] == 0) continue;
        const std::string key = "mission" + std::to_string(i);
        set_int(sheet, key.c_str(), pilot.campaign_mission[i]);
    }
    // The order here differs from counters: score and currentcampaign come before the mission
    // entries, and these keys follow them.
    for (const IntKey& k : written_after_progress) set_int(sheet, k.key, pilot.*k.field);
}

// Slot 0 filled from the first used slot when it is empty.
void compact_roster() {
    TvPilotRoster& roster = TvGetPilotRoster();
    if (roster.used[0]) return;
    const int32_t first = TvFirstUsedPilot();
    // When TvFirstUsedPilot gives 0 or a negative value, nothing is moved.
    if (first <= 0) return;
    // Example: slots 0 and 1 empty, slot 2 used and current. Slot 2's record moves to slot 0, slot
    // 2 is zeroed and marked unused, and current becomes 0.
    roster.pilots[0] = roster.pilots[first];
    std::memset(&roster.pilots[first], 0, sizeof roster.pilots[first]);
    roster.used[0] = 1;
    roster.used[first] = 0;
    if (roster.current == first) roster.current = 0;
}

// The cheat gate follows the roster.
void report_progress() {
    const TvPilotRoster& roster = TvGetPilotRoster();
    std::vector<TvPilotCampaignProgress> progress(TV_PILOT_SLOTS);
    for (int32_t i = 0; i < TV_PILOT_SLOTS; ++i) {
        progress[i].occupied = roster.used[i] != 0;
        const int32_t campaign = roster.pilots[i].current_campaign;
        // The mission number is the one for the pilot's current campaign, or 0 when
        // current_campaign is outside 0 to 31; every slot gets an entry, used or not.
        progress[i].mission_number =
            campaign >= 0 && campaign < 32 ? roster.pilots[i].campaign_mission[campaign] : 0;
    }
    TvSetPilotProgress(std::move(progress));
}

} // namespace

// Mend: the stored favourite plane carries the network kinds' "multi" prefix, which the bare
// ids of the Allied planes lack; compared as stored, every reloaded pilot would be Central.
int32_t TvSideOfPlane(const char* plane) {
    // A null plane counts as Central.
    if (!plane) return TV_SIDE_CENTRAL;
    // A leading "multi" is skipped, so "multispadx111" is compared as "spadx111" and counts as
    // Allied.
    if (std::strncmp(plane, multi_prefix, sizeof multi_prefix - 1) == 0)
        plane += sizeof multi_prefix - 1;
    for (const char* allied : allied_planes)
        if (std::strcmp(plane, allied) == 0) return TV_SIDE_ALLIED;
    return TV_SIDE_CENTRAL;
}

OmResult TvLoadPilots() {
    ComRef<IFileStorage> storage;
    // Every failure returns before the roster is touched.
    if (OmCreate(CLSID_FileStorage, IID_IFileStorage, storage.put()) < 0) return OM_E_FAIL;
    ComRef<IByteStream> file;
    if (storage->Open(TV_PILOTS_FILE_NAME, OM_OPEN_READ, OM_OPEN_TEXT, file.put()) < 0 || !file)
        return OM_E_FAIL;
    ComRef<IPropertySheet> sheet;
    if (OmCreate(CLSID_PropertySheet, IID_IPropertySheet, sheet.put()) < 0 ||
        sheet->Load(file.get()) < 0)
        return OM_E_FAIL;

    TvPilotRoster& roster = TvGetPilotRoster();
    for (int32_t slot = 0; slot < TV_PILOT_SLOTS; ++slot) {
        // A slot without its section is skipped, and its record and used flag stay as they were.
        if (sheet->SetSection(section_name(slot).c_str()) < 0) continue;
        read_pilot(sheet.get(), slot, roster.pilots[slot]);
    }
    roster.current = -1;
    int32_t current = 0;
    // The stored slot is 1-based, so 3 becomes slot 2. An unreadable meta section or key leaves
    // -1, and a malformed value leaves current at 0, which also gives -1.
    if (sheet->SetSection(meta_section) >= 0 && read_int(sheet.get(), current_key, &current))
        roster.current = current - 1;
    report_progress();
    return OM_S_OK;
}

namespace {

// The source label passed, with __LINE__, to the save report.
constexpr char source_name[] = "tvnetmenu";

OmResult write_roster() {
    ComRef<IFileStorage> storage;
    if (OmCreate(CLSID_FileStorage, IID_IFileStorage, storage.put()) < 0) return OM_E_FAIL;
    ComRef<IPropertySheet> sheet;
    if (OmCreate(CLSID_PropertySheet, IID_IPropertySheet, sheet.put()) < 0) return OM_E_FAIL;
    // A new sheet starts in an unnamed section, which the file does not have.
    if (sheet->SetSection("") >= 0) sheet->RemoveSection();

    // Compacting runs before the loop, so a pilot moved into slot 0 is written as Character1 and
    // its old section is not written.
    compact_roster();
    const TvPilotRoster& roster = TvGetPilotRoster();
    for (int32_t slot = 0; slot < TV_PILOT_SLOTS; ++slot) {
        // Unused slots get no section, and the sheet starts empty, so sections for slots no longer
        // used do not reach the new file.
        if (!roster.used[slot]) continue;
        if (sheet->UseSection(section_name(slot).c_str()) < 0) return OM_E_FAIL;
        write_pilot(sheet.get(), roster.pilots[slot]);
    }
    if (sheet->UseSection(meta_section) < 0) return OM_E_FAIL;
    // Written 1-based, so no current pilot (-1) is stored as 0, which TvLoadPilots reads back as
    // -1.
    set_int(sheet.get(), current_key, roster.current + 1);

    // The new text replaces the file only once it is all on the disk: a failure leaves the
    // file as it was.
    const OmResult r = OmReplaceFile(storage.get(), TV_PILOTS_FILE_NAME, OM_OPEN_TEXT,
                                     [&](IByteStream* file) { return sheet->Save(file); });
    if (r < 0) return r;
    // The cheat gate learns of the new progress only once the file is written.
    report_progress();
    return OM_S_OK;
}

} // namespace

// A roster that cannot be written is reported to the player: the pilots made or changed
// would be gone at the next start.
OmResult TvWritePilotsFile() {
    // write_roster runs first. Its result, with this file's source label and line, goes to
    // TvReportSave, and the caller gets what TvReportSave returns.
    return TvReportSave(TvKeptFile::pilots, write_roster(), source_name, __LINE__);
}
