#pragma once
// Helpers the core's tests share: a temporary folder removed at the end of its scope, an
// environment variable or the time zone set for one scope, and a reader's context over a home folder.

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/ScratchRoots.h"
#include "Ludrel/Model/ProviderContext.h"

namespace ludrel::testing {

// A context whose home is `home`, with a fixed clock and no environment.
inline ProviderContext homeContext(const std::string& home, double now = 1.9e9) {
    ProviderContext c;
    c.home = home;
    c.now = now;
    return c;
}

class TempDir {
public:
    explicit TempDir(const std::string& base = std::filesystem::temp_directory_path().string()) {
        std::string pattern = base + "/ludrel-test-XXXXXX";
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed under " + base);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        if (!ec) return;
        // A case that took a folder's permissions away (a hostile home's "mode 000") left it, to any
        // user but root, neither to list nor to empty: its owner takes them back first.
        restoreFolders(path_);
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // A base for the folders a death test's child makes before it dies, which it can never remove:
    // the pretend machine's folder, which the test program removes as it ends (the child takes its
    // parent's machine), else the temporary folder.
    static std::string forAChildThatDies() {
        const char* machine = std::getenv("TOVARIN_TEST_MACHINE");
        std::error_code ec;
        if (machine && *machine && std::filesystem::is_directory(machine, ec)) return machine;
        return std::filesystem::temp_directory_path().string();
    }

    const std::string& path() const { return path_; }
    // Writes `content` to `name` (folders made as needed) and returns its path.
    std::string file(const std::string& name, std::string_view content = "") const {
        const std::string p = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p;
    }
    // Writes a shell script with `body` to `name`, executable, and returns its path.
    std::string script(const std::string& name, std::string_view body) const {
        const std::string p = file(name, "#!/bin/sh\n" + std::string(body));
        std::filesystem::permissions(p, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
        return p;
    }
    // Makes the folder `name` and returns its path.
    std::string folder(const std::string& name) const {
        const std::string p = path_ + "/" + name;
        std::filesystem::create_directories(p);
        return p;
    }

private:
    static void restoreFolders(const std::filesystem::path& folder) {
        namespace fs = std::filesystem;
        std::error_code ec;
        if (fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec)) return;
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& entry : fs::directory_iterator(folder, ec)) restoreFolders(entry.path());
    }

    std::string path_;
};

// A temporary folder whose files the artifact rules take for the user's work while it lives: the
// temporary folders count as scratch and a test's own folders lie in one, so the scratch roots that
// hold it are set aside for its life.
class WorkDir : public TempDir {
public:
    WorkDir() : roots_(rootsOutside(path())) {}

private:
    static std::vector<std::string> rootsOutside(const std::string& folder) {
        const std::string inside = folder + "/";
        std::vector<std::string> out;
        for (const std::string& root : ArtifactClassifier::scratchPrefixes())
            if (!inside.starts_with(root)) out.push_back(root);
        return out;
    }
    ArtifactClassifier::ScratchRoots roots_;
};

// Each line on a line of its own, indented, for a failure message that lists them.
inline std::string indentedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each "<root>/<folder>/home" (the fixture homes), and with `runs` each "<root>/<agent>/<run>/home"
// (the real runs), sorted.
inline std::vector<std::filesystem::path> homesUnder(const std::filesystem::path& root, bool runs) {
    namespace fs = std::filesystem;
    std::vector<fs::path> homes;
    for (const auto& folder : fs::directory_iterator(root)) {
        if (!folder.is_directory()) continue;
        if (!runs && fs::is_directory(folder.path() / "home")) homes.push_back(folder.path() / "home");
        if (runs)
            for (const auto& run : fs::directory_iterator(folder.path()))
                if (fs::is_directory(run.path() / "home")) homes.push_back(run.path() / "home");
    }
    std::sort(homes.begin(), homes.end());
    return homes;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    // An absent value unsets the variable for the scope.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// Sets the time zone (TZ, e.g. "UTC", "EET-2", "America/New_York") for one scope; the C library reads
// the zone again when it is set and when the old one is back.
class ScopedTZ {
public:
    explicit ScopedTZ(const char* zone) : env_("TZ", std::string(zone)) { ::tzset(); }

private:
    struct ReadAgain {
        ~ReadAgain() { ::tzset(); }
    } readAgain_;  // destroyed after env_ put the old zone back
    ScopedEnv env_;
};

}  // namespace ludrel::testing
