// The module ternfeed: the Ukrainian exchange source.
#include "plugins/source/ua/ua_source.h"
#include "plugins/source/web/web_module.h"

MB_WEB_SOURCE_MODULE(ternfeed::UaSource,
                     ShortForm(RussianShortFormTexts(QStringLiteral("Украинская биржа - настройки"))));
