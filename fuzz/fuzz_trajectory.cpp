// Fuzzes the trajectory readers: the input parsed as a protobuf message with every accessor and
// the longest-text search, and its halves stored as one step's metadata and payload of every step
// type in a scratch trajectory database, read light and full and rendered; the input as an
// annotation file's text and as chat-panel data. Traps when a message that parsed does not encode
// back to the same fields, when the light read finds other prompts than the full read, or when a
// chat-panel chat has no id.

#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Ludrel/Providers/Antigravity/AntigravityHints.h"
#include "Ludrel/Providers/Kit/ChatPanelStore.h"
#include "Ludrel/Providers/Kit/CortexTrajectory.h"
#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "Ludrel/Providers/Kit/TesselRender.h"

using namespace ludrel;

namespace {

const std::string& scratch() {
    static const std::string dir = [] {
        const std::string base = std::filesystem::is_directory("/dev/shm") ? std::string("/dev/shm")
                                                                            : std::filesystem::temp_directory_path().string();
        std::string d = base + "/fuzz-trajectory-" + std::to_string(::getpid());
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

void bindBlob(sqlite3_stmt* st, int col, std::string_view bytes) {
    sqlite3_bind_blob(st, col, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

void database(const std::string& path, std::string_view metadata, std::string_view payload) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return;
    sqlite3_exec(db,
                 "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
                 "CREATE TABLE steps(idx INTEGER, step_type INTEGER, status INTEGER, metadata BLOB, step_payload BLOB);"
                 "CREATE TABLE trajectory_metadata_blob(data BLOB);"
                 "CREATE TABLE executor_metadata(idx INTEGER, data BLOB);"
                 "CREATE TABLE gen_metadata(idx INTEGER, data BLOB);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    static const int types[] = {14, 15, 17, 23, 101, 21, 15, 21};
    for (int i = 0; i < 8; ++i) {
        sqlite3_prepare_v2(db, "INSERT INTO steps VALUES(?1, ?2, ?3, ?4, ?5)", -1, &st, nullptr);
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_int(st, 2, types[i]);
        sqlite3_bind_int(st, 3, i);
        bindBlob(st, 4, metadata);
        bindBlob(st, 5, payload);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    for (const char* table : {"trajectory_metadata_blob(data) VALUES(?1)", "executor_metadata(idx, data) VALUES(1, ?1)",
                              "gen_metadata(idx, data) VALUES(1, ?1)"}) {
        sqlite3_prepare_v2(db, (std::string("INSERT INTO ") + table).c_str(), -1, &st, nullptr);
        bindBlob(st, 1, payload);
        sqlite3_step(st);
        sqlite3_finalize(st);
    }
    sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

void encodeVarint(std::string& out, uint64_t v) {
    do {
        uint8_t b = v & 0x7F;
        v >>= 7;
        if (v) b |= 0x80;
        out.push_back(static_cast<char>(b));
    } while (v);
}

// The message written back in canonical form: equal fields give equal bytes.
std::string encode(const ProtobufLite& m) {
    std::string out;
    for (const ProtobufLite::Field& f : m.fields()) {
        using W = ProtobufLite::Field::Wire;
        const uint64_t wire = f.wire == W::varint ? 0 : f.wire == W::fixed64 ? 1 : f.wire == W::fixed32 ? 5 : 2;
        encodeVarint(out, static_cast<uint64_t>(f.number) << 3 | wire);
        if (f.wire == W::varint) encodeVarint(out, f.value);
        if (f.wire == W::fixed64 || f.wire == W::fixed32)
            for (int i = 0; i < (f.wire == W::fixed64 ? 8 : 4); ++i) out.push_back(static_cast<char>(f.value >> (8 * i)));
        if (f.wire == W::bytes) {
            encodeVarint(out, f.payload.size());
            out += f.payload;
        }
    }
    return out;
}

void message(std::string_view bytes) {
    const std::optional<ProtobufLite> m = ProtobufLite::parse(bytes);
    (void)ProtobufLite::fromHex(bytes);
    if (!m) return;
    const std::optional<ProtobufLite> again = ProtobufLite::parse(encode(*m));
    if (!again || !(*again == *m)) __builtin_trap();
    for (int64_t n = 1; n <= 4; ++n) {
        (void)m->string(n);
        (void)m->strings(n);
        (void)m->messages(n);
        (void)m->varints(n);
        (void)m->epochMs(n);
        (void)m->timestamp(n);
    }
    if (std::optional<std::string> text = ProtobufLite::firstText(*m); text && text->size() > 4 * 4000) __builtin_trap();
    (void)ProtobufLite::hex(bytes);
}

size_t countUsers(const CortexTrajectory::Info& info) {
    size_t n = 0;
    for (const TesselEvent& e : info.events) n += e.kind == TesselEvent::Kind::user;
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    message(input);
    (void)AntigravityHints::annotationTitleIn(input);
    if (std::optional<JSONObject> chat = JSONText::parseObject(input)) {
        for (const ChatPanelStore::Chat& c : ChatPanelStore::parseChatData(*chat, "workspace-fuzz")) {
            if (c.id.empty()) __builtin_trap();
            (void)ChatPanelStore::summary(c, AgentID::windsurf, "Chat");
        }
        (void)ChatPanelStore::responseText(chat->find("response"));
    }

    const std::string_view metadata = input.substr(0, size / 2), payload = input.substr(size / 2);
    const std::string path = scratch() + "/trajectory.db";
    database(path, metadata, payload);
    const std::optional<CortexTrajectory::Info> full = CortexTrajectory::read(path, true);
    const std::optional<CortexTrajectory::Info> light = CortexTrajectory::read(path, false);
    if (full.has_value() != light.has_value()) __builtin_trap();
    if (full) {
        if (countUsers(*full) != countUsers(*light) || full->title != light->title) __builtin_trap();
        (void)TesselRender::transcript(full->events);
        (void)CortexTrajectory::fileURI(payload);
    }
    return 0;
}
