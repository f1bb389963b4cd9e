/*
 * Turns the arguments of one start into a mode and, for Preview and Hack, an X window id. The
 * XScreenSaver arguments are looked for anywhere in the list before the first argument is tested
 * for a letter, because "-window-id" and "-root" would otherwise end as Run. An id that cannot be
 * read comes out as 0, not as an error.
 */
#include "screensaver/ScnSaverMode.h"

TScnSaverMode ScnSaverMode = TScnSaverMode::Configure;
bool ScnSaverTesting = false;

bool ParseWindowId(const QString& text, quint64& id) {
    const QString trimmed = text.trimmed();
    bool ok = false;
    // The prefix alone decides the base: "0x1A" gives 26, while "1A" fails as decimal.
    const quint64 value = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
                              ? trimmed.mid(2).toULongLong(&ok, 16)
                              : trimmed.toULongLong(&ok, 10);
    // X window ids fit in 32 bits. On failure id keeps the value it had.
    if (!ok || value == 0 || value > 0xFFFFFFFFull) {
        return false;
    }
    id = value;
    return true;
}

namespace {
quint64 WindowArgument(const QStringList& args, int index) {
    quint64 id = 0;
    return index < args.size() && ParseWindowId(args[index], id) ? id : 0;
}

// Windows tests the first two characters only, in the order of this list.
bool Selects(const QString& upper, QChar letter) {
    return upper.startsWith(QString('/') + letter) || upper.startsWith(QString('-') + letter) ||
           upper.startsWith(letter);
}
} // namespace

TScnSaverCommand ParseScnSaverCommand(const QStringList& args, const QProcessEnvironment& env,
                                      quint64 rootWindow) {
    TScnSaverCommand command;
    // No arguments at all keep the defaults: Configure and window 0.
    if (args.isEmpty()) {
        return command;
    }
    const int hackWindow = args.indexOf(QStringLiteral("-window-id"));
    if (hackWindow >= 0) {
        command.Mode = TScnSaverMode::Hack;
        command.WindowId = WindowArgument(args, hackWindow + 1);
        return command;
    }
    if (args.contains(QStringLiteral("-root"))) {
        command.Mode = TScnSaverMode::Hack;
        quint64 id = 0;
        // An unset variable reads as an empty string, which does not parse, so rootWindow is
        // taken.
        command.WindowId =
            ParseWindowId(env.value(QStringLiteral("XSCREENSAVER_WINDOW")), id) ? id : rootWindow;
        return command;
    }
    const QString upper = args.first().toUpper();
    if (Selects(upper, 'A')) {
        command.Mode = TScnSaverMode::ChangePassword;
    } else if (Selects(upper, 'P')) {
        command.Mode = TScnSaverMode::Preview;
        command.WindowId = WindowArgument(args, 1);
    } else if (Selects(upper, 'C')) {
        command.Mode = TScnSaverMode::Configure;
    } else {
        command.Mode = TScnSaverMode::Run;
    }
    return command;
}
