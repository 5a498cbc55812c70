#pragma once
// One image of a transcript turn as a 150 x 100 thumbnail (scaled to fill, rounded), its note when
// it has no stored bytes ("Image not stored · …"), or an empty box while it loads or when it cannot.
//
// Everything that touches the image's bytes runs on a worker: Base64 decoding and file reads alike.
// A file path from the agent's records is read only when it names a regular file of at most 50 MiB,
// opened without blocking, so a FIFO or a device never stalls anything.
//
// Clicking a loaded thumbnail opens the full image in the desktop's viewer, but never hands over
// what the agent wrote unchecked: stored bytes are written only when their media type is one of
// png, jpeg, gif, webp, bmp, tiff and they decode as an image, into a private folder under
// $XDG_RUNTIME_DIR, with exclusive creation and mode 0600, and the folder is removed at exit; a
// file path is handed over only when it is a regular file that decodes as an image.

#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <optional>

#include "Ludrel/Model/Transcript.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

namespace ImageSource {
constexpr qint64 maxFileBytes = 50ll << 20;

// The decoded image (blocking: call on a worker). Null when there is nothing to decode.
QImage load(const ludrel::TranscriptImage& image);
// The file extension for a media type when it is an allowed image type ("image/png" -> "png").
std::optional<QString> allowedExtension(const QString& mediaType);
// The local file to hand to the desktop's viewer, written into `folder` when needed (blocking: call
// on a worker); none when the image may not be opened.
std::optional<QString> fileToOpen(const ludrel::TranscriptImage& image, const QString& folder);
// The private folder for opened images, made on first use; empty when it cannot be made.
QString privateFolder();
}  // namespace ImageSource

// The thumbnail's size and corner, and the note's face, symbol and padding; the colours come from the
// theme.
struct ImageThumbStyle {
    QSize thumb{150, 100};
    double radius = Metrics::Radius::button;
    double borderWidth = 0.5;
    QFont noteFont = Fonts::font(Metrics::Type::footnote);
    int notePad = 8;        // around the note, and the symbol's distance from the left
    int noteTextLeft = 24;  // where the note's text starts
    double noteSymbolBox = 12;
    double noteSymbol = Metrics::Icon::small;
};

class ImageThumb final : public QWidget {
    Q_OBJECT
public:
    explicit ImageThumb(ludrel::TranscriptImage image, QWidget* parent = nullptr, ImageThumbStyle style = {});

    bool loaded() const { return !image_.isNull(); }
    bool showsNote() const { return image_.isNull() && source_.note.has_value(); }
    QString noteText() const;
    QSize sizeHint() const override;
    void openFull();

Q_SIGNALS:
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ludrel::TranscriptImage source_;
    ImageThumbStyle style_;
    QImage image_;
};

}  // namespace corvane
