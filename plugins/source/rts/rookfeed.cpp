// The module rookfeed: the RTS source.
#include "plugins/source/rts/core/rts_source.h"
#include "plugins/source/webframe/ui/web_module.h"

MB_WEB_SOURCE_MODULE(rts::RtsSource,
                     webframe::ShortForm(webframe::RussianShortFormTexts(QStringLiteral("RTS settings"))));
