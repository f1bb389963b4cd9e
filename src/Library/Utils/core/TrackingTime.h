#pragma once
// The creation clock of tracked objects. Every record and list makes one reading, so it reads
// the system clock and the local offset directly: a hundred times cheaper than NowLocal's
// time-zone conversion, which matters with libraries of 100,000 pictures.
#include "Library/Utils/core/LibUtilsDates.h"

// The current local time as a day number.
TDateTime NowLocalDateTime();
