// The module rookfeed: the RTS source.
#include "rts_source.h"
#include "web_module.h"

MB_WEB_SOURCE_MODULE(rookfeed::RtsSource, ShortForm(RussianShortFormTexts(QStringLiteral("RTS settings"))));
