#pragma once
// A Cursor Agent chat store for tests, written the way the command-line tool lays it out: a "meta"
// row with the chat's JSON (as hexadecimal text, or plain), and protobuf blobs named by the
// SHA-256 of their bytes.

#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "Ludrel/Providers/Kit/ProtobufWriter.h"
#include "Ludrel/TestSupport.h"
#include "Support/SQLiteWriter.h"
#include "Ludrel/Util/Sha256.h"

#include <string>

namespace ludrel::testing {

// The tool's name for a project folder: its path with every "/", ".", "_" and " " made "-" (so a
// temporary folder with a space in its path is named as the tool names it).
inline std::string encoded(const std::string& folder) {
    std::string out;
    for (char c : folder.substr(1)) out += c == '/' || c == '.' || c == '_' || c == ' ' ? '-' : c;
    return out;
}

class CursorStoreWriter {
public:
    explicit CursorStoreWriter(const std::string& path) : w_(path) {
        w_.exec("CREATE TABLE blobs (id TEXT PRIMARY KEY, data BLOB); CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);");
    }

    // Stores the bytes as a blob; returns the 32-byte reference that names it.
    std::string put(const std::string& bytes) {
        const Sha256::Digest d = Sha256::of(bytes);
        const std::string ref(d.begin(), d.end());
        w_.exec("INSERT OR REPLACE INTO blobs VALUES ('" + ProtobufLite::hex(ref) + "', X'" + ProtobufLite::hex(bytes) + "')");
        return ref;
    }
    std::string put(const Pb& message) { return put(message.bytes()); }

    // The metadata row, as hexadecimal text unless `plain`.
    void meta(const std::string& json, bool plain = false) {
        std::string quoted;
        for (char c : plain ? json : ProtobufLite::hex(json)) quoted += c == '\'' ? std::string("''") : std::string(1, c);
        w_.exec("INSERT OR REPLACE INTO meta VALUES ('0', '" + quoted + "')");
    }
    // Metadata naming `root` (a blob reference) as the chat's latest root.
    void metaWithRoot(const std::string& root, const std::string& extra = R"("name":"Fix the build","mode":"agent","lastUsedModel":"gpt-5","createdAt":1760000000000)") {
        meta("{" + extra + R"(,"latestRootBlobId":")" + ProtobufLite::hex(root) + "\"}");
    }

    SQLiteWriter& sql() { return w_; }

private:
    SQLiteWriter w_;
};

}  // namespace ludrel::testing
