#pragma once
// The folders whose files the artifact rules take for scratch: the system's temporary folders
// (ArtifactClassifier::scratchPrefixes), or, for the life of a ScratchRoots, the roots it was given.
// A test makes its homes in the temporary folder and still has their files count as the user's work
// by setting aside the roots that hold them.
//
// Any thread reads the roots in force; scopes are made and ended on one thread at a time and nest
// (the innermost counts). The classifier's memos forget what they learnt under other roots: each
// change of the roots moves `generation` on.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ludrel::ArtifactClassifier {

class ScratchRoots {
public:
    explicit ScratchRoots(std::vector<std::string> roots);
    ~ScratchRoots();
    ScratchRoots(const ScratchRoots&) = delete;
    ScratchRoots& operator=(const ScratchRoots&) = delete;

    // The roots in force: each a folder's path with its trailing "/".
    static std::shared_ptr<const std::vector<std::string>> current();
    // Moves on at every change of the roots.
    static uint64_t generation();

private:
    std::shared_ptr<const std::vector<std::string>> previous_;
};

}  // namespace ludrel::ArtifactClassifier
