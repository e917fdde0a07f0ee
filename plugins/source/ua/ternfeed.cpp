// The module ternfeed: the Ukrainian exchange source.
#include "plugins/source/ua/core/ua_source.h"
#include "plugins/source/webframe/ui/web_module.h"

MB_WEB_SOURCE_MODULE(ua::UaSource, webframe::ShortForm(webframe::RussianShortFormTexts(
                                       QStringLiteral("Украинская биржа - настройки"))));
