#pragma once
// The release notes shown after an update: the records the updater fills, the list of notes with a
// kind label per change, and the card in the window's bottom-right corner that closes for good.

#include <QUrl>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Theme/Appearance.h"

namespace corvane {

namespace WhatsNew {
struct Change {
    std::string kind;  // "new", "improved", "fixed"
    std::string text;
};
struct Entry {
    std::string version;
    std::optional<std::string> date;
    std::string title;
    std::vector<Change> changes;
};
struct Banner {
    std::string version;
    std::optional<std::string> from;
    std::optional<std::vector<Entry>> entries;
};

// The label word and colour of a kind: "new" -> New (the app's accent), "fixed" -> Fixed, anything
// else (also "New" in capitals) -> Improved. Compared exactly.
struct KindLook {
    QString word;
    QColor color;
};
KindLook kindLook(const std::string& kind, Appearance appearance);
}  // namespace WhatsNew


class WhatsNewHost final : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewHost(QWidget* parent);
    // A banner with at least one entry shows the card; anything else shows nothing.
    void setBanner(const std::optional<WhatsNew::Banner>& banner);
    QWidget* card() const { return card_; }
    void setUpdatesPage(const QUrl& url) { updatesPage_ = url; }

Q_SIGNALS:
    // The close button: the updater records the dismissal.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();
    QWidget* card_ = nullptr;
    QUrl updatesPage_;
};

}  // namespace corvane
