#pragma once
// The session document's digest hooks: the session digest of the core, with the git commits and
// push its transcript shows, read with the system's git. The values kept are a SessionDigest and
// an optional GitDigest.

#include "Corvane/Store/SessionDocument.h"
#include "Ludrel/Summary/SessionDigest.h"

namespace corvane {

SessionDocument::DigestHooks sessionDigestHooks(ludrel::SessionGit::Runner git = ludrel::SessionGit::processRunner());

// The digest a document holds; none before the first is built.
const ludrel::SessionDigest* digestOf(const SessionDocument& document);

}  // namespace corvane
