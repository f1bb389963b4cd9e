#pragma once
// The general utilities shared by every program: dates and numbers, files and folders,
// file types, system information, strings and lists. Include this umbrella or the topic header.
#include "Library/Utils/LibUtilsDates.h"
#include "Library/Utils/LibUtilsNumbers.h"
#include "Library/Utils/LibUtilsFileTypes.h"
#include "Library/Utils/LibUtilsFiles.h"
#include "Library/Utils/LibUtilsStrings.h"
#include "Library/Utils/LibUtilsSystem.h"
