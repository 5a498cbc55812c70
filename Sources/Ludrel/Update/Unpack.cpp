#include "Ludrel/Update/Unpack.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <string_view>

#include "Ludrel/Update/UpdateLibraries.h"

namespace ludrel::Unpack {

namespace {

// Only reached once `archive` below has found the library loaded.
const UpdateLibraries::Archive& lib() { return *UpdateLibraries::archive(); }

struct ReadFree {
    void operator()(struct archive* a) const { lib().archive_read_free(a); }
};
struct WriteFree {
    void operator()(struct archive* a) const { lib().archive_write_free(a); }
};

// A link whose target, read from the link's own folder, stays inside the unpacked tree.
bool linkStaysInside(const char* name, const char* target) {
    if (!target || !*target || target[0] == '/') return false;
    const std::string s =
        (std::filesystem::path(name).parent_path() / target).lexically_normal().generic_string();
    return s != ".." && s.rfind("../", 0) != 0;
}

bool insideNames(std::string_view name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t slash = name.find('/', start);
        if (slash == std::string_view::npos) slash = name.size();
        if (name.substr(start, slash - start) == "..") return false;
        start = slash + 1;
    }
    return true;
}

bool full(struct archive* a) {
    const int e = lib().archive_errno(a);
    return e == ENOSPC || e == EDQUOT;
}

}  // namespace

Result archive(const std::string& archivePath, const std::string& targetFolder, int64_t maxBytes) {
    if (!UpdateLibraries::archive()) return Result::corrupt;
    // libarchive's guard against links checks every part of the written path, so a target under a
    // linked folder (a home or data folder moved to another disk) would refuse every entry: the
    // entries are joined to the target's real path instead.
    std::error_code ec;
    const std::string target = std::filesystem::canonical(targetFolder, ec).string();
    if (ec) return Result::corrupt;
    std::unique_ptr<struct archive, ReadFree> in(lib().archive_read_new());
    std::unique_ptr<struct archive, WriteFree> out(lib().archive_write_disk_new());
    if (!in || !out) return Result::corrupt;
    lib().archive_read_support_filter_all(in.get());
    lib().archive_read_support_format_zip(in.get());
    lib().archive_read_support_format_tar(in.get());
    // Names are joined to the target (so the written paths are absolute, which rules out the flag
    // against absolute paths); absolute names and ".." are refused below before that join.
    lib().archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_SYMLINKS |
                                                  ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_NO_OVERWRITE);
    lib().archive_write_disk_set_standard_lookup(out.get());
    if (lib().archive_read_open_filename(in.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) return Result::corrupt;

    int64_t written = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int r = lib().archive_read_next_header(in.get(), &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) return Result::corrupt;
        const mode_t type = lib().archive_entry_filetype(entry);
        if (type != AE_IFREG && type != AE_IFDIR && type != AE_IFLNK) return Result::corrupt;
        if (lib().archive_entry_hardlink(entry)) return Result::corrupt;
        const char* name = lib().archive_entry_pathname(entry);
        // Checked here as well as by libarchive: the name is joined to the target below, which would
        // turn an absolute name into a relative one.
        if (!name || !*name || name[0] == '/' || !insideNames(name)) return Result::corrupt;
        if (type == AE_IFLNK && !linkStaysInside(name, lib().archive_entry_symlink(entry))) return Result::corrupt;
        const std::string path = target + "/" + name;
        lib().archive_entry_set_pathname(entry, path.c_str());
        // Owners and set-id bits are the archive maker's business, not this user's.
        lib().archive_entry_set_perm(entry, lib().archive_entry_perm(entry) & 0777);
        if (lib().archive_write_header(out.get(), entry) != ARCHIVE_OK) return full(out.get()) ? Result::diskFull : Result::corrupt;
        if (type == AE_IFREG) {
            const void* buf;
            size_t size;
            la_int64_t offset;
            for (;;) {
                const int d = lib().archive_read_data_block(in.get(), &buf, &size, &offset);
                if (d == ARCHIVE_EOF) break;
                if (d != ARCHIVE_OK) return Result::corrupt;
                written += int64_t(size);
                if (written > maxBytes) return Result::corrupt;
                if (lib().archive_write_data_block(out.get(), buf, size, offset) != ARCHIVE_OK)
                    return full(out.get()) ? Result::diskFull : Result::corrupt;
            }
        }
        if (lib().archive_write_finish_entry(out.get()) != ARCHIVE_OK) return full(out.get()) ? Result::diskFull : Result::corrupt;
    }
    if (lib().archive_write_close(out.get()) != ARCHIVE_OK) return full(out.get()) ? Result::diskFull : Result::corrupt;
    return Result::ok;
}

}  // namespace ludrel::Unpack
