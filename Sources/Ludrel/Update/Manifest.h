#pragma once
// The signed manifest of an install folder: what stands in for a code signature on Linux.
//
// "manifest.json" at the folder's top lists every file below it (directories are not listed) by
// relative path with its size, permission bits and SHA-256, and every symbolic link with its target;
// it also names the application's identifier and the signing key's id. "manifest.sig" holds the
// Base64 Ed25519 signature of the manifest's exact bytes, made with the key that signs the update
// archives. The folder verifies only when the signature holds and the folder matches the list
// exactly: a missing, extra or changed file, a file of another kind (a FIFO, a device) or a link
// leaving the folder gives no signature.

#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Update/UpdateRecords.h"

namespace ludrel::Manifest {

inline constexpr std::string_view manifestName = "manifest.json";
inline constexpr std::string_view signatureName = "manifest.sig";

// The manifest text for `folder` as it stands (sorted by path; the two manifest files left out).
// Nothing when the folder holds an entry the manifest cannot describe.
std::optional<std::string> make(const std::string& folder, const std::string& identifier, const std::string& keyID);

// Writes "manifest.json" and "manifest.sig" into `folder`, signed with the private seed.
bool sign(const std::string& folder, const std::string& identifier, std::string_view privateKey);

// The signature facts when the folder verifies against `publicKey` (raw 32 bytes); else nothing.
// `teamID` is the key's id and `developerID` is true.
std::optional<CodeSignature> verify(const std::string& folder, std::string_view publicKey);

}  // namespace ludrel::Manifest
