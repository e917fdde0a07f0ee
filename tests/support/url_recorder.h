// Stands in for the desktop's "open" action on the URLs of one scheme while
// it lives, and keeps what it was asked to open.
#ifndef MIRABAR_TESTS_SUPPORT_URL_RECORDER_H
#define MIRABAR_TESTS_SUPPORT_URL_RECORDER_H

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

class UrlRecorder : public QObject {
  Q_OBJECT
 public:
  explicit UrlRecorder(const QString& scheme);
  ~UrlRecorder() override;
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url);

 private:
  QString scheme_;
};

#endif
