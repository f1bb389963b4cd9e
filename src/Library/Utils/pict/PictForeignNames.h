#pragma once
// Picture names read from indexes that other computers wrote (device copies of a library
// index, archive and export discs, replies of the online service). Such names are data, not
// paths to act on: a reader maps them below its own root before any file is read, written,
// rotated or deleted. The library's own index keeps its full paths and does not come here.
#include <QString>

// The name without a drive letter, a network share or leading separators, with "/" between
// folders: "F:\DCIM\a.jpg" gives "DCIM/a.jpg", "\\host\share\x.jpg" gives "x.jpg". ".." parts
// are kept for ResolveForeignName to judge.
QString ForeignNameWithoutRoot(const QString& name);

// The part of a foreign full name below a foreign base folder (either separator, letters
// compared without case as the writing computer did), with "/" between folders; empty when
// the name does not lie below the base.
QString ForeignNameBelow(const QString& foreignBase, const QString& name);

// Joins a relative foreign name to the root. False (path empty) for an empty or absolute name,
// a drive or share name, a control character, ".." that climbs out of the root, or a path
// whose existing part leads out of the root through a symbolic link. On success path is the
// cleaned absolute path below the root.
bool ResolveForeignName(const QString& root, const QString& relativeName, QString& path);
