/*
 * Loads a transcript image on a worker, shows it as a cropped thumbnail and, on a click, prepares
 * a local file for the desktop's viewer. The constructor sends a copy of the source through
 * ImageSource::load() and posts the reduced result back to the application's thread, where image_
 * is set. From then on loaded() is true, the note gives way to the picture and clicks are
 * accepted. openFull() starts again from the source through fileToOpen(), because image_ holds
 * only the reduced copy. The widget's members are touched on the application's thread only; the
 * workers get copies.
 */
#include "Corvane/Views/Components/ImageThumb.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>
#include <memory>
#include <mutex>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "CorvaneTheme/WorkerPool.h"
#include "Corvane/Views/Components/CardFrame.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Tooltips.h"

#include "Ludrel/Util/AppIdentity.h"

namespace corvane {
namespace ImageSource {
namespace {

// The reader works out the format from the content, as no format is given; bytes it can't decode
// give a null image, which the callers use as their test for "is an image".
QImage decode(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return reader.read();
}

// The bytes of a regular file of at most maxFileBytes, opened without blocking; empty otherwise.
std::optional<QByteArray> readRegularFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::nullopt;
    // Serves as a scope guard: the descriptor is closed on each return below.
    std::unique_ptr<int, void (*)(int*)> closer(&fd, [](int* f) { ::close(*f); });
    struct stat st {};
    // The checks are made on the open descriptor, not on the path, so they hold for the very file
    // that is read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxFileBytes) return std::nullopt;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype done = 0;
    // A read may return fewer bytes than asked for or be interrupted by a signal, so it is
    // repeated until the size from fstat is reached. If the file has shrunk, read gives 0 and the
    // loop ends early; the truncation then drops the uninitialised tail.
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    bytes.truncate(done);
    return bytes;
}

// Gives none both when no Base64 is stored and when it decodes to nothing, so a caller that gets a
// value has at least one byte.
std::optional<QByteArray> storedBytes(const ludrel::TranscriptImage& image) {
    if (!image.base64) return std::nullopt;
    // Characters outside the alphabet (line breaks included) are skipped.
    QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(*image.base64));
    if (bytes.isEmpty()) return std::nullopt;
    return bytes;
}

}  // namespace

// Stored Base64 takes precedence: once it is present the file path is not tried, even if the bytes
// fail to decode.
QImage load(const ludrel::TranscriptImage& image) {
    if (image.base64) {
        std::optional<QByteArray> bytes = storedBytes(image);
        return bytes ? decode(*bytes) : QImage();
    }
    if (image.filePath) {
        if (std::optional<QByteArray> bytes = readRegularFile(*image.filePath)) return decode(*bytes);
    }
    return {};
}

// Only the part after the last slash counts, in lower case, so "image/JPG" gives "jpeg" and a bare
// suffix such as "tif" gives "tiff". Types outside the table, such as "image/svg+xml", give none.
std::optional<QString> allowedExtension(const QString& mediaType) {
    const QStringList pieces = mediaType.toLower().split('/', Qt::SkipEmptyParts);
    const QString last = pieces.isEmpty() ? QStringLiteral("png") : pieces.last().trimmed();
    static const QMap<QString, QString> allowed = {{"png", "png"}, {"jpeg", "jpeg"}, {"jpg", "jpeg"}, {"gif", "gif"},
                                                   {"webp", "webp"}, {"bmp", "bmp"},   {"tiff", "tiff"}, {"tif", "tiff"}};
    auto it = allowed.find(last);
    if (it == allowed.end()) return std::nullopt;
    return *it;
}

QString privateFolder() {
    static std::once_flag once;
    static std::unique_ptr<QTemporaryDir> dir;
    // Several workers may ask at once, and call_once lets one of them create the folder while the
    // others wait. The outcome is final for the process: after a failure dir stays null and each
    // later call returns an empty path.
    std::call_once(once, [] {
        QString base = QString::fromStdString(ludrel::AppIdentity::runtimeDirectory());
        if (base.isEmpty() || !QFileInfo(base).isDir()) base = QDir::tempPath();
        // QTemporaryDir makes the folder 0700 and removes it with its contents when destroyed at exit.
        dir = std::make_unique<QTemporaryDir>(base + QStringLiteral("/tovarin-images-XXXXXX"));
        if (!dir->isValid()) dir.reset();
    });
    return dir ? dir->path() : QString();
}

std::optional<QString> fileToOpen(const ludrel::TranscriptImage& image, const QString& folder) {
    if (std::optional<QByteArray> bytes = storedBytes(image)) {
        std::optional<QString> ext = allowedExtension(QString::fromStdString(image.mediaType));
        // Everything is checked before the file is created, so a refused image leaves nothing on
        // disk.
        if (!ext || folder.isEmpty() || decode(*bytes).isNull()) return std::nullopt;
        // The zero byte keeps id and content apart: id "ab" with bytes "c" and id "a" with bytes
        // "bc" would otherwise hash the same input. Sixteen hex digits keep 64 bits of the digest.
        const QByteArray digest = QCryptographicHash::hash(QByteArray::fromStdString(image.id) + '\0' + *bytes,
                                                           QCryptographicHash::Sha256).toHex().left(16);
        const QString path = folder + "/tovarin-" + QString::fromLatin1(digest) + "." + *ext;
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL makes the call fail if the name exists in any form, a symbolic link included, so
        // an existing file is never overwritten here.
        int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            // Written by an earlier click: the same id and bytes give the same name in our own folder.
            struct stat st {};
            if (errno == EEXIST && ::lstat(native.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
                return path;
            return std::nullopt;
        }
        qsizetype done = 0;
        bool ok = true;
        while (done < bytes->size()) {
            ssize_t n = ::write(fd, bytes->constData() + done, size_t(bytes->size() - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;
                break;
            }
            done += n;
        }
        ::close(fd);
        // A partly written file must not stay: a later click would find its name taken and hand it
        // over as finished.
        if (!ok) {
            ::unlink(native.constData());
            return std::nullopt;
        }
        return path;
    }
    // A file on disk is not copied: after the suffix, file type and decoding checks its own path
    // is returned.
    if (image.filePath) {
        if (!allowedExtension(QFileInfo(QString::fromStdString(*image.filePath)).suffix())) return std::nullopt;
        std::optional<QByteArray> bytes = readRegularFile(*image.filePath);
        if (!bytes || decode(*bytes).isNull()) return std::nullopt;
        return QString::fromStdString(*image.filePath);
    }
    return std::nullopt;
}

}  // namespace ImageSource

ImageThumb::ImageThumb(ludrel::TranscriptImage image, QWidget* parent, ImageThumbStyle style)
    : QWidget(parent), source_(std::move(image)), style_(std::move(style)) {
    // With neither bytes nor a path there is nothing to load, and the widget stays a note or an
    // empty box.
    if (!source_.base64 && !source_.filePath) return;
    // The widget may be destroyed while the worker still runs. The guarded pointer is only carried
    // through the worker and tested on the application's thread.
    QPointer<ImageThumb> self(this);
    ludrel::TranscriptImage copy = source_;
    const QSize size = style_.thumb;
    workerPool().start([self, copy, size] {
        QImage full = ImageSource::load(copy);
        if (full.isNull()) return;
        // The thumbnail keeps twice its drawn size for sharp drawing on scaled screens.
        QImage thumb = full.scaled(size * 2, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Widgets may be used only on the application's thread, hence the queued call. The
        // application object is its context because the widget itself may be gone by then.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, thumb] {
                if (!self) return;
                self->image_ = thumb;
                self->setCursor(Qt::PointingHandCursor);
                tip(self, QStringLiteral("Open image"));
                // Setting image_ can turn showsNote() off, which changes sizeHint() from the
                // note's size to the thumbnail's, so the layout has to ask again.
                self->updateGeometry();
                self->update();
                Q_EMIT self->imageLoaded();
            },
            Qt::QueuedConnection);
    });
}

QString ImageThumb::noteText() const {
    return source_.note ? QStringLiteral("Image not stored \u00B7 ") + QString::fromStdString(*source_.note) : QString();
}

// The note's width is its text plus 24 on the left, which holds the symbol, and 8 on the right,
// with the default style.
QSize ImageThumb::sizeHint() const {
    if (showsNote()) {
        QFontMetrics fm(style_.noteFont);
        return {fm.horizontalAdvance(noteText()) + style_.noteTextLeft + style_.notePad, fm.height() + 2 * style_.notePad};
    }
    return style_.thumb;
}

void ImageThumb::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const ImageThumbStyle& s = style_;
    // A note fills the whole widget, while a picture or empty box keeps the style's size at the
    // top left even if the layout gives more room.
    const QRectF box = showsNote() ? QRectF(rect()) : QRectF(QPointF(0, 0), QSizeF(s.thumb));
    if (!image_.isNull()) {
        CardFrame::paint(p, box, {.radius = s.radius, .border = t.border.in(a), .borderWidth = s.borderWidth}, [&](QPainter& q) {
            // Scaled to fill: the overflow is cut at the sides or at top and bottom.
            const QSizeF scaled = QSizeF(image_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            // A 600 x 200 image in the 150 x 100 box scales to 300 x 100, so the target starts at
            // x = 75 - 150 = -75 and 75 units are cut on each side.
            const QRectF target(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                                scaled.width(), scaled.height());
            q.drawImage(target, image_);
        });
        return;
    }
    CardFrame::paint(p, box, {.radius = s.radius, .fill = t.inset.in(a)});
    if (showsNote()) {
        p.setFont(s.noteFont);
        p.setPen(t.muted.in(a));
        Symbols::draw(p, QRectF(s.notePad, (height() - s.noteSymbolBox) / 2.0, s.noteSymbolBox, s.noteSymbolBox), "photo", s.noteSymbol,
                      Weight::regular, t.muted.in(a));
        p.drawText(box.adjusted(s.noteTextLeft, 0, -s.notePad, 0), Qt::AlignVCenter | Qt::AlignLeft, noteText());
    }
}

void ImageThumb::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && loaded()) openFull();
}

void ImageThumb::openFull() {
    ludrel::TranscriptImage copy = source_;
    // Reading, decoding and writing may block, and so may the first privateFolder() call, so all
    // of them run on the worker; only the request to the desktop returns to the application's
    // thread.
    workerPool().start([copy] {
        std::optional<QString> path = ImageSource::fileToOpen(copy, ImageSource::privateFolder());
        if (!path) return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [p = *path] { QDesktopServices::openUrl(QUrl::fromLocalFile(p)); },
            Qt::QueuedConnection);
    });
}

}  // namespace corvane
