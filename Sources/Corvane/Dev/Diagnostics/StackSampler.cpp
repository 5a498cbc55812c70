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

// Runs on the main thread, interrupted. Touches only the preallocated buffers; reads stack words only
// between the stack pointer and the stack's end.
void onSignal(int, siginfo_t*, void* context) {
    Capture& c = captureState();
    if (!c.armed.exchange(false)) return;
    const int saved = errno;
    registers(context, c.pc, c.fp, c.sp);
    c.count = backtrace(c.frames, StackSampler::maxFrames);
    int n = 0;
    uintptr_t fp = c.fp;
    if (c.pc) c.walked[n++] = c.pc;
    while (fp && fp % sizeof(void*) == 0 && fp >= c.sp && fp >= c.stackLow && fp + 2 * sizeof(void*) <= c.stackHigh &&
           n < StackSampler::maxFrames) {
        const uintptr_t ret = reinterpret_cast<const uintptr_t*>(fp)[1];
        const uintptr_t next = reinterpret_cast<const uintptr_t*>(fp)[0];
        if (!ret) break;
        c.walked[n++] = ret;
        if (next <= fp) break;
        fp = next;
    }
    c.walkedCount = n;
    sem_post(&c.done);
    errno = saved;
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
        if (!capture(sample)) continue;
        std::lock_guard<std::mutex> hold(lock_);
        if (samples_.size() < maxSamples) samples_.push_back(sample);
    }
}

bool StackSampler::capture(Sample& out) {
    Capture& c = captureState();
    c.armed.store(true);
    sigval value{};
    if (pthread_sigqueue(c.thread, samplingSignal(), value) != 0) {
        c.armed.store(false);
        return false;
    }
    timespec until{};
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 200 * 1000 * 1000;
    if (until.tv_nsec >= 1000000000) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000;
    }
    while (sem_timedwait(&c.done, &until) != 0) {
        if (errno == EINTR) continue;
        // Not delivered in time: take the request back, unless the handler has begun (then wait for it).
        if (c.armed.exchange(false)) return false;
        while (sem_wait(&c.done) != 0 && errno == EINTR) {
        }
        break;
    }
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
    for (const char* prefix : {"QEventLoop::exec", "QCoreApplication::exec", "g_main_context_", "__libc_start_main",
                               "__libc_start_call_main"})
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
        std::set<QString> seen;
        for (size_t i = 0; i < sample.size(); ++i) {
            const QString& name = sample[i];
            if (isRunLoopFrame(name) || !seen.insert(name).second) continue;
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
