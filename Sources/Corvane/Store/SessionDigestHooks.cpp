/*
 * Fills the document's type-erased digest hooks with functions that know the concrete types. The
 * git facts and the digest travel as std::any, so readGit, build, same and digestOf must agree on
 * the exact types inside.
 */
#include "Corvane/Store/SessionDigestHooks.h"

#include <chrono>

namespace corvane {

namespace {
double secondsNow() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}
}  // namespace

SessionDocument::DigestHooks sessionDigestHooks(ludrel::SessionGit::Runner git) {
    SessionDocument::DigestHooks hooks;
    hooks.readGit = [git = std::move(git)](const ludrel::SessionSummary& session, const ludrel::Transcript& transcript) {
        return std::any(ludrel::SessionGit::digest(session, transcript, git, secondsNow()));
    };
    hooks.build = [](const ludrel::SessionSummary& session, const ludrel::Transcript* transcript,
                     const ludrel::ArtifactReport* artifacts, const std::any& git) {
        // The pointer form of any_cast gives null for an empty value, as before any git read, and
        // the build then gets nullopt.
        const auto* facts = std::any_cast<std::optional<ludrel::GitDigest>>(&git);
        return std::any(ludrel::SessionDigest::build(session, transcript, artifacts, facts ? *facts : std::nullopt));
    };
    hooks.same = [](const std::any& a, const std::any& b) {
        const auto* x = std::any_cast<ludrel::SessionDigest>(&a);
        const auto* y = std::any_cast<ludrel::SessionDigest>(&b);
        // With a digest missing on either side, the two are equal only when both are missing.
        if (!x || !y) return x == y;
        return *x == *y;
    };
    return hooks;
}

const ludrel::SessionDigest* digestOf(const SessionDocument& document) {
    return std::any_cast<ludrel::SessionDigest>(&document.digest());
}

}  // namespace corvane
