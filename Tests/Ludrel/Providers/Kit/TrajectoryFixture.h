#pragma once
// Trajectory databases made by the tests, in the agents' table layout, with the messages built by
// the test protobuf encoder: user prompts, planner steps with replies, thinking, tool calls and
// tokens, tool steps, checkpoints, errors, notes and generation and executor records.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Ludrel/Providers/Kit/ProtobufLite.h"
#include "Ludrel/Providers/Kit/ProtobufWriter.h"
#include "Support/SQLiteWriter.h"

namespace ludrel::testing {

class TrajectoryWriter : public SQLiteWriter {
public:
    // Creates the database with the four tables unless `tables` is false.
    explicit TrajectoryWriter(const std::string& path, bool tables = true) : SQLiteWriter(path) {
        exec("PRAGMA synchronous=OFF;");
        if (tables)
            exec("CREATE TABLE steps(idx INTEGER PRIMARY KEY, step_type INTEGER, status INTEGER, metadata BLOB,"
                 " step_payload BLOB);"
                 "CREATE TABLE trajectory_metadata_blob(id INTEGER PRIMARY KEY, data BLOB);"
                 "CREATE TABLE executor_metadata(idx INTEGER PRIMARY KEY, data BLOB);"
                 "CREATE TABLE gen_metadata(idx INTEGER PRIMARY KEY, data BLOB);");
    }

    static std::string blob(const std::optional<Pb>& m) { return m ? "X'" + ProtobufLite::hex(m->bytes()) + "'" : "NULL"; }

    void step(int64_t idx, int64_t type, int64_t status, const std::optional<Pb>& metadata, const std::optional<Pb>& payload) {
        exec("INSERT INTO steps VALUES(" + std::to_string(idx) + "," + std::to_string(type) + "," + std::to_string(status) +
             "," + blob(metadata) + "," + blob(payload) + ");");
    }
    void stepBytes(int64_t idx, int64_t type, const std::string& metadata, const std::string& payload) {
        exec("INSERT INTO steps VALUES(" + std::to_string(idx) + "," + std::to_string(type) + ",0,X'" +
             ProtobufLite::hex(metadata) + "',X'" + ProtobufLite::hex(payload) + "');");
    }
    void metadata(const Pb& m) { exec("INSERT INTO trajectory_metadata_blob(data) VALUES(" + blob(m) + ");"); }
    void executor(int64_t idx, int64_t lastStep, const std::string& model) {
        const Pb record = Pb().varint(3, static_cast<uint64_t>(lastStep)).msg(10, Pb().msg(1, Pb().text(28, model)));
        exec("INSERT INTO executor_metadata VALUES(" + std::to_string(idx) + "," + blob(record) + ");");
    }
    void generation(int64_t idx, const Pb& record) {
        exec("INSERT INTO gen_metadata VALUES(" + std::to_string(idx) + "," + blob(record) + ");");
    }

    // ---- messages ----

    static Pb at(double seconds) { return Pb().time(1, static_cast<int64_t>(seconds)); }
    static Pb user(const std::string& text) { return Pb().msg(19, Pb().text(2, text)); }
    static Pb call(const std::string& id, const std::string& name, const std::string& args) {
        return Pb().text(1, id).text(2, name).text(3, args);
    }
    static Pb tokens(uint64_t input, uint64_t output, uint64_t cacheWrite = 0, uint64_t cacheRead = 0) {
        return Pb().varint(2, input).varint(3, output).varint(4, cacheWrite).varint(5, cacheRead);
    }
    // A planner response: reply (field 1), thinking (3) and tool calls (7).
    static Pb planner(const std::string& reply, const std::string& thinking = "", const std::vector<Pb>& calls = {}) {
        Pb p;
        if (!reply.empty()) p.text(1, reply);
        if (!thinking.empty()) p.text(3, thinking);
        for (const Pb& c : calls) p.msg(7, c);
        return Pb().msg(20, p);
    }
    // The payload of a tool step whose result sits where the agent keeps it (140 → 2 → 1).
    static Pb result(const std::string& text) { return Pb().msg(140, Pb().msg(2, Pb().text(1, text))); }
    static Pb checkpoint(const std::string& title) { return Pb().msg(30, Pb().text(10, title)); }
    static Pb workspace(const std::string& folder, const std::string& branch = "") {
        Pb w;
        w.text(1, folder);
        if (!branch.empty()) w.text(4, branch);
        return w;
    }
};

}  // namespace ludrel::testing
