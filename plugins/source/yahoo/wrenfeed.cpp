// The module wrenfeed: the Yahoo Finance source.
#include "plugins/source/web/web_module.h"
#include "plugins/source/yahoo/yahoo_config_form.h"
#include "plugins/source/yahoo/yahoo_source.h"

MB_WEB_SOURCE_MODULE(wrenfeed::YahooSource, &wrenfeed::ShowYahooSettingsForm);
