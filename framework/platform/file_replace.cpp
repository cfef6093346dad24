// A file replaced whole, through a file beside it and a rename: a failure partway (a full disk)
// never cuts the file that was there.
#include "framework/platform/file_replace.h"

#include "framework/core/com_ref.h"

#include <string>

OmResult OmReplaceFile(IFileStorage* storage, const char* path, uint32_t kind,
                       const std::function<OmResult(IByteStream*)>& write) {
    if (!storage || !path || !write) return OM_E_FAIL;
    const std::string partial = std::string(path) + OM_REPLACEMENT_SUFFIX;
    ComRef<IByteStream> stream;
    OmResult r = storage->Open(partial.c_str(), OM_OPEN_WRITE, kind, stream.put());
    if (r < 0 || !stream) return r < 0 ? r : OM_E_FAIL;
    r = write(stream.get());
    const OmResult closed = OmCloseWritten(stream.get());
    stream.reset();
    if (r >= 0) r = closed;
    if (r >= 0) r = storage->Rename(partial.c_str(), path);
    if (r < 0) storage->Delete(partial.c_str());
    return r;
}

OmResult OmReplaceFile(IFileStorage* storage, const char* path, uint32_t kind, const void* bytes,
                       uint32_t size) {
    return OmReplaceFile(storage, path, kind,
                         [&](IByteStream* stream) { return stream->Write(bytes, size, nullptr); });
}
