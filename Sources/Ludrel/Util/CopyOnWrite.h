#pragma once
// A value held behind a shared, immutable copy: copying the holder copies a pointer, and the value is
// copied only when a holder that shares it asks to change it (edit()).
//
// The session index hands every cached source to its reader at each scan, and an unchanged source
// goes back into the new table as it was: sharing its sessions and resume bytes makes reusing
// thousands of sources cost a pointer each instead of a deep copy of every session.
//
// Thread safety is that of std::shared_ptr: distinct holders may be used from distinct threads even
// when they share a value; one holder must not be changed while another thread uses it.

#include <atomic>
#include <memory>
#include <type_traits>
#include <utility>

#include "Ludrel/Util/Coding.h"

namespace ludrel {

template <class T>
concept SequenceLike = requires(const T& t) {
    t.begin();
    t.size();
};

template <class T>
class CopyOnWrite {
public:
    CopyOnWrite() = default;
    CopyOnWrite(T value) : p_(std::make_shared<T>(std::move(value))) {}
    CopyOnWrite& operator=(T value) {
        p_ = std::make_shared<T>(std::move(value));
        return *this;
    }

    const T& get() const { return p_ ? *p_ : none(); }
    operator const T&() const { return get(); }
    const T& operator*() const { return get(); }
    const T* operator->() const { return &get(); }

    // The value, unshared first when another holder shares it.
    T& edit() {
        if (!p_) p_ = std::make_shared<T>();
        else if (p_.use_count() > 1) p_ = std::make_shared<T>(*p_);
        // use_count() is a relaxed read: order it after the last reads of a holder on another thread
        // that has just let go of the value.
        else std::atomic_thread_fence(std::memory_order_acquire);
        return *p_;
    }

    // The value as the holders share it; none when nothing was ever held. It stays as it is: an
    // edit() through a holder that shares it changes a copy.
    std::shared_ptr<const T> shared() const { return p_; }

    // Whether the two holders share one value (not merely equal ones).
    bool sharesWith(const CopyOnWrite& other) const { return p_ && p_ == other.p_; }

    bool operator==(const CopyOnWrite& other) const { return p_ == other.p_ || get() == other.get(); }
    template <class U>
        requires(!std::is_same_v<U, CopyOnWrite>) && requires(const T& t, const U& u) { t == u; }
    bool operator==(const U& other) const {
        return get() == other;
    }

    // The container and optional reads callers use most, so that reading code reads as on the plain value.
    auto begin() const
        requires SequenceLike<T>
    {
        return get().begin();
    }
    auto end() const
        requires SequenceLike<T>
    {
        return get().end();
    }
    auto size() const
        requires SequenceLike<T>
    {
        return get().size();
    }
    bool empty() const
        requires SequenceLike<T>
    {
        return get().empty();
    }
    decltype(auto) operator[](std::size_t i) const
        requires SequenceLike<T>
    {
        return get()[i];
    }
    decltype(auto) at(std::size_t i) const
        requires SequenceLike<T>
    {
        return get().at(i);
    }
    decltype(auto) front() const
        requires SequenceLike<T>
    {
        return get().front();
    }
    decltype(auto) back() const
        requires SequenceLike<T>
    {
        return get().back();
    }
    explicit operator bool() const
        requires requires(const T& t) { t.has_value(); }
    {
        return get().has_value();
    }
    void reset() { p_.reset(); }

private:
    static const T& none() {
        static const T value{};
        return value;
    }
    std::shared_ptr<T> p_;
};

template <class T>
struct CodedTraits<CopyOnWrite<T>> {
    static Coded encode(const CopyOnWrite<T>& v) { return CodedTraits<T>::encode(v.get()); }
    static void write(Plist::Writer& w, const CopyOnWrite<T>& v) { codedWrite(w, v.get()); }
    static CopyOnWrite<T> decode(const Coded& c) { return CopyOnWrite<T>(CodedTraits<T>::decode(c)); }
    static CopyOnWrite<T> take(Coded& c) { return CopyOnWrite<T>(codedTake<T>(c)); }
    static CopyOnWrite<T> read(const Plist::Object& o) { return CopyOnWrite<T>(codedRead<T>(o)); }
};

}  // namespace ludrel
