/*
 * Loads one session's transcript, its artifacts and a digest of both without blocking the caller.
 * A summary given to load is skipped, held, queued or scheduled; runLoad then reads on a worker
 * and posts to finishLoad, which hands the result to apply. From there artifact reads and digest
 * builds run as low-priority work and post their results back. Workers get copies, or state moved
 * out for the time of the read, and the document's own fields change only outside them. Flags keep
 * each kind of work to one run at a time.
 */
#include "Corvane/Store/SessionDocument.h"

#include <QPointer>
#include <utility>
#include <charconv>
#include <cmath>

#include "Ludrel/Providers/ProviderRegistry.h"
#include "Corvane/Store/Scheduler.h"

namespace corvane {

using ludrel::SessionSummary;

// What one read carries to the worker and back. On failure error is set, and the builder and
// cursor still return to the document.
struct SessionDocument::ReadResult {
    ludrel::Transcript transcript;
    std::optional<ludrel::TranscriptCursor> cursor;
    ludrel::ConvRowsBuilder builder;
    std::shared_ptr<const ludrel::ConvRowList> rows;  // the builder's rows, to publish
    std::optional<std::string> error;
};

namespace {

SessionDocument::Parse readerParse() {
    return [](const SessionSummary& s, const ludrel::ProviderContext& ctx,
              const std::optional<ludrel::TranscriptCursor>& cursor) -> ludrel::TranscriptRead {
        const ludrel::AgentProvider* provider = ludrel::ProviderRegistry::provider(s.agent());
        if (!provider) return {};
        return provider->transcriptResuming(s, ctx, cursor);
    };
}

SessionDocument::ReadArtifacts readerArtifacts() {
    return [](const SessionSummary& s, const ludrel::ProviderContext& ctx) {
        const ludrel::AgentProvider* provider = ludrel::ProviderRegistry::provider(s.agent());
        return provider ? provider->artifacts(s, ctx) : ludrel::ArtifactReport::empty();
    };
}

}  // namespace

SessionDocument::SessionDocument(std::string id, Services services, QObject* parent)
    : QObject(parent), id_(std::move(id)), services_(std::move(services)) {
    if (!services_.parse) services_.parse = readerParse();
    if (!services_.readArtifacts) services_.readArtifacts = readerArtifacts();
    if (!services_.reloadGap) services_.reloadGap = defaultReloadGap;
    if (!services_.context) services_.context = [] { return ludrel::ProviderContext{}; };
    // Without a comparison hook only two empty digests count as the same, so any digest that was
    // built is published.
    if (!services_.digest.same) services_.digest.same = [](const std::any& a, const std::any& b) { return !a.has_value() && !b.has_value(); };
}

// Slow reads are spaced further apart: a 0.2 s read gives a gap of 1.5 s, a 2 s read gives 8 s.
double SessionDocument::defaultReloadGap(double lastReadSeconds) { return std::max(1.5, 4 * lastReadSeconds); }

// Size, update time and message count together decide whether a summary is new. For example, 2048
// bytes, time 1700 and 12 messages give "2048|1700.0|12"; a missing time becomes "0.0".
std::string SessionDocument::fingerprint(const SessionSummary& s) {
    std::string updated = "0.0";
    if (s.updatedAt) {
        char buf[64];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *s.updatedAt);
        updated.assign(buf, end);
        if (updated.find_first_of(".eEn") == std::string::npos) updated += ".0";
    }
    return std::to_string(s.sizeBytes) + "|" + updated + "|" + std::to_string(s.messageCount);
}

void SessionDocument::setLoading(bool on) {
    if (loading_ == on) return;
    loading_ = on;
    Q_EMIT changed();
}

void SessionDocument::load(const SessionSummary& summary, bool force) {
    if (summary.isRemoved()) {
        // A removed session is never read: its digest is built once, from the summary alone, and
        // later calls leave it as it is.
        if (!digest_.has_value() && services_.digest.build) {
            digest_ = services_.digest.build(summary, nullptr, nullptr, std::any());
            if (digest_.has_value()) Q_EMIT changed();
        }
        return;
    }
    const std::string print = fingerprint(summary);
    if (!force && loadedFingerprint_ == print) return;
    // An inactive document that already has a transcript only remembers the newest summary, which
    // activate loads later. Without a transcript it loads even while inactive.
    if (!force && !active_ && transcript_) {
        pending_ = summary;
        return;
    }
    // One read at a time, since the builder and cursor are away with the running one. Only the
    // newest summary is kept for finishLoad to start.
    if (parsing_) {
        queued_ = summary;
        return;
    }
    // A load still waiting out its delay is replaced by this newer one.
    if (loadTask_) loadTask_->cancel();
    double delay = 0;
    if (transcript_ || lastLoad_ > -1e299) {
        // The gap follows every finished read, failed ones included, so a read that keeps failing is
        // not retried at every new summary.
        const double gap = services_.reloadGap(lastParseSeconds_);
        // With a gap of 1.5 s and a read finished 0.5 s ago, the wait is 1 s; once the gap has
        // passed the load starts without delay.
        delay = gap - (services_.scheduler->uptime() - lastLoad_);
        if (!(delay > 0)) delay = 0;
    }
    startLoad(summary, print, delay);
}

void SessionDocument::startLoad(const SessionSummary& summary, const std::string& print, double delay) {
    // Loading shows only before the first transcript, and already during the delay; later reloads
    // happen quietly.
    if (!transcript_) setLoading(true);
    QPointer<SessionDocument> self(this);
    loadTask_ = services_.scheduler->after(delay, [self, summary, print] {
        if (self) self->runLoad(summary, print);
    });
}

void SessionDocument::runLoad(const SessionSummary& summary, const std::string& print) {
    loadTask_.reset();
    parsing_ = true;
    ludrel::ProviderContext ctx = services_.context();
    const double started = services_.scheduler->uptime();
    // The builder goes to the read and comes back with it: only one read runs at a time, and moving
    // it keeps its rows in place, so ten new items do not copy fifty thousand rows.
    auto result = std::make_shared<ReadResult>();
    result->builder = std::move(rowsBuilder_);
    // The cursor goes to the read too, so the read is its state's only holder and continues the
    // reader's parser without copying it; a failed read brings it back.
    auto cursor = std::make_shared<const std::optional<ludrel::TranscriptCursor>>(std::exchange(cursor_, std::nullopt));
    // The document may be destroyed while the read runs, so the worker never uses it and the
    // posted call checks the pointer first.
    QPointer<SessionDocument> self(this);
    Scheduler* scheduler = services_.scheduler;
    Parse parse = services_.parse;
    scheduler->background([=] {
        try {
            // A cursor the file no longer fits means the reader reads from the start: earlier items
            // may have been rewritten even where the last one reads the same.
            const std::optional<ludrel::TranscriptCursor>& resuming = *cursor;
            const bool fits = resuming && resuming->fileStillMatches();
            ludrel::TranscriptRead read = parse(summary, ctx, resuming);
            // Stays false when no cursor went in, as on the first read. The match with the file is
            // tested before parsing, and a missing cursor or another path afterwards also counts
            // as a restart.
            bool restarted = resuming && (!fits || !read.cursor || read.cursor->path() != resuming->path());
            result->builder.update(read.transcript, restarted);
            result->rows = std::make_shared<const ludrel::ConvRowList>(result->builder.rows());
            result->transcript = std::move(read.transcript);
            result->cursor = std::move(read.cursor);
        } catch (const ludrel::ProviderError& e) {
            result->error = e.errorDescription();
            result->cursor = *cursor;
        } catch (const std::exception& e) {
            result->error = e.what();
            result->cursor = *cursor;
        }
        // Reached after a caught failure too: finishLoad clears parsing_, and until then load can
        // only queue.
        scheduler->post([self, summary, print, result, started] {
            if (self) self->finishLoad(summary, print, result, started);
        });
    });
}

void SessionDocument::finishLoad(const SessionSummary& summary, const std::string& print,
                                 std::shared_ptr<ReadResult> result, double started) {
    const double now = services_.scheduler->uptime();
    lastLoad_ = now;
    if (result->error) {
        rowsBuilder_ = std::move(result->builder);  // untouched by the failed read
        cursor_ = result->cursor;  // spent when the read had taken its state: the next one starts afresh
        // The same error repeated sends no further signal, and the transcript already shown stays.
        if (error_ != result->error) {
            error_ = result->error;
            Q_EMIT changed();
        }
    } else {
        cursor_ = result->cursor;
        rowsBuilder_ = std::move(result->builder);
        // Measured from runLoad to here, so waiting for a worker counts as well. A failed read
        // leaves the previous value.
        lastParseSeconds_ = now - started;
        // The first transcript is applied at once. Later ones go through defer, so apply may run
        // after this function has returned.
        if (!transcript_) {
            apply(summary, print, result);
        } else {
            QPointer<SessionDocument> self(this);
            services_.defer(QStringLiteral("doc ") + QString::fromStdString(id_), [self, summary, print, result] {
                if (self) self->apply(summary, print, result);
            });
        }
        // Refreshes an existing report once it is old enough for its cost: a 2 s read is repeated
        // after 30 s, a 10 s read after 60 s. The first report is requested by apply.
        if (artifacts_ && now - artifactsAt_ > std::max(30.0, 6 * artifactsSeconds_)) readArtifactsNow(summary);
    }
    setLoading(false);
    // Must come before the queued load, which would otherwise only queue itself again.
    parsing_ = false;
    if (queued_) {
        SessionSummary next = std::move(*queued_);
        queued_.reset();
        load(next, false);
    }
}

void SessionDocument::apply(const SessionSummary& summary, const std::string& print, std::shared_ptr<ReadResult> result) {
    transcript_ = std::move(result->transcript);
    // Equal rows keep the old shared list, so its holders keep the same pointer.
    if (*rows_ != *result->rows) rows_ = result->rows;
    ++version_;
    error_.reset();
    // Set only when a transcript is applied, so after a failed read the same summary is not
    // skipped as already loaded.
    loadedFingerprint_ = print;
    Q_EMIT changed();
    // This returns before the report exists. The digest below is first built without artifacts and
    // again when they arrive.
    if (!artifacts_) readArtifactsNow(summary);
    refreshDigest(summary);
}

void SessionDocument::activate() {
    if (!active_) {
        active_ = true;
        Q_EMIT changed();
    }
    // active_ is already true here, so load does not put the summary back into pending_.
    if (pending_) {
        SessionSummary next = std::move(*pending_);
        pending_.reset();
        load(next, false);
    }
}

void SessionDocument::deactivate() {
    if (!active_) return;
    active_ = false;
    Q_EMIT changed();
}

void SessionDocument::readArtifactsNow(const SessionSummary& summary) {
    // A request during a running read is dropped, not queued.
    if (artifactsLoading_) return;
    artifactsLoading_ = true;
    ludrel::ProviderContext ctx = services_.context();
    Scheduler* scheduler = services_.scheduler;
    const double started = scheduler->uptime();
    QPointer<SessionDocument> self(this);
    ReadArtifacts read = services_.readArtifacts;
    scheduler->backgroundLow([=] {
        std::optional<ludrel::ArtifactReport> report;
        try {
            report = read(summary, ctx);
        } catch (const std::exception&) {
            // Not reported: the document keeps what it has, or shows an empty report.
        }
        scheduler->post([self, summary, report, started] {
            if (!self) return;
            const double now = self->services_.scheduler->uptime();
            self->artifactsSeconds_ = now - started;
            self->artifactsAt_ = now;
            if (report) self->artifacts_ = *report;
            else if (!self->artifacts_) self->artifacts_ = ludrel::ArtifactReport::empty();
            Q_EMIT self->changed();
            self->artifactsLoading_ = false;
            self->refreshDigest(summary);
        });
    });
}

void SessionDocument::refreshDigest(const SessionSummary& summary) {
    if (!transcript_) return;
    // However many requests come during a build, one more build follows, with the newest summary.
    if (digestBuilding_) {
        digestQueued_ = summary;
        return;
    }
    if (!services_.digest.build) return;
    digestBuilding_ = true;
    Scheduler* scheduler = services_.scheduler;
    const bool readGit = services_.digest.readGit && scheduler->uptime() - gitReadAt_ > gitInterval;
    // Noted when the read starts. Builds within the interval reuse the facts in git_, so a new
    // transcript or report does not run git each time.
    if (readGit) gitReadAt_ = scheduler->uptime();
    QPointer<SessionDocument> self(this);
    DigestHooks hooks = services_.digest;
    // The worker gets copies, because the members can change while it builds.
    ludrel::Transcript transcript = *transcript_;
    std::optional<ludrel::ArtifactReport> artifacts = artifacts_;
    std::any git = git_;
    scheduler->backgroundLow([=]() mutable {
        if (readGit) git = hooks.readGit(summary, transcript);
        std::any digest = hooks.build(summary, &transcript, artifacts ? &*artifacts : nullptr, git);
        scheduler->post([self, git, digest] {
            if (!self) return;
            // Kept even when the digest turns out the same, for later builds to reuse.
            self->git_ = git;
            if (!self->services_.digest.same(self->digest_, digest)) {
                self->digest_ = digest;
                Q_EMIT self->changed();
            }
            // Cleared before the queued refresh, which would otherwise queue itself again and
            // never run.
            self->digestBuilding_ = false;
            if (self->digestQueued_) {
                SessionSummary next = std::move(*self->digestQueued_);
                self->digestQueued_.reset();
                self->refreshDigest(next);
            }
        });
    });
}

}  // namespace corvane
