/*
 * Finds the desktop's mailto handler and hands messages to it by running command line tools. The
 * TCvMapi constructor asks xdg-mime for the handler's desktop entry and looks up its display name
 * in the XDG data folders. SendMailUsing turns the public fields into xdg-email arguments and
 * reports failure by throwing. Both go through RunMailTool, which uses the runner set by
 * SetMailToolRunner or, when there is none, a real process. A replacement runner must therefore be
 * set before a TCvMapi is constructed if it is to answer the handler query.
 */
#include "platform/mail/CvMapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <stdexcept>

namespace {

TMailToolResult RunWithProcess(const QString& program, const QStringList& arguments) {
    TMailToolResult result;
    QProcess process;
    // With the null device as input, a tool that reads from it gets end of file instead of
    // waiting.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(-1)) {
        // Started stays false and ExitCode -1, which is how callers tell a tool that could not run
        // from one that ran and failed.
        result.Errors = process.errorString();
        return result;
    }
    result.Started = true;
    // A mail program started by the tool may keep it waiting; the windows stay alive meanwhile.
    while (!process.waitForFinished(50)) {
        // waitForFinished also returns false for a process that has already ended, so without this
        // test the loop might never stop.
        if (process.state() == QProcess::NotRunning) {
            break;
        }
        // Event handlers can run inside this call, so the caller's own windows may react before it
        // returns.
        if (QCoreApplication::instance()) {
            QCoreApplication::processEvents();
        }
    }
    // A crashed tool has no usable exit code; -1 makes it count as a failure.
    result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.Output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.Errors = QString::fromLocal8Bit(process.readAllStandardError());
    return result;
}

// Created on first use, so it can be set or read during static initialisation as well. An empty
// function means the real process.
TMailToolRunner& Runner() {
    static TMailToolRunner runner;
    return runner;
}

// The user's folder comes first, so an entry there wins over a system-wide one with the same name.
QStringList DataFolders() {
    QString home = qEnvironmentVariable("XDG_DATA_HOME");
    if (home.isEmpty()) {
        home = QDir::homePath() + "/.local/share";
    }
    QString dirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dirs.isEmpty()) {
        dirs = QStringLiteral("/usr/local/share:/usr/share");
    }
    return QStringList{home} + dirs.split(u':', Qt::SkipEmptyParts);
}

// The entry's "Name=" in its [Desktop Entry] group; empty when the file has none.
QString NameInDesktopFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return {};
    }
    QTextStream in(&file);
    bool inEntry = false;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(u'[')) {
            // Other groups, such as desktop actions, may have a "Name=" of their own, so each
            // group header switches the search on or off.
            inEntry = line == QLatin1String("[Desktop Entry]");
        } else if (inEntry && line.startsWith(QLatin1String("Name="))) {
            return line.mid(5).trimmed();
        }
    }
    return {};
}

} // namespace

TMailToolResult RunMailTool(const QString& program, const QStringList& arguments) {
    return Runner() ? Runner()(program, arguments) : RunWithProcess(program, arguments);
}

void SetMailToolRunner(TMailToolRunner runner) {
    Runner() = std::move(runner);
}

QString DesktopEntryName(const QString& desktopId) {
    // "vendor-app.desktop" may live as applications/vendor/app.desktop.
    QStringList relative{desktopId};
    // Only the first dash becomes a folder: "a-b-c.desktop" is also tried as "a/b-c.desktop". A
    // dash at the very start is left alone, as the folder name would be empty.
    const qsizetype dash = desktopId.indexOf(u'-');
    if (dash > 0) {
        relative << desktopId.left(dash) + "/" + desktopId.mid(dash + 1);
    }
    for (const QString& folder : DataFolders()) {
        for (const QString& name : relative) {
            const QString path = folder + "/applications/" + name;
            if (QFile::exists(path)) {
                const QString display = NameInDesktopFile(path);
                // An entry without a name does not end the search; a later folder may still supply
                // one.
                if (!display.isEmpty()) {
                    return display;
                }
            }
        }
    }
    QString bare = desktopId;
    if (bare.endsWith(QLatin1String(".desktop"))) {
        bare.chop(8);
    }
    return bare;
}

TCvMapi::TCvMapi() {
    FDefault.Default = true;
    const TMailToolResult query =
        RunMailTool(QStringLiteral("xdg-mime"), {"query", "default", "x-scheme-handler/mailto"});
    const QString id = query.Started && query.ExitCode == 0 ? query.Output.trimmed() : QString();
    // The final newline is already trimmed, so one that remains means several lines of output,
    // which is no single entry name. FDefault then stays invalid and HasClient answers false.
    if (!id.isEmpty() && !id.contains(u'\n')) {
        FDefault.DesktopId = id;
        FDefault.DisplayName = DesktopEntryName(id);
        FDefault.Valid = true;
    }
}

QStringList TCvMapi::SendArguments() const {
    QStringList args;
    for (int i = 0; i < Recipients.Count(); ++i) {
        const TMapiRecipient& r = *Recipients.GetRecipient(i);
        // SetToString and SetCCString keep an empty recipient for an empty part between
        // separators; it has no address to pass on.
        if (r.Email().isEmpty()) {
            continue;
        }
        if (r.Kind == mrkTo) {
            args << r.Email();
        } else {
            // To addresses stand bare, while the others follow their option. Only the address is
            // passed, not the name.
            args << (r.Kind == mrkCC ? QStringLiteral("--cc") : QStringLiteral("--bcc")) << r.Email();
        }
    }
    if (!Subject.isEmpty()) {
        args << QStringLiteral("--subject") << Subject;
    }
    if (!MessageText.isEmpty()) {
        args << QStringLiteral("--body") << MessageText;
    }
    for (const QString& file : Attachments) {
        args << QStringLiteral("--attach") << file;
    }
    return args;
}

// Returns true or throws, never false. The provider is only tested for validity and is not passed
// to xdg-email.
bool TCvMapi::SendMailUsing(const TMapiProvider* provider, bool /*showDialog: xdg-email always shows it*/) {
    const auto fail = [](const QString& text) {
        throw std::runtime_error(("TCvMapi.SendMailUsing failed: " + text).toStdString());
    };
    if (!provider || !provider->Valid) {
        fail(QStringLiteral("No mail program is set up for mailto links"));
    }
    const TMailToolResult run = RunMailTool(QStringLiteral("xdg-email"), SendArguments());
    if (!run.Started) {
        fail("xdg-email could not be started: " + run.Errors.trimmed());
    }
    if (run.ExitCode != 0) {
        const QString message = run.Errors.trimmed();
        fail(message.isEmpty() ? "xdg-email ended with status " + QString::number(run.ExitCode) : message);
    }
    return true;
}
