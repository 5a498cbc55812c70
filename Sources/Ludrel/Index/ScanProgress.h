#pragma once
// How far the scans running now have come, agent by agent: of the files a scan has found so far, how
// many it has read (taken over unchanged from the cache, or parsed afresh). The first scan of a large
// home on a cold disk can take many seconds; this is what the application shows meanwhile.
//
// The session index opens a Scope around each reader's scan, on the thread that runs it. The readers'
// file engine (FileScanner) takes the Tally of that scope when a scan of it starts and counts into it,
// so no reader passes anything on; a reader that scans several lists of files adds each list to the
// total as it finds it. A reader that does not go through the engine (a database) counts nothing: its
// agent shows a total of 0 until its scan ends.
//
// Every member may be called from any thread; the counts sit behind one lock, taken once a file.

#include <cstdint>
#include <map>
#include <mutex>

#include "Ludrel/Model/AgentID.h"

namespace ludrel {

class ScanProgress {
public:
    struct Count {
        int64_t read = 0;   // files taken over or parsed
        int64_t total = 0;  // files found so far
        bool operator==(const Count&) const = default;
    };

    // The agents with a scan running now, and their counts.
    std::map<AgentID, Count> running() const;

    // Where the engine counts: the scope open on the thread that asked for it, or nowhere (every call
    // does nothing). A copy stays valid while the scope is open, on any thread.
    class Tally {
    public:
        Tally() = default;
        // The tally of the scope open on this thread, if any.
        static Tally current();
        void found(int64_t files) const;
        void read(int64_t files) const;
        explicit operator bool() const { return progress_ != nullptr; }

    private:
        friend class ScanProgress;
        Tally(ScanProgress* progress, AgentID agent) : progress_(progress), agent_(agent) {}
        ScanProgress* progress_ = nullptr;
        AgentID agent_ = AgentID::claude;
    };

    // One agent's scan on this thread: counts from 0 while open, and the agent leaves `running` when it
    // closes. Scopes nest (the inner one counts) and must close on the thread that opened them.
    class Scope {
    public:
        Scope(ScanProgress& progress, AgentID agent);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        Tally tally_;
        Tally outer_;
    };

    // A tally taken on another thread (Tally::current) made this thread's for the life of the object:
    // the part of a scan handed to a thread of its own counts where the rest of it does. It neither
    // resets the counts nor ends the agent's scan. Must close on the thread that opened it.
    class Lent {
    public:
        explicit Lent(Tally tally);
        ~Lent();
        Lent(const Lent&) = delete;
        Lent& operator=(const Lent&) = delete;

    private:
        Tally outer_;
    };

private:
    void add(AgentID agent, int64_t read, int64_t found);

    mutable std::mutex mutex_;
    std::map<AgentID, Count> counts_;
};

}  // namespace ludrel
