// The game's data files through the program-wide storage: the storage object the front end
// registers (the signed set's checks: a "secure" file that fails its check is refused, a
// "warning" file opens with OM_S_INTEGRITY_FAILED), and engine streams over it, so the models
// and worlds the engine reads are the bytes the storage checked.
#pragma once

#include "engine/core/lg_stream.h"
#include "framework/core/com_ref.h"
#include "framework/platform/file_storage.h"

// The shared storage the program registers (opened from the demo recordings when missing),
// else a plain storage object. Null when none can be had.
ComRef<IFileStorage> TvDataStorage();

// An engine read stream over the file opened through TvDataStorage (binary), or null when the
// storage does not open it; *result (may be null) receives the storage's result:
// OM_S_INTEGRITY_FAILED for a file that opened but failed its check. Closed with LgStreamClose.
LgStream* TvOpenDataStream(const char* path, OmResult* result = nullptr);
