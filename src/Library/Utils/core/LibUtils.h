#pragma once
// The general utilities shared by every program: dates and numbers, files and folders,
// file types, system information, strings and lists. Include this umbrella or the topic header.
#include "Library/Utils/core/LibUtilsDates.h"
#include "Library/Utils/core/LibUtilsFileTypes.h"
#include "Library/Utils/core/LibUtilsFiles.h"
#include "Library/Utils/core/LibUtilsNumbers.h"
#include "Library/Utils/core/LibUtilsStrings.h"
#include "Library/Utils/core/LibUtilsSystem.h"
