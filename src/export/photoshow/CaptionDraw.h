#pragma once
// Burns a caption into a picture: word-wrapped inside 90 % of the width, at one of six places,
// with an optional sunken or raised look made of a dark and a light copy one pixel off, at the
// chosen opacity.
#include <QColor>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

class QPainter;

// A colour as the Windows value (red in the lowest byte): each channel moved by its delta and
// clamped to 0..255.
quint32 AdjustColor(quint32 color, int deltaRed, int deltaGreen, int deltaBlue);
quint32 ColorToBgr(const QColor& color);
QColor BgrToColor(quint32 value);

// The font drawn antialiased in a colour.
struct TCaptionFont {
    QFont Font;
    QColor Color = Qt::yellow;
};
void CreateAntiAliasFont(TCaptionFont& font, const QColor& color);

enum TCaptionDecoration { cdNone = 0, cdSunken = 1, cdRaised = 2 };

// Measures a caption wrapped inside the layout rectangle (width x height).
using TCaptionMeasurer = std::function<QSize(const QFont& font, const QString& text, const QRect& layout)>;
QSize MeasureCaption(const QFont& font, const QString& text, const QRect& layout);

// Where the caption of measured size lands in a w x h picture at a location 0..5 (top left,
// top centre, top right, bottom left, bottom centre, bottom right).
QPoint CaptionOrigin(int w, int h, QSize measured, int location);

// The dark and light copies' colours of a caption colour.
void CaptionShadeColors(const QColor& color, QColor& dark, QColor& light);

// Draws on a painter over a w x h picture. The opacity (0..255) applies to all three copies.
// The font is only read: the pictures of a show are prepared on several threads with one font.
void DrawCaption(QPainter& painter, int w, int h, const QString& caption, const TCaptionFont& font,
                 int opacity, int decoration, int location, const TCaptionMeasurer& measure = MeasureCaption);

// Draws into the picture of an imaging session.
void DrawCaptionOnPipSession(qint32 session, const QString& caption, const TCaptionFont& font, int opacity,
                             int decoration, int location);
