// The module ternfeed: the Ukrainian exchange source.
#include "ua_source.h"
#include "web_module.h"

MB_WEB_SOURCE_MODULE(ternfeed::UaSource,
                     ShortForm(RussianShortFormTexts(QStringLiteral("Украинская биржа - настройки"))));
