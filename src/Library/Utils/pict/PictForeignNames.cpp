/*
 * Turns names written by other computers into paths below a root the caller chooses, working on
 * the text first and looking at the disk last. Backslashes become slashes before anything is split
 * or compared, so both separators count alike. ForeignNameWithoutRoot and ForeignNameBelow give
 * relative names that may still hold ".." parts; ResolveForeignName judges those parts and joins
 * what remains to the root.
 */
#include "Library/Utils/pict/PictForeignNames.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

QString Slashes(const QString& name) {
    QString text = name;
    return text.replace(u'\\', u'/');
}

bool HasDrive(const QString& text) {
    return text.size() >= 2 && text[1] == u':' && text[0].isLetter();
}

bool HasControlCharacter(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            return true;
        }
    }
    return false;
}

// The deepest part of the path that exists, resolved through its links. False for a link
// that leads nowhere: writing through it would create its target, wherever that is.
bool ExistingCanonicalPart(const QString& path, QString& real) {
    real.clear();
    QString probe = path;
    // With only /r/a on disk, /r/a/b/c.jpg shortens to /r/a/b and then to /r/a, which is resolved.
    while (!probe.isEmpty()) {
        const QFileInfo info(probe);
        if (info.exists() || info.isSymLink()) {
            real = info.canonicalFilePath();
            return !real.isEmpty();
        }
        const qsizetype slash = probe.lastIndexOf(u'/');
        if (slash <= 0) {
            break;
        }
        probe.truncate(slash);
    }
    return true;
}

// The added slash keeps /r/pics2 from counting as inside /r/pics.
bool Inside(const QString& path, const QString& root) {
    return path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/');
}

} // namespace

QString ForeignNameWithoutRoot(const QString& name) {
    QString text = Slashes(name);
    if (text.startsWith(QLatin1StringView("//"))) {
        // A network name: the host and share stand for the root.
        const QStringList parts = text.mid(2).split(u'/');
        // "//host/share/x.jpg" splits into host, share and x.jpg; with the share alone, nothing is
        // left and the result is empty.
        text = parts.mid(2).join(u'/');
    } else if (HasDrive(text)) {
        text = text.mid(2);
    }
    while (text.startsWith(u'/')) {
        text.remove(0, 1);
    }
    return text;
}

QString ForeignNameBelow(const QString& foreignBase, const QString& name) {
    QString base = Slashes(foreignBase);
    while (base.endsWith(u'/')) {
        base.chop(1);
    }
    const QString text = Slashes(name);
    // The length test comes first because it keeps the index into text in range; the base itself,
    // with or without a final slash, gives an empty result.
    if (base.isEmpty() || text.size() <= base.size() + 1 || text[base.size()] != u'/' ||
        !text.startsWith(base, Qt::CaseInsensitive)) {
        return QString();
    }
    return text.mid(base.size() + 1);
}

bool ResolveForeignName(const QString& root, const QString& relativeName, QString& path) {
    path.clear();
    const QString text = Slashes(relativeName);
    if (root.isEmpty() || text.isEmpty() || text.startsWith(u'/') || HasDrive(text) ||
        HasControlCharacter(text)) {
        return false;
    }
    QStringList kept;
    for (const QString& part : text.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1StringView(".")) {
            continue;
        }
        if (part == QLatin1StringView("..")) {
            // In "a/../../b" the second ".." finds nothing left to remove, so the whole name is
            // refused.
            if (kept.isEmpty()) {
                return false;
            }
            kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    if (kept.isEmpty()) {
        return false;
    }
    const QString cleanRoot = QDir::cleanPath(Slashes(root));
    const QString joined = cleanRoot + u'/' + kept.join(u'/');
    // A link inside the root may still point out of it.
    const QString realRoot = QFileInfo(cleanRoot).canonicalFilePath();
    QString realPart;
    if (!ExistingCanonicalPart(joined, realPart)) {
        return false;
    }
    // While the root does not exist yet, the deepest existing part lies above it, so there is
    // nothing to compare.
    if (!realRoot.isEmpty() && !realPart.isEmpty() && !Inside(realPart, realRoot)) {
        return false;
    }
    path = joined;
    return true;
}
