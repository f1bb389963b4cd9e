// The picture names of a legacy index file. Device, disc and online indexes carry whole file
// names that copies, moves and deletes later act on, so every name is canonicalised and kept
// only when it stays inside the folder the index was written for (or a watch folder).
#include "Library/Utils/library/LibraryContainer.h"

#include "Library/Utils/core/errors/CvException.h"
#include "Library/Utils/pict/Pict.h"
#include "Library/Utils/pict/PictForeignNames.h"
#include "Library/Utils/pict/list/PictList.h"

#include <QFileInfo>
#include <QHash>

namespace {

bool IsSeparator(QChar c) {
    return c == u'/' || c == u'\\';
}

// A stored full name cut into its root ("/", "C:", "\\host\share", "\" or none) and folders.
// Names written on Windows (a drive, a share, a leading "\") compare without case, as their
// writer did; Linux names compare exactly.
struct TNameParts {
    QString Root;
    QStringList Parts;
    bool Windows = false;
    QChar Separator = u'/';

    QString Joined() const {
        const QString body = Parts.join(Separator);
        if (Root.isEmpty()) {
            return body;
        }
        return IsSeparator(Root.back()) ? Root + body : Root + Separator + body;
    }
    Qt::CaseSensitivity Case() const { return Windows ? Qt::CaseInsensitive : Qt::CaseSensitive; }
};

bool HasControlCharacter(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127) {
            return true;
        }
    }
    return false;
}

// False for a name that climbs with ".." or holds a control character.
bool SplitName(const QString& name, TNameParts& out) {
    if (HasControlCharacter(name)) {
        return false;
    }
    QString rest = name;
    if (name.size() >= 2 && name[1] == u':' && name[0].isLetter()) {
        out = {name.left(2), {}, true, u'\\'};
        rest = name.mid(2);
    } else if (name.startsWith(QLatin1StringView("\\\\"))) {
        const QStringList share = name.mid(2).split(u'\\');
        if (share.size() < 2) {
            return false;
        }
        out = {"\\\\" + share[0] + u'\\' + share[1], {}, true, u'\\'};
        rest = share.mid(2).join(u'\\');
    } else if (name.startsWith(u'\\')) {
        out = {QStringLiteral("\\"), {}, true, u'\\'};
    } else if (name.startsWith(u'/')) {
        out = {QStringLiteral("/"), {}, false, u'/'};
    } else {
        out = {QString(), {}, false, name.contains(u'\\') ? u'\\' : u'/'};
    }
    qsizetype start = 0;
    for (qsizetype i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && !IsSeparator(rest[i])) {
            continue;
        }
        const QStringView part = QStringView(rest).mid(start, i - start);
        start = i + 1;
        if (part == u"..") {
            return false;
        }
        if (!part.isEmpty() && part != u".") {
            out.Parts.append(part.toString());
        }
    }
    return true;
}

// True when the name lies in the root folder or below it.
bool IsBelow(const TNameParts& name, const TNameParts& root) {
    if (name.Windows != root.Windows || name.Root.compare(root.Root, name.Case()) != 0 ||
        name.Parts.size() <= root.Parts.size()) {
        return false;
    }
    for (qsizetype i = 0; i < root.Parts.size(); ++i) {
        if (name.Parts[i].compare(root.Parts[i], name.Case()) != 0) {
            return false;
        }
    }
    return true;
}

// Judges the links below Linux roots that exist here, one folder at a time.
class TLinkCheck {
public:
    bool Stays(const TNameParts& root, const TNameParts& name) {
        if (root.Windows || root.Root != u"/") {
            return true;
        }
        const QString rootPath = root.Joined();
        const QStringList below = name.Parts.mid(root.Parts.size());
        const QString folder = below.mid(0, below.size() - 1).join(u'/');
        QString resolved;
        if (!folder.isEmpty()) {
            const QString key = rootPath + u'\n' + folder;
            auto known = FFolders.constFind(key);
            if (known == FFolders.cend()) {
                known = FFolders.insert(key, ResolveForeignName(rootPath, folder, resolved));
            }
            if (!known.value()) {
                return false;
            }
        }
        // The file itself may be a link out of the root.
        return !QFileInfo(name.Joined()).isSymLink() ||
               ResolveForeignName(rootPath, below.join(u'/'), resolved);
    }

private:
    QHash<QString, bool> FFolders;
};

} // namespace

QStringList TCvIndexFileBC::IndexFileRoots() const {
    QStringList roots;
    if (!FPicDir.isEmpty()) {
        roots.append(FPicDir);
    }
    for (int i = 0; i < FPicDirs->GetCount(); ++i) {
        if (const TPicDir* dir = FPicDirs->GetPicDir(i); dir && !dir->FPath.isEmpty()) {
            roots.append(dir->FPath);
        }
    }
    return roots;
}

QStringList TCvIndexFileBC::ConfineFileNames(const QStringList& roots) {
    return CvGuard("IndexFileBC.ConfineFileNames: ", [&] {
        std::vector<TNameParts> rootParts;
        for (const QString& root : roots) {
            TNameParts parts;
            if (SplitName(root, parts)) {
                rootParts.push_back(parts);
            }
        }
        TLinkCheck links;
        const auto keeps = [&](const TNameParts& name) {
            if (roots.isEmpty()) {
                return true;
            }
            for (const TNameParts& root : rootParts) {
                if (IsBelow(name, root)) {
                    return links.Stays(root, name);
                }
            }
            return false;
        };
        std::vector<TPict*> outside;
        std::vector<std::pair<TPict*, QString>> renamed;
        for (const auto& pict : FPictList->Picts()) {
            const QString& name = pict->FileName();
            TNameParts parts;
            if (name.isEmpty()) {
                continue;
            }
            if (!SplitName(name, parts) || !keeps(parts)) {
                outside.push_back(pict.get());
                continue;
            }
            const QString canonical = parts.Joined();
            if (canonical != name) {
                renamed.emplace_back(pict.get(), canonical);
            }
        }
        for (const auto& [pict, canonical] : renamed) {
            if (const TPict* other = FPictList->LocatePicByName(canonical); other && other != pict) {
                outside.push_back(pict); // another picture already has that name
            } else {
                pict->SetFileName(canonical);
            }
        }
        QStringList setAside;
        for (TPict* pict : outside) {
            setAside.append(pict->FileName());
            std::unique_ptr<TPict> moved = FPictList->RemovePicFromList(pict);
            moved->FOnline = false;
            try {
                FOfflinePictList->AddPictToLists(std::move(moved));
            } catch (const std::exception&) {
                // The offline list has that name already; the record was only in memory.
            }
        }
        return setAside;
    });
}
