/*
 * Registers as the scheme's QDesktopServices handler, so each URL opened is appended through
 * open(). The destructor unregisters it.
 */
#include "tests/support/url_recorder.h"

#include <QDesktopServices>

UrlRecorder::UrlRecorder(const QString& scheme) : scheme_(scheme) {
  QDesktopServices::setUrlHandler(scheme_, this, "open");
}

UrlRecorder::~UrlRecorder() { QDesktopServices::unsetUrlHandler(scheme_); }

void UrlRecorder::open(const QUrl& url) { urls.append(url); }
