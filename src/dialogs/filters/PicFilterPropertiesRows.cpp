// The condition rows of the filter editor: building a row from its criterion, reading it back,
// the row events and the merging of smart albums into an album condition.
#include "Library/Utils/albums/Album.h"
#include "Library/Utils/albums/AlbumCollection.h"
#include "Library/Utils/albums/SubAlbum.h"
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/core/lists/CommaText.h"
#include "Library/Utils/filters/FilterFlds.h"
#include "Library/Utils/filters/PictFilter.h"
#include "Library/Utils/library/CvIndexFile.h"
#include "controls/RatingChanger.h"
#include "dialogs/filters/PicFilterProperties.h"
#include "dialogs/filters/ScnCriteria.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace {

// Rows follow each other every 25 pixels while their boxes are 22 high, which leaves a gap of 3
// between two rows.
constexpr int kRowHeight = 25;
constexpr int kBoxHeight = 22;
// The space to the left of the field box holds the "and"/"or" label, placed at x 1 with a width of
// 20.
constexpr int kFieldLeft = 22;
constexpr int kFieldWidth = 160;
// Wider than the classic 90 so that the longest label ("Is greater than") shows whole.
constexpr int kOperationWidth = 128;
// The placeholder is recognised by this text alone, in OnFieldChange and CriteriaChanged, and its
// item carries no field pointer. Both places share the constant, so the wording can change here
// without touching them.
const char* const kSelectField = "<Select Field>";

// Row 0 starts at 5, row 1 at 30 and row 2 at 55, measured inside CriteriaBox.
int RowTop(int index) {
    return index * kRowHeight + 5;
}

// The glyphs of the remove and date buttons, drawn so that they follow the palette.
QIcon FilterGlyph(bool remove) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (remove) { // FILTER_REM_CONDITION: a red circle with a bar
        p.setBrush(QColor(200, 50, 50));
        p.setPen(Qt::NoPen);
        p.drawEllipse(1, 1, 14, 14);
        p.setBrush(Qt::white);
        p.drawRect(4, 7, 8, 2);
    } else { // FILTER_SEL_DATE: a calendar leaf
        p.setPen(QColor(60, 60, 60));
        p.setBrush(Qt::white);
        p.drawRect(1, 2, 13, 12);
        p.fillRect(2, 3, 12, 3, QColor(70, 110, 190));
        // Two lines of four dots stand for the days: y takes 8 and 11, x takes 3, 6, 9 and 12.
        for (int y = 8; y <= 12; y += 3) {
            for (int x = 3; x <= 12; x += 3) {
                p.fillRect(x, y, 2, 2, QColor(60, 60, 60));
            }
        }
    }
    return QIcon(pixmap);
}

// The text is escaped because the label shows rich text: an album called "A<B" would otherwise be
// read as markup. The "#" target only makes the label emit linkActivated, which the rows connect
// to their handlers.
QLabel* MakeLink(const QString& text, QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(text.toHtmlEscaped()), parent);
    label->setCursor(Qt::PointingHandCursor);
    return label;
}

// Turns a stored operand into the text of a date box. An operand that can't be read as a date
// gives an empty box.
QString DateEditText(const QString& operand) {
    TDateTime date = 0;
    return TryReadDateOperand(operand, date) ? FormatDateForEdit(date) : QString();
}

// A date box's text as an operand: a partial date and time, written as a short date; empty
// for a text that is no date.
QString DateOperand(const QLineEdit* edit) {
    if (!edit || edit->text().trimmed().isEmpty()) {
        return QString();
    }
    TDateTime date = 0;
    try {
        date = ParsePartialDateTime(edit->text().trimmed());
    } catch (const std::exception&) {
        // A text that is no date leaves the operand empty; the user sees the box cleared.
        date = 0;
    }
    // A date of 0 means "nothing read", whether the first parser threw or returned 0. The text
    // then gets a second chance in the stored operand form, and only when that fails too is the
    // operand left empty.
    if (date == 0 && !TryReadDateOperand(edit->text(), date)) {
        return QString();
    }
    return FormatDateForEdit(date);
}

// Coordinates are written with "." whatever the locale, so that a filter reads the same on
// every computer.
QString CoordinateText(double value) {
    // Six decimals are always written, so 38 becomes "38.000000".
    return QString::number(value, 'f', 6);
}

// Reads a number typed by the user or stored in an operand, with "." tried first and the user's
// locale second. "38.5" is thus read alike everywhere, and "38,5" gives 38.5 where the locale uses
// a decimal comma. When both fail, ok is false and the value must not be used. The miles box is
// read this way too.
double ReadCoordinate(const QString& text, bool& ok) {
    double value = text.trimmed().toDouble(&ok);
    if (!ok) {
        value = QLocale().toDouble(text.trimmed(), &ok);
    }
    return value;
}

// These words are themselves stored as the second operand of "Is in last" and "Is not in last",
// and their order is that of the box. Changing a word means that filters stored with the old one
// no longer find their unit and show "Days".
const QStringList& DateUnits() {
    static const QStringList units{QStringLiteral("Days"), QStringLiteral("Weeks"), QStringLiteral("Months"),
                                   QStringLiteral("Years")};
    return units;
}

// Tells which conditions are complete without a value. Orientation uses "greater than" and "less
// than" for "Needs rotation" and "Doesn't need rotation", hence the extra test. SetupFldOperands
// and ReadOperands both ask here, so a condition without controls also stores no operands.
bool NoOperands(TFilterOperationGroup group, TFilterOperation operation) {
    return operation == fdoIsDefined || operation == fdoIsNotDefined ||
           (group == fdgOrientation && (operation == fdoIsGreaterThan || operation == fdoIsLessThan));
}

} // namespace

// The panel goes through deleteLater, but the two boxes and the connector are deleted at once. A
// row must therefore not be destroyed from inside a signal of its own boxes; removal by the user
// waits for TimerDelete.
TScnCriteria::~TScnCriteria() {
    CvGuard("ScnCriteria.Destroy: ", [&] {
        FreeOperandPanel();
        delete CbField;
        delete CbOperation;
        delete LblConnector;
    });
}

void TScnCriteria::FreeOperandPanel() {
    if (PanelOperand) {
        // Later, since one of its controls may be running the handler that got here.
        PanelOperand->hide();
        // Without a parent the panel no longer belongs to CriteriaBox, so the pending deleteLater
        // alone frees it, once control is back in the event loop.
        PanelOperand->setParent(nullptr);
        PanelOperand->deleteLater();
    }
    // The controls below are children of the panel and go with it, so their pointers are cleared
    // together. Other code relies on this: a null pointer means that the row's present condition
    // has no such control.
    PanelOperand = nullptr;
    BtnRemove = nullptr;
    Edit1 = Edit2 = Edit3 = nullptr;
    BtnDate1 = BtnDate2 = nullptr;
    Rating = nullptr;
    CbValue = nullptr;
    LblLink = LblTo = nullptr;
}

// Looks for a wording special to the group first and falls through to the general wording below.
// The same operation can read very differently: fdoIsLessThan is "Is before" for a date, "Is near
// (miles)" for a GPS position, "Doesn't need rotation" for orientation and "Is less than" for a
// number.
QString FilterOperationLabel(TFilterOperationGroup group, TFilterOperation operation) {
    switch (group) {
    case fdgAlbumGroupIds:
        if (operation == fdoIs) {
            return QStringLiteral("Is in ");
        }
        if (operation == fdoIsNot) {
            return QStringLiteral("Is not in");
        }
        break;
    case fdgDate:
        switch (operation) {
        case fdoIs:
            return QStringLiteral("Is on date");
        case fdoIsNot:
            return QStringLiteral("Is not on date");
        case fdoIsGreaterThan:
            return QStringLiteral("Is after");
        case fdoIsLessThan:
            return QStringLiteral("Is before");
        case fdoIsInRange:
            return QStringLiteral("Is in the range");
        case fdoIsInLast:
            return QStringLiteral("Is in last");
        case fdoIsNotInLast:
            return QStringLiteral("Is not in last");
        default:
            break;
        }
        break;
    // For keywords "Contains" is the label of fdoIsInRange, while fdoContains reads "Has any of".
    // A label can't be turned back into its operation, which is why the operation box keeps the
    // operation as item data.
    case fdgKeywords:
        switch (operation) {
        case fdoIs:
            return QStringLiteral("Has all of");
        case fdoIsNot:
            return QStringLiteral("Not have all of");
        case fdoContains:
            return QStringLiteral("Has any of");
        case fdoDoesNotContain:
            return QStringLiteral("Has none of");
        case fdoIsInRange:
            return QStringLiteral("Contains");
        case fdoIsDefined:
            return QStringLiteral("Any defined");
        case fdoIsNotDefined:
            return QStringLiteral("None defined");
        default:
            break;
        }
        break;
    case fdgOrientation:
        switch (operation) {
        case fdoIs:
            return QStringLiteral("Orientation is");
        case fdoIsNot:
            return QStringLiteral("Orientation is not");
        case fdoIsGreaterThan:
            return QStringLiteral("Needs rotation ");
        case fdoIsLessThan:
            return QStringLiteral("Doesn't need rotation");
        default:
            break;
        }
        break;
    case fdgGPSLocation:
        if (operation == fdoIsLessThan) {
            return QStringLiteral("Is near (miles)");
        }
        if (operation == fdoIsGreaterThan) {
            return QStringLiteral("Is not near (miles)");
        }
        break;
    case fdgSize:
        if (operation == fdoIsInRange) {
            return QStringLiteral("Is in the range");
        }
        break;
    default:
        break;
    }
    switch (operation) {
    case fdoIs:
        return QStringLiteral("Is");
    case fdoIsNot:
        return QStringLiteral("Is not");
    case fdoContains:
        return QStringLiteral("Contains");
    case fdoDoesNotContain:
        return QStringLiteral("Does not contain");
    case fdoStartsWith:
        return QStringLiteral("Starts with");
    case fdoEndsWith:
        return QStringLiteral("Ends with");
    case fdoIsGreaterThan:
        return QStringLiteral("Is greater than");
    case fdoIsLessThan:
        return QStringLiteral("Is less than");
    case fdoIsDefined:
        return QStringLiteral("Is defined");
    case fdoIsNotDefined:
        return QStringLiteral("Is not defined");
    case fdoIsInRange:
        return QStringLiteral("Is in the range");
    case fdoIsInLast:
        return QStringLiteral("Is in last");
    case fdoIsNotInLast:
        return QStringLiteral("Is not in last");
    }
    // Reached only by a value that none of the cases names; the box would show an empty line for
    // it.
    return QString();
}

// ---- Building a row -----------------------------------------------------------------------------

int TFormFilterProperties::RowOf(const TScnCriteria* row) const {
    // Signal handlers keep the address of their row and ask for its index when they run, since
    // removing a row shifts the ones after it. With rows 0, 1 and 2, removing row 1 makes the last
    // one row 1, and its handlers still find it. The addresses hold because FRows owns each row
    // through a pointer. A row that is gone gives -1.
    for (int i = 0; i < RowCount(); ++i) {
        if (FRows[std::size_t(i)].get() == row) {
            return i;
        }
    }
    return -1;
}

// Appends to the working filter and to FRows together. The class depends on both lists having the
// same length and order, because a row's index is also used to fetch its criterion.
TFilterCriteria* TFormFilterProperties::AddCriteria(const TFilterCriteria* copy, bool newRow) {
    return CvGuard("FormFilterProperties.AddCriteria: ", [&] {
        TFilterCriteria* criterion = nullptr;
        if (copy) {
            criterion = FWorking.AddCriteria();
            // The criterion is a copy, so editing the row leaves the source, which may belong to a
            // smart album's own filter, as it was.
            criterion->Assign(*copy);
        } else {
            criterion = FWorking.AddCriteria(fdcCaption, fdoIs, QString(), QStringLiteral("Caption"),
                                             fdgSimpleString);
        }
        auto row = std::make_unique<TScnCriteria>();
        // Read before the row is pushed, when the number of rows equals the index that the new one
        // gets.
        row->Index = RowCount();
        // Only a row made without a source can show the placeholder, so a placeholder row starts
        // out with the default caption condition.
        row->NewRow = newRow && !copy;
        FRows.push_back(std::move(row));
        BuildRow(*FRows.back(), *criterion);
        ShowAllImagesLabel();
        return criterion;
    });
}

// Serves both the first build and every rebuild. The field and operation boxes are made once and
// refilled, while the operand panel is replaced each time because its controls depend on the group
// and operation.
void TFormFilterProperties::BuildRow(TScnCriteria& row, const TFilterCriteria& criterion) {
    SetupFldComboBox(row, criterion);
    SetupFldOperation(row, criterion);
    SetupFldOperands(row, criterion);
}

void TFormFilterProperties::SetupFldComboBox(TScnCriteria& row, const TFilterCriteria& criterion) {
    CvGuard("FormFilterProperties.SetupFldComboBox: ", [&] {
        const int top = RowTop(row.Index);
        // Made on the first build and kept afterwards. A rebuild can be started by this box's own
        // signal, so replacing the box here would destroy the sender while it is still emitting.
        if (!row.CbField) {
            row.CbField = new QComboBox(CriteriaBox);
            row.CbField->setGeometry(kFieldLeft, top, kFieldWidth, kBoxHeight);
            row.CbField->setMaxVisibleItems(14);
            row.LblConnector = new QLabel(CriteriaBox);
            row.LblConnector->setAlignment(Qt::AlignCenter);
            row.LblConnector->setGeometry(1, top, kFieldLeft - 2, kBoxHeight);
            TScnCriteria* self = &row;
            connect(row.CbField, &QComboBox::currentIndexChanged, this, [this, self] {
                if (const int index = RowOf(self); index >= 0) {
                    OnFieldChange(index);
                }
            });
        }
        // The second entry of the any/all box means that all conditions must hold; any other state
        // shows "or".
        row.LblConnector->setText(cbAnyAll->currentIndex() == 1 ? QStringLiteral("and")
                                                                : QStringLiteral("or"));
        row.LblConnector->setVisible(row.Index > 0);
        // Clearing and filling the box changes its current index. Unblocked, that would call
        // OnFieldChange, which clears the operands and builds the row again from within this
        // build.
        const QSignalBlocker block(row.CbField);
        row.CbField->clear();
        if (row.NewRow) {
            row.CbField->addItem(QLatin1String(kSelectField));
        }
        int found = -1;
        int byName = -1;
        int byType = -1;
        // Offers the visible fields and notes three possible matches on the way: the criterion's
        // own field by type and name, then a field of the same name, then one of the same type.
        // Without a field table the list stays empty.
        for (int i = 0; FilterFlds && i < FilterFlds->Count(); ++i) {
            TFilterFld* field = FilterFlds->Items(i);
            // A hidden field the criterion uses is offered, so that OK keeps it.
            const bool own = field->FldType == criterion.FldType &&
                             (criterion.Name.isEmpty() || field->FieldName == criterion.Name);
            if (!field->Visible && !FShowAllFields && !own) {
                continue;
            }
            // The item carries the address of its field as an integer, and CriteriaChanged casts
            // it back. The objects in FilterFlds must therefore stay alive as long as the dialog's
            // rows do.
            row.CbField->addItem(field->GetDisplayName(), QVariant::fromValue<quintptr>(quintptr(field)));
            const int at = row.CbField->count() - 1;
            if (own && found < 0) {
                found = at;
            } else if (field->FieldName == criterion.Name && byName < 0) {
                byName = at;
            } else if (field->FldType == criterion.FldType && byType < 0) {
                byType = at;
            }
        }
        // The best match wins, in the order own, name, type. If none was found the index is -1,
        // the box shows nothing, and a plain refresh returns early and leaves the criterion
        // unchanged.
        row.CbField->setCurrentIndex(row.NewRow ? 0 : (found >= 0 ? found : (byName >= 0 ? byName : byType)));
        row.CbField->show();
    });
}

void TFormFilterProperties::SetupFldOperation(TScnCriteria& row, const TFilterCriteria& criterion) {
    CvGuard("FormFilterProperties.SetupFldOperation: ", [&] {
        if (!row.CbOperation) {
            row.CbOperation = new QComboBox(CriteriaBox);
            row.CbOperation->setGeometry(kFieldLeft + kFieldWidth + 7, RowTop(row.Index), kOperationWidth,
                                         kBoxHeight);
            row.CbOperation->setMaxVisibleItems(15);
            TScnCriteria* self = &row;
            connect(row.CbOperation, &QComboBox::currentIndexChanged, this, [this, self] {
                if (const int index = RowOf(self); index >= 0) {
                    OnOperationChange(index);
                }
            });
        }
        // Refilling would otherwise report an operation change and start another rebuild of the
        // row being built.
        const QSignalBlocker block(row.CbOperation);
        row.CbOperation->clear();
        // The choices depend on the field's group; the operation travels as item data beside its
        // label.
        for (TFilterOperation operation : OperationsOfGroup(criterion.OperationGroup)) {
            row.CbOperation->addItem(FilterOperationLabel(criterion.OperationGroup, operation),
                                     int(operation));
        }
        const int at = row.CbOperation->findData(int(criterion.Operation));
        // An operation that the group doesn't offer shows as the first entry. The criterion is
        // const here, so CriteriaChanged makes the matching change before it builds the row.
        row.CbOperation->setCurrentIndex(at >= 0 ? at : 0);
        // A placeholder row has no field yet, so there is no operation to choose.
        row.CbOperation->setVisible(!row.NewRow);
    });
}

void TFormFilterProperties::SetupFldOperands(TScnCriteria& row, const TFilterCriteria& criterion) {
    CvGuard("FormFilterProperties.SetupFldOperands: ", [&] {
        // Starts from an empty panel, since a date range, a rating and a keyword list need
        // different controls. The criterion must already hold the group and operation to show.
        row.FreeOperandPanel();
        // With the present constants the panel starts at 321. In a box 700 wide it gets 700 - 4 -
        // 321 = 375, and the operands end at 375 - 22 - 4 = 349. The minimum of 200 keeps the
        // widths derived from it positive when the box is narrow.
        const int left = kFieldLeft + kFieldWidth + 7 + kOperationWidth + 4;
        const int width = std::max(CriteriaBox->width() - 4 - left, 200);
        auto* panel = new QWidget(CriteriaBox);
        panel->setObjectName(QStringLiteral("PanelOperand"));
        // The panel starts 2 pixels above the row and its controls sit at y 2 within it, which
        // lines them up with the field and operation boxes.
        panel->setGeometry(left, RowTop(row.Index) - 2, width, kBoxHeight + 4);
        row.PanelOperand = panel;
        TScnCriteria* self = &row;
        // Captured by value in the connections below, because they outlive this call, whereas the
        // helpers that capture by reference are used only during it.
        auto rowIndex = [this, self] { return RowOf(self); };

        // Made before the test for operands, so that a condition such as "Is defined" can be
        // removed as well.
        row.BtnRemove = new QToolButton(panel);
        row.BtnRemove->setIcon(FilterGlyph(true));
        row.BtnRemove->setToolTip(QStringLiteral("Remove condition"));
        row.BtnRemove->setGeometry(width - kBoxHeight, 2, kBoxHeight, kBoxHeight);
        connect(row.BtnRemove, &QToolButton::clicked, this,
                [this, rowIndex] { OnRemoveCriteriaClick(rowIndex()); });
        const int right = width - kBoxHeight - 4; // where the operand controls end

        const TFilterOperationGroup group = criterion.OperationGroup;
        const TFilterOperation operation = criterion.Operation;
        if (NoOperands(group, operation)) {
            panel->show();
            return;
        }
        auto edit = [&](int x, int w, const QString& text) {
            auto* box = new QLineEdit(text, panel);
            box->setGeometry(x, 2, w, kBoxHeight);
            return box;
        };
        auto dateButton = [&](int x, bool second) {
            auto* button = new QToolButton(panel);
            button->setIcon(FilterGlyph(false));
            button->setGeometry(x, 2, kBoxHeight, kBoxHeight);
            connect(button, &QToolButton::clicked, this,
                    [this, rowIndex, second] { OnClickDate(rowIndex(), second); });
            return button;
        };
        auto valueBox = [&](int x, int w, const QStringList& items) {
            row.CbValue = new QComboBox(panel);
            row.CbValue->addItems(items);
            row.CbValue->setGeometry(x, 2, w, kBoxHeight);
        };
        auto label = [&](int x, const QString& text) {
            auto* to = new QLabel(text, panel);
            to->setGeometry(x, 2, 20, kBoxHeight);
            to->setAlignment(Qt::AlignCenter);
            return to;
        };
        const QString op0 = criterion.GetOperand(0);
        const QString op1 = criterion.GetOperand(1);
        const QString op2 = criterion.GetOperand(2);
        const TFilterFld* field = FilterFlds ? FilterFlds->GetFieldByType(criterion.FldType) : nullptr;
        if (!criterion.Name.isEmpty() && FilterFlds) {
            // A match on the name replaces the one found by type. The field matters here only for
            // its value list.
            if (TFilterFld* named = FilterFlds->GetFieldByType(criterion.Name)) {
                field = named;
            }
        }
        const QStringList valueList =
            field && !field->ValueList.isEmpty() ? SplitCommaText(field->ValueList) : QStringList();
        switch (group) {
        case fdgAlbumGroupIds:
            row.LblLink = MakeLink(criterion.Description(), panel);
            row.LblLink->setGeometry(4, 2, right - 4, kBoxHeight);
            connect(row.LblLink, &QLabel::linkActivated, this,
                    [this, rowIndex] { OnEditAlbums(rowIndex()); });
            break;
        case fdgSimpleString:
        case fdgNumeric:
        case fdgStringArrayList:
            row.Edit1 = edit(0, right, op0);
            // A new row is hidden up to its field choice. Testing this one case is enough, since
            // the default caption condition belongs to the simple string group.
            row.Edit1->setVisible(!row.NewRow);
            break;
        case fdgRating:
            row.Rating = new TRatingChanger(panel);
            row.Rating->setGeometry(0, 0, 130, kBoxHeight + 4);
            row.Rating->SetRating(StrToIntDefTrim(op0, 0));
            break;
        case fdgDate:
            // The operation decides between three layouts: two dates, a count with a unit, or one
            // date. "In last" shows its first operand as it stands because it is a count, where
            // the others convert it from a stored date.
            if (operation == fdoIsInRange) {
                row.Edit1 = edit(0, 80, DateEditText(op0));
                row.BtnDate1 = dateButton(82, false);
                row.LblTo = label(106, QStringLiteral("to"));
                row.Edit2 = edit(128, 80, DateEditText(op1));
                row.BtnDate2 = dateButton(210, true);
            } else if (operation == fdoIsInLast || operation == fdoIsNotInLast) {
                row.Edit1 = edit(0, 80, op0);
                valueBox(84, 70, DateUnits());
                // "Months" selects entry 2; a missing or unknown unit gives -1 from the search and
                // falls back to "Days".
                row.CbValue->setCurrentIndex(std::max(0, int(DateUnits().indexOf(op1))));
            } else {
                row.Edit1 = edit(0, 80, DateEditText(op0));
                row.BtnDate1 = dateButton(82, false);
            }
            break;
        case fdgInList:
            valueBox(0, 160, valueList);
            // A list condition stores the value's text, so it is found by text. One that the list
            // doesn't contain shows the first entry, and the next read of the row stores that
            // entry.
            row.CbValue->setCurrentIndex(std::max(0, int(valueList.indexOf(op0))));
            break;
        case fdgFilename:
            row.Edit1 = edit(0, right - 76, op0);
            valueBox(right - 72, 72,
                     {QStringLiteral("Full"), QStringLiteral("Path"), QStringLiteral("Name")});
            // The operand is the entry's position. Text that is no number counts as 0 and a number
            // out of range is pulled in: "7" selects "Name".
            row.CbValue->setCurrentIndex(std::clamp(StrToIntDefTrim(op1, 0), 0, 2));
            break;
        case fdgFiletype: {
            valueBox(0, 120,
                     {QStringLiteral("Choose ..."), QStringLiteral("Pictures only"),
                      QStringLiteral("Videos only"), QStringLiteral("Documents only")});
            // Operand 0 is the kind and the operands after it are the chosen types. The types are
            // used with kind 0, "Choose ...", so only that kind gets the link.
            const int kind = std::clamp(StrToIntDefTrim(op0, 0), 0, 3);
            row.CbValue->setCurrentIndex(kind);
            // Connected after the index is set. The other way round, building a row with a kind
            // above 0 would schedule a refresh, which builds the row again, and so on without end.
            connect(row.CbValue, &QComboBox::currentIndexChanged, this,
                    [this, rowIndex] { OnFileTypeChange(rowIndex()); });
            if (kind == 0) {
                // The kind doesn't count as a type: "0", "jpg", "png" shows "Select (2 chosen)". A
                // criterion without operands would give -1, hence the lower limit.
                const int chosen = std::max(0, criterion.GetOperandCount() - 1);
                row.LblLink = MakeLink(chosen == 0 ? QStringLiteral("Select")
                                                   : QStringLiteral("Select (%1 chosen)").arg(chosen),
                                       panel);
                row.LblLink->setGeometry(126, 2, 140, kBoxHeight);
                connect(row.LblLink, &QLabel::linkActivated, this,
                        [this, rowIndex] { OnSelectFileTypes(rowIndex()); });
            }
            break;
        }
        // The unit comes first among the operands and the sizes follow. "1", "5", "10" with a
        // range shows 5 to 10 MB. The unit box moves from x 74 to 170 to make room for the second
        // size.
        case fdgSize: {
            row.Edit1 = edit(0, 70, op1);
            int x = 74;
            if (operation == fdoIsInRange) {
                row.LblTo = label(x, QStringLiteral("to"));
                row.Edit2 = edit(x + 22, 70, op2);
                x += 96;
            }
            valueBox(x, 45, {QStringLiteral("KB"), QStringLiteral("MB"), QStringLiteral("GB")});
            row.CbValue->setCurrentIndex(std::clamp(StrToIntDefTrim(op0, 0), 0, 2));
            break;
        }
        case fdgKeywords:
            row.Edit1 = edit(0, right - 50, op0);
            row.LblLink = MakeLink(QStringLiteral("Select"), panel);
            row.LblLink->setGeometry(right - 46, 2, 46, kBoxHeight);
            connect(row.LblLink, &QLabel::linkActivated, this,
                    [this, rowIndex] { OnClickKeywords(rowIndex()); });
            break;
        case fdgOrientation:
            valueBox(0, 180, valueList);
            // Orientation stores the position in the value list, unlike the list group, which
            // stores the text. The inner limit covers an empty list, where size - 1 is below 0 and
            // std::clamp would be given its bounds in the wrong order.
            row.CbValue->setCurrentIndex(
                std::clamp(StrToIntDefTrim(op0, 0), 0, std::max(0, int(valueList.size()) - 1)));
            break;
        case fdgGPSLocation:
            row.LblLink = MakeLink(QStringLiteral("Lat,Lon,Miles"), panel);
            row.LblLink->setGeometry(0, 2, 96, kBoxHeight);
            // Without a map to pick from, the position is typed in the boxes.
            row.LblLink->setEnabled(HasFilterMapLocationHandler());
            connect(row.LblLink, &QLabel::linkActivated, this, [this, rowIndex] { OnClickGps(rowIndex()); });
            // The three boxes show latitude, longitude and miles. The fourth operand, the map's
            // zoom, has no control and is carried along by ReadOperands.
            row.Edit1 = edit(98, 90, op0);
            row.Edit2 = edit(190, 100, op1);
            row.Edit3 = edit(292, 40, op2);
            break;
        }
        // A child made after its parent is already on screen stays hidden until it is shown. The
        // early return above shows the panel for the same reason.
        panel->show();
    });
}

// ---- Reading a row back ---------------------------------------------------------------------------

void TFormFilterProperties::ReadOperands(TScnCriteria& row, TFilterCriteria& c) {
    // The criterion may already have its new operation while the controls still belong to the
    // previous one. Changing "Is on date" to "Is in the range" keeps the first date and gives an
    // empty second one, as there is no second box yet. Each read therefore has to cope with a
    // missing control.
    const TFilterOperationGroup group = c.OperationGroup;
    const bool none = NoOperands(group, c.Operation);
    auto text = [](const QLineEdit* edit) { return edit ? edit->text() : QString(); };
    switch (group) {
    case fdgAlbumGroupIds:
        return; // the GUIDs are edited through the link
    case fdgFiletype: {
        // Only the kind is replaced, so that the chosen types survive an operation change.
        const QString kind = QString::number(row.CbValue ? std::max(0, row.CbValue->currentIndex()) : 0);
        // With "0", "jpg" stored, choosing videos gives "2", "jpg", and going back to "Choose ..."
        // finds "jpg" still selected.
        if (c.GetOperandCount() > 0) {
            c.UpdateOperand(0, kind);
        } else {
            c.AddOperand(kind);
        }
        return;
    }
    case fdgGPSLocation: {
        // Taken before the operands are cleared, since no control holds it. A condition that has
        // none starts with 5.
        const QString zoom = c.GetOperandCount() >= 4 ? c.GetOperand(3) : QStringLiteral("5");
        c.ClearOperands();
        if (none) {
            return;
        }
        bool latOk = false;
        bool lonOk = false;
        const double lat = ReadCoordinate(text(row.Edit1), latOk);
        const double lon = ReadCoordinate(text(row.Edit2), lonOk);
        // A readable coordinate is written in the common form. Anything else is kept as typed, so
        // the user sees the entry again after the rebuild and can correct it.
        c.AddOperand(latOk ? CoordinateText(lat) : text(row.Edit1).trimmed());
        c.AddOperand(lonOk ? CoordinateText(lon) : text(row.Edit2).trimmed());
        bool milesOk = false;
        const double miles = ReadCoordinate(text(row.Edit3), milesOk);
        c.AddOperand(milesOk ? QString::number(miles) : text(row.Edit3).trimmed());
        c.AddOperand(zoom);
        return;
    }
    default:
        break;
    }
    // From here the operands are written anew in the order in which SetupFldOperands reads them;
    // the two routines have to change together.
    c.ClearOperands();
    // Switching to an operation without a value, such as "Is defined", drops what was typed
    // before.
    if (none) {
        return;
    }
    switch (group) {
    case fdgSimpleString:
    case fdgNumeric:
    case fdgStringArrayList:
    case fdgKeywords:
        c.AddOperand(text(row.Edit1));
        break;
    case fdgRating:
        c.AddOperand(QString::number(row.Rating ? row.Rating->Rating() : 0));
        break;
    case fdgDate:
        if (c.Operation == fdoIsInLast || c.Operation == fdoIsNotInLast) {
            c.AddOperand(text(row.Edit1).trimmed());
            const int unit = row.CbValue ? row.CbValue->currentIndex() : 0;
            // The unit box is missing when the operation has just changed to "in last" from a
            // plain date; "Days" is stored then.
            c.AddOperand(DateUnits().value(std::max(0, unit)));
        } else {
            // A text that is no date is stored as an empty operand.
            c.AddOperand(DateOperand(row.Edit1));
            if (c.Operation == fdoIsInRange) {
                c.AddOperand(DateOperand(row.Edit2));
            }
        }
        break;
    case fdgInList:
        c.AddOperand(row.CbValue ? row.CbValue->currentText() : QString());
        break;
    case fdgFilename:
        c.AddOperand(text(row.Edit1));
        c.AddOperand(QString::number(row.CbValue ? std::max(0, row.CbValue->currentIndex()) : 0));
        break;
    case fdgSize:
        // The unit goes first, as the row builder expects.
        c.AddOperand(QString::number(row.CbValue ? std::max(0, row.CbValue->currentIndex()) : 0));
        c.AddOperand(text(row.Edit1).trimmed());
        if (c.Operation == fdoIsInRange) {
            c.AddOperand(text(row.Edit2).trimmed());
        }
        break;
    case fdgOrientation:
        c.AddOperand(QString::number(row.CbValue ? std::max(0, row.CbValue->currentIndex()) : 0));
        break;
    default:
        break;
    }
}

// The one way from a row's controls to its criterion. It takes the field, then the operation, then
// the operands, and builds the row again from the result. The later steps depend on the earlier
// ones: the field gives the group, the group limits the operations, and both decide how the
// operands are read.
void TFormFilterProperties::CriteriaChanged(int index, int mode) {
    CvGuard("FormFilterProperties.CriteriaChanged: ", [&] {
        if (index < 0 || index >= RowCount()) {
            return;
        }
        TScnCriteria& row = Row(index);
        TFilterCriteria& c = *FWorking.GetCriteria(index);
        // Values entered for the previous field mean nothing for the new one, so they go before
        // anything else is looked at.
        if (mode == 1) {
            c.ClearOperands();
        }
        const QString chosen = row.CbField->currentText();
        const auto* field = reinterpret_cast<const TFilterFld*>(row.CbField->currentData().value<quintptr>());
        // With the placeholder or nothing selected there is no field to take over, and the row
        // stays as it is.
        if (row.CbField->currentIndex() < 0 || chosen.startsWith(QLatin1String(kSelectField)) || !field) {
            return;
        }
        c.FldType = field->FldType;
        c.Name = field->FieldName;
        c.OperationGroup = field->OperationGroup;
        // A new row's operation box is hidden and was not set by the user, so the criterion keeps
        // the operation it was made with.
        if (row.CbOperation->currentIndex() >= 0 && !row.NewRow) {
            c.Operation = TFilterOperation(row.CbOperation->currentData().toInt());
        }
        // A new field offers other operations; one it lacks becomes its first, as the box shows.
        const auto& offered = OperationsOfGroup(c.OperationGroup);
        if (std::find(offered.begin(), offered.end(), c.Operation) == offered.end()) {
            // Keeps an operation that both fields share, such as "Is", and replaces one like
            // "Starts with" when the new group lacks it. The list must have at least one entry.
            c.Operation = offered.front();
        }
        // After a change of field the controls still show the previous field's values, which must
        // not be read into the new condition.
        if (mode != 1) {
            ReadOperands(row, c);
        }
        // Cleared before the build, which would otherwise add the placeholder again and hide the
        // operation box.
        row.NewRow = false;
        BuildRow(row, c);
    });
}

// ---- Row events -----------------------------------------------------------------------------------

void TFormFilterProperties::RefreshByTimer(int row) {
    // Rebuilding is put off so that the handler of a control inside the operand panel can finish
    // before that panel is replaced. One row is remembered: a second request before the timer
    // fires takes the place of the first.
    FRefreshRow = row;
    TimerUpd->start();
}

void TFormFilterProperties::TimerUpdTimer() {
    // The request is emptied before it is carried out, so a further tick finds -1 and does
    // nothing.
    const int row = std::exchange(FRefreshRow, -1);
    if (row >= 0) {
        CriteriaChanged(row, 0);
    }
}

void TFormFilterProperties::TimerDeleteTimer() {
    const int row = std::exchange(FDeleteRow, -1);
    if (row >= 0) {
        ScrollCriteria->verticalScrollBar()->setValue(0);
        RemoveCriteria(row);
    }
}

void TFormFilterProperties::OnFieldChange(int index) {
    CvGuard("FormFilterProperties.OnFieldChange: ", [&] {
        TScnCriteria& row = Row(index);
        // Once a real field is picked the placeholder is dropped. Removing entry 0 moves the
        // selection from, say, 3 to 2, which would be reported as another field change if signals
        // were not blocked.
        if (row.CbField->count() > 1 && row.CbField->itemText(0) == QLatin1String(kSelectField) &&
            row.CbField->currentIndex() > 0) {
            const QSignalBlocker block(row.CbField);
            row.CbField->removeItem(0);
        }
        CriteriaChanged(index, 1);
    });
}

void TFormFilterProperties::OnOperationChange(int index) {
    // Runs at once, without the timer, because the operation box is kept through the rebuild.
    CriteriaChanged(index, 2);
}

void TFormFilterProperties::OnFileTypeChange(int index) {
    // This box sits in the operand panel, which the rebuild replaces, so the refresh waits for the
    // timer.
    RefreshByTimer(index);
}

void TFormFilterProperties::OnClickDate(int index, bool second) {
    CvGuard(second ? "FormFilterProperties.OnClickDate2: " : "FormFilterProperties.OnClickDate1: ", [&] {
        TScnCriteria& row = Row(index);
        QLineEdit* edit = second ? row.Edit2 : row.Edit1;
        // The picker writes its date into the box; the refresh then reads it from there into the
        // criterion and shows it in the usual form. The second box exists only for a range.
        if (edit && EditDate && EditDate(edit)) {
            RefreshByTimer(index);
        }
    });
}

void TFormFilterProperties::OnClickKeywords(int index) {
    CvGuard("FormFilterProperties.OnClickKeywords: ", [&] {
        TScnCriteria& row = Row(index);
        if (!row.Edit1 || !SelectKeywords) {
            return;
        }
        QStringList keywords;
        ExtractKeywordsIntoList(row.Edit1->text(), keywords);
        if (SelectKeywords(keywords)) {
            // The result goes into the box, not the criterion, since the refresh takes the operand
            // from the box.
            row.Edit1->setText(keywords.join(QLatin1Char(',')));
            RefreshByTimer(index);
        }
    });
}

void TFormFilterProperties::OnSelectFileTypes(int index) {
    CvGuard("FormFilterProperties.OnSelectFileTypes: ", [&] {
        TFilterCriteria& c = *FWorking.GetCriteria(index);
        // Skips the kind in operand 0; with no operands the list is simply empty.
        QStringList types = c.Operands.mid(1);
        if (SelectTypes && SelectTypes(types)) {
            c.ClearOperands();
            // The kind is written first because the types start at operand 1. The refresh that
            // follows replaces only operand 0, so the types set here survive it.
            c.AddOperand(QStringLiteral("0"));
            for (const QString& type : types) {
                c.AddOperand(type);
            }
            RefreshByTimer(index);
        }
    });
}

void TFormFilterProperties::OnEditAlbums(int index) {
    CvGuard("FormFilterProperties.OnEditAlbums: ", [&] {
        TFilterCriteria& c = *FWorking.GetCriteria(index);
        // The chosen ids are edited directly in the criterion's own list.
        if (!EditAlbumIds || !EditAlbumIds(c.IdOperands)) {
            return;
        }
        // Smart albums are replaced by their conditions first, and the clean-up then works on what
        // is left. The refresh renews the link's text, which describes the albums.
        MergeAllSmartAlbums(*FWorking.GetCriteria(index));
        FLibrary.CleanupAlbumGroupCriteria(*FWorking.GetCriteria(index));
        RefreshByTimer(index);
    });
}

void TFormFilterProperties::OnClickGps(int index) {
    CvGuard("FormFilterProperties.OnClickGps: ", [&] {
        TFilterCriteria& c = *FWorking.GetCriteria(index);
        // The map opens here when the condition has no readable position yet.
        TFilterMapPosition position{38, -97, 3};
        bool latOk = false;
        bool lonOk = false;
        if (c.GetOperandCount() >= 3) {
            const double lat = ReadCoordinate(c.GetOperand(0), latOk);
            const double lon = ReadCoordinate(c.GetOperand(1), lonOk);
            if (latOk && lonOk) {
                // Both coordinates must be readable, or the starting view stays. A missing or
                // unreadable zoom becomes 5.
                position = {lat, lon, c.GetOperandCount() >= 4 ? StrToIntDefTrim(c.GetOperand(3), 5) : 5};
            }
        }
        if (!GetGPSLocation ||
            !GetGPSLocation(position, QStringLiteral("Select the location for the filter"))) {
            return;
        }
        // The map is outside input: only a place on the globe is taken.
        if (!(position.Latitude >= -90 && position.Latitude <= 90 && position.Longitude >= -180 &&
              position.Longitude <= 180)) {
            // Also reached for a value that is not a number: it fails every comparison, and the
            // test asks for those that pass.
            return;
        }
        // Copied before the operands are cleared. The map changes the position only, so a stored
        // distance stays, and a missing or blank one becomes 0.25 miles.
        const QString miles = c.GetOperandCount() >= 3 && !c.GetOperand(2).trimmed().isEmpty()
                                  ? c.GetOperand(2)
                                  : QStringLiteral("0.25");
        c.ClearOperands();
        c.AddOperand(CoordinateText(position.Latitude));
        c.AddOperand(CoordinateText(position.Longitude));
        c.AddOperand(miles);
        c.AddOperand(QString::number(std::clamp(position.Zoom, 0, 19)));
        // The panel is rebuilt from the criterion here. A timed refresh would first read the
        // boxes, which still show the old coordinates, and write them over the new position.
        SetupFldOperands(Row(index), c);
    });
}

void TFormFilterProperties::OnRemoveCriteriaClick(int index) {
    // The click comes from a button inside the row, so the row is only noted here and removed when
    // the timer fires.
    FDeleteRow = index;
    TimerDelete->start();
}

void TFormFilterProperties::RemoveCriteria(int index) {
    CvGuard("FormFilterProperties.RemoveCriteria: ", [&] {
        if (index < 0 || index >= RowCount()) {
            return;
        }
        // Both lists lose the same index, which keeps each row beside its criterion. Every row
        // after it moves up by one and gets its new number and place in the last step.
        FRows.erase(FRows.begin() + index);
        FWorking.Criteria.erase(FWorking.Criteria.begin() + index);
        ShowAllImagesLabel();
        RerankAndRepositionCriteria();
    });
}

// Brings the stored indexes and the positions back in line with the order in FRows. Only the
// vertical position changes, so the controls are moved and not rebuilt, and text typed into them
// stays.
void TFormFilterProperties::RerankAndRepositionCriteria() {
    for (int i = 0; i < RowCount(); ++i) {
        TScnCriteria& row = Row(i);
        row.Index = i;
        const int top = RowTop(i);
        row.LblConnector->move(row.LblConnector->x(), top);
        // The row that becomes the first loses its "and" or "or".
        row.LblConnector->setVisible(i > 0);
        row.CbField->move(row.CbField->x(), top);
        row.CbOperation->move(row.CbOperation->x(), top);
        if (row.PanelOperand) {
            row.PanelOperand->move(row.PanelOperand->x(), top - 2);
        }
    }
    UpdateCriteriaBoxSize();
}

// ---- Smart albums in an album condition ------------------------------------------------------------

void TFormFilterProperties::MergeAllSmartAlbums(TFilterCriteria& criterion) {
    CvGuard("FormFilterProperties.MergeAllSmartAlbums: ", [&] {
        TCvAlbums& albums = FLibrary.GetAlbums();
        // Criteria are held by pointer, so merging (which may add some) keeps this one in place.
        for (int i = criterion.IdOperands.GetCount() - 1; i >= 0; --i) {
            TFilterCriteria& c = criterion;
            const TGUID id = c.IdOperands.GetGuid(i);
            TCvGroup* group = albums.FindGroupById(id);
            TCvAlbum* album = albums.FindAlbumById(id);
            if (!group && !album) {
                // The library knows no group or album with this id, so it is dropped.
                c.RemoveIdOperand(i);
            } else if (group && group->GroupType == gtAll && group->Album() && group->Album()->is_smart) {
                // The "all" group of a smart album is dropped without merging the album's
                // conditions.
                c.RemoveIdOperand(i);
            } else if (album && album->is_smart) {
                // Removed before the merge, which may add ids to this same criterion; until then i
                // surely points at the smart album.
                c.RemoveIdOperand(i);
                MergeSmartAlbum(*album);
            }
        }
    });
}

void TFormFilterProperties::MergeSmartAlbum(const TCvAlbum& album) {
    CvGuard("FormFilterProperties.MergeSmartAlbum: ", [&] {
        if (!album.FSmartFilter) {
            return;
        }
        // The album's filter is only read. A condition whose field type and operation the working
        // filter lacks becomes a row of its own; otherwise its values are joined to the existing
        // one.
        for (const auto& source : album.FSmartFilter->Criteria) {
            TFilterCriteria* same =
                FWorking.LocateCriteriaByFldTypeAndOperation(source->FldType, source->Operation);
            if (!same) {
                AddCriteria(source.get(), false);
                continue;
            }
            for (const QString& operand : source->Operands) {
                if (!same->HasOperand(operand)) {
                    same->AddOperand(operand);
                }
            }
            // Only ids not yet present are added: A, B merged with B, C gives A, B, C.
            for (int i = 0; i < source->IdOperands.GetCount(); ++i) {
                const TGUID id = source->IdOperands.GetGuid(i);
                if (same->IndexOfIdOperand(id) < 0) {
                    same->AddIdOperand(id);
                }
            }
            // Finds the position of the changed criterion, which is also that of its row.
            if (const int row =
                    [&] {
                        for (int i = 0; i < FWorking.CriteriaCount(); ++i) {
                            if (FWorking.GetCriteria(i) == same) {
                                return i;
                            }
                        }
                        return -1;
                    }();
                row >= 0 && row < RowCount()) {
                // The field type and operation are unchanged by the merge, so the operand panel
                // alone is rebuilt.
                SetupFldOperands(Row(row), *same);
            }
        }
    });
}
