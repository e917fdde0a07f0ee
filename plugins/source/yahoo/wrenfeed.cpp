// The module wrenfeed: the Yahoo Finance source.
#include "plugins/source/webframe/ui/web_module.h"
#include "plugins/source/yahoo/core/yahoo_source.h"
#include "plugins/source/yahoo/ui/yahoo_config_form.h"

MB_WEB_SOURCE_MODULE(yahoo::YahooSource, &yahoo::ShowYahooSettingsForm);
