// Reading the models and shadow textures that object kinds name in their INI files.
#include "game/world/tv_model_files.h"

#include "engine/core/lg_image.h"
#include "engine/core/lg_stream.h"
#include "game/tv_frontend_services.h"
#include "game/world/tv_data_files.h"

#include <algorithm>
#include <cctype>

// Copies the current path into saved_ before replacing it, so the destructor can put it back; a
// null current path is saved as an empty string.
TvImagePath::TvImagePath(const char* path) {
    const char* current = LgImageGetPath();
    saved_ = current ? current : "";
    LgImageSetPath(path);
}

// Restores the saved path, so a path set for one load holds only while the TvImagePath object
// lives.
TvImagePath::~TvImagePath() {
    LgImageSetPath(saved_.c_str());
}

LgClump* TvReadClump(const char* source, int line, const std::string& path) {
    // Through the program's storage: a model of the signed set that fails its check is not read.
    LgStream* stream = TvOpenDataStream(path.c_str());
    if (!stream) {
        TvLogError2(source, line, "Couldn't open clump file", path.c_str());
        return nullptr;
    }
    // Stays null unless the chunk is found and read; the stream below is closed on every branch
    // that opened it.
    LgClump* clump = nullptr;
    if (!LgStreamFindChunk(stream, LgChunkClump, nullptr, nullptr))
        TvLogError2(source, line, "Was not a clump file", path.c_str());
    else if (!(clump = LgClumpStreamRead(stream)))
        TvLogError2(source, line, "Clump file corrupt.", path.c_str());
    LgStreamClose(stream, nullptr);
    return clump;
}

LgTexture* TvLoadShadowTexture(const char* name, const char* folder) {
    // A dictionary hit only gains a reference: it is neither renamed nor filtered.
    if (LgTexDictionary* dictionary = LgTexDictionaryGetCurrent())
        if (LgTexture* found = LgTexDictionaryFindNamedTexture(dictionary, name))
            return LgTextureAddRef(found);
    LgTexture* texture = nullptr;
    {
        // Scoped so the image path is back to its previous value right after the read.
        TvImagePath images(folder);
        texture = LgTextureRead("CLEAR", name);
    }
    if (!texture) return nullptr;
    std::string base(name);
    // The base name is cut at the first dot and upper-cased: "shadow.tga" becomes "SHADOW"; a name
    // without a dot is kept whole, since find gives npos.
    base = base.substr(0, base.find('.'));
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    LgTextureSetName(texture, base.c_str());
    LgTextureSetFilterMode(texture, 2);
    return texture;
}
