#include "Ludrel/Model/CachedSource.h"

namespace ludrel {

void CachedSource::fields(Archive& ar) {
    ar("key", key);
    ar("fingerprint", fingerprint);
    ar("summaries", summaries);
    // Optional in the stored form: absent when there is none.
    if (ar.reading()) {
        std::optional<ResumeRecord> stored;
        ar("resume", stored);
        resume = stored ? std::move(*stored) : ResumeRecord();
    } else if (resume) {
        ar("resume", resume);
    }
}

}  // namespace ludrel
