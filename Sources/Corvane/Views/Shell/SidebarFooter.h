#pragma once
// The foot of the sidebar: the update row or restart card, and the "Indexing…" or "Up to date" line.

#include <QWidget>

#include "Corvane/Views/Shell/UpdateStatus.h"

class QVBoxLayout;

namespace corvane {

class SidebarFooter final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarFooter(QWidget* parent = nullptr);
    void setState(const UpdateStatus& status, bool indexing);
    QString statusText() const;
    bool showsRestartCard() const;
    bool showsAvailableRow() const;

Q_SIGNALS:
    void openUpdate();
    void restart();
    void later();

private:
    void rebuild();
    UpdateStatus status_;
    bool indexing_ = false;
    QVBoxLayout* box_;
};

}  // namespace corvane
