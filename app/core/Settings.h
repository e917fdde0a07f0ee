// The program settings held in memory, read from [main] of "mb.ini".
#ifndef MIRABAR_APP_CORE_SETTINGS_H
#define MIRABAR_APP_CORE_SETTINGS_H

class IniFile;

struct TProgramSettings {
  // 1: message texts from the language file beside the program; takes effect
  // at the next start.
  int app_lang = 0;
};

extern TProgramSettings Settings;

// Reads the language choice, which start-up needs before anything else.
int ReadAppLang(const IniFile& ini);

#endif
