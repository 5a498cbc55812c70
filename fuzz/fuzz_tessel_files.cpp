// Fuzzes the whole-file session loaders of Amp threads and Auggie sessions on arbitrary bytes, and
// the summaries, transcripts and written files made from them.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Amp/AmpProvider.h"
#include "Ludrel/Providers/Augment/AugmentProvider.h"
#include "Ludrel/Providers/Kit/TesselRender.h"

using namespace ludrel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int64_t bound = fuzzing::countBound(std::string_view(reinterpret_cast<const char*>(data), size));
    char path[] = "/tmp/T-fuzz-XXXXXX.json";
    int fd = ::mkstemps(path, 5);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        if (auto thread = AmpProvider::load(path)) {
            (void)TesselRender::transcript(thread->events);
            (void)TesselRender::artifacts(thread->events);
        }
        fuzzing::checkCounts(AmpProvider::summary(path), bound);
        if (auto session = AugmentProvider::load(path)) {
            (void)TesselRender::transcript(session->events);
            (void)TesselRender::artifacts(session->events);
        }
        fuzzing::checkCounts(AugmentProvider::summary(path), bound);
    }
    ::close(fd);
    ::unlink(path);
    return 0;
}
