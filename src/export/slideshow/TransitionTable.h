#pragma once
// The transitions a photo show and a slide show offer between pictures: none, random, a fade
// and the SMPTE wipes, in the order the wizards list them (the list index is the id).
#include <QStringList>

#include <cstdint>

struct TTransitionRec {
    uint8_t Id;
    int32_t Code;
    const char* Name;
};

constexpr int TransitionCount = 136;

const TTransitionRec& TransitionRow(int id);
// The wipe code of a transition; 1 (the plain horizontal wipe) for an unknown id.
int GetTransitionMaskNum(int id);
void LoadTransitionNames(QStringList& strings);
