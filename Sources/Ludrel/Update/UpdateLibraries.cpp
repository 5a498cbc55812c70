/*
 * Loads each library with dlopen on first use and fills its table of function pointers through
 * dlsym. The getters keep the outcome in a function-local static, so loading runs once even when
 * threads race, and a failure is remembered for the rest of the process.
 */
#include "Ludrel/Update/UpdateLibraries.h"

#include <dlfcn.h>
#include <openssl/opensslv.h>

#include <cstdio>

namespace ludrel::UpdateLibraries {

namespace {

// Two steps, because # does not expand its argument: the outer macro expands the major number
// first, so 3 gives "libcrypto.so.3".
#define LUDREL_TEXT(x) #x
#define LUDREL_SONAME(major) "libcrypto.so." LUDREL_TEXT(major)

// The names the run-time libraries answer to (their development links may be absent).
constexpr const char* kCrypto = LUDREL_SONAME(OPENSSL_VERSION_MAJOR);
constexpr const char* kArchive = "libarchive.so.13";  // every 3.x release

template <class Calls, class Fill>
const Calls* load(const char* soname, Fill fill) {
    void* handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "Tovarin: %s could not be loaded, so updates cannot be checked: %s\n", soname, ::dlerror());
        return nullptr;
    }
    static Calls calls;
    bool complete = true;
    fill(calls, [&](const char* name) {
        void* symbol = ::dlsym(handle, name);
        if (!symbol) {
            std::fprintf(stderr, "Tovarin: %s has no %s, so updates cannot be checked.\n", soname, name);
            // The loop goes on after a missing call, so one run reports every missing name; a
            // single one withholds the whole table.
            complete = false;
        }
        return symbol;
    });
    return complete ? &calls : nullptr;
}

#define LUDREL_FIND_CALL(name) c.name = reinterpret_cast<decltype(c.name)>(find(#name));

}  // namespace

const Crypto* crypto() {
    static const Crypto* loaded = load<Crypto>(kCrypto, [](Crypto& c, auto find) { LUDREL_CRYPTO_CALLS(LUDREL_FIND_CALL) });
    return loaded;
}

const Archive* archive() {
    static const Archive* loaded =
        load<Archive>(kArchive, [](Archive& c, auto find) { LUDREL_ARCHIVE_CALLS(LUDREL_FIND_CALL) });
    return loaded;
}

}  // namespace ludrel::UpdateLibraries
