/*
 * Turns a stored tab number into a settings tab and words the explanation for sessions that cannot
 * be deleted.
 */
#include "Corvane/Store/Navigation.h"

#include "Ludrel/Providers/ProviderRegistry.h"

namespace corvane {

std::optional<SettingsTab> settingsTabFromRaw(int raw) {
    // The bounds mirror the first and last values of `SettingsTab`; a tab added after 4 is
    // rejected until this range grows too.
    if (raw < 0 || raw > 4) return std::nullopt;
    return SettingsTab(raw);
}

namespace DeleteSupport {

std::string reason(ludrel::AgentID agent, std::optional<ludrel::StorageRef::Kind> storage) {
    const ludrel::AgentProvider* reader = ludrel::ProviderRegistry::provider(agent);
    const std::string name = reader ? reader->descriptor().name : "This agent";
    // An empty `storage` compares unequal to any kind, so it gets the general sentence below.
    if (storage == ludrel::StorageRef::Kind::sqliteRow)
        return name + " keeps its sessions in its own database, which Tovarin only reads. Delete them in " + name + ".";
    return "Tovarin can't delete " + name + " sessions yet. Delete them in " + name + ".";
}

}  // namespace DeleteSupport

}  // namespace corvane
