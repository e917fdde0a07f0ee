// The module ibisfeed: the NASDAQ source.
#include "nasdaq_source.h"
#include "web_module.h"

MB_WEB_SOURCE_MODULE(ibisfeed::NasdaqSource,
                     ShortForm({.caption = QStringLiteral("Nasdaq - settings"), .urlFirst = true,
                                .cancelFocused = true}));
