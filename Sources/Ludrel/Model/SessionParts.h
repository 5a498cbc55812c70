#pragma once
// Small values that travel with every session record: where its data lies, where its title came
// from, its live status and the pages it published.

#include "Ludrel/Util/Coding.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ludrel {

struct StorageRef {
    enum class Kind { file, directory, sqliteRow, other };

    Kind kind = Kind::file;
    // The file, folder or database that holds the session.
    std::string path;
    // Further paths that belong to the session.
    std::vector<std::string> related;
    // The session's key inside a shared store (for a database row, the session's own identifier).
    std::optional<std::string> key;

    static StorageRef file(std::string path, std::vector<std::string> related = {});

    bool operator==(const StorageRef&) const = default;
    void fields(Archive& ar);
};

std::string_view rawValue(StorageRef::Kind kind);
std::optional<StorageRef::Kind> storageKindFromRaw(std::string_view raw);

enum class TitleSource { custom, generated, prompt, fallback };

std::string_view rawValue(TitleSource source);
std::optional<TitleSource> titleSourceFromRaw(std::string_view raw);

enum class LiveState { running, waiting, open, idle };

std::string_view rawValue(LiveState state);
std::optional<LiveState> liveStateFromRaw(std::string_view raw);
// Running and waiting sessions count as working.
bool isWorking(LiveState state);

std::ostream& operator<<(std::ostream& os, StorageRef::Kind kind);
std::ostream& operator<<(std::ostream& os, TitleSource source);
std::ostream& operator<<(std::ostream& os, LiveState state);

// One page a session published through its agent's publishing tool; `url` is its identity.
struct PublishedPage {
    std::string url;
    std::optional<std::string> title;
    std::optional<std::string> artifactID;
    std::optional<double> firstAt;
    std::optional<double> lastAt;
    std::optional<std::string> accountUUID;
    // True once the agent's own record tied the page to `accountUUID`; false while only assumed.
    bool accountConfirmed = false;
    std::optional<std::string> icon;
    std::optional<std::string> kind;

    bool operator==(const PublishedPage&) const = default;
    void fields(Archive& ar);
};

}  // namespace ludrel

LUDREL_CODED_ENUM(ludrel::StorageRef::Kind, ::ludrel::rawValue, ::ludrel::storageKindFromRaw)
LUDREL_CODED_ENUM(ludrel::TitleSource, ::ludrel::rawValue, ::ludrel::titleSourceFromRaw)
LUDREL_CODED_ENUM(ludrel::LiveState, ::ludrel::rawValue, ::ludrel::liveStateFromRaw)

template <>
struct std::hash<ludrel::StorageRef> {
    std::size_t operator()(const ludrel::StorageRef& v) const noexcept;
};
template <>
struct std::hash<ludrel::PublishedPage> {
    std::size_t operator()(const ludrel::PublishedPage& v) const noexcept;
};
