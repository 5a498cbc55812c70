#include "Ludrel/Index/IndexFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <filesystem>
#include <thread>

#include "Ludrel/Util/FS.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace ludrel::IndexFile {

namespace {

constexpr std::string_view kSealMagic = "LXH3";
constexpr std::size_t kSealSize = kSealMagic.size() + 8;
constexpr std::string_view kAppendMagic = "LXA1";
constexpr std::size_t kFooterSize = kAppendMagic.size() + 3 * 8;

uint64_t checksumOf(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

uint64_t readLE(std::string_view bytes, std::size_t at) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i) v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return v;
}

void putLE(std::string& out, uint64_t v) {
    for (std::size_t i = 0; i < 8; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void appendSeal(std::string& out, uint64_t sum) {
    out += kSealMagic;
    putLE(out, sum);
}

}  // namespace

std::vector<Span> spansEndingAt(std::string_view file, std::size_t end) {
    std::vector<Span> spans;
    for (;;) {
        if (end >= kFooterSize && file.substr(end - kFooterSize, kAppendMagic.size()) == kAppendMagic) {
            const uint64_t start = readLE(file, end - kFooterSize + 4), removedAt = readLE(file, end - kFooterSize + 12);
            if (start < kSealSize || start > removedAt || removedAt > end - kFooterSize) return {};
            spans.emplace_back(start, end);
            end = start;
        } else if (end >= kSealSize && file.substr(end - kSealSize, kSealMagic.size()) == kSealMagic) {
            spans.emplace_back(0, end);
            std::reverse(spans.begin(), spans.end());
            return spans;
        } else {
            return {};
        }
    }
}

std::vector<Segment> verified(std::string_view file, const std::vector<Span>& spans, bool check) {
    std::vector<Segment> out;
    for (const auto& [start, end] : spans) {
        const uint64_t stored = readLE(file, end - 8);
        Segment segment;
        segment.end = end;
        segment.sum = stored;
        if (out.empty()) {
            segment.records = file.substr(0, end - kSealSize);
            if (check && checksumOf(segment.records) != stored) break;
        } else {
            if (check && XXH3_64bits_withSeed(file.data() + start, end - 8 - start, out.back().sum) != stored) break;
            const std::size_t footer = end - kFooterSize, removedAt = readLE(file, footer + 12);
            segment.records = file.substr(start, removedAt - start);
            segment.removed = file.substr(removedAt, footer - removedAt);
        }
        out.push_back(segment);
    }
    return out;
}

std::vector<Segment> readChain(std::string_view file) {
    if (auto spans = spansEndingAt(file, file.size()); !spans.empty()) return verified(file, spans);
    // The end is no seal: look back for one. Texts inside records may hold the magic words, so the
    // search gives up after a few chains that do not verify.
    int tries = 0;
    for (std::size_t from = file.size(); from > 0 && tries < 16;) {
        const std::size_t at = file.rfind("LX", from - 1);
        if (at == std::string_view::npos) break;
        from = at;
        for (std::size_t size : {kSealSize, kFooterSize}) {
            if (at + size > file.size()) continue;
            auto spans = spansEndingAt(file, at + size);
            if (spans.empty()) continue;
            ++tries;
            if (auto good = verified(file, spans); !good.empty()) return good;
        }
    }
    return {};
}

std::string sealed(std::string list) {
    const uint64_t sum = checksumOf(list);
    list.reserve(list.size() + kSealSize);
    appendSeal(list, sum);
    return list;
}

uint64_t endSegment(std::string& segment, std::size_t start, std::size_t removedAt, uint64_t previous) {
    segment += kAppendMagic;
    putLE(segment, start);
    putLE(segment, removedAt);
    const uint64_t sum = XXH3_64bits_withSeed(segment.data(), segment.size(), previous);
    putLE(segment, sum);
    return sum;
}

struct SealingWriter::Hash {
    XXH3_state_t state;
};

SealingWriter::SealingWriter(int fd) : fd_(fd), hash_(std::make_unique<Hash>()) {
    XXH3_64bits_reset(&hash_->state);
    buffer_.reserve(kBuffer);
}

SealingWriter::~SealingWriter() = default;

void SealingWriter::write(std::string_view bytes) {
    XXH3_64bits_update(&hash_->state, bytes.data(), bytes.size());
    listSize_ += bytes.size();
    if (bytes.size() >= kDirect) {
        drain();
        if (!err_) err_ = FS::writeAll(fd_, bytes);
        return;
    }
    if (buffer_.size() + bytes.size() > kBuffer) drain();
    buffer_.append(bytes);
}

void SealingWriter::write(const std::vector<std::string_view>& pieces) {
    std::size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    if (total < kDirect) {
        for (std::string_view piece : pieces) write(piece);
        return;
    }
    for (std::string_view piece : pieces) XXH3_64bits_update(&hash_->state, piece.data(), piece.size());
    listSize_ += total;
    drain();
    if (err_) return;
    // At most IOV_MAX pieces a call, and a call cut short goes on where it stopped.
    std::vector<iovec> left;
    left.reserve(pieces.size());
    for (std::string_view piece : pieces)
        if (!piece.empty()) left.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    for (std::size_t first = 0; first < left.size();) {
        const int n = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t done = ::writev(fd_, left.data() + first, n);
        if (done < 0 && errno == EINTR) continue;
        if (done < 0) {
            err_ = errno;
            return;
        }
        if (done == 0) {
            err_ = EIO;
            return;
        }
        for (auto size = static_cast<std::size_t>(done); size > 0;) {
            iovec& v = left[first];
            const std::size_t taken = std::min(size, v.iov_len);
            v.iov_base = static_cast<char*>(v.iov_base) + taken;
            v.iov_len -= taken;
            size -= taken;
            if (v.iov_len == 0) ++first;
        }
    }
}

int SealingWriter::seal() {
    sum_ = XXH3_64bits_digest(&hash_->state);
    appendSeal(buffer_, sum_);
    drain();
    return err_;
}

std::size_t SealingWriter::fileSize() const { return listSize_ + kSealSize; }

void SealingWriter::drain() {
    if (!err_) err_ = FS::writeAll(fd_, buffer_);
    buffer_.clear();
}

bool lockFile(int fd, int operation) {
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (::flock(fd, operation | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

int pwriteAll(int fd, std::string_view bytes, std::size_t offset) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int mapWholeFile(const std::string& path, MappedFile& out, int64_t limit) {
    // Without blocking on a FIFO in its place; anything but a regular file is refused by map().
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    if (struct stat st {}; ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > limit) {
        ::close(fd);
        return EFBIG;
    }
    // Shared with other readers: a save appending to the file holds it exclusively, so the size
    // mapped never ends inside a segment being written (without the lock, such a segment reads as
    // one cut short, and costs a rewrite).
    lockFile(fd, LOCK_SH);
    const int err = out.map(fd, true);
    // Unlocked by hand: the mapping holds the descriptor's file open, and with it the lock.
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return err;
}

int writeAtomically(const std::string& dir, const std::string& name, const std::function<int(int)>& body,
                    MappedFile* written, FS::Sync sync) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);  // the folder may have been removed meanwhile
    const std::string path = dir + "/" + name;
    FS::removeStaleTemporaries(path);
    std::function<void(int)> map;
    // Without the mapping the next save encodes every source again: slower, not wrong.
    // Mapped through a descriptor of its own: the mapping holds its file open, and the one written
    // through stays locked until closed, which would keep saves that append from locking it.
    if (written)
        map = [written](int fd) {
            const int own = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
            if (own < 0) return;
            written->map(own, false);
            ::close(own);
        };
    return FS::writeAtomically(path, body, map, std::nullopt, sync).value();
}

std::string asideName(const std::string& path, double now) {
    std::string base = path + ".corrupt-" + std::to_string(static_cast<long long>(now));
    std::string candidate = base;
    for (int n = 2; ::access(candidate.c_str(), F_OK) == 0; ++n) candidate = base + "-" + std::to_string(n);
    return candidate;
}

}  // namespace ludrel::IndexFile
