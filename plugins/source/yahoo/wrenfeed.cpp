// The module wrenfeed: the Yahoo Finance source.
#include "web_module.h"
#include "yahoo_config_form.h"
#include "yahoo_source.h"

MB_WEB_SOURCE_MODULE(wrenfeed::YahooSource, &wrenfeed::ShowYahooSettingsForm);
