#include "Ludrel/Providers/Kit/SQLiteTableLeaves.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <vector>

#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Util/FS.h"

namespace ludrel::SQLiteTableLeaves {

namespace {

uint32_t be16(const unsigned char* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t be32(const unsigned char* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// SQLite's variable-length integer at `p`: the bytes it takes, 0 when it runs past `end`.
size_t varint(const unsigned char* p, const unsigned char* end, uint64_t& v) {
    v = 0;
    for (size_t i = 0; i < 9; ++i) {
        if (p + i >= end) return 0;
        if (i == 8) {
            v = v << 8 | p[i];
            return 9;
        }
        v = v << 7 | (p[i] & 0x7f);
        if (!(p[i] & 0x80)) return i + 1;
    }
    return 0;
}

// Pages `first` on, `count` of them, into `out`, which holds that many; false unless all were read whole.
bool readPages(int fd, uint32_t pageSize, uint64_t first, size_t count, char* out) {
    const size_t want = count * pageSize;
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd, out + got, want - got, static_cast<off_t>((first - 1) * pageSize + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool readPage(int fd, uint32_t pageSize, uint64_t n, std::string& out) {
    out.resize(pageSize);
    return readPages(fd, pageSize, n, 1, out.data());
}

struct Tree {
    int fd;
    uint32_t pageSize, usable;
    uint64_t pages;      // in the file
    uint64_t mostPages;  // the walk's own bound
    std::atomic<uint64_t> visited{0};

    bool count(uint64_t n = 1) {
        const uint64_t now = visited.fetch_add(n) + n;
        return now <= mostPages && now <= pages;
    }
    bool inFile(uint64_t n) const { return n >= 1 && n <= pages; }
};

// A b-tree page's header: where it starts (past the file's header on page 1), its cell count and
// where its cell pointers start; none for a page of another kind than `type` (0x05 an interior page
// of a table, 0x0D a leaf) or whose pointers run past the usable bytes. `headerBytes`: 12 for an
// interior page, which holds its rightmost child there, 8 for a leaf.
struct PageHead {
    size_t header;
    uint32_t cells;
    size_t pointers;
};
std::optional<PageHead> pageHead(const Tree& tree, uint64_t n, const unsigned char* b, unsigned char type, size_t headerBytes) {
    const size_t h = n == 1 ? 100 : 0;
    if (b[h] != type) return std::nullopt;
    const uint32_t cells = be16(b + h + 3);
    const size_t pointers = h + headerBytes;
    if (pointers + 2 * size_t(cells) > tree.usable) return std::nullopt;
    return PageHead{h, cells, pointers};
}

// The interior pages down to the leaves, whose numbers are gathered in order without reading them:
// every leaf of a b-tree lies at the same depth, `leafDepth`.
bool interior(Tree& tree, uint64_t n, int depth, int leafDepth, std::vector<uint32_t>& leaves, std::string& buffer) {
    if (!tree.inFile(n) || !tree.count() || !readPage(tree.fd, tree.pageSize, n, buffer)) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer.data());
    const auto head = pageHead(tree, n, b, 0x05, 12);
    if (!head) return false;
    const size_t h = head->header;
    const uint32_t cells = head->cells;
    const size_t pointers = head->pointers;
    // Taken out before a child is read into the buffer.
    std::vector<uint32_t> children;
    children.reserve(cells + 1);
    for (uint32_t i = 0; i < cells; ++i) {
        const uint32_t at = be16(b + pointers + 2 * i);
        if (at + 4 > tree.usable) return false;
        children.push_back(be32(b + at));
    }
    children.push_back(be32(b + h + 8));
    if (depth + 1 == leafDepth) {
        for (uint32_t child : children)
            if (!tree.inFile(child)) return false;
        leaves.insert(leaves.end(), children.begin(), children.end());
        return true;
    }
    for (uint32_t child : children)
        if (!interior(tree, child, depth + 1, leafDepth, leaves, buffer)) return false;
    return true;
}

// One leaf's cells: their rowids, ascending, and the overflow pages of the rows that have them,
// which follow the leaf's bytes in `content` (the leaf copied there only then).
bool readLeaf(Tree& tree, uint32_t n, std::string_view page, Leaf& leaf, std::string& content) {
    const auto* start = reinterpret_cast<const unsigned char*>(page.data());
    const auto head = pageHead(tree, n, start, 0x0D, 8);
    if (!head) return false;
    const uint32_t cells = head->cells;
    const size_t pointers = head->pointers;
    leaf = Leaf{.page = n, .cells = cells, .content = page};
    const uint64_t usable = tree.usable;
    // SQLite's bounds on the part of a payload kept in the page.
    const uint64_t most = usable - 35, least = ((usable - 12) * 32 / 255) - 23;
    bool copied = false;
    std::string overflow;
    for (uint32_t i = 0; i < cells; ++i) {
        const auto* b = start;
        const uint32_t at = be16(b + pointers + 2 * i);
        if (at >= usable) return false;
        const unsigned char* end = b + usable;
        uint64_t payload = 0, rowid = 0;
        const size_t a = varint(b + at, end, payload);
        const size_t r = a ? varint(b + at + a, end, rowid) : 0;
        if (!r) return false;
        const auto id = static_cast<int64_t>(rowid);
        if (i > 0 && id <= leaf.lastRowid) return false;
        if (i == 0) leaf.firstRowid = id;
        leaf.lastRowid = id;
        if (payload <= most) {
            if (at + a + r + payload > usable) return false;
            continue;
        }
        const uint64_t k = least + (payload - least) % (usable - 4);
        const uint64_t local = k <= most ? k : least;
        const uint64_t link = at + a + r + local;
        if (link + 4 > usable) return false;
        uint32_t next = be32(b + link);
        if (!copied) {
            content.assign(page);
            copied = true;
        }
        const uint64_t chain = (payload - local + usable - 5) / (usable - 4);
        if (!tree.count(chain)) return false;
        for (uint64_t left = chain; left > 0; --left) {
            if (!tree.inFile(next) || !readPage(tree.fd, tree.pageSize, next, overflow)) return false;
            next = be32(reinterpret_cast<const unsigned char*>(overflow.data()));
            content.append(overflow);
        }
    }
    if (copied) leaf.content = content;
    return true;
}

// Leaves are read in chunks of this many on the workers beside the caller, neighbouring pages in
// one read: on a machine whose page cache gives a few GB a second, reading the table's pages is most
// of the walk.
constexpr size_t kLeavesPerChunk = 64;
constexpr size_t kMostPagesPerRead = 16;

}  // namespace

bool walk(SQLiteDB& db, const std::string& table, uint64_t mostBytes, const std::function<void(const Layout&, size_t leaves)>& prepare,
          const std::function<void(size_t index, const Leaf&)>& leaf) {
    if (db.openedImmutable()) return false;
    // Also what takes the read transaction's lock, before the file is read.
    std::optional<int64_t> root;
    try {
        root = db.scalarInt("SELECT rootpage FROM sqlite_schema WHERE type = 'table' AND name = ?", {table});
    } catch (const SQLiteError&) {
        return false;
    }
    if (!root || *root < 1 || sqlite3_get_autocommit(db.handle())) return false;

    FS::InputFile file(db.path());
    if (!file.isOpen()) return false;
    unsigned char header[100] = {};
    if (::pread(file.fd(), header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return false;
    const uint32_t pageSize = be16(header + 16) == 1 ? 65536 : be16(header + 16);
    const uint32_t reserved = header[20];
    if (pageSize < 512 || (pageSize & (pageSize - 1)) || pageSize - reserved < 480) return false;
    // In write-ahead-log mode the file holds the pages only while the log holds none.
    if (header[18] == 2) {
        struct stat log {};
        const std::string logPath = db.path() + "-wal";
        if (::stat(logPath.c_str(), &log) == 0 && log.st_size > 0) return false;
    }
    Tree tree{.fd = file.fd(), .pageSize = pageSize, .usable = pageSize - reserved,
              .pages = static_cast<uint64_t>(file.size()) / pageSize, .mostPages = mostBytes / pageSize};

    // The depth of the leaves, down the first child of each interior page.
    std::string buffer;
    int leafDepth = 0;
    for (uint64_t n = static_cast<uint64_t>(*root);; ++leafDepth) {
        if (leafDepth > 32 || !tree.inFile(n) || !readPage(tree.fd, pageSize, n, buffer)) return false;
        const size_t h = n == 1 ? 100 : 0;
        const auto* b = reinterpret_cast<const unsigned char*>(buffer.data());
        if (b[h] == 0x0D) break;
        if (b[h] != 0x05) return false;  // not a rowid table's tree
        if (be16(b + h + 3) == 0) {
            n = be32(b + h + 8);
            continue;
        }
        const uint32_t at = be16(b + h + 12);
        if (at + 4 > tree.usable) return false;
        n = be32(b + at);
    }
    std::vector<uint32_t> leaves;
    if (leafDepth == 0) leaves.push_back(static_cast<uint32_t>(*root));
    else if (!interior(tree, static_cast<uint64_t>(*root), 0, leafDepth, leaves, buffer)) return false;
    if (!tree.count(leaves.size())) return false;

    prepare(Layout{pageSize, be32(header + 56)}, leaves.size());
    std::vector<std::pair<int64_t, int64_t>> bounds(leaves.size());  // first and last rowid, for leaves with cells
    std::vector<char> empty(leaves.size(), 0);
    std::atomic<bool> whole{true};
    const size_t chunks = (leaves.size() + kLeavesPerChunk - 1) / kLeavesPerChunk;
    WorkerPool::forEachChunk(chunks, [&](size_t chunk) {
        // One buffer for each thread, kept from chunk to chunk: freeing a large block at the end of
        // each chunk made the allocator sweep its free lists every time.
        thread_local std::string pages, content;
        if (pages.size() < kMostPagesPerRead * pageSize) pages.resize(kMostPagesPerRead * pageSize);
        const size_t end = std::min(leaves.size(), (chunk + 1) * kLeavesPerChunk);
        for (size_t i = chunk * kLeavesPerChunk; i < end && whole.load(std::memory_order_relaxed);) {
            size_t run = 1;
            while (i + run < end && run < kMostPagesPerRead && leaves[i + run] == leaves[i] + run) ++run;
            if (!readPages(tree.fd, pageSize, leaves[i], run, pages.data())) {
                whole = false;
                return;
            }
            for (size_t k = 0; k < run; ++k, ++i) {
                Leaf one;
                if (!readLeaf(tree, leaves[i], std::string_view(pages.data() + k * pageSize, pageSize), one, content)) {
                    whole = false;
                    return;
                }
                bounds[i] = {one.firstRowid, one.lastRowid};
                empty[i] = one.cells == 0;
                leaf(i, one);
            }
        }
    }, WorkerPool::foreground());
    if (!whole) return false;
    // Rowids ascend through the whole tree.
    bool seen = false;
    int64_t last = 0;
    for (size_t i = 0; i < leaves.size(); ++i) {
        if (empty[i]) continue;
        if (seen && bounds[i].first <= last) return false;
        seen = true;
        last = bounds[i].second;
    }
    return !db.writtenSinceOpen();
}

}  // namespace ludrel::SQLiteTableLeaves
