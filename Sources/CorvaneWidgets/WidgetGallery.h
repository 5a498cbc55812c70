#pragma once
// "Add Widgets": the kinds this host draws, each with its name, description and a preview per size,
// drawn from the app's snapshot or, without one, from sample data made at each opening (so the sample
// reset times are always ahead). A size's button places a widget of that kind and size.

#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

#include <QWidget>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace corvwidgets::host {

class WidgetGallery final : public QWidget {
    Q_OBJECT
public:
    explicit WidgetGallery(std::function<double()> clock, QWidget* parent = nullptr);

    // Rebuilds the previews from the snapshot (sample data when none) and shows the window, in the
    // app's colours and fonts of the appearance the placed widgets are drawn in (`dark`), at most as
    // large as the screen's free area.
    void open(const std::optional<WidgetSnapshot>& snapshot, bool dark);
    // Whether the previews are of sample data.
    bool showsSamples() const { return samples_; }
    // Whether the last opening drew the previews and the window dark.
    bool drawnDark() const { return dark_; }

Q_SIGNALS:
    void addRequested(const QString& kind, int family);
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::function<double()> clock_;
    QVBoxLayout* list_ = nullptr;
    bool samples_ = false;
    bool dark_ = false;
};

}  // namespace corvwidgets::host
