#pragma once
// The model behind one shown session: its transcript, the display rows made from it, its artifact
// report and its digest, kept current as newer summaries of the session arrive.
//
// Reading. `load` is handed every newer summary. A summary whose fingerprint (size | updated time |
// message count) was applied already does nothing. Otherwise a read starts once the reload gap has
// passed since the last read finished, successful or not (default: the larger of 1.5 s and 4 times
// the last read's duration); summaries arriving in the gap, during a read, or while the document is
// inactive coalesce into one read of the newest. The reader continues from the cursor of the last
// read and the row builder adds rows only for new items; both run on a worker with copies and come
// back to the main thread. The first result is applied at once, later ones once scrolling has
// settled (the deferral, keyed "doc <id>", keeps only the newest).
//
// Failures: a failed read sets `error` and keeps everything shown; the same summary is read again at
// its next `load`, after the gap. A failed artifact read is not reported. A removed session is never
// read; its digest comes from the summary alone.
//
// The digest and its git facts come from functions given at creation (`DigestHooks`); until the
// digest service exists the default hooks make none. Git facts are asked for at most every 30 s.
// Artifact reads and digests run at low priority: a waiting transcript read goes first.
//
// Main thread only. Results of background work come back through the scheduler and find the
// document gone when it was destroyed meanwhile; nothing is shared with the workers.

#include <QObject>
#include <QString>
#include <any>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Model/ConvRowsBuilder.h"
#include "Ludrel/Model/ProviderContext.h"
#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Model/Transcript.h"
#include "Ludrel/Model/TranscriptCursor.h"
#include "Ludrel/Providers/AgentProvider.h"

namespace corvane {

class Scheduler;

class SessionDocument final : public QObject {
    Q_OBJECT
public:
    // Reads the whole transcript, continuing from the cursor when it can; may throw (a ProviderError
    // carries the sentence shown). Any thread.
    using Parse = std::function<ludrel::TranscriptRead(const ludrel::SessionSummary&, const ludrel::ProviderContext&,
                                                       const std::optional<ludrel::TranscriptCursor>&)>;
    using ReadArtifacts =
        std::function<ludrel::ArtifactReport(const ludrel::SessionSummary&, const ludrel::ProviderContext&)>;
    // Minimum seconds between two reads, from the last read's duration. Any thread.
    using ReloadGap = std::function<double(double lastReadSeconds)>;
    // Runs work once the user is not scrolling; a newer work of the same key replaces a waiting one.
    using Defer = std::function<void(const QString& key, std::function<void()> work)>;

    // The session digest and its git facts, as values the document keeps and compares but does not
    // look into. `readGit` may block (it runs git); both run on a worker.
    struct DigestHooks {
        std::function<std::any(const ludrel::SessionSummary&, const ludrel::Transcript&)> readGit;
        std::function<std::any(const ludrel::SessionSummary&, const ludrel::Transcript*, const ludrel::ArtifactReport*,
                               const std::any& git)>
            build;
        std::function<bool(const std::any&, const std::any&)> same;
    };

    struct Services {
        Scheduler* scheduler = nullptr;
        std::function<ludrel::ProviderContext()> context;  // main thread
        Parse parse;                                        // default: the agent's reader
        ReadArtifacts readArtifacts;                        // default: the agent's reader
        ReloadGap reloadGap;                                // default: defaultReloadGap
        Defer defer;                                        // required
        DigestHooks digest;                                 // default: no digest
    };

    static constexpr double gitInterval = 30;

    SessionDocument(std::string id, Services services, QObject* parent = nullptr);

    static double defaultReloadGap(double lastReadSeconds);
    static std::string fingerprint(const ludrel::SessionSummary& summary);

    void load(const ludrel::SessionSummary& summary, bool force = false);
    void activate();
    void deactivate();
    void readArtifactsNow(const ludrel::SessionSummary& summary);
    void refreshDigest(const ludrel::SessionSummary& summary);

    const std::string& id() const { return id_; }
    const std::optional<ludrel::Transcript>& transcript() const { return transcript_; }
    const ludrel::ConvRowList& rows() const { return *rows_; }
    // The same rows, shareable with a worker (find): an applied row list is never changed.
    std::shared_ptr<const ludrel::ConvRowList> sharedRows() const { return rows_; }
    int64_t version() const { return version_; }
    const std::optional<ludrel::ArtifactReport>& artifacts() const { return artifacts_; }
    const std::any& digest() const { return digest_; }
    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    bool active() const { return active_; }
    bool parsing() const { return parsing_; }
    const std::optional<ludrel::TranscriptCursor>& cursor() const { return cursor_; }

Q_SIGNALS:
    // Something a view reads changed: transcript, rows, version, artifacts, digest, loading, error
    // or active.
    void changed();

private:
    struct ReadResult;
    void startLoad(const ludrel::SessionSummary& summary, const std::string& fingerprint, double delay);
    void runLoad(const ludrel::SessionSummary& summary, const std::string& fingerprint);
    void finishLoad(const ludrel::SessionSummary& summary, const std::string& fingerprint,
                    std::shared_ptr<ReadResult> result, double started);
    void apply(const ludrel::SessionSummary& summary, const std::string& fingerprint, std::shared_ptr<ReadResult> result);
    void setLoading(bool on);

    const std::string id_;
    Services services_;

    std::optional<ludrel::Transcript> transcript_;
    std::shared_ptr<const ludrel::ConvRowList> rows_ = std::make_shared<const ludrel::ConvRowList>();
    int64_t version_ = 0;
    std::optional<ludrel::ArtifactReport> artifacts_;
    std::any digest_;
    bool loading_ = false;
    std::optional<std::string> error_;
    bool active_ = true;

    std::optional<std::string> loadedFingerprint_;
    std::shared_ptr<class TimerToken> loadTask_;
    double lastLoad_ = -1e300;
    double lastParseSeconds_ = 0;
    std::optional<ludrel::SessionSummary> pending_;
    std::optional<ludrel::TranscriptCursor> cursor_;
    ludrel::ConvRowsBuilder rowsBuilder_{false, true};
    std::any git_;
    double gitReadAt_ = -1e300;
    bool digestBuilding_ = false;
    std::optional<ludrel::SessionSummary> digestQueued_;
    bool parsing_ = false;
    std::optional<ludrel::SessionSummary> queued_;
    bool artifactsLoading_ = false;
    double artifactsAt_ = -1e300;
    double artifactsSeconds_ = 0;
};

}  // namespace corvane
