#pragma once
// libcrypto and libarchive, loaded the first time an update is verified, signed or unpacked rather
// than with the program: mapping and relocating them costs every start several milliseconds for work
// that runs once in days. The core links neither; it calls them through these tables.
//
// Each table is filled once, on first use, from the library's stable name, and kept for the life of
// the process (never unloaded). Any thread. When a library or one of its calls cannot be had, its
// table is none, and the caller fails as it would on a bad archive or signature: nothing unverified is
// ever taken for verified.

#include <archive.h>
#include <archive_entry.h>
#include <openssl/evp.h>

namespace ludrel::UpdateLibraries {

#define LUDREL_CRYPTO_CALLS(X)                                                                                       \
    X(EVP_Digest) X(EVP_sha256) X(EVP_MD_CTX_new) X(EVP_MD_CTX_free) X(EVP_PKEY_new_raw_public_key)                 \
    X(EVP_PKEY_new_raw_private_key) X(EVP_PKEY_get_raw_public_key) X(EVP_PKEY_free) X(EVP_DigestVerifyInit)           \
    X(EVP_DigestVerify) X(EVP_DigestSignInit) X(EVP_DigestSign)

#define LUDREL_ARCHIVE_CALLS(X)                                                                                      \
    X(archive_read_new) X(archive_read_free) X(archive_read_support_filter_all) X(archive_read_support_format_zip)  \
    X(archive_read_support_format_tar) X(archive_read_open_filename) X(archive_read_next_header)                     \
    X(archive_read_data_block) X(archive_write_disk_new) X(archive_write_disk_set_options)                          \
    X(archive_write_disk_set_standard_lookup) X(archive_write_header) X(archive_write_data_block)                   \
    X(archive_write_finish_entry) X(archive_write_close) X(archive_write_free) X(archive_errno)                     \
    X(archive_entry_filetype) X(archive_entry_hardlink) X(archive_entry_pathname) X(archive_entry_symlink)          \
    X(archive_entry_set_pathname) X(archive_entry_perm) X(archive_entry_set_perm)

#define LUDREL_LIBRARY_CALL(name) decltype(&::name) name = nullptr;

struct Crypto {
    LUDREL_CRYPTO_CALLS(LUDREL_LIBRARY_CALL)
};
struct Archive {
    LUDREL_ARCHIVE_CALLS(LUDREL_LIBRARY_CALL)
};

#undef LUDREL_LIBRARY_CALL

// The loaded calls, or none when the library (or one of its calls) is missing.
const Crypto* crypto();
const Archive* archive();

}  // namespace ludrel::UpdateLibraries
