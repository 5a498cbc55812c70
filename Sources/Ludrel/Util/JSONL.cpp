#include "Ludrel/Util/JSONL.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <simdjson.h>
#include <utf8proc.h>
#include <zstd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/PaddedBuffer.h"
#include "Ludrel/Util/Zstd.h"

namespace ludrel::JSONL {

namespace {

[[noreturn]] void throwErrno(int code) { throw std::system_error(code > 0 ? code : EIO, std::generic_category()); }

ssize_t readRetrying(int fd, char* into, size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd, into, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Bytes of a line longer than a chunk, set aside from the window it outgrew, with padding kept free
// after them for the JSON parser. The storage is the thread's own and outlives the read (fresh
// zeroed storage for every log made a cold scan of thousands of logs fault in a new block each
// time); a read within a read takes its own. Storage grown past a few MiB by a very long line is
// given back when the read ends.
class CarryOver {
public:
    CarryOver() : store_(busy ? nested_ : own) {
        if (&store_ == &own) busy = true;
    }
    ~CarryOver() {
        if (store_.capacity() > kKeptBytes) store_ = PaddedBuffer();
        if (&store_ == &own) busy = false;
    }
    CarryOver(const CarryOver&) = delete;
    CarryOver& operator=(const CarryOver&) = delete;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void append(const char* p, size_t n) {
        if (n == 0) return;
        store_.reserve(size_ + n, size_);
        std::memcpy(store_.data() + size_, p, n);
        size_ += n;
    }
    // The line is handed to the parser as padded.
    std::string_view view() const { return store_.padded(size_); }
    // Empties it, keeping the storage for the next long line.
    void clear() { size_ = 0; }

private:
    static constexpr size_t kKeptBytes = size_t(4) << 20;

    static thread_local PaddedBuffer own;
    static thread_local bool busy;
    PaddedBuffer nested_;
    PaddedBuffer& store_;
    size_t size_ = 0;
};
thread_local PaddedBuffer CarryOver::own;
thread_local bool CarryOver::busy = false;

// Reads land on a page boundary: the kernel's copy out of the page cache into a buffer that is not
// aligned to 32 bytes (new char[] gives 16) ran at a third of its speed on the machines measured
// (bench_log_mix's split of the Claude Code logs: 1.2 against 4.3 GB/s on one core), and that copy
// is most of a cold scan's reading.
constexpr size_t kAlignment = 4096;
// The window the chunks are read into: two chunks and a page. A line cut by a chunk's end stays
// where it is while the next chunk is read right after it, or is moved to end on a page boundary at
// the window's start, the next chunk read after it there: only its first part moves, and not at
// every chunk's end, where copying the line aside whole (both parts) at every one cost a cold scan
// 2-3% of its instructions, the lines a chunk's end cuts being the long ones. Only a line left longer
// than a chunk goes aside (CarryOver).
constexpr size_t kWindowBytes = 2 * size_t(kChunkBytes) + kAlignment;
// A line held in the window is never long enough to hold too many values, so only the lines set
// aside are counted.
static_assert(int64_t(kWindowBytes) <= kMaxLineValues);

size_t pageUp(size_t n) { return (n + kAlignment - 1) / kAlignment * kAlignment; }

// The window of one read: the thread's own, reused from log to log (a fresh block per log makes the
// allocator sweep its free lists and the kernel hand out fresh pages, a scan's thousands of times
// over), or a private one when a handler reads another log from within.
class ChunkBuffer {
public:
    ChunkBuffer() {
        if (!busy) {
            if (!own) own = allocate();
            busy = true;
            data_ = own.get();
            return;
        }
        nested_ = allocate();
        data_ = nested_.get();
    }
    ~ChunkBuffer() {
        if (!nested_) busy = false;
    }
    ChunkBuffer(const ChunkBuffer&) = delete;
    ChunkBuffer& operator=(const ChunkBuffer&) = delete;
    char* get() const { return data_; }

private:
    struct Free {
        void operator()(char* p) const { std::free(p); }
    };
    using Storage = std::unique_ptr<char, Free>;

    // kWindowBytes and the padding after them, zeroed.
    static Storage allocate() {
        constexpr size_t bytes = (kWindowBytes + JSONText::kPadding + kAlignment - 1) / kAlignment * kAlignment;
        Storage storage(static_cast<char*>(std::aligned_alloc(kAlignment, bytes)));
        if (!storage) throw std::bad_alloc();
        std::memset(storage.get() + kWindowBytes, 0, JSONText::kPadding);
        return storage;
    }

    static thread_local Storage own;
    static thread_local bool busy;
    Storage nested_;
    char* data_ = nullptr;
};
thread_local ChunkBuffer::Storage ChunkBuffer::own;
thread_local bool ChunkBuffer::busy = false;

// The bytes an AppendMark of the read's end hashes, kept as a read from byte 0 goes: the file's
// first bytes, and the end of the chunk before the one in the buffer (the bytes before the offset
// may begin there).
class MarkBytes {
public:
    void keepHead(const char* chunk, size_t length) {
        const size_t n = std::min(length, sizeof head_ - headSize_);
        std::memcpy(head_ + headSize_, chunk, n);
        headSize_ += n;
    }
    // Before the buffer is read over: its last bytes.
    void keepTail(const char* chunk, size_t length) {
        tailSize_ = std::min(length, sizeof tail_);
        std::memcpy(tail_, chunk + length - tailSize_, tailSize_);
    }
    // The bytes of the mark at `offset`, with the buffer holding `length` bytes from `bufferStart`;
    // absent when the bytes before the offset are no longer held (it lies before the chunk in the
    // buffer).
    std::optional<AppendMark::Bytes> bytes(int64_t offset, const char* buffer, int64_t bufferStart, size_t length) const {
        const int64_t headCount = std::min<int64_t>(offset, AppendMark::kHeadBytes);
        const int64_t tailStart = std::max<int64_t>(offset - AppendMark::kTailBytes, 0);
        if (offset < bufferStart || offset > bufferStart + static_cast<int64_t>(length) || headCount > static_cast<int64_t>(headSize_) ||
            tailStart < bufferStart - static_cast<int64_t>(tailSize_))
            return std::nullopt;
        std::optional<AppendMark::Bytes> out(std::in_place);
        const size_t before = tailStart < bufferStart ? static_cast<size_t>(bufferStart - tailStart) : 0;
        const int64_t from = std::max(tailStart, bufferStart);
        const size_t within = static_cast<size_t>(offset - from);
        out->headSize = static_cast<size_t>(headCount);
        out->bytes.reserve(out->headSize + before + within);
        out->bytes.append(head_, out->headSize);
        out->bytes.append(tail_ + tailSize_ - before, before);
        out->bytes.append(buffer + (from - bufferStart), within);
        return out;
    }

private:
    char head_[AppendMark::kHeadBytes];
    size_t headSize_ = 0;
    char tail_[AppendMark::kTailBytes];
    size_t tailSize_ = 0;
};

}  // namespace

bool tooManyValues(std::string_view line) {
    if (static_cast<int64_t>(line.size()) <= kMaxLineValues) return false;
    int64_t values = 0;
    bool inString = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == ',' || c == ':' || c == '[' || c == '{') {
            if (++values > kMaxLineValues) return true;
        }
    }
    return false;
}

namespace {

// Splits the bytes `read(into, most)` hands out (0 at their end) into lines from offset `from` on,
// as forEachLine describes, while `more()` says there may be more; the append mark of the end is
// taken when reading from byte 0 and `markable`.
template <class More, class Read>
void splitLines(More&& more, Read&& read, int64_t from, bool markable, ReadResult& result, const LineHandler& handler) {
    // The padding lets a handler hand a line that ends at the window's end straight to the parser.
    ChunkBuffer buffer;
    char* const window = buffer.get();
    constexpr size_t kNone = size_t(-1);
    // Where the unfinished line at the end of the bytes read begins while the window holds it (it
    // runs to `end`), kNone when there is none or it went aside into `carry`.
    size_t held = kNone;
    size_t end = 0;
    CarryOver carry;
    bool skippingLongLine = false;  // inside a line longer than kMaxLineBytes

    int64_t chunkStart = from;
    result.committedOffset = from;
    bool stopped = false;
    MarkBytes marked;
    const bool marking = markable && from == 0;
    const char* chunk = window;
    size_t length = 0;  // of the chunk last read

    while (!stopped && more()) {
        if (marking) marked.keepTail(chunk, length);
        size_t at = 0;  // where the next chunk goes
        if (held != kNone) {
            const size_t kept = end - held;
            if (end % kAlignment == 0 && end + size_t(kChunkBytes) <= kWindowBytes) {
                at = end;
            } else if (const size_t to = pageUp(kept); to + size_t(kChunkBytes) <= kWindowBytes) {
                std::memmove(window + to - kept, window + held, kept);
                held = to - kept;
                at = end = to;
            } else {
                carry.append(window + held, kept);
                held = kNone;
            }
        }
        const ssize_t got = read(window + at, static_cast<size_t>(kChunkBytes));
        if (got <= 0) break;
        chunk = window + at;
        length = static_cast<size_t>(got);
        end = at + length;
        if (marking) marked.keepHead(chunk, length);
        size_t pos = at;
        if (chunkStart == 0 && length >= 3 && std::memcmp(chunk, "\xEF\xBB\xBF", 3) == 0) pos += 3;
        while (pos < end) {
            const void* hit = std::memchr(window + pos, '\n', end - pos);
            if (!hit) {
                if (skippingLongLine || held != kNone) break;
                if (carry.empty()) {
                    held = pos;
                    break;
                }
                carry.append(window + pos, end - pos);
                if (carry.size() > size_t(kMaxLineBytes)) {
                    carry.clear();
                    skippingLongLine = true;
                }
                break;
            }
            const size_t i = static_cast<size_t>(static_cast<const char*>(hit) - window);
            bool goOn = true;
            if (skippingLongLine) {
                skippingLongLine = false;
                ++result.skippedLongLines;
            } else if (!carry.empty()) {
                carry.append(window + pos, i - pos);
                // Only lines set aside can be that long, or hold too many values.
                if (carry.size() > size_t(kMaxLineBytes)) ++result.skippedLongLines;
                else if (tooManyValues(carry.view())) ++result.skippedDenseLines;
                else goOn = handler(carry.view());
                carry.clear();
            } else {
                const size_t start = held != kNone ? held : pos;
                held = kNone;
                if (i > start) goOn = handler(std::string_view(window + start, i - start));
            }
            result.committedOffset = chunkStart + static_cast<int64_t>(i - at) + 1;
            if (!goOn) {
                stopped = true;
                break;
            }
            pos = i + 1;
        }
        chunkStart += got;
    }

    if (!stopped) {
        if (held != kNone) result.trailing = std::string(window + held, end - held);
        else if (!carry.empty() && !tooManyValues(carry.view())) result.trailing = std::string(carry.view());
    }
    if (marking) result.markBytes = marked.bytes(result.committedOffset, chunk, chunkStart - static_cast<int64_t>(length), length);
}

// The log opened for reading, its size and fingerprint put into `result`; throws the open's error.
FS::InputFile openLog(const std::string& path, ReadResult& result) {
    FS::InputFile file(path);
    if (!file.isOpen()) throw std::system_error(file.error());
    result.fileSize = file.size();
    result.opened = FileFingerprint::of(file.status());
    return file;
}

}  // namespace

ReadResult forEachLine(const std::string& path, int64_t from, const LineHandler& handler) {
    ReadResult result;
    const FS::InputFile file = openLog(path, result);
    const int fd = file.fd();
    if (from >= result.fileSize) {
        result.committedOffset = result.fileSize;
        return result;
    }
    // A file just opened is read from its start without a seek: a cold scan reads thousands of logs
    // from byte 0, each seek a system call of its own.
    if (from < 0 || (from > 0 && ::lseek(fd, static_cast<off_t>(from), SEEK_SET) < 0)) throwErrno(ESPIPE);
    int64_t remaining = result.fileSize - from;
    // Read-ahead past the first chunk is asked for only where there is one: what a single read
    // takes, the kernel reads ahead for that read alone, and most logs fit in one.
    if (remaining > kChunkBytes) ::posix_fadvise(fd, static_cast<off_t>(from), 0, POSIX_FADV_SEQUENTIAL);
    splitLines(
        [&] { return remaining > 0; },
        [&](char* into, size_t most) -> ssize_t {
            const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(most)));
            if (want == 0) return 0;
            const ssize_t got = readRetrying(fd, into, want);
            // A failed read must not pass for the end of the file: the caller would record a log it
            // only half read as read.
            if (got < 0) throwErrno(errno);
            remaining -= got;  // 0: the file shrank while we read it
            return got;
        },
        from, true, result, handler);
    return result;
}

ReadResult forEachCompressedLine(const std::string& path, int64_t maxBytes, const LineHandler& handler) {
    ReadResult result;
    const FS::InputFile file = openLog(path, result);
    const int fd = file.fd();
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

    std::unique_ptr<ZSTD_DStream, decltype(&ZSTD_freeDStream)> stream(ZSTD_createDStream(), &ZSTD_freeDStream);
    if (!stream) throwErrno(ENOMEM);
    std::unique_ptr<char[]> input(new char[ZSTD_DStreamInSize()]);
    ZSTD_inBuffer in{input.get(), 0, 0};
    int64_t remaining = result.fileSize, produced = 0;
    size_t last = 1;  // 0 once a frame has ended with nothing left over
    splitLines(
        [] { return true; },
        [&](char* into, size_t most) -> ssize_t {
            ZSTD_outBuffer out{into, most, 0};
            while (out.pos == 0) {
                if (in.pos == in.size && remaining > 0) {
                    const ssize_t got = readRetrying(fd, input.get(), std::min<size_t>(ZSTD_DStreamInSize(), static_cast<size_t>(remaining)));
                    if (got < 0) throwErrno(errno);
                    if (got == 0) throw std::system_error(Zstd::errorOf(Zstd::Failure::corrupt));  // shrank while read
                    remaining -= got;
                    in = ZSTD_inBuffer{input.get(), static_cast<size_t>(got), 0};
                }
                const bool noInput = in.pos == in.size;
                if (noInput && last == 0) return 0;  // every frame ended
                last = ZSTD_decompressStream(stream.get(), &out, &in);
                if (ZSTD_isError(last)) throw std::system_error(Zstd::errorOf(Zstd::Failure::corrupt));
                // A frame that wants bytes the file does not hold: cut short.
                if (noInput && out.pos == 0) throw std::system_error(Zstd::errorOf(Zstd::Failure::corrupt));
            }
            produced += static_cast<int64_t>(out.pos);
            if (produced > maxBytes) throw std::system_error(Zstd::errorOf(Zstd::Failure::tooLarge));
            return static_cast<ssize_t>(out.pos);
        },
        0, false, result, handler);
    return result;
}

std::string repairUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + 16);
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(bytes.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(bytes.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) {
            out += "\xEF\xBF\xBD";
            ++p;
            --left;
            continue;
        }
        out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        p += n;
        left -= n;
    }
    return out;
}

namespace {

std::optional<JSONObject> objectOf(std::optional<JSONValue> v) {
    if (!v) return std::nullopt;
    if (JSONObject* o = v->object()) return std::move(*o);
    return std::nullopt;
}

// A line that did not parse is read again with its bytes repaired, when some are not UTF-8.
std::optional<JSONObject> repaired(std::string_view line) {
    if (simdjson::validate_utf8(line.data(), line.size())) return std::nullopt;
    return JSONText::parseObject(repairUTF8(line));
}

}  // namespace

std::optional<JSONObject> object(std::string_view line) {
    if (line.empty()) return std::nullopt;
    std::optional<JSONValue> v = JSONText::parse(line);
    if (!v) return repaired(line);
    return objectOf(std::move(v));
}

std::optional<JSONObject> paddedObject(std::string_view line) {
    if (line.empty()) return std::nullopt;
    std::optional<JSONValue> v = JSONText::parsePadded(line);
    if (!v) return repaired(line);
    return objectOf(std::move(v));
}

bool isCompressed(std::string_view path) { return path.ends_with(".zst"); }

ReadResult forEachLineOfWhole(const std::string& path, const LineHandler& handler) {
    return isCompressed(path) ? forEachCompressedLine(path, kMaxDecompressedBytes, handler) : forEachLine(path, 0, handler);
}

void objects(const std::string& path, const std::function<void(JSONObject&&)>& handler) {
    const ReadResult r = forEachLineOfWhole(path, [&](std::string_view line) {
        if (auto o = paddedObject(line)) handler(std::move(*o));
        return true;
    });
    if (r.trailing) {
        if (auto o = object(*r.trailing)) handler(std::move(*o));
    }
}

std::vector<JSONObject> tailObjects(const std::string& path, int64_t maxBytes) {
    std::vector<JSONObject> out;
    FS::InputFile file(path);
    if (!file.isOpen()) return out;
    const int fd = file.fd();
    off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) end = 0;
    const int64_t wanted = std::max<int64_t>(maxBytes, 0);
    const int64_t start = end > wanted ? end - wanted : 0;
    (void)::lseek(fd, static_cast<off_t>(start), SEEK_SET);

    std::string bytes;
    bytes.resize(static_cast<size_t>(end - start));
    size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            if (bytes.size() >= static_cast<size_t>(wanted) + 65536) break;  // it grows as fast as we read
            bytes.resize(bytes.size() + 65536);  // the file grew meanwhile
        }
        const ssize_t n = readRetrying(fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) return out;
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    bytes.resize(filled);

    std::string_view rest(bytes);
    while (!rest.empty()) {
        const size_t nl = rest.find('\n');
        const std::string_view piece = rest.substr(0, nl);
        if (!piece.empty()) {
            if (auto o = object(piece)) out.push_back(std::move(*o));
        }
        if (nl == std::string_view::npos) break;
        rest.remove_prefix(nl + 1);
    }
    return out;
}

}  // namespace ludrel::JSONL
