#include "Corvane/Dev/Diagnostics/StackSampler.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <map>
#include <pthread.h>
#include <semaphore.h>
#include <set>
#include <sys/uio.h>
#include <thread>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

namespace corvane {

namespace {

// What the handler and the sampling thread share; all of it fixed before the first signal.
struct Capture {
    pthread_t thread{};
    uintptr_t stackLow = 0, stackHigh = 0;  // the main thread's stack
    const std::atomic<double>* passStart = nullptr;
    double pass = 0;  // the pass the sample is asked for
    std::atomic<bool> armed{false};
    sem_t done;
    void* frames[StackSampler::maxFrames];
    int count = 0;
    uintptr_t pc = 0, fp = 0, sp = 0;
    uintptr_t walked[StackSampler::maxFrames];
    int walkedCount = 0;
};

Capture& captureState() {
    static Capture c;
    return c;
}

int samplingSignal() { return SIGRTMIN + 5; }

void registers(const void* context, uintptr_t& pc, uintptr_t& fp, uintptr_t& sp) {
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
    fp = uintptr_t(uc->uc_mcontext.gregs[REG_RBP]);
    sp = uintptr_t(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    pc = uintptr_t(uc->uc_mcontext.pc);
    fp = uintptr_t(uc->uc_mcontext.regs[29]);
    sp = uintptr_t(uc->uc_mcontext.sp);
#else
    (void)uc;
    pc = fp = sp = 0;
#endif
}

// Whether `address` is one a call returns to: inside a loaded image, right after a call instruction.
// The code before it is read through the kernel, which refuses a page that is not there rather than
// faulting. Safe in a signal handler.
bool isReturnAddress(uintptr_t address) {
#if defined(__x86_64__)
    unsigned char code[7];
    if (address <= sizeof code) return false;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 35)  // the loader's lock-free lookup
    dl_find_object image{};
    if (_dl_find_object(reinterpret_cast<void*>(address), &image) != 0 ||
        address - sizeof code < uintptr_t(image.dlfo_map_start))
        return false;
#endif
    iovec into{code, sizeof code}, from{reinterpret_cast<void*>(address - sizeof code), sizeof code};
    if (process_vm_readv(getpid(), &into, 1, &from, 1, 0) != ssize_t(sizeof code)) return false;
    const unsigned char* end = code + sizeof code;
    if (end[-5] == 0xE8) return true;  // call rel32
    // call r/m64 (FF /2), 2 to 7 bytes long
    for (int length = 2; length <= 7; ++length)
        if (end[-length] == 0xFF && (end[-length + 1] & 0x38) == 0x10) return true;
#else
    (void)address;
#endif
    return false;
}

// The frame-pointer walk from the interrupted registers into `c.walked`; reads stack words only between
// the stack pointer and the stack's end.
int walkFramePointers(Capture& c) {
    int n = 0;
    if (c.pc) c.walked[n++] = c.pc;
    const auto inStack = [&c](uintptr_t at) {
        return at % sizeof(void*) == 0 && at >= c.sp && at >= c.stackLow && at + 2 * sizeof(void*) <= c.stackHigh;
    };
    uintptr_t fp = c.fp;
    // A leaf that keeps no frame record (the vDSO's clock, a libc leaf function) leaves the frame pointer
    // its caller's, so the chain's first link is the caller's caller; the caller is the return address
    // on top of the stack. A frame with its own record has its saved frame pointer there, not code.
    if (c.sp && inStack(c.sp)) {
        const uintptr_t top = *reinterpret_cast<const uintptr_t*>(c.sp);
        const uintptr_t link = fp && inStack(fp) ? reinterpret_cast<const uintptr_t*>(fp)[1] : 0;
        if (top != link && isReturnAddress(top)) c.walked[n++] = top;
    }
    while (fp && inStack(fp) && n < StackSampler::maxFrames) {
        const uintptr_t ret = reinterpret_cast<const uintptr_t*>(fp)[1];
        const uintptr_t next = reinterpret_cast<const uintptr_t*>(fp)[0];
        if (!ret) break;
        c.walked[n++] = ret;
        if (next <= fp) break;
        fp = next;
    }
    return n;
}

// Runs on the main thread, interrupted. Touches only the preallocated buffers.
void onSignal(int, siginfo_t*, void* context) {
    Capture& c = captureState();
    if (!c.armed.exchange(false)) return;
    const int saved = errno;
    c.count = c.walkedCount = 0;
    // The pass may have ended, and another begun, between the request and now: a sample now would be of
    // the hang detector's own bookkeeping or of the wait, filed under a stall it had no part in.
    if (c.passStart->load() == c.pass) {
        registers(context, c.pc, c.fp, c.sp);
        c.count = backtrace(c.frames, StackSampler::maxFrames);
        c.walkedCount = walkFramePointers(c);
    }
    sem_post(&c.done);
    errno = saved;
}

// Waits for the handler to finish with the request; false when it never began (the request is then
// taken back, so no late signal fills the buffers).
bool handled(Capture& c, bool sent) {
    if (sent) {
        timespec until{};
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_nsec += 200 * 1000 * 1000;
        if (until.tv_nsec >= 1000000000) {
            until.tv_sec += 1;
            until.tv_nsec -= 1000000000;
        }
        int waited;
        while ((waited = sem_timedwait(&c.done, &until)) != 0 && errno == EINTR) {
        }
        if (waited == 0) return true;
    }
    if (c.armed.exchange(false)) return false;
    while (sem_wait(&c.done) != 0 && errno == EINTR) {
    }
    return true;
}

QString cut(const QString& name) { return name.left(150); }

}  // namespace

StackSampler& StackSampler::shared() {
    static StackSampler* one = new StackSampler;  // the sampling thread holds it until the process ends
    return *one;
}

double StackSampler::now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void StackSampler::start(double afterMs) {
    if (started_) return;
    started_ = true;
    after_ = afterMs;
    Capture& c = captureState();
    c.thread = pthread_self();
    c.passStart = &passStart;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* base = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &base, &size) == 0) {
            c.stackLow = uintptr_t(base);
            c.stackHigh = uintptr_t(base) + size;
        }
        pthread_attr_destroy(&attr);
    }
    sem_init(&c.done, 0, 0);
    // The unwinder's library is loaded now, not inside the handler.
    void* warm[4];
    backtrace(warm, 4);
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(samplingSignal(), &sa, nullptr);
    std::thread([this] { loop(); }).detach();
}

void StackSampler::loop() {
    Sample sample;
    sample.reserve(maxFrames);
    for (;;) {
        ::usleep(4000);
        const double began = passStart.load();
        if (began <= 0 || (now() - began) * 1000 <= after_) continue;
        if (!capture(sample, began)) continue;
        // Kept only while its pass lasts: a pass that has ended may be drained already, and the next
        // pass's drain must not get it. The end of a pass waits here for the lock before it drains.
        std::lock_guard<std::mutex> hold(lock_);
        if (passStart.load() == began && samples_.size() < maxSamples) samples_.push_back(sample);
    }
}

bool StackSampler::queueSignal(pthread_t thread, int signal) {
    sigval value{};
    return pthread_sigqueue(thread, signal, value) == 0;
}

bool StackSampler::capture(Sample& out, double pass, Deliver deliver) {
    std::lock_guard<std::mutex> one(captureLock_);
    Capture& c = captureState();
    c.pass = pass;
    c.armed.store(true);
    if (!handled(c, deliver(c.thread, samplingSignal()))) return false;
    out.clear();
    // The unwinder's frames begin inside the handler: the interrupted frame is where the pc is.
    int from = -1;
    for (int i = 0; i < c.count; ++i)
        if (uintptr_t(c.frames[i]) == c.pc) {
            from = i;
            break;
        }
    if (from >= 0 && c.count - from > 1) {
        for (int i = from; i < c.count; ++i) out.push_back(uintptr_t(c.frames[i]));
    } else {
        out.assign(c.walked, c.walked + c.walkedCount);
    }
    return !out.empty();
}

std::vector<StackSampler::Sample> StackSampler::drain() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<Sample> out;
    out.swap(samples_);
    samples_.reserve(out.capacity());
    return out;
}

QString StackSampler::symbol(uintptr_t address) {
    if (auto it = names_.constFind(address); it != names_.constEnd()) return *it;
    QString name = QStringLiteral("?");
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(address), &info) != 0) {
        const QString image = info.dli_fname ? QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName() : QString();
        QString function = QStringLiteral("?");
        if (info.dli_sname) {
            int status = 0;
            char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
            function = QString::fromLocal8Bit(status == 0 && demangled ? demangled : info.dli_sname);
            std::free(demangled);
        }
        name = image + "`" + function;
    }
    names_.insert(address, name);
    return name;
}

bool StackSampler::isRunLoopFrame(const QString& name) {
    static const QString executable = [] {
        char path[4096];
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        return n > 0 ? QFileInfo(QString::fromLocal8Bit(path, int(n))).fileName() : QString();
    }();
    const qsizetype tick = name.indexOf(QLatin1Char('`'));
    if (tick < 0) return false;
    const QStringView function = QStringView(name).mid(tick + 1);
    for (const char* prefix : {"QEventLoop::exec", "QCoreApplication::exec", "QEventDispatcher", "g_main_context_",
                               "__libc_start_main", "__libc_start_call_main"})
        if (function.startsWith(QLatin1String(prefix))) return true;
    return QStringView(name).left(tick) == executable && (function == u"main" || function.startsWith(u"main("));
}

QString StackSampler::summary(const std::vector<Sample>& samples, int top) {
    std::vector<std::vector<QString>> named;
    named.reserve(samples.size());
    for (const Sample& s : samples) {
        std::vector<QString> names;
        names.reserve(s.size());
        for (uintptr_t a : s) names.push_back(symbol(a));
        named.push_back(std::move(names));
    }
    return summaryOfNames(named, top);
}

QString StackSampler::summaryOfNames(const std::vector<std::vector<QString>>& samples, int top) {
    if (samples.empty()) return {};
    std::map<QString, int> inclusive, leaf;
    // Of frames in equally many samples, the one nearer the leaf says more: ties go to the least depth.
    std::map<QString, size_t> depth;
    for (const auto& sample : samples) {
        if (!sample.empty()) ++leaf[sample.front()];
        // The frames that hold the run loop, from the process's entry to the innermost of the loop's own,
        // are in every sample; some have no name the loader knows (libc's and GLib's own functions give
        // "?"), so they are left out by where they stand rather than by name.
        const auto base = std::find_if(sample.begin(), sample.end(), isRunLoopFrame);
        std::set<QString> seen;
        for (size_t i = 0; i < size_t(base - sample.begin()); ++i) {
            const QString& name = sample[i];
            if (!seen.insert(name).second) continue;
            ++inclusive[name];
            auto [at, fresh] = depth.emplace(name, i);
            if (!fresh) at->second = std::min(at->second, i);
        }
    }
    auto ranked = [&depth](const std::map<QString, int>& counts, size_t keep) {
        std::vector<std::pair<QString, int>> v(counts.begin(), counts.end());
        std::stable_sort(v.begin(), v.end(), [&depth](const auto& a, const auto& b) {
            if (a.second != b.second) return a.second > b.second;
            const auto da = depth.find(a.first), db = depth.find(b.first);
            return (da == depth.end() ? 0 : da->second) < (db == depth.end() ? 0 : db->second);
        });
        if (v.size() > keep) v.resize(keep);
        return v;
    };
    QStringList lines;
    const int total = int(samples.size());
    for (const auto& [name, n] : ranked(inclusive, size_t(std::max(0, top))))
        lines << QStringLiteral("      %1/%2 %3").arg(n).arg(total).arg(cut(name));
    for (const auto& [name, n] : ranked(leaf, 5)) lines << QStringLiteral("      leaf %1 %2").arg(n).arg(cut(name));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace corvane
