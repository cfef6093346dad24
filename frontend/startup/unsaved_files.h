// Files that keep the player's changes (the pilots in characters.ini, the settings in
// aerovant.ini) and could not be written: a save that fails is written to the error log (when
// the log could be opened) and the player is told in a message box, so a change that will be
// lost is not taken for saved. The box is shown once for a file until a save of it works again:
// every pilot change saves, and a folder that cannot be written fails them all alike.
#pragma once

#include "framework/core/result_codes.h"

inline constexpr char TV_UNSAVED_TITLE[] = "Aerovant Error";
// Short enough for one line of the system's box on a 640-pixel screen (the box does not wrap).
inline constexpr char TV_PILOTS_UNSAVED_TEXT[] =
    "Could not save the pilots to characters.ini! New pilots will be lost.";
inline constexpr char TV_SETTINGS_UNSAVED_TEXT[] =
    "Could not save the settings to aerovant.ini! Changes are lost.";

enum class TvKeptFile { pilots, settings };

// Takes the result of a save of the file: a failure is logged (source module, line) and, when
// the player has not been told since the last save that worked, shown. Returns the result.
OmResult TvReportSave(TvKeptFile file, OmResult result, const char* source, int line);
// Forgets what the player was told in an earlier run.
void TvResetSaveReports();
