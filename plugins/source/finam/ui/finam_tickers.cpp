/*
 * Builds the two dialogs over the ticker dictionary "finam.dat". Both derive from MarketBrowser,
 * which gets the file's path; its marketCombo and codeTable are put into each layout before
 * LoadMarkets fills them. The ticker form also owns an HTTP client made from the source's frame
 * and site. Its refresh button runs RefreshFinamDictionary through that client, shows each step in
 * a status panel and then reloads the markets. A refresh that did not replace the file ends in an
 * error box, whose text RefreshMessage picks by outcome.
 */
#include "plugins/source/finam/ui/finam_tickers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "plugins/source/finam/core/finam_site.h"
#include "plugins/source/finam/core/finam_source.h"
#include "plugins/source/webframe/ui/config_form.h"

namespace finam {

namespace {

namespace fs = std::filesystem;

// The message of a refresh that did not replace the file; empty for none. A
// failed download names the site it asked and where that is set: a machine
// that cannot reach the vendor's public site needs another one named.
QString RefreshMessage(const RefreshResult& r, const std::string& url, const std::string& site,
                       const std::string& settingsPath) {
  // Replaced gives an empty text, which the caller takes as "nothing to report". Every other
  // outcome gets its own sentence.
  switch (r.outcome) {
    case RefreshOutcome::Replaced:
      return QString();
    // The download message carries the full URL that was asked, the site part on its own, and the
    // settings file where that site is set.
    case RefreshOutcome::DownloadFailed:
      return QStringLiteral(
                 "Ошибка при загрузке файла: %1\nПовторите попытку ещё раз...\n\n"
                 "Адрес сайта (%2) задаётся ключом site в разделе [main] файла %3.")
          .arg(FromStd(url), FromStd(site), FromStd(settingsPath));
    case RefreshOutcome::ConversionError:
      return QStringLiteral("Ошибка конвертации файла export.js");
    case RefreshOutcome::NoEntry:
      return QStringLiteral("В файле тикеров не найдено ни одного тикера. Файл finam.dat не изменён.");
    case RefreshOutcome::WriteFailed:
      return QStringLiteral("Ошибка записи файла finam.dat: %1").arg(FromStd(r.error));
  }
  // Reached only for an outcome value outside the listed cases; an empty text then shows no box.
  return QString();
}

}  // namespace

TickerForm::TickerForm(FinamSource& source, QWidget* parent)
    : MarketBrowser(source.BasePath("finam.dat"), parent), source_(source) {
  setWindowFlag(Qt::Tool);
  setWindowTitle(QStringLiteral("FINAM tickers"));
  refreshButton = new QPushButton(QStringLiteral("Обновить"), this);
  // Without this, Enter in the table would start a download.
  refreshButton->setAutoDefault(false);
  statusLabel = NewStatusPanel(this);
  auto* top = new QHBoxLayout;
  top->addWidget(marketCombo, 1);
  top->addWidget(refreshButton);
  auto* root = new QVBoxLayout(this);
  root->addLayout(top);
  root->addWidget(codeTable);
  root->addWidget(statusLabel);
  connect(refreshButton, &QPushButton::clicked, this, [this] { RefreshClick(); });

  // The site setting is reread before the client is built and before Own()->site is read, so the
  // client and the URLs use the current setting.
  source_.ReloadSite();
  http_ =
      std::make_unique<webframe::HttpClient>(FinamScriptClientConfig(*source_.Frame(), source_.Own()->site));
  // Fills the market list from the file as it stands now, even before any refresh has run.
  LoadMarkets();
}

TickerForm::~TickerForm() = default;

void TickerForm::RefreshClick() {
  RefreshDictionary();
  // Runs whether or not the refresh succeeded; after a failure the file is unchanged, so the same
  // markets show again.
  LoadMarkets();
}

void TickerForm::RefreshDictionary() {
  const std::string site = source_.Own()->site;
  const std::string url = site + kFinamScriptPath;
  // The callback runs once per step of the refresh, so the panel reads "Down tikers" during the
  // download and "Parsing file..." during the parse.
  const RefreshResult r = RefreshFinamDictionary(*http_, url, DatPath(), [this](RefreshStep step) {
    ShowStatus(statusLabel, step == RefreshStep::Downloading ? QStringLiteral("Down tikers. Please wait...")
                                                             : QStringLiteral("Parsing file..."));
  });
  // The panel is hidden before any error box opens, so a stale progress text does not stay behind
  // the box.
  statusLabel->hide();
  std::error_code ec;
  // Only the text of the message uses this. If the absolute path cannot be formed, ec is set and
  // the settings path is shown exactly as the source gives it.
  const fs::path settings = fs::absolute(source_.SettingsPath(), ec);
  const QString message = RefreshMessage(r, url, site, ec ? source_.SettingsPath() : settings.string());
  if (!message.isEmpty()) ShowFinamMessage(this, message, MsgKind::Error);
}

NewAliasDialog::NewAliasDialog(const std::string& datPath, QWidget* parent) : MarketBrowser(datPath, parent) {
  setWindowFlag(Qt::Tool);
  setWindowTitle(QStringLiteral("Новый псевдоним"));
  tickerGroup = new QGroupBox(QStringLiteral("Введите имя тикера:"), this);
  tickerEdit = new QLineEdit(tickerGroup);
  (new QVBoxLayout(tickerGroup))->addWidget(tickerEdit);
  codeGroup = new QGroupBox(QStringLiteral("Выберите соответствующее тикер на сервере Финам:"), this);
  auto* pick = new QVBoxLayout(codeGroup);
  pick->addWidget(marketCombo);
  pick->addWidget(codeTable);
  okButton = new QPushButton(QStringLiteral("OK"), this);
  cancelButton = new QPushButton(QStringLiteral("Отмена"), this);
  okButton->setAutoDefault(false);
  // OK has no auto-default and Cancel is the default, so Enter never accepts a code the user has
  // not picked.
  cancelButton->setDefault(true);
  auto* root = new QVBoxLayout(this);
  root->addWidget(tickerGroup);
  root->addWidget(codeGroup);
  root->addLayout(webframe::ButtonRow(okButton, cancelButton));
  connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
  LoadMarkets();
}

}  // namespace finam
