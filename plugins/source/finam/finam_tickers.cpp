/*
 * Holds the two dialogs built on MarketBrowser. The ticker form lists the markets of "finam.dat"
 * and can refresh the file. It downloads the site's script with its own HTTP client, rewrites the
 * dictionary, then reloads the market list. RefreshMessage turns each outcome except a replaced
 * file into error text. The new-alias dialog pairs a typed ticker with a picked code, and its
 * owner reads both after OK.
 */
#include "finam_tickers.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "finam_site.h"
#include "finam_source.h"

namespace finam {

namespace {

// The message of a refresh that did not replace the file; empty for none.
QString RefreshMessage(const RefreshResult& r, const std::string& url) {
  switch (r.outcome) {
    case RefreshOutcome::Replaced:
      return QString();
    case RefreshOutcome::DownloadFailed:
      return QStringLiteral("Ошибка при загрузке файла: %1\nПовторите попытку ещё раз...")
          .arg(FromStd(url));
    case RefreshOutcome::ConversionError:
      return QStringLiteral("Ошибка конвертации файла export.js");
    case RefreshOutcome::NoEntry:
      return QStringLiteral("В файле тикеров не найдено ни одного тикера. Файл finam.dat не изменён.");
    case RefreshOutcome::WriteFailed:
      return QStringLiteral("Ошибка записи файла finam.dat: %1").arg(FromStd(r.error));
  }
  // Reached only for an outcome outside the listed cases, which then shows no message.
  return QString();
}

}  // namespace

TFormTikers::TFormTikers(FinamSource& source, QWidget* parent)
    : MarketBrowser(source.BasePath("finam.dat"), parent), source_(source) {
  setWindowFlag(Qt::Tool);
  setWindowTitle(QStringLiteral("FINAM tickers"));
  Button1 = new QPushButton(QStringLiteral("Обновить"), this);
  // With auto-default off, Enter on a focused "Обновить" does not start a download.
  Button1->setAutoDefault(false);
  Panel1 = NewStatusPanel(this);
  auto* top = new QHBoxLayout;
  top->addWidget(ComboBox1, 1);
  top->addWidget(Button1);
  auto* root = new QVBoxLayout(this);
  root->addLayout(top);
  root->addWidget(ValueListEditor1);
  root->addWidget(Panel1);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  // The client's settings are copied from the frame and site as they are when the form opens.
  // Later changes apply only to a form opened afterwards.
  http_ = std::make_unique<HttpClient>(
      FinamScriptClientConfig(*source_.Frame(), source_.Own()->site));
  LoadMarkets();
}

TFormTikers::~TFormTikers() = default;

void TFormTikers::Button1Click() {
  RefreshDictionary();
  // The market list is reloaded whatever the outcome. After a failure it shows the file left on
  // disk.
  LoadMarkets();
}

void TFormTikers::RefreshDictionary() {
  const std::string url = source_.Own()->site + kFinamScriptPath;
  // The callback runs before each blocking step, so the panel names the step under way.
  const RefreshResult r = RefreshFinamDictionary(*http_, url, DatPath(), [this](RefreshStep step) {
    ShowStatus(Panel1, step == RefreshStep::Downloading ? QStringLiteral("Down tikers. Please wait...")
                                                        : QStringLiteral("Parsing file..."));
  });
  // The panel is hidden before any message box, whatever the refresh returned.
  Panel1->hide();
  const QString message = RefreshMessage(r, url);
  if (!message.isEmpty()) ShowFinamMessage(this, message, MsgKind::Error);
}

TTikersDlg::TTikersDlg(const std::string& datPath, QWidget* parent)
    : MarketBrowser(datPath, parent) {
  setWindowFlag(Qt::Tool);
  setWindowTitle(QStringLiteral("Новый псевдоним"));
  GroupBox1 = new QGroupBox(QStringLiteral("Введите имя тикера:"), this);
  Edit1 = new QLineEdit(GroupBox1);
  (new QVBoxLayout(GroupBox1))->addWidget(Edit1);
  GroupBox2 = new QGroupBox(QStringLiteral("Выберите соответствующее тикер на сервере Финам:"), this);
  auto* pick = new QVBoxLayout(GroupBox2);
  pick->addWidget(ComboBox1);
  pick->addWidget(ValueListEditor1);
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button2 = new QPushButton(QStringLiteral("Отмена"), this);
  Button1->setAutoDefault(false);
  // Cancel is the default button, so Enter dismisses the dialog without adding an alias.
  Button2->setDefault(true);
  auto* root = new QVBoxLayout(this);
  root->addWidget(GroupBox1);
  root->addWidget(GroupBox2);
  root->addLayout(ButtonRow(Button1, Button2));
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  LoadMarkets();
}

}  // namespace finam
