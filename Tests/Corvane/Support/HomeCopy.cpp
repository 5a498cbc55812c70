#include "Support/HomeCopy.h"

namespace corvane::testing {

namespace fs = std::filesystem;

void copyHome(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive);
    // After the whole copy: setting a time changes no folder's time, making a file in a folder does.
    for (const auto& entry : fs::recursive_directory_iterator(from))
        if (!entry.is_symlink()) fs::last_write_time(to / fs::relative(entry.path(), from), entry.last_write_time());
    fs::last_write_time(to, fs::last_write_time(from));
}

}  // namespace corvane::testing
