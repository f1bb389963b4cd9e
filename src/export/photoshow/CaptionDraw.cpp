/*
 * Draws a word-wrapped caption into a picture by measuring it, placing it in one of six spots and
 * painting up to three copies of the text. DrawCaption does the work on a given painter: the
 * measured size feeds CaptionOrigin, CaptionShadeColors supplies the two shade colours, and the
 * main copy goes on last so that it covers the shades. DrawCaptionOnPipSession applies this to an
 * imaging session, borrowing the session's painter and handing it back even when drawing throws.
 * Shades are computed on packed numbers, so colours are converted to that form and back.
 */
#include "export/photoshow/CaptionDraw.h"

#include "Library/Utils/core/errors/CvException.h"
#include "imaging/PipDLL.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>

quint32 AdjustColor(quint32 color, int deltaRed, int deltaGreen, int deltaBlue) {
    const int r = std::clamp(int(color & 0xFF) + deltaRed, 0, 255);
    const int g = std::clamp(int((color >> 8) & 0xFF) + deltaGreen, 0, 255);
    const int b = std::clamp(int((color >> 16) & 0xFF) + deltaBlue, 0, 255);
    return quint32(b) * 65536u + quint32(g) * 256u + quint32(r);
}

quint32 ColorToBgr(const QColor& color) {
    return quint32(color.blue()) * 65536u + quint32(color.green()) * 256u + quint32(color.red());
}

QColor BgrToColor(quint32 value) {
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}

void CreateAntiAliasFont(TCaptionFont& font, const QColor& color) {
    PlainGuard("CreateAntiAliasFont: ", [&] {
        font.Color = color;
        font.Font.setStyleStrategy(QFont::PreferAntialias);
    });
}

QSize MeasureCaption(const QFont& font, const QString& text, const QRect& layout) {
    return QFontMetrics(font).boundingRect(layout, Qt::TextWordWrap, text).size();
}

QPoint CaptionOrigin(int w, int h, QSize measured, int location) {
    // Locations 0 to 2 start 10 pixels below the top edge, the others leave 20 pixels under the
    // text. With h = 480 and a measured height of 30, y is 480 - 20 - 30 = 430.
    const int y = location <= 2 ? 10 : h - 20 - measured.height();
    int x = 10;
    // The remainder picks the column: 4 % 3 = 1 centres the text, 5 % 3 = 2 ends it 10 pixels
    // before the right edge, and 0 or 3 keeps x at 10.
    switch (location % 3) {
    case 1:
        x = w / 2 - measured.width() / 2;
        break;
    case 2:
        x = w - 10 - measured.width();
        break;
    default:
        break;
    }
    return {x, y};
}

void CaptionShadeColors(const QColor& color, QColor& dark, QColor& light) {
    // A dark copy of black would clamp to black again, so both shades come from the application's
    // palette instead.
    if (ColorToBgr(color) == 0) {
        const QPalette palette = QGuiApplication::palette();
        dark = palette.color(QPalette::Dark);
        light = palette.color(QPalette::Light);
        return;
    }
    // Each channel is clamped by itself, so the hue can shift: yellow (255, 255, 0) gives a dark
    // copy of (95, 95, 0) and a light one of (255, 255, 160).
    dark = BgrToColor(AdjustColor(ColorToBgr(color), -160, -160, -160));
    light = BgrToColor(AdjustColor(ColorToBgr(color), 160, 160, 160));
}

void DrawCaption(QPainter& painter, int w, int h, const QString& caption, const TCaptionFont& captionFont,
                 int opacity, int decoration, int location, const TCaptionMeasurer& measure) {
    // Each copy is drawn in its own colour through this call's own font: the caller's is shared
    // by the threads that prepare a show's pictures at once, and was written by each of them (a
    // caption came out in another's shade colour, and the font's data was torn: a crash).
    TCaptionFont font = captionFont;
    const QRect layout(1, 1, int(0.9 * w), h);
    painter.save();
    painter.setFont(font.Font);
    const QSize size = measure(font.Font, caption, layout);
    const QPoint at = CaptionOrigin(w, h, size, location);
    const QColor color = font.Color;
    QColor dark, light;
    CaptionShadeColors(color, dark, light);
    painter.setOpacity(std::clamp(opacity, 0, 255) / 255.0);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const auto copy = [&](const QColor& c, QPoint p) {
        CreateAntiAliasFont(font, c);
        painter.setFont(font.Font);
        painter.setPen(c);
        painter.drawText(QRect(p, size), Qt::TextWordWrap, caption);
    };
    if (decoration == cdRaised) {
        copy(light, at - QPoint(1, 1));
        copy(dark, at + QPoint(1, 1));
    } else if (decoration == cdSunken) {
        copy(dark, at - QPoint(1, 1));
        copy(light, at + QPoint(1, 1));
    }
    copy(color, at);
    painter.restore();
}

void DrawCaptionOnPipSession(qint32 session, const QString& caption, const TCaptionFont& font, int opacity,
                             int decoration, int location) {
    PlainGuard("DrawCaptionOnPipSession: ", [&] {
        qint32 w = 0, h = 0;
        GetPipSessionDimensions(session, w, h);
        QPainter* dc = PIP_CALL(GetImageDC)(session);
        if (!dc) {
            throw std::runtime_error("Unable to draw on the picture");
        }
        struct Release {
            qint32 Session;
            QPainter* Dc;
            ~Release() { PIP_CALL(ReleaseImageDC)(Session, Dc); }
        } release{session, dc};
        DrawCaption(*dc, w, h, caption, font, opacity, decoration, location);
    });
}
