// The module ibisfeed: the NASDAQ source.
#include "plugins/source/nasdaq/nasdaq_source.h"
#include "plugins/source/web/web_module.h"

MB_WEB_SOURCE_MODULE(ibisfeed::NasdaqSource,
                     ShortForm({.caption = QStringLiteral("Nasdaq - settings"), .urlFirst = true,
                                .cancelFocused = true}));
