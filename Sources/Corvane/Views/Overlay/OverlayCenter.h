#pragma once
// The in-window overlays of one window: a confirmation dialog, a sheet and an anchored popover, each in
// a single slot (presenting a second one of a kind replaces the first). The host widget (OverlayHost)
// draws them; everything else asks `isModal` before reacting to keys and clicks.
//
// Escape and clicks on the dimmed backdrop peel one layer at a time (`dismissTop`): the popover, then
// the dialog (as Cancel), then a dismissable sheet. A dialog's action runs on the next event-loop turn,
// after the dialog has gone, so it may present another overlay. While a popover is shown, any wheel
// event in the application closes it (and still scrolls).
//
// Content widgets are built when presented and owned by the center until a host takes them; a replaced
// or dismissed content is deleted. Main thread only.

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

namespace corvane {

class AgentTheme;

class OverlayCenter final : public QObject {
    Q_OBJECT
public:
    struct Dialog {
        QUuid id;
        std::optional<QString> icon;
        bool destructive = false;
        QString title;
        std::optional<QString> message;
        QString confirm;
        QString cancel;
        const AgentTheme* theme = nullptr;
        std::function<void()> onConfirm;
    };
    struct Sheet {
        QUuid id;
        std::optional<QString> tag;
        bool dismissable = true;
        const AgentTheme* theme = nullptr;
        QPointer<QWidget> content;
    };
    struct Popover {
        QUuid id;
        QRectF anchor;  // window content coordinates, origin top left
        const AgentTheme* theme = nullptr;
        QPointer<QWidget> content;
    };
    using Builder = std::function<QWidget*()>;

    explicit OverlayCenter(QObject* parent = nullptr);
    ~OverlayCenter() override;

    // The main window's center, made on first use and never released.
    static OverlayCenter& main();
    // The theme a presentation without one gets, read at that moment (the shell installs a rule that
    // follows the sidebar selection; without one, the application's theme).
    static void setThemeFallback(std::function<const AgentTheme*()> fallback);
    static const AgentTheme& fallbackTheme();

    // Presentation animations, shared by every host: spring in (0.3 s, damping 0.86), ease out 0.15 s.
    static constexpr int appearMs = 300;
    static constexpr int disappearMs = 150;

    void confirm(const QString& title, std::optional<QString> message, std::optional<QString> icon,
                 const QString& confirm, bool destructive, const QString& cancel, const AgentTheme* theme,
                 std::function<void()> onConfirm);
    void present(std::optional<QString> tag, bool dismissable, const AgentTheme* theme, const Builder& content);
    void showPopover(const QRectF& at, const AgentTheme* theme, const Builder& content);
    void closeDialog(bool confirmed);
    void dismissSheet(std::optional<QString> tag = std::nullopt);
    void dismissPopover();
    void dismissTop();
    void dismissAll();

    bool isModal() const { return dialog_.has_value() || sheet_.has_value(); }
    bool holdsAnything() const { return isModal() || popover_.has_value(); }
    const std::optional<Dialog>& dialog() const { return dialog_; }
    const std::optional<Sheet>& sheet() const { return sheet_; }
    const std::optional<Popover>& popover() const { return popover_; }
    bool hasScrollMonitor() const { return scrollMonitor_ != 0; }

Q_SIGNALS:
    void dialogChanged();
    void sheetChanged();
    void popoverChanged();
    // Any of the three.
    void changed();

private:
    static void resignFocus();
    static void dispose(QPointer<QWidget>& content);
    const AgentTheme* resolve(const AgentTheme* theme) const;

    std::optional<Dialog> dialog_;
    std::optional<Sheet> sheet_;
    std::optional<Popover> popover_;
    int scrollMonitor_ = 0;
};

}  // namespace corvane
