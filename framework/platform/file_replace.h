// Replacing a file whole: the new contents go to a file beside it, which takes the old file's
// place only once every byte of it is on the disk.
#pragma once

#include "framework/platform/file_storage.h"

#include <functional>

// The suffix of the file a replacement is written to before it takes the file's name.
inline constexpr char OM_REPLACEMENT_SUFFIX[] = ".tmp";

// Writes the file at `path` (portable) anew through `storage`: `write` writes the whole
// contents into the stream it is given (a file `path` + OM_REPLACEMENT_SUFFIX opened with
// `kind`), which is then closed, and renamed over `path`. On any failure (of `write`, a write,
// the final flush or close, or the rename) the partial file is removed, the file at `path` is
// left as it was, and the failure is returned.
OmResult OmReplaceFile(IFileStorage* storage, const char* path, uint32_t kind,
                       const std::function<OmResult(IByteStream*)>& write);
// The same with the contents given as bytes.
OmResult OmReplaceFile(IFileStorage* storage, const char* path, uint32_t kind, const void* bytes,
                       uint32_t size);
