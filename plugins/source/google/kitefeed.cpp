// The module kitefeed: the Google Finance source.
#include "plugins/source/google/google_source.h"
#include "plugins/source/web/web_module.h"

MB_WEB_SOURCE_MODULE(kitefeed::GoogleSource, ShortForm({QStringLiteral("Google Finance settings")}));
