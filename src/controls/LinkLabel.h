#pragma once
// Small helpers for building forms in code: object names the tests and the page handling look
// widgets up by, and labels that act as links (blue, underlined, a pointing hand; the form
// handles their clicks).
#include <QString>

class QLabel;
class QObject;

template <class T> T* Named(T* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Gives label the look of a link and returns it.
QLabel* StyleAsLink(QLabel* label);
