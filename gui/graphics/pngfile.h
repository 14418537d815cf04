#pragma once
// Screenshots for the scenario runner and the tests; the program itself never writes files.
#include "gui/graphics/bitmap.h"

// Writes a bitmap as PNG; false on I/O failure.
bool SavePng(const TBitmap& bitmap, const char* path);
