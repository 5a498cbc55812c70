#pragma once
// The rows of the Artifacts tab: a card per file the session wrote and per page it published, whose
// header folds its body open and closed and carries the row's right-click menu. A row starts folded,
// builds its body the first time it unfolds, and keeps its fold state for as long as it lives: the tab
// keeps a row while its file or page stays listed and hands it the newer record of each report, which
// the row shows without folding (an open body is made again only when what it shows changed).

#include <QWidget>
#include <optional>

#include "Corvane/Store/ArtifactList.h"
#include "Corvane/Store/SessionScreenModel.h"
#include "Corvane/Views/Overlay/PopupItem.h"
#include "Ludrel/Model/Artifact.h"

class QVariantAnimation;
class QVBoxLayout;

namespace corvane {

class FoldHeight;
class RowHeader;

class ArtifactRow : public QWidget {
public:
    virtual QString title() const = 0;
    // Built when the menu opens, from the record shown now.
    virtual std::vector<PopupItem> menu() const = 0;
    bool isOpen() const { return open_; }
    // Unfolds or folds, with the height's short move.
    void toggle();
    QVariantAnimation* foldAnimation() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    explicit ArtifactRow(QWidget* parent);
    void setHeader(RowHeader* header);
    RowHeader* header() const { return header_; }
    virtual void fillBody(QVBoxLayout* column) = 0;
    // The record shown changed: the header is drawn again and an open body made again.
    void contentChanged();
    void paintEvent(QPaintEvent*) override;

private:
    FoldHeight* fold_;  // the row's first child, found by tests as the row's own
    QVBoxLayout* box_;
    RowHeader* header_ = nullptr;
    QWidget* body_ = nullptr;
    bool open_ = false;
};

// A file the session wrote, edited or deleted; `published` is the page made from it, if any.
class FileArtifactRow final : public ArtifactRow {
public:
    FileArtifactRow(SessionScreenModel& model, const ludrel::Artifact& artifact, std::optional<ludrel::HostedArtifact> published,
                    QWidget* parent);
    void setRecord(const ludrel::Artifact& artifact, std::optional<ludrel::HostedArtifact> published);
    QString title() const override;
    std::vector<PopupItem> menu() const override;

protected:
    void fillBody(QVBoxLayout* column) override;

private:
    void paintHeader(QPainter& p, const QRectF& r);
    void applyTip();

    SessionScreenModel& model_;
    ludrel::Artifact a_;
    std::optional<ludrel::HostedArtifact> published_;
    std::vector<ArtifactList::ChipText> chips_;
};

// A page the session published, with its versions.
class PageArtifactRow final : public ArtifactRow {
public:
    PageArtifactRow(SessionScreenModel& model, const ludrel::HostedArtifact& page, QString agentName, QWidget* parent);
    void setRecord(const ludrel::HostedArtifact& page, QString agentName);
    QString title() const override;
    std::vector<PopupItem> menu() const override;
    // The subtitle's lines as the header lays them out at a width: one cut line folded, all open.
    QStringList subtitleLines(int width) const;

protected:
    void fillBody(QVBoxLayout* column) override;

private:
    // The header's version count, time and chevron with their gaps.
    double trailingWidth() const;
    int headerHeight(int width) const;
    void paintHeader(QPainter& p, const QRectF& r);
    void applyTip();

    SessionScreenModel& model_;
    ludrel::HostedArtifact page_;
    QString agentName_;
};

}  // namespace corvane
