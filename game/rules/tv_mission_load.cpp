// Reading mission.ini: the map, offset, goals, time limit, reinforcements, the archetype of
// every kind the mission names, and the ground, air and vehicle entries.
#include "engine/world/lg_world.h"
#include "framework/core/com_ref.h"
#include "framework/core/object_manager.h"
#include "framework/platform/file_storage.h"
#include "game/rules/tavrin_ai_plane.h"
#include "game/rules/tavrin_mission.h"
#include "game/rules/tv_game.h"
#include "game/rules/tv_mission_classes.h"
#include "game/rules/tv_mission_values.h"
#include "game/tv_frontend_services.h"
#include "game/world/tv_data_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace tvmission;

namespace {

constexpr const char* kSource = "tvopmission";
// The budget is split between the load steps: half, 2000, goes to the map, and a quarter, 1000,
// goes to each later texture list.
constexpr int32_t kTextureBudget = 4000;
// When the file gives no offset, the world's lowest corner is moved this far down on each axis and
// used instead.
constexpr float kDefaultOffsetMargin = 100.0f;
constexpr uint32_t kMapNameLimit = 64;
// The ground list may be longer; the air and vehicle lists are read into the same buffer with the
// smaller limit.
constexpr uint32_t kGroundListLimit = 512;
constexpr uint32_t kKindListLimit = 256;
constexpr uint32_t kEntryNameLimit = 64;
constexpr uint32_t kPlayersGroupBit = 1u << kTvGroupPlayers;
constexpr int32_t kPlayerGroupsWithSideA = 258; // groups 1 and 8
constexpr int32_t kPlayerGroupsWithSideB = 514; // groups 1 and 9
// The one ground kind whose archetype is also flagged as a takeoff point.
constexpr const char* kTakeoffPointKind = "takeoffpoint";

} // namespace

ComRef<IFileStorage> TvMissionStorage() {
    return TvDataStorage();
}

namespace {

// The mission file in a property sheet; null on failure. A damaged copy of one of the three
// protected missions ends the program; any other mission reads on.
ComRef<IPropertySheet> open_mission(int32_t number) {
    // For mission 7 the path is missions\7\mission.ini, opened as text.
    char path[64];
    std::snprintf(path, sizeof(path), "missions\\%d\\mission.ini", number);
    ComRef<IFileStorage> storage = TvMissionStorage();
    if (!storage) return {};
    ComRef<IByteStream> stream;
    const OmResult r = storage->Open(path, OM_OPEN_READ, OM_OPEN_TEXT, stream.put());
    if (r < 0 || !stream) {
        TvLogError2(kSource, __LINE__, "Could not open mission file:", path);
        return {};
    }
    // Negative results were handled above, so here the integrity result is a success code and the
    // file did open. Only missions 101 to 103 stop at this point.
    if (r == OM_S_INTEGRITY_FAILED && number >= 101 && number <= 103) {
        TvFatalDamagedFiles(kSource, __LINE__, path);
        return {};
    }
    ComRef<IPropertySheet> sheet;
    if (OmCreate(CLSID_PropertySheet, IID_IPropertySheet, sheet.put()) < 0) return {};
    // A sheet that loads only in part is still returned, with whatever it could read.
    if (sheet->Load(stream.get()) < 0)
        TvLogError2(kSource, __LINE__, "Could not read the whole mission file:", path);
    return sheet;
}

// The names "<prefix>0", "<prefix>1", ... in turn: the entry sections are looked up by index
// well over a thousand times per mission, so each name is the last one counted up in place.
class IndexedSection {
public:
    explicit IndexedSection(const char* prefix) : digits_(std::strlen(prefix)), end_(digits_ + 1) {
        std::memcpy(text_, prefix, digits_);
        text_[digits_] = '0';
        text_[end_] = '\0';
    }
    const char* name() const { return text_; }
    // Adds one to the digits in place, carrying through nines. "ground41" becomes "ground42".
    // "ground9" becomes "ground10": the 9 is zeroed, no digit is left to raise, so "1" is written
    // and a "0" appended.
    void next() {
        size_t at = end_;
        while (at > digits_ && text_[at - 1] == '9') text_[--at] = '0';
        if (at > digits_) {
            ++text_[at - 1];
            return;
        }
        // All nines: one digit more, "1" followed by the zeros.
        text_[digits_] = '1';
        text_[end_++] = '0';
        text_[end_] = '\0';
    }

private:
    char text_[32]{};
    size_t digits_, end_;
};

// The blank-separated names of a list value, in order.
template <class Visit>
void for_each_name(char* list, Visit visit) {
    // strtok writes terminators into list and keeps its position in hidden state, so the caller's
    // buffer is changed and no other strtok walk may run in between. A visit that returns false
    // stops the walk.
    for (char* name = std::strtok(list, " \t"); name; name = std::strtok(nullptr, " \t"))
        if (!visit(name)) return;
}

// Copies at most kTvMissionNameSize - 1 characters and always terminates, so a longer name is cut.
void store_name(char (&slot)[kTvMissionNameSize], const char* name) {
    std::strncpy(slot, name, kTvMissionNameSize - 1);
    slot[kTvMissionNameSize - 1] = '\0';
}

// Linear search for an exact match. The first match wins, and -1 means the name is absent.
int32_t find_name(const char (*names)[kTvMissionNameSize], int32_t count, const char* name) {
    for (int32_t i = 0; i < count; ++i)
        if (std::strcmp(names[i], name) == 0) return i;
    return -1;
}

// The fields every entry section carries; absent keys leave the field as it was.
void read_placement(IPropertySheet* sheet, TvCreateDescriptor& entry, const LgVector& offset,
                    int32_t& largest_id) {
    // The largest id across all entry kinds is tracked so that LoadMission can start next_id above
    // it. Only the position is moved by the mission offset; the orientation vectors are taken as
    // written.
    if (read_int(sheet, "id", &entry.id) && entry.id > largest_id) largest_id = entry.id;
    if (read_vector(sheet, "pos", &entry.matrix.pos)) {
        entry.matrix.pos.x += offset.x;
        entry.matrix.pos.y += offset.y;
        entry.matrix.pos.z += offset.z;
    }
    read_vector(sheet, "up", &entry.matrix.up);
    read_vector(sheet, "at", &entry.matrix.at);
    read_vector(sheet, "right", &entry.matrix.right);
    // The matrix flags are cleared every time, whatever the entry held.
    entry.matrix.flags = 0;
}

float kind_endurance(ITvObject* kind) {
    uintptr_t value = 0;
    // The property holds a pointer to a float. A failed read or a null pointer gives 0.
    if (kind->GetProperty(kTvPropEndurance, &value) < 0 || !value) return 0.0f;
    return *reinterpret_cast<const float*>(value);
}

uint32_t kind_flags(ITvObject* kind) {
    uintptr_t value = 0;
    // A failed read leaves value at 0, so the kind then has no flags.
    kind->GetProperty(kTvPropFlags, &value);
    return static_cast<uint32_t>(value);
}

const TvFlightTable* kind_flight_table(ITvObject* kind) {
    uintptr_t value = 0;
    if (kind->GetProperty(kTvPlanePropFlightTable, &value) < 0) return nullptr;
    return reinterpret_cast<const TvFlightTable*>(value);
}

// The result code is logged as eight hex digits after the name and class.
void log_create_failure(const char* kind, const char* name, OmResult r) {
    char detail[96];
    std::snprintf(detail, sizeof(detail), "%s (%s, 0x%08x)", name, kind, static_cast<uint32_t>(r));
    TvLogError2(kSource, __LINE__, "Could not create the archetype", detail);
}

} // namespace

namespace tvmission {

// *out changes only when the value parses. On failure it keeps its old value, which is what lets
// callers set defaults before reading.
bool read_int(IPropertySheet* sheet, const char* key, int32_t* out) {
    char value[kValueSize];
    if (sheet->GetString(key, value, sizeof(value)) < 0) return false;
    return std::sscanf(value, "%d", out) == 1;
}

bool read_float(IPropertySheet* sheet, const char* key, float* out) {
    char value[kValueSize];
    if (sheet->GetString(key, value, sizeof(value)) < 0) return false;
    return std::sscanf(value, "%f", out) == 1;
}

// Succeeds once x parses. "5 6" sets x and y and leaves z as it was.
bool read_vector(IPropertySheet* sheet, const char* key, LgVector* out) {
    char value[kValueSize];
    if (sheet->GetString(key, value, sizeof(value)) < 0) return false;
    return std::sscanf(value, "%f%f%f", &out->x, &out->y, &out->z) > 0;
}

bool read_text(IPropertySheet* sheet, const char* key, char* out, uint32_t size) {
    return sheet->GetString(key, out, size) >= 0;
}

// These wrappers accept a null kind and then give 0.
float archetype_endurance(ITvObject* kind) {
    return kind ? kind_endurance(kind) : 0.0f;
}

// The high speed comes from the kind's flight table; without a table it is 0.
float archetype_high_speed(ITvObject* kind) {
    const TvFlightTable* table = kind ? kind_flight_table(kind) : nullptr;
    return table ? table->high_speed : 0.0f;
}

uint32_t archetype_flags(ITvObject* kind) {
    return kind ? kind_flags(kind) : 0;
}

} // namespace tvmission

// Fills this object from the numbered mission file. It unloads the earlier mission, loads the map
// and its world, then reads the settings sections, the kinds and the entries, in that order, since
// entries name kinds and their positions use the offset. player_plane_name is read and may be
// written by read_air_entries. A failure of the map or the kinds returns an error and leaves the
// mission only partly filled.
OmResult TavrinMission::LoadMission(int32_t number, char* player_plane_name) {
    ComRef<IPropertySheet> sheet = open_mission(number);
    if (!sheet) return OM_E_FAIL;
    TvShowLoadingProgress(0.1f);

    // A mission loaded again lets go of what the earlier load made.
    Unload();
    // Counts and failure marks are reset after Unload, so the kind and entry tables start empty.
    ground_kind_count = vehicle_kind_count = plane_kind_count = 0;
    std::memset(plane_kind_failed, 0, sizeof(plane_kind_failed));
    ground_entry_count = vehicle_entry_count = air_entry_count = 0;
    const int32_t map_budget = kTextureBudget / 2;
    const int32_t object_budget = kTextureBudget / 4;

    music_track = 0;
    // A missing [music] section or track key leaves track 0.
    if (sheet->SetSection("music") >= 0) read_int(sheet.get(), "track", &music_track);

    // A mission without its map has no world to place anything in.
    if (sheet->SetSection("map") < 0) {
        TvLogError(kSource, __LINE__, "The mission has no [map] section");
        return OM_E_FAIL;
    }
    char map[kMapNameLimit];
    // The name must fit kTvMissionNameSize, because store_name would cut a longer name when
    // storing it.
    if (!read_text(sheet.get(), "map", map, sizeof(map)) || map[0] == '\0' ||
        std::strlen(map) >= kTvMissionNameSize) {
        TvLogError(kSource, __LINE__, "The mission's map name is missing or too long");
        return OM_E_FAIL;
    }
    ITvBSPLandscape* made = nullptr;
    if (OmCreate(CLSID_TavrinBSPLandscape, IID_ITvBSPLandscape, &made) < 0 || !made) {
        TvLogError(kSource, __LINE__, "Could not create the landscape");
        return OM_E_FAIL;
    }
    landscape = made;
    LoadTextureList(map, map_budget);
    TvShowLoadingProgress(0.13f);
    if (landscape->LoadMap(map) < 0) {
        TvLogError2(kSource, __LINE__, "Could not load the map:", map);
        return OM_E_FAIL;
    }
    LgWorld* world = nullptr;
    landscape->GetWorld(&world);
    store_name(map_name, map);

    // Still in [map]. For example, a world whose box starts at (-500, 0, 200) gets the offset
    // (-600, -100, 100), which is added to every entry and goal position.
    if (!read_vector(sheet.get(), "offset", &offset)) {
        offset = {};
        if (world) {
            const LgBBox* box = LgWorldGetBoundingBox(world);
            offset = {box->inf.x - kDefaultOffsetMargin, box->inf.y - kDefaultOffsetMargin,
                      box->inf.z - kDefaultOffsetMargin};
        }
    }
    // The default is set before the read, which only changes it when the key parses.
    safe_height = kTvDefaultSafeHeight;
    read_float(sheet.get(), "safeheight", &safe_height);

    for (float& goal : group_goals) goal = 0.0f;
    time_limit = 0.0f;
    if (sheet->SetSection("mission") >= 0) {
        // Goals come from the keys Group0, Group1 and so on; a missing key leaves that goal at 0.
        for (int32_t g = 0; g < kTvMissionGroupGoals; ++g) {
            char key[16];
            std::snprintf(key, sizeof(key), "Group%d", g);
            read_float(sheet.get(), key, &group_goals[g]);
        }
        read_float(sheet.get(), "timelimit", &time_limit);
    }
    elapsed = 0.0f;
    TvShowLoadingProgress(0.15f);

    reinforcement_count = 0;
    if (sheet->SetSection("reinforcements") >= 0) {
        // Thresholds are read from the keys 1, 2, ... and stop at the first missing or unparsable
        // one: with keys 1, 2 and 4, the count is 2.
        for (int32_t k = 1; k <= kTvMissionMaxReinforcements; ++k) {
            char key[16];
            std::snprintf(key, sizeof(key), "%d", k);
            if (!read_int(sheet.get(), key, &reinforcement_thresholds[k - 1])) break;
            reinforcement_count = k;
        }
    }
    TvShowLoadingProgress(0.2f);

    LoadTextureList("objects", object_budget);
    const OmResult kinds = read_archetypes(sheet.get());
    // A kind that cannot be created ends the load. A plane kind that was created but failed to
    // load is checked after the air entries.
    if (kinds < 0) return kinds;

    int32_t largest_id = 0;
    read_ground_entries(sheet.get(), largest_id);
    // Ground entries are read first and vehicles last, and all of them feed largest_id.
    read_air_entries(sheet.get(), player_plane_name, largest_id);
    // A kind that could not be loaded only stays out of the mission: a plane of it (the
    // player's above all) would fly with no model to show.
    for (int32_t i = 0; i < air_entry_count; ++i) {
        const int32_t kind = air_entries[i].archetype_index;
        if (plane_kind_failed[kind]) {
            TvLogError2(kSource, __LINE__,
                        "A plane of the mission could not be loaded:", plane_kind_names[kind]);
            return OM_E_FAIL;
        }
    }
    read_vehicle_entries(sheet.get(), largest_id);

    create_text_chain();
    editor = {};
    load_goal_icons();
    // New objects get ids above every id the file named. If the largest was 120, next_id is 121;
    // with no ids at all, it is 1.
    next_id = largest_id + 1;
    return OM_S_OK;
}

// Removes the air entries flagged as the player's or placed in the players group. The rest keep
// their order and their file names, the freed tail is cleared, and the count removed is returned.
// The client game calls it between the load and Start. Example: A, P, B with P a player entry
// leaves A, B and returns 1.
int32_t TavrinMission::DropPlayerEntries() {
    int32_t kept = 0;
    for (int32_t i = 0; i < air_entry_count; ++i) {
        const TvMissionAirEntry& entry = air_entries[i];
        if ((entry.flags & kTvFlagPlayerPlane) != 0 || (entry.group_mask & kPlayersGroupBit) != 0)
            continue;
        // An entry moves only after an earlier one was dropped, and its file name moves with it,
        // so the two tables stay aligned.
        if (kept != i) {
            air_entries[kept] = entry;
            std::memcpy(air_file_names[kept], air_file_names[i], sizeof(air_file_names[kept]));
        }
        ++kept;
    }
    const int32_t dropped = air_entry_count - kept;
    for (int32_t i = kept; i < air_entry_count; ++i) {
        air_entries[i] = {};
        std::memset(air_file_names[i], 0, sizeof(air_file_names[i]));
    }
    air_entry_count = kept;
    return dropped;
}

// Makes one archetype per name in the ground, air and vehicle lists, in that order, each list
// bounded by its table size; names past the bound are ignored. A creation failure stops its list
// and returns the error. A ground or vehicle kind whose object fails to load still stays in the
// table, and a plane that fails to load is kept but marked in plane_kind_failed.
OmResult TavrinMission::read_archetypes(IPropertySheet* sheet) {
    // A mission without this section has no kinds, and that is not a failure.
    if (sheet->SetSection("archetypes") < 0) return OM_S_OK;
    LgWorld* world = nullptr;
    if (landscape) landscape->GetWorld(&world);

    char list[kGroundListLimit];
    if (read_text(sheet, "ground", list, sizeof(list))) {
        OmResult failure = OM_S_OK;
        for_each_name(list, [&](const char* name) {
            if (ground_kind_count >= kTvMissionMaxGroundKinds) return false;
            TvGroundKindLoading* kind = nullptr;
            const OmResult r =
                OmCreateInstance(CLSID_TavrinGroundObject, nullptr, 0, IID_ITvGroundObject,
                                 reinterpret_cast<void**>(&kind));
            if (r < 0 || !kind) {
                log_create_failure("TavrinGroundObject", name, r);
                // A null object returned with a success code still counts as a failure.
                failure = r < 0 ? r : OM_E_FAIL;
                return false;
            }
            kind->Create(nullptr);
            const bool takeoff = std::strcmp(name, kTakeoffPointKind) == 0;
            kind->SetProperty(kTvPropFlags, takeoff ? kTvFlagTakeoffPoint | kTvFlagFromMission
                                                    : kTvFlagFromMission);
            kind->LoadObject(name);
            ground_kinds[ground_kind_count] = kind;
            store_name(ground_kind_names[ground_kind_count], name);
            ++ground_kind_count;
            // Progress grows by 0.002 per ground kind, so the 50th kind shows 0.5.
            TvShowLoadingProgress(0.4f + 0.002f * static_cast<float>(ground_kind_count));
            return true;
        });
        if (failure < 0) return failure;
    }

    LoadTextureList("planes", kTextureBudget / 4);
    // The section is selected again before each list, so every read starts from [archetypes]
    // whatever the loading in between did.
    sheet->SetSection("archetypes");
    if (read_text(sheet, "air", list, kKindListLimit)) {
        OmResult failure = OM_S_OK;
        for_each_name(list, [&](const char* name) {
            if (plane_kind_count >= kTvMissionMaxPlaneKinds) return false;
            ITvAIPlane* kind = nullptr;
            const OmResult r = OmCreateInstance(CLSID_TavrinAIPlane, nullptr, 0, IID_ITvAIPlane,
                                                reinterpret_cast<void**>(&kind));
            if (r < 0 || !kind) {
                log_create_failure("TavrinAIPlane", name, r);
                failure = r < 0 ? r : OM_E_FAIL;
                return false;
            }
            kind->Create(nullptr);
            kind->SetProperty(kTvPropWorld, reinterpret_cast<uintptr_t>(world));
            kind->SetProperty(kTvPropLandscape, reinterpret_cast<uintptr_t>(landscape));
            kind->SetProperty(kTvPropFlags, kTvFlagPlaneKind);
            if (kind->LoadPlane(name) < 0) {
                TvLogError2(kSource, __LINE__, "Could not load plane:", name);
                // The kind is kept so that its index still matches its name. LoadMission then
                // refuses a mission that places a plane of this kind.
                plane_kind_failed[plane_kind_count] = 1;
            }
            plane_kinds[plane_kind_count] = kind;
            store_name(plane_kind_names[plane_kind_count], name);
            ++plane_kind_count;
            return true;
        });
        if (failure < 0) return failure;
    }

    TvShowLoadingProgress(0.5f);
    LoadTextureList("objects", kTextureBudget / 4);
    sheet->SetSection("archetypes");
    if (read_text(sheet, "vehicle", list, kKindListLimit)) {
        OmResult failure = OM_S_OK;
        for_each_name(list, [&](const char* name) {
            if (vehicle_kind_count >= kTvMissionMaxVehicleKinds) return false;
            TvGroundKindLoading* kind = nullptr;
            const OmResult r =
                OmCreateInstance(CLSID_TavrinAIGroundObject, nullptr, 0, IID_ITvGroundObject,
                                 reinterpret_cast<void**>(&kind));
            if (r < 0 || !kind) {
                log_create_failure("TavrinAIGroundObject", name, r);
                failure = r < 0 ? r : OM_E_FAIL;
                return false;
            }
            kind->Create(nullptr);
            kind->SetProperty(kTvPropWorld, reinterpret_cast<uintptr_t>(world));
            kind->SetProperty(kTvPropLandscape, reinterpret_cast<uintptr_t>(landscape));
            kind->SetProperty(kTvPropFlags, kTvFlagFromMission);
            kind->LoadObject(name);
            vehicle_kinds[vehicle_kind_count] = kind;
            store_name(vehicle_kind_names[vehicle_kind_count], name);
            ++vehicle_kind_count;
            return true;
        });
        if (failure < 0) return failure;
    }
    return OM_S_OK;
}

// Tries every section from ground0 up to the table size. A missing section, a missing name or a
// name with no loaded kind skips that index without ending the loop, so gaps in the numbering are
// allowed. The endurance starts at the kind's value and the file may override it.
void TavrinMission::read_ground_entries(IPropertySheet* sheet, int32_t& largest_id) {
    ground_entry_count = 0;
    IndexedSection section("ground");
    for (int32_t i = 0; i < kTvMissionMaxGroundEntries; ++i, section.next()) {
        if (sheet->SetSection(section.name()) < 0) continue;
        char name[kEntryNameLimit];
        if (!read_text(sheet, "name", name, sizeof(name))) continue;
        const int32_t kind = find_name(ground_kind_names, ground_kind_count, name);
        if (kind < 0) continue;
        // Entries are packed: ground_entry_count, not the section index, picks the slot, so
        // ground3 may become the first entry.
        TvMissionGroundEntry& entry = ground_entries[ground_entry_count];
        entry = {};
        read_placement(sheet, entry, offset, largest_id);
        entry.archetype = ground_kinds[kind];
        entry.endurance = kind_endurance(ground_kinds[kind]);
        read_float(sheet, "endurance", &entry.endurance);
        int32_t groups = 0;
        read_int(sheet, "groups", &groups);
        entry.group_mask = static_cast<uint32_t>(groups);
        // Flags come only from the kind; the file cannot set them for ground entries.
        entry.flags = kind_flags(ground_kinds[kind]);
        entry.archetype_index = kind;
        entry.game = game;
        ++ground_entry_count;
    }
}

// Reads air0 onwards the way ground entries are read, adding speed, ordnance, the player mark and
// goals. Entries in the player groups also take part in choosing the player's plane, before the
// name is read.
void TavrinMission::read_air_entries(IPropertySheet* sheet, char* player_plane_name,
                                     int32_t& largest_id) {
    air_entry_count = 0;
    IndexedSection section("air");
    for (int32_t i = 0; i < kTvMissionMaxAirEntries; ++i, section.next()) {
        if (sheet->SetSection(section.name()) < 0) continue;

        // The player's entry takes the chosen plane, or tells the caller which it is.
        char file_name[kEntryNameLimit] = {};
        bool swapped = false;
        char groups_text[kEntryNameLimit];
        if (read_text(sheet, "groups", groups_text, sizeof(groups_text))) {
            const long groups = std::strtol(groups_text, nullptr, 10);
            // For a player entry, the file's name is read first. If a plane was chosen, it is
            // written into the sheet so that the name read below is the chosen one, and the file's
            // name is kept when it differs. If none was chosen, the file's name is handed back to
            // the caller.
            if ((groups == kPlayerGroupsWithSideA || groups == kPlayerGroupsWithSideB) &&
                player_plane_name) {
                read_text(sheet, "name", file_name, sizeof(file_name));
                if (player_plane_name[0] != '\0') {
                    sheet->SetString("name", player_plane_name);
                    swapped = std::strcmp(file_name, player_plane_name) != 0;
                } else {
                    std::strncpy(player_plane_name, file_name, kTvPlayerPlaneNameSize - 1);
                    player_plane_name[kTvPlayerPlaneNameSize - 1] = '\0';
                }
            }
        }

        char name[kEntryNameLimit];
        if (!read_text(sheet, "name", name, sizeof(name))) continue;
        const int32_t kind = find_name(plane_kind_names, plane_kind_count, name);
        if (kind < 0) continue;
        const int32_t index = air_entry_count;
        TvMissionAirEntry& entry = air_entries[index];
        entry = {};
        std::memset(air_file_names[index], 0, sizeof(air_file_names[index]));
        // Only an entry whose plane was swapped keeps the name the file gave; for the others the
        // file name stays empty.
        if (swapped) std::memcpy(air_file_names[index], file_name, sizeof(file_name));
        read_placement(sheet, entry, offset, largest_id);
        int32_t groups = 0;
        read_int(sheet, "groups", &groups);
        entry.group_mask = static_cast<uint32_t>(groups);
        ITvObject* archetype = plane_kinds[kind];
        entry.archetype = archetype;
        entry.endurance = kind_endurance(archetype);
        read_float(sheet, "endurance", &entry.endurance);
        entry.high_speed = archetype_high_speed(archetype);
        read_float(sheet, "highspeed", &entry.high_speed);
        read_int(sheet, "ordinancetype", &entry.ordinance_type);
        read_int(sheet, "numordinance", &entry.ordinance_count);
        // Ordnance starts full.
        entry.ordinance_left = entry.ordinance_count;
        // Any value, the empty one included, marks the player's plane.
        char player[kGroundListLimit];
        entry.flags = read_text(sheet, "player", player, sizeof(player))
                          ? kTvFlagPlane | kTvFlagPlayerPlane
                          : kTvFlagPlane;
        entry.archetype_index = kind;

        // Goals stop at the first missing section.
        for (int32_t g = 0; g < kTvMissionGoalCapacity; ++g) {
            char goal_section[48];
            // Goal sections are named after the section index i, not the packed entry index, so
            // air5goal0 belongs to section air5 wherever that entry lands.
            std::snprintf(goal_section, sizeof(goal_section), "air%dgoal%d", i, g);
            if (sheet->SetSection(goal_section) < 0) break;
            TvMissionGoal& goal = entry.goals[g];
            read_int(sheet, "type", &goal.type);
            if (read_vector(sheet, "pos", &goal.position)) {
                goal.position.x += offset.x;
                goal.position.y += offset.y;
                goal.position.z += offset.z;
            }
            read_int(sheet, "targetid", &goal.target_id);
            read_float(sheet, "real", &goal.real);
            read_int(sheet, "int", &goal.integer);
            // goal_count is the number of consecutive goal sections found, at most
            // kTvMissionGoalCapacity.
            entry.goal_count = g + 1;
        }
        entry.game = game;
        ++air_entry_count;
    }
}

// Vehicle entries are read like ground entries. Their firing cone, range and target group get
// defaults before the file may override them.
void TavrinMission::read_vehicle_entries(IPropertySheet* sheet, int32_t& largest_id) {
    vehicle_entry_count = 0;
    IndexedSection section("vehicle");
    for (int32_t i = 0; i < kTvMissionMaxVehicleEntries; ++i, section.next()) {
        if (sheet->SetSection(section.name()) < 0) continue;
        char name[kEntryNameLimit];
        if (!read_text(sheet, "name", name, sizeof(name))) continue;
        const int32_t kind = find_name(vehicle_kind_names, vehicle_kind_count, name);
        if (kind < 0) continue;
        TvMissionVehicleEntry& entry = vehicle_entries[vehicle_entry_count];
        entry = {};
        entry.angle = kTvDefaultFiringCone;
        entry.range = kTvDefaultRange;
        entry.target_group = kTvDefaultTargetGroup;
        read_float(sheet, "angle", &entry.angle);
        read_float(sheet, "range", &entry.range);
        read_int(sheet, "targetgroup", &entry.target_group);
        read_placement(sheet, entry, offset, largest_id);
        int32_t groups = 0;
        read_int(sheet, "groups", &groups);
        entry.group_mask = static_cast<uint32_t>(groups);
        entry.archetype = vehicle_kinds[kind];
        entry.endurance = kind_endurance(vehicle_kinds[kind]);
        read_float(sheet, "endurance", &entry.endurance);
        entry.flags = kind_flags(vehicle_kinds[kind]);
        entry.archetype_index = kind;
        entry.game = game;
        ++vehicle_entry_count;
    }
}

// Gives the index of the named plane kind; a null or unknown name gives -1.
int32_t TavrinMission::plane_kind_index(const char* name) const {
    return name ? find_name(plane_kind_names, plane_kind_count, name) : -1;
}
