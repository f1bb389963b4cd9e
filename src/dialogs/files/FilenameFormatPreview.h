#pragma once
// The destination strip: a fixed part (a folder) and a dynamic part (a file-name template),
// shown side by side with a bar and a caption under each, the template expanded for a sample
// picture when asked. Hosts dock it into a panel of their own and free it with themselves; a
// click on it opens the destination editor when it is clickable.
#include <QString>
#include <QWidget>

#include <memory>

class QFrame;
class QLabel;
class TCvAlbum;
class TCvGroup;
class TPict;

class TFormFilenameFormatPreview : public QWidget {
    Q_OBJECT
public:
    explicit TFormFilenameFormatPreview(QWidget* parent = nullptr);
    ~TFormFilenameFormatPreview() override;

    void SetFixedPart(const QString& text);
    void SetDynamicPart(const QString& text);
    // Stored only: the editor's folder box starts there and the folder tree stays closed.
    void SetRootPath(const QString& text) { FRootPath = text; }
    void SetDisabled(bool disabled);
    void SetClickable(bool clickable);
    void SetExpand(bool expand);
    // Opens the destination editor on the parts; on OK takes its result and tells the host.
    void EditDestination();

    const QString& FixedPart() const { return FFixedPart; }
    const QString& DynamicPart() const { return FDynamicPart; }
    const QString& RootPath() const { return FRootPath; }
    bool Clickable() const { return FClickable; }
    // The dynamic text as drawn (expanded or not, "<FileName>" for an empty template).
    QString DynamicText() const;

    QLabel* LabelFixed = nullptr;
    QLabel* LabelDynamic = nullptr;
    QFrame* BarFixed = nullptr;
    QFrame* BarDynamic = nullptr;
    QLabel* CaptionFixed = nullptr;
    QLabel* CaptionDynamic = nullptr;

    // The longest fixed label before it is cut with a middle ellipsis, in pixels.
    static constexpr int kMaxFixedWidth = 250;

Q_SIGNALS:
    void OnDestinationChanged(TFormFilenameFormatPreview* sender);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void Redraw();
    QString FFixedPart;
    QString FDynamicPart;
    QString FRootPath;
    bool FExpand = false;
    bool FDisabled = false;
    bool FClickable = false;
    std::unique_ptr<TPict> FSamplePict;
    std::unique_ptr<TCvAlbum> FSampleAlbum;
    TCvGroup* FSampleGroup = nullptr;
};

// The strip docked into panel (filling it, no border), clickable; the caller owns it.
TFormFilenameFormatPreview* CreateFilenameFormatPreview(QWidget* panel, bool expand);
