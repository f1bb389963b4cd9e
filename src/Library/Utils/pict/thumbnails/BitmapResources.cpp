/*
 * Draws the small built-in pictures of the program with QPainter instead of loading them from
 * image data. A table pairs each name with a size in pixels and a paint function; loading looks
 * the name up, creates a transparent image of that size and lets the function paint on it. The
 * table is built on first use and doesn't change afterwards. The one piece of changing state is a
 * list of hidden names behind a mutex, which makes entries look absent to lookups without removing
 * them from the table.
 */
#include "Library/Utils/pict/thumbnails/BitmapResources.h"

#include "Library/Utils/core/errors/CvException.h"

#include <QPainter>
#include <QPainterPath>

#include <functional>
#include <mutex>
#include <vector>

namespace {

using Draw = std::function<void(QPainter&, const QRectF&)>;

// Name points at a string literal and isn't owned. Paint receives a rectangle from (0, 0) to the
// full width and height, so one function can serve entries of different sizes.
struct Resource {
    const char* Name;
    int Width;
    int Height;
    Draw Paint;
};

const QColor kBlue(40, 100, 200);
const QColor kRed(200, 30, 30);
const QColor kGreen(30, 150, 60);
const QColor kGrey(128, 128, 128);
const QColor kGold(240, 190, 20);
const QColor kAmber(230, 140, 20);

// Takes the margin off all four sides, so the size shrinks by twice the amount: 17 x 17 inset by 4
// leaves 9 x 9. A margin above half the side would turn the rectangle inside out.
QRectF Inset(const QRectF& r, double by) {
    return r.adjusted(by, by, -by, -by);
}

void Globe(QPainter& p, const QRectF& r, const QColor& rim) {
    const QRectF c = Inset(r, 1);
    p.setPen(QPen(rim, 1.2));
    p.setBrush(QColor(120, 180, 240));
    p.drawEllipse(c);
    p.drawLine(QPointF(c.left(), c.center().y()), QPointF(c.right(), c.center().y()));
    // The inner ellipse is only an outline. With the blue brush still set it would cover the
    // middle of the horizontal line just drawn.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(c.center().x() - c.width() / 4, c.top(), c.width() / 2, c.height()));
}

// The lines end exactly in the corners and the round caps reach half the pen width beyond them, so
// callers pass a rectangle that is already inset.
void Cross(QPainter& p, const QRectF& r, const QColor& colour, double width) {
    p.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void Disc(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kGrey, 1));
    p.setBrush(QColor(215, 215, 230));
    p.drawEllipse(Inset(r, 1));
    p.setBrush(Qt::white);
    // The hole is 4 x 4 whatever the size of the disc.
    p.drawEllipse(QRectF(r.center().x() - 2, r.center().y() - 2, 4, 4));
}

void Placeholder(QPainter& p, const QRectF& r, const QColor& mark) {
    p.setPen(QPen(kGrey, 1));
    p.setBrush(QColor(235, 235, 235));
    // A pen of width 1 reaches half a pixel to each side of its line. Inset by 0.5, the frame
    // covers whole pixels at the edge and is neither blurred nor cut off.
    p.drawRect(Inset(r, 0.5));
    // Taken from the shorter side so that the mark stays a circle: 60 x 40 gives a diameter of
    // about 13.3.
    const double s = std::min(r.width(), r.height()) / 3;
    const QRectF inner(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    p.setPen(QPen(mark, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(inner);
}

void Hourglass(QPainter& p, const QRectF& r) {
    Placeholder(p, r, kGrey);
    const double s = std::min(r.width(), r.height()) / 2.5;
    const QPointF c = r.center();
    QPolygonF glass;
    // The corners go top left, top right, bottom left, bottom right, so the outline crosses itself
    // and forms two triangles that meet in the centre. With the last two swapped it would be a
    // plain square.
    glass << QPointF(c.x() - s / 2, c.y() - s / 2) << QPointF(c.x() + s / 2, c.y() - s / 2)
          << QPointF(c.x() - s / 2, c.y() + s / 2) << QPointF(c.x() + s / 2, c.y() + s / 2);
    p.setPen(QPen(kAmber, 2));
    p.setBrush(kAmber);
    p.drawPolygon(glass);
}

// Paints a rounded tile and then calls sign for the symbol on it. The symbol gets a rectangle
// inset by 4, which is 8 x 8 in a 16 x 16 picture.
void Mark(QPainter& p, const QRectF& r, const QColor& fill,
          const std::function<void(QPainter&, const QRectF&)>& sign) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(Inset(r, 1), 3, 3);
    // Sets the white pen for the sign but leaves the fill brush active. Plus and Minus depend on
    // this pen, as they set none of their own.
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    sign(p, Inset(r, 4));
}

void Plus(QPainter& p, const QRectF& r) {
    p.drawLine(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom()));
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void Minus(QPainter& p, const QRectF& r) {
    p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
}

void Arrow(QPainter& p, const QRectF& r, bool clockwise) {
    p.setPen(QPen(kBlue, 2));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, counterclockwise from the right. The
    // clockwise arrow is thus drawn from its tip backwards: it starts at 0, at the right, and runs
    // 270 degrees over the top and left to the bottom. The other one mirrors this from 180.
    p.drawArc(Inset(r, 3), clockwise ? 0 : 180 * 16, clockwise ? 270 * 16 : -270 * 16);
    const QPointF tip =
        clockwise ? QPointF(r.right() - 3, r.center().y()) : QPointF(r.left() + 3, r.center().y());
    // Both strokes go up from the tip, so the head points down, the direction in which either arc
    // arrives there. In a 16 x 16 picture the clockwise tip lies at (13, 8).
    p.drawLine(tip, tip + QPointF(-3, -3));
    p.drawLine(tip, tip + QPointF(3, -3));
}

void Star(QPainter& p, const QPointF& centre, double radius) {
    QPolygonF star;
    for (int i = 0; i < 10; ++i) {
        // Ten corners 36 degrees apart, outer and inner in turn. The start at -90 degrees puts the
        // first outer corner at the top, because y grows downwards.
        const double angle = -M_PI / 2 + i * M_PI / 5;
        const double len = i % 2 == 0 ? radius : radius * 0.45;
        star << centre + QPointF(len * std::cos(angle), len * std::sin(angle));
    }
    p.setPen(QPen(kAmber, 0.8));
    p.setBrush(kGold);
    p.drawPolygon(star);
}

// Rating n: n small stars on two rows of a 16 x 16 cell.
void Stars(QPainter& p, const QRectF& r, int n) {
    for (int i = 0; i < n; ++i) {
        // The first three stars stand at x 3, 8 and 13, the next two half a step to the right at
        // 5.5 and 10.5. A sixth would be centred at 15.5 and run over the edge of the cell, so n
        // must not exceed 5.
        const int row = i < 3 ? 0 : 1;
        const int col = row == 0 ? i : i - 3;
        const double x = r.left() + 3 + col * 5 + (row == 1 ? 2.5 : 0);
        const double y = r.top() + 4 + row * 8;
        Star(p, QPointF(x, y), 3);
    }
}

void Page(QPainter& p, const QRectF& r, const QColor& band) {
    QPainterPath path;
    const QRectF page = Inset(r, 1.5);
    path.moveTo(page.topLeft());
    // The outline skips the top right corner by 4 pixels each way, which gives the page its cut
    // corner.
    path.lineTo(page.right() - 4, page.top());
    path.lineTo(page.right(), page.top() + 4);
    path.lineTo(page.bottomRight());
    path.lineTo(page.bottomLeft());
    path.closeSubpath();
    p.setPen(QPen(kGrey, 1));
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.fillRect(QRectF(page.left(), page.center().y() - 2, page.width(), 4), band);
}

void Pin(QPainter& p, const QRectF& r) {
    const QRectF head(r.center().x() - 4, r.top() + 1, 8, 8);
    p.setPen(QPen(kRed.darker(), 1));
    p.setBrush(kRed);
    QPolygonF point;
    point << QPointF(head.left() + 1, head.center().y() + 2)
          << QPointF(head.right() - 1, head.center().y() + 2) << QPointF(r.center().x(), r.bottom() - 1);
    // The point is drawn before the head so that the circle covers its flat upper edge. In a 16 x
    // 16 picture that edge lies at y 7 and the tip at (8, 15).
    p.drawPolygon(point);
    p.drawEllipse(head);
}

void Eye(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kGrey.darker(), 1.5));
    p.setBrush(Qt::NoBrush);
    // From 200 over 140 degrees the arc passes through the bottom, so only the lower curve of the
    // eye is drawn. The cross over it is inset further.
    p.drawArc(Inset(r, 2), 200 * 16, 140 * 16);
    Cross(p, Inset(r, 3), kRed, 1.5);
}

void Film(QPainter& p, const QRectF& r) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(Inset(r, 1));
    p.setBrush(Qt::white);
    // The holes have a fixed size and spacing, so a larger picture gets more of them and not
    // bigger ones. A height of 17 gives four per side, at y 2.5, 6.5, 10.5 and 14.5; a height of
    // 60 gives fourteen.
    for (double y = r.top() + 2.5; y < r.bottom() - 2; y += 4) {
        p.drawRect(QRectF(r.left() + 2, y, 2, 2));
        p.drawRect(QRectF(r.right() - 4, y, 2, 2));
    }
    p.setBrush(kBlue);
    p.drawRect(Inset(r, 5));
}

void Bubble(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kBlue.darker(), 1));
    p.setBrush(QColor(250, 250, 210));
    // The body stops 5 pixels above the bottom to leave room for the tail, whose upper edge lies
    // on the same line.
    p.drawRoundedRect(r.adjusted(1, 1, -1, -5), 3, 3);
    QPolygonF tail;
    tail << QPointF(r.left() + 4, r.bottom() - 5) << QPointF(r.left() + 4, r.bottom() - 1)
         << QPointF(r.left() + 8, r.bottom() - 5);
    p.drawPolygon(tail);
    p.drawLine(QPointF(r.left() + 4, r.top() + 5), QPointF(r.right() - 4, r.top() + 5));
    p.drawLine(QPointF(r.left() + 4, r.top() + 8), QPointF(r.right() - 6, r.top() + 8));
}

void Burst(QPainter& p, const QRectF& r) {
    QPolygonF burst;
    const QPointF c = r.center();
    for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8;
        // Width and height have their own radii, so the burst fills a picture that isn't square.
        // At 27 x 17 the outer corners reach 13.5 sideways and 8.5 up and down.
        const double rx = (i % 2 == 0 ? 0.5 : 0.36) * r.width();
        const double ry = (i % 2 == 0 ? 0.5 : 0.36) * r.height();
        burst << c + QPointF(rx * std::cos(angle), ry * std::sin(angle));
    }
    p.setPen(QPen(kRed.darker(), 1));
    p.setBrush(kRed);
    p.drawPolygon(burst);
}

// Find returns pointers into this vector, so it must stay unchanged once built. Names have to
// differ in more than case, since the first match wins.
const std::vector<Resource>& Resources() {
    static const std::vector<Resource> resources = {
        {"GLOBE", 17, 17, [](QPainter& p, const QRectF& r) { Globe(p, r, kBlue.darker()); }},
        {"GLOBEPRIVATE", 17, 17, [](QPainter& p, const QRectF& r) { Globe(p, r, kRed); }},
        {"CAPTION", 17, 17, Bubble},
        {"VIDEO_INDICATOR2", 17, 17, Film},
        {"WAITING_TO_BUILD", 90, 60, Hourglass},
        {"WAITING", 30, 32, Hourglass},
        {"UNKNOWN_IMAGE", 50, 33, [](QPainter& p, const QRectF& r) { Placeholder(p, r, kBlue); }},
        {"UNKNOWNPIC", 60, 40, [](QPainter& p, const QRectF& r) { Placeholder(p, r, kBlue); }},
        {"DEL_INDICATOR", 17, 17, [](QPainter& p, const QRectF& r) { Cross(p, Inset(r, 3), kRed, 3); }},
        {"UNABLE_TO_LOAD", 60, 40,
         [](QPainter& p, const QRectF& r) {
             Placeholder(p, r, kRed);
             // The inset of 14 leaves a cross of 32 x 12 in the middle of the 60 x 40 picture.
             Cross(p, Inset(r, 14), kRed, 2);
         }},
        {"QEDITADDED", 32, 32, [](QPainter& p, const QRectF& r) { Mark(p, r, kGreen, Plus); }},
        {"ROTATELEFT", 16, 16, [](QPainter& p, const QRectF& r) { Arrow(p, r, false); }},
        {"ROTATERIGHT", 16, 16, [](QPainter& p, const QRectF& r) { Arrow(p, r, true); }},
        {"ARCHIVED", 17, 17, Disc},
        {"HIDDEN_PIC", 16, 16, Eye},
        {"ARCHIVED_DELETED", 17, 17,
         [](QPainter& p, const QRectF& r) {
             Disc(p, r);
             Cross(p, Inset(r, 4), kRed, 2);
         }},
        {"NEWBMAP", 27, 17, Burst},
        {"MRGDEL", 16, 16, [](QPainter& p, const QRectF& r) { Mark(p, r, kRed, Minus); }},
        {"MRGADD", 16, 16, [](QPainter& p, const QRectF& r) { Mark(p, r, kGreen, Plus); }},
        {"MRGUPD", 16, 16,
         [](QPainter& p, const QRectF& r) {
             // The brush of the tile is still set, so the ellipse shows as a white ring with the
             // tile colour inside.
             Mark(p, r, kBlue, [](QPainter& q, const QRectF& s) { q.drawEllipse(s); });
         }},
        {"MRGREF", 16, 16,
         [](QPainter& p, const QRectF& r) {
             // The arc runs from 30 to 330 degrees and leaves a gap of 60 degrees on the right.
             Mark(p, r, kAmber, [](QPainter& q, const QRectF& s) { q.drawArc(s, 30 * 16, 300 * 16); });
         }},
        {"MRGUNK", 16, 16, [](QPainter& p, const QRectF& r) { Mark(p, r, kGrey, Minus); }},
        {"STARS1", 16, 16, [](QPainter& p, const QRectF& r) { Stars(p, r, 1); }},
        {"STARS2", 16, 16, [](QPainter& p, const QRectF& r) { Stars(p, r, 2); }},
        {"STARS3", 16, 16, [](QPainter& p, const QRectF& r) { Stars(p, r, 3); }},
        {"STARS4", 16, 16, [](QPainter& p, const QRectF& r) { Stars(p, r, 4); }},
        {"STARS5", 16, 16, [](QPainter& p, const QRectF& r) { Stars(p, r, 5); }},
        {"PDF", 17, 17, [](QPainter& p, const QRectF& r) { Page(p, r, kRed); }},
        {"GPSAVAIL", 16, 16, Pin},
        {"VIDEO_THUMBNAIL", 57, 60, Film},
        {"VIDEO_REAL", 100, 100, Film},
    };
    return resources;
}

// Guards gHidden, which lookups read while another thread may be replacing it.
std::mutex gHiddenLock;
QStringList gHidden;

// Null means that the name is unknown or hidden; callers can't tell which. Case is ignored in both
// tests. The lock is released before the table is searched, because the table needs none.
const Resource* Find(const QString& name) {
    {
        std::lock_guard lock(gHiddenLock);
        if (gHidden.contains(name, Qt::CaseInsensitive)) {
            return nullptr;
        }
    }
    for (const Resource& resource : Resources()) {
        if (name.compare(QLatin1String(resource.Name), Qt::CaseInsensitive) == 0) {
            return &resource;
        }
    }
    return nullptr;
}

} // namespace

// Uses the same lookup as LoadBitmapResource. The answer holds only until the hidden names change,
// so a later load can still throw.
bool FindBitmapResource(const QString& name) {
    return Find(name) != nullptr;
}

// Paints a new image on each call and caches nothing. A name that Find doesn't return raises
// ECvException, so callers with optional pictures should ask FindBitmapResource first.
QImage LoadBitmapResource(const QString& name) {
    const Resource* resource = Find(name);
    if (!resource) {
        throw ECvException(QStringLiteral("Bitmap resource not found: ") + name);
    }
    QImage image(resource->Width, resource->Height, QImage::Format_ARGB32_Premultiplied);
    // The pixels of a new QImage are uninitialised, and the paint functions don't cover the whole
    // area, so the rest would show random content without this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    resource->Paint(painter, QRectF(0, 0, resource->Width, resource->Height));
    // Ends painting while the image is still in place, so no active painter refers to it when it
    // is returned.
    painter.end();
    return image;
}

// Lists the names in table order, including those currently hidden.
QStringList BitmapResourceNames() {
    QStringList names;
    for (const Resource& resource : Resources()) {
        names << QLatin1String(resource.Name);
    }
    return names;
}

// Replaces the previous list instead of adding to it, so an empty list makes all names visible
// again. Images already loaded aren't affected.
void HideBitmapResourcesForTesting(const QStringList& names) {
    std::lock_guard lock(gHiddenLock);
    gHidden = names;
}
