// The module ibisfeed: the NASDAQ source.
#include "plugins/source/nasdaq/core/nasdaq_source.h"
#include "plugins/source/webframe/ui/web_module.h"

// Registers NasdaqSource as the module, with the short settings form: the URL field first and
// Cancel focused.
MB_WEB_SOURCE_MODULE(nasdaq::NasdaqSource,
                     webframe::ShortForm({.caption = QStringLiteral("Nasdaq - settings"),
                                          .urlFirst = true,
                                          .cancelFocused = true}));
