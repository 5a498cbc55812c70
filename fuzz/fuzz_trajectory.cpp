// Fuzzes the trajectory readers: the input parsed as a protobuf message with every accessor and
// the longest-text search, and its halves stored as one step's metadata and payload of every step
// type in a scratch trajectory database, read light and full and rendered; the input as an
// annotation file's text and as chat-panel data. Traps when a message that parsed does not encode
// back to the same fields, when the light read finds other prompts than the full read, or when a
// chat-panel chat has no id or counts more than the data holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Ludrel/Providers/Antigravity/AntigravityHints.h"
#include "Ludrel/Providers/Kit/ChatPanelStore.h"
#include "Ludrel/Providers/Kit/CortexTrajectory.h"
#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "FuzzCounts.h"
#include "FuzzScratch.h"

using namespace ludrel;

namespace {

void database(const std::string& path, std::string_view metadata, std::string_view payload) {
    fuzzing::ScratchDB db(path,
                          "CREATE TABLE steps(idx INTEGER, step_type INTEGER, status INTEGER, metadata BLOB, step_payload BLOB);"
                          "CREATE TABLE trajectory_metadata_blob(data BLOB);"
                          "CREATE TABLE executor_metadata(idx INTEGER, data BLOB);"
                          "CREATE TABLE gen_metadata(idx INTEGER, data BLOB);");
    using Blob = fuzzing::ScratchDB::Blob;
    static const int types[] = {14, 15, 17, 23, 101, 21, 15, 21};
    for (int i = 0; i < 8; ++i)
        db.run("INSERT INTO steps VALUES(?1, ?2, ?3, ?4, ?5)", i, types[i], i, Blob{metadata}, Blob{payload});
    for (const char* table : {"trajectory_metadata_blob(data) VALUES(?1)", "executor_metadata(idx, data) VALUES(1, ?1)",
                              "gen_metadata(idx, data) VALUES(1, ?1)"})
        db.run(std::string("INSERT INTO ") + table, Blob{payload});
    db.commit();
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
            fuzzing::checkCounts(ChatPanelStore::summary(c, AgentID::windsurf, "Chat"), fuzzing::countBound(input));
        }
        (void)ChatPanelStore::responseText(chat->find("response"));
    }

    const std::string_view metadata = input.substr(0, size / 2), payload = input.substr(size / 2);
    static const std::string path = fuzzing::scratch("trajectory") + "/trajectory.db";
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
