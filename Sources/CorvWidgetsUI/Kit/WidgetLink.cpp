/*
 * Collects the link areas of a painted widget, answers which URL lies under a point, and builds
 * the deep links that views record. With links off both setters do nothing, so lookups find no
 * area and return the empty widget URL.
 */
#include "CorvWidgetsUI/Kit/WidgetLink.h"

#include <QByteArray>
#include <QUrl>

namespace corvwidgets {

void WidgetLink::add(const QRectF& rect, const QString& url) {
    if (enabled_ && !url.isEmpty()) areas_.push_back({rect, url});
}

void WidgetLink::setWidgetUrl(const QString& url) {
    if (enabled_) widgetUrl_ = url;
}

QString WidgetLink::at(QPointF point) const {
    // Searched from the newest area back, so a part recorded after the block around it wins where
    // the two overlap.
    for (auto it = areas_.rbegin(); it != areas_.rend(); ++it)
        if (it->rect.contains(point)) return it->url;
    return widgetUrl_;
}

// Areas pile up until this is called; whether links are enabled stays as constructed.
void WidgetLink::clear() {
    areas_.clear();
    widgetUrl_.clear();
}

namespace DeepLink {

static QString q(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString agent(std::string_view agentId) { return QStringLiteral("tovarin://agent/") + q(agentId); }

QString agent(const WidgetSnapshot::Agent& record) { return agent(record.glyph()); }

QString limitBlock(const WidgetSnapshot::Agent& record) {
    QString url = agent(record);
    if (record.account) url += QStringLiteral("?account=") + q(record.id);
    return url;
}

QString session(std::string_view sessionId) {
    // The characters a URL path allows besides the unreserved ones: sub-delimiters, ":", "@" and "/".
    const QByteArray encoded = QUrl::toPercentEncoding(q(sessionId), "!$&'()*+,;=:@/");
    return QStringLiteral("tovarin://session/") + QString::fromLatin1(encoded);
}

QString overview() { return QStringLiteral("tovarin://overview"); }

QString usage() { return QStringLiteral("tovarin://usage"); }

}  // namespace DeepLink
}  // namespace corvwidgets
