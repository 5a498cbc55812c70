#pragma once
// What a click on a painted widget opens. A view records the rectangle of each part that links
// somewhere while it paints, and the widget's own URL for the rest; the host asks `at(point)`. A
// host that draws widgets only to show them (the app's own previews) turns links off: then nothing
// is recorded and every point opens nothing.
//
// Also the one table of the deep links the widgets build.

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <string_view>
#include <vector>

namespace corvwidgets {

class WidgetLink final {
public:
    struct Area {
        QRectF rect;
        QString url;
    };

    explicit WidgetLink(bool enabled = true) : enabled_(enabled) {}

    bool enabled() const { return enabled_; }
    // An empty URL (a link that could not be formed) adds nothing: the part shows without a link.
    void add(const QRectF& rect, const QString& url);
    void setWidgetUrl(const QString& url);
    const QString& widgetUrl() const { return widgetUrl_; }
    const std::vector<Area>& areas() const { return areas_; }
    // The innermost (last recorded) link holding the point, else the widget's URL; empty with links off.
    QString at(QPointF point) const;
    void clear();

private:
    bool enabled_;
    std::vector<Area> areas_;
    QString widgetUrl_;
};

namespace DeepLink {
// "tovarin://agent/" + the agent identifier.
QString agent(std::string_view agentId);
// A limit record's agent: its `agent` field when present, else its `id`.
QString agent(const WidgetSnapshot::Agent& record);
// A limit block in the grid: the agent link, with "?account=" + the record's id for an account's record.
QString limitBlock(const WidgetSnapshot::Agent& record);
// "tovarin://session/" + the id percent-encoded as a URL path allows (":" "~" "@" "/" stay; " " "#" "?"
// "%" are encoded).
QString session(std::string_view sessionId);
QString overview();
// The Usage screen.
QString usage();
}  // namespace DeepLink

}  // namespace corvwidgets
