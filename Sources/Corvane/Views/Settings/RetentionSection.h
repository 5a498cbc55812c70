#pragma once
// The "Keep history" section of the Agents settings: one row per account root of the agent with the
// retention setting (RetentionService::agent(), Claude Code) with its name, its folder and how long
// the agent keeps its sessions there — a menu of day counts, "Set by
// your organization" for a managed value, or "Show File" for a settings.json that isn't plain JSON.
// A change writes through the retention service; its failure stays under the rows as plain text.
// The statuses are read anew each time the section is made.

#include <QWidget>
#include <functional>
#include <string>

#include "Corvane/Store/AppContext.h"

class QLabel;

namespace corvane {

class AccountsService;
class DropdownPickerBase;
class RetentionService;

class RetentionSection final : public QWidget {
public:
    struct Hooks {
        AccountsService* accounts = nullptr;
        std::string home;
        std::function<void(const QString& message, ToastKind kind)> toast;
        std::function<void(const QString& path)> reveal;
    };

    RetentionSection(RetentionService& service, Hooks hooks, QWidget* parent = nullptr);

    void refresh();
    // The account's name for a root: its tracked account's, else the root with "~".
    QString nameOf(const std::string& root) const;

    // What tests read and press.
    DropdownPickerBase* pickerFor(const std::string& root) const;
    QString controlText(const std::string& root) const;  // "Set by your organization", "Show File" or the label
    QString pathLine(const std::string& root) const;
    QString error() const;

private:
    void rebuild();
    void choose(const std::string& root, int days);

    RetentionService& service_;
    Hooks hooks_;
    QWidget* rows_;
    QLabel* error_;
};

}  // namespace corvane
