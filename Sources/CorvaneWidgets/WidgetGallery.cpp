/*
 * Shows a window with a row for each widget kind that has a view: title, description, a preview
 * and a button for each size. The constructor builds just the frame and an empty list; open()
 * fills it, and each further call discards the rows and builds them again from the snapshot it is
 * given. A button only emits addRequested with the kind and size, and closing emits closed, which
 * leaves the placing to whatever is connected.
 */
#include "CorvaneWidgets/WidgetGallery.h"

#include "CorvaneWidgets/AppLook.h"
#include "CorvaneWidgets/WidgetKinds.h"
#include "CorvaneWidgets/WidgetViews.h"
#include "CorvaneWidgets/WidgetWindow.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/ThemedScroller.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace corvwidgets::host {

static const char* sizeName(WidgetFamily f) {
    switch (f) {
    case WidgetFamily::small: return "Small";
    case WidgetFamily::medium: return "Medium";
    case WidgetFamily::large: return "Large";
    case WidgetFamily::extraLarge: return "Extra Large";
    }
    return "";
}

WidgetGallery::WidgetGallery(std::function<double()> clock, QWidget* parent) : QWidget(parent, Qt::Window), clock_(std::move(clock)) {
    setWindowTitle(QStringLiteral("Add Widgets"));
    auto* outer = new QVBoxLayout(this);
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        auto* note = new QLabel(QStringLiteral("On Wayland the compositor places each widget, and a widget cannot stay "
                                               "below other windows."),
                                this);
        note->setWordWrap(true);
        outer->addWidget(note);
    }
    auto* scroll = new QScrollArea(this);
    // Lets the content widget follow the scroll area's width, so that the wrapped descriptions
    // break their lines to fit it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    corvane::installThemedScroller(scroll);
    auto* content = new QWidget(scroll);
    list_ = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    resize(620, 720);
}

void WidgetGallery::open(const std::optional<WidgetSnapshot>& snapshot, bool dark) {
    // Read once, so that the previews of one pass are all drawn for the same moment.
    const double now = clock_();
    samples_ = !snapshot;
    dark_ = dark;
    // The app's own palette, type and buttons, not the desktop style's, and the widgets' own appearance.
    wearAppLook(this, dark);
    const WidgetSnapshot shown = snapshot ? *snapshot : WidgetSnapshot::placeholder(now);
    // takeAt(0) moves the remaining items up, so this runs until the layout is empty. The stretch
    // added at the end is an item without a widget.
    while (QLayoutItem* item = list_->takeAt(0)) {
        // Hidden at once: until the event loop deletes it, an old row would still paint under the new ones.
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting it does not delete its widget,
        // hence the separate deleteLater above.
        delete item;
    }
    for (const auto& kind : widgetKinds()) {
        if (!hasView(kind.kind)) continue;
        auto* row = new QWidget;
        auto* column = new QVBoxLayout(row);
        auto* title = new QLabel(QStringLiteral("<b>%1</b>").arg(QString::fromUtf8(kind.name.data(), qsizetype(kind.name.size()))));
        auto* description = new QLabel(QString::fromUtf8(kind.description.data(), qsizetype(kind.description.size())));
        description->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(description);
        // The first size's preview at half size.
        const WidgetFamily first = kind.sizes.front();
        const QSize full = familySize(first).toSize();
        QImage image(full, QImage::Format_ARGB32_Premultiplied);
        // A new QImage starts with uninitialised pixels, and the corners outside the rounded clip
        // are never painted, so they have to be cleared here.
        image.fill(Qt::transparent);
        {
            // The block ends the painter before the image is read for scaling.
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(full)), WidgetWindow::kCornerRadius, WidgetWindow::kCornerRadius);
            painter.setClipPath(shape);
            WidgetLink off(false);
            paintWidget(painter, QRectF(QPointF(0, 0), QSizeF(full)), kind.kind, &shown, first, {dark, now}, off);
        }
        auto* preview = new QLabel;
        // Drawn at full size and then reduced, so the preview keeps the proportions of the full
        // drawing: 300 x 200 would become 150 x 100.
        preview->setPixmap(QPixmap::fromImage(image.scaled(full / 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        column->addWidget(preview);
        auto* buttons = new QHBoxLayout;
        for (WidgetFamily f : kind.sizes) {
            auto* add = new corvane::AccentButton(QStringLiteral("Add %1").arg(QLatin1String(sizeName(f))), false);
            add->setObjectName(QStringLiteral("AddWidget"));
            const QString k = QString::fromUtf8(kind.kind.data(), qsizetype(kind.kind.size()));
            // The kind and size are captured by value, because the click comes after this loop has
            // ended.
            connect(add, &QAbstractButton::clicked, this, [this, k, f] { Q_EMIT addRequested(k, int(f)); });
            buttons->addWidget(add);
        }
        buttons->addStretch();
        column->addLayout(buttons);
        // The row was made without a parent; adding it to the layout gives it to the scrolled
        // content, which then owns it.
        list_->addWidget(row);
        // Shown now rather than when the layout's queued show comes round (the window may be open).
        row->show();
    }
    list_->addStretch();
    // Never larger than the screen's free area (a 1000 px screen keeps the window on it whole).
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        const QRect free = screen->availableGeometry();
        // Keeps 40 pixels free in each direction: in a free area 700 x 700 the height of 720 is
        // cut to 660, while the width of 620 stays.
        resize(std::min(width(), free.width() - 40), std::min(height(), free.height() - 40));
        // The window can still hang over an edge after shrinking, frame included, so it is then
        // moved to 20 pixels inside the area's top left corner.
        if (!free.contains(frameGeometry())) move(free.topLeft() + QPoint(20, 20));
    }
    show();
    raise();
    activateWindow();
}

// The window is hidden before closed is emitted, so a directly connected slot already finds it
// invisible.
void WidgetGallery::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    hide();
    Q_EMIT closed();
}

}  // namespace corvwidgets::host
