#pragma once
// Whether a change stamp's text is a fingerprint's FileFingerprint::text, read off the text rather
// than written out and compared: an unchanged rescan compares thousands of stamps, and writing the
// four numbers of each in decimal was a third of its instructions. Each number is read as the text
// writes it (a minus sign only before a number under zero, no leading zero, nothing too large), so
// that the answer is exactly `text == fingerprint.text()` (the table test and the fuzz target hold
// it to that).
//
// Stateless; thread-safe.

#include <string_view>

#include "Ludrel/Util/FS.h"

namespace ludrel::FingerprintText {

bool is(std::string_view text, const FileFingerprint& fingerprint);

}  // namespace ludrel::FingerprintText
