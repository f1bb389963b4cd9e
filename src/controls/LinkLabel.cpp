/*
 * Gives a label link colours and a hand cursor; disabled labels stay plain.
 */
#include "controls/LinkLabel.h"

#include <QLabel>

QLabel* StyleAsLink(QLabel* label) {
    label->setStyleSheet(QStringLiteral("QLabel:enabled { color: blue; text-decoration: underline; }"));
    label->setCursor(Qt::PointingHandCursor);
    return label;
}
