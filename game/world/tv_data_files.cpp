// The game's data files through the program-wide storage.
#include "game/world/tv_data_files.h"

#include "framework/core/class_ids.h"
#include "framework/core/object_manager.h"
#include "framework/io/byte_stream.h"
#include "game/tv_frontend_services.h"

namespace {

// The opaque data is the IByteStream that TvOpenDataStream passes as the custom stream's data.
IByteStream* byte_stream(void* data) {
    return static_cast<IByteStream*>(data);
}

// Releases the byte stream reference that the engine stream took over.
void close_stream(void* data) {
    byte_stream(data)->Release();
}

// Read's result is ignored, so a failed read shows up as a short or zero count.
uint32_t read_stream(void* data, void* buffer, uint32_t length) {
    uint32_t done = 0;
    byte_stream(data)->Read(buffer, length, &done);
    return done;
}

// As a file stream skips: the skip's last byte must be there.
int32_t skip_stream(void* data, uint32_t length) {
    // A zero-length skip always succeeds. Otherwise the stream seeks length − 1 and reads one
    // byte, so a skip past the end fails. Example: with 10 bytes left, skip 10 reads the last byte
    // and returns 1, while skip 11 reads nothing and returns 0.
    if (length == 0) return 1;
    IByteStream* stream = byte_stream(data);
    if (stream->Seek(static_cast<int32_t>(length - 1), OM_SEEK_CURRENT, nullptr) < 0) return 0;
    uint8_t last = 0;
    return read_stream(data, &last, 1) == 1 ? 1 : 0;
}

} // namespace

ComRef<IFileStorage> TvDataStorage() {
    ComRef<IFileStorage> storage;
    // If no shared storage exists, opening the demo recordings is tried, and the lookup is
    // repeated once.
    IUnknown* shared = OmLookupGlobalObject(CLSID_FileStorage);
    if (!shared) {
        TvOpenDemoRecordings();
        shared = OmLookupGlobalObject(CLSID_FileStorage);
    }
    if (shared &&
        shared->QueryInterface(IID_IFileStorage, reinterpret_cast<void**>(storage.put())) >= 0)
        return storage;
    // If OmCreate fails, the returned reference stays null.
    OmCreate(CLSID_Storage, IID_IFileStorage, storage.put());
    return storage;
}

LgStream* TvOpenDataStream(const char* path, OmResult* result) {
    OmResult ignored = OM_S_OK;
    // r points either at the caller's result or at a local, so later code writes to it
    // unconditionally.
    OmResult& r = result ? *result : ignored;
    ComRef<IFileStorage> storage = TvDataStorage();
    if (!storage || !path) {
        r = OM_E_FAIL;
        return nullptr;
    }
    ComRef<IByteStream> file;
    r = storage->Open(path, OM_OPEN_READ, OM_OPEN_BINARY, file.put());
    if (r < 0 || !file) {
        // An open that reports success but gives no stream is turned into OM_E_FAIL.
        if (r >= 0) r = OM_E_FAIL;
        return nullptr;
    }
    // The write slot is null because the stream is opened for reading only.
    LgStreamCustom custom{close_stream, read_stream, nullptr, skip_stream, file.get()};
    LgStream* stream = LgStreamOpen(LgStreamTypeCustom, LgStreamAccessRead, &custom);
    // On failure, file still owns its reference, and the ComRef releases it.
    if (!stream) {
        r = OM_E_FAIL;
        return nullptr;
    }
    // The engine stream holds the byte stream's reference until it is closed.
    static_cast<void>(file.detach());
    return stream;
}
