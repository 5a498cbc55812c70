#pragma once
// The toolbar's search capsule: on an agent screen a field filtering its sessions, elsewhere a row that
// opens the command palette. It reads the navigation (the selection, the palette, the requests for the
// field's focus) and writes the selected agent's dashboard search.

#include <QFont>
#include <QPointer>
#include <QWidget>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Shell/KeyHint.h"

class QAbstractButton;
class QLineEdit;

namespace corvane {

class Dashboards;
class NavigationState;

// The capsule's size, the glass, the field's place, the end column of the key cap or clear button, and
// its shares of the primary and tint colours.
struct ToolbarSearchStyle {
    int width = 420;
    int height = 36;
    int padX = 13;  // the glass's distance from the left
    double glass = Metrics::Icon::regular;
    int glassGap = 8;    // between the glass and the text
    int endColumn = 34;  // the key cap's or clear button's column at the right
    int endPad = 9;      // after the end column
    int fieldGap = 8;    // between the field and the end column
    int clear = 22;
    QFont font = Fonts::font(Metrics::Type::body);
    double promptWidth = 300;  // of "Search all sessions" where no field is shown
    double inkShare = 0.55;    // of the primary colour: the glass, the prompt and the placeholder
    double focusShare = 0.55;  // of the tint, for the focused capsule's outline
    double focusWidth = 1;
    double borderShare = 0.1;
    double borderWidth = 0.5;
    double flatFillShare = 0.08;  // of the primary colour, without glass
    int glassFillDark = 18;       // the white's alpha over glass, dark and light
    int glassFillLight = 150;
    double disabledOpacity = 0.35;
};

class ToolbarSearch final : public QWidget {
    Q_OBJECT
public:
    // Both outlive the capsule.
    ToolbarSearch(NavigationState& navigation, Dashboards& dashboards, QWidget* parent = nullptr, ToolbarSearchStyle style = {});
    QLineEdit* field() const { return field_; }
    bool isAgentField() const;
    void focusField();
    KeyHint* hint() const { return hint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    NavigationState& navigation_;
    Dashboards& dashboards_;
    ToolbarSearchStyle style_;
    QLineEdit* field_;
    KeyHint* hint_;
    QAbstractButton* clear_;
};

}  // namespace corvane
