#include "Corvane/Store/PublishedPages.h"

#include <QString>
#include <QUrl>

namespace corvane {

void PublishedPages::note(const std::vector<ludrel::SessionSummary>& sessions, const std::vector<ludrel::AgentAccount>&) {
    ++noted_;
    lastSessions_ = sessions.size();
}

std::optional<std::string> PublishedPages::normalizedLink(const std::string& text) {
    QString t = QString::fromStdString(text).trimmed();
    if (!t.toLower().startsWith("http")) t = "https://" + t;
    QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString site = QString::fromLatin1(siteHost.data(), int(siteHost.size()));
    const QString host = url.host().toLower();
    if (host != site && host != "www." + site) return std::nullopt;
    if (!url.path().toLower().contains("/artifact")) return std::nullopt;
    url.setScheme("https");
    url.setHost(site);
    url.setQuery(QString());
    url.setFragment(QString());
    url.setPort(-1);
    url.setUserInfo(QString());
    if (!url.isValid()) return std::nullopt;
    return url.toString(QUrl::FullyEncoded).toStdString();
}

}  // namespace corvane
