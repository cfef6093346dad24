// Failed saves of the pilots and the settings, told to the player.
#include "frontend/startup/unsaved_files.h"

#include "frontend/pilots/pilots_file.h"
#include "frontend/settings/settings_file.h"
#include "frontend/startup/error_log.h"
#include "platform/message_box.h"

namespace {

// told is set once the message box has shown, so repeated failures of one file show it only once;
// entries are indexed by TvKeptFile's value.
struct KeptFile {
    const char* name;
    const char* text;
    bool told;
};

KeptFile kept_files[] = {
    {TV_PILOTS_FILE_NAME, TV_PILOTS_UNSAVED_TEXT, false},
    {TV_SETTINGS_FILE_NAME, TV_SETTINGS_UNSAVED_TEXT, false},
};

} // namespace

// Every failure is logged; a success clears told, so fail, fail, succeed, fail shows two boxes.
OmResult TvReportSave(TvKeptFile which, OmResult result, const char* source, int line) {
    KeptFile& file = kept_files[static_cast<int>(which)];
    if (result >= 0) {
        file.told = false;
        return result;
    }
    TvWriteErrorLine2(source, line, "Couldn't save", file.name);
    if (!file.told) {
        file.told = true;
        platform::message_box(TV_UNSAVED_TITLE, file.text);
    }
    return result;
}

void TvResetSaveReports() {
    for (KeptFile& file : kept_files) file.told = false;
}
