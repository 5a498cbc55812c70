/*
 * Shows the agents and their sessions as a two-level tree, with a count below it, and opens a
 * session when its row is activated. The model keeps only the list of agents; sessions, titles and
 * live states are read from each agent's store whenever the view asks. A change in a store's
 * sessions resets the whole model, which makes the window unfold the tree and count again. Indexes
 * hold positions, not pointers, so every lookup goes from the agent's position to its store and
 * then to the row.
 */
#include "Corvane/App/SessionListWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTextBrowser>
#include <QTreeView>
#include <algorithm>

#include "Ludrel/Util/AppIdentity.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Views/Components/ToastOverlay.h"
#include "Corvane/Views/Components/Toaster.h"

namespace corvane {

using ludrel::AgentID;

namespace {
// Agent rows carry no internal id; a session row carries its agent's position plus one.
constexpr quintptr agentRowTag = 0;
QString q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

AgentSessionsModel::AgentSessionsModel(AppModel& model, QObject* parent) : QAbstractItemModel(parent), model_(model) {
    connect(&model_, &AppModel::installedAgentsChanged, this, &AgentSessionsModel::rebuild);
    connect(&model_, &AppModel::storeCreated, this, [this](AgentID a) { watch(a); });
    rebuild();
}

// Connects to an agent's store once: rebuild calls this for each agent every time, and a second
// connection would double the work of every change. An agent without a store is not noted as
// watched, so a later storeCreated or rebuild can still connect it.
void AgentSessionsModel::watch(AgentID agent) {
    if (std::find(watched_.begin(), watched_.end(), agent) != watched_.end()) return;
    AgentStore* store = model_.existingStore(agent);
    if (!store) return;
    watched_.push_back(agent);
    connect(store, &AgentStore::sessionsChanged, this, &AgentSessionsModel::rebuild);
    connect(store, &AgentStore::liveChanged, this, [this] {
        if (!agents_.empty()) emit dataChanged(index(0, 0), index(int(agents_.size()) - 1, 2));
    });
}

// The reset brackets the change of agents_ because existing indexes refer to agents by position;
// after it, the view must ask for new ones.
void AgentSessionsModel::rebuild() {
    beginResetModel();
    agents_ = model_.installedAgents();
    for (AgentID a : agents_) watch(a);
    endResetModel();
}

// The internal id tells the levels apart: the fifth session of the third agent gets row 4 and id
// 3, while the agent itself has row 2 and id 0. Session rows have no children, so an index below
// one is invalid.
QModelIndex AgentSessionsModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || column < 0 || column >= 3) return {};
    if (!parent.isValid()) return row < int(agents_.size()) ? createIndex(row, column, agentRowTag) : QModelIndex();
    if (parent.internalId() != agentRowTag) return {};
    return createIndex(row, column, quintptr(parent.row()) + 1);
}

// Undoes the id of index: id 3 leads back to agent row 2. The parent is in column 0, the only
// column that has children.
QModelIndex AgentSessionsModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == agentRowTag) return {};
    return createIndex(int(child.internalId() - 1), 0, agentRowTag);
}

int AgentSessionsModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return int(agents_.size());
    if (parent.internalId() != agentRowTag || parent.column() != 0) return 0;
    // An agent whose store does not exist yet is listed with no rows below it.
    AgentStore* store = model_.existingStore(agents_[size_t(parent.row())]);
    return store ? int(store->sessions().size()) : 0;
}

int AgentSessionsModel::columnCount(const QModelIndex&) const { return 3; }

QVariant AgentSessionsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const char* titles[] = {"Session", "Project", "Last activity"};
    return section >= 0 && section < 3 ? QVariant(QString(titles[section])) : QVariant();
}

QVariant AgentSessionsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    if (index.internalId() == agentRowTag) {
        const AgentID agent = agents_[size_t(index.row())];
        if (index.column() != 0) return {};
        const ludrel::AgentProvider* reader = model_.provider(agent);
        AgentStore* store = model_.existingStore(agent);
        // An agent without a provider goes by its raw identifier instead of a display name.
        QString name = reader ? q(reader->descriptor().name) : QString::fromLatin1(ludrel::rawValue(agent).data());
        const size_t n = store ? store->sessions().size() : 0;
        QString text = name + "  (" + QString::number(n) + ")";
        if (model_.indexing().count(agent)) text += "  indexing…";
        return text;
    }
    const size_t agentPos = size_t(index.internalId() - 1);
    // The index carries only positions, so both are compared with the current lists before use; a
    // row beyond the end gives an empty value.
    if (agentPos >= agents_.size()) return {};
    AgentStore* store = model_.existingStore(agents_[agentPos]);
    if (!store || size_t(index.row()) >= store->sessions().size()) return {};
    const ludrel::SessionSummary& s = store->sessions()[size_t(index.row())];
    switch (index.column()) {
        case 0: {
            auto live = store->live().find(s.id());
            // A session missing from the live map counts as not working and gets no dot.
            const bool working = live != store->live().end() && ludrel::isWorking(live->second);
            return (working ? QStringLiteral("● ") : QString()) + q(ludrel::TextClean::oneLine(s.title, 120));
        }
        case 1: return q(s.projectName());
        case 2: return Fmt::relative(s.updatedAt, model_.now());
    }
    return {};
}

// Makes the same position checks as data, so a row that is no longer in the store also gives an
// empty id, which the window's activation handler ignores.
std::string AgentSessionsModel::sessionID(const QModelIndex& index) const {
    if (!index.isValid() || index.internalId() == agentRowTag) return {};
    const size_t agentPos = size_t(index.internalId() - 1);
    AgentStore* store = agentPos < agents_.size() ? model_.existingStore(agents_[agentPos]) : nullptr;
    if (!store || size_t(index.row()) >= store->sessions().size()) return {};
    return store->sessions()[size_t(index.row())].id();
}

size_t AgentSessionsModel::sessionCount() const {
    size_t n = 0;
    for (AgentID a : agents_)
        if (AgentStore* s = model_.existingStore(a)) n += s->sessions().size();
    return n;
}

SessionListWindow::SessionListWindow(AppModel& model, QWidget* parent)
    : QMainWindow(parent), model_(model), sessions_(new AgentSessionsModel(model, this)), view_(new QTreeView(this)),
      status_(new QLabel(this)) {
    setObjectName("main");
    setWindowTitle(QString::fromLatin1(ludrel::AppIdentity::name.data()));
    setMinimumSize(980, 640);
    resize(1360, 860);
    view_->setModel(sessions_);
    view_->setUniformRowHeights(true);
    view_->header()->setStretchLastSection(false);
    view_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    view_->setColumnWidth(1, 220);
    view_->setColumnWidth(2, 140);
    setCentralWidget(view_);
    statusBar()->addWidget(status_);
    new ToastOverlay(Toaster::shared(), this);
    // A reset makes the tree view forget which rows were expanded, so the agents are unfolded
    // again each time.
    connect(sessions_, &QAbstractItemModel::modelReset, this, [this] {
        view_->expandAll();
        updateStatus();
    });
    connect(&model_, &AppModel::indexingChanged, this, &SessionListWindow::updateStatus);
    connect(view_, &QTreeView::activated, this, [this](const QModelIndex& index) {
        const std::string id = sessions_->sessionID(index);
        if (!id.empty()) model_.openSession(id);
    });
    // The model's first rebuild ran in its constructor, before modelReset was connected here, so
    // the first count is written directly.
    updateStatus();
}

void SessionListWindow::updateStatus() {
    QString text = QString::number(sessions_->sessionCount()) + " sessions";
    if (!model_.indexing().empty()) text += " · indexing";
    status_->setText(text);
}

// Reads the summary once and connects to nothing, so the text stays as it was when the window
// opened. An unknown id gives a notice instead of the details.
SessionWindow::SessionWindow(AppModel& model, const std::string& sessionID, QWidget* parent)
    : QMainWindow(parent), sessionID_(sessionID) {
    setObjectName("session");
    setWindowTitle("Session");
    resize(980, 820);
    auto* text = new QTextBrowser(this);
    if (const ludrel::SessionSummary* s = model.session(sessionID)) {
        text->setPlainText(q(s->title) + "\n\n" + q(s->cwdShort()) + "\n" + Fmt::full(s->updatedAt) + "\n" +
                           QString::number(s->promptCount) + " prompts · " + Fmt::tokens(s->tokens.total()) + " tokens");
    } else {
        text->setPlainText("This session is no longer listed.");
    }
    setCentralWidget(text);
}

}  // namespace corvane
