#pragma once
// The building blocks of the import wizard's pages, shared by its sources.
#include <QString>

class QLabel;
class TWizardFrame;
class QVBoxLayout;
class QWidget;

// A wrapped label; bold ones are the pages' headings.
QLabel* WizardText(const QString& text, QWidget* parent, bool bold = false);
// A page of the book, named for the page handling, with a column layout.
QWidget* WizardPage(TWizardFrame& frame, const char* name);
QVBoxLayout* WizardCol(QWidget* page);
