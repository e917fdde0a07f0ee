// The module kitefeed: the Google Finance source.
#include "google_source.h"
#include "web_module.h"

MB_WEB_SOURCE_MODULE(kitefeed::GoogleSource, ShortForm({QStringLiteral("Google Finance settings")}));
