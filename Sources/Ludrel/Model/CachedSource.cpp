#include "Ludrel/Model/CachedSource.h"

namespace ludrel {

void CachedSource::fields(Archive& ar) {
    ar("key", key);
    ar("fingerprint", fingerprint);
    ar("summaries", summaries);
    // Optional in the stored form: absent when there is none.
    if (ar.reading()) {
        std::optional<CodedData> stored;
        ar("resume", stored);
        resume = std::move(stored);
    } else if (resume) {
        std::optional<CodedData> stored = resume.value();
        ar("resume", stored);
    }
}

}  // namespace ludrel
