#pragma once
// Whether a session matches a search, read straight from its summary: the reader's search text is the
// only long field and is already lower-cased, so nothing is kept per session for searching.

#include <string>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"

namespace ludrel {

// Whether every term (lower-cased, as SearchText::terms makes them) occurs in the session's search
// text or in its lower-cased title, working folder, branch or native identifier, each field on its
// own. No term matches every session.
bool sessionMatches(const SessionSummary& session, const std::vector<std::string>& terms);

}  // namespace ludrel
