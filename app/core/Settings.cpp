/*
 * The settings record; app_lang from [main], 0 when missing.
 */
#include "Settings.h"

#include "ini_file.h"

TProgramSettings Settings;

int ReadAppLang(const IniFile& ini) { return ini.ReadInteger("main", "app_lang", 0); }
