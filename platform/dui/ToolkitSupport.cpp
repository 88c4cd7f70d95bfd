/*
 * Startup probes of the Qt pieces the interface needs: rich text needs a GUI application, a font
 * of the Simplified Chinese writing system and documents that hold inline images; pictures need
 * image readers for four formats.
 */
#include "platform/dui/ToolkitSupport.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QRawFont>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace {

// A family that draws the common Chinese characters of the interface.
bool HasChineseFont() {
    // A family counts only if its raw font has glyphs for both code points tested.
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const QString& family : families) {
        const QRawFont raw = QRawFont::fromFont(QFont(family), QFontDatabase::SimplifiedChinese);
        if (raw.isValid() && raw.supportsCharacter(QChar(0x8BDD)) && raw.supportsCharacter(QChar(0x672F))) {
            return true;
        }
    }
    return false;
}

} // namespace

int CheckRichTextSupport() {
    // Fonts and text documents need a GUI application; a missing or core-only instance fails at
    // once.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return 1;
    }
    if (!HasChineseFont()) {
        return 2;
    }
    QTextDocument document;
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("check.png")), picture);
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("话术"));
    QTextImageFormat format;
    format.setName(QStringLiteral("check.png"));
    cursor.insertImage(format);
    const QString text = document.toPlainText();
    // Two characters and one image should read back as three characters, with the image as the
    // object replacement character.
    if (text.size() != 3 || text.at(2) != QChar::ObjectReplacementCharacter) {
        return 3;
    }
    return 0;
}

int CheckImageSupport() {
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    int missing = 0;
    const struct {
        const char* name;
        int bit;
    } wanted[] = {{"png", 1}, {"jpeg", 2}, {"gif", 4}, {"bmp", 8}};
    for (const auto& format : wanted) {
        if (!formats.contains(QByteArray(format.name))) {
            missing |= format.bit;
        }
    }
    return missing;
}
