// The module kitefeed: the Google Finance source.
#include "plugins/source/google/core/google_source.h"
#include "plugins/source/webframe/ui/web_module.h"

MB_WEB_SOURCE_MODULE(google::GoogleSource, webframe::ShortForm({QStringLiteral("Google Finance settings")}));
