#pragma once
// The About section of the settings: the application's mark, name and version, every agent it can
// read (a glyph each, named in its tooltip) with the note on their trademarks, and the
// acknowledgements, one row each that opens to its licence text (selectable).

#include <QString>
#include <QWidget>
#include <vector>

#include "Corvane/Store/Notices.h"
#include "Ludrel/Model/AgentID.h"

namespace corvane {

class AboutSettingsView final : public QWidget {
public:
    struct Info {
        QString name;     // the application's
        QString version;  // "Version 0.1.0 (12)"
        std::vector<ludrel::AgentID> agents;  // in registry order
        std::vector<Notices::Credit> credits;
    };

    explicit AboutSettingsView(Info info, QWidget* parent = nullptr);

    // "Version 0.1.0 (12)", from the version and the build number.
    static QString versionLine(const QString& version, qint64 build);

    // What tests read and press: the agents' tooltips in order, the credit rows' names, and whether
    // a row is open.
    QStringList agentNames() const;
    QStringList creditNames() const;
    void toggleCredit(int index);
    bool creditOpen(int index) const;
    QString creditText(int index) const;

private:
    Info info_;
    std::vector<QWidget*> glyphs_;
    std::vector<QWidget*> creditBodies_;
    std::vector<QWidget*> creditHeads_;
};

}  // namespace corvane
