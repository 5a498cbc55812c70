/*
 * Gives the small session values their stored words, archive fields and hashes. For each enum,
 * rawValue holds the words and the reverse lookup calls rawValue on each enumerator, so the two
 * directions cannot drift apart; the stream operators print the same words. The hashes mix the
 * fields that the defaulted == compares, so equal values hash equally. A new member joins == by
 * itself, but `fields` and the hash name their members one by one and must be extended by hand.
 */
#include "Ludrel/Model/SessionParts.h"
#include "Ludrel/Util/HashMix.h"

#include <ostream>

namespace ludrel {

namespace {

// Absent gives 0 and a present value is mixed with 1, so a held value whose own hash is 0 is not
// simply passed through as if it were absent.
template <class T>
size_t hashOptional(const std::optional<T>& v) {
    return v ? hashMix(1, std::hash<T>()(*v)) : 0;
}
}  // namespace

// ---- StorageRef ----

StorageRef StorageRef::file(std::string path, std::vector<std::string> related) {
    return StorageRef{Kind::file, std::move(path), std::move(related), std::nullopt};
}

void StorageRef::fields(Archive& ar) {
    ar("kind", kind);
    ar("path", path);
    ar("related", related);
    ar("key", key);
}

std::string_view rawValue(StorageRef::Kind kind) {
    switch (kind) {
        case StorageRef::Kind::file: return "file";
        case StorageRef::Kind::directory: return "directory";
        case StorageRef::Kind::sqliteRow: return "sqliteRow";
        case StorageRef::Kind::other: return "other";
    }
    // Reached only by a value outside the enumerators, such as a cast from a stray number. The
    // switch has no default, so a compiler can warn when a new enumerator lacks its word.
    return "other";
}

// The match is exact: "file" gives Kind::file, while "File" or an empty string gives no value. A
// new kind must join this list too, or its word is not recognised.
std::optional<StorageRef::Kind> storageKindFromRaw(std::string_view raw) {
    for (auto k : {StorageRef::Kind::file, StorageRef::Kind::directory, StorageRef::Kind::sqliteRow,
                   StorageRef::Kind::other})
        if (rawValue(k) == raw) return k;
    return std::nullopt;
}

// ---- TitleSource ----

std::string_view rawValue(TitleSource source) {
    switch (source) {
        case TitleSource::custom: return "custom";
        case TitleSource::generated: return "generated";
        case TitleSource::prompt: return "prompt";
        case TitleSource::fallback: return "fallback";
    }
    return "fallback";
}

std::optional<TitleSource> titleSourceFromRaw(std::string_view raw) {
    for (auto s : {TitleSource::custom, TitleSource::generated, TitleSource::prompt, TitleSource::fallback})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

// ---- LiveState ----

std::string_view rawValue(LiveState state) {
    switch (state) {
        case LiveState::running: return "running";
        case LiveState::waiting: return "waiting";
        case LiveState::open: return "open";
        case LiveState::idle: return "idle";
    }
    return "idle";
}

std::optional<LiveState> liveStateFromRaw(std::string_view raw) {
    for (auto s : {LiveState::running, LiveState::waiting, LiveState::open, LiveState::idle})
        if (rawValue(s) == raw) return s;
    return std::nullopt;
}

bool isWorking(LiveState state) { return state == LiveState::running || state == LiveState::waiting; }

std::ostream& operator<<(std::ostream& os, StorageRef::Kind kind) { return os << rawValue(kind); }
std::ostream& operator<<(std::ostream& os, TitleSource source) { return os << rawValue(source); }
std::ostream& operator<<(std::ostream& os, LiveState state) { return os << rawValue(state); }

// ---- PublishedPage ----

void PublishedPage::fields(Archive& ar) {
    ar("url", url);
    ar("title", title);
    ar("artifactID", artifactID);
    // The times are plain doubles, so their type cannot tell the archive that they are dates;
    // date() does.
    ar.date("firstAt", firstAt);
    ar.date("lastAt", lastAt);
    ar("accountUUID", accountUUID);
    ar("accountConfirmed", accountConfirmed);
    ar("icon", icon);
    ar("kind", kind);
}

}  // namespace ludrel

size_t std::hash<ludrel::StorageRef>::operator()(const ludrel::StorageRef& v) const noexcept {
    using ludrel::hashMix;
    size_t s = std::hash<int>()(static_cast<int>(v.kind));
    s = hashMix(s, std::hash<std::string>()(v.path));
    // The count goes in before the paths, marking where the list ends and `key` begins. The paths
    // are mixed in order, as == compares them in order.
    s = hashMix(s, v.related.size());
    for (const auto& r : v.related) s = hashMix(s, std::hash<std::string>()(r));
    return hashMix(s, ludrel::hashOptional(v.key));
}

size_t std::hash<ludrel::PublishedPage>::operator()(const ludrel::PublishedPage& v) const noexcept {
    using ludrel::hashOptional;
    using ludrel::hashMix;
    size_t s = std::hash<std::string>()(v.url);
    s = hashMix(s, hashOptional(v.title));
    s = hashMix(s, hashOptional(v.artifactID));
    s = hashMix(s, hashOptional(v.firstAt));
    s = hashMix(s, hashOptional(v.lastAt));
    s = hashMix(s, hashOptional(v.accountUUID));
    s = hashMix(s, std::hash<bool>()(v.accountConfirmed));
    s = hashMix(s, hashOptional(v.icon));
    return hashMix(s, hashOptional(v.kind));
}
