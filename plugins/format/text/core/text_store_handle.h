// The format plug-in's two entries: what the module exports, on top of the
// store's commands. One lock, held for the whole of every command that
// touches data files, keeps two commands off one data file at a time (a merge
// reads, then writes; a rename or delete in its middle would lose data).
#ifndef MIRABAR_TEXTFMT_TEXT_STORE_HANDLE_H
#define MIRABAR_TEXTFMT_TEXT_STORE_HANDLE_H

#include "mbapi.h"

// Fills the info record: Kind 102, Name "Text/CSV", FileMask "*.txt;*.csv",
// HasOptions 1. Returns 1 (0 for a null record).
int TextStoreInfo(TFormatInfo* info) noexcept;
// Dispatches a format command; 0 / null for an unknown one. fcOptions,
// fcOpenFile and fcSaveFile answer 0 / null until the layout dialog exists.
void* TextStoreHandle(int cmd, void* arg) noexcept;

#endif
