/*
 * Supplies the print layouts for the current paper and paints the selected one. LoadLayoutsFromDB
 * turns the table rows into markup and parses it into FTree; GetLayouts finds or generates the
 * group for the paper and lists its names; SetLayoutIndex selects by position in that list;
 * DrawPictures has FLayout calculate the rectangles and draws into them. The calls are needed in
 * that order. FPaper and FSelected are plain pointers into FTree, so they must be dropped before
 * its contents are replaced.
 */
#include "print/layout/LayoutManager.h"

#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/db/LibDB.h"
#include "Library/Utils/objects/LibXML.h"
#include "print/layout/PrintPage.h"
#include "print/layout/PrintPictureList.h"

#include <QPainter>

#include <cmath>

namespace {

// A name as a single-quoted literal with its quotes doubled, as the layouts text spells it.
QString QuotedLiteral(const QString& text) {
    QString doubled = text;
    doubled.replace('\'', QLatin1String("''"));
    return '\'' + doubled + '\'';
}

// The tree keeps a single-quoted value as written, its quotes still doubled.
QString LayoutName(const TXMLNode* layout) {
    return layout->GetAttributeValue("name").replace(QLatin1String("''"), QLatin1String("'"));
}

// Paper sizes may differ by a hundredth of an inch, as 8.27 and 8.26 do. The tiny extra lets a
// difference of exactly 0.01 pass despite binary rounding.
bool SameInches(double a, double b) {
    return std::abs(a - b) <= 0.01 + 1e-9;
}

int ManagerTrunc(double value) {
    return static_cast<int>(value);
}

// Lets the word "center" through unchanged, which TLayout::Attribute recognises; numbers take the
// same spelling as the stored ones.
QString ValueText(const QVariant& value) {
    return value.typeId() == QMetaType::QString ? value.toString() : SafeFloatToStr(value.toDouble());
}

} // namespace

// Gives the start of item i, counted from 1, when n items share the extent with equal gaps g
// inside quarter-inch margins. Two items of 5 on 11 inches: g is (10.5 - 10) / 3 = 0.167, so they
// start at 0.417 and 5.583. If the items do not fit, g is negative and they overlap, so callers
// check the paper size first.
double LayoutSpread(int i, int n, double extent, double size) {
    const double g = ((extent - 0.5) - size * n) / (n + 1);
    return g + (size + g) * (i - 1) + 0.25;
}

TXMLNode* AddLayout(TXMLNode* paper, const QString& name) {
    return CvGuard("AddLayout failed: ", [&] {
        TXMLNode* layout = paper->AddChild("layout");
        layout->AddAttribute("name", name);
        return layout;
    });
}

TXMLNode* AddPicture(TXMLNode* layout, const QVariant& width, const QVariant& height, const QVariant& left,
                     const QVariant& top) {
    return CvGuard("AddPicture failed: ", [&] {
        TXMLNode* picture = layout->AddChild("picture");
        picture->AddAttribute("width", ValueText(width));
        picture->AddAttribute("height", ValueText(height));
        picture->AddAttribute("left", ValueText(left));
        picture->AddAttribute("top", ValueText(top));
        return picture;
    });
}

TLayoutManager::TLayoutManager(TPrintPage& page)
    : FPage(page), FTree(std::make_unique<TXML>()), FLayout(std::make_unique<TLayout>(*this)) {}

TLayoutManager::~TLayoutManager() = default;

// Builds the text that FTree parses, with groups such as <paper1 width=8.5 height=11> around their
// layouts.
QString TLayoutManager::LayoutsText(TCvDB& db) {
    TCvQuery query(&db);
    query.GetSQL() << "select * from print_layouts order by layout_seq";
    query.Open();
    // An empty table is filled with the initial layouts, and the query is opened again to see
    // them.
    if (query.Eof()) {
        query.Close();
        SetupInitialLayoutsInDb(db);
        query.Open();
    }
    QString text = QStringLiteral("<layouts>\r\n");
    int groups = 0;
    double lastWidth = 0;
    double lastHeight = 0;
    for (; !query.Eof(); query.Next()) {
        const double width = query.FieldByName("paper_width")->GetAsFloat();
        const double height = query.FieldByName("paper_height")->GetAsFloat();
        // A group begins whenever the size differs from the row before, so layouts of one paper
        // must follow each other in layout_seq to share a group.
        if (width != lastWidth || height != lastHeight) {
            if (groups > 0) {
                text += QStringLiteral("</paper%1>\r\n").arg(groups);
            }
            ++groups;
            // Stored numbers always use "." whatever the locale, so the text reads back alike.
            text += QStringLiteral("<paper%1 width=%2 height=%3>\r\n")
                        .arg(groups)
                        .arg(SafeFloatToStr(width), SafeFloatToStr(height));
            lastWidth = width;
            lastHeight = height;
        }
        text += "<layout name=" + QuotedLiteral(query.FieldByName("layout_name")->GetAsString());
        // Just the exception is written, because TLayout::GetRotate reads a missing attribute as
        // true.
        if (query.FieldByName("rotated")->GetAsInteger() != 1) {
            text += " rotate=false";
        }
        // picture_info goes in unescaped, so the column has to hold ready markup for the picture
        // elements.
        text += ">\r\n" + query.FieldByName("picture_info")->GetAsString() + "\r\n</layout>";
    }
    query.Close();
    if (groups > 0) {
        text += QStringLiteral("</paper%1>\r\n").arg(groups);
    }
    return text + "</layouts>";
}

void TLayoutManager::LoadLayoutsFromDB(TCvDB* db) {
    CvGuard("LayoutManager.LoadLayoutsFromDB Failed: ", [&] {
        if (!db) {
            return;
        }
        // The text is complete before anything is reset, so a failing database leaves the old tree
        // and selection in place.
        const QString text = LayoutsText(*db);
        FPaper = nullptr;
        FSelected = nullptr;
        FSelectedIndex = -1;
        FLayout->SetLayoutNode(nullptr);
        FTree->SetString(text);
    });
}

// Leaves FPaper at the matching group. The names keep the order of its children, since
// SetLayoutIndex takes a position in this list.
void TLayoutManager::GetLayouts(QStringList& list) {
    CvGuard("LayoutManager.GetLayouts Failed: ", [&] {
        const double w = FPage.PaperWidth();
        const double h = FPage.PaperHeight();
        // Groups are stored as short side by long side, so portrait and landscape pages find the
        // same one.
        const double s = std::min(w, h);
        const double l = std::max(w, h);
        FPaper = nullptr;
        TXMLNode* root = FTree->Root();
        for (int i = 0; root && i < root->ChildCount() && !FPaper; ++i) {
            CvGuard("Error finding current paper: ", [&] {
                TXMLNode* group = root->Child(i);
                if (SameInches(SafeStrToFloat(group->GetAttributeValue("width")), s) &&
                    SameInches(SafeStrToFloat(group->GetAttributeValue("height")), l)) {
                    FPaper = group;
                }
            });
        }
        if (!FPaper) {
            FPaper = GenerateDefaultLayouts(s, l);
        }
        CvGuard("Error adding layout children: ", [&] {
            list.clear();
            for (int i = 0; i < FPaper->ChildCount(); ++i) {
                list << LayoutName(FPaper->Child(i)) + "    ";
            }
        });
    });
}

// Does nothing for a negative index, an unchanged one, or while no paper group has been found. A
// new selection makes FLayout rebuild its rectangles, which also drops the crop offsets.
void TLayoutManager::SetLayoutIndex(int index) {
    CvGuard("LayoutManager.SetLayoutIndex Failed: ", [&] {
        if (index == FSelectedIndex || index < 0 || !FPaper) {
            return;
        }
        FSelectedIndex = index;
        FSelected = FPaper->Child(index);
        FLayout->SetLayoutNode(FSelected);
    });
}

// The elements may turn with the page, so their rectangles are calculated anew and the crop
// offsets return to zero.
void TLayoutManager::SetPortrait(bool portrait) {
    if (portrait != FPortrait) {
        FPortrait = portrait;
        FLayout->MarkForRecalc();
    }
}

// Adds a paper group to FTree with the layouts that fit a sheet of s by l inches, s being the
// short side. As the group stays in the tree, a later GetLayouts for this paper finds it and does
// not generate it twice.
TXMLNode* TLayoutManager::GenerateDefaultLayouts(double s, double l) {
    return CvGuard("TLayoutManager.GenerateDefaultLayouts failed: ", [&] {
        // Before a load the tree has no root to hang the group on.
        if (!FTree->Root()) {
            FTree->SetString("<layouts></layouts>");
        }
        TXMLNode* paper = FTree->Root()->AddChild("AutoGen " + FPage.PaperName());
        paper->AddAttribute("width", SafeFloatToStr(s));
        paper->AddAttribute("height", SafeFloatToStr(l));
        const QVariant c = QStringLiteral("center");
        auto P = [](int i, int n, double extent, double size) { return LayoutSpread(i, n, extent, size); };
        // Adds a layout of one centred picture if the paper is large enough; noRotate keeps it
        // from turning with the page.
        auto one = [&](const char* name, bool made, double w, double h, bool noRotate) {
            if (!made) {
                return;
            }
            TXMLNode* layout = AddLayout(paper, name);
            if (noRotate) {
                layout->AddAttribute("rotate", "false");
            }
            AddPicture(layout, w, h, c, c);
        };
        // Fit To Page leaves a quarter inch on each side, hence half an inch off both lengths.
        AddPicture(AddLayout(paper, "Fit To Page"), s - 0.5, l - 0.5, 0.25, 0.25);
        AddPicture(AddLayout(paper, "Borderless"), s, l, 0.0, 0.0);
        one("One 3.5x5", s >= 5.5 && l >= 4, 3.5, 5, l >= 5.5);
        one("One 4x6", s >= 6.5 && l >= 4.5, 4, 6, l >= 6.5);
        one("One 5x7", s >= 7.5 && l >= 5.5, 5, 7, l >= 7.5);
        // On 11 x 17 paper this is made without rotate=false and turns with the page; from 11.5
        // inches across it stays as it is.
        one("One 8x10", s >= 8.5 && l >= 11.5, 8, 10, s >= 11.5);
        auto two = [&](const char* name, bool made, double w, double h) {
            if (made) {
                TXMLNode* layout = AddLayout(paper, name);
                for (int i = 1; i <= 2; ++i) {
                    AddPicture(layout, w, h, c, P(i, 2, l, h));
                }
            }
        };
        // The pictures lie on their long side and are stacked along the long edge. The minimum
        // lengths keep the gap from going negative: for 4x6 on 8.5 inches it is 8 - 2 x 4 = 0.
        two("Two 3.5x5", s >= 5.5 && l >= 8, 5, 3.5);
        two("Two 4x6", s >= 6.5 && l >= 8.5, 6, 4);
        two("Two 5x7", s >= 7.5 && l >= 10.5, 7, 5);
        if (s >= 8 && l >= 11) {
            TXMLNode* layout = AddLayout(paper, "Four 3.5x5");
            for (const auto& [col, row] : {std::pair{1, 1}, {2, 1}, {1, 2}, {2, 2}}) {
                AddPicture(layout, 3.5, 5, P(col, 2, s, 3.5), P(row, 2, l, 5));
            }
        }
        if (s >= 7.75 && l >= 10.5) {
            TXMLNode* wallets = AddLayout(paper, "Eight Wallets (2.25x3.25)");
            for (int row = 1; row <= 4; ++row) {
                for (int col = 1; col <= 2; ++col) {
                    // The spacing uses the 3.5-inch width, as the layouts always have.
                    AddPicture(wallets, 3.25, 2.25, P(col, 2, s, 3.5), P(row, 4, l, 2.25));
                }
            }
            TXMLNode* contacts = AddLayout(paper, "Contact Prints (6x3)");
            for (int row = 1; row <= 6; ++row) {
                for (int col = 1; col <= 3; ++col) {
                    AddPicture(contacts, 2.16, 1.53, P(col, 3, s, 2.16), P(row, 6, l, 1.53));
                }
            }
            // The mixed layouts share a grid: the 5x7 fills the upper of two 5-inch rows, and the
            // lower row has two columns starting at left1 and left2.
            const double top2 = P(2, 2, l, 5);
            const double left1 = P(1, 2, s, 3.5);
            const double left2 = P(2, 2, s, 3.5);
            TXMLNode* mix1 = AddLayout(paper, "Mix (1-5x7, 2-3x5.5)");
            AddPicture(mix1, 7, 5, c, P(1, 2, l, 5));
            AddPicture(mix1, 3.5, 5, left1, top2);
            AddPicture(mix1, 3.5, 5, left2, top2);
            TXMLNode* mix2 = AddLayout(paper, "Mix (1-5x7, 1-3x5.5, 2-Wallets)");
            AddPicture(mix2, 7, 5, c, P(1, 2, l, 5));
            AddPicture(mix2, 3.5, 5, left1, top2);
            AddPicture(mix2, 3.25, 2.25, left2, top2);
            // A second wallet fits below the first in the same row: 2.25 high plus a gap of 0.5
            // gives 2.75, and it ends at exactly 5 inches.
            AddPicture(mix2, 3.25, 2.25, left2, top2 + 2.75);
            TXMLNode* mix3 = AddLayout(paper, "Mix (1-5x7, 4-Wallets)");
            AddPicture(mix3, 7, 5, c, P(1, 2, l, 5));
            AddPicture(mix3, 3.25, 2.25, left1, top2);
            AddPicture(mix3, 3.25, 2.25, left2, top2);
            AddPicture(mix3, 3.25, 2.25, left1, top2 + 2.75);
            AddPicture(mix3, 3.25, 2.25, left2, top2 + 2.75);
        }
        return paper;
    });
}

// Returns inches, which PixelsFor subtracts when not drawing the preview. While printing, 150
// device pixels at 600 dpi give 0.25; otherwise a quarter inch is assumed.
double TLayoutManager::PrintOffsetX(int printerDpi) {
    return CvGuard("LayoutManager.PrintOffsetX Failed: ", [&] {
        return FPage.PrinterPrinting() ? double(FPage.PhysicalOffsetX()) / printerDpi : 0.25;
    });
}

double TLayoutManager::PrintOffsetY(int printerDpi) {
    return CvGuard("LayoutManager.PrintOffsetY Failed: ", [&] {
        return FPage.PrinterPrinting() ? double(FPage.PhysicalOffsetY()) / printerDpi : 0.25;
    });
}

// Does nothing until a layout is selected and there are pictures.
void TLayoutManager::DrawPictures(QPainter& canvas, bool forPreview) {
    CvGuard("LayoutManager.DrawPictures Failed: ", [&] {
        if (!FSelected || !FPictures || FPictures->Count() == 0) {
            return;
        }
        FLayout->SetPictureList(FPictures);
        // Must come before the loop, which reads the rectangles and pictures this call stores.
        FLayout->CalcDrawInfo(canvas.device(), forPreview);
        QSet<TPrintPicture*>& redraw = FLayout->RedrawSet();
        for (int i = 0; i < FLayout->DrawInfoCount(); ++i) {
            const TDrawInfo& info = FLayout->GetDrawInfo(i);
            TPrintPicture& picture = *info.Picture;
            // An empty set means a full drawing; after a crop drag it holds just the pictures that
            // moved. Pictures without a size are skipped, as the drawing code divides by width and
            // height.
            if ((redraw.isEmpty() || redraw.contains(&picture)) && picture.Width() > 0 &&
                picture.Height() > 0) {
                DrawPicture(canvas, picture, info, forPreview);
            }
        }
        redraw.clear();
    });
}

namespace {

// Draws the window of the picture into the target: a plain stretch on screen; for the printer
// the window is first scaled to the device pixels it covers, smoothly, then placed 1:1.
void DrawWindow(QPainter& canvas, TPrintPicture& picture, const QRect& target, const QRectF& window,
                bool forPreview) {
    const double scaleX = double(target.width()) / window.width();
    const double scaleY = double(target.height()) / window.height();
    // This is the size the whole picture would have at the target's scale, not just the window.
    // For a 2000 x 2000 window of a 3000 x 2000 picture shown at 500 x 500, it is 750 x 500.
    const QSize cover(int(std::ceil(picture.Width() * scaleX)), int(std::ceil(picture.Height() * scaleY)));
    const QImage& bitmap = picture.GetBitmap(cover);
    // The bitmap may have another size than the picture, while the window is in picture pixels. If
    // it is half as wide, bx is 0.5 and the window's x and width are halved to match.
    const double bx = double(bitmap.width()) / picture.Width();
    const double by = double(bitmap.height()) / picture.Height();
    const QRectF source(window.x() * bx, window.y() * by, window.width() * bx, window.height() * by);
    if (forPreview) {
        // The bitmap was decoded near the target size, so smoothing it costs little.
        canvas.setRenderHint(QPainter::SmoothPixmapTransform);
        canvas.drawImage(QRectF(target), bitmap, source);
        return;
    }
    // The source is widened to whole pixels before it is cut out, because QImage::copy takes an
    // integer rectangle.
    const QImage part = bitmap.copy(source.toAlignedRect())
                            .scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    canvas.drawImage(target.topLeft(), part);
}

} // namespace

// Fills the rectangle with a cut-out of the picture when cropping is on, or fits the whole picture
// inside it. Equal shapes take the second way even with cropping on, since there is nothing to
// cut.
void TLayoutManager::DrawPicture(QPainter& canvas, TPrintPicture& picture, const TDrawInfo& info,
                                 bool forPreview) {
    CvGuard("LayoutManager.DrawPicture Failed: ", [&] {
        const QRect r = info.Rect;
        const int o = CompareAspect(picture, r);
        const int W = picture.Width();
        const int H = picture.Height();
        if (FPage.CropToFit() && o != 0) {
            CvGuard("Error with CropDraw: ", [&] {
                // The crop offset was set against BaseRect, so the window is worked out from that
                // rectangle too. Using the printer's much larger Rect would shrink the shift on
                // paper.
                const QRect& b = info.BaseRect;
                const int k = info.CropOffset;
                QRect window;
                if (o == 1) {
                    // The window has the full height and the rectangle's shape: for 3000 x 2000
                    // and a square, n is 2000. The clamp then keeps left between 0 and 1000, so
                    // the window stays inside the picture.
                    const int n = std::min(W, ManagerTrunc(double(b.width()) / b.height() * H));
                    const int left =
                        std::clamp((W - n) / 2 + ManagerTrunc(double(W) * k / b.width()), 0, W - n);
                    window = QRect(left, 0, n, H);
                } else {
                    // The same for a taller picture, with the full width kept and the window
                    // moving up and down.
                    const int n = std::min(H, ManagerTrunc(double(b.height()) / b.width() * W));
                    const int top =
                        std::clamp((H - n) / 2 + ManagerTrunc(double(H) * k / b.height()), 0, H - n);
                    window = QRect(0, top, W, n);
                }
                DrawWindow(canvas, picture, r, QRectF(window), forPreview);
            });
        } else {
            CvGuard("Error with nocrop draw: ", [&] {
                int width = r.width();
                int height = r.height();
                // The side that touches the rectangle is kept and the other follows the picture's
                // shape: 3000 x 2000 in 600 x 600 gives a height of 400.
                if (o == 1) {
                    height = ManagerTrunc(double(H) / W * r.width());
                } else if (o == 2) {
                    width = ManagerTrunc(double(W) / H * r.height());
                }
                QRect fitted(QPoint(r.left(), r.top()), QPoint(r.left() + width, r.top() + height));
                // Room on the right means the picture is the narrower one and is centred across;
                // otherwise it is centred down. In the example above it moves down by 99 pixels.
                if (fitted.right() < r.right()) {
                    fitted.translate((r.right() - fitted.right()) / 2, 0);
                } else {
                    fitted.translate(0, (r.bottom() - fitted.bottom()) / 2);
                }
                DrawWindow(canvas, picture, fitted, QRectF(0, 0, W, H), forPreview);
            });
        }
        // The frame marks the layout's rectangle, not the fitted picture, so unused space shows as
        // well. Saving and restoring keeps the pen and brush from reaching the next picture.
        if (forPreview) {
            CvGuard("Error with FramingRect: ", [&] {
                canvas.save();
                canvas.setPen(QPen(Qt::red, 0));
                canvas.setBrush(Qt::NoBrush);
                // drawRect paints its right and bottom lines one pixel beyond the given size, so
                // the size is reduced by one to stay inside.
                canvas.drawRect(r.adjusted(0, 0, -1, -1));
                canvas.restore();
            });
        }
    });
}
