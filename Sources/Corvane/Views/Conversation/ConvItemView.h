#pragma once
// One entry of the conversation list: a whole row as its turn, the header of a reply shown block by
// block, or one block of it (with the reply's "Copy Reply" menu). The current-match frame is painted
// in margins every item keeps, so marking a match never moves anything.

#include <QWidget>
#include <optional>

#include "Ludrel/Model/AgentID.h"
#include "Ludrel/Model/ConvItem.h"

namespace corvane {

class ConvItemView final : public QWidget {
    Q_OBJECT
public:
    // Room kept around every item for the frame (the list's side padding is reduced by as much).
    static constexpr int frameRoom = 8;

    ConvItemView(const ludrel::ConvItem& item, ludrel::AgentID agent, std::optional<QString> highlight,
                 bool isCurrentMatch, QWidget* parent = nullptr);

    const std::string& itemID() const { return id_; }
    void setCurrentMatch(bool on);
    bool isCurrentMatch() const { return current_; }
    // Space above the item's content, as laid out.
    int spaceAbove() const { return spaceAbove_; }
    QWidget* content() const { return content_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The height the list gives the item at `width`; a later change of it in place emits `resized`.
    int measure(int width);

Q_SIGNALS:
    // The item needs another height at the width it was last measured at: a part changed in place
    // (a card opened, code unfolded, a note expanded).
    void resized();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::string id_;
    ludrel::ConvItem::Kind kind_;
    bool current_ = false;
    int spaceAbove_ = 0;
    QWidget* content_ = nullptr;
    int measuredWidth_ = -1;
    int measuredHeight_ = 0;
};

}  // namespace corvane
