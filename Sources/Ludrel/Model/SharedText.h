#pragma once
// A long text held once and shared between copies of its holder: either in memory (a text just
// built), or as a range of a stored file that stays mapped while any text points into it (a text
// the session index loaded), which costs no memory of the process's own: the file's pages are read
// from the page cache when the text is, and let go again under memory pressure.
//
// Stored as data, the text's UTF-8 bytes as they are, so that a stored text can be read in place
// (a property list's strings hold text outside ASCII as UTF-16).
//
// Reading is free; edit() hands out a string of the holder's own, copied first when the text is
// shared or read in place. Thread safety is that of std::shared_ptr: distinct holders may be used
// from distinct threads even when they share a text; one holder must not be changed while another
// thread uses it.

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Ludrel/Util/Coding.h"

namespace ludrel {

class SharedText {
public:
    SharedText() = default;
    SharedText(std::string text) : keeper_(std::make_shared<std::string>(std::move(text))), owned_(true) {}
    SharedText(const char* text) : SharedText(std::string(text)) {}
    explicit SharedText(std::string_view text) : SharedText(std::string(text)) {}
    // A range of bytes owned by `keeper` (a mapped file), which the text keeps alive.
    static SharedText inPlace(std::shared_ptr<const void> keeper, std::string_view bytes) {
        SharedText t;
        t.keeper_ = std::move(keeper);
        t.view_ = bytes;
        return t;
    }

    std::string_view get() const { return owned_ ? std::string_view(*static_cast<const std::string*>(keeper_.get())) : view_; }
    operator std::string_view() const { return get(); }
    std::string_view operator*() const { return get(); }
    // Reads through to the text's view (find, size, ...).
    struct Arrow {
        std::string_view text;
        const std::string_view* operator->() const { return &text; }
    };
    Arrow operator->() const { return Arrow{get()}; }
    bool empty() const { return get().empty(); }
    std::size_t size() const { return get().size(); }

    // The text as a string of this holder's own.
    std::string& edit() {
        if (!owned_ || keeper_.use_count() > 1) {
            keeper_ = std::make_shared<std::string>(get());
            view_ = {};
            owned_ = true;
        } else {
            // use_count() is a relaxed read: order it after the last reads of a holder on another
            // thread that has just let go of the text.
            std::atomic_thread_fence(std::memory_order_acquire);
        }
        return *static_cast<std::string*>(const_cast<void*>(keeper_.get()));
    }

    // Whether the text is a range of a stored file rather than held in memory.
    bool isInPlace() const { return !owned_ && keeper_ != nullptr; }
    // Whether the two holders share one text (not merely equal ones).
    bool sharesWith(const SharedText& other) const { return keeper_ && keeper_ == other.keeper_ && get().data() == other.get().data(); }

    bool operator==(const SharedText& other) const { return get() == other.get(); }
    bool operator==(std::string_view other) const { return get() == other; }

private:
    std::shared_ptr<const void> keeper_;  // the string held, or what keeps the bytes in place
    std::string_view view_;               // the bytes in place
    bool owned_ = false;
};

// Stored as data: read in place when the list read is kept alive (its document has a keeper),
// copied otherwise. In JSON, data is base64 text.
template <>
struct CodedTraits<SharedText> {
    static Coded encode(const SharedText& v) { return Coded(CodedData{std::string(v.get())}); }
    static void write(Plist::Writer& w, const SharedText& v) { w.data(v.get()); }
    static SharedText decode(const Coded& c) { return SharedText(CodedTraits<CodedData>::decode(c).bytes); }
    static SharedText take(Coded& c) { return SharedText(CodedTraits<CodedData>::take(c).bytes); }
    static SharedText read(const Plist::Object& o) {
        if (o.document().keeper() && o.kind() == Plist::Object::Kind::data) {
            const std::string_view bytes = o.data();
            // An empty text keeps no file mapped.
            return bytes.empty() ? SharedText() : SharedText::inPlace(o.document().keeper(), bytes);
        }
        Coded c = o.tree();
        return take(c);
    }
};

}  // namespace ludrel
