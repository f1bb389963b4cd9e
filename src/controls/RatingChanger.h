#pragma once
// TRatingChanger: five stars that show a rating of 0 to 5 and set it with one click. Placed on
// editing toolbars and property panels, which set Rating and store it from OnRatingChange.
#include <QWidget>

class TRatingChanger : public QWidget {
    Q_OBJECT
public:
    explicit TRatingChanger(QWidget* parent = nullptr);

    int Rating() const { return FRating; }
    // Stored as given (not limited); values above 5 show five empty stars.
    void SetRating(int rating);
    bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool value);

    // The rating a press at window x gives, or -1 when x falls between the hit areas.
    static int RatingFromX(int x);
    // Whether star i (1..5) shows filled for a rating.
    static bool StarFilled(int star, int rating) { return star <= rating && rating <= 5; }

    // Layout in window pixels, with the left and top content margins.
    QRect FrameRect() const;
    int DividerX() const { return 15 + contentsMargins().left(); }
    int StarX(int star) const { return 17 + contentsMargins().left() + 19 * (star - 1); }

    // The stars and the divider with the margins: toolbars and layouts give a widget only the
    // room its hint asks for.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The two 20x20 star images (filled, empty), shared by every instance.
    static const QPixmap& StarImage(bool filled);

Q_SIGNALS:
    void OnRatingChange(QObject* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int FRating = 0;
    bool FTransparent = false;
};
