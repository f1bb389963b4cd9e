#pragma once
// Small builders the preferences pages share, and the fixed lists their controls offer.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QStringList>
#include <QVBoxLayout>

namespace prefsparts {

inline QCheckBox* Check(QLayout* layout, const QString& text) {
    auto* box = new QCheckBox(text);
    layout->addWidget(box);
    return box;
}

inline QComboBox* Combo(const QStringList& items) {
    auto* combo = new QComboBox;
    combo->addItems(items);
    return combo;
}

inline QSpinBox* Spin(int min, int max, int step = 1) {
    auto* spin = new QSpinBox;
    spin->setRange(min, max);
    spin->setSingleStep(step);
    return spin;
}

// A titled group whose controls stack downwards.
inline QVBoxLayout* Group(QVBoxLayout* page, const QString& title) {
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    page->addWidget(group);
    return layout;
}

// A label and a control side by side.
inline QLabel* Row(QLayout* layout, const QString& caption, QWidget* control) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(caption);
    row->addWidget(label);
    row->addWidget(control, 1);
    static_cast<QBoxLayout*>(layout)->addLayout(row);
    return label;
}

// The index of the entry whose data is value; -1 when there is none.
inline int IndexOfData(const QComboBox& combo, int value) {
    return combo.findData(value);
}

// Sets the index when it is a valid entry, else none.
inline void SetIndexInRange(QComboBox& combo, int index) {
    combo.setCurrentIndex(index >= 0 && index < combo.count() ? index : -1);
}

inline const QStringList& ResizeFilters() {
    static const QStringList list{"Nearest Neighbor", "Preserve Black", "Preserve White", "Bilinear", "Cubic",
                                  "Mitchell",         "Lanczos"};
    return list;
}

inline const QStringList& TransitionEffects() {
    static const QStringList list{"Random",        "Blinds",           "Blocks",         "Center",
                                  "Lovres",        "Random blocks",    "Sprinkle",       "Squares in",
                                  "Squares out",   "Wipe from bottom", "Wipe from left", "Wipe from right",
                                  "Wipe from top", "Zig zag"};
    return list;
}

inline const QStringList& JpegQualities() {
    static const QStringList list{"55 = Very high compression", "60", "65 = High compression", "70",
                                  "75 = Average compression",   "80", "85 = Low compression",  "90",
                                  "95 = Very low compression"};
    return list;
}

// The quality's entry, or fallback when the quality is not one of them.
inline int QualityIndex(int quality, int fallback) {
    return quality >= 55 && quality <= 95 && quality % 5 == 0 ? (quality - 55) / 5 : fallback;
}

} // namespace prefsparts
