#pragma once
// The sub-album tree below a group as text, for comparing group trees in tests.
#include "Library/Utils/albums/SubAlbum.h"

#include <QString>
#include <QStringList>

// The name of every child of the group, its own children in brackets: "2010[May],2011".
inline QString Shape(const TCvGroup& group) {
    QStringList parts;
    for (const auto& child : group.Children()) {
        QString text = child->Name;
        if (child->ChildCount() > 0) {
            text += "[" + Shape(*child) + "]";
        }
        parts << text;
    }
    return parts.join(",");
}
