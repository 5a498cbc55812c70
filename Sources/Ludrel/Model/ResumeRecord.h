#pragma once
// A reader's resume record: the encoded state it reads a source on from. Only the reader of that
// source decodes it, and only when the source changed, so the record stays encoded: its bytes are
// held once and shared between copies, either in memory (a record just built) or as a range of a
// stored file that stays mapped while any record points into it (a record loaded or saved by the
// session index), which costs memory only while it is read.
//
// Immutable once made; copies may be used from any thread.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Ludrel/Util/Coding.h"

namespace ludrel {

class ResumeRecord {
public:
    ResumeRecord() = default;
    ResumeRecord(std::optional<CodedData> data);
    ResumeRecord(CodedData data) : ResumeRecord(std::optional<CodedData>(std::move(data))) {}
    // A range of bytes owned by `keeper` (a mapped file), which the record keeps alive.
    static ResumeRecord inPlace(std::shared_ptr<const void> keeper, std::string_view bytes);

    explicit operator bool() const { return keeper_ != nullptr; }
    bool has_value() const { return keeper_ != nullptr; }
    // Empty when there is no record.
    std::string_view bytes() const { return bytes_; }
    // A copy of the bytes, for callers that keep a record of their own.
    std::optional<CodedData> value() const;
    operator std::optional<CodedData>() const { return value(); }

    void reset() { *this = ResumeRecord(); }
    // Whether the two hold the very same bytes (not merely equal ones).
    bool sharesWith(const ResumeRecord& other) const { return keeper_ && keeper_ == other.keeper_ && bytes_.data() == other.bytes_.data(); }
    bool operator==(const ResumeRecord& other) const { return has_value() == other.has_value() && bytes_ == other.bytes_; }

private:
    std::shared_ptr<const void> keeper_;
    std::string_view bytes_;
};

// Stored as data; only a record that is there is stored (its holder leaves the key out otherwise).
template <>
struct CodedTraits<ResumeRecord> {
    static Coded encode(const ResumeRecord& v) { return Coded(CodedData{std::string(v.bytes())}); }
    static void write(Plist::Writer& w, const ResumeRecord& v) { w.data(v.bytes()); }
    static ResumeRecord decode(const Coded& c) { return ResumeRecord(CodedTraits<CodedData>::decode(c)); }
    static ResumeRecord take(Coded& c) { return ResumeRecord(CodedTraits<CodedData>::take(c)); }
    // Left in the list's bytes when the list is kept alive.
    static ResumeRecord read(const Plist::Object& o) {
        if (o.document().keeper() && o.kind() == Plist::Object::Kind::data) return ResumeRecord::inPlace(o.document().keeper(), o.data());
        Coded c = o.tree();
        return take(c);
    }
};

}  // namespace ludrel
