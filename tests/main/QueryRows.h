#pragma once
// The rows of a query, each as its column texts joined by "|".
#include "Library/Utils/db/LibDB.h"

#include <QStringList>

inline QStringList QueryRows(TCvDB& db, const QString& sql) {
    QStringList rows;
    TCvQuery query(&db);
    query.GetSQL() << sql;
    for (query.Open(); !query.Eof(); query.Next()) {
        QStringList fields;
        for (int i = 0; i < query.FieldCount(); ++i) {
            fields << query.GetCvField(i)->GetAsString();
        }
        rows << fields.join(u'|');
    }
    return rows;
}
