#pragma once
// The main window until the window shell takes its place: every installed agent with its sessions,
// newest first, filled from the stores as they change. It holds no state of its own.

#include <QAbstractItemModel>
#include <QMainWindow>
#include <vector>

#include "Corvane/Store/AppModel.h"

class QTreeView;
class QLabel;

namespace corvane {

class AgentSessionsModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit AgentSessionsModel(AppModel& model, QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The session id of a row, or empty for an agent row.
    std::string sessionID(const QModelIndex& index) const;
    // How many sessions the model shows in all.
    size_t sessionCount() const;

private:
    void rebuild();
    void watch(ludrel::AgentID agent);

    AppModel& model_;
    std::vector<ludrel::AgentID> agents_;
    std::vector<ludrel::AgentID> watched_;
};

class SessionListWindow final : public QMainWindow {
    Q_OBJECT
public:
    explicit SessionListWindow(AppModel& model, QWidget* parent = nullptr);
    AgentSessionsModel& sessions() { return *sessions_; }

private:
    void updateStatus();

    AppModel& model_;
    AgentSessionsModel* sessions_;
    QTreeView* view_;
    QLabel* status_;
};

// A window showing one session (until the session screen exists): its title and details.
class SessionWindow final : public QMainWindow {
    Q_OBJECT
public:
    SessionWindow(AppModel& model, const std::string& sessionID, QWidget* parent = nullptr);
    const std::string& sessionID() const { return sessionID_; }

private:
    std::string sessionID_;
};

}  // namespace corvane
