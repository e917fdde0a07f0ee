// The module rookfeed: the RTS source.
#include "plugins/source/rts/rts_source.h"
#include "plugins/source/web/web_module.h"

MB_WEB_SOURCE_MODULE(rookfeed::RtsSource, ShortForm(RussianShortFormTexts(QStringLiteral("RTS settings"))));
