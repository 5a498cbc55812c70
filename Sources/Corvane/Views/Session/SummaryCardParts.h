#pragma once
// The small pieces the session's summary card is built of: its inks by role, plain and elided labels,
// symbols, dots, the rows' wash button, the upper-case column labels, inline texts and the AI brief.
// Each takes its colours from the theme of the widget it sits in, when it paints or is made.

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <string>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Session/SessionSummaryCard.h"

class QHBoxLayout;
class QLabel;

namespace ludrel {
struct AIBrief;
}

namespace corvane {

class InlineText;
class SymbolMark;

namespace SummaryCardParts {

enum class Ink { text, text2, muted, accent, warning, success, danger };

// The theme's colour of the role.
AdaptiveColor AgentTheme::*roleOf(Ink ink);
// The role's colour as `w` shows it now.
QColor inkOf(const QWidget* w, Ink ink);

// A plain-text label in the role's colour.
QLabel* textLabel(const QString& text, const QFont& font, Ink ink, QWidget* parent);

// A one-line label that cuts its text at the end to its width.
class ElidedLabel final : public QWidget {
public:
    ElidedLabel(QString text, QFont font, Ink ink, QWidget* parent);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    Ink ink_;
};

// A symbol in a square, turned by half a turn when `turned`; clicks go to the row beneath.
SymbolMark* symbolMark(std::string name, double size, Weight weight, Ink ink, QWidget* parent, bool turned = false,
                       int box = 0);

// A filled circle in the role's colour.
class Dot final : public QWidget {
public:
    Dot(Ink ink, int size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Ink ink_;
};

// A button whose face is its child widgets: the whole padded rectangle takes clicks, and a wash of
// the inset colour shows under the pointer.
class WashButton final : public QAbstractButton {
public:
    WashButton(QWidget* parent, double radius);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    double radius_;
};

// A small label in upper case in a column of fixed width.
QLabel* columnLabel(const QString& text, int width, Ink ink, const SessionSummaryCardStyle& style, QWidget* parent);

// Inline-marked text that wraps, in the role's colour.
InlineText* inlineText(const QString& source, double size, Ink ink, QWidget* parent);

// The AI brief: Goal always, Done and Now when they hold anything, on a recessed panel.
class BriefView final : public QWidget {
public:
    BriefView(const ludrel::AIBrief& brief, const SessionSummaryCardStyle& style, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QHBoxLayout* part(const QString& name, QWidget* content);

    SessionSummaryCardStyle style_;
};

}  // namespace SummaryCardParts
}  // namespace corvane
