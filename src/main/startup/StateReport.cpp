#include "main/startup/StateReport.h"

#include "Library/Utils/core/errors/ErrorLog.h"
#include "Library/Utils/pict/Pict.h"
#include "controls/grid/ThumbView.h"
#include "main/baseview/BaseView.h"
#include "main/frame/FormMainFrm.h"
#include "main/startup/StateReportFile.h"
#include "main/work/ThumbViewThread.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <utility>

#include <time.h>

namespace {

template <class T> T* FirstVisible(const QWidget* parent) {
    for (T* child : parent->findChildren<T*>()) {
        if (child->isVisible()) {
            return child;
        }
    }
    return nullptr;
}

QString NodePath(QModelIndex index) {
    QStringList names;
    for (; index.isValid(); index = index.parent()) {
        names.prepend(index.data().toString());
    }
    return names.join(u'/');
}

// A rectangle of the widget as the screen places it.
QJsonObject ScreenRect(const QWidget& widget, const QRect& rect) {
    const QPoint origin = widget.mapToGlobal(rect.topLeft());
    return {{"x", origin.x()}, {"y", origin.y()}, {"w", rect.width()}, {"h", rect.height()}};
}

QString WidgetName(const QWidget* widget) {
    return widget ? QString::fromLatin1(widget->metaObject()->className()) + u':' + widget->objectName()
                  : QString();
}

// Only below expanded nodes: the walk stays as small as what the user sees. Nodes on the
// screen come with their places.
void AddExpanded(const QTreeView& tree, const QModelIndex& parent, QJsonArray& expanded, QJsonArray& nodes) {
    const QAbstractItemModel* model = tree.model();
    const QRect shown = tree.viewport()->rect();
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        const QRect cell = tree.visualRect(index);
        if (shown.intersects(cell)) {
            QJsonObject node = ScreenRect(*tree.viewport(), cell.intersected(shown));
            node["path"] = NodePath(index);
            nodes.append(node);
        }
        if (tree.isExpanded(index)) {
            expanded.append(NodePath(index));
            AddExpanded(tree, index, expanded, nodes);
        }
    }
}

QJsonObject TreeState(const QTreeView& tree) {
    QJsonArray expanded;
    QJsonArray nodes;
    if (tree.model()) {
        AddExpanded(tree, tree.rootIndex(), expanded, nodes);
    }
    return {{"current", NodePath(tree.currentIndex())}, {"expanded", expanded}, {"nodes", nodes}};
}

// The thumbnails on the screen, by file name.
QJsonArray GridCells(const TThumbView& grid, int count) {
    QJsonArray cells;
    auto& view = const_cast<TThumbView&>(grid);
    const QRect shown = grid.viewport()->rect();
    for (int i = 0; i < count && cells.size() < 100; ++i) {
        TPict* pict = grid.PictList->GetFilteredPict(i);
        QRect cell;
        if (pict && view.LocateJpegRect(pict, cell) && shown.intersects(cell)) {
            QJsonObject entry = ScreenRect(*grid.viewport(), cell.intersected(shown));
            entry["file"] = pict->FileName();
            cells.append(entry);
        }
    }
    return cells;
}

QJsonObject GridState(const TThumbView& grid) {
    const int count = grid.PictList ? grid.PictList->FilteredCount() : 0;
    int thumbnails = 0;
    for (int i = 0; i < count; ++i) {
        const TPict* pict = grid.PictList->GetFilteredPict(i);
        thumbnails += pict && pict->HasThumbnailLoaded() ? 1 : 0;
    }
    return {{"pictures", count},
            {"thumbnails", thumbnails},
            {"selected", grid.GetSelectedPicCount()},
            {"subAlbums", int(grid.SubObjs.size())},
            {"picturesHeader", grid.PicturesHeader},
            {"subAlbumsHeader", grid.SubObjHeader},
            {"filterMessage", grid.FilterMessage},
            {"cells", GridCells(grid, count)},
            {"rect", ScreenRect(*grid.viewport(), grid.viewport()->rect())}};
}

QJsonObject ActionState(const QAction* action) {
    return {{"text", action->text()},
            {"tooltip", action->toolTip()},
            {"enabled", action->isEnabled()},
            {"visible", action->isVisible()},
            {"separator", action->isSeparator()},
            {"submenu", action->menu() != nullptr},
            {"checkable", action->isCheckable()},
            {"checked", action->isChecked()}};
}

QJsonObject MenuState(const QMenu& menu) {
    QJsonArray items;
    for (const QAction* action : menu.actions()) {
        QJsonObject item = ActionState(action);
        item["rect"] = ScreenRect(menu, menu.actionGeometry(const_cast<QAction*>(action)));
        items.append(item);
    }
    return {{"title", menu.title()}, {"rect", ScreenRect(menu, menu.rect())}, {"items", items}};
}

QJsonArray MenuBarState(const QMenuBar& bar) {
    QJsonArray entries;
    for (QAction* action : bar.actions()) {
        QJsonObject entry = ActionState(action);
        entry["rect"] = ScreenRect(bar, bar.actionGeometry(action));
        entries.append(entry);
    }
    return entries;
}

// Every control of the window's tool bars, with the tool bar's name; a control the bar gives
// no room shows as an empty rectangle.
QJsonArray ToolBarState(const QWidget& window) {
    QJsonArray controls;
    for (const QToolBar* bar : window.findChildren<QToolBar*>()) {
        if (!bar->isVisible()) {
            continue;
        }
        for (QAction* action : bar->actions()) {
            QWidget* widget = bar->widgetForAction(action);
            if (!widget || action->isSeparator()) {
                continue;
            }
            QJsonObject control = ActionState(action);
            // A button placed as a widget carries its caption itself.
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            if (action->text().isEmpty() && button) {
                control["text"] = button->text();
                control["checked"] = button->isChecked();
            }
            control["bar"] = bar->windowTitle().isEmpty() ? bar->objectName() : bar->windowTitle();
            control["class"] = QString::fromLatin1(widget->metaObject()->className());
            // A plain widget with nothing in it only keeps a gap between the bar's controls.
            control["inert"] = widget->metaObject() == &QWidget::staticMetaObject &&
                               widget->findChildren<QWidget*>().isEmpty();
            control["shown"] = widget->isVisible();
            control["enabled"] = action->isEnabled() && widget->isEnabled();
            control["rect"] = ScreenRect(*widget, widget->isVisible() ? widget->rect() : QRect());
            if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
                control["value"] = combo->currentText();
            }
            // A control the bar has no room for is reached through the bar's overflow button.
            const auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            if (!widget->isVisible() && more && more->isVisible()) {
                control["overflow"] = ScreenRect(*more, more->rect());
            }
            controls.append(control);
        }
    }
    return controls;
}

QString WindowMode(const QWidget& window) {
    if (window.isFullScreen()) {
        return QStringLiteral("full screen");
    }
    if (window.isMaximized()) {
        return QStringLiteral("maximized");
    }
    return window.isMinimized() ? QStringLiteral("minimized") : QStringLiteral("normal");
}

// The window's own toggles that are on, and the panes its splitters show: what a command of a
// window other than the main one changes.
QJsonArray CheckedActions(const QWidget& window) {
    QJsonArray checked;
    for (const QAction* action : window.findChildren<QAction*>()) {
        if (action->isCheckable() && action->isChecked()) {
            checked.append(action->text());
        }
    }
    return checked;
}

QJsonArray ShownPanes(const QWidget& window) {
    QJsonArray panes;
    for (const QSplitter* splitter : window.findChildren<QSplitter*>()) {
        for (int i = 0; i < splitter->count(); ++i) {
            const QWidget* pane = splitter->widget(i);
            if (pane->isVisible() && !pane->objectName().isEmpty()) {
                panes.append(pane->objectName());
            }
        }
    }
    return panes;
}

// The window's buttons and link captions outside its tool bars, where a person clicks them.
QJsonArray ButtonState(const QWidget& window) {
    QJsonArray controls;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const auto* button = qobject_cast<const QAbstractButton*>(widget);
        const auto* label = qobject_cast<const QLabel*>(widget);
        const bool link = label && label->textInteractionFlags().testFlag(Qt::LinksAccessibleByMouse);
        if ((!button && !link) || !widget->isVisible() ||
            qobject_cast<const QToolBar*>(widget->parentWidget())) {
            continue;
        }
        QJsonObject control{{"name", widget->objectName()},
                            {"class", QString::fromLatin1(widget->metaObject()->className())},
                            {"text", button ? button->text() : label->text()},
                            {"enabled", widget->isEnabled()},
                            {"rect", ScreenRect(*widget, widget->rect())}};
        if (button && button->isCheckable()) {
            control["checked"] = button->isChecked();
        }
        controls.append(control);
    }
    return controls;
}

// The window's named text fields where a person types, with what they hold (a password field's
// text is never written).
QJsonArray EditState(const QWidget& window) {
    QJsonArray edits;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        const auto* line = qobject_cast<const QLineEdit*>(widget);
        const auto* plain = qobject_cast<const QPlainTextEdit*>(widget);
        if ((!line && !plain) || !widget->isVisible() || widget->objectName().isEmpty()) {
            continue;
        }
        const bool secret = line && line->echoMode() != QLineEdit::Normal;
        edits.append(QJsonObject{{"name", widget->objectName()},
                                 {"text", secret ? QString()
                                          : line ? line->text()
                                                 : plain->toPlainText().left(200)},
                                 {"enabled", widget->isEnabled()},
                                 {"rect", ScreenRect(*widget, widget->rect())}});
    }
    return edits;
}

QJsonObject WindowState(const QWidget& window) {
    return {{"class", QString::fromLatin1(window.metaObject()->className())},
            {"mode", WindowMode(window)},
            {"checked", CheckedActions(window)},
            {"panes", ShownPanes(window)},
            {"name", window.objectName()},
            {"title", window.windowTitle()},
            {"rect", ScreenRect(window, window.rect())},
            {"active", window.isActiveWindow()},
            // Shown on the screen and given its first paint: a shot before that shows what lay
            // beneath.
            {"exposed", window.windowHandle() && window.windowHandle()->isExposed()},
            {"modal", window.isModal()},
            {"focus", WidgetName(window.focusWidget())},
            {"toolbars", ToolBarState(window)},
            {"buttons", ButtonState(window)},
            {"edits", EditState(window)}};
}

// The clipboard as last read: each reading asks the X server several times over, so it is
// read again only after the clipboard says it changed.
class TClipboardCache : public QObject {
public:
    explicit TClipboardCache(QClipboard* clipboard) : QObject(clipboard) {
        connect(clipboard, &QClipboard::dataChanged, this, [this] { FStale = true; });
    }
    const QJsonObject& State() {
        if (FStale) {
            FStale = false;
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            FState = data ? QJsonObject{{"formats", QJsonArray::fromStringList(data->formats())},
                                        {"text", data->text().left(200)},
                                        {"image", data->hasImage()}}
                          : QJsonObject{};
        }
        return FState;
    }

private:
    bool FStale = true;
    QJsonObject FState;
};

QJsonObject ClipboardState() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    for (QObject* child : clipboard->children()) {
        if (auto* cache = dynamic_cast<TClipboardCache*>(child)) {
            return cache->State();
        }
    }
    return (new TClipboardCache(clipboard))->State();
}

// Writes the report again shortly after windows, menus or the focus change; many changes at
// once give one report.
class TStateReportWatch : public QObject {
public:
    explicit TStateReportWatch(const TFormMainFrm& mainFrm) : FMainFrm(&mainFrm) {
        FTimer.setSingleShot(true);
        FTimer.setInterval(15);
        connect(&FTimer, &QTimer::timeout, this, [this] { Write(); });
        // Work that ends later than the event that started it shows within a quarter second.
        // The clock stops once nothing has been drawn, moved or shown for two seconds, so a
        // program at rest is not woken for a report that cannot have changed.
        FTick.setInterval(250);
        connect(&FTick, &QTimer::timeout, this, [this] {
            Write();
            if (++FQuietTicks >= kQuietTicks) {
                FTick.stop();
            }
        });
        connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] { Stir(); });
        Stir();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::FocusIn:
        case QEvent::WindowActivate:
        case QEvent::ActionChanged:
        case QEvent::EnabledChange:
            if (IsWidget(watched)) {
                if (!FTimer.isActive()) {
                    FTimer.start();
                }
                Stir();
            }
            break;
        case QEvent::Paint:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::WindowDeactivate:
            if (IsWidget(watched)) {
                Stir();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    static constexpr int kQuietTicks = 8;

    // Asks Qt's list of widgets rather than the object: events also reach objects of Qt
    // WebEngine's classes, built without type information, on which a member call cannot be
    // checked by the undefined-behaviour sanitizer.
    static bool IsWidget(const QObject* watched) {
        const QWidgetList widgets = QApplication::allWidgets();
        return std::any_of(widgets.cbegin(), widgets.cend(),
                           [watched](const QWidget* widget) { return widget == watched; });
    }

    void Stir() {
        FQuietTicks = 0;
        if (!FTick.isActive()) {
            FTick.start();
        }
    }

    void Write() {
        if (FMainFrm && !ShuttingDown) {
            WriteStateReportIfAsked(*FMainFrm);
        }
    }

    QPointer<const TFormMainFrm> FMainFrm;
    QTimer FTimer;
    QTimer FTick;
    int FQuietTicks = 0;
};

} // namespace

QJsonObject MainWindowState(const TFormMainFrm& mainFrm) {
    QJsonObject state{{"caption", mainFrm.windowTitle()},
                      {"visible", mainFrm.isVisible()},
                      {"exposed", mainFrm.windowHandle() && mainFrm.windowHandle()->isExposed()},
                      {"width", mainFrm.width()},
                      {"height", mainFrm.height()}};
    QJsonArray status;
    for (const QLabel* panel : mainFrm.StatusPanels) {
        status.append(panel ? panel->text() : QString());
    }
    state["status"] = status;
    // The first panel's gauge: the background work a person sees going on, and how far it got.
    if (const QProgressBar* gauge = mainFrm.Gauge) {
        state["gauge"] =
            QJsonObject{{"shown", gauge->isVisible()}, {"text", gauge->format()}, {"value", gauge->value()}};
    }
    TMainFrameView* view = mainFrm.GetCurrentBaseView();
    const QWidget* form = view ? view->Form() : nullptr;
    if (!form) {
        return state;
    }
    state["view"] = QString::fromLatin1(form->metaObject()->className());
    if (const QTreeView* tree = FirstVisible<QTreeView>(form)) {
        state["tree"] = TreeState(*tree);
    }
    if (const TThumbView* grid = FirstVisible<TThumbView>(form)) {
        state["grid"] = GridState(*grid);
    }
    return state;
}

QJsonObject DesktopState(const TFormMainFrm& mainFrm) {
    QJsonArray windows;
    QJsonArray menus;
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (!widget->isVisible()) {
            continue;
        }
        if (const auto* menu = qobject_cast<const QMenu*>(widget)) {
            menus.append(MenuState(*menu));
        } else if (!(widget->windowType() == Qt::ToolTip)) {
            windows.append(WindowState(*widget));
        }
    }
    // Toggles of the main window, for a test that sees a command take effect.
    const QJsonArray checked = CheckedActions(mainFrm);
    const QWidget* focus = QApplication::focusWidget();
    return {{"windows", windows},
            {"checked", checked},
            {"menus", menus},
            {"menubar", MenuBarState(*const_cast<TFormMainFrm&>(mainFrm).menuBar())},
            {"focus", WidgetName(focus)},
            {"focusWindow", focus ? focus->window()->windowTitle() : QString()},
            {"clipboard", ClipboardState()}};
}

void WriteStateReportIfAsked(const TFormMainFrm& mainFrm) {
    static int serial = 0;
    const QString file = qEnvironmentVariable("AMBRELIS_STATE_REPORT");
    if (file.isEmpty()) {
        return;
    }
    QJsonObject state = MainWindowState(mainFrm);
    const QJsonObject desktop = DesktopState(mainFrm);
    for (auto it = desktop.begin(); it != desktop.end(); ++it) {
        state[it.key()] = it.value();
    }
    state["serial"] = ++serial;
    // Two copies of the program started one after the other write the same report.
    state["pid"] = QCoreApplication::applicationPid();
    // Written at the program's end at the latest (the screenshot's report comes just before it).
    static TStateReportFile out(file);
    out.Post(QJsonDocument(state).toJson());
}

namespace {

// A start-up worker is busy: the album view's worker scans, builds thumbnails or writes
// metadata, or has some queued, or the signature worker makes or has image signatures to make.
// A scan asked for but not yet taken shows within the worker's idle wait, well inside the quiet
// stretch.
bool WorkerBusy(const TFormMainFrm& mainFrm) {
    const auto* albums = dynamic_cast<const TFormBaseView*>(mainFrm.AlbumView());
    TThumbViewThread* worker = albums ? albums->ThumbThread() : nullptr;
    const TImageCRCThread* signatures = albums ? albums->ImageCrcThread() : nullptr;
    return !worker || worker->GetBusy() || worker->Status().Kind != 0 || worker->ThumbQueueCount() > 0 ||
           worker->ExifQueueCount() > 0 || (signatures && !signatures->Paused() && signatures->Busy());
}

void AppendStartLine(const QString& file, const char* what, qint64 ns) {
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Append) ||
        out.write(QByteArray(what) + ' ' + QByteArray::number(ns) + '\n') < 0 || !out.flush()) {
        AddToLog("Unable to write the start report " + file + ": " + out.errorString());
    }
}

} // namespace

void ReportStartTimesIfAsked(TFormMainFrm& mainFrm) {
    const QString file = qEnvironmentVariable("AMBRELIS_START_REPORT");
    if (file.isEmpty()) {
        return;
    }
    constexpr qint64 kQuietNs = 100000000;
    auto* poll = new QTimer(&mainFrm);
    poll->setInterval(5);
    auto windowAt = std::make_shared<qint64>(0);
    auto quietSince = std::make_shared<qint64>(0);
    QObject::connect(poll, &QTimer::timeout, &mainFrm, [&mainFrm, file, poll, windowAt, quietSince] {
        const qint64 now = MonotonicNs();
        if (*windowAt == 0) {
            const QWindow* window = mainFrm.windowHandle();
            if (window && window->isExposed()) {
                *windowAt = now;
                AppendStartLine(file, "window", now);
            }
            return;
        }
        if (WorkerBusy(mainFrm)) {
            *quietSince = 0;
            return;
        }
        if (*quietSince == 0) {
            *quietSince = now;
        } else if (now - *quietSince >= kQuietNs) {
            poll->stop();
            AppendStartLine(file, "idle", *quietSince);
            mainFrm.close();
        }
    });
    poll->start();
}

void ProbeWindowGapsIfAsked(TFormMainFrm& mainFrm) {
    const QString file = qEnvironmentVariable("AMBRELIS_WINDOW_GAP_PROBE");
    if (file.isEmpty()) {
        return;
    }
    constexpr qint64 kReportedNs = 10000000;
    auto* tick = new QTimer(&mainFrm);
    tick->setInterval(5);
    tick->setTimerType(Qt::PreciseTimer);
    auto last = std::make_shared<qint64>(MonotonicNs());
    QObject::connect(tick, &QTimer::timeout, &mainFrm, [file, last] {
        const qint64 now = MonotonicNs();
        const qint64 gap = now - std::exchange(*last, now);
        if (gap > kReportedNs) {
            QFile out(file);
            if (out.open(QIODevice::WriteOnly | QIODevice::Append)) {
                out.write(QByteArray::number(now) + ' ' + QByteArray::number(gap / 1000000) + '\n');
            }
        }
    });
    tick->start();
}

void WatchForStateReport(const TFormMainFrm& mainFrm) {
    if (qEnvironmentVariableIsEmpty("AMBRELIS_STATE_REPORT")) {
        return;
    }
    auto* watch = new TStateReportWatch(mainFrm);
    watch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watch);
}
