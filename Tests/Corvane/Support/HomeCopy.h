#pragma once
// A copy of an agent's real home for a reader to scan: a reader of a database in WAL mode touches files
// beside it, so tests never scan the shared originals. Every file and folder of the copy gets one fixed
// modification time, since some readers date a session by its file's: the originals carry the time they
// were laid out on this machine, and a plain copy the time the test ran.

#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <system_error>

namespace corvane::testing {

// Just after the last of the real runs (2026-12-16 09:38 UTC): seconds since 1970.
inline constexpr double kRealFilesTime = 1'797'414'000;

// Copies the tree under `from` into the existing folder `to`, every entry dated `time`; links are
// copied as links.
void copyHome(const std::filesystem::path& from, const std::filesystem::path& to, double time = kRealFilesTime);

// A temporary folder for a copied home, removed whole when it goes. QTemporaryDir removes its tree by
// QString names, and a name that is not UTF-8 (Aider's fixture home holds one) does not survive the
// round trip, so that folder and its parents were left behind in the temporary folder.
class CopiedHome {
public:
    CopiedHome() { dir_.setAutoRemove(false); }
    ~CopiedHome() {
        std::error_code ignored;
        if (dir_.isValid()) std::filesystem::remove_all(dir_.path().toStdString(), ignored);
    }
    CopiedHome(const CopiedHome&) = delete;
    CopiedHome& operator=(const CopiedHome&) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

}  // namespace corvane::testing
