/*
 * Judges a link by its scheme and, for editor links, its host and path. The refused schemes are
 * tested first, so neither later test can let one through; then come the editor folder form and
 * the agent's own scheme.
 */
#include "Corvane/Store/AgentLink.h"

#include <QStringList>
#include <QUrl>

#include "Ludrel/Providers/Kit/EditorHosts.h"

namespace corvane {

namespace {

bool editorFolderLink(const QUrl& url) {
    if (url.host() != QStringLiteral("file") || !url.path().startsWith('/')) return false;
    const std::string scheme = url.scheme().toLower().toStdString();
    for (const ludrel::EditorHosts::Host& host : ludrel::EditorHosts::all())
        if (host.scheme == scheme) return true;
    return false;
}

}  // namespace

bool agentLinkAllowed(const std::string& link, ludrel::AgentID agent) {
    const QUrl url(QString::fromStdString(link), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    static const QStringList refused{"http", "https", "file", "javascript", "data", "ftp", "smb", "sftp", "ssh"};
    if (refused.contains(scheme)) return false;
    if (editorFolderLink(url)) return true;
    const QString own = QString::fromStdString(std::string(ludrel::rawValue(agent))).toLower();
    return scheme.startsWith(own) || own.startsWith(scheme);
}

}  // namespace corvane
