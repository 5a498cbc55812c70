#pragma once
// A binary property list ("bplist00") read in place, with no tree of values in between: a record
// asks for its fields by key and each value is read from the list's bytes into the field, so that
// loading the session index costs the records' own strings and vectors and nothing else.
//
// A Document checks the list's header and trailer; objects are read only when asked for, and every
// offset and reference followed is checked. A container may be opened once (a damaged list with
// cycles or shared subtrees would multiply the work otherwise). Errors throw CodingError. The
// bytes must outlive the document and its objects; a document is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

struct Coded;

namespace Plist {

class Document;
class Container;

// One object of a document: a small handle, copied freely.
class Object {
public:
    enum class Kind { null, boolean, integer, real, date, data, string, array, dictionary, other };

    Kind kind() const;
    // A value that is not a container, as a tree holds it; a container as its whole tree.
    Coded tree() const;
    // The bytes of a data object, in place.
    std::string_view data() const;
    // A string in the one-byte form, in place; false for anything else (a string in UTF-16 too).
    bool asciiText(std::string_view& text) const;
    // The forms this program writes, read as tree() reads them, with no tree made: a boolean; an
    // integer of 1, 2, 4 or 8 bytes (8-byte ones signed, shorter ones unsigned); an 8-byte real.
    // False for anything else, which tree() reads.
    bool boolean(bool& value) const;
    bool integer(int64_t& value) const;
    bool real(double& value) const;
    const Document& document() const { return *doc_; }
    // An array's elements or a dictionary's entries. Opening a container a second time throws.
    Container open() const;

private:
    friend class Document;
    friend class Container;
    Object(const Document* doc, uint64_t index, std::size_t at) : doc_(doc), index_(index), at_(at) {}

    const Document* doc_;
    uint64_t index_;  // the object's number
    std::size_t at_;  // where its marker is
};

// An opened array or dictionary.
class Container {
public:
    std::size_t size() const { return count_; }
    // An array's element.
    Object element(std::size_t i) const;
    // A dictionary's key in the one-byte form, in place; false for a key in another form (every
    // key this program looks up is written in the one-byte form).
    bool asciiKey(std::size_t i, std::string_view& key) const;
    // A dictionary's key as text, in any form.
    std::string keyText(std::size_t i) const;
    // A dictionary's value.
    Object value(std::size_t i) const;

private:
    friend class Object;
    Container(const Document* doc, std::size_t refsAt, std::size_t count) : doc_(doc), refsAt_(refsAt), count_(count) {}

    const Document* doc_;
    std::size_t refsAt_;  // where the references begin
    std::size_t count_;
};

class Document {
public:
    // `keeper` keeps `bytes` alive, for values a reader keeps in place (see ResumeRecord).
    explicit Document(std::string_view bytes, std::shared_ptr<const void> keeper = nullptr);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Object top() const { return object(top_); }
    const std::shared_ptr<const void>& keeper() const { return keeper_; }

private:
    friend class Object;
    friend class Container;
    Object object(uint64_t index) const;
    uint64_t readBE(std::size_t at, int n) const;
    // The count of the object whose marker is at `at`; `at` moves past it.
    uint64_t count(std::size_t& at) const;
    uint8_t marker(std::size_t at) const { return static_cast<uint8_t>(bytes_[at]); }
    void visit(uint64_t index) const;

    std::string_view bytes_;
    std::shared_ptr<const void> keeper_;
    int offsetSize_ = 1, refSize_ = 1;
    uint64_t numObjects_ = 0, top_ = 0, tableAt_ = 0;
    mutable std::vector<uint8_t> visited_;
};

inline Object::Kind Object::kind() const {
    const uint8_t m = doc_->marker(at_);
    switch (m >> 4) {
        case 0x0: return m == 0x08 || m == 0x09 ? Kind::boolean : Kind::null;
        case 0x1: return Kind::integer;
        case 0x2: return Kind::real;
        case 0x3: return Kind::date;
        case 0x4: return Kind::data;
        case 0x5:
        case 0x6: return Kind::string;
        case 0xA: return Kind::array;
        case 0xD: return Kind::dictionary;
        default: return Kind::other;
    }
}

}  // namespace Plist
}  // namespace ludrel
